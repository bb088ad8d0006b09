// The WebP picture datatype on libwebp: still pictures (lossy, lossless, with or without alpha)
// as ARGB words. Animations are not classed as pictures.
#include <cstring>

#include <webp/decode.h>

#include "decoders_private.h"

namespace {

// True only for a still picture with a real size. WebPGetFeatures parses just the headers, so this
// is cheap, and the decoder runs the same test as the header reader: both accept the same files.
bool readFeatures(const SourceBytes &source, WebPBitstreamFeatures *features)
{
    return WebPGetFeatures(source.data, source.length, features) == VP8_STATUS_OK
        && !features->has_animation && features->width > 0 && features->height > 0;
}

void headerFrom(const WebPBitstreamFeatures &features, struct PictureHeader *header)
{
    header->width = (ULONG)features.width;
    header->height = (ULONG)features.height;
    header->depth = features.has_alpha ? 32 : 24;
}

// Bytes 4 to 7 hold the RIFF chunk's size and are not compared. The length test comes first
// because the second compare reads up to byte 11. Animations pass here too and are turned away by
// readFeatures.
bool recogniseWebp(const UBYTE *head, size_t length)
{
    return length >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WEBP", 4) == 0;
}

bool readWebpHeader(const SourceBytes &source, struct PictureHeader *header)
{
    WebPBitstreamFeatures features;
    if (!readFeatures(source, &features))
        return false;
    headerFrom(features, header);
    return true;
}

bool decodeWebp(const SourceBytes &source, struct DecodedPicture *picture)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || !readFeatures(source, &config.input))
        return false;
    headerFrom(config.input, &picture->header);
    // The header must be filled in before this call, which gets nothing but the picture to take
    // the size from.
    if (!allocatePicturePixels(picture))
        return false;
    // Straight into the words: B, G, R, A bytes are 0xAARRGGBB on a little-endian machine.
    bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    config.output.colorspace = littleEndian ? MODE_BGRA : MODE_ARGB;
    // libwebp writes into the picture's own pixels and allocates no output buffer, so
    // WebPFreeDecBuffer below leaves them alone.
    config.output.is_external_memory = 1;
    config.output.width = config.input.width;
    config.output.height = config.input.height;
    config.output.u.RGBA.rgba = (uint8_t *)picture->pixels.get();
    config.output.u.RGBA.stride = (int)picture->header.width * 4;
    // The cast widens the product before it is multiplied. A 640 x 480 picture has a stride of
    // 2560 bytes and a size of 1228800.
    config.output.u.RGBA.size = (size_t)picture->header.width * picture->header.height * 4;
    VP8StatusCode status = WebPDecode(source.data, source.length, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK;
}

} // namespace

const struct PictureDecoder g_webpDecoder = {"WebP", recogniseWebp, readWebpHeader, decodeWebp};
