// The image library: guarded memory, lists and hashes, images and pixel formats, pictures, file
// loading and resource archives, file, path and string utilities, start-up and timing.
//
// Sections:
//   Memory          the guarded pool and the text functions that allocate
//   Lists           exec-style list primitives, SortList, singly linked chains, hashes
//   Images          the Image record, pixel formats, pixel access, FitIntoBox
//   Conversions     row converters, in-place expanders, YUV 4:2:2, ConvertPixels
//   Resampling      filtered resampling, fast resizing, blurs
//   Pictures        the Picture record and the current format name
//   JPEG codec      JPEG loaders, the Exif thumbnail loader, ReadJpegSize and the JPEG writers
//   Exif metadata   ExifInfo and the Exif reader's entry points
//   Sun Raster, PNG the Sun Raster loaders and ReadPngSize
//   Picture loading any picture file or the clipboard as a Picture; PictureInfo; IsPictureFile
//   Archives        "DATA" resource archives, LoadFile/FileSize, streams and lines
//   Files           whole files, copies, deletes, directories, sizes
//   Strings         paths and strings
//   Arguments       the kept command line
//   Start-up        InitImageLibrary and the library bases
//   Timing and math stopwatches, clock, random float, table square root
//
// Ownership: blocks from AllocMemory/AllocMemoryClear (and the Images made of them) go back
// through FreeMemory/FreeImage only; strings, file buffers and Picture records come from the C
// runtime heap and go back through free (or FreeFileData/FreePicture).
#pragma once

#include <cstdarg>

#include "platform/exec/exec.h"
#include "platform/intuition/intuition.h"
#include "platform/timer/timer.h"

// ---- Memory --------------------------------------------------------------------------------

// size bytes from the library's pool, 16-byte aligned, contents undefined. NULL for size 0,
// before the library start-up, when size + 16 does not fit in 32 bits or the pool is out of
// memory. Any task.
APTR AllocMemory(ULONG size);

// As AllocMemory of count x size bytes, cleared to zero. NULL when the product is 0 or does not
// fit in 32 bits, or on the failures of AllocMemory. Any task.
APTR AllocMemoryClear(ULONG count, ULONG size);

// Gives a block from AllocMemory back. A pointer that did not come from it, or a block freed
// twice, is reported on the debug channel ("[Memory]: Invalid memory header! ...", then a dump
// of the calling task) and left alone. NULL, or no pool, does nothing. Any task.
void FreeMemory(APTR block);

// Copies length bytes; the areas must not overlap. Any task.
void CopyMemory(APTR dst, CONST_APTR src, LONG length);

// The formatted text in a new string (free with free); NULL on a formatting error or short
// memory. Any task.
STRPTR AllocPrintf(CONST_STRPTR format, ...) __attribute__((format(printf, 1, 2)));
// As AllocPrintf, with the values in a va_list (which it uses up). Any task.
STRPTR VAllocPrintf(CONST_STRPTR format, va_list args) __attribute__((format(printf, 1, 0)));

// dir and name joined by dos AddPart in a new string (free with free); NULL when either is NULL
// or memory is short. Any task.
STRPTR JoinPath(CONST_STRPTR dir, CONST_STRPTR name);

// Writes src into buf of size bytes (size at least 4): whole when it fits, else its first
// size - 4 characters and "...". Returns buf. Any task.
STRPTR ShortenString(CONST_STRPTR src, STRPTR buf, LONG size);

// ---- Lists ---------------------------------------------------------------------------------
// Exec MinList/MinNode lists (a List and its Nodes begin the same way and may be cast). No
// function here takes a lock: the caller holds whatever guards the list.

// <0 when a belongs before b.
typedef LONG (*ListCompareFunction)(struct MinNode *a, struct MinNode *b);

// Sorts ascending in place by a bottom-up merge sort. Not stable: nodes that compare equal end
// in the reverse of their previous order. NULL, empty and one-node lists are left alone.
void SortList(struct MinList *list, ListCompareFunction compare);

// Makes the list empty; returns it.
struct MinList *InitList(struct MinList *list);
// Links newNode directly after node (which may be the list header); returns node.
struct MinNode *InsertNodeAfter(struct MinNode *node, struct MinNode *newNode);
// Appends node; returns list.
struct MinList *AddTailNode(struct MinList *list, struct MinNode *node);
// Links node after pred, or first when pred is NULL; returns list.
struct MinList *InsertNode(struct MinList *list, struct MinNode *node, struct MinNode *pred);
// Unlink and return the first or last node; NULL when the list is empty.
struct MinNode *RemoveHeadNode(struct MinList *list);
struct MinNode *RemoveTailNode(struct MinList *list);
// Unlinks node from whatever list holds it; returns node.
struct MinNode *RemoveNode(struct MinNode *node);

