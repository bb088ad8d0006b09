// Picture loading: the suffix rules, the loaders for ARGB, RGB and grey pictures, and the
// datatypes and Reggae paths behind them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/internal.h"
#include "imagelib/jpegcodec.h"
#include "platform/datatypes/datatypes.h"
#include "platform/graphics/graphics.h"
#include "platform/reggae/reggae.h"

namespace {

// A name ends in the suffix when it has at least minimumLength characters and its last ones
// equal the suffix, letters folded; nothing before the name's start is read.
bool endsIn(CONST_STRPTR name, CONST_STRPTR suffix, size_t minimumLength)
{
    return strlen(name) >= minimumLength && HasSuffix(name, suffix);
}

bool isJpegName(CONST_STRPTR name)
{
    return endsIn(name, ".jpg", 4);
}

typedef struct Picture *(*FileLoader)(CONST_STRPTR path);

// The suffix loaders in their order, each followed by the format name it sets, loaded or not.
struct Picture *loadBySuffix(CONST_STRPTR path, FileLoader jpeg, FileLoader sunRaster)
{
    struct Picture *picture = nullptr;
    if (isJpegName(path)) {
        picture = jpeg(path);
        SetFormatName("JPEG");
    }
    static const struct {
        const char *suffix;
        size_t minimumLength;
    } kSunRaster[] = {{".ras", 5}, {".ras24", 7}, {".ras32", 7}};
    for (const auto &raster : kSunRaster) {
        if (!picture && endsIn(path, raster.suffix, raster.minimumLength)) {
            picture = sunRaster(path);
            SetFormatName("Sun Raster");
        }
    }
    return picture;
}

// Gives the Picture its file name and format name; NULL (the Picture freed) on short memory.
struct Picture *nameLoaded(struct Picture *picture, CONST_STRPTR fileName, bool withFormatName)
{
    if (!picture)
        return nullptr;
    picture->fileName = strdup(fileName);
    if (withFormatName)
        picture->formatName = CopyFormatName();
    if (!picture->fileName || (withFormatName && !picture->formatName)) {
        FreePicture(picture);
        return nullptr;
    }
    return picture;
}

Object *newClipboardObject(void)
{
    return NewDTObject(nullptr, DTA_GroupID, GID_PICTURE, DTA_SourceType, DTST_CLIPBOARD,
        PDTA_DestMode, PMODE_V43, PDTA_Remap, FALSE, PDTA_LoaderOption, 0);
}

struct PictureAttributes {
    IPTR colourRegisters;
    IPTR numColors;
    IPTR header;
    IPTR bitmap;
    IPTR alpha;
};

void readRows(Object *obj, struct Image *image)
{
    bool argb = image->format == PIXFMT_ARGB32;
    LONG width = image->width;
    for (LONG y = 0; y < image->height; y++) {
        UBYTE *row = image->data + (size_t)y * width * (argb ? 4 : 3);
        DoMethod(obj, PDTM_READPIXELARRAY, row, argb ? PBPAFMT_ARGB : PBPAFMT_RGB, width * 3, 0, y,
            width, 1);
        if (argb) {
            for (LONG x = 0; x < width; x++)
                row[x * 4] = 255;
        }
    }
}

void readWhole(Object *obj, struct Image *image)
{
    bool argb = image->format == PIXFMT_ARGB32;
    DoMethod(obj, PDTM_READPIXELARRAY, image->data, argb ? PBPAFMT_ARGB : PBPAFMT_RGB,
        image->width * (argb ? 4 : 3), 0, 0, image->width, image->height);
}

// Pens of the datatype's bitmap, one row at a time through a one-row bitmap, looked up in the
// colour registers. False (the message printed where one is due) when something is missing.
bool readPens(const struct PictureAttributes &attrs, struct Image *image)
{
    const struct BitMapHeader *header = (const struct BitMapHeader *)attrs.header;
    struct BitMap *temporary
        = AllocBitMap((ULONG)image->width, 1, header->bmh_Depth, BMF_CLEAR, nullptr);
    if (!temporary) {
        printf("[FILE]: Can't allocate temporary bitmap\n");
        return false;
    }
    // 256 entries whatever the count, cleared: a pen beyond the registers reads black.
    UBYTE *palette = (UBYTE *)AllocMemoryClear(256, 3);
    ULONG lineBytes = ((ULONG)image->width + 15) & ~15u;
    UBYTE *line = (UBYTE *)AllocMemoryClear(lineBytes, 1);
    bool ok = palette && line;
    if (ok) {
        const ULONG *registers = (const ULONG *)attrs.colourRegisters;
        ULONG count = attrs.numColors < 256 ? (ULONG)attrs.numColors : 256;
        for (ULONG i = 0; registers && i < count * 3; i++)
            palette[i] = (UBYTE)(registers[i] >> 24);
        struct RastPort source, scratch;
        InitRastPort(&source);
        InitRastPort(&scratch);
        source.BitMap = (struct BitMap *)attrs.bitmap;
        scratch.BitMap = temporary;
        bool argb = image->format == PIXFMT_ARGB32;
        UBYTE *out = image->data;
        for (LONG y = 0; y < image->height; y++) {
            ReadPixelLine8(&source, 0, y, (ULONG)image->width, line, &scratch);
            for (LONG x = 0; x < image->width; x++) {
                const UBYTE *colour = palette + line[x] * 3;
                if (argb)
                    *out++ = 255;
                *out++ = colour[0];
                *out++ = colour[1];
                *out++ = colour[2];
            }
        }
    }
    FreeMemory(palette);
    FreeMemory(line);
    FreeBitMap(temporary);
    return ok;
}

// The whole stream straight into ARGB pixels, or row by row with alpha dropped.
bool pullPixels(Object *obj, struct Image *image)
{
    IPTR rowBytes = (IPTR)image->width * 4;
    if (image->format == PIXFMT_ARGB32) {
        IPTR length = rowBytes * (IPTR)image->height;
        return DoMethod(obj, MMM_Pull, 0, image->data, length) == length;
    }
    UBYTE *row = (UBYTE *)AllocMemory((ULONG)rowBytes);
    bool ok = row != nullptr;
    for (LONG y = 0; ok && y < image->height; y++) {
        ok = DoMethod(obj, MMM_Pull, 0, row, rowBytes) == rowBytes;
        if (ok)
            ConvertARGB32ToRGB24(row, image->data + (size_t)y * image->width * 3, image->width, 1);
    }
    FreeMemory(row);
    return ok;
}

// The suffix loaders, then the datatypes, then (for ARGB pictures only) Reggae; NULL path: the
// clipboard.
struct Picture *loadPicture(CONST_STRPTR path, ULONG format, FileLoader jpeg, FileLoader sunRaster)
{
    if (!path)
        return nameLoaded(LoadDatatypePicture(nullptr, format), "Clipboard", false);
    struct Picture *picture = loadBySuffix(path, jpeg, sunRaster);
    if (!picture)
        picture = LoadDatatypePicture(path, format);
    if (!picture && format == PIXFMT_ARGB32)
        picture = LoadReggaePicture(path, format);
    return nameLoaded(picture, path, true);
}

} // namespace

