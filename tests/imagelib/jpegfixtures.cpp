/*
 * Builds and takes apart the byte streams the image tests feed in. TiffBuilder gathers directories
 * and entries as plain records, and build() turns them into bytes in one pass, working out offsets
 * only then; the block can be wrapped by exifSegment() and spliced into an encoded stream by
 * withSegments(), or into a hand-made one by syntheticJpeg(). The stream walkers step from segment
 * to segment by the stored lengths and go no further than the first SOS. The remaining helpers
 * read and write files and PNM images and make repeatable pixels.
 */
#include "tests/imagelib/jpegfixtures.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>

std::string bigEndian16(unsigned value)
{
    return std::string {(char)(value >> 8), (char)value};
}

// The length field counts its own two bytes, so a payload may have at most 65533 bytes; beyond
// that the 16-bit value wraps.
std::string segment(int marker, const std::string &payload)
{
    return std::string("\xFF", 1) + (char)marker + bigEndian16((unsigned)payload.size() + 2)
        + payload;
}

std::string exifSegment(const std::string &tiffBlock)
{
    // The explicit 6 keeps the two NULs, which would otherwise end the literal. Offsets inside the
    // block count from the block's own start, so this prefix doesn't shift them.
    return segment(0xE1, std::string("Exif\0\0", 6) + tiffBlock);
}

// ---- TiffBuilder ---------------------------------------------------------------------------

TiffBuilder::TiffBuilder(bool bigEndian)
    : bigEndian_(bigEndian)
{ }

int TiffBuilder::directory()
{
    dirs_.emplace_back();
    // Callers hold an index, not a reference, so it stays good when dirs_ grows and moves its
    // elements.
    return (int)dirs_.size() - 1;
}

void TiffBuilder::entry(
    int dir, unsigned tag, unsigned format, uint32_t count, const std::string &value)
{
    // The bytes are stored as given: a multi-byte value must already be in the block's byte order,
    // and count isn't checked against the value's size.
    dirs_[dir].entries.push_back({tag, format, count, value, false, 0, -1});
}

void TiffBuilder::rawEntry(int dir, unsigned tag, unsigned format, uint32_t count, uint32_t field)
{
    dirs_[dir].entries.push_back({tag, format, count, "", true, field, -1});
}

void TiffBuilder::ascii(int dir, unsigned tag, const std::string &text)
{
    // The NUL is counted: "Maker" gets count 6, which no longer fits in the entry and goes out of
    // line.
    entry(dir, tag, 2, (uint32_t)text.size() + 1, text + std::string(1, '\0'));
}

void TiffBuilder::undefined(int dir, unsigned tag, const std::string &bytes)
{
    entry(dir, tag, 7, (uint32_t)bytes.size(), bytes);
}

void TiffBuilder::shortValue(int dir, unsigned tag, unsigned value)
{
    entry(dir, tag, 3, 1, u16(value));
}

void TiffBuilder::longValue(int dir, unsigned tag, uint32_t value)
{
    entry(dir, tag, 4, 1, u32(value));
}

void TiffBuilder::rational(int dir, unsigned tag, uint32_t numerator, uint32_t denominator)
{
    entry(dir, tag, 5, 1, u32(numerator) + u32(denominator));
}

void TiffBuilder::srational(int dir, unsigned tag, int32_t numerator, int32_t denominator)
{
    entry(dir, tag, 10, 1, u32((uint32_t)numerator) + u32((uint32_t)denominator));
}

void TiffBuilder::pointer(int dir, unsigned tag, int target)
{
    // Only the index is kept. The offset is worked out in build(), so the target directory may
    // still gain entries after this call.
    dirs_[dir].entries.push_back({tag, 4, 1, "", false, 0, target});
}

void TiffBuilder::next(int dir, int target)
{
    // The last call of next() and nextRaw() wins, since each sets the flag that build() looks at.
    dirs_[dir].next = target;
    dirs_[dir].nextIsRaw = false;
}

void TiffBuilder::nextRaw(int dir, uint32_t offset)
{
    dirs_[dir].nextIsRaw = true;
    dirs_[dir].nextRaw = offset;
}

uint32_t TiffBuilder::append(const std::string &bytes)
{
    uint32_t at = appendedStart() + (uint32_t)appended_.size();
    appended_ += bytes;
    return at;
}

std::string TiffBuilder::u16(unsigned value) const
{
    // Made big-endian first, then swapped for "II" blocks: 42 gives 00 2A or 2A 00.
    std::string out {(char)(value >> 8), (char)value};
    if (!bigEndian_)
        std::swap(out[0], out[1]);
    return out;
}