// Singly linked chains: records whose first word points at the next record (NULL at the end).
// The last record; NULL for NULL.
APTR LastLink(APTR first);
// The record n steps along (n <= 0: first); NULL when first is NULL or the chain is shorter.
APTR NthLink(APTR first, LONG n);
// Makes record follow the chain's last record; a NULL chain is left alone.
void AppendLink(APTR first, APTR record);

// 32-bit string hashes: h = 5381, then h = h x 33 XOR byte. 0 for NULL.
ULONG HashString(CONST_STRPTR text);
// The same over the text with ISO-8859-1 lower-case letters folded to upper case.
ULONG HashStringNoCase(CONST_STRPTR text);
// (HashStringNoCase(text) x 1089) XOR (value AND 0xFF); value AND 0xFF for a NULL text.
ULONG HashStringNoCaseByte(CONST_STRPTR text, ULONG value);

// ---- Images --------------------------------------------------------------------------------

enum : ULONG {
    PIXFMT_RGB24 = 0,    // R, G, B
    PIXFMT_RGBA32 = 1,   // R, G, B, A
    PIXFMT_RGB565 = 2,   // big-endian word RRRRRGGGGGGBBBBB
    PIXFMT_RAW8 = 3,     // one byte without channel meaning
    PIXFMT_ARGB4444 = 4, // big-endian word AAAARRRRGGGGBBBB
    PIXFMT_ARGB32 = 7,   // A, R, G, B
    PIXFMT_GREY8 = 8,    // grey level
    PIXFMT_ALPHA8 = 9,   // alpha only
    PIXFMT_YUV422 = 11,  // pairs of pixels as Y0, U, Y1, V
    PIXFMT_LAST = 11     // 5, 6 and 10 are two-byte numbers without conversions; above is invalid
};

// Pixels are height rows of width pixels, each row directly after the previous one. Record and
// pixels come from the pool; free with FreeImage. An image is not locked: its owner guards it.
struct Image {
    LONG width;
    LONG height;
    UBYTE *data;
    ULONG format;
};

// A new image, pixels cleared to 0 when clear is set, else undefined. NULL for an invalid
// format, no pixels (a width or height of 0 or less), or short memory. Any task.
struct Image *NewImage(LONG width, LONG height, ULONG format, LONG clear);
// A cleared record with width and height set, no pixels and format 0; NULL on short memory.
struct Image *NewImageHeader(LONG width, LONG height);
// Frees pixels and record; NULL does nothing.
void FreeImage(struct Image *image);
// A copy with its own pixels, or NULL ("[CHKIMAGE]: ..." on standard output).
struct Image *chk_Duplicate(struct Image *image);

// Bytes per pixel of a format (0 for an invalid one), or of an image's format (0 for NULL).
ULONG GetFormatBytesPerPixel(ULONG format);
ULONG GetBytesPerPixel(const struct Image *image);
// 1 when an ARGB32 or RGBA32 image has a pixel with alpha below 255; else 0.
LONG HasTransparency(const struct Image *image);

// Read or write the pixel at (x, y), which is not checked. Formats RGB24, RGB565, ARGB4444,
// ARGB32, GREY8 and ALPHA8 only; others leave the outputs (or the pixel) unchanged. Return
// image.
struct Image *GetPixel(struct Image *image, LONG x, LONG y, int *a, int *r, int *g, int *b);
struct Image *SetPixel(struct Image *image, LONG x, LONG y, int a, int r, int g, int b);
// Sets every pixel with SetPixel.
void FillImage(struct Image *image, int r, int g, int b, int a);

// The largest size of the source's aspect that fits the box, computed in single precision and
// truncated; at least 1 x 1; scales up as well as down.
void FitIntoBox(LONG sourceWidth, LONG sourceHeight, LONG boxWidth, LONG boxHeight, LONG *outWidth,
    LONG *outHeight);

// x limited to 0.0 .. 1.0; NaN gives 1.0.
FLOAT ClampUnit(FLOAT x);

// ---- Conversions ---------------------------------------------------------------------------
// Each converts width x height pixels from src to dst as one run (rows have no gaps) and does
// nothing when width or height is 0 or less. The buffers must be separate, except for the
// ...InPlace members, which work backwards and may be given the same buffer when it holds the
// wider result. Arguments are not checked. Any task.

typedef void (*PixelRowConverter)(const UBYTE *src, UBYTE *dst, LONG width, LONG height);

