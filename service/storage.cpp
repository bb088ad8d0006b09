// The storage-file reader: "LXST", "1", then Group blocks of Album blocks of Photo blocks.
#include <cctype>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/utility/utility.h"
#include "service/service.h"

namespace {

// Photo keywords are compared on their first 15 characters, in capitals.
enum { PHOTO_KEYWORD_LENGTH = 15 };

bool keywordIs(const struct StorageFile *storage, CONST_STRPTR word)
{
    return storage->keyword && Stricmp(storage->keyword, word) == 0;
}

// Splits the line into its first word and the value after it.
void splitLine(struct StorageFile *storage)
{
    char *p = storage->line;
    while (*p && isspace((unsigned char)*p))
        p++;
    char *end = p;
    while (*end && !isspace((unsigned char)*end))
        end++;
    if (end == p) {
        storage->keyword = nullptr;
        storage->value = nullptr;
        return;
    }
    size_t length = (size_t)(end - p);
    memcpy(storage->keywordBuffer, p, length);
    storage->keywordBuffer[length] = '\0';
    storage->keyword = storage->keywordBuffer;
    // The one character after the keyword (normally a blank) belongs to neither.
    storage->value = *end ? end + 1 : end;
}

// A block ends at its closing keyword with its entity when valid; otherwise (or at the end of
// the file) the entity is freed and NULL returned.
struct Entity *finish(struct Entity *entity, bool valid)
{
    if (valid)
        return entity;
    entityFree(entity);
    return nullptr;
}

} // namespace

void storageUpperKeyword(STRPTR word)
{
    for (; word && *word; word++) {
        if (*word >= 'a' && *word <= 'z')
            *word = (char)(*word - 'a' + 'A');
    }
}

LONG storageReadLine(struct StorageFile *storage)
{
    for (;;) {
        if (!FGets(storage->file, storage->line, STORAGE_LINE_SIZE)) {
            storage->keyword = nullptr;
            storage->value = nullptr;
            return 0;
        }
        size_t length = strlen(storage->line);
        if (length > 0 && storage->line[length - 1] == '\n')
            storage->line[length - 1] = '\0';
        if (storage->line[0] == ';')
            continue;
        splitLine(storage);
        return 1;
    }
}

struct Entity *storageReadPhoto(struct StorageFile *storage)
{
    struct Entity *photo = entityNewPhoto();
    if (!photo)
        return nullptr;
    while (storageReadLine(storage)) {
        if (!storage->keyword)
            continue;
        char keyword[PHOTO_KEYWORD_LENGTH + 1];
        strncpy(keyword, storage->keyword, PHOTO_KEYWORD_LENGTH);
        keyword[PHOTO_KEYWORD_LENGTH] = '\0';
        storageUpperKeyword(keyword);
        if (strcmp(keyword, "NAME") == 0)
            entitySetAttr(photo, ENTITY_ATTR_NAME, storage->value);
        else if (strcmp(keyword, "LOCATION") == 0)
            entitySetAttr(photo, ENTITY_ATTR_LOCATION, storage->value);
        else if (strcmp(keyword, "COMMENT") == 0)
            entitySetAttr(photo, ENTITY_ATTR_COMMENT, storage->value);
        else if (strcmp(keyword, "SELECTED") == 0)
            photo->selected = 1;
        else if (strcmp(keyword, "END") == 0)
            return finish(photo, photo->name && photo->location);
    }
    return finish(photo, false);
}

struct Entity *storageReadAlbum(struct StorageFile *storage)
{
    struct Entity *album = entityNewAlbum();
    if (!album)
        return nullptr;
    while (storageReadLine(storage)) {
        if (keywordIs(storage, "Name")) {
            entitySetAttr(album, ENTITY_ATTR_NAME, storage->value);
        } else if (keywordIs(storage, "Directory")) {
            entitySetAttr(album, ENTITY_ATTR_DIRECTORY, storage->value);
            album->flags |= ENTITY_HAS_DIRECTORY;
        } else if (keywordIs(storage, "Photo")) {
            struct Entity *photo = storageReadPhoto(storage);
            if (photo)
                entityAttach(album, photo);
        } else if (keywordIs(storage, "End")) {
            return finish(album, album->name != nullptr);
        }
    }
    return finish(album, false);
}

struct Entity *storageReadGroup(struct StorageFile *storage)
{
    struct Entity *group = entityNewGroup();
    if (!group)
        return nullptr;
    while (storageReadLine(storage)) {
        if (keywordIs(storage, "Name")) {
            entitySetAttr(group, ENTITY_ATTR_NAME, storage->value);
        } else if (keywordIs(storage, "Album")) {
            struct Entity *album = storageReadAlbum(storage);
            if (album)
                entityAttach(group, album);
        } else if (keywordIs(storage, "End")) {
            return finish(group, group->name != nullptr);
        }
    }
    return finish(group, false);
}

struct Entity *storageReadFile(struct Entity *root, BPTR file)
{
    struct StorageFile storage;
    memset(&storage, 0, sizeof(storage));
    storage.file = file;

    // The header: the magic on the first line with a word, the version on the very next line.
    // A file that ends before either can be checked passes.
    bool more;
    while ((more = storageReadLine(&storage) != 0) && !storage.keyword)
        ;
    if (more) {
        if (!keywordIs(&storage, "LXST"))
            return root;
        if (storageReadLine(&storage) && (!storage.keyword || strcmp(storage.keyword, "1") != 0))
            return root;
    }

    if (!root)
        root = entityNewRoot();
    if (!root)
        return nullptr;
    while (storageReadLine(&storage)) {
        if (keywordIs(&storage, "Group")) {
            struct Entity *group = storageReadGroup(&storage);
            if (group)
                entityAttach(root, group);
        }
    }
    return root;
}

struct Entity *storageLoad(struct Entity *root, CONST_STRPTR path)
{
    BPTR file = Open(path, MODE_OLDFILE);
    if (!file)
        return nullptr;
    root = storageReadFile(root, file);
    Close(file);
    return root;
}
