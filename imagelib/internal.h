// What the image library's modules share among themselves: the pool's guard header and set-up,
// the YUV clip table, the timer, the vector unit and its prefetch hints. Not for other layers.
#pragma once

#include <cstdio>

#include "imagelib/imagelib.h"
#include "platform/intuition/intuition.h"
#include "platform/utility/bigendian.h"

// ---- Guarded pool --------------------------------------------------------------------------

enum : ULONG { MEMORY_MAGIC_USED = 0xDEADBEEF, MEMORY_MAGIC_FREED = 0xABADCAFE };

// In front of every block of AllocMemory; the caller's pointer is the header's address + 16.
struct MemoryHeader {
    ULONG magic;
    ULONG size;     // the size the caller asked for
    ULONG spare[2]; // keep the caller's block 16-byte aligned
};

// Creates the pool (puddles of 1 MiB, blocks of 64 KiB or more apart) and registers
// DeleteMemoryPool with atexit; does nothing when the pool exists. Start-up only.
void InitMemoryPool(void);
// Deletes the pool with every block still in it; afterwards allocations fail again.
void DeleteMemoryPool(void);

// ---- YUV clip table ------------------------------------------------------------------------

// Entry i = min(max(i - 512, 0), 255): clip(x) is ClipTable[x + 512] for x in -512 .. 1535.
enum { CLIP_TABLE_SIZE = 2048, CLIP_TABLE_OFFSET = 512 };
extern UBYTE ClipTable[CLIP_TABLE_SIZE];
// Fills the clip table; start-up only (it is read-only afterwards).
void BuildClipTable(void);

// ---- Timer ---------------------------------------------------------------------------------

// Opens timer.device once and registers CloseTimer with atexit; the timer stays unavailable when
// the request or the device cannot be had.
void InitTimer(void);
void CloseTimer(void);

// ---- Vector unit ---------------------------------------------------------------------------

// Nonzero when the system reported a vector unit at start-up: vector paths may run. Any task.
ULONG HasAltiVec(void);
// Nonzero when, beside the vector unit, the wider AVX2 level may run. Any task.
ULONG HasVectorAVX2(void);
// Asks the system about the vector unit (only on system version 1.5 or later) and its AVX2
// level, and enables its flush-to-zero mode when there is one. Start-up only (tests call it again
// after changing the system's answer).
void DetectAltiVec(void);
// Vector floating point flushes denormal results to zero from now on, in the calling task and
// in the tasks it starts afterwards.
void EnableAltiVecNonJava(void);

// Data-stream hints: control holds the block size in 16-byte units (bits 24-28, 0 means 32),
// the block count (bits 16-23, 0 means 256) and the signed stride (bits 0-15). They change no
// data; streams outside 0..3 are ignored. Any task.
void StreamTouch(CONST_APTR address, ULONG control, LONG stream);
void StreamTouchTransient(CONST_APTR address, ULONG control, LONG stream);
void StreamTouchStore(CONST_APTR address, ULONG control, LONG stream);
void StreamTouchStoreTransient(CONST_APTR address, ULONG control, LONG stream);
void StreamStop(LONG stream);

enum : ULONG {
    PREFETCH_STORE = 0x1,
    PREFETCH_TRANSIENT = 0x2,
    PREFETCH_STREAM1 = 0x4,
    PREFETCH_STREAM2 = 0x8,
    PREFETCH_STREAM3 = 0x10
};
// Start or stop a prefetch stream (stream 0 unless flags pick another); nothing without the
// vector unit.
void StartPrefetch(CONST_APTR address, ULONG blockCount, ULONG blockSize, LONG stride, ULONG flags);
void StopPrefetch(LONG stream);
// About bytes (factor 1) or count x factor bytes from address on stream 1.
void PrefetchBytes(CONST_APTR address, ULONG count, ULONG bytes, ULONG factor);
void StopPrefetchStream1(void);

// ---- Archives ------------------------------------------------------------------------------

// A mounted archive: one of a module-wide chain in mount order.
struct DataArchive {
    struct DataArchive *next;
    FILE *file;   // open from mount to unmount; its position is shared by every member read
    UQUAD length; // of the archive file, for checking members before they are read
    struct DataMember *members; // in directory order
};

// ---- JPEG sections and Exif ----------------------------------------------------------------
// The Exif reader's module state: the section table of the read in progress, the record being
// filled and the parser's state. Everything below runs with ExifSemaphore held.

extern struct SignalSemaphore ExifSemaphore;

// Read modes of ScanJpegSections.
enum : LONG { JPEG_SECTIONS_EXIF = 1, JPEG_SECTIONS_SCAN = 2 };
enum : LONG { SECTION_SCAN_DATA = 0x123, MAX_JPEG_SECTIONS = 50 };