std::string TiffBuilder::u32(uint32_t value) const
{
    std::string out {(char)(value >> 24), (char)(value >> 16), (char)(value >> 8), (char)value};
    if (!bigEndian_)
        out = std::string(out.rbegin(), out.rend());
    return out;
}

uint32_t TiffBuilder::directoryOffset(int dir) const
{
    // The header takes 8 bytes, and a directory takes a 2-byte count, 12 bytes an entry and a
    // 4-byte link. With one entry in directory 0, directory 1 starts at 8 + 2 + 12 + 4 = 26.
    uint32_t at = 8;
    for (int i = 0; i < dir; i++)
        at += 2 + 12 * (uint32_t)dirs_[i].entries.size() + 4;
    return at;
}

uint32_t TiffBuilder::valuesStart() const
{
    return directoryOffset((int)dirs_.size());
}

uint32_t TiffBuilder::appendedStart() const
{
    // A fixed place, so that offsets handed out stay right when entries are added later.
    return 0x2000;
}

std::string TiffBuilder::build() const
{
    std::string out = bigEndian_ ? "MM" : "II";
    out += u16(42);
    // firstOffset_ is a signed 64-bit value, so -1 can mean "not set" while every 32-bit offset, 0
    // included, can still be asked for.
    out += u32(firstOffset_ >= 0 ? (uint32_t)firstOffset_ : (dirs_.empty() ? 0 : 8));
    std::string values;
    uint32_t valueAt = valuesStart();
    for (const Directory &d : dirs_) {
        out += u16((unsigned)d.entries.size());
        for (const Entry &e : d.entries) {
            out += u16(e.tag) + u16(e.format) + u32(e.count);
            if (e.raw) {
                out += u32(e.field);
            } else if (e.target >= 0) {
                out += u32(directoryOffset(e.target));
            } else if (e.value.size() > 4) {
                // values holds what earlier entries have put out of line, so its size is this
                // value's distance from valuesStart(). The bytes themselves are written after the
                // last directory.
                out += u32(valueAt + (uint32_t)values.size());
                values += e.value;
            } else {
                // Short values sit at the front of the 4-byte field in both byte orders, with
                // zeros behind them.
                out += e.value + std::string(4 - e.value.size(), '\0');
            }
        }
        if (d.nextIsRaw)
            out += u32(d.nextRaw);
        else
            out += u32(d.next >= 0 ? directoryOffset(d.next) : 0);
    }
    out += values;
    if (!appended_.empty()) {
        // append() has already handed out offsets from 0x2000 on, so the directories and values
        // must end there or earlier; the gap is filled with zeros.
        if (out.size() > appendedStart())
            throw std::runtime_error("directories overlap the appended bytes");
        out.resize(appendedStart(), '\0');
        out += appended_;
    }
    return out;
}

// ---- JPEG streams --------------------------------------------------------------------------

std::string encodeJpeg(int width, int height, const std::function<Pixel(int, int)> &pixel,
    JpegKind kind, int quality, bool progressive)
{
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself, and growing it may replace it. The
    // pointer and size are final only after jpeg_finish_compress(), and the memory outlives the
    // compressor, so it is freed here.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    int components = kind == JpegKind::Colour ? 3 : kind == JpegKind::Grey ? 1 : 4;
    cinfo.input_components = components;
    cinfo.in_color_space = kind == JpegKind::Colour ? JCS_RGB
        : kind == JpegKind::Grey                    ? JCS_GRAYSCALE
                                                    : JCS_CMYK;
    // The defaults depend on in_color_space, so that must be set before; quality and progression
    // adjust the defaults and must come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row((size_t)width * (size_t)components);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = (int)cinfo.next_scanline;
        for (int x = 0; x < width; x++) {
            Pixel p = pixel(x, y);
            int values[4] = {p.r, p.g, p.b, p.k};
            for (int c = 0; c < components; c++)
                row[(size_t)x * components + c] = (unsigned char)values[c];
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&cinfo, &rowPointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out((const char *)buffer, size);
    free(buffer);
    return out;
}

std::string flatJpeg(int width, int height, Pixel colour, JpegKind kind)
{
    return encodeJpeg(
        width, height, [colour](int, int) { return colour; }, kind, 100);
}

std::vector<Marker> listMarkers(const std::string &jpeg)
{
    std::vector<Marker> out;
    // Starts behind the two SOI bytes.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && (unsigned char)jpeg[at] == 0xFF) {
        int marker = (unsigned char)jpeg[at + 1];
        size_t length = ((unsigned char)jpeg[at + 2] << 8) | (unsigned char)jpeg[at + 3];
        out.push_back({marker, jpeg.substr(at + 4, length - 2)});
        if (marker == 0xDA)
            break;
        // The length leaves out the two marker bytes: a segment at 2 with length 16 is followed by
        // one at 20.
        at += 2 + length;
    }
    return out;
}

