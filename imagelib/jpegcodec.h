// The image library's JPEG codec internals: the JPEG semaphore, the decoder context over a
// compressed buffer, the memory source and the error trap that turns a codec error into a
// failed call. Shared by the decoder and the encoder modules; not for other layers.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "imagelib/imagelib.h"

static_assert(JPEG_LIB_VERSION == 62, "the codec is used through libjpeg's version 6b interface");
#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: the ARGB decode takes its 4-byte output"
#endif

// Serialises every use of the codec. Taken before ExifSemaphore where both are held.
extern struct SignalSemaphore JpegSemaphore;

// The start-up constructor: initialises the semaphore; returns 0. Its exit counterpart does
// nothing.
LONG InitJpegModule(void);
void ExitJpegModule(void);

// The credit text written into every JPEG file's COM marker.
extern const char JpegCreditText[];

// An error manager with its recovery point directly behind it: JpegErrorExit finds the point
// from the error manager's address alone.
struct JpegErrorTrap {
    struct jpeg_error_mgr errorManager;
    jmp_buf recovery;
};

// A decode of one buffer, from OpenJpegDecoder to CloseJpegDecoder, under JpegSemaphore.
struct JpegDecoder {
    struct jpeg_decompress_struct cinfo; // first: the codec's object is the context
    LONG width;                          // of the image; the output size once started
    LONG height;
    const UBYTE *fileData;
    LONG ownsFileData; // CloseJpegDecoder frees fileData with free
    LONG fileSize;
    UBYTE *rowBuffer; // output width x 4 bytes from the pool
    LONG components;  // of the file
    struct jpeg_error_mgr errorManager;
    jmp_buf recovery;
    LONG started; // jpeg_start_decompress has returned
    FILE *file;   // a file decoder's open file (fileData is then NULL), closed with the context
};

static_assert(offsetof(JpegDecoder, recovery) - offsetof(JpegDecoder, errorManager)
        == offsetof(JpegErrorTrap, recovery),
    "the decoder's recovery point must follow its error manager as in JpegErrorTrap");

// Jumps to the recovery point behind the codec object's error manager, with the value 1.
void JpegErrorExit(j_common_ptr cinfo) __attribute__((noreturn));
// Discards the codec's messages.
void JpegSilentMessage(j_common_ptr cinfo);

// A started decode of size bytes at data, DCT-scaled toward targetWidth x targetHeight when both
// are nonzero; NULL for no data, a bad header, a codec error or short memory (nothing is left
// allocated; the data stays the caller's). JpegSemaphore held.
struct JpegDecoder *OpenJpegDecoder(
    const UBYTE *data, LONG size, LONG targetWidth, LONG targetHeight);
// Ends the decode and frees the context (and the data when it owns it); NULL is ignored.
void CloseJpegDecoder(struct JpegDecoder *decoder);

// An unscaled decode of the file, read as the loaders read it (from the open file in chunks, the
// bytes of its size at the start; no copy of the whole file), that delivers rows for
// LoadJpegARGB's picture: colour and grey files as A = 255, R, G, B straight from the codec, CMYK
// files converted by ReadJpegRowsARGB. NULL in the cases where LoadJpegARGB fails before its rows
// (no file, empty, no JPEG stream, decoded colours it does not convert, short memory).
// JpegSemaphore held.
struct JpegDecoder *OpenJpegFileARGB(CONST_STRPTR path);
// Reads the decode's next count rows (rowBytes apart, width x 4 bytes each) as LoadJpegARGB's
// rows; 1, or 0 on a codec error (the decode cannot go on) or when, with the last row read, the
// file is found to have changed size since the decode began. JpegSemaphore held.
LONG ReadJpegRowsARGB(struct JpegDecoder *decoder, UBYTE *rows, IPTR rowBytes, LONG count);
// Makes the codec read size bytes at data, as if a truncated stream ended with an EOI marker.
void SetJpegMemorySource(j_decompress_ptr cinfo, const UBYTE *data, LONG size);

// A JPEG file written row by row, as SaveJpegExif writes an image (the same bytes for the same
// rows): from OpenJpegWriter to CloseJpegWriter under JpegSemaphore, the rows from one task at a
// time (any task; one call must be done before the next begins).
struct JpegWriter;

// Opens path and writes the header and markers of a width x height file of rows of format
// (PIXFMT_RGB24, ARGB32, GREY8 or ALPHA8); NULL, with no file left behind, for a bad format or
// size, short memory, a file that cannot be opened or a codec error. With beside, where path
// names a regular file or nothing, the rows go to a new file next to it that replaces path only
// once complete: a write that takes long (rows made as a decode goes on) never leaves path
// part-written for another reader, and a failed one leaves path as it was.
struct JpegWriter *OpenJpegWriter(CONST_STRPTR path, LONG width, LONG height, ULONG format,
    LONG quality, LONG optimize, LONG sampling1x1, CONST_APTR exif, LONG exifLength, LONG beside);
// Compresses the next row (width pixels of the format); 0 once the codec or the file failed,
// after which rows are ignored.
LONG WriteJpegRow(struct JpegWriter *writer, const UBYTE *row);
// 1 once a row was refused (the codec or the file failed).
LONG JpegWriterFailed(const struct JpegWriter *writer);
// Completes the file when complete is nonzero and every row went in, and closes it (a file
// written beside its path then replaces it); 1 when the file is whole, else 0 and a regular file
// written is removed (never a device or pipe). NULL is ignored.
LONG CloseJpegWriter(struct JpegWriter *writer, LONG complete);

// The fitted decode of a JPEG file written as a JPEG file: SaveJpegFitted's work once the source
// is known to be read by the JPEG loader. FITTED_* as SaveJpegFitted in imagelib.h.
LONG SaveJpegFittedFile(CONST_STRPTR source, CONST_STRPTR path, LONG boxWidth, LONG boxHeight,
    ULONG filter, LONG quality, LONG optimize, LONG sampling1x1);
