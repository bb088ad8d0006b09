// Thumbnails from the freedesktop cache. Anything in the cache folder may have been put there by
// another program, so an entry is opened without following links and checked through the open
// descriptor before libpng reads a byte, decoded whole within fixed limits, and taken only when
// its text chunks name the file as it is now.
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/thumbnails/thumbnails.h"
#include "thumbnails_private.h"

struct Library *ThumbnailsBase = nullptr;

struct Thumbnail {
    LONG width = 0, height = 0;
    LONG fileWidth = 0, fileHeight = 0; // 0 when the entry does not tell
    std::vector<UBYTE> pixels;          // R, G, B
};

namespace {

// Tiles up to this size in both directions are served from "normal" first.
const LONG kNormalSize = 128;
// No PNG of at most 1024 x 1024 pixels with a few lines of text needs more.
const off_t kMaxFileSize = 16 * 1024 * 1024;
// Text chunks are a few short lines; these bound what a hostile entry can make libpng keep.
const png_alloc_size_t kMaxChunkMemory = 256 * 1024;
const png_uint_32 kMaxStoredChunks = 64;

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// The checks look at the descriptor that is then read, so the entry cannot be swapped between
// them. O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a pipe put in its place from blocking
// the open; fstat then refuses everything but a regular file of this user.
FileHandle openEntry(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()
        || st.st_size > kMaxFileSize) {
        close(fd);
        return nullptr;
    }
    FILE *file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    return FileHandle(file);
}

// libpng's own handlers print; ours stay silent and return to the recovery point of the call.
void silentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void silentWarning(png_structp, png_const_charp) { }

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngReader(FILE *file)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!info)
            return;
        png_init_io(png, file);
        png_set_user_limits(png, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
        png_set_chunk_malloc_max(png, kMaxChunkMemory);
        png_set_chunk_cache_max(png, kMaxStoredChunks);
    }
    ~PngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
};

