// PhotoClass: the tile of the photo grids, a ThumbnailClass that shows one Photo entity with up to
// three caption lines below its picture (file name, picture size, file date) in the tiny font,
// answers the bubble help with the file's name, size, type and comment, and builds the
// translucent drag image of its group's selected tiles. The loader subtask sets the picture
// information from its own task; everything else belongs to the GUI task.
#pragma once

#include <cstdint>

#include "platform/mui/mui.h"
#include "service/service.h"

struct Entity;
struct Image;
struct RastPort;

enum : Tag {
    MUIA_Photo_FileName = 0x80004001,    // G STRPTR: the entity's file name
    MUIA_Photo_Location = 0x80004002,    // G STRPTR: the entity's full path
    MUIA_Photo_Width = 0x80004004,       // I LONG (128): picture box width
    MUIA_Photo_Height = 0x80004005,      // I LONG (128): picture box height
    MUIA_Photo_Captions = 0x80004006,    // I S LONG (7): PHOTO_CAPTION_* flags
    MUIA_Photo_PictureInfo = 0x80004008, // S struct PictureInfo *: date and size copied; any task
    MUIA_Photo_Entity = 0x80004009,      // I G struct Entity *: the photo; required at creation
    MUIA_Photo_Spacing = 0x8000400a,     // I LONG (10): space around the picture, half each side
    MUIA_Photo_OwnsEntity = 0x8000400b,  // I S BOOL (FALSE): free the entity with the tile
    MUIA_Photo_Scale = 0x8000400c        // I LONG (100): percent of the picture box
};
// The duplicate filter of the service layer finds the tiles' photos by this attribute.
static_assert(
    (ULONG)MUIA_Photo_Entity == (ULONG)SERVICE_TILE_ENTITY, "the filter reads the tiles' entity");

// Caption lines, always drawn top to bottom in this order.
enum : LONG {
    PHOTO_CAPTION_NAME = 0x1,       // the file name
    PHOTO_CAPTION_DIMENSIONS = 0x2, // "W x H", empty until the size is known
    PHOTO_CAPTION_DATE = 0x4        // the file date and time, absent until known
};

// Instance data of PhotoClass; starts zeroed.
struct PhotoData {
    LONG spacing;
    LONG pictureWidth; // 0 until the loader has set the picture information
    LONG pictureHeight;
    LONG dateDays; // file date stamp
    LONG dateMinute;
    LONG dateTick;
    LONG captions;      // PHOTO_CAPTION_* flags
    LONG lineHeight;    // tf_YSize of the tile's font
    LONG captionHeight; // also the thumbnail's bottom space
    struct Entity *entity;
    LONG ownsEntity;
};

// Makes the class on ThumbnailClass; FALSE when MUI refuses or ThumbnailClass is not made yet.
// Called once, at start-up, after thumbCreateClass.
BOOL photoCreateClass(void);
// Frees the class; FALSE (and the class kept) while tiles live. TRUE when there is none.
BOOL photoDeleteClass(void);
// The class to make tiles of, and its MCC; NULL before photoCreateClass.
struct IClass *photoGetClass(void);
struct MUI_CustomClass *photoGetMcc(void);
// The class's dispatcher, reached through its objects.
IPTR photoDispatcher(struct IClass *cl, Object *obj, Msg msg);

// Orderings of two tiles for the container's sort: below 0 when a goes first, above 0 when b
// does, 0 when equal. Drawers come before photos and sort among themselves by name ignoring ASCII
// case. Name: the locale's ASCII collation of the file names; date: the Exif date (read once per
// entity, the file date without Exif); file date: the modification time. GUI task only; the
// date orderings read files.
LONG photoCompareName(Object *a, Object *b);
LONG photoCompareDate(Object *a, Object *b);
LONG photoCompareFileDate(Object *a, Object *b);
// The date orderings on the tiles' Photo entities (NULL for a tile without one, which goes
// last), for a caller that sorts many tiles and reads each tile's entity once.
LONG photoCompareEntityDate(struct Entity *a, struct Entity *b);
LONG photoCompareEntityFileDate(struct Entity *a, struct Entity *b);
// A tile's place in the name ordering, taken out of its entity so that a sort of many tiles
// compares memory of its own: two keys compare as photoCompareName compares their tiles.
struct PhotoNameKey {
    LONG rank;         // 0 drawer, 1 photo, 2 no entity
    CONST_STRPTR name; // the entity's name, or the caller's copy of it; NULL without an entity
    // The name's first eight bytes folded as the name order folds them, the first in the top
    // byte, zeros from its end on: most comparisons of a sort end here.
    uint64_t head;
};
// Fills key for entity (NULL: none); name is entity->name or a copy the caller keeps.
void photoNameKey(const struct Entity *entity, CONST_STRPTR name, struct PhotoNameKey *key);
LONG photoCompareNameKeys(const struct PhotoNameKey *a, const struct PhotoNameKey *b);

// Row helpers of the drag image, on a rastport of a 32-bit bitmap with alpha.
// Composites count ARGB32 pixels at (x, y) over what is there, keeping the larger alpha.
void photoBlendRow(struct RastPort *rp, const UBYTE *pixels, LONG x, LONG y, LONG count);
// photoBlendRow for every row of an ARGB32 image placed at (x, y).
void photoBlendImage(struct RastPort *rp, LONG x, LONG y, const struct Image *image);
// Raises the alpha of pixels 0 .. count - 1 of row y to at least their red byte.
void photoRaiseAlphaRow(struct RastPort *rp, LONG y, LONG count, LONG alpha);
// a + ((b - a) * weight >> 8).
LONG photoBlend(LONG a, LONG b, LONG weight);
