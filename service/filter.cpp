// The duplicate filter: the photos shown in a container are matched against the album's photo
// feed by file name and, where the service knows it, by Exif time, and the matches are unmarked.
//
// The container's children are the tiles of the views layer; this layer reaches them only
// through the one attribute they answer (SERVICE_TILE_ENTITY), never through their class.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "platform/mui/mui.h"
#include "platform/utility/utility.h"
#include "service/atom.h"

namespace {

const char *const FILTER_ERROR = "FilterPhotosError:%s\n";
enum { MILLISECOND_DIGITS = 3 };

// The tiles' photos in child order, a tile without one passed over: call next until NULL.
struct TileWalk {
    APTR state;
};

struct TileWalk firstTile(Object *container)
{
    struct List *children = nullptr;
    if (container)
        GetAttr(MUIA_Group_ChildList, container, (IPTR *)&children);
    return TileWalk {children ? (APTR)children->lh_Head : nullptr};
}

struct Entity *nextPhoto(struct TileWalk *walk)
{
    if (!walk->state)
        return nullptr;
    Object *tile;
    while ((tile = NextObject(&walk->state)) != nullptr) {
        IPTR photo = 0;
        if (GetAttr(SERVICE_TILE_ENTITY, tile, &photo) && photo)
            return (struct Entity *)photo;
    }
    return nullptr;
}

// Every photo gets the date its camera wrote; one without Exif information keeps its own.
void readExifDates(Object *container)
{
    struct TileWalk walk = firstTile(container);
    for (struct Entity *photo; (photo = nextPhoto(&walk)) != nullptr;) {
        struct ExifInfo *info = photo->location ? ReadExifInfo(photo->location) : nullptr;
        if (info) {
            photo->exifDate = serviceParseExifTime(info->dateTime);
            FreeExifInfo(info);
        }
    }
}

BOOL requestPhotoFeed(struct ServiceContext *context, CONST_STRPTR url)
{
    struct curl_slist *headers = serviceMakeHeaders(context, nullptr);
    if (!headers)
        return FALSE;
    const struct ServiceRequest request = {
        REQUEST_FEED_READ, REQUEST_FEED_READ_COUNT, url, headers, FILTER_ERROR, REQUEST_LOG_ERROR};
    BOOL ok = serviceRunRequest(context, &request);
    const struct ByteBuffer *reply = context->response;
    serviceLog(context, 2, "result:<%s>, lenghth:%d\n", reply && reply->data ? reply->data : "",
        reply ? (int)reply->length : 0);
    return ok;
}

// Whether the photo's exifDate printed with "%d" is the text.
bool hasTime(const struct Entity *photo, CONST_STRPTR text)
{
    char printed[16];
    snprintf(printed, sizeof(printed), "%d", (int)photo->exifDate);
    return strcmp(printed, text) == 0;
}

// One feed entry: its photo is a duplicate of the first tile of that name, when the service
// knows no Exif time for it or that time is the tile's own. The tile's own time is compared,
// not the first tile of that time: photos of a burst share their second.
void unmarkEntry(struct ServiceContext *context, Object *container, struct XmlElement *entry)
{
    struct XmlElement *title = xmlFindChild(entry, "title");
    struct XmlElement *tags = xmlFindChild(entry, "exif:tags");
    struct XmlElement *time = xmlFindChild(tags, "exif:time");
    CONST_STRPTR timeText = xmlText(time) ? xmlText(time) : "";
    serviceLog(context, 1, "title:%s\n", xmlText(title) ? xmlText(title) : "");
    serviceLog(context, 1, "time:%s\n", timeText);

    STRPTR name = serviceUtf8ToLocal(xmlText(title));
    struct Entity *byName = name ? serviceFindPhotoByName(container, name) : nullptr;
    free(name);
    if (!byName)
        return;
    if (tags) {
        size_t length = strlen(timeText);
        if (length <= MILLISECOND_DIGITS)
            return;
        // The service counts milliseconds; the tiles know seconds.
        STRPTR seconds = strndup(timeText, length - MILLISECOND_DIGITS);
        bool same = seconds && hasTime(byName, seconds);
        free(seconds);
        if (!same)
            return;
    }
    byName->selected = 0;
}

} // namespace

struct Entity *serviceFindPhotoByName(Object *container, CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    struct TileWalk walk = firstTile(container);
    for (struct Entity *photo; (photo = nextPhoto(&walk)) != nullptr;)
        if (photo->location && Stricmp(GetFilePart(photo->location), name) == 0)
            return photo;
    return nullptr;
}

struct Entity *serviceFindPhotoByTime(Object *container, CONST_STRPTR text)
{
    if (!text)
        return nullptr;
    struct TileWalk walk = firstTile(container);
    for (struct Entity *photo; (photo = nextPhoto(&walk)) != nullptr;)
        if (hasTime(photo, text))
            return photo;
    return nullptr;
}

LONG serviceFilterDuplicates(
    struct ServiceContext *context, struct Entity *album, Object *container)
{
    if (!context || !album || !serviceAcquireHandle(context))
        return 0;
    serviceResetHandle(context);
    readExifDates(container);
    STRPTR url = album->albumId ? atomAlbumFeedUrl(context, album->albumId) : nullptr;
    // A refused or broken transfer says nothing about what the album holds: nothing is unmarked.
    if (!url || !requestPhotoFeed(context, url)) {
        free(url);
        return 0;
    }
    free(url);
    const struct ByteBuffer *reply = context->response;
    struct XmlElement *root
        = reply && reply->data && reply->length ? xmlParse(reply->data, reply->length) : nullptr;
    for (struct XmlElement *entry = xmlFindChild(root, "entry"); entry;
         entry = xmlFindNext(entry, "entry"))
        unmarkEntry(context, container, entry);
    xmlFree(root);
    return 0;
}