// The recovery points live in these frames, which hold nothing a longjmp could skip.
// Every kind of PNG comes out as 8-bit R, G, B, A: palettes and grey expanded, tRNS made alpha.
bool readHeadAsRgba(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// The pixels, and the chunks after them: the text may stand behind the image data.
bool readBody(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// Plain decimal digits with an optional minus, as the cache's writers print numbers.
bool parseDecimal(const std::string &text, long long *value)
{
    size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (at == text.size() || text.size() - at > 18)
        return false;
    long long number = 0;
    for (size_t i = at; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        number = number * 10 + (text[i] - '0');
    }
    *value = at ? -number : number;
    return true;
}

LONG pictureSize(const std::string &text)
{
    long long value = 0;
    return parseDecimal(text, &value) && value > 0 && value <= 0x7FFFFFFF ? (LONG)value : 0;
}

// TRUE when the entry's text names this file at this modification time: both keys present and
// every copy of them agreeing, so that a second chunk cannot smuggle in another file's entry.
bool textNamesFile(
    png_structp png, png_infop info, const std::string &uri, time_t mtime, Thumbnail *thumbnail)
{
    png_textp text = nullptr;
    int count = png_get_text(png, info, &text, nullptr);
    bool uriSeen = false, mtimeSeen = false;
    for (int i = 0; i < count; i++) {
        if (!text[i].key || !text[i].text)
            continue;
        std::string key = text[i].key;
        size_t length = text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
        std::string value(text[i].text, length);
        long long seconds = 0;
        if (key == "Thumb::URI") {
            if (value != uri)
                return false;
            uriSeen = true;
        } else if (key == "Thumb::MTime") {
            if (!parseDecimal(value, &seconds) || seconds != (long long)mtime)
                return false;
            mtimeSeen = true;
        } else if (key == "Thumb::Image::Width") {
            thumbnail->fileWidth = pictureSize(value);
        } else if (key == "Thumb::Image::Height") {
            thumbnail->fileHeight = pictureSize(value);
        }
    }
    return uriSeen && mtimeSeen;
}

UBYTE overMatte(UBYTE colour, UBYTE alpha, UBYTE matte)
{
    return (UBYTE)((colour * alpha + matte * (255 - alpha) + 127) / 255);
}

std::unique_ptr<Thumbnail> readEntry(const std::string &path, const std::string &uri, time_t mtime)
{
    FileHandle file = openEntry(path);
    if (!file)
        return nullptr;
    PngReader reader(file.get());
    if (!reader.info || !readHeadAsRgba(reader.png, reader.info))
        return nullptr;
    png_uint_32 width = png_get_image_width(reader.png, reader.info);
    png_uint_32 height = png_get_image_height(reader.png, reader.info);
    if (width == 0 || height == 0 || png_get_rowbytes(reader.png, reader.info) != width * 4)
        return nullptr;
    std::vector<UBYTE> rgba((size_t)width * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = rgba.data() + (size_t)y * width * 4;
    if (!readBody(reader.png, reader.info, rows.data()))
        return nullptr;
    std::unique_ptr<Thumbnail> thumbnail(new Thumbnail());
    if (!textNamesFile(reader.png, reader.info, uri, mtime, thumbnail.get()))
        return nullptr;
    const UBYTE matte[3]
        = {(UBYTE)(THUMBNAIL_MATTE >> 16), (UBYTE)(THUMBNAIL_MATTE >> 8), (UBYTE)THUMBNAIL_MATTE};
    thumbnail->width = (LONG)width;
    thumbnail->height = (LONG)height;
    thumbnail->pixels.resize((size_t)width * height * 3);
    UBYTE *out = thumbnail->pixels.data();
    for (size_t i = 0; i < (size_t)width * height; i++, out += 3) {
        const UBYTE *in = &rgba[i * 4];
        for (int c = 0; c < 3; c++)
            out[c] = overMatte(in[c], in[3], matte[c]);
    }
    return thumbnail;
}

} // namespace

struct Thumbnail *MakeThumbnailA(CONST_STRPTR path, struct TagItem *tags)
{
    if (!path || !*path)
        return nullptr;
    try {
        LONG tileWidth = (LONG)GetTagData(THUMBA_TileWidth, 0, tags);
        LONG tileHeight = (LONG)GetTagData(THUMBA_TileHeight, 0, tags);
        std::string hostPath = dosAbsolutePath(path);
        struct stat st;
        if (stat(hostPath.c_str(), &st) != 0)
            return nullptr;
        std::string folder = thumbnailCacheFolder();
        std::string uri = thumbnailFileUri(hostPath);
        std::string name = thumbnailCacheName(uri);
        if (folder.empty() || name.empty())
            return nullptr;
        bool large = tileWidth > kNormalSize || tileHeight > kNormalSize;
        const char *order[] = {large ? "large" : "normal", large ? "normal" : "large"};
        for (const char *size : order) {
            std::unique_ptr<Thumbnail> thumbnail
                = readEntry(folder + "/" + size + "/" + name, uri, st.st_mtime);
            if (thumbnail)
                return thumbnail.release();
        }
    } catch (const std::exception &) {
        // Memory ran short: no thumbnail, as for a file without one.
    }
    return nullptr;
}

void FreeThumbnail(struct Thumbnail *thumbnail)
{
    delete thumbnail;
}

void ReadThumbnailA(struct Thumbnail *thumbnail, struct TagItem *tags)
{
    if (!thumbnail)
        return;
    struct TagItem *state = tags;
    while (struct TagItem *item = NextTagItem(&state)) {
        if (!item->ti_Data)
            continue;
        const LONG *value = nullptr;
        switch (item->ti_Tag) {
        case THUMBA_Width:
            value = &thumbnail->width;
            break;
        case THUMBA_Height:
            value = &thumbnail->height;
            break;
        case THUMBA_FileWidth:
            value = &thumbnail->fileWidth;
            break;
        case THUMBA_FileHeight:
            value = &thumbnail->fileHeight;
            break;
        case THUMBA_Pixels:
            *(UBYTE **)item->ti_Data = thumbnail->pixels.data();
            break;
        default:
            break;
        }
        if (value)
            *(LONG *)item->ti_Data = *value;
    }
}
