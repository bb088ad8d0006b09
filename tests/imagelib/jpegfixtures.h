// Builders for the JPEG and Exif test files: TIFF blocks in either byte order, marker segments,
// real JPEG streams encoded with libjpeg itself, and files put together from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

std::string bigEndian16(unsigned value);
// A marker segment: 0xFF, the marker, the big-endian length (payload + 2), the payload.
std::string segment(int marker, const std::string &payload);
// An APP1 segment holding "Exif", two NUL bytes and the block.
std::string exifSegment(const std::string &tiffBlock);

// A TIFF block: header, directories one after the other, then the out-of-line values.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian);
    bool bigEndian() const { return bigEndian_; }

    // A new directory; the first one made is IFD0, which the header points at.
    int directory();
    // An entry whose value is the given bytes: inside the entry when 4 bytes or fewer, else
    // placed after the directories.
    void entry(int dir, unsigned tag, unsigned format, uint32_t count, const std::string &value);
    // An entry with the value field as given (an offset that may point anywhere).
    void rawEntry(int dir, unsigned tag, unsigned format, uint32_t count, uint32_t field);
    void ascii(int dir, unsigned tag, const std::string &text); // with its NUL
    void undefined(int dir, unsigned tag, const std::string &bytes);
    void shortValue(int dir, unsigned tag, unsigned value);
    void longValue(int dir, unsigned tag, uint32_t value);
    void rational(int dir, unsigned tag, uint32_t numerator, uint32_t denominator);
    void srational(int dir, unsigned tag, int32_t numerator, int32_t denominator);
    // A LONG entry holding the offset of another directory.
    void pointer(int dir, unsigned tag, int target);
    // The next-directory link of dir: another directory, or a raw offset.
    void next(int dir, int target);
    void nextRaw(int dir, uint32_t offset);
    // Replaces the header's first-directory offset.
    void firstOffset(uint32_t offset) { firstOffset_ = offset; }
    // Bytes placed after the values, from offset 0x2000 on (a thumbnail, say); returns their
    // offset in the block.
    uint32_t append(const std::string &bytes);

    std::string u16(unsigned value) const;
    std::string u32(uint32_t value) const;
    std::string build() const;
    // Where a directory or the appended bytes lie in the built block.
    uint32_t directoryOffset(int dir) const;

private:
    struct Entry {
        unsigned tag, format;
        uint32_t count;
        std::string value; // when not raw
        bool raw;
        uint32_t field;
        int target; // pointer entries: the directory named
    };
    struct Directory {
        std::vector<Entry> entries;
        int next = -1;
        bool nextIsRaw = false;
        uint32_t nextRaw = 0;
    };
    uint32_t valuesStart() const;
    uint32_t appendedStart() const;
    bool bigEndian_;
    int64_t firstOffset_ = -1;
    std::vector<Directory> dirs_;
    std::string appended_;
};

// A little-endian TIFF block as cameras write it: IFD0 with a maker, linked to an IFD1 whose
// JPEGInterchangeFormat and its length hold the thumbnail's bytes.
std::string exifThumbnailBlock(const std::string &thumbnail);

// A real baseline JPEG from libjpeg: colour (3 components, pixel(x, y) gives R, G, B), grey (1
// component, R is used) or CMYK (4 components, pixel gives C, M, Y and the fourth value).
struct Pixel {
    int r, g, b, k;
};
enum class JpegKind { Colour, Grey, CMYK };
std::string encodeJpeg(int width, int height, const std::function<Pixel(int, int)> &pixel,
    JpegKind kind = JpegKind::Colour, int quality = 95, bool progressive = false);
// A flat colour.
std::string flatJpeg(int width, int height, Pixel colour, JpegKind kind = JpegKind::Colour);
// A photo-like picture for encodeJpeg: gradients, hard edges (where Lanczos3 overshoots and is
// clamped) and noise, so that every channel and every tap of a resampler counts.
Pixel photoPixel(int x, int y);
// A progressive file whose second scan names a component the frame does not have: the codec
// fails half-way through the file.
std::string withBadSecondScan(const std::string &progressive);

// The jpeg's own segments with APP0 and COM left out, and these inserted after SOI.
std::string withSegments(const std::string &jpeg, const std::string &segments);
// SOI, the segments, a frame header (SOF0, 3 components) of the size, a short SOS, some bytes
// and EOI: enough for the section reader, not for a decoder.
std::string syntheticJpeg(const std::string &segments, int width = 64, int height = 48);
// The marker segments of a JPEG stream in file order up to SOS: marker and payload.
struct Marker {
    int marker;
    std::string payload;
};
std::vector<Marker> listMarkers(const std::string &jpeg);

// The whole file, or writes one.
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// Netpbm images: P6 (RGB) or P5 (grey), maxval 255.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::string pixels;
};
std::string makePnm(const Pnm &image);
// false when the bytes are not a binary PNM of maxval 255.
bool parsePnm(const std::string &bytes, Pnm *image);
