// The JPEG section table: a file's marker segments up to the scan, read without decoding pixels,
// with the frame header, the Exif APP1 block and the first comment interpreted on the way.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/internal.h"
#include "platform/dos/dos.h"

struct JpegSection JpegSections[MAX_JPEG_SECTIONS];
LONG JpegSectionCount = 0;

namespace {

enum : LONG {
    MARKER_SOI = 0xD8,
    MARKER_EOI = 0xD9,
    MARKER_SOS = 0xDA,
    MARKER_APP0 = 0xE0,
    MARKER_APP1 = 0xE1,
    MARKER_COM = 0xFE
};

const LONG kMaxFillBytes = 7;
const LONG kCommentLimit = 2000;

// Whether a COM segment was interpreted in this read: only the first one is.
bool g_commentRead = false;

bool isFrameHeader(LONG marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The marker code after up to six 0xFF fill bytes; -1 at the end of the file, -2 when a seventh
// 0xFF came ("too many padding bytes" already printed).
LONG readMarkerCode(FILE *stream)
{
    for (LONG n = 1;; n++) {
        int c = fgetc(stream);
        if (c != 0xFF)
            return c == EOF ? -1 : c;
        if (n == kMaxFillBytes) {
            printf("too many padding bytes\n");
            return -2;
        }
    }
}

// The big-endian length field; -1 when the file ends inside it.
LONG readLength(FILE *stream)
{
    UBYTE field[2];
    if (fread(field, 1, sizeof(field), stream) != sizeof(field))
        return -1;
    return (LONG)GetBigEndian16(field);
}

void appendSection(UBYTE *data, LONG marker, LONG size)
{
    struct JpegSection *section = &JpegSections[JpegSectionCount++];
    section->data = data;
    section->marker = marker;
    section->size = size;
}

void dropLastSection(void)
{
    JpegSectionCount--;
    free(JpegSections[JpegSectionCount].data);
    JpegSections[JpegSectionCount].data = nullptr;
}

// A failure of the segment reader: on standard output for the listing, else on the debug
// channel as a nonfatal note.
void report(bool listing, CONST_STRPTR format, ...) __attribute__((format(printf, 2, 3)));

void report(bool listing, CONST_STRPTR format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (listing)
        fputs(text, stdout);
    else
        ExifWarning("%s", text);
}

// Reads the next segment (fill bytes, marker code, length and payload) and appends it to the
// table. NULL when the read ends, with the reason reported; partial is the payload byte count of
// a segment cut short by the end of the file, else -1.
struct JpegSection *readNextSegment(FILE *stream, bool listing, LONG *partial)
{
    *partial = -1;
    if (JpegSectionCount >= MAX_JPEG_SECTIONS) {
        report(listing, "Too many sections in jpg file\n");
        return nullptr;
    }
    LONG marker = readMarkerCode(stream);
    if (marker == -2)
        return nullptr;
    LONG length = readLength(stream);
    if (length <= 1) {
        report(listing, "invalid marker(%d)\n", (int)length);
        return nullptr;
    }
    UBYTE *data = (UBYTE *)malloc((size_t)length);
    if (!data) {
        report(listing, "Could not allocate memory(%d)\n", (int)length);
        return nullptr;
    }
    data[0] = (UBYTE)(length >> 8);
    data[1] = (UBYTE)length;
    LONG got = (LONG)fread(data + 2, 1, (size_t)(length - 2), stream);
    if (got != length - 2) {
        report(listing, "Premature end of file?(%d vs %d)\n", (int)got, (int)length);
        free(data);
        *partial = got;
        return nullptr;
    }
    appendSection(data, marker, length);
    return &JpegSections[JpegSectionCount - 1];
}

// The rest of the file as the scan-data entry. 0 when no entry is free or no buffer.
LONG keepScanData(FILE *stream)
{
    if (JpegSectionCount >= MAX_JPEG_SECTIONS) {
        ExifWarning("Too many sections in jpg file\n");
        return 0;
    }
    long here = ftell(stream);
    fseek(stream, 0, SEEK_END);
    long end = ftell(stream);
    fseek(stream, here, SEEK_SET);
    long count = (here >= 0 && end > here) ? end - here : 0;
    if (count > 0x7FFFFFFF)
        count = 0x7FFFFFFF;
    UBYTE *data = (UBYTE *)malloc(count > 0 ? (size_t)count : 1);
    if (!data) {
        ExifError("could not allocate data for entire image");
        return 0;
    }
    if (fread(data, 1, (size_t)count, stream) != (size_t)count)
        ExifError("could not read the rest of the image");
    appendSection(data, SECTION_SCAN_DATA, (LONG)count);
    return 1;
}

LONG hasExifSignature(const UBYTE *data, LONG length)
{
    return length >= 6 && memcmp(data + 2, "Exif", 4) == 0;
}

} // namespace

void ResetJpegSections(void)
{
    memset(JpegSections, 0, sizeof(JpegSections));
    JpegSectionCount = 0;
    g_commentRead = false;
}

void FreeJpegSections(void)
{
    for (LONG i = 0; i < JpegSectionCount; i++) {
        free(JpegSections[i].data);
        JpegSections[i].data = nullptr;
    }
    memset(&ExifData, 0, sizeof(ExifData));
    JpegSectionCount = 0;
    g_commentRead = false;
    ForgetExifSegmentState();
}

LONG LoadJpegSections(CONST_STRPTR path, LONG mode)
{
    // Our C runtime does not know the system's assigns.
    FILE *stream = fopen(HostPath(path).c_str(), "rb");
    if (!stream) {
        fprintf(stderr, "can't open '%s'\n", path);
        return 0;
    }
    LONG ok = ScanJpegSections(stream, mode);
    fclose(stream);
    if (!ok)
        FreeJpegSections();
    return ok;
}

LONG ScanJpegSections(FILE *stream, LONG mode)
{
    g_commentRead = false;
    int a = fgetc(stream);
    int b = fgetc(stream);
    if (a != 0xFF || b != MARKER_SOI)
        return 0;

    for (;;) {
        LONG partial;
        struct JpegSection *section = readNextSegment(stream, false, &partial);
        if (!section)
            return 0;
        UBYTE *data = section->data;
        LONG marker = section->marker, length = section->size;
        if (isFrameHeader(marker)) {
            ReadJpegFrameHeader(data, marker);
            continue;
        }
        switch (marker) {
        case MARKER_EOI:
            printf("No image in jpeg!\n");
            return 0;
        case MARKER_SOS:
            if (mode & JPEG_SECTIONS_SCAN)
                return keepScanData(stream);
            return 1;
        case MARKER_APP0:
            dropLastSection();
            break;
        case MARKER_APP1:
            if ((mode & JPEG_SECTIONS_EXIF) && hasExifSignature(data, length))
                ParseExifSegment(data, length);
            else
                dropLastSection();
            break;
        case MARKER_COM:
            if ((mode & JPEG_SECTIONS_EXIF) && !g_commentRead) {
                ReadJpegComment(data, length);
                g_commentRead = true;
            } else {
                dropLastSection();
            }
            break;
        default:
            break;
        }
    }
}

struct JpegSection *GetJpegSection(LONG marker)
{
    for (LONG i = 0; i < JpegSectionCount - 1; i++) {
        if (JpegSections[i].marker == marker)
            return &JpegSections[i];
    }
    return nullptr;
}

LONG ExifSegmentMissing(void)
{
    return GetJpegSection(MARKER_APP1) ? 0 : 1;
}

void KeepExifAndComment(void)
{
    struct JpegSection exif = {}, comment = {};
    for (LONG i = 0; i < JpegSectionCount; i++) {
        struct JpegSection *section = &JpegSections[i];
        if (section->marker == MARKER_APP1 && !exif.data) {
            exif = *section;
        } else if (section->marker == MARKER_COM && !comment.data) {
            comment = *section;
        } else {
            ExifSegmentFreed(section->data);
            free(section->data);
        }
        section->data = nullptr;
    }
    JpegSectionCount = 0;
    if (exif.data)
        JpegSections[JpegSectionCount++] = exif;
    if (comment.data)
        JpegSections[JpegSectionCount++] = comment;
}

void ReadJpegFrameHeader(const UBYTE *data, LONG marker)
{
    ExifData.sofMarker = marker;
    // The whole segment is length-field bytes long; a header without its size fields sets no size.
    if (GetBigEndian16(data) < 8)
        return;
    ExifData.height = (LONG)GetBigEndian16(data + 3);
    ExifData.width = (LONG)GetBigEndian16(data + 5);
    ExifData.threeComponents = data[7] == 3 ? 1 : 0;
}

void ReadJpegComment(const UBYTE *data, LONG length)
{
    LONG count = (length < kCommentLimit ? length : kCommentLimit) - 2;
    const UBYTE *text = data + 2;
    LONG out = 0;
    for (LONG i = 0; i < count; i++) {
        UBYTE c = text[i];
        if (c == '\r' && i + 1 < count && text[i + 1] == '\n')
            continue;
        if (c >= 0x20 || c == '\n' || c == '\t')
            ExifData.comment[out++] = (char)c;
        else
            ExifData.comment[out++] = '?';
    }
    ExifData.comment[out] = '\0';
}

LONG ListJpegSections(FILE *stream)
{
    int a = fgetc(stream);
    int b = fgetc(stream);
    if (a != 0xFF || b != MARKER_SOI)
        return 0;
    LONG listed = 0, bytes = 0;
    for (;;) {
        LONG partial;
        struct JpegSection *section = readNextSegment(stream, true, &partial);
        if (!section) {
            if (partial >= 0)
                printf("Sections in file:%d, bytes:%d\n", (int)listed, (int)(bytes + partial));
            return 0;
        }
        printf("Section:0x%x, length:%d\n", (unsigned)section->marker, (int)section->size);
        bytes += section->size;
        listed++;
    }
}

LONG PrintJpegSections(CONST_STRPTR path)
{
    FILE *stream = fopen(HostPath(path).c_str(), "rb");
    if (!stream) {
        fprintf(stderr, "can't open '%s'\n", path);
        return 0;
    }
    ListJpegSections(stream);
    fclose(stream);
    FreeJpegSections();
    return 0;
}
