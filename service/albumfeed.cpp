// The album feed: its request, and Atom entries made into Album entities.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

#include "service/requestcycle.h"
#include "service/service.h"
#include "service/xmltree.h"

namespace {

// Fetches the user's album list over HTTP and turns each Atom entry of the reply into an album
// entity at the tail of context->albums. The fetch leaves the reply in context->response; the feed
// parser reads it from there, builds an XML tree and hands its entries one by one to the entry
// parser. Album creation runs the same feed parser on its own reply, and album update reuses the
// label builder. Nothing here empties the list, so a second fetch adds its albums behind those
// already present.
enum { LABEL_SIZE = 512 };

CONST_STRPTR textOr(CONST_STRPTR text, CONST_STRPTR fallback)
{
    return text ? text : fallback;
}

STRPTR copyText(CONST_STRPTR text)
{
    return strdup(text ? text : "");
}

} // namespace

// Keeps what stands before the first 'T': "2009-05-01T10:20:30Z" gives "2009-05-01". Missing text
// or text without a 'T' gives an empty string. The caller frees the result.
STRPTR serviceDatePart(struct XmlElement *element)
{
    CONST_STRPTR text = xmlText(element);
    const char *t = text ? strchr(text, 'T') : nullptr;
    if (!t)
        return strdup("");
    return strndup(text, (size_t)(t - text));
}

STRPTR serviceAlbumLabel(struct Entity *album)
{
    char label[LABEL_SIZE];
    // Cuts a long label to 511 bytes and the terminator; a missing name or date leaves its place
    // empty, as in "Trip ()".
    snprintf(label, sizeof(label), "%s (%s)", album && album->name ? album->name : "",
        album && album->published ? album->published : "");
    return strdup(label);
}

LONG serviceParseAlbumEntry(struct ServiceContext *context, struct XmlElement *entry)
{
    struct Entity *album = context ? entityNewAlbum() : nullptr;
    if (!album)
        return 1;
    struct XmlElement *id = xmlFindChild(entry, "gphoto:id");
    struct XmlElement *title = xmlFindChild(entry, "title");
    struct XmlElement *summary = xmlFindChild(entry, "summary");
    struct XmlElement *published = xmlFindChild(entry, "published");
    struct XmlElement *access = xmlFindChild(entry, "gphoto:access");

    serviceLog(context, 2, "New album from element\n");
    serviceLog(context, 2, "id:%s\n", textOr(xmlText(id), ""));
    serviceLog(context, 2, "published:%s\n", textOr(xmlText(published), ""));
    serviceLog(context, 2, "title:%s\n", textOr(xmlText(title), ""));
    serviceLog(context, 2, "access:%s\n", textOr(xmlText(access), ""));
    if (xmlText(summary))
        serviceLog(context, 2, "summary:%s\n", xmlText(summary));
    else
        serviceLog(context, 2, "summary: not present!\n");
    if (id)
        serviceLog(context, 2, "gphoto:%s\n", textOr(xmlText(id), ""));
    else
        serviceLog(context, 2, "gphoto: not present!\n");

    for (struct XmlElement *link = xmlFindChild(entry, "link"); link;
         link = xmlFindNext(link, "link")) {
        CONST_STRPTR rel = xmlAttribute(link, "rel");
        CONST_STRPTR href = xmlAttribute(link, "href");
        if (!rel || !href)
            continue;
        STRPTR *field = nullptr;
        if (strcmp(rel, "self") == 0) {
            field = &album->selfLink;
            serviceLog(context, 2, "selflink:%s\n", href);
        } else if (strcmp(rel, "edit") == 0) {
            field = &album->editLink;
            serviceLog(context, 2, "editlink:%s\n", href);
        }
        if (field) {
            // When a rel occurs twice the later link wins, and the earlier copy is released here.
            free(*field);
            *field = strdup(href);
        }
    }

    album->albumId = copyText(xmlText(id));
    album->name = serviceUtf8ToLocal(xmlText(title));
    album->published = serviceDatePart(published);
    if (xmlText(summary))
        album->comment = serviceUtf8ToLocal(xmlText(summary));
    // Built from name and published, so both must be set before this.
    album->node.ln_Name = serviceAlbumLabel(album);
    CONST_STRPTR accessText = xmlText(access);
    // Only the exact text "private" counts; a missing or different access value leaves the album
    // not private.
    album->isPrivate = accessText && strcmp(accessText, "private") == 0;
    // Appending keeps the feed's order and makes the newest album the tail, which
    // serviceCreateAlbum relies on to find the album it made.
    AddTail((struct List *)&context->albums, &album->node);
    return 1;
}

// Returns 0 only when there is no reply to parse. A 1 does not say that an album was added, which
// is why serviceCreateAlbum compares the list's tail before and after.
LONG serviceParseAlbumFeed(struct ServiceContext *context)
{
    struct ByteBuffer *reply = context ? context->response : nullptr;
    if (!reply || !reply->data || reply->length == 0)
        return 0;
    struct XmlElement *root = xmlParse(reply->data, reply->length);
    serviceLog(context, 2, "albums:<%s>\n", reply->data);
    if (!root)
        return 1;
    struct XmlElement *entry = xmlFindChild(root, "entry");
    // A feed holds entries as children of its root, while the reply to a creation can be a single
    // entry that is itself the root.
    if (entry) {
        for (; entry; entry = xmlFindNext(entry, "entry"))
            serviceParseAlbumEntry(context, entry);
    } else if (strcmp(xmlName(root), "entry") == 0) {
        serviceParseAlbumEntry(context, root);
    }
    xmlFree(root);
    return 1;
}

BOOL serviceFetchAlbums(struct ServiceContext *context)
{
    if (!context || !serviceAcquireHandle(context))
        return FALSE;
    serviceResetHandle(context);
    struct curl_slist *headers = serviceMakeHeaders(context, nullptr);
    STRPTR url
        = serviceEndpointUrl(SERVICE_FEED_ENDPOINT, "/data/feed/api/user/default?kind=album");
    BOOL fetched = FALSE;
    if (headers && url) {
        // The fetch logs no error text of its own; only a refusal is logged.
        const struct ServiceRequest request
            = {REQUEST_FEED_READ, REQUEST_FEED_READ_COUNT, url, headers, "AlbumsError:%s\n", 0};
        // The request run takes over the header list, so the pointer is cleared to keep the
        // cleanup below from freeing it again.
        headers = nullptr;
        // An error page (a refused token, a server fault) is no album list.
        if (serviceRunRequest(context, &request)) {
            serviceParseAlbumFeed(context);
            // TRUE stands for an accepted request, so a feed without albums also counts as
            // fetched.
            fetched = TRUE;
        }
    }
    serviceFreeHeaders(context, headers);
    free(url);
    return fetched;
}
