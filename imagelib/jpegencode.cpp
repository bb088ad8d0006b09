// JPEG writing: baseline JFIF files with an optional Exif APP1 block and the library's comment
// marker.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "imagelib/jpegcodec.h"
#include "platform/dos/dos.h"

const char JpegCreditText[] = "Written with Lanternix (MorphOS) by Tovendi";

namespace {

// As the standard error exit, the message goes to standard error, but the write ends instead of
// the program.
void JpegWriterErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    jmp_buf *recovery = (jmp_buf *)((char *)cinfo->err + offsetof(JpegErrorTrap, recovery));
    longjmp(*recovery, 1);
}

bool writableFormat(ULONG format)
{
    return format == PIXFMT_RGB24 || format == PIXFMT_ARGB32 || format == PIXFMT_GREY8
        || format == PIXFMT_ALPHA8;
}

// The codec's input row for one image row: RGB24 as it is, the others converted into buffer.
JSAMPROW produceRow(ULONG format, LONG width, const UBYTE *source, UBYTE *buffer)
{
    switch (format) {
    case PIXFMT_ARGB32:
        ConvertARGB32ToRGB24(source, buffer, width, 1);
        return buffer;
    case PIXFMT_GREY8:
        ConvertGrey8ToRGB24(source, buffer, width, 1);
        return buffer;
    case PIXFMT_ALPHA8:
        ConvertAlpha8ToRGB24(source, buffer, width, 1);
        return buffer;
    default:
        return (JSAMPROW)source;
    }
}

} // namespace

struct JpegWriter {
    struct jpeg_compress_struct cinfo;
    struct JpegErrorTrap trap;
    FILE *file;
    std::string hostPath;
    std::string partPath; // the file written beside hostPath, or empty when written in place
    bool regular;         // only a regular file is removed after a failed write
    bool created;         // jpeg_CreateCompress has returned
    bool failed;          // the codec or the file failed: nothing more is written
    ULONG format;
    LONG width;
    UBYTE *rowBuffer; // the codec's RGB24 row for rows of another format
};

namespace {

// Creates the codec over the open file and writes the header and markers; false on a codec
// error.
bool startWriter(struct JpegWriter *writer, LONG height, LONG quality, LONG optimize,
    LONG sampling1x1, const UBYTE *exif, LONG exifLength)
{
    struct jpeg_compress_struct *cinfo = &writer->cinfo;
    if (setjmp(writer->trap.recovery))
        return false;
    jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(*cinfo));
    writer->created = true;
    jpeg_stdio_dest(cinfo, writer->file);
    cinfo->image_width = (JDIMENSION)writer->width;
    cinfo->image_height = (JDIMENSION)height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->optimize_coding = optimize ? TRUE : FALSE;
    if (sampling1x1) {
        for (int i = 0; i < cinfo->num_components; i++) {
            cinfo->comp_info[i].h_samp_factor = 1;
            cinfo->comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(cinfo, TRUE);
    if (exif && exifLength > 0)
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, exif, (unsigned)exifLength);
    jpeg_write_marker(
        cinfo, JPEG_COM, (const JOCTET *)JpegCreditText, (unsigned)strlen(JpegCreditText));
    return true;
}

bool writeRow(struct JpegWriter *writer, JSAMPROW row)
{
    if (setjmp(writer->trap.recovery))
        return false;
    jpeg_write_scanlines(&writer->cinfo, &row, 1);
    return true;
}

bool finishWriter(struct JpegWriter *writer)
{
    if (setjmp(writer->trap.recovery))
        return false;
    jpeg_finish_compress(&writer->cinfo);
    return true;
}

// A new file beside the writer's path, named after it, this process and a count; NULL when
// none can be made.
FILE *openBeside(struct JpegWriter *writer)
{
    static std::atomic<unsigned> count {0};
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string part = writer->hostPath + ".part-" + std::to_string((long)getpid()) + "-"
            + std::to_string(count++);
        int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        FILE *file = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!file && fd >= 0) {
            close(fd);
            unlink(part.c_str());
        }
        if (file)
            writer->partPath = part;
        return file;
    }
    return nullptr;
}

// The file the rows go to: with beside, and where the path names a regular file or nothing, a
// new one beside it; else the path itself.
FILE *openTarget(struct JpegWriter *writer, bool beside)
{
    struct stat st;
    bool replaceable
        = stat(writer->hostPath.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
    if (beside && replaceable)
        return openBeside(writer);
    return fopen(writer->hostPath.c_str(), "w");
}

} // namespace