Object *NewPictureDatatypeObject(CONST_STRPTR path)
{
    return NewDTObject((APTR)path, DTA_GroupID, GID_PICTURE, PDTA_DestMode, PMODE_V43, PDTA_Remap,
        FALSE, PDTA_LoaderOption, 0);
}

Object *NewReggaePictureObject(CONST_STRPTR path)
{
    if (!MultimediaBase)
        return nullptr;
    return MediaNewObjectTags(
        MMA_StreamName, path, MMA_StreamType, "file.stream", MMA_MediaType, MMT_PICTURE);
}

struct Picture *LoadPicture(CONST_STRPTR path)
{
    return LoadPictureARGB(path);
}

struct Picture *LoadPictureARGB(CONST_STRPTR path)
{
    return loadPicture(path, PIXFMT_ARGB32, LoadJpegARGB, LoadSunRasterARGB);
}

struct Picture *LoadPictureRGB(CONST_STRPTR path)
{
    return loadPicture(path, PIXFMT_RGB24, LoadJpegRGB, LoadSunRasterRGB);
}

struct Picture *LoadPictureFitted(CONST_STRPTR path, LONG boxWidth, LONG boxHeight, ULONG filter)
{
    // The JPEG loader's picture without holding it whole; anything it refuses (a damaged file
    // the datatypes may still read, short memory) goes the usual way.
    if (path && isJpegName(path)) {
        struct Picture *fitted = LoadJpegFitted(path, boxWidth, boxHeight, filter);
        if (fitted) {
            SetFormatName("JPEG");
            return nameLoaded(fitted, path, true);
        }
    }
    struct Picture *picture = LoadPictureARGB(path);
    if (!picture || !picture->image
        || (picture->image->width <= boxWidth && picture->image->height <= boxHeight))
        return picture;
    LONG width = 0, height = 0;
    FitIntoBox(picture->image->width, picture->image->height, boxWidth, boxHeight, &width, &height);
    struct Image *scaled = ResampleImage(picture->image, width, height, filter);
    if (!scaled) {
        FreePicture(picture);
        return nullptr;
    }
    FreeImage(picture->image);
    picture->image = scaled;
    return picture;
}