std::string withSegments(const std::string &jpeg, const std::string &segments)
{
    std::string out = jpeg.substr(0, 2) + segments;
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        int marker = (unsigned char)jpeg[at + 1];
        size_t length = ((unsigned char)jpeg[at + 2] << 8) | (unsigned char)jpeg[at + 3];
        // Entropy-coded data without a length follows SOS, so the walk can't go on; the rest is
        // copied as it stands, EOI included.
        if (marker == 0xDA)
            return out + jpeg.substr(at);
        if (marker != 0xE0 && marker != 0xFE)
            out += jpeg.substr(at, 2 + length);
        at += 2 + length;
    }
    throw std::runtime_error("no SOS in the stream");
}

std::string syntheticJpeg(const std::string &segments, int width, int height)
{
    // The literals contain zero bytes, hence their explicit lengths. Height comes before width in
    // a frame header.
    std::string sof = std::string("\x08", 1) + bigEndian16((unsigned)height)
        + bigEndian16((unsigned)width)
        + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    std::string sos = std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
    return std::string("\xFF\xD8", 2) + segments + segment(0xC0, sof) + segment(0xDA, sos)
        + std::string("\x12\x34\x56\x78", 4) + std::string("\xFF\xD9", 2);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A file that can't be opened gives an empty string.
    return s.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string makePnm(const Pnm &image)
{
    return std::string(image.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(image.width) + " "
        + std::to_string(image.height) + "\n255\n" + image.pixels;
}

bool parsePnm(const std::string &bytes, Pnm *image)
{
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> image->width >> image->height >> maxval;
    if ((magic != "P6" && magic != "P5") || maxval != 255 || !in)
        return false;
    in.get(); // the one whitespace byte before the pixels
    image->channels = magic == "P6" ? 3 : 1;
    size_t size = (size_t)image->width * image->height * image->channels;
    image->pixels = bytes.substr((size_t)in.tellg());
    // The size must match exactly: a 2x3 P6 image needs 18 bytes, and one more or less fails. On
    // false, image may already have been partly filled in.
    return image->pixels.size() == size;
}

std::string exifThumbnailBlock(const std::string &thumbnail)
{
    TiffBuilder tiff(false);
    int ifd0 = tiff.directory();
    int ifd1 = tiff.directory();
    tiff.ascii(ifd0, 0x010F, "Maker");
    tiff.next(ifd0, ifd1);
    // Storing this offset before the directories are complete works because appended bytes start
    // at a fixed place.
    tiff.longValue(ifd1, 0x0201, tiff.append(thumbnail));
    tiff.longValue(ifd1, 0x0202, (uint32_t)thumbnail.size());
    return tiff.build();
}

Pixel photoPixel(int x, int y)
{
    // Unsigned arithmetic wraps, so the noise depends on x and y alone and expected results can be
    // recomputed.
    unsigned noise = (unsigned)(x * 73856093u) ^ (unsigned)(y * 19349663u);
    noise = (noise ^ (noise >> 13)) * 0x5bd1e995u;
    // Cells 7 wide and 5 high, one in three bright: along y = 0, x = 0 to 6 gives 255, 7 to 20
    // gives 0, and 21 starts the next bright cell.
    int edge = ((x / 7 + y / 5) % 3 == 0) ? 255 : 0;
    return Pixel {(x * 255 / 97 + (int)(noise & 31)) & 255, edge,
        (y * 3 + (int)(noise >> 27)) & 255, (x + y) & 255};
}

std::string withBadSecondScan(const std::string &progressive)
{
    size_t first = progressive.find("\xFF\xDA");
    // Entropy-coded data has a zero stuffed after each FF byte, so the search can't stop inside
    // the first scan's data. A stream with a single scan is returned unchanged.
    size_t second = progressive.find("\xFF\xDA", first + 2);
    std::string bad = progressive;
    // Offset 5 skips the marker (2), the length (2) and the component count (1).
    if (second != std::string::npos)
        bad[second + 5] = (char)0x63; // the scan's first component selector
    return bad;
}