struct JpegWriter *OpenJpegWriter(CONST_STRPTR path, LONG width, LONG height, ULONG format,
    LONG quality, LONG optimize, LONG sampling1x1, CONST_APTR exif, LONG exifLength, LONG beside)
{
    // Another format would be written black and reported as written.
    if (!path || !writableFormat(format) || width <= 0 || height <= 0)
        return nullptr;
    struct JpegWriter *writer = new (std::nothrow) JpegWriter();
    if (!writer)
        return nullptr;
    writer->format = format;
    writer->width = width;
    // Our C runtime does not know the system's assigns.
    writer->hostPath = HostPath(path);
    // The row buffer comes first, so that nothing is written when it cannot be had.
    writer->rowBuffer = (UBYTE *)AllocMemoryClear((ULONG)width + 16, 3);
    writer->file = writer->rowBuffer ? openTarget(writer, beside != 0) : nullptr;
    if (!writer->file) {
        FreeMemory(writer->rowBuffer);
        delete writer;
        return nullptr;
    }
    struct stat st;
    writer->regular = fstat(fileno(writer->file), &st) == 0 && S_ISREG(st.st_mode);
    writer->cinfo.err = jpeg_std_error(&writer->trap.errorManager);
    writer->trap.errorManager.error_exit = JpegWriterErrorExit;
    if (!startWriter(
            writer, height, quality, optimize, sampling1x1, (const UBYTE *)exif, exifLength)) {
        CloseJpegWriter(writer, 0);
        return nullptr;
    }
    return writer;
}

LONG WriteJpegRow(struct JpegWriter *writer, const UBYTE *row)
{
    if (writer->failed)
        return 0;
    if (!writeRow(writer, produceRow(writer->format, writer->width, row, writer->rowBuffer)))
        writer->failed = true;
    return writer->failed ? 0 : 1;
}

LONG JpegWriterFailed(const struct JpegWriter *writer)
{
    return writer->failed ? 1 : 0;
}

LONG CloseJpegWriter(struct JpegWriter *writer, LONG complete)
{
    if (!writer)
        return 0;
    bool ok = complete && !writer->failed && writer->created
        && writer->cinfo.next_scanline >= writer->cinfo.image_height && finishWriter(writer);
    if (writer->created)
        jpeg_destroy_compress(&writer->cinfo);
    if (fclose(writer->file) != 0)
        ok = false;
    bool beside = !writer->partPath.empty();
    if (ok && beside && rename(writer->partPath.c_str(), writer->hostPath.c_str()) != 0)
        ok = false;
    // A failed write leaves no half file for a caller to send.
    if (!ok && (writer->regular || beside))
        remove(beside ? writer->partPath.c_str() : writer->hostPath.c_str());
    FreeMemory(writer->rowBuffer);
    delete writer;
    return ok ? 1 : 0;
}

LONG SaveJpegExif(struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize,
    LONG sampling1x1, CONST_APTR exif, LONG exifLength)
{
    if (!image || !image->data)
        return 0;
    ObtainSemaphore(&JpegSemaphore);
    struct JpegWriter *writer = OpenJpegWriter(path, image->width, image->height, image->format,
        quality, optimize, sampling1x1, exif, exifLength, 0);
    LONG ok = 0;
    if (writer) {
        const UBYTE *row = image->data;
        size_t rowBytes = (size_t)image->width * GetBytesPerPixel(image);
        bool written = true;
        for (LONG y = 0; y < image->height && written; y++, row += rowBytes)
            written = WriteJpegRow(writer, row) != 0;
        ok = CloseJpegWriter(writer, written);
    }
    ReleaseSemaphore(&JpegSemaphore);
    return ok;
}

LONG SaveJpeg(struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize, LONG sampling1x1)
{
    return SaveJpegExif(image, path, quality, optimize, sampling1x1, nullptr, 0);
}

LONG SaveJpegCopyExif(struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize,
    LONG sampling1x1, CONST_STRPTR source)
{
    UBYTE *exif = nullptr;
    LONG length = 0;
    // Under the Exif semaphore alone, before the write takes the JPEG one.
    if (source)
        ReadExifSegment(source, &exif, &length);
    LONG ok = SaveJpegExif(image, path, quality, optimize, sampling1x1, exif, length);
    FreeExifSegment(exif);
    return ok;
}
