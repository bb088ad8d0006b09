// The decoder behind multimedia.class: HEIF and AVIF pictures on libheif, delivered as a stream
// of A, R, G, B bytes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/exec/types.h"

enum { HEIF_RECOGNISE_BYTES = 64 };

struct heif_context;
struct heif_image_handle;
struct heif_image;

// One picture file: its type from the first bytes, then its container, then its pixels, each
// read on first need. One task at a time.
class HeifPicture {
public:
    HeifPicture() = default;
    ~HeifPicture();
    HeifPicture(const HeifPicture &) = delete;
    HeifPicture &operator=(const HeifPicture &) = delete;

    // Reads the file's first bytes; true when libheif classes them as a picture it can read.
    bool open(const char *hostPath);
    // The format's name from the first bytes: "HEIC", "HEIF" or "AVIF".
    const char *formatName() const { return formatName_; }
    // Reads the container and finds the primary picture; false when it cannot (asked again,
    // answers the same without reading again).
    bool readContainer();
    // The primary picture's size after its rotation and mirroring; 0 before readContainer.
    ULONG width() const { return width_; }
    ULONG height() const { return height_; }
    // Copies up to length further bytes of the A, R, G, B stream into buffer, decoding the
    // picture on the first pull; the count copied (0 at the end or when it does not decode).
    size_t pull(UBYTE *buffer, size_t length);

private:
    bool readContainerOnce();
    bool decode();
    bool decodeOnce();

    std::string hostPath_;
    const char *formatName_ = "HEIF";
    bool containerTried_ = false, containerRead_ = false;
    bool decodeTried_ = false;
    struct heif_context *context_ = nullptr;
    struct heif_image_handle *handle_ = nullptr;
    struct heif_image *image_ = nullptr;
    const UBYTE *plane_ = nullptr; // R, G, B, A rows of the decoded picture
    int stride_ = 0;
    ULONG width_ = 0, height_ = 0;
    size_t position_ = 0; // bytes of the stream already pulled
};
