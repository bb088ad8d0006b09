// Album feeds and entries: the XML tree and the entry parser over any reply body; a tree that
// parses must also print, indented and flat, and its flat print (what the album update sends
// back) must parse again into a tree that prints the same.
#include <cstdlib>
#include <cstring>

#include "service/service.h"
#include "service/xmltree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct ServiceContext context;
    memset(&context, 0, sizeof(context));
    NewList((struct List *)&context.albums);
    context.response = bufferNew();
    bufferAppend(context.response, data, (ULONG)size);
    serviceParseAlbumFeed(&context);
    struct Node *node;
    while ((node = RemHead((struct List *)&context.albums)) != nullptr) {
        struct Entity *album = (struct Entity *)node;
        if (!album->name || !album->albumId || !album->published || !album->node.ln_Name
            || strlen(album->node.ln_Name) > 511)
            abort();
        entityFree(album);
    }

    struct XmlElement *root = xmlParse((const char *)data, (ULONG)size);
    if (root) {
        struct ByteBuffer *printed = bufferNew();
        if (!xmlPrint(root, printed, TRUE))
            abort();
        bufferClear(printed);
        if (!xmlPrint(root, printed, FALSE))
            abort();
        struct XmlElement *again = xmlParse(printed->data, printed->length);
        struct ByteBuffer *reprinted = bufferNew();
        if (!again || !xmlPrint(again, reprinted, FALSE) || reprinted->length != printed->length
            || memcmp(reprinted->data, printed->data, printed->length) != 0)
            abort();
        xmlFree(again);
        bufferFree(reprinted);
        bufferFree(printed);
        xmlFree(root);
    }
    bufferFree(context.response);
    return 0;
}
