// Photo preparation: what is sent for a picture file, either the file itself or the picture
// fitted to the chosen size and written as JPEG with the source's Exif data.
#include <cstring>

#include "imagelib/imagelib.h"
#include "service/service.h"

namespace {

const char *const NO_INFORMATION = "Failed to obtain file information";
const char *const NOT_SAVED = "Failed to save temporary image";

// The temporary JPEG at quality Q with optimised tables and the usual chroma subsampling,
// carrying the Exif block of the source file (when it has one).
bool saveTemporary(
    struct ServiceContext *context, struct Image *image, CONST_STRPTR source, LONG quality)
{
    if (SaveJpegCopyExif(image, SERVICE_TEMP_IMAGE, quality, 1, 0, source))
        return true;
    serviceSetStatus(context, 2, NOT_SAVED);
    return false;
}

bool within(LONG width, LONG height, LONG maxSide)
{
    return width <= maxSide && height <= maxSide;
}

bool isType(const struct PictureInfo *info, CONST_STRPTR name)
{
    return info->typeName && strcmp(info->typeName, name) == 0;
}

// A JPEG or PNG that fits by its information, which may be sent or rewritten as it is.
bool mayGoAsItIs(const struct PictureInfo *info, LONG maxSide)
{
    return (isType(info, "JPEG") || isType(info, "PNG"))
        && within(info->width, info->height, maxSide);
}

CONST_STRPTR prepare(struct ServiceContext *context, CONST_STRPTR path, LONG maxSide, LONG quality,
    struct PictureInfo *info, struct Picture *picture)
{
    struct Image *image = picture->image;
    bool png = isType(info, "PNG");
    // The decoded size must fit too: a header whose size no reader found reads as 0 x 0.
    if (mayGoAsItIs(info, maxSide) && within(image->width, image->height, maxSide)) {
        if (png)
            return path;
        if (!saveTemporary(context, image, path, quality))
            return nullptr;
        if ((ULONG)GetFileSize(SERVICE_TEMP_IMAGE) > (ULONG)GetFileSize(path)) {
            serviceLog(
                context, 1, "Recompressed image bigger than original. Use original (%s)\n", path);
            return path;
        }
        return SERVICE_TEMP_IMAGE;
    }
    // Larger pictures are scaled down into the box; smaller ones are never enlarged.
    if (!within(image->width, image->height, maxSide)) {
        LONG width = 0, height = 0;
        FitIntoBox(image->width, image->height, maxSide, maxSide, &width, &height);
        struct Image *fitted = ResampleImage(image, width, height, FILTER_LANCZOS3);
        if (!fitted) {
            serviceSetStatus(context, 1, nullptr);
            return nullptr;
        }
        FreeImage(picture->image);
        picture->image = fitted;
        image = fitted;
    }
    if (!saveTemporary(context, image, path, quality))
        return nullptr;
    return SERVICE_TEMP_IMAGE;
}

} // namespace

CONST_STRPTR servicePrepareImage(
    struct ServiceContext *context, CONST_STRPTR path, LONG maxSide, LONG quality)
{
    if (!context || !path)
        return nullptr;
    struct PictureInfo *info = GetPictureInfo(path, PICINFO_USE_DATATYPES | PICINFO_GET_SIZE);
    if (!info) {
        serviceSetStatus(context, 2, NO_INFORMATION);
        return nullptr;
    }
    // Decoded before anything is sent: a file that cannot be decoded is not sent at all. Every
    // picture but a JPEG or PNG within the size is fitted and written anyway, so it is fitted
    // as it is decoded (a large JPEG's full-size picture is then never held); the pixels are
    // those of decoding and then fitting.
    CONST_STRPTR result = nullptr;
    bool asItIs = mayGoAsItIs(info, maxSide);
    // A large JPEG goes from its decoder through the resampler into the temporary file, so the
    // fitted picture is not held whole either; anything that way does not take is loaded first.
    LONG fitted = asItIs ? FITTED_NOT_TAKEN
                         : SaveJpegFitted(path, SERVICE_TEMP_IMAGE, maxSide, maxSide,
                             FILTER_LANCZOS3, quality, 1, 0);
    if (fitted != FITTED_NOT_TAKEN) {
        if (fitted == FITTED_NOT_WRITTEN)
            serviceSetStatus(context, 2, NOT_SAVED);
        FreePictureInfo(info);
        return fitted == FITTED_WRITTEN ? SERVICE_TEMP_IMAGE : nullptr;
    }
    struct Picture *picture
        = asItIs ? LoadPicture(path) : LoadPictureFitted(path, maxSide, maxSide, FILTER_LANCZOS3);
    if (!picture || !picture->image)
        serviceSetStatus(context, 1, nullptr);
    else if (asItIs)
        result = prepare(context, path, maxSide, quality, info, picture);
    else if (saveTemporary(context, picture->image, path, quality))
        result = SERVICE_TEMP_IMAGE;
    FreePicture(picture);
    FreePictureInfo(info);
    return result;
}
