// What the picture datatypes share with their decoders: the file in memory, the header and the
// pixels a decoder delivers, and one small table of functions per decoder.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "platform/exec/types.h"

// A whole file (or clip) read into memory.
struct SourceBytes {
    const UBYTE *data;
    size_t length;
};

struct FreeDeleter {
    void operator()(void *memory) const { free(memory); }
};

// Bytes that belong to their holder (C runtime heap).
struct OwnedBytes {
    std::unique_ptr<UBYTE[], FreeDeleter> data;
    size_t length = 0;
    SourceBytes view() const { return {data.get(), length}; }
};

// What a decoder can tell without decoding pixels.
struct PictureHeader {
    ULONG width;
    ULONG height;
    UBYTE depth; // 1..8: pens into the palette; 24: RGB; 32: RGB with alpha
};

// A decoded picture: width x height words, rows back to back, each a pen (depth 8 or less) or
// 0xAARRGGBB (alpha 255 at depth 24).
struct DecodedPicture {
    PictureHeader header;
    ULONG numColors;    // palette entries, depth 8 or less
    ULONG palette[256]; // 0x00RRGGBB; entries from numColors on are black
    std::unique_ptr<ULONG[], FreeDeleter> pixels;
};

// The file's first bytes, enough for every decoder's recognise.
enum { RECOGNISE_BYTES = 64 };

struct PictureDecoder {
    const char *name; // the datatype's name
    // TRUE when the first bytes (up to RECOGNISE_BYTES, fewer for a short file) are this format.
    bool (*recognise)(const UBYTE *head, size_t length);
    // Size and depth only; false for a header this decoder cannot read.
    bool (*readHeader)(const SourceBytes &source, struct PictureHeader *header);
    // Header, palette and pixels; false when the file does not decode. Reports nothing.
    bool (*decode)(const SourceBytes &source, struct DecodedPicture *picture);
};

// The decoders in the order they are asked (the table is in decoders.cpp).
extern const struct PictureDecoder g_pngDecoder;
extern const struct PictureDecoder g_jpegDecoder;
extern const struct PictureDecoder g_gifDecoder;
extern const struct PictureDecoder g_tiffDecoder;
extern const struct PictureDecoder g_webpDecoder;

// The decoder that recognises the first bytes, or NULL.
const struct PictureDecoder *FindPictureDecoder(const UBYTE *head, size_t length);

// Reads a whole host file; false when it cannot be opened or read, or memory is short.
bool ReadWholeFile(const char *hostPath, struct OwnedBytes *bytes);
// Reads at most RECOGNISE_BYTES of a host file's start into head; the count read, or -1 when it
// cannot be opened.
long ReadFileHead(const char *hostPath, UBYTE *head);

// Checks the header's size (at least 1 x 1, its ARGB bytes within 32 bits) and allocates the
// picture's words, uncleared; false when the size is refused or memory is short.
bool allocatePicturePixels(struct DecodedPicture *picture);

// The smallest depth whose pens reach count colours (1..8).
UBYTE depthForColours(ULONG count);
