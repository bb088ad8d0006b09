// HEIF and AVIF pictures on libheif for multimedia.class.
#include "heif_private.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include <libheif/heif.h>

#include "platform/dos/dos.h"

namespace {

// Registers libheif's decoders once for the whole run; they stay until the program ends.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

const char *nameForMimeType(const char *mime)
{
    if (strcmp(mime, "image/heic") == 0 || strcmp(mime, "image/heic-sequence") == 0)
        return "HEIC";
    if (strcmp(mime, "image/avif") == 0 || strcmp(mime, "image/avif-sequence") == 0)
        return "AVIF";
    return "HEIF";
}

} // namespace

HeifPicture::~HeifPicture()
{
    if (image_)
        heif_image_release(image_);
    if (handle_)
        heif_image_handle_release(handle_);
    if (context_)
        heif_context_free(context_);
}

bool HeifPicture::open(const char *hostPath)
{
    initialiseOnce();
    FILE *file = OpenRegularHostFile(hostPath);
    if (!file)
        return false;
    UBYTE head[HEIF_RECOGNISE_BYTES];
    size_t length = fread(head, 1, sizeof(head), file);
    fclose(file);
    if (length < 12 || heif_check_filetype(head, (int)length) != heif_filetype_yes_supported)
        return false;
    formatName_ = nameForMimeType(heif_get_file_mime_type(head, (int)length));
    hostPath_ = hostPath;
    return true;
}

bool HeifPicture::readContainer()
{
    if (containerTried_)
        return containerRead_;
    containerTried_ = true;
    // libheif is C++ inside; nothing it throws may leave this layer.
    try {
        containerRead_ = readContainerOnce();
    } catch (const std::exception &) {
        containerRead_ = false;
    }
    return containerRead_;
}

bool HeifPicture::readContainerOnce()
{
    context_ = heif_context_alloc();
    if (!context_)
        return false;
    // The caller's task does the work; libheif starts no threads of its own.
    heif_context_set_max_decoding_threads(context_, 0);
    if (heif_context_read_from_file(context_, hostPath_.c_str(), nullptr).code != heif_error_Ok
        || heif_context_get_primary_image_handle(context_, &handle_).code != heif_error_Ok)
        return false;
    int width = heif_image_handle_get_width(handle_);
    int height = heif_image_handle_get_height(handle_);
    // The stream's bytes must be countable in 32 bits, as the pictures made from it are.
    if (width <= 0 || height <= 0 || (UQUAD)width * (UQUAD)height * 4 > 0xFFFFFFFFull)
        return false;
    width_ = (ULONG)width;
    height_ = (ULONG)height;
    return true;
}

bool HeifPicture::decode()
{
    if (decodeTried_)
        return plane_ != nullptr;
    decodeTried_ = true;
    try {
        if (!decodeOnce())
            plane_ = nullptr;
    } catch (const std::exception &) {
        plane_ = nullptr;
    }
    return plane_ != nullptr;
}

bool HeifPicture::decodeOnce()
{
    if (!readContainer())
        return false;
    if (heif_decode_image(
            handle_, &image_, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code
        != heif_error_Ok)
        return false;
    // Rotation and mirroring are applied: the picture must come out at the size announced.
    if (heif_image_get_width(image_, heif_channel_interleaved) != (int)width_
        || heif_image_get_height(image_, heif_channel_interleaved) != (int)height_
        || heif_image_get_bits_per_pixel_range(image_, heif_channel_interleaved) != 8)
        return false;
    plane_ = heif_image_get_plane_readonly(image_, heif_channel_interleaved, &stride_);
    if (plane_ && stride_ < (int)width_ * 4)
        plane_ = nullptr;
    return plane_ != nullptr;
}

size_t HeifPicture::pull(UBYTE *buffer, size_t length)
{
    if (!decode())
        return 0;
    size_t total = (size_t)width_ * height_ * 4;
    if (position_ >= total)
        return 0;
    if (length > total - position_)
        length = total - position_;
    // Stream byte o is channel o % 4 (A, R, G, B) of pixel o / 4; the plane holds R, G, B, A.
    static const int kPlaneChannel[4] = {3, 0, 1, 2};
    size_t i = 0;
    while (i < length) {
        size_t o = position_ + i;
        size_t pixel = o / 4;
        const UBYTE *p = plane_ + (pixel / width_) * (size_t)stride_ + (pixel % width_) * 4;
        if (o % 4 == 0 && length - i >= 4) {
            buffer[i] = p[3];
            buffer[i + 1] = p[0];
            buffer[i + 2] = p[1];
            buffer[i + 3] = p[2];
            i += 4;
        } else {
            buffer[i] = p[kPlaneChannel[o % 4]];
            i++;
        }
    }
    position_ += length;
    return length;
}
