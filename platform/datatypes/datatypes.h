// datatypes: picture files (and the clipboard's unit 0) as objects that give their size, colour
// registers, bitmap and pixels, and the type of a file from its first bytes. Behind them are
// libpng ("PNG"), libjpeg ("JFIF"), giflib ("GIF"), libtiff ("TIFF") and libwebp ("WebP").
//
// A picture object is a BOOPSI object (intuition): its attributes are read with GetDTAttrsA or
// GetAttr, PDTM_READPIXELARRAY is sent with DoMethodA, and DisposeDTObject ends it. Creating one
// reads the file and its header; the pixels are decoded on the first ask for the bitmap, the
// colour registers, their count, the alpha flag or the pixels. An object belongs to one task at
// a time; any task may make objects of its own.
#pragma once

#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"

// ---- Tags and values -----------------------------------------------------------------------

enum : Tag {
    DTA_SourceType = TAG_USER + 0x1001, // DTST_FILE (the default) or DTST_CLIPBOARD
    DTA_DataType = TAG_USER + 0x1002,   // get: struct DataType * of the object, its own
    DTA_GroupID = TAG_USER + 0x1003,    // new, ObtainDataType: only objects of this group

    PDTA_BitMapHeader = TAG_USER + 0x1081, // get: struct BitMapHeader *
    PDTA_BitMap = TAG_USER + 0x1082,       // get: struct BitMap * (pens at depth 8 or less)
    PDTA_CRegs = TAG_USER + 0x1083,        // get: ULONG * of R, G, B per colour, 32 bits each
    PDTA_NumColors = TAG_USER + 0x1084,    // get: the colour registers' count
    PDTA_Remap = TAG_USER + 0x1085,        // new: accepted; pictures are never remapped here
    PDTA_DestMode = TAG_USER + 0x1086,     // new: PMODE_V43 (the only mode there is here)
    PDTA_AlphaChannel = 0x80001100,        // get: nonzero when the pixels carry alpha
    PDTA_LoaderOption = 0x80001103         // new: accepted and ignored
};

enum : ULONG { DTST_FILE = 1, DTST_CLIPBOARD = 3 };
enum : ULONG { PMODE_V43 = 1 };

// Group IDs are four-character codes.
#define MAKE_ID(a, b, c, d) ((ULONG)(a) << 24 | (ULONG)(b) << 16 | (ULONG)(c) << 8 | (ULONG)(d))
enum : ULONG { GID_PICTURE = MAKE_ID('p', 'i', 'c', 't') };

// ---- Records -------------------------------------------------------------------------------

// The picture's size and depth: 1..8 for pens with colour registers, 24 for RGB, 32 for RGB
// with alpha.
struct BitMapHeader {
    ULONG bmh_Width;
    ULONG bmh_Height;
    UBYTE bmh_Depth;
};

struct DataTypeHeader {
    CONST_STRPTR dth_Name; // "PNG", "JFIF", "GIF", "TIFF", "WebP"
    ULONG dth_GroupID;     // GID_PICTURE
};

struct DataType {
    struct DataTypeHeader *dtn_Header;
};

// ---- Calls ---------------------------------------------------------------------------------

// A picture object of the file name (a dos path), or with DTA_SourceType DTST_CLIPBOARD and a
// NULL name of the clipboard's unit 0. NULL when it cannot be read, no decoder knows it, its
// header is damaged, or DTA_GroupID names another group. Any task.
Object *NewDTObjectA(APTR name, struct TagItem *attrs);
template <typename... Args> Object *NewDTObject(APTR name, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return NewDTObjectA(name, (struct TagItem *)tags);
}

// Gets each tag's attribute into the IPTR that its ti_Data points at; answers how many were
// obtained. The pixels are decoded here when one of the attributes needs them; a picture that
// does not decode gives none of those. The records handed out live as long as the object.
ULONG GetDTAttrsA(Object *obj, struct TagItem *attrs);
template <typename... Args> ULONG GetDTAttrs(Object *obj, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return GetDTAttrsA(obj, (struct TagItem *)tags);
}

// Ends the object and everything it handed out; NULL is allowed.
void DisposeDTObject(Object *obj);

// The type of a file from its first bytes, without decoding: type DTST_FILE with a dos lock as
// handle. With DTA_GroupID only a type of that group. NULL when no decoder knows the bytes or
// the file cannot be read. Release with ReleaseDataType. Any task.
struct DataType *ObtainDataTypeA(ULONG type, APTR handle, struct TagItem *attrs);
template <typename... Args> struct DataType *ObtainDataType(ULONG type, APTR handle, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return ObtainDataTypeA(type, handle, (struct TagItem *)tags);
}
void ReleaseDataType(struct DataType *dataType); // NULL is allowed

// ---- Methods -------------------------------------------------------------------------------

enum : IPTR { PDTM_READPIXELARRAY = 0x661 };

enum : IPTR { PBPAFMT_RGB = 0, PBPAFMT_ARGB = 2 };

// Copies a rectangle of the picture's pixels into memory, R, G, B or A, R, G, B bytes, rows
// pbpa_PixelArrayMod bytes apart; the part outside the picture is left untouched. Answers the
// number of pixels copied (0 when the pixels do not decode).
struct pdtBlitPixelArray {
    IPTR MethodID; // PDTM_READPIXELARRAY
    APTR pbpa_PixelData;
    IPTR pbpa_PixelFormat; // PBPAFMT_RGB or PBPAFMT_ARGB
    IPTR pbpa_PixelArrayMod;
    IPTR pbpa_Left;
    IPTR pbpa_Top;
    IPTR pbpa_Width;
    IPTR pbpa_Height;
};
