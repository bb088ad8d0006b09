// JPEG writing: baseline JFIF files with an optional Exif APP1 block and the library's comment
// marker.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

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
JSAMPROW produceRow(const struct Image *image, const UBYTE *source, UBYTE *buffer)
{
    switch (image->format) {
    case PIXFMT_ARGB32:
        ConvertARGB32ToRGB24(source, buffer, image->width, 1);
        return buffer;
    case PIXFMT_GREY8:
        ConvertGrey8ToRGB24(source, buffer, image->width, 1);
        return buffer;
    case PIXFMT_ALPHA8:
        ConvertAlpha8ToRGB24(source, buffer, image->width, 1);
        return buffer;
    default:
        return (JSAMPROW)source;
    }
}

void writeRows(struct jpeg_compress_struct *cinfo, const struct Image *image, UBYTE *rowBuffer)
{
    const UBYTE *source = image->data;
    size_t rowBytes = (size_t)image->width * GetBytesPerPixel(image);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = produceRow(image, source, rowBuffer);
        jpeg_write_scanlines(cinfo, &row, 1);
        source += rowBytes;
    }
}

// The whole file onto the open stream; 0 when the codec failed (its object destroyed).
LONG compress(FILE *file, const struct Image *image, LONG quality, LONG optimize, LONG sampling1x1,
    const UBYTE *exif, LONG exifLength, UBYTE *rowBuffer)
{
    struct jpeg_compress_struct cinfo;
    struct JpegErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.errorManager);
    trap.errorManager.error_exit = JpegWriterErrorExit;
    if (setjmp(trap.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = (JDIMENSION)image->width;
    cinfo.image_height = (JDIMENSION)image->height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.optimize_coding = optimize ? TRUE : FALSE;
    if (sampling1x1) {
        for (int i = 0; i < cinfo.num_components; i++) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (exif && exifLength > 0)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, (unsigned)exifLength);
    jpeg_write_marker(
        &cinfo, JPEG_COM, (const JOCTET *)JpegCreditText, (unsigned)strlen(JpegCreditText));
    writeRows(&cinfo, image, rowBuffer);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 1;
}

} // namespace

LONG SaveJpegExif(struct Image *image, CONST_STRPTR path, LONG quality, LONG optimize,
    LONG sampling1x1, CONST_APTR exif, LONG exifLength)
{
    // Another format would be written black and reported as written.
    if (!image || !image->data || !path || !writableFormat(image->format) || image->width <= 0
        || image->height <= 0)
        return 0;
    // Our C runtime does not know the system's assigns.
    std::string hostPath = HostPath(path);
    // The row buffer comes first, so that nothing is written when it cannot be had.
    UBYTE *rowBuffer = (UBYTE *)AllocMemoryClear((ULONG)image->width + 16, 3);
    if (!rowBuffer)
        return 0;
    ObtainSemaphore(&JpegSemaphore);
    LONG ok = 0;
    FILE *file = fopen(hostPath.c_str(), "w");
    if (file) {
        // Only a file is removed after a failed write, never a device or pipe the path names.
        struct stat st;
        bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
        ok = compress(file, image, quality, optimize, sampling1x1, (const UBYTE *)exif, exifLength,
            rowBuffer);
        if (fclose(file) != 0)
            ok = 0;
        // A failed write leaves no half file for a caller to send.
        if (!ok && regular)
            remove(hostPath.c_str());
    }
    ReleaseSemaphore(&JpegSemaphore);
    FreeMemory(rowBuffer);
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
