// The loader's choice of picture reader. A camera JPEG usually carries a 160 x 120 Exif
// thumbnail that costs a fraction of a decode, and libjpeg can decode at 1/2 .. 1/8 scale for
// nearly the price of the entropy decoding alone; only formats without either are decoded whole.
#include "views/thumbsource.h"

#include <cstring>

#include "imagelib/imagelib.h"

void thumbExifMinimum(LONG boxWidth, LONG boxHeight, LONG *minWidth, LONG *minHeight)
{
    *minWidth = boxWidth * 8 / 10;
    *minHeight = boxHeight * 8 / 10;
}

BOOL thumbIsSunRasterName(CONST_STRPTR path)
{
    return path
        && (HasSuffix(path, ".ras") || HasSuffix(path, ".ras24") || HasSuffix(path, ".ras32"));
}

namespace {

struct Picture *loadJpegWays(
    CONST_STRPTR path, LONG boxWidth, LONG boxHeight, LONG *mainWidth, LONG *mainHeight)
{
    LONG minWidth, minHeight;
    thumbExifMinimum(boxWidth, boxHeight, &minWidth, &minHeight);
    struct Picture *picture = LoadExifThumbnail(path, mainWidth, mainHeight, minWidth, minHeight);
    if (!picture)
        picture = LoadJpegScaled(path, boxWidth, boxHeight, mainWidth, mainHeight);
    return picture;
}

} // namespace

struct Picture *thumbLoadFitted(CONST_STRPTR path, CONST_STRPTR typeName, LONG boxWidth,
    LONG boxHeight, LONG *mainWidth, LONG *mainHeight)
{
    *mainWidth = *mainHeight = 0;
    struct Picture *picture = nullptr;
    if (typeName && strcmp(typeName, "JPEG") == 0)
        picture = loadJpegWays(path, boxWidth, boxHeight, mainWidth, mainHeight);
    if (!picture) {
        bool png = typeName && strcmp(typeName, "PNG") == 0;
        picture = png ? LoadPicture(path) : LoadPictureRGB(path);
        // The RGB way has no Reggae stage, so HEIF photos come only through the ARGB one.
        if (!picture && !png)
            picture = LoadPicture(path);
        if (picture) {
            *mainWidth = picture->image->width;
            *mainHeight = picture->image->height;
        }
    }
    if (!picture)
        return nullptr;
    // The whole picture's proportions: a reduced decode or an Exif thumbnail may be cropped or
    // padded differently, but the tile shows what the upload will be.
    LONG width, height;
    FitIntoBox(*mainWidth, *mainHeight, boxWidth, boxHeight, &width, &height);
    ResizeImageInPlace(picture->image, width, height, TRUE);
    return picture;
}
