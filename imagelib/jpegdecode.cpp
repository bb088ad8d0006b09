// JPEG decoding: the decoder context over compressed bytes in memory or over an open file, the
// loaders (whole, DCT-scaled, grey, Exif thumbnail) with their row conversions, and the
// header-only size read.
//
// The loaders read their file through a small buffer as the codec asks, not into one whole copy
// first: a 24-megapixel photo's 10 MB are never held (nor faulted in) twice. The codec sees the
// same bytes either way, those of the file's size when the decode began, then the end-of-image
// marker a memory source gives past its end. A file that changes size while it is read is
// refused once its last row is in, as the whole read refused it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "imagelib/internal.h"
#include "imagelib/jpegcodec.h"
#include "platform/dos/dos.h"

struct SignalSemaphore JpegSemaphore;

namespace {

__attribute__((constructor)) void jpegModuleStart(void)
{
    InitJpegModule();
}

__attribute__((destructor)) void jpegModuleEnd(void)
{
    ExitJpegModule();
}

// ---- Memory source -------------------------------------------------------------------------

struct JpegMemorySource {
    struct jpeg_source_mgr pub;
    const UBYTE *data;
    LONG size;
    UBYTE *endOfImage; // 2 bytes: the EOI marker served once the data is used up
};

void MemSourceInit(j_decompress_ptr cinfo)
{
    struct JpegMemorySource *src = (struct JpegMemorySource *)cinfo->src;
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = (size_t)src->size;
}

// Called only when every byte is used: a truncated stream ends as if with an EOI marker.
boolean MemSourceFill(j_decompress_ptr cinfo)
{
    struct JpegMemorySource *src = (struct JpegMemorySource *)cinfo->src;
    src->endOfImage[0] = 0xFF;
    src->endOfImage[1] = JPEG_EOI;
    src->pub.next_input_byte = src->endOfImage;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

// Both sources skip alike: what the buffer holds, then refills (past the end, the end marker).
void SourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    struct jpeg_source_mgr *src = cinfo->src;
    while (count > (long)src->bytes_in_buffer) {
        count -= (long)src->bytes_in_buffer;
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= (size_t)count;
}

void MemSourceTerm(j_decompress_ptr) { }

// ---- File source ---------------------------------------------------------------------------

const size_t kFileChunk = 65536;

struct JpegFileSource {
    struct jpeg_source_mgr pub;
    FILE *file;
    LONG left;      // of the size at the start, bytes not read yet
    JOCTET *buffer; // kFileChunk bytes
    JOCTET endOfImage[2];
};

void FileSourceInit(j_decompress_ptr) { }

// The next chunk of the file; past the size it had at the start, or where it ends sooner, the
// end-of-image marker as the memory source gives it.
boolean FileSourceFill(j_decompress_ptr cinfo)
{
    struct JpegFileSource *src = (struct JpegFileSource *)cinfo->src;
    size_t want = (size_t)src->left < kFileChunk ? (size_t)src->left : kFileChunk;
    size_t got = want > 0 ? fread(src->buffer, 1, want, src->file) : 0;
    if (got == 0) {
        src->left = 0;
        src->endOfImage[0] = 0xFF;
        src->endOfImage[1] = JPEG_EOI;
        src->pub.next_input_byte = src->endOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->left -= (LONG)got;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void setFileSource(j_decompress_ptr cinfo, FILE *file, LONG size)
{
    struct JpegFileSource *src = (struct JpegFileSource *)(*cinfo->mem->alloc_small)(
        (j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(struct JpegFileSource));
    src->buffer
        = (JOCTET *)(*cinfo->mem->alloc_large)((j_common_ptr)cinfo, JPOOL_PERMANENT, kFileChunk);
    src->pub.init_source = FileSourceInit;
    src->pub.fill_input_buffer = FileSourceFill;
    src->pub.skip_input_data = SourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = MemSourceTerm;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    src->file = file;
    src->left = size;
    cinfo->src = &src->pub;
}

// The size of a regular file open for reading; 0 for anything else.
LONG openFileSize(FILE *file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0x7FFFFFFF)
        return 0;
    return (LONG)info.st_size;
}

// False when a file decoder's file no longer has the size it had when the decode began.
bool fileUnchanged(const struct JpegDecoder *decoder)
{
    return !decoder->file || openFileSize(decoder->file) == decoder->fileSize;
}

// ---- Rows ----------------------------------------------------------------------------------

// What the codec delivers, as far as the loaders convert it. ARGB: rows the codec itself wrote
// as A = 255, R, G, B (colour and grey files of an OpenJpegFileARGB decoder).
enum class Decoded { RGB, Grey, CMYK, ARGB, Other };

Decoded decodedKind(const struct JpegDecoder *decoder)
{
    const struct jpeg_decompress_struct *cinfo = &decoder->cinfo;
    if (cinfo->out_color_space == JCS_CMYK && cinfo->output_components == 4)
        return Decoded::CMYK;
    if (cinfo->out_color_space == JCS_EXT_ARGB && cinfo->output_components == 4)
        return Decoded::ARGB;
    if (decoder->components == 3 && cinfo->output_components == 3)
        return Decoded::RGB;
    if (decoder->components == 1 && cinfo->output_components == 1)
        return Decoded::Grey;
    return Decoded::Other;
}

// libjpeg delivers Adobe CMYK inverted; it is taken as delivered.
void convertCmyk(const UBYTE *src, UBYTE *dst, LONG width, bool withAlpha)
{
    for (LONG i = 0; i < width; i++, src += 4) {
        int c = src[0], m = src[1], y = src[2], k = src[3];
        int r = c - (255 - k), g = m - (255 - k), b = y - (255 - k);
        if (withAlpha)
            *dst++ = 255;
        *dst++ = (UBYTE)(r > 0 ? r : 0);
        *dst++ = (UBYTE)(g > 0 ? g : 0);
        *dst++ = (UBYTE)(b > 0 ? b : 0);
    }
}

// Converts one decoded row into row r of the image. ARGB32 rows were decoded into the image row
// itself and are widened in place.
void convertRow(Decoded kind, ULONG format, const UBYTE *decoded, UBYTE *row, LONG width)
{
    switch (format) {
    case PIXFMT_ARGB32:
        if (kind == Decoded::CMYK)
            convertCmyk(decoded, row, width, true);
        else if (kind == Decoded::RGB)
            ExpandRGB24ToARGB32InPlace(row, row, width, 1);
        else
            ExpandGrey8ToARGB32InPlace(row, row, width, 1);
        break;
    case PIXFMT_RGB24:
        if (kind == Decoded::CMYK)
            convertCmyk(decoded, row, width, false);
        else if (kind == Decoded::RGB)
            CopyRGB24Pixels(decoded, row, width, 1);
        else
            ConvertGrey8ToRGB24(decoded, row, width, 1);
        break;
    default: // PIXFMT_GREY8
        if (kind == Decoded::RGB)
            ConvertRGB24ToGrey8(decoded, row, width, 1);
        else
            CopyGrey8Pixels(decoded, row, width, 1);
        break;
    }
}

void readRows(struct JpegDecoder *decoder, struct Image *image, Decoded kind)
{
    struct jpeg_decompress_struct *cinfo = &decoder->cinfo;
    size_t rowBytes = (size_t)image->width * GetBytesPerPixel(image);
    while (cinfo->output_scanline < cinfo->output_height) {
        UBYTE *row = image->data + rowBytes * cinfo->output_scanline;
        JSAMPROW target = image->format == PIXFMT_ARGB32 ? row : decoder->rowBuffer;
        jpeg_read_scanlines(cinfo, &target, 1);
        convertRow(kind, image->format, target, row, image->width);
    }
}

// Reads every row into the picture; false when the codec failed on the way.
bool readAllRows(struct JpegDecoder *decoder, struct Image *image, Decoded kind)
{
    if (setjmp(decoder->recovery))
        return false;
    readRows(decoder, image, kind);
    return fileUnchanged(decoder);
}

// A new Picture of the format with every row decoded; the decoder is closed either way.
struct Picture *decodePicture(struct JpegDecoder *decoder, ULONG format, Decoded kind)
{
    struct Picture *picture = NewPicture(decoder->width, decoder->height, format);
    if (picture && !readAllRows(decoder, picture->image, kind)) {
        FreePicture(picture);
        picture = nullptr;
    }
    CloseJpegDecoder(decoder);
    return picture;
}

bool converts(Decoded kind, ULONG format)
{
    if (kind == Decoded::Other || kind == Decoded::ARGB)
        return false;
    return kind != Decoded::CMYK || format != PIXFMT_GREY8;
}

struct JpegDecoder *openDecoder(
    const UBYTE *data, FILE *file, LONG size, LONG targetWidth, LONG targetHeight, bool argb);
FILE *openHostFile(CONST_STRPTR path, const char *mode);

// A decoder started over the open file; NULL on failure. The file is the decoder's (closed with it)
// or closed here.
struct JpegDecoder *openFile(CONST_STRPTR path, LONG targetWidth, LONG targetHeight, bool argb)
{
    FILE *file = openHostFile(path, "rb");
    if (!file)
        return nullptr;
    LONG size = openFileSize(file);
    if (size <= 0) {
        fclose(file);
        return nullptr;
    }
    return openDecoder(nullptr, file, size, targetWidth, targetHeight, argb);
}

// The loaders' common path, under the JPEG semaphore.
struct Picture *loadFile(CONST_STRPTR path, ULONG format, LONG targetWidth, LONG targetHeight,
    LONG *unscaledWidth, LONG *unscaledHeight)
{
    struct JpegDecoder *decoder = openFile(path, targetWidth, targetHeight, false);
    if (!decoder)
        return nullptr;
    if (unscaledWidth)
        *unscaledWidth = (LONG)decoder->cinfo.image_width;
    if (unscaledHeight)
        *unscaledHeight = (LONG)decoder->cinfo.image_height;
    Decoded kind = decodedKind(decoder);
    if (!converts(kind, format)) {
        CloseJpegDecoder(decoder);
        return nullptr;
    }
    return decodePicture(decoder, format, kind);
}

struct Picture *loadLocked(CONST_STRPTR path, ULONG format, LONG targetWidth, LONG targetHeight,
    LONG *unscaledWidth, LONG *unscaledHeight)
{
    ObtainSemaphore(&JpegSemaphore);
    struct Picture *picture
        = loadFile(path, format, targetWidth, targetHeight, unscaledWidth, unscaledHeight);
    ReleaseSemaphore(&JpegSemaphore);
    return picture;
}

// The orientation and size tests of an Exif thumbnail against its main image.
bool thumbnailFits(LONG mainWidth, LONG mainHeight, LONG thumbWidth, LONG thumbHeight,
    LONG minWidth, LONG minHeight)
{
    if (mainHeight <= 0 || thumbHeight <= 0)
        return false;
    LONG q = mainWidth / mainHeight, t = thumbWidth / thumbHeight;
    if (q > 1 && t <= 1)
        return false;
    if (q <= 0 && t > 0)
        return false;
    if (minWidth != 0 && minHeight != 0 && (thumbWidth < minWidth || thumbHeight < minHeight))
        return false;
    return true;
}

struct Picture *loadThumbnail(
    CONST_STRPTR path, LONG *mainWidth, LONG *mainHeight, LONG minWidth, LONG minHeight)
{
    UBYTE *bytes = nullptr;
    LONG size = 0;
    if (!path || !ReadExifThumbnail(path, &bytes, &size, mainWidth, mainHeight))
        return nullptr;
    struct Picture *picture = nullptr;
    struct JpegDecoder *decoder = OpenJpegDecoder(bytes, size, 0, 0);
    if (decoder) {
        Decoded kind = decodedKind(decoder);
        bool cmyk = kind == Decoded::CMYK; // the thumbnail path has no CMYK conversion
        if (!cmyk && converts(kind, PIXFMT_RGB24)
            && thumbnailFits(
                *mainWidth, *mainHeight, decoder->width, decoder->height, minWidth, minHeight))
            picture = decodePicture(decoder, PIXFMT_RGB24, kind);
        else
            CloseJpegDecoder(decoder);
    }
    FreeExifThumbnail(bytes);
    return picture;
}

// The header's size, with the trap set; the caller holds the semaphore and the open file.
LONG readHeaderSize(FILE *file, LONG *width, LONG *height)
{
    struct jpeg_decompress_struct cinfo;
    struct JpegErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.errorManager);
    trap.errorManager.error_exit = JpegErrorExit;
    trap.errorManager.output_message = JpegSilentMessage;
    if (setjmp(trap.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    *width = (LONG)cinfo.image_width;
    *height = (LONG)cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

FILE *openHostFile(CONST_STRPTR path, const char *mode)
{
    // Our C runtime does not know the system's assigns.
    return path ? fopen(HostPath(path).c_str(), mode) : nullptr;
}

// Opens the decode of an OpenJpegDecoder context that is filled in; false on a codec error.
bool startDecoder(struct JpegDecoder *decoder, LONG targetWidth, LONG targetHeight, bool argb)
{
    if (setjmp(decoder->recovery))
        return false;
    struct jpeg_decompress_struct *cinfo = &decoder->cinfo;
    jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(*cinfo));
    if (decoder->file)
        setFileSource(cinfo, decoder->file, decoder->fileSize);
    else
        SetJpegMemorySource(cinfo, decoder->fileData, decoder->fileSize);
    jpeg_read_header(cinfo, TRUE);
    decoder->width = (LONG)cinfo->image_width;
    decoder->height = (LONG)cinfo->image_height;
    decoder->components = cinfo->num_components;
    decoder->errorManager.trace_level = 0;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->dither_mode = JDITHER_NONE;
    // libjpeg-turbo's own 4-byte output of colour and grey files holds exactly the bytes the ARGB
    // loader widens its rows to, without the widening.
    bool colour = cinfo->num_components == 3 && cinfo->out_color_space == JCS_RGB;
    bool grey = cinfo->num_components == 1 && cinfo->out_color_space == JCS_GRAYSCALE;
    if (argb && (colour || grey))
        cinfo->out_color_space = JCS_EXT_ARGB;
    if (targetWidth != 0 && targetHeight != 0) {
        unsigned denominator = 1;
        for (unsigned d = 2; d <= 8; d *= 2) {
            if (cinfo->image_width / d > (JDIMENSION)targetWidth
                && cinfo->image_height / d > (JDIMENSION)targetHeight)
                denominator = d;
        }
        cinfo->scale_num = 1;
        cinfo->scale_denom = denominator;
    }
    jpeg_start_decompress(cinfo);
    decoder->started = 1;
    decoder->width = (LONG)cinfo->output_width;
    decoder->height = (LONG)cinfo->output_height;
    return true;
}

} // namespace

// ---- Module --------------------------------------------------------------------------------

LONG InitJpegModule(void)
{
    InitSemaphore(&JpegSemaphore);
    return 0;
}

void ExitJpegModule(void) { }

void JpegErrorExit(j_common_ptr cinfo)
{
    // The recovery point lies behind the error manager, in a JpegErrorTrap or a JpegDecoder.
    jmp_buf *recovery = (jmp_buf *)((char *)cinfo->err + offsetof(JpegErrorTrap, recovery));
    longjmp(*recovery, 1);
}

void JpegSilentMessage(j_common_ptr) { }

// ---- Decoder -------------------------------------------------------------------------------

void SetJpegMemorySource(j_decompress_ptr cinfo, const UBYTE *data, LONG size)
{
    struct JpegMemorySource *src = (struct JpegMemorySource *)cinfo->src;
    if (!src) {
        src = (struct JpegMemorySource *)(*cinfo->mem->alloc_small)(
            (j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(struct JpegMemorySource));
        src->endOfImage
            = (UBYTE *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, 2);
        cinfo->src = &src->pub;
    }
    src->pub.init_source = MemSourceInit;
    src->pub.fill_input_buffer = MemSourceFill;
    src->pub.skip_input_data = SourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = MemSourceTerm;
    src->data = data;
    src->size = size;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
}

namespace {

// Over the bytes at data (which stay the caller's), or over the open file, which is closed with
// the decoder, also when none is made.
struct JpegDecoder *openDecoder(
    const UBYTE *data, FILE *file, LONG size, LONG targetWidth, LONG targetHeight, bool argb)
{
    struct JpegDecoder *decoder = (data || file) && size > 0
        ? (struct JpegDecoder *)calloc(1, sizeof(struct JpegDecoder))
        : nullptr;
    if (!decoder) {
        if (file)
            fclose(file);
        return nullptr;
    }
    decoder->file = file;
    decoder->fileData = data;
    decoder->fileSize = size;
    decoder->cinfo.err = jpeg_std_error(&decoder->errorManager);
    decoder->errorManager.error_exit = JpegErrorExit;
    decoder->errorManager.output_message = JpegSilentMessage;
    // The row buffer holds 4 bytes a pixel: no output of more components is read.
    if (!startDecoder(decoder, targetWidth, targetHeight, argb)
        || decoder->cinfo.output_components > 4) {
        CloseJpegDecoder(decoder);
        return nullptr;
    }
    decoder->rowBuffer = (UBYTE *)AllocMemoryClear(4, decoder->cinfo.output_width);
    if (!decoder->rowBuffer) {
        CloseJpegDecoder(decoder);
        return nullptr;
    }
    return decoder;
}

void readRowRun(struct JpegDecoder *decoder, UBYTE *rows, IPTR rowBytes, LONG count)
{
    struct jpeg_decompress_struct *cinfo = &decoder->cinfo;
    for (LONG r = 0; r < count && cinfo->output_scanline < cinfo->output_height; r++) {
        JSAMPROW row = rows + (IPTR)r * rowBytes;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
}

// The next count rows; false when the codec failed on the way.
bool readRowsTrapped(struct JpegDecoder *decoder, UBYTE *rows, IPTR rowBytes, LONG count)
{
    if (setjmp(decoder->recovery))
        return false;
    readRowRun(decoder, rows, rowBytes, count);
    return true;
}

} // namespace

struct JpegDecoder *OpenJpegDecoder(
    const UBYTE *data, LONG size, LONG targetWidth, LONG targetHeight)
{
    return openDecoder(data, nullptr, size, targetWidth, targetHeight, false);
}

struct JpegDecoder *OpenJpegFileARGB(CONST_STRPTR path)
{
    struct JpegDecoder *decoder = openFile(path, 0, 0, true);
    Decoded kind = decoder ? decodedKind(decoder) : Decoded::Other;
    if (kind != Decoded::ARGB && kind != Decoded::CMYK) {
        CloseJpegDecoder(decoder);
        return nullptr;
    }
    return decoder;
}

LONG ReadJpegRowsARGB(struct JpegDecoder *decoder, UBYTE *rows, IPTR rowBytes, LONG count)
{
    if (!readRowsTrapped(decoder, rows, rowBytes, count))
        return 0;
    if (decoder->cinfo.output_scanline >= decoder->cinfo.output_height && !fileUnchanged(decoder))
        return 0;
    if (decodedKind(decoder) == Decoded::CMYK) {
        for (LONG r = 0; r < count; r++)
            convertCmyk(rows + (IPTR)r * rowBytes, rows + (IPTR)r * rowBytes, decoder->width, true);
    }
    return 1;
}

void CloseJpegDecoder(struct JpegDecoder *decoder)
{
    if (!decoder)
        return;
    if (decoder->started)
        jpeg_abort_decompress(&decoder->cinfo);
    jpeg_destroy_decompress(&decoder->cinfo);
    if (decoder->fileData && decoder->ownsFileData)
        free((void *)decoder->fileData);
    if (decoder->file)
        fclose(decoder->file);
    FreeMemory(decoder->rowBuffer);
    free(decoder);
}

// ---- Loaders -------------------------------------------------------------------------------

struct Picture *LoadJpegARGB(CONST_STRPTR path)
{
    return loadLocked(path, PIXFMT_ARGB32, 0, 0, nullptr, nullptr);
}

struct Picture *LoadJpegRGB(CONST_STRPTR path)
{
    return loadLocked(path, PIXFMT_RGB24, 0, 0, nullptr, nullptr);
}

struct Picture *LoadJpegGrey(CONST_STRPTR path)
{
    return loadLocked(path, PIXFMT_GREY8, 0, 0, nullptr, nullptr);
}

struct Picture *LoadJpegScaled(CONST_STRPTR path, LONG targetWidth, LONG targetHeight,
    LONG *unscaledWidth, LONG *unscaledHeight)
{
    return loadLocked(path, PIXFMT_RGB24, targetWidth, targetHeight, unscaledWidth, unscaledHeight);
}

struct Picture *LoadExifThumbnail(
    CONST_STRPTR path, LONG *mainWidth, LONG *mainHeight, LONG minWidth, LONG minHeight)
{
    // The JPEG semaphore first: ReadExifThumbnail takes the Exif one inside it.
    ObtainSemaphore(&JpegSemaphore);
    struct Picture *picture = loadThumbnail(path, mainWidth, mainHeight, minWidth, minHeight);
    ReleaseSemaphore(&JpegSemaphore);
    return picture;
}

LONG ReadJpegSize(CONST_STRPTR path, LONG *width, LONG *height)
{
    FILE *file = openHostFile(path, "r");
    *width = 0;
    *height = 0;
    if (!file)
        return 0;
    ObtainSemaphore(&JpegSemaphore);
    LONG ok = readHeaderSize(file, width, height);
    ReleaseSemaphore(&JpegSemaphore);
    fclose(file);
    return ok;
}