LONG SaveJpegFitted(CONST_STRPTR source, CONST_STRPTR path, LONG boxWidth, LONG boxHeight,
    ULONG filter, LONG quality, LONG optimize, LONG sampling1x1)
{
    // Only what LoadPictureFitted would take from the JPEG loader.
    if (!source || !isJpegName(source))
        return FITTED_NOT_TAKEN;
    LONG result = SaveJpegFittedFile(
        source, path, boxWidth, boxHeight, filter, quality, optimize, sampling1x1);
    if (result == FITTED_WRITTEN)
        SetFormatName("JPEG");
    return result;
}

struct Picture *LoadPictureGrey(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    struct Picture *picture = isJpegName(path) ? LoadJpegGrey(path) : nullptr;
    if (!picture) {
        struct Picture *colour = LoadDatatypePicture(path, PIXFMT_RGB24);
        if (!colour)
            return nullptr;
        picture = NewPicture(colour->image->width, colour->image->height, PIXFMT_GREY8);
        if (picture) {
            ConvertRGB24ToGrey8(colour->image->data, picture->image->data, colour->image->width,
                colour->image->height);
        }
        FreePicture(colour);
    }
    return nameLoaded(picture, path, false);
}

struct Picture *LoadDatatypePicture(CONST_STRPTR path, ULONG format)
{
    if (format != PIXFMT_RGB24 && format != PIXFMT_ARGB32)
        return nullptr;
    Object *obj;
    if (path) {
        obj = NewPictureDatatypeObject(path);
        if (!obj)
            return nullptr;
    } else {
        obj = newClipboardObject();
        if (!obj) {
            printf("Failed!\n");
            return nullptr;
        }
    }
    struct PictureAttributes attrs = {};
    if (GetDTAttrs(obj, PDTA_CRegs, &attrs.colourRegisters, PDTA_NumColors, &attrs.numColors,
            PDTA_BitMapHeader, &attrs.header, PDTA_BitMap, &attrs.bitmap, PDTA_AlphaChannel,
            &attrs.alpha)
        != 5) {
        printf("[FILE]: Error in datatype\n");
        DisposeDTObject(obj);
        return nullptr;
    }
    IPTR dataType = 0;
    if (GetDTAttrs(obj, DTA_DataType, &dataType) != 1)
        SetFormatName("Unknown");
    else if (dataType)
        SetFormatName(((struct DataType *)dataType)->dtn_Header->dth_Name);
    const struct BitMapHeader *header = (const struct BitMapHeader *)attrs.header;
    struct Picture *picture = NewPicture((LONG)header->bmh_Width, (LONG)header->bmh_Height, format);
    if (!picture) {
        DisposeDTObject(obj);
        return nullptr;
    }
    if (header->bmh_Depth > 8) {
        if (header->bmh_Depth == 24 && !attrs.alpha)
            readRows(obj, picture->image);
        else
            readWhole(obj, picture->image);
    } else if (!readPens(attrs, picture->image)) {
        FreePicture(picture);
        picture = nullptr;
    }
    DisposeDTObject(obj);
    return picture;
}

struct Picture *LoadReggaePicture(CONST_STRPTR path, ULONG format)
{
    // Port 0 delivers A, R, G, B; only these two formats are made from it.
    if (!path || (format != PIXFMT_ARGB32 && format != PIXFMT_RGB24))
        return nullptr;
    Object *obj = NewReggaePictureObject(path);
    if (!obj)
        return nullptr;
    IPTR recognised = 0, width = 0, height = 0;
    GetAttr(MMA_Recognised, obj, &recognised);
    if (recognised) {
        DoMethod(obj, MMM_GetPort, 0, MMA_Video_Width, &width);
        DoMethod(obj, MMM_GetPort, 0, MMA_Video_Height, &height);
    }
    struct Picture *picture = nullptr;
    if (width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF)
        picture = NewPicture((LONG)width, (LONG)height, format);
    // A stream that ends early would leave pixels unset: such a picture is refused.
    if (picture && !pullPixels(obj, picture->image)) {
        FreePicture(picture);
        picture = nullptr;
    }
    DisposeObject(obj);
    return picture;
}
