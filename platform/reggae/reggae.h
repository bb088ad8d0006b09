// Reggae: multimedia.class objects that read a picture from a file stream and deliver its
// pixels through port 0 as A, R, G, B bytes. Behind them is libheif: HEIF (HEIC) and AVIF.
//
// An object is a BOOPSI object (intuition): GetAttr reads its attributes, DoMethod sends
// MMM_GetPort and MMM_Pull, DisposeObject ends it. Making one reads only the file's first
// bytes; the container is read on the first ask for MMA_Recognised or a port attribute, the
// pixels on the first pull. An object belongs to one task at a time; any task may make its own.
#pragma once

#include "platform/intuition/intuition.h"

// The class's library base: whoever opens "multimedia/multimedia.class" keeps it here; NULL
// while it is not open. Users of the class test it first.
extern struct Library *MultimediaBase;

enum : Tag {
    MMA_MediaType = 0x8EDA0001,   // new: the kind of media wanted, MMT_PICTURE
    MMA_StreamType = 0x8EDA0008,  // new: the stream class, "file.stream"
    MMA_StreamName = 0x8EDA0009,  // new: the stream's name, a dos path
    MMA_FormatName = 0x8EDA000B,  // port: CONST_STRPTR, the format's name ("HEIC", "HEIF", "AVIF")
    MMA_Recognised = 0x8EDA0010,  // get: nonzero when the container was read and holds a picture
    MMA_Video_Width = 0x8EDA0190, // port: the picture's width in pixels
    MMA_Video_Height = 0x8EDA0191 // port: the picture's height in pixels
};

enum : ULONG { MMT_PICTURE = 2 };

enum : IPTR {
    // (port, attribute, IPTR *storage): TRUE when the port knows the attribute.
    MMM_GetPort = 0x8EDA0049,
    // (port, APTR buffer, length): the next bytes of the port's stream; answers how many came.
    MMM_Pull = 0x8EDA004B
};

// An object for the stream named by the tags: MMA_StreamType "file.stream", MMA_StreamName and
// MMA_MediaType MMT_PICTURE. NULL when a tag is missing or other, the file cannot be read, or
// its first bytes are not of a format the class reads. Any task.
Object *MediaNewObjectTagList(struct TagItem *tags);
template <typename... Args> Object *MediaNewObjectTags(Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return MediaNewObjectTagList((struct TagItem *)tags);
}