void CopyRGB24Pixels(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void CopyARGB32Pixels(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void CopyGrey8Pixels(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGB24ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGB24ToRGBA32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGB24ToGrey8(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGBA32ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGBA32ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGBA32ToAlpha8(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGBA32ToGrey8(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertARGB32ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertARGB32ToRGBA32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertXRGB32ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertGrey8ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertGrey8ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertAlpha8ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertAlpha8ToRGBA32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertAlpha8ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ExpandRGB24ToRGBA32InPlace(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ExpandRGB24ToARGB32InPlace(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ExpandGrey8ToARGB32InPlace(const UBYTE *src, UBYTE *dst, LONG width, LONG height);

// Packed YUV 4:2:2 (rows of width x 2 bytes). The plain form keeps Y in 0..219 without offset
// (what the thumbnails store); the Studio form is BT.601 studio range. Encoding an odd width
// leaves the last two bytes of each row unwritten; decoding an odd width above 1 repeats the
// pixel before the last. A width of 1 writes nothing. Decoders need the library start-up.
void ConvertRGB24ToYUV422(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertYUV422ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertYUV422ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertRGB24ToYUV422Studio(const UBYTE *src, UBYTE *dst, LONG width, LONG height);
void ConvertYUV422ToRGB24Studio(const UBYTE *src, UBYTE *dst, LONG width, LONG height);

// Equal formats: copies the pixels. Otherwise converts RGB24 to RGBA32 or ARGB32, RGBA32 to
// RGB24 or ARGB32, ARGB32 to RGB24, YUV422 to RGB24 or ARGB32; any other pair does nothing.
void ConvertPixels(
    const UBYTE *src, ULONG srcFormat, UBYTE *dst, ULONG dstFormat, LONG width, LONG height);

// ---- Resampling ----------------------------------------------------------------------------
// Each call works on its own images and buffers only, so any task may call them at the same time.

// Reconstruction filters of ResampleImage.
enum : ULONG {
    FILTER_BOX = 0,
    FILTER_TRIANGLE = 1,
    FILTER_BELL = 2,
    FILTER_BSPLINE = 3,
    FILTER_HERMITE = 4,
    FILTER_LANCZOS3 = 5,
    FILTER_MITCHELL = 6
};

// A new image of the source's format and the new size, scaled in two separable passes with the
// filter (every channel byte alike). NULL for a source that is not of 1, 3 or 4 bytes per pixel,
// a filter above FILTER_MITCHELL, a new size without pixels or short memory. Large images are
// filtered in bands on the library's worker processes (kept for the program's life, below the
// GUI task's priority), holding only the rows of the intermediate picture still needed; the
// bytes are the same however many run.
struct Image *ResampleImage(
    const struct Image *source, LONG newWidth, LONG newHeight, ULONG filter);

// A canvas of max(source, new) size, filled with (r, g, b, a) by FillImage, with the source
// placed at (xOffset, yOffset), shrunk first with Lanczos3 to the new size when that is smaller
// in either direction. With edge set the borders repeat the picture's edge pixels instead. Only
// 1- and 4-byte formats; NULL for others or short memory.
struct Image *ResampleIntoCanvas(const struct Image *source, LONG newWidth, LONG newHeight, LONG r,
    LONG g, LONG b, LONG a, LONG xOffset, LONG yOffset, LONG edge);

// A new image of the same format scaled by 16.16 stepping: bilinear blends the four neighbours,
// otherwise the nearest pixel is taken. YUV 4:2:2 (nearest) is limited to 682 pixels of source
// and new width, other formats go through GetPixel/SetPixel (each case noted on the debug
// channel). NULL for an invalid format, a new size without pixels or short memory.
struct Image *ResizeImage(const struct Image *image, LONG newWidth, LONG newHeight, LONG bilinear);

// ResizeImage, then the image takes the new pixels and size (the record stays); on failure the
// image is left as it was. NULL is ignored.
void ResizeImageInPlace(struct Image *image, LONG newWidth, LONG newHeight, LONG bilinear);

// A new bilinear-scaled image in the destination format, the rows going through ARGB32 with
// ConvertPixels (sources RGB24, RGBA32, ARGB32, YUV422; destinations RGB24, ARGB32; other pairs
// give zero pixels). NULL for a new size without pixels or short memory.
struct Image *ResizeImageToFormat(
    const struct Image *image, LONG newWidth, LONG newHeight, ULONG format);

// Stack blur of radius 0..127 (clamped) over rows, then columns; edge pixels repeat. Both images
// have 4 bytes per pixel and the same size, else nothing happens; nothing happens either when the
// work buffers cannot be had. BlurImage blurs bytes 1..3 into the destination and sets byte 0 to
// 255; BlurFirstByte blurs byte 0 only and leaves the destination's other bytes alone. Both start
// stopwatch B.
void BlurImage(const struct Image *source, struct Image *destination, LONG radius);
void BlurFirstByte(const struct Image *source, struct Image *destination, LONG radius);

// ---- Pictures ------------------------------------------------------------------------------

// What every picture loader returns. Allocated with calloc and freed with FreePicture, which
// also frees the image and the three strings (each the record's own copy, C runtime heap).
struct Picture {
    struct Image *image;
    STRPTR fileName;   // the path it was loaded from, or "Clipboard"
    STRPTR auxString;  // freed with the record; nothing sets it
    STRPTR formatName; // copy of the current format name taken after the load
};

// A Picture with a new image of uncleared (NewPicture) or cleared pixels; NULL on an invalid
// format, no pixels or short memory, with nothing left allocated. Any task.
struct Picture *NewPicture(LONG width, LONG height, ULONG format);
struct Picture *NewPictureClear(LONG width, LONG height, ULONG format);
struct Picture *NewPictureClearRaw8(LONG width, LONG height);
struct Picture *NewPictureClearRGB(LONG width, LONG height);
struct Picture *NewPictureClearARGB(LONG width, LONG height);
// A new record that owns image; NULL on short memory.
struct Picture *NewPictureFromImage(struct Image *image);
// An empty cleared record; NULL on short memory.
struct Picture *AllocPictureRecord(void);
// Frees image, strings and record; NULL is ignored.
void FreePicture(struct Picture *picture);
// InvertPicture: every pixel's a, r, g, b replaced by 255 minus itself (through GetPixel and
// SetPixel); returns the image, NULL for NULL.
struct Image *InvertPicture(struct Picture *picture);

// The library-wide current format name, set by the loaders after each load. SetFormatName
// stores a copy ("JFIF" in any case is stored as "JPEG"). GetFormatName returns it, or "" when
// none was set; the pointer lasts until the next SetFormatName in any task, so a loader takes
// its Picture's copy with CopyFormatName, which copies under the name's lock (NULL on short
// memory). Any task.
void SetFormatName(CONST_STRPTR name);
CONST_STRPTR GetFormatName(void);
STRPTR CopyFormatName(void);

// ---- JPEG codec ----------------------------------------------------------------------------
// Every decode and encode runs under the one JPEG semaphore, which is taken before the Exif
// reader's where both are held. A codec error never ends the program: it ends the call, which
// reports failure. Paths are dos paths. Any task.

// The header's image size through width and height, 1; 0 with both 0 when the file cannot be
// opened or its header is bad or incomplete. Reads no pixel data.
LONG ReadJpegSize(CONST_STRPTR path, LONG *width, LONG *height);

// The whole file decoded into a new Picture of the named format (ARGB32: alpha 255; GREY8:
// (R + G + B) / 3 of colour files). NULL when the file is missing, empty or not a JPEG stream,
// when its decoded colours are neither RGB, grey nor (ARGB and RGB only) CMYK, or when memory
// is short. A file cut short after its header decodes, its missing rows as the codec fills them.
// The Picture's fileName and formatName are left to the caller.
struct Picture *LoadJpegARGB(CONST_STRPTR path);
struct Picture *LoadJpegRGB(CONST_STRPTR path);
struct Picture *LoadJpegGrey(CONST_STRPTR path);

// As LoadJpegRGB, decoded at 1/2, 1/4 or 1/8 (the largest d for which width / d > targetWidth
// and height / d > targetHeight) when both target sides are nonzero. The size before scaling
// goes through unscaledWidth and unscaledHeight, either of which may be NULL.
struct Picture *LoadJpegScaled(CONST_STRPTR path, LONG targetWidth, LONG targetHeight,
    LONG *unscaledWidth, LONG *unscaledHeight);

// LoadJpegARGB's picture, and when it is larger than boxWidth x boxHeight in either direction,
// that picture scaled to FitIntoBox's size as ResampleImage scales it with the filter (the same
// bytes). Neither the full-size picture nor the resampler's intermediate image is ever held:
// the rows go from the decoder through both passes as they come. NULL when LoadJpegARGB or
// ResampleImage would give NULL (also for a filter above FILTER_MITCHELL), except that it needs far
// less memory. The Picture's fileName and formatName are left to the caller.
struct Picture *LoadJpegFitted(CONST_STRPTR path, LONG boxWidth, LONG boxHeight, ULONG filter);

// The thumbnail stored in the file's Exif block as a new RGB24 Picture, and the main image's
// size through mainWidth and mainHeight (both required; set whenever a thumbnail was found).
// NULL when there is none, it does not decode, it is of the other orientation than the main
// image (landscape of twice the height or more, or portrait, needs the same), it is smaller
// than minWidth x minHeight (tested only when both are nonzero), or the main height is unknown.
struct Picture *LoadExifThumbnail(
    CONST_STRPTR path, LONG *mainWidth, LONG *mainHeight, LONG minWidth, LONG minHeight);

// Writes image (RGB24, ARGB32 with alpha dropped, GREY8, or ALPHA8 as white) as a baseline JFIF
// file: SOI, JFIF APP0, [APP1 with the Exif bytes], a COM marker with the library's credit text,
// then the scan at quality (1..100) with float DCT, optimized Huffman tables when optimize is
// set and no chroma subsampling when sampling1x1 is set. 1 when written; 0 when the image is
// NULL or of another format, the file cannot be opened, memory is short or the codec fails (the
// codec's message on standard error), and then no partial file is left behind.
LONG SaveJpeg(
    struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize, LONG sampling1x1);
// As SaveJpeg with an APP1 segment whose body is exifLength bytes of exif (none for NULL or a
// length of 0 or less; at most 65533 bytes fit a segment).
LONG SaveJpegExif(struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize,
    LONG sampling1x1, CONST_APTR exif, LONG exifLength);
// As SaveJpegExif with the Exif APP1 payload of the JPEG file source (none when source is NULL
// or has no Exif block). Reads the source under the Exif semaphore before taking the JPEG one.
LONG SaveJpegCopyExif(struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize,
    LONG sampling1x1, CONST_STRPTR source);

// ---- Exif metadata -------------------------------------------------------------------------
// The reader splits a JPEG file into its segments up to the scan without decoding pixels and
// interprets the frame header, the Exif APP1 block and the first COM comment. One read runs at
// a time under the Exif semaphore (any task may call; a task holding the JPEG semaphore may
// too). Results are the caller's own copies on the C runtime heap.

// The metadata record: fixed size, no pointers; texts are NUL-terminated.
struct ExifInfo {
    char fileName[1025]; // the path read, at most 1024 characters
    char make[32];
    char model[40];
    char dateTime[20]; // "YYYY:MM:DD HH:MM:SS" as stored: DateTimeOriginal, else the first date
    LONG height;       // main image, from the frame header
    LONG width;
    LONG orientation;     // 1..8; 0 when not given or out of range
    LONG threeComponents; // 1 when the frame header declares 3 components
    LONG sofMarker;       // 0xC0..0xCF
    LONG flash;           // -1 when absent
    FLOAT focalLength;    // mm
    FLOAT exposureTime;   // s
    FLOAT fNumber;
    FLOAT subjectDistance; // m
    FLOAT sensorWidth;     // mm, derived from the focal-plane resolution
    FLOAT exposureBias;    // EV
    FLOAT digitalZoomRatio;
    LONG focalLength35mm; // the tag, else derived from the sensor width
    LONG whiteBalance;
    LONG meteringMode; // -1 when absent
    LONG exposureProgram;
    LONG exposureMode;
    LONG isoSpeed;
    LONG lightSource;
    char comment[2000];         // first COM segment or UserComment, whichever comes later
    ULONG thumbnailOffset;      // from the TIFF header; 0 = no thumbnail
    ULONG thumbnailSize;        // clipped to the end of the Exif block
    ULONG largestOffset;        // of any out-of-line value or directory link
    LONG thumbnailSizePosition; // of the thumbnail length's value, from the TIFF header
    LONG dateTimePositions[10]; // of the date tags' values, in the order met
    LONG dateTimeCount;
};

// A copy of the file's metadata (free with FreeExifInfo); NULL when the file cannot be opened
// ("can't open '%s'" on standard error), is not a JPEG stream, ends before its scan, holds no
// Exif APP1 segment, or memory is short.
struct ExifInfo *ReadExifInfo(CONST_STRPTR path);
void FreeExifInfo(struct ExifInfo *info); // NULL is ignored

// 1 with a new buffer of the Exif thumbnail's bytes (size may be 0 when the file names no
// length) and, where not NULL, the main image's size; 0 with the outputs untouched when
// ReadExifInfo would fail or the block names no thumbnail. Free with FreeExifThumbnail.
LONG ReadExifThumbnail(
    CONST_STRPTR path, UBYTE **data, LONG *size, LONG *mainWidth, LONG *mainHeight);
LONG ReadExifThumbnailData(CONST_STRPTR path, UBYTE **data, LONG *size);
void FreeExifThumbnail(UBYTE *data); // NULL is ignored

// 1 with a new buffer holding the payload of the first Exif APP1 segment ("Exif", two NUL bytes,
// then the TIFF block; at most 65533 bytes; a UserComment's trailing spaces turned into NUL
// bytes); 0 when ReadExifInfo would fail. Free with FreeExifSegment.
LONG ReadExifSegment(CONST_STRPTR path, UBYTE **data, LONG *size);
void FreeExifSegment(UBYTE *data); // NULL is ignored

// ---- Sun Raster, PNG -----------------------------------------------------------------------
// No shared state: any task, at the same time.

// An uncompressed Sun Raster file (depth 8 with its colour map, 24 as B, G, R, 32 as X, B, G, R;
// rows padded to an even byte count) as a new ARGB32 Picture (depth 32: X becomes alpha, else
// alpha 255). NULL on failure; a bad magic or depth is reported on the debug channel, and so is
// a file cut short ("[Sunraster]: IO Error").
struct Picture *LoadSunRasterARGB(CONST_STRPTR path);
// Depth 24 or 32 only, as a new RGB24 Picture. NULL on failure; only a short file is reported.
struct Picture *LoadSunRasterRGB(CONST_STRPTR path);

// 1 with the size from a PNG file's header; 0 with both 0 when the file cannot be opened, is not
// a PNG file or its header is damaged. Prints nothing.
LONG ReadPngSize(CONST_STRPTR path, LONG *width, LONG *height);

// ---- Picture loading -----------------------------------------------------------------------
// The front end for picture files: names ending in ".jpg" go to the JPEG loaders, ".ras",
// ".ras24" and ".ras32" to the Sun Raster readers (case-insensitive), then come the picture
// datatypes and, for ARGB pictures only, Reggae (when MultimediaBase is open). Each load sets
// the current format name and copies it into the Picture. Paths are dos paths. Any task.

// Flags of GetPictureInfo.
enum : ULONG {
    PICINFO_USE_DATATYPES = 1, // take the type from the picture datatypes first
    PICINFO_GET_SIZE = 2       // also find width and height
};

// What a picture file is, without its pixels. Allocated cleared with calloc; FreePictureInfo.
struct PictureInfo {
    ULONG groupId;   // the datatype's group ID, 'pict' when Reggae knew the file, or 0
    STRPTR typeName; // the datatype's name ("JFIF" as "JPEG"), Reggae's format name or "Unknown"
    LONG days;       // the file's date stamp
    LONG minute;
    LONG tick;
    ULONG fileSize;
    LONG width; // with PICINFO_GET_SIZE, when a reader found them; else 0
    LONG height;
};

// LoadPictureARGB.
struct Picture *LoadPicture(CONST_STRPTR path);
// The picture as a new Picture of PIXFMT_ARGB32 (alpha 255 where the file has none), or of
// PIXFMT_RGB24; path NULL reads the clipboard (fileName "Clipboard", no formatName). fileName is
// a copy of the path, formatName of the current format name. NULL when no reader accepts it or
// memory is short.
struct Picture *LoadPictureARGB(CONST_STRPTR path);
struct Picture *LoadPictureRGB(CONST_STRPTR path);
// LoadPictureARGB's picture (its names and the format name it leaves set included), and when it
// is larger than boxWidth x boxHeight in either direction, scaled to FitIntoBox's size with
// ResampleImage and the filter. A file LoadPictureARGB reads as a JPEG by its name goes through
// LoadJpegFitted (the same bytes, without the full-size picture); should that fail, the file
// takes LoadPictureARGB's way. NULL when the picture does not load or scale.
struct Picture *LoadPictureFitted(CONST_STRPTR path, LONG boxWidth, LONG boxHeight, ULONG filter);
// LoadPictureFitted's picture of source written to path as SaveJpegCopyExif writes it with the
// same arguments (the same bytes), for a file whose fitted picture LoadPictureFitted takes from
// the JPEG loader: the rows go from the decoder through the resampler straight into the encoder,
// so not even the fitted picture is held whole. FITTED_WRITTEN when written; FITTED_NOT_TAKEN,
// with nothing written, for any other file (not a JPEG by its name, not larger than the box, a
// decode that fails, short memory, a filter above FILTER_MITCHELL): the caller then takes
// LoadPictureFitted's way; FITTED_NOT_WRITTEN when path could not be written (nothing partial is
// left). A path that names a regular file or nothing is replaced only by the whole file, written
// beside it while the decode goes on. Any task; takes the Exif semaphore, then the JPEG one.
enum { FITTED_NOT_WRITTEN = -1, FITTED_NOT_TAKEN = 0, FITTED_WRITTEN = 1 };
LONG SaveJpegFitted(CONST_STRPTR source, CONST_STRPTR path, LONG boxWidth, LONG boxHeight,
    ULONG filter, LONG quality, LONG optimize, LONG sampling1x1);
// As a new PIXFMT_GREY8 Picture ((R + G + B) / 3 of colour pictures); fileName is a copy of the
// path, no formatName. NULL for a NULL path or on failure.
struct Picture *LoadPictureGrey(CONST_STRPTR path);

// Through the picture datatypes (path NULL: the clipboard), format PIXFMT_RGB24 or
// PIXFMT_ARGB32; sets the format name to the datatype's. fileName and formatName are left
// NULL. Prints "Failed!" when there is no clipboard picture, "[FILE]: Error in datatype" when
// the picture's attributes cannot be read and "[FILE]: Can't allocate temporary bitmap" on
// standard output; other failures are silent. NULL on failure.
struct Picture *LoadDatatypePicture(CONST_STRPTR path, ULONG format);
// Through Reggae, format PIXFMT_ARGB32 or PIXFMT_RGB24; NULL without MultimediaBase, when the
// file is not a picture Reggae reads whole, or on short memory. Sets no format name.
struct Picture *LoadReggaePicture(CONST_STRPTR path, ULONG format);

// The type, group, date stamp, size in bytes and (with PICINFO_GET_SIZE) pixel size of a file.
// A file nothing recognises still gives a record, typeName "Unknown". NULL only when the path
// cannot be locked or memory is short.
struct PictureInfo *GetPictureInfo(CONST_STRPTR path, ULONG flags);
void FreePictureInfo(struct PictureInfo *info); // NULL is ignored

// Writes the datatype's name of the file ("JFIF" as "JPEG", "Unknown" when there is none; at
// most 8 bytes with the NUL) into buffer; 1, or 0 when the path cannot be locked.
LONG GetPictureTypeName(CONST_STRPTR path, STRPTR buffer);
// 1 when the picture datatypes or Reggae class the file as a picture, or its name ends in
// ".ras", ".ras32" or ".ras24" (also when it cannot be locked); else 0.
LONG IsPictureFile(CONST_STRPTR path);
// dos DeleteFile of the path, and its result.
LONG RemoveFile(CONST_STRPTR path);

// ---- Archives ------------------------------------------------------------------------------
// Resource archives ("DATA" files of named members) and whole-file loading that looks in the
// mounted archives before the disk. Mounting, unmounting and the two switches happen while no
// other task uses the module; LoadFile, FileSize and the streams may run in any task.

struct DataArchive; // a mounted archive
struct DataStream;  // a reader over a member or a disk file

struct DataMember {
    struct DataMember *next;
    struct DataArchive *archive;
    STRPTR name; // lower-cased at mount
    ULONG size;
    ULONG offset; // of the first byte from the start of the archive file
};

// Reads an archive's directory and appends it to the mounted ones; NULL when the file cannot be
// opened, has no "DATA" magic or its directory cannot be read or stored.
struct DataArchive *MountDataArchive(CONST_STRPTR path);
// Unmounts one archive (NULL is ignored) or all of them; streams over them must be closed.
void UnmountDataArchive(struct DataArchive *archive);
void UnmountAllDataArchives(void);
// The first member, in mount and directory order, named like path without regard to case; a
// leading "progdir:" is ignored. NULL when there is none.
struct DataMember *FindDataMember(CONST_STRPTR path);

// The whole member or disk file in a new buffer (free with free; take the length from
// FileSize); NULL when it cannot be found, allocated or read in full.
APTR LoadFile(CONST_STRPTR path);
// The member's or disk file's size; 0 when neither is found.
LONG FileSize(CONST_STRPTR path);

// A buffered reader over the member, else the disk file; NULL when neither can be opened.
struct DataStream *OpenDataStream(CONST_STRPTR path);
// Up to count bytes into destination; returns the number delivered (0 at the end).
LONG ReadDataStream(struct DataStream *stream, APTR destination, LONG count);
// One line (its newline kept) of at most size - 1 bytes into buffer, NUL-terminated; NULL when
// no byte was left.
STRPTR ReadDataLine(struct DataStream *stream, STRPTR buffer, LONG size);
// NULL is ignored.
void CloseDataStream(struct DataStream *stream);

// Switch the not-found messages of LoadFile and FileSize, and the log of accessed names.
void SetDataVerbose(LONG flag);
void SetRecordAccessedNames(LONG flag);
// Adds a name to the log (once, while the log is on; NULL is ignored).
void RecordAccessedName(CONST_STRPTR name);
// Writes the logged names one per line, in first-use order.
void WriteAccessedNames(CONST_STRPTR path);

// ---- Files ---------------------------------------------------------------------------------
// Any task. New strings and buffers come from the C runtime heap.

// The whole file through LoadFile (archive member first, then disk); free with FreeFileData.
APTR LoadFileData(CONST_STRPTR path);
void FreeFileData(APTR data); // NULL is ignored
// FileSize: 0 when the file is not found.
LONG GetFileSize(CONST_STRPTR path);
// LoadFileData's buffer of a file that is not empty, with its length through size. NULL when
// the file is missing, empty or unreadable, or changed its size while it was read (the buffer
// might then be shorter than the size taken).
APTR LoadFileDataSized(CONST_STRPTR path, LONG *size);
// Writes length bytes to a new file; "Could not open file for writing!" when it cannot.
void WriteFileData(CONST_STRPTR path, CONST_APTR data, LONG length);
// Copies source to destination in 64 KiB chunks: 1 on success (also when both name the same
// file, which is left untouched), 0 on failure, with no partial destination left behind.
// IoErr is 205 when the source cannot be opened.
LONG CopyFile(CONST_STRPTR source, CONST_STRPTR destination);
// 1 when both paths name the same existing object.
LONG SameFile(CONST_STRPTR pathA, CONST_STRPTR pathB);
// Copies (or, with move, moves) the files of a NULL-terminated list into destDir. An existing,
// non-empty target is asked about in a requester titled title on the application (Replace,
// Replace All, Skip, Skip All, Abort; only Replace and Abort for a single file); a failed copy
// is reported in an error requester and the list goes on. 1 when any copy failed, else 0
// (skipped files do not count). GUI task only: it shows requesters.
LONG CopyFileList(
    Object *app, CONST_STRPTR title, CONST_STRPTR *sources, CONST_STRPTR destDir, LONG move);
// Deletes a file, or a directory with its entries (subdirectories too when recursive); the
// result of the final delete (non-zero on success), 0 when the path cannot be locked.
LONG DeleteDirectoryTree(CONST_STRPTR path, LONG recursive);
// 1 when the path names a directory.
LONG IsDirectory(CONST_STRPTR path);
// The full name of a path's directory (the path itself when it is one) in a new string; the
// directory part as written when it cannot be resolved; NULL for NULL or short memory.
STRPTR ExpandDirectory(CONST_STRPTR path);
// "%u bytes" below 10240, else KB, MB, GB or TB with one truncated decimal; at most bufferSize
// bytes with the NUL. Returns buffer.
STRPTR FormatFileSize(STRPTR buffer, LONG bufferSize, UQUAD size);

// ---- Strings -------------------------------------------------------------------------------
// Any task. New strings come from the C runtime heap (free with free).

// dos FilePart; NULL for NULL.
STRPTR GetFilePart(CONST_STRPTR path);
// 1 when name ends in suffix, ASCII letters folded.
LONG HasSuffix(CONST_STRPTR name, CONST_STRPTR suffix);
// name with the part after its last '.' replaced by extension (a copy when there is no dot);
// NULL when either is NULL or memory is short.
STRPTR ReplaceExtension(CONST_STRPTR name, CONST_STRPTR extension);
// text cut at the last occurrence of pattern, with replacement appended (a copy when pattern
// does not occur); NULL when an argument is NULL or memory is short.
STRPTR ReplaceFromLast(CONST_STRPTR text, CONST_STRPTR pattern, CONST_STRPTR replacement);
// Frees oldString and returns a copy of newString.
STRPTR ReplaceString(STRPTR oldString, CONST_STRPTR newString);
// A copy; NULL for NULL or short memory.
STRPTR CopyString(CONST_STRPTR text);
// Drops a final CR LF or LF (texts of two characters or more) and turns backslashes into
// slashes, in place; NULL is ignored.
void StripLineEnd(STRPTR text);
// 1 when name matches the dos wildcard pattern without regard to case.
LONG MatchWildcard(CONST_STRPTR name, CONST_STRPTR pattern);
// The program's own UTF-8 text (a title, a label) in the local character set, which windows and
// requesters show: at most size - 1 bytes and the NUL in buffer; a character the set lacks
// becomes '?'. When memory runs out, the text as given (cut likewise). Returns buffer.
STRPTR LocalText(CONST_STRPTR utf8, STRPTR buffer, LONG size);

// ---- Arguments -----------------------------------------------------------------------------

// Keeps main's argument vector (not copied); set once at start-up, before other tasks start.
void KeepArguments(int argc, char **argv);
// 1 when an argument after the program name equals word without regard to case. Any task.
LONG HasArgument(CONST_STRPTR word);

// ---- Start-up ------------------------------------------------------------------------------

// Opened by the start-up at any version; NULL when the library is missing.
extern struct Library *CyberGfxBase;
extern struct Library *DataTypesBase;

// The program's first call: opens cybergraphics and datatypes, keeps the arguments, opens the
// timer, detects the vector unit, creates the memory pool and the YUV clip table, and registers
// the exit handlers. Reports and stops for nothing. Main task, once, before other tasks start.
void InitImageLibrary(int argc, char **argv);

// ---- Timing and math -----------------------------------------------------------------------
// The stopwatches share their samples unlocked: one task at a time. Without a timer (before the
// start-up, or when timer.device did not open) no sample is taken and times read as 0.

void StopwatchStartA(void);
void StopwatchStartB(void);
// Seconds since the matching start, times scale (1000.0 for milliseconds).
FLOAT StopwatchElapsedA(DOUBLE scale);
FLOAT StopwatchElapsedB(DOUBLE scale);
// The wall clock in seconds.
DOUBLE CurrentTime(void);
void ReadSystemTime(struct TimeVal *time);

// The runtime's rand() scaled into 0 .. scale (both inclusive). Any task.
FLOAT RandomFloat(FLOAT scale);

// Builds the table of FastSqrt once ("[FSQRT]: Initializing table..." on standard output);
// FastSqrt builds it on first use. Any task.
void InitFastSqrtTable(void);
// Square root to about 10 significant bits for x >= 0; NaN for negative x, x itself when it is
// not finite. Any task.
DOUBLE FastSqrt(DOUBLE x);
