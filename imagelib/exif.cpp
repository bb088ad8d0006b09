// The Exif reader: the TIFF structure inside a JPEG file's Exif APP1 segment (byte orders, number
// formats, directories and the tags the program uses), and the entry points that read a file's
// metadata, thumbnail or Exif block under the module's semaphore.
//
// Sections:
//   Module state     semaphore, record, parser state
//   Numbers          the block's byte order, number formats
//   Tags             the rules of the tags we read
//   Directories      ParseExifDirectory, ParseExifSegment
//   Diagnostics      ExifError, ExifWarning, listings, ResetExifOrientation
//   Entry points     ReadExifInfo, ReadExifThumbnail, ReadExifSegment
//
// Every read of the block is checked against the block's end (and a value's byte count) as an
// offset before any pointer is formed.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/internal.h"

// ---- Module state --------------------------------------------------------------------------

struct SignalSemaphore ExifSemaphore;
// Shared result record of the read in progress. beginRead clears it, the tag rules fill it while
// the semaphore is held, and ReadExifInfo hands out a copy; the record itself is overwritten by
// the next read.
struct ExifInfo ExifData;

namespace {

// Levels 0 to 4 are walked, so the sixth directory in a chain is refused. Sub-directory links and
// next-directory links both add a level, which bounds the recursion of walkDirectory.
const LONG kMaxNesting = 5;
// With at most 8 bytes per component this caps a value at 524288 bytes, so the 32-bit product in
// readEntry cannot wrap.
const ULONG kMaxComponents = 65536;
// Bounds the writes to ExifData.dateTimePositions and so must not exceed that array's length.
const LONG kMaxDateFields = 10;
// Characters, without the terminating NUL: ExifData.comment needs room for one byte more.
const LONG kUserCommentLimit = 199;
// Sizes the bitmap of walked directories, which is indexed by directory offset without a further
// check. Blocks handed to the parser must not be longer; a JPEG segment, with its 16-bit length,
// meets this.
const ULONG kMaxBlock = 65536;

enum : ULONG {
    TAG_MAKE = 0x010F,
    TAG_MODEL = 0x0110,
    TAG_ORIENTATION = 0x0112,
    TAG_DATETIME = 0x0132,
    TAG_THUMBNAIL_OFFSET = 0x0201,
    TAG_THUMBNAIL_LENGTH = 0x0202,
    TAG_EXPOSURETIME = 0x829A,
    TAG_FNUMBER = 0x829D,
    TAG_EXIF_OFFSET = 0x8769,
    TAG_EXPOSURE_PROGRAM = 0x8822,
    TAG_GPSINFO = 0x8825,
    TAG_ISO_EQUIVALENT = 0x8827,
    TAG_DATETIME_ORIGINAL = 0x9003,
    TAG_DATETIME_DIGITIZED = 0x9004,
    TAG_SHUTTERSPEED = 0x9201,
    TAG_APERTURE = 0x9202,
    TAG_EXPOSURE_BIAS = 0x9204,
    TAG_MAXAPERTURE = 0x9205,
    TAG_SUBJECT_DISTANCE = 0x9206,
    TAG_METERING_MODE = 0x9207,
    TAG_LIGHT_SOURCE = 0x9208,
    TAG_FLASH = 0x9209,
    TAG_FOCALLENGTH = 0x920A,
    TAG_MAKER_NOTE = 0x927C,
    TAG_USERCOMMENT = 0x9286,
    TAG_PIXEL_X_DIMENSION = 0xA002,
    TAG_PIXEL_Y_DIMENSION = 0xA003,
    TAG_INTEROP_OFFSET = 0xA005,
    TAG_FOCALPLANE_XRES = 0xA20E,
    TAG_FOCALPLANE_UNITS = 0xA210,
    TAG_EXPOSURE_INDEX = 0xA215,
    TAG_EXPOSURE_MODE = 0xA402,
    TAG_WHITEBALANCE = 0xA403,
    TAG_DIGITALZOOMRATIO = 0xA404,
    TAG_FOCALLENGTH_35MM = 0xA405
};

// These values index kBytesPerFormat, so FMT_LAST, the table and the range check in readEntry have
// to change together.
enum : LONG {
    FMT_BYTE = 1,
    FMT_STRING = 2,
    FMT_USHORT = 3,
    FMT_ULONG = 4,
    FMT_URATIONAL = 5,
    FMT_SBYTE = 6,
    FMT_UNDEFINED = 7,
    FMT_SSHORT = 8,
    FMT_SLONG = 9,
    FMT_SRATIONAL = 10,
    FMT_SINGLE = 11,
    FMT_DOUBLE = 12,
    FMT_LAST = 12
};

// Format 0 has size 0: such an entry passes readEntry with no bytes, and its number reads as 0.
const ULONG kBytesPerFormat[FMT_LAST + 1] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Valid during the parse of one segment (and, for the remembered places, until the sections
// are freed).
struct ParserState {
    // Set from the block's II or MM mark and used by every multi-byte read and write here. It is
    // still needed after the parse, when ResetExifOrientation writes into the segment.
    LONG bigEndian;
    // Pixels per focal plane unit. It waits here with the unit and the pixel dimension because the
    // three tags may come in any order; ParseExifSegment combines them after the walk.
    DOUBLE focalPlaneXResolution;
    DOUBLE focalPlaneUnits; // mm
    LONG largestPixelDimension;
    UBYTE *segment;          // data of the segment being parsed
    bool orientationSeen;    // in this segment
    UBYTE *orientationPlace; // NULL when the first Orientation held no component
    LONG orientationFormat;
    // Owner of orientationPlace. ExifSegmentFreed compares it with the freed address, so the
    // remembered place does not outlive its segment.
    const UBYTE *orientationSegment;
    const UBYTE *thumbnailSegment; // the segment that ExifData.thumbnailOffset is relative to
    // One bit per directory offset: a directory is walked once per segment, so link loops and
    // directories named many times cannot make the walk long.
    UBYTE walked[kMaxBlock / 8];
};

// One parser state for the whole module, so parses cannot overlap; the entry points at the end of
// the file hold ExifSemaphore around each one.
ParserState g_parser;

// Runs when the program is loaded, before main, so that the semaphore is initialised by the time
// an entry point obtains it.
__attribute__((constructor)) void exifModuleStart(void)
{
    InitExifModule();
}

__attribute__((destructor)) void exifModuleEnd(void)
{
    ExitExifModule();
}

// ---- Numbers -------------------------------------------------------------------------------

// v truncated toward zero; NaN and values beyond the range give 0 or the nearest limit.
LONG toInt32(DOUBLE v)
{
    // NaN is the one value unequal to itself. It needs its own test because it would fail both
    // limit comparisons and reach the cast.
    if (!(v == v))
        return 0;
    // Converting a double outside the integer's range is undefined behaviour, so the limits are
    // returned without a cast: 4294967295.0 gives 0x7FFFFFFF.
    if (v >= 2147483647.0)
        return 0x7FFFFFFF;
    if (v <= -2147483648.0)
        return (LONG)0x80000000;
    return (LONG)v;
}

ULONG toUInt32(DOUBLE v)
{
    // Written as a negated comparison so that NaN ends here together with zero and the negatives;
    // -3.5 gives 0.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFF;
    return (ULONG)v;
}

// 2^x as the camera tags define their APEX values.
DOUBLE powerOfTwo(DOUBLE x)
{
    return exp(x * log(2.0));
}

} // namespace

// Reads two bytes in the block's byte order: 12 01 gives 0x0112 in an II block and 0x1201 in an MM
// block. The caller has to have checked that the bytes lie inside the block.
ULONG GetExif16(const UBYTE *bytes)
{
    if (g_parser.bigEndian)
        return GetBigEndian16(bytes);
    return ((ULONG)bytes[1] << 8) | bytes[0];
}

ULONG GetExif32(const UBYTE *bytes)
{
    if (g_parser.bigEndian)
        return GetBigEndian32(bytes);
    return ((ULONG)bytes[3] << 24) | ((ULONG)bytes[2] << 16) | ((ULONG)bytes[1] << 8) | bytes[0];
}

LONG GetExif32Signed(const UBYTE *bytes)
{
    return (LONG)GetExif32(bytes);
}

// The inverse of GetExif16 for the low 16 bits of value. It returns the pointer it was given, not
// one advanced past the bytes.
UBYTE *PutExif16(UBYTE *bytes, ULONG value)
{
    if (g_parser.bigEndian) {
        bytes[0] = (UBYTE)(value >> 8);
        bytes[1] = (UBYTE)value;
    } else {
        bytes[0] = (UBYTE)value;
        bytes[1] = (UBYTE)(value >> 8);
    }
    return bytes;
}

// Decodes one component and reads as many bytes as kBytesPerFormat gives for the format, so the
// caller must have checked that many. Text, undefined data and unknown formats give 0.
DOUBLE ExifValueToDouble(const UBYTE *value, LONG format)
{
    switch (format) {
    case FMT_BYTE:
        return value[0];
    case FMT_USHORT:
        return GetExif16(value);
    case FMT_ULONG:
        return GetExif32(value);
    case FMT_URATIONAL: {
        // A zero denominator gives 0 instead of a division by zero; otherwise 28/10 gives 2.8.
        ULONG den = GetExif32(value + 4);
        return den == 0 ? 0.0 : (DOUBLE)GetExif32(value) / (DOUBLE)den;
    }
    case FMT_SBYTE:
        return (signed char)value[0];
    case FMT_SSHORT:
        // GetExif16 returns an unsigned value; the cast to the signed 16-bit WORD restores the
        // sign, so 0xFFFE becomes -2.
        return (WORD)GetExif16(value);
    case FMT_SLONG:
        return GetExif32Signed(value);
    case FMT_SRATIONAL: {
        LONG den = GetExif32Signed(value + 4);
        return den == 0 ? 0.0 : (DOUBLE)GetExif32Signed(value) / (DOUBLE)den;
    }
    case FMT_SINGLE: {
        // GetExif32 has already put the bits in the machine's order. memcpy reinterprets them
        // without breaking the aliasing rules, as a pointer cast would.
        ULONG bits = GetExif32(value);
        FLOAT f;
        memcpy(&f, &bits, sizeof(f));
        return f;
    }
    case FMT_DOUBLE: {
        // Each half is decoded in the block's byte order, but which half comes first also depends
        // on it: an MM block stores the high word first, an II block the low word.
        UQUAD first = GetExif32(value), second = GetExif32(value + 4);
        UQUAD bits = g_parser.bigEndian ? (first << 32) | second : (second << 32) | first;
        DOUBLE d;
        memcpy(&d, &bits, sizeof(d));
        return d;
    }
    default:
        return 0.0;
    }
}

// ---- Tags ----------------------------------------------------------------------------------

namespace {

// One directory entry, its value placed inside the block.
struct ExifEntry {
    ULONG tag;
    LONG format;
    ULONG count;
    // Points into the entry itself for values of up to 4 bytes, otherwise to the checked place
    // elsewhere in the block. It is writable because applyUserComment trims in place and
    // ResetExifOrientation patches through a remembered copy.
    UBYTE *value;
    ULONG byteCount;
};

// Thumbnail candidates of the directory being walked.
struct ThumbnailCandidate {
    // Offset and length are separate tags that may come in either order, so they are only gathered
    // here and judged once all the directory's entries are read.
    ULONG offset;
    ULONG size;
};

// Declared ahead because the walk is recursive through applyTag and followLink.
void walkDirectory(UBYTE *tiffStart, ULONG blockLength, UQUAD dirOffset, LONG level);

// The first component; 0 for a value without components (it has no bytes to read).
DOUBLE entryNumber(const ExifEntry &entry)
{
    return entry.count ? ExifValueToDouble(entry.value, entry.format) : 0.0;
}

// At most limit characters of the value, stopping at a NUL, into text (limit + 1 bytes).
void copyText(char *text, const ExifEntry &entry, ULONG limit)
{
    ULONG n = 0;
    ULONG max = entry.byteCount < limit ? entry.byteCount : limit;
    while (n < max && entry.value[n] != 0) {
        text[n] = (char)entry.value[n];
        n++;
    }
    text[n] = '\0';
}

// Positions are kept as offsets from the TIFF header, so they still mean something in the copy of
// the record that outlives the segment.
LONG place(const UBYTE *value, const UBYTE *tiffStart)
{
    return (LONG)(value - tiffStart);
}

void applyDateRule(const ExifEntry &entry, const UBYTE *tiffStart)
{
    // The first date that starts with a digit stays. A field of blanks counts as no date and is
    // replaced by the next date tag.
    if (ExifData.dateTime[0] < '0' || ExifData.dateTime[0] > '9')
        copyText(ExifData.dateTime, entry, sizeof(ExifData.dateTime) - 1);
    // Every date tag's position is recorded, whether or not its text was used. After ten of them a
    // further date only causes a warning.
    if (ExifData.dateTimeCount < kMaxDateFields) {
        ExifData.dateTimePositions[ExifData.dateTimeCount++] = place(entry.value, tiffStart);
    } else {
        ExifWarning(
            "More than allowed date fields (%d)!  This is nuts", (int)ExifData.dateTimeCount);
    }
}

void applyUserComment(const ExifEntry &entry)
{
    UBYTE *value = entry.value;
    ULONG length = entry.byteCount;
    // Turns trailing blanks into NULs in the block itself, not in a copy, so the copy loop below
    // stops at the end of the real text.
    for (ULONG i = length; i > 0 && value[i - 1] == ' '; i--)
        value[i - 1] = 0;
    ULONG start = 0;
    // The text may follow a character code, "ASCII" padded with NULs to 8 bytes. The search takes
    // the first byte from 5 to 9 that is neither NUL nor blank: for that code followed by "Hello"
    // it finds 8. A value without the code is copied from its first byte.
    if (length >= 5 && memcmp(value, "ASCII", 5) == 0) {
        start = 0;
        for (ULONG i = 5; i <= 9 && i < length; i++) {
            if (value[i] != 0 && value[i] != ' ') {
                start = i;
                break;
            }
        }
        // The search begins at 5, so 0 can only mean that nothing was found; the comment is then
        // left as it was.
        if (start == 0)
            return;
    }
    ULONG n = 0;
    while (n < (ULONG)kUserCommentLimit && start + n < length && value[start + n] != 0) {
        ExifData.comment[n] = (char)value[start + n];
        n++;
    }
    ExifData.comment[n] = '\0';
}

void applyOrientation(const ExifEntry &entry)
{
    // The first Orientation of a segment counts. The main image's directory is walked before the
    // ones linked after it, so a thumbnail's own Orientation does not replace the picture's.
    if (g_parser.orientationSeen)
        return;
    g_parser.orientationSeen = true;
    if (entry.count) {
        g_parser.orientationPlace = entry.value;
        g_parser.orientationFormat = entry.format;
        g_parser.orientationSegment = g_parser.segment;
    }
    ExifData.orientation = toInt32(entryNumber(entry));
    // Values 0 to 8 are kept; others are reported and stored as 0, which stands for no known
    // orientation.
    if (ExifData.orientation > 8 || ExifData.orientation < 0) {
        ExifWarning("Undefined rotation value %d", (int)ExifData.orientation);
        ExifData.orientation = 0;
    }
}

// A sub-directory named by a pointer tag; false when the link leaves the block.
bool followLink(const ExifEntry &entry, UBYTE *tiffStart, ULONG blockLength, LONG level)
{
    // Four bytes can be read whatever the entry's format and count: value is either the entry's
    // own 4-byte field or a checked range of more than 4 bytes.
    ULONG link = GetExif32(entry.value);
    if (link > blockLength)
        return false;
    walkDirectory(tiffStart, blockLength, link, level + 1);
    return true;
}

void applyFocalPlaneUnits(LONG unit)
{
    // Millimetres per resolution unit. Unit 1 is handled as inches like unit 2. An unknown unit
    // changes nothing; if none was set, the factor stays 0, the sensor width comes out as 0 and no
    // 35 mm equivalent is derived.
    switch (unit) {
    case 1:
    case 2:
        g_parser.focalPlaneUnits = 25.4;
        break;
    case 3:
        g_parser.focalPlaneUnits = 10.0;
        break;
    case 4:
        g_parser.focalPlaneUnits = 1.0;
        break;
    case 5:
        g_parser.focalPlaneUnits = 0.001;
        break;
    default:
        break;
    }
}

// Stores one entry in the record. Exact tags overwrite, while tags that give the same fact
// indirectly fill a field only when it is still 0, so the exact tag wins whichever comes first.
void applyTag(const ExifEntry &entry, UBYTE *tiffStart, ULONG blockLength, LONG level,
    ThumbnailCandidate *thumbnail)
{
    DOUBLE v = entryNumber(entry);
    switch (entry.tag) {
    case TAG_MAKE:
        copyText(ExifData.make, entry, sizeof(ExifData.make) - 1);
        break;
    case TAG_MODEL:
        copyText(ExifData.model, entry, sizeof(ExifData.model) - 1);
        break;
    case TAG_ORIENTATION:
        applyOrientation(entry);
        break;
    case TAG_DATETIME_ORIGINAL:
        // Copied without a condition, so the time of the shot replaces a date taken from another
        // tag. The shared rule then records its position and finds the text already set if it
        // begins with a digit.
        copyText(ExifData.dateTime, entry, sizeof(ExifData.dateTime) - 1);
        applyDateRule(entry, tiffStart);
        break;
    case TAG_DATETIME:
    case TAG_DATETIME_DIGITIZED:
        applyDateRule(entry, tiffStart);
        break;
    case TAG_THUMBNAIL_OFFSET:
        thumbnail->offset = toUInt32(v);
        break;
    case TAG_THUMBNAIL_LENGTH:
        thumbnail->size = toUInt32(v);
        ExifData.thumbnailSizePosition = place(entry.value, tiffStart);
        break;
    case TAG_EXPOSURETIME:
        ExifData.exposureTime = (FLOAT)v;
        break;
    case TAG_FNUMBER:
        ExifData.fNumber = (FLOAT)v;
        break;
    case TAG_EXIF_OFFSET:
    case TAG_INTEROP_OFFSET:
        if (!followLink(entry, tiffStart, blockLength, level))
            ExifWarning("Illegal exif or interop ofset directory link");
        break;
    case TAG_GPSINFO:
        // The GPS link is only checked against the block; its directory is not walked.
        if (GetExif32(entry.value) > blockLength)
            ExifWarning("Illegal GPS directory link");
        break;
    case TAG_EXPOSURE_PROGRAM:
        ExifData.exposureProgram = toInt32(v);
        break;
    case TAG_ISO_EQUIVALENT: {
        // Held in 64 bits because a negative value of large size times 200 would overflow 32 bits.
        // A stored 2 becomes 400, while 100 stays as it is.
        QUAD iso = toInt32(v);
        // Some cameras store the ISO divided by 200.
        ExifData.isoSpeed = (LONG)(iso < 50 ? iso * 200 : iso);
        break;
    }
    case TAG_SHUTTERSPEED:
        // The tag holds an APEX value, the negative base-2 logarithm of the time: 7 gives 1/128
        // second.
        if (ExifData.exposureTime == 0)
            ExifData.exposureTime = (FLOAT)(1.0 / powerOfTwo(v));
        break;
    case TAG_APERTURE:
    case TAG_MAXAPERTURE:
        // The f-number is 2 to half the APEX value: 4 gives 2^2, or f/4. Of the two aperture tags,
        // the first to give a value is used.
        if (ExifData.fNumber == 0)
            ExifData.fNumber = (FLOAT)powerOfTwo(v / 2.0);
        break;
    case TAG_EXPOSURE_BIAS:
        ExifData.exposureBias = (FLOAT)v;
        break;
    case TAG_SUBJECT_DISTANCE:
        ExifData.subjectDistance = (FLOAT)v;
        break;
    case TAG_METERING_MODE:
        ExifData.meteringMode = toInt32(v);
        break;
    case TAG_LIGHT_SOURCE:
        ExifData.lightSource = toInt32(v);
        break;
    case TAG_FLASH:
        ExifData.flash = toInt32(v);
        break;
    case TAG_FOCALLENGTH:
        ExifData.focalLength = (FLOAT)v;
        break;
    case TAG_MAKER_NOTE:
        ParseMakerNote(entry.value, (LONG)entry.byteCount, tiffStart, blockLength);
        break;
    case TAG_USERCOMMENT:
        applyUserComment(entry);
        break;
    case TAG_PIXEL_X_DIMENSION:
    case TAG_PIXEL_Y_DIMENSION: {
        // Width and height share one field that keeps the larger, so a 3000 by 4000 portrait
        // counts as 4000 along the sensor's long side.
        LONG dimension = toInt32(v);
        if (dimension > g_parser.largestPixelDimension)
            g_parser.largestPixelDimension = dimension;
        break;
    }
    case TAG_FOCALPLANE_XRES:
        g_parser.focalPlaneXResolution = v;
        break;
    case TAG_FOCALPLANE_UNITS:
        applyFocalPlaneUnits(toInt32(v));
        break;
    case TAG_EXPOSURE_INDEX:
        // Only a stand-by for files without an ISO tag; a later ISO tag still overwrites it.
        if (ExifData.isoSpeed == 0)
            ExifData.isoSpeed = toInt32(v);
        break;
    case TAG_EXPOSURE_MODE:
        ExifData.exposureMode = toInt32(v);
        break;
    case TAG_WHITEBALANCE:
        ExifData.whiteBalance = toInt32(v);
        break;
    case TAG_DIGITALZOOMRATIO:
        ExifData.digitalZoomRatio = (FLOAT)v;
        break;
    case TAG_FOCALLENGTH_35MM:
        ExifData.focalLength35mm = (LONG)toUInt32(v);
        break;
    default:
        break;
    }
}

// ---- Directories ---------------------------------------------------------------------------

void noteOffset(ULONG offset)
{
    // Tracks the highest start of an outside value or next-directory link, not the end of the data
    // there.
    if (offset > ExifData.largestOffset)
        ExifData.largestOffset = offset;
}

// Places the entry's value; false (with the warning) when the entry is to be skipped.
bool readEntry(UBYTE *entryBytes, UBYTE *tiffStart, ULONG blockLength, ExifEntry *entry)
{
    // An entry is 12 bytes: tag (2), format (2), component count (4) and the value or its offset
    // (4). directoryEnd has already made sure that all of the directory's entries lie inside the
    // block.
    entry->tag = GetExif16(entryBytes);
    entry->format = (LONG)GetExif16(entryBytes + 2);
    entry->count = GetExif32(entryBytes + 4);
    // Has to come before the size lookup below, which uses the format as a table index.
    if (entry->format > FMT_LAST) {
        ExifWarning(
            "Illegal number format %d for tag %04x", (int)entry->format, (unsigned)entry->tag);
        return false;
    }
    if (entry->count > kMaxComponents) {
        ExifWarning("Illegal number of components %d for tag %04x", (int)entry->count,
            (unsigned)entry->tag);
        return false;
    }
    // The total size decides where the value is: two shorts make 4 bytes and sit in the entry,
    // three make 6 and are reached through an offset.
    entry->byteCount = entry->count * kBytesPerFormat[entry->format];
    if (entry->byteCount > 4) {
        ULONG offset = GetExif32(entryBytes + 8);
        // Added in 64 bits, because an offset such as 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits
        // and pass.
        if ((UQUAD)offset + entry->byteCount > blockLength) {
            ExifWarning("Illegal value pointer for tag %04x", (unsigned)entry->tag);
            return false;
        }
        noteOffset(offset);
        entry->value = tiffStart + offset;
    } else {
        entry->value = entryBytes + 8;
    }
    return true;
}

// The directory's end (after its entries), or 0 when it does not fit the block.
UQUAD directoryEnd(const UBYTE *tiffStart, ULONG blockLength, UQUAD dirOffset)
{
    // The two bytes of the entry count must be inside the block before the next statement reads
    // them.
    if (dirOffset > blockLength || dirOffset + 2 > blockLength)
        return 0;
    UQUAD end = dirOffset + 2 + 12 * (UQUAD)GetExif16(tiffStart + dirOffset);
    // The directory may be followed by a full 4-byte link, by nothing or by exactly 2 bytes. One
    // entry at offset 8 ends at 22, so block lengths 22, 24 and 26 or more are accepted and 23 and
    // 25 are not. A valid end is at least 2, which leaves 0 free to mean failure.
    if (end + 4 <= blockLength || end == blockLength || end + 2 == blockLength)
        return end;
    return 0;
}

bool alreadyWalked(UQUAD dirOffset)
{
    // One bit per offset: directory 26 is bit 2 of byte 3. The test also sets the bit, so a caller
    // that gets false has to do the walk.
    UBYTE bit = (UBYTE)(1u << (dirOffset & 7));
    UBYTE *slot = &g_parser.walked[dirOffset >> 3];
    if (*slot & bit)
        return true;
    *slot |= bit;
    return false;
}

// Applies one directory's entries, then follows its next link. The order of the checks matters:
// directoryEnd proves the offset to be inside the block before alreadyWalked uses it as an index
// and before the entry count is read.
void walkDirectory(UBYTE *tiffStart, ULONG blockLength, UQUAD dirOffset, LONG level)
{
    if (level >= kMaxNesting) {
        ExifWarning("Maximum directory nesting exceeded (corrupt exif header)");
        return;
    }
    UQUAD dirEnd = directoryEnd(tiffStart, blockLength, dirOffset);
    if (dirEnd == 0) {
        ExifWarning("Illegally sized directory");
        return;
    }
    if (alreadyWalked(dirOffset))
        return;

    // Local to each call, so an offset from one directory is not paired with a length from
    // another.
    ThumbnailCandidate thumbnail = {0, 0};
    ULONG entries = GetExif16(tiffStart + dirOffset);
    for (ULONG i = 0; i < entries; i++) {
        ExifEntry entry;
        // A rejected entry is skipped by itself; the ones after it are still read.
        if (readEntry(tiffStart + dirOffset + 2 + 12 * i, tiffStart, blockLength, &entry))
            applyTag(entry, tiffStart, blockLength, level, &thumbnail);
    }

    // directoryEnd also accepts directories with less than 4 bytes after them; those have no link
    // to read. A link of 0 ends the chain.
    if (dirEnd + 4 <= blockLength) {
        ULONG link = GetExif32(tiffStart + dirEnd);
        if (link != 0) {
            if (link <= blockLength)
                walkDirectory(tiffStart, blockLength, link, level + 1);
            noteOffset(link);
        }
    }

    // Judged after the nested and following directories, so this directory's thumbnail replaces
    // one found deeper. The size is clipped to the block: with 10000 bytes, offset 9000 and size
    // 5000, 1000 bytes remain.
    if (thumbnail.offset != 0 && thumbnail.offset <= blockLength) {
        ExifData.thumbnailOffset = thumbnail.offset;
        ULONG room = blockLength - thumbnail.offset;
        ExifData.thumbnailSize = thumbnail.size < room ? thumbnail.size : room;
        // Remembered together with the offset, which means nothing without the segment it counts
        // from.
        g_parser.thumbnailSegment = g_parser.segment;
    }
}

} // namespace

// Relies on the state left by ParseExifSegment: the byte order must be set, and a directory
// already walked in this segment is passed over silently.
void ParseExifDirectory(UBYTE *dir, UBYTE *tiffStart, ULONG blockLength, LONG level)
{
    // A directory before the block is as far outside it as one after it.
    UQUAD offset = dir >= tiffStart ? (UQUAD)(dir - tiffStart) : ~(UQUAD)0;
    // The all-ones offset of a directory in front of the block fails directoryEnd's first test and
    // ends in its warning.
    walkDirectory(tiffStart, blockLength, offset, level);
}

// Maker notes are ignored, so nothing in the record comes from them.
void ParseMakerNote(const UBYTE *, LONG, const UBYTE *, ULONG) { }

void ParseExifSegment(UBYTE *data, LONG length)
{
    // Resets what belongs to one segment. ExifData is not cleared, so several segments add to one
    // record, and thumbnailSegment is kept because the offset in the record may still refer to an
    // earlier segment.
    g_parser.focalPlaneXResolution = 0;
    g_parser.focalPlaneUnits = 0;
    g_parser.largestPixelDimension = 0;
    g_parser.orientationSeen = false;
    g_parser.orientationPlace = nullptr;
    g_parser.orientationSegment = nullptr;
    g_parser.segment = data;
    memset(g_parser.walked, 0, sizeof(g_parser.walked));

    // data starts with the segment's 2-byte length, followed by the 6-byte identifier. The length
    // test comes first so that the comparison stays inside the data and the subtraction below
    // cannot go negative.
    if (length < 8 || memcmp(data + 2, "Exif\0\0", 6) != 0) {
        ExifWarning("Incorrect Exif header");
        return;
    }
    UBYTE *tiffStart = data + 8;
    ULONG blockLength = (ULONG)(length - 8);
    if (blockLength >= 2 && memcmp(tiffStart, "II", 2) == 0) {
        // Must be set before the check for 42 below, the first number read in the block's own byte
        // order.
        g_parser.bigEndian = 0;
    } else if (blockLength >= 2 && memcmp(tiffStart, "MM", 2) == 0) {
        g_parser.bigEndian = 1;
    } else {
        ExifWarning("Invalid Exif alignment marker.");
        return;
    }
    // The TIFF header is 8 bytes: byte order, 42, the first directory's offset.
    if (blockLength < 8 || GetExif16(tiffStart + 2) != 42) {
        ExifWarning("Invalid Exif start (1)");
        return;
    }
    ULONG first = GetExif32(tiffStart + 4);
    // An unusual offset only causes a warning; walkDirectory decides whether a directory fits
    // there.
    if (first < 8 || first > 16)
        ExifWarning("Suspicious offset of first IFD value");
    walkDirectory(tiffStart, blockLength, first, 0);

    // Done after the walk, when the three values are known. 4000 pixels at 2000 per centimetre
    // give 4000 * 10 / 2000 = 20 mm. Without a resolution the width is left alone, which also
    // avoids dividing by zero.
    if (g_parser.focalPlaneXResolution != 0) {
        ExifData.sensorWidth = (FLOAT)(g_parser.largestPixelDimension * g_parser.focalPlaneUnits
            / g_parser.focalPlaneXResolution);
    }
    // Used only when the file names no equivalent itself. A 50 mm lens on a 20 mm wide sensor
    // gives 50 / 20 * 36 = 90; adding 0.5 before truncation rounds to the nearest.
    if (ExifData.focalLength != 0 && ExifData.focalLength35mm == 0 && ExifData.sensorWidth > 0) {
        FLOAT equivalent = ExifData.focalLength / ExifData.sensorWidth * 36.0f;
        ExifData.focalLength35mm = toInt32(equivalent + 0.5);
    }
}

// Drops every pointer into segment data. The orientation's format can stay, since it is read only
// when orientationPlace is set.
void ForgetExifSegmentState(void)
{
    g_parser.orientationSeen = false;
    g_parser.orientationPlace = nullptr;
    g_parser.orientationSegment = nullptr;
    g_parser.thumbnailSegment = nullptr;
    g_parser.segment = nullptr;
}

// Has to be told of each segment that is freed. The address is only compared, not read through, so
// the call may come after the memory is gone.
void ExifSegmentFreed(const UBYTE *data)
{
    if (g_parser.orientationSegment == data) {
        g_parser.orientationPlace = nullptr;
        g_parser.orientationSegment = nullptr;
    }
    if (g_parser.thumbnailSegment == data)
        g_parser.thumbnailSegment = nullptr;
}

const UBYTE *ExifThumbnailSegment(void)
{
    return g_parser.thumbnailSegment;
}

// ---- Diagnostics ---------------------------------------------------------------------------

void ExifError(CONST_STRPTR text)
{
    printf("Error : %s\n", text);
}

// Reports to the debug output and returns; whether an entry, a directory or the whole segment is
// given up is up to the caller.
void ExifWarning(CONST_STRPTR format, ...)
{
    kprintf("exif: nonfatal\n");
    va_list args;
    va_start(args, format);
    vkprintf(format, args);
    va_end(args);
}

// Writes 1, the upright orientation, over the value in the loaded segment, keeping its format and
// byte order. ExifData.orientation and the file are not touched. The result is 0 whether or not
// anything was written.
LONG ResetExifOrientation(void)
{
    UBYTE *value = g_parser.orientationPlace;
    if (!value)
        return 0;
    switch (g_parser.orientationFormat) {
    case FMT_BYTE:
    case FMT_SBYTE:
        value[0] = 1;
        break;
    case FMT_USHORT:
    case FMT_SSHORT:
        PutExif16(value, 1);
        break;
    case FMT_ULONG:
    case FMT_SLONG:
        if (g_parser.bigEndian) {
            value[0] = value[1] = value[2] = 0;
            value[3] = 1;
        } else {
            value[0] = 1;
            value[1] = value[2] = value[3] = 0;
        }
        break;
    // Text, rational and floating-point values are left as they are.
    default:
        break;
    }
    return 0;
}

// Lists one directory's text without following links or changing the record. Numbers are read in
// the byte order of the last parsed segment.
void PrintExifTextValues(const UBYTE *dir, const UBYTE *tiffStart, ULONG blockLength)
{
    UQUAD dirOffset = dir >= tiffStart ? (UQUAD)(dir - tiffStart) : ~(UQUAD)0;
    if (dirOffset > blockLength || dirOffset + 2 > blockLength
        || dirOffset + 2 + 12 * (UQUAD)GetExif16(dir) > blockLength) {
        ExifWarning("Illegally sized directory");
        return;
    }
    ULONG entries = GetExif16(dir);
    for (ULONG i = 0; i < entries; i++) {
        const UBYTE *entryBytes = dir + 2 + 12 * i;
        ULONG tag = GetExif16(entryBytes);
        ULONG format = GetExif16(entryBytes + 2);
        ULONG count = GetExif32(entryBytes + 4);
        if (format > FMT_LAST) {
            ExifWarning("Illegal number format %d for tag %04x", (int)format, (unsigned)tag);
            continue;
        }
        // There is no component limit here, so the product needs 64 bits: 0x20000001 components of
        // 8 bytes would shrink to 8 in 32 bits and pass the check below.
        UQUAD byteCount = (UQUAD)count * kBytesPerFormat[format];
        const UBYTE *value = entryBytes + 8;
        if (byteCount > 4) {
            ULONG offset = GetExif32(entryBytes + 8);
            if (offset + byteCount > blockLength) {
                ExifWarning("Illegal value pointer for tag %04x", (unsigned)tag);
                continue;
            }
            value = tiffStart + offset;
        }
        // Tested after the pointer check, so a bad pointer is reported for numeric entries too.
        if (format != FMT_STRING && format != FMT_UNDEFINED)
            continue;
        putchar('"');
        for (UQUAD b = 0; b < byteCount; b++) {
            // Leaves out control characters, including the NULs that end or pad the text.
            if (value[b] > 0x1F)
                putchar(value[b]);
        }
        printf("\"\n");
    }
}

void PrintHexBytes(const UBYTE *bytes, LONG count)
{
    // Shows at most 11 bytes: for 20 bytes it prints eleven, the dots and the full count.
    for (LONG i = 0; i < count && i < 11; i++)
        printf(" %02x", bytes[i]);
    if (count > 11)
        printf("...");
    printf(" (%d bytes)\n", (int)count);
}

// ---- Entry points --------------------------------------------------------------------------

LONG InitExifModule(void)
{
    // Called by the start-up function above; the semaphore must not be initialised again while a
    // task holds or awaits it.
    InitSemaphore(&ExifSemaphore);
    return 0;
}

void ExitExifModule(void) { }

namespace {

// Obtains the semaphore and reads the file's sections. true with the semaphore held and an Exif
// segment kept; false with the semaphore released and nothing kept.
bool beginRead(CONST_STRPTR path)
{
    // Refused before the semaphore is obtained. After any false result the caller must not call
    // endRead.
    if (!path)
        return false;
    // Held until endRead, because the section list, ExifData and the parser state are shared by
    // all reads.
    ObtainSemaphore(&ExifSemaphore);
    ResetJpegSections();
    memset(&ExifData, 0, sizeof(ExifData));
    // -1 marks a missing tag, since 0 is a value that a camera can store for both fields.
    ExifData.flash = -1;
    ExifData.meteringMode = -1;
    // Copies one byte less than the field holds; the memset above supplies the terminator, so a
    // longer path is cut but still ends.
    strncpy(ExifData.fileName, path, sizeof(ExifData.fileName) - 1);
    if (!LoadJpegSections(path, JPEG_SECTIONS_EXIF)) {
        ReleaseSemaphore(&ExifSemaphore);
        return false;
    }
    if (ExifSegmentMissing()) {
        FreeJpegSections();
        ReleaseSemaphore(&ExifSemaphore);
        return false;
    }
    return true;
}

// Counterpart of a successful beginRead. The sections are freed while the semaphore is still held,
// as the next reader uses the same list.
void endRead(void)
{
    FreeJpegSections();
    ReleaseSemaphore(&ExifSemaphore);
}

} // namespace

// The caller gets its own copy, to be released with FreeExifInfo. Null means that the file could
// not be read, has no Exif segment or memory ran out.
struct ExifInfo *ReadExifInfo(CONST_STRPTR path)
{
    if (!beginRead(path))
        return nullptr;
    struct ExifInfo *copy = (struct ExifInfo *)malloc(sizeof(struct ExifInfo));
    if (copy)
        memcpy(copy, &ExifData, sizeof(struct ExifInfo));
    endRead();
    return copy;
}

void FreeExifInfo(struct ExifInfo *info)
{
    free(info);
}

// Returns 1 with a copy to be released with FreeExifThumbnail, or 0 with none of the outputs
// written. The two main image sizes are optional.
LONG ReadExifThumbnail(
    CONST_STRPTR path, UBYTE **data, LONG *size, LONG *mainWidth, LONG *mainHeight)
{
    if (!beginRead(path))
        return 0;
    LONG ok = 0;
    const UBYTE *segment = ExifThumbnailSegment();
    // The offset counts from the TIFF header, 8 bytes into the segment data. The segment's own
    // length in front is big-endian whatever the Exif byte order: offset 500 with 1000 bytes needs
    // a length of at least 1508.
    ULONG offset = ExifData.thumbnailOffset, length = ExifData.thumbnailSize;
    // The parse clipped the thumbnail to its own segment; checked again against that segment.
    if (offset != 0 && segment && 8 + (UQUAD)offset + length <= GetBigEndian16(segment)) {
        // malloc(0) may return null, which would look like a lack of memory, so an empty thumbnail
        // still gets one byte.
        UBYTE *copy = (UBYTE *)malloc(length ? length : 1);
        if (copy) {
            memcpy(copy, segment + 8 + offset, length);
            *data = copy;
            *size = (LONG)length;
            if (mainWidth)
                *mainWidth = ExifData.width;
            if (mainHeight)
                *mainHeight = ExifData.height;
            ok = 1;
        }
    }
    endRead();
    return ok;
}

LONG ReadExifThumbnailData(CONST_STRPTR path, UBYTE **data, LONG *size)
{
    return ReadExifThumbnail(path, data, size, nullptr, nullptr);
}

void FreeExifThumbnail(UBYTE *data)
{
    free(data);
}

LONG ReadExifSegment(CONST_STRPTR path, UBYTE **data, LONG *size)
{
    if (!beginRead(path))
        return 0;
    LONG ok = 0;
    // 0xE1 is the APP1 marker. beginRead has succeeded, so an Exif segment is present at this
    // point.
    struct JpegSection *section = GetJpegSection(0xE1);
    // The size includes the 2-byte length field, which the copy leaves out.
    LONG length = section->size - 2;
    UBYTE *copy = (UBYTE *)malloc(length > 0 ? (size_t)length : 1);
    if (copy) {
        memcpy(copy, section->data + 2, (size_t)length);
        *data = copy;
        *size = length;
        ok = 1;
    }
    endRead();
    return ok;
}

void FreeExifSegment(UBYTE *data)
{
    free(data);
}
