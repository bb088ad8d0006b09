// thumbnails.class: small pictures of files that no picture reader knows, taken from the
// freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails, by default ~/.cache/thumbnails) that
// the desktop's file managers fill. Read only: nothing is written to the cache and no
// thumbnailer program is run, so a file without a current entry simply has no thumbnail.
// The class is optional: callers open it as "thumbnails.class" version 51 first.
#pragma once

#include "platform/exec/types.h"
#include "platform/utility/tagitem.h"

// Tags of MakeThumbnailA.
enum : Tag {
    THUMBA_TileWidth = TAG_USER + 1,  // LONG: width of the box the thumbnail will be shown in
    THUMBA_TileHeight = TAG_USER + 2, // LONG: its height
    THUMBA_Reserved = TAG_USER + 3,   // ignored; callers pass 0
};

// Tags of ReadThumbnailA: each one's data points at where the value is stored.
enum : Tag {
    THUMBA_Width = TAG_USER + 1,      // LONG *: the thumbnail's width in pixels
    THUMBA_Height = TAG_USER + 2,     // LONG *: its height
    THUMBA_Pixels = TAG_USER + 5,     // UBYTE **: width x height packed R, G, B bytes, rows top
                                      // first, valid until FreeThumbnail
    THUMBA_FileWidth = TAG_USER + 6,  // LONG *: the width of the file's own picture, 0 when the
                                      // cache does not know it
    THUMBA_FileHeight = TAG_USER + 7, // LONG *: its height, likewise
};

// The largest cache picture accepted, in either direction; larger ones are not thumbnails.
enum : LONG { THUMBNAIL_MAX_SIZE = 1024 };
// The grey that transparent cache pixels are laid onto (the alpha itself is not kept): the GUI's
// default background, so that see-through parts look like the window behind the tile.
enum : ULONG { THUMBNAIL_MATTE = 0xD9D9D9 };

struct Thumbnail;
struct Library;

// The class's base while the program has it open (OpenLibrary("thumbnails.class", 51) at the
// start), else NULL; callers test it before every use.
extern struct Library *ThumbnailsBase;

// The cached thumbnail of the file at path (a dos path), taken from the "large" (256 pixels)
// folder first when the tile is wider or taller than 128 pixels, else from "normal" (128) first,
// then from the other. An entry counts only when it is a regular file of this user (no link), a
// PNG of at most THUMBNAIL_MAX_SIZE in each direction that decodes whole, and its Thumb::URI and
// Thumb::MTime name this file and its modification time. Transparent pixels are laid onto
// THUMBNAIL_MATTE. NULL when there is none, the file cannot be examined or memory is short. Any
// task.
struct Thumbnail *MakeThumbnailA(CONST_STRPTR path, struct TagItem *tags);
template <typename... Args> struct Thumbnail *MakeThumbnail(CONST_STRPTR path, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return MakeThumbnailA(path, (struct TagItem *)tags);
}

// Frees a thumbnail and its pixels; NULL is allowed. Any task.
void FreeThumbnail(struct Thumbnail *thumbnail);

// Stores the values that the tags ask for (see above); unknown tags are passed over, NULL
// thumbnail or tags do nothing. Any task.
void ReadThumbnailA(struct Thumbnail *thumbnail, struct TagItem *tags);
template <typename... Args> void ReadThumbnail(struct Thumbnail *thumbnail, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    ReadThumbnailA(thumbnail, (struct TagItem *)tags);
}