// One kept segment: data is the whole segment from its two big-endian length bytes on (C runtime
// heap, owned by the table); size is its length field. The scan data has only its raw bytes.
struct JpegSection {
    UBYTE *data;
    LONG marker;
    LONG size;
};

extern struct JpegSection JpegSections[MAX_JPEG_SECTIONS]; // entries 0 .. JpegSectionCount - 1
extern LONG JpegSectionCount;
extern struct ExifInfo ExifData; // the record of the read in progress

// The start-up constructors: initialise the semaphore; the exit counterpart does nothing.
LONG InitExifModule(void);
void ExitExifModule(void);

// Zeroes the table and its count; frees nothing.
void ResetJpegSections(void);
// Opens path and scans it; 1 on success. On failure the table is freed; an unopenable file is
// reported on standard error.
LONG LoadJpegSections(CONST_STRPTR path, LONG mode);
// Reads the segments of stream up to the scan into the table (JPEG_SECTIONS_SCAN also keeps the
// rest of the file); 1 on success, 0 with the failure reported. The caller frees the table.
LONG ScanJpegSections(FILE *stream, LONG mode);
// Frees every kept buffer, zeroes ExifData and the count, and forgets the Orientation place.
void FreeJpegSections(void);
// The first kept entry with marker, not looking at the last entry; NULL when there is none.
struct JpegSection *GetJpegSection(LONG marker);
// 1 when no APP1 segment is kept.
LONG ExifSegmentMissing(void);
// Keeps only the first APP1 and the first COM entry (in that order) and frees the others.
void KeepExifAndComment(void);
// Fills height, width, threeComponents and sofMarker of ExifData from a frame header segment;
// a segment too short to hold them sets only sofMarker.
void ReadJpegFrameHeader(const UBYTE *data, LONG marker);
// Sets ExifData.comment from a COM segment of length bytes (its length field).
void ReadJpegComment(const UBYTE *data, LONG length);
// Diagnostic listing of every segment on standard output; keeps them; returns 0.
LONG ListJpegSections(FILE *stream);
// Lists the file's segments and frees them; returns 0.
LONG PrintJpegSections(CONST_STRPTR path);

// Parses the Exif APP1 segment data of length bytes (its length field) into ExifData. Rewrites
// trailing spaces of a UserComment in the buffer.
void ParseExifSegment(UBYTE *data, LONG length);
// Walks the directory at dir (inside the block of blockLength bytes at tiffStart) and what it
// links to, down to nesting level 4, each directory once per segment.
void ParseExifDirectory(UBYTE *dir, UBYTE *tiffStart, ULONG blockLength, LONG level);
// The first component of a value of TIFF number format (1..12) as a double; 0 for others.
DOUBLE ExifValueToDouble(const UBYTE *value, LONG format);
// Numbers in the Exif block's byte order, as set by the last ParseExifSegment.
ULONG GetExif16(const UBYTE *bytes);
ULONG GetExif32(const UBYTE *bytes);
LONG GetExif32Signed(const UBYTE *bytes);
UBYTE *PutExif16(UBYTE *bytes, ULONG value);
// Maker notes are not interpreted.
void ParseMakerNote(const UBYTE *value, LONG byteCount, const UBYTE *tiffStart, ULONG blockLength);
// Rewrites the first Orientation value of the last parsed segment to 1, in the kept copy.
LONG ResetExifOrientation(void);
// Diagnostics on standard output: the ASCII and UNDEFINED values of one directory; hex bytes.
void PrintExifTextValues(const UBYTE *dir, const UBYTE *tiffStart, ULONG blockLength);
void PrintHexBytes(const UBYTE *bytes, LONG count);
// "Error : %s" on standard output.
void ExifError(CONST_STRPTR text);
// "exif: nonfatal", then the message, on the debug channel.
void ExifWarning(CONST_STRPTR format, ...) __attribute__((format(printf, 1, 2)));
// Forget what the parser remembered inside the kept segments: all of them (they are all being
// freed), or those inside one segment buffer that is being freed.
void ForgetExifSegmentState(void);
void ExifSegmentFreed(const UBYTE *data);
// The kept segment data that the thumbnail offset refers to; NULL when none was recorded.
const UBYTE *ExifThumbnailSegment(void);

// ---- Picture loading -----------------------------------------------------------------------

// A picture datatype object of the file, as the loaders and GetPictureInfo make it; NULL when
// no datatype reads it.
Object *NewPictureDatatypeObject(CONST_STRPTR path);
// A Reggae object for the file as a picture stream; NULL without MultimediaBase or when Reggae
// does not take the file.
Object *NewReggaePictureObject(CONST_STRPTR path);

// ---- Exit ----------------------------------------------------------------------------------

// Closes the library bases that the start-up opened; registered with atexit.
void ExitImageLibrary(void);
