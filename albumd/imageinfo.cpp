// Type, size and Exif time of an uploaded picture, read from its headers with every access
// bounded by the bytes at hand (the bytes come from the network).
#include "albumd/albumd.h"

namespace albumd {

namespace {

// A bounded view with the byte order of the data it reads.
struct Reader {
    // The view does not own its bytes. Offsets count from data, which for Exif is the start of the
    // TIFF structure, not of the picture.
    const unsigned char *data;
    size_t size;
    bool bigEndian;

    bool u16(size_t at, uint32_t &out) const
    {
        // Testing at against size first keeps size - at from wrapping below zero, and no sum such
        // as at + 2 can overflow.
        if (at > size || size - at < 2)
            return false;
        // The bytes 01 02 read as 0x0102 in big-endian order and as 0x0201 in little-endian order.
        out = bigEndian ? (data[at] << 8 | data[at + 1]) : (data[at + 1] << 8 | data[at]);
        return true;
    }
    bool u32(size_t at, uint32_t &out) const
    {
        if (at > size || size - at < 4)
            return false;
        const unsigned char *p = data + at;
        // Each byte is widened first: as a plain int, a byte from 0x80 up shifted by 24 would run
        // into the sign bit.
        out = bigEndian
            ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
            : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        return true;
    }
};

constexpr uint32_t kTagExifIfd = 0x8769;
constexpr uint32_t kTagDateTimeOriginal = 0x9003;
constexpr uint32_t kTypeAscii = 2;

// Finds `tag` in the directory at `ifd`; `entry` is the place of its 12-byte record.
bool findTag(const Reader &tiff, uint32_t ifd, uint32_t tag, size_t &entry)
{
    // A directory is a 16-bit count followed by records of 12 bytes: tag at 0, type at 2, count at
    // 4, value or offset at 8. With the directory at 8, the second record starts at 8 + 2 + 12 =
    // 22.
    uint32_t count;
    if (!tiff.u16(ifd, count))
        return false;
    for (uint32_t i = 0; i < count; i++) {
        size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        uint32_t t;
        // A count that promises more records than the data holds ends the search at the first one
        // out of reach.
        if (!tiff.u16(at, t))
            return false;
        if (t == tag) {
            entry = at;
            return true;
        }
    }
    return false;
}

// DateTimeOriginal of a TIFF structure (the payload of an Exif APP1 after "Exif\0\0").
bool exifTime(const unsigned char *data, size_t size, int64_t &ms)
{
    // The TIFF header takes 8 bytes: the byte order mark, the number 42 and the offset of the
    // first directory.
    if (size < 8)
        return false;
    Reader tiff {data, size, false};
    if (data[0] == 'M' && data[1] == 'M')
        tiff.bigEndian = true;
    else if (!(data[0] == 'I' && data[1] == 'I'))
        return false;
    uint32_t magic, ifd0, exifIfd, type, count, offset;
    size_t entry;
    if (!tiff.u16(2, magic) || magic != 42 || !tiff.u32(4, ifd0))
        return false;
    // The first directory does not hold the time itself; its Exif record holds the offset of a
    // second directory, which is searched next.
    if (!findTag(tiff, ifd0, kTagExifIfd, entry) || !tiff.u32(entry + 8, exifIfd))
        return false;
    if (!findTag(tiff, exifIfd, kTagDateTimeOriginal, entry))
        return false;
    if (!tiff.u16(entry + 2, type) || type != kTypeAscii || !tiff.u32(entry + 4, count))
        return false;
    if (count < 19)
        return false;
    // 19 characters and a NUL never fit the four bytes of the record: the value lies elsewhere.
    if (!tiff.u32(entry + 8, offset) || offset > size || size - offset < 19)
        return false;
    return parseExifDateTime(
        std::string_view(reinterpret_cast<const char *>(data) + offset, 19), ms);
}

// Walks the marker segments from just after the two-byte start marker, taking the size from the
// first frame header and the time from the first Exif segment that yields one. Exif data found
// before a break is kept as long as the size is known.
bool readJpeg(const unsigned char *data, size_t size, ImageInfo &info)
{
    Reader be {data, size, true};
    size_t pos = 2;
    bool haveSize = false;
    // Once the frame header is read the size is known: what follows may be cut or broken.
    for (;;) {
        if (pos >= size || data[pos] != 0xFF)
            return haveSize;
        while (pos < size && data[pos] == 0xFF) // fill bytes
            pos++;
        if (pos >= size)
            return haveSize;
        unsigned marker = data[pos++];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;                         // no length field
        if (marker == 0xD9 || marker == 0xDA) // end of image, or start of scan: headers done
            break;
        // The length includes its own two bytes, so less than 2 is invalid and a length of 17
        // leaves a payload of 15.
        uint32_t length;
        if (!be.u16(pos, length) || length < 2 || size - pos < length)
            return haveSize;
        const unsigned char *payload = data + pos + 2;
        size_t payloadSize = length - 2;
        // C0 to CF are frame headers except for C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditions).
        bool isSof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (isSof && !haveSize) {
            if (payloadSize < 5)
                return false;
            // Byte 0 is the sample precision; height comes before width. The bytes 04 38 07 80
            // mean 1080 high and 1920 wide.
            info.height = uint32_t(payload[1]) << 8 | payload[2];
            info.width = uint32_t(payload[3]) << 8 | payload[4];
            haveSize = true;
        } else if (marker == 0xE1 && !info.hasExifTime && payloadSize >= 6
            && std::string_view(reinterpret_cast<const char *>(payload), 6)
                == std::string_view("Exif\0\0", 6)) {
            // A failure leaves hasExifTime false, so a later Exif segment gets its turn; the
            // picture itself is still accepted.
            info.hasExifTime = exifTime(payload + 6, payloadSize - 6, info.exifTimeMs);
        }
        // pos still stands on the length field, so adding the length leads straight to the next
        // marker.
        pos += length;
    }
    return haveSize;
}

// The signature is followed by the header chunk: length at 8, name at 12, width at 16, height at
// 20. Those 24 bytes are all that is needed.
bool readPng(const unsigned char *data, size_t size, ImageInfo &info)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Reader be {data, size, true};
    uint32_t length, width, height;
    if (size < 24
        || std::char_traits<char>::compare(
               reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(signature), 8)
            != 0)
        return false;
    if (!be.u32(8, length) || length != 13
        || std::string_view(reinterpret_cast<const char *>(data) + 12, 4) != "IHDR")
        return false;
    // PNG limits both dimensions to 31 bits.
    if (!be.u32(16, width) || !be.u32(20, height) || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    info.width = width;
    info.height = height;
    return true;
}

bool readGif(const unsigned char *data, size_t size, ImageInfo &info)
{
    // The view is cut to the bytes present, because the size is tested only afterwards.
    std::string_view head(reinterpret_cast<const char *>(data), size < 6 ? size : 6);
    if (size < 10 || (head != "GIF87a" && head != "GIF89a"))
        return false;
    Reader le {data, size, false};
    return le.u16(6, info.width) && le.u16(8, info.height);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so that the leap day falls at the end; January and February
    // belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; the formula then gives the days before that
    // month. The unsigned wrap of the -3 cancels out in the addition.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

bool parseExifDateTime(std::string_view text, int64_t &ms)
{
    // Exactly "dddd:dd:dd dd:dd:dd"; a NUL terminator after it is the caller's business.
    static const char shape[] = "dddd:dd:dd dd:dd:dd";
    if (text.size() != 19)
        return false;
    for (size_t i = 0; i < 19; i++) {
        char c = text[i];
        if (shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i])
            return false;
    }
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = 0; i < n; i++)
            v = v * 10 + (text[at + i] - '0');
        return v;
    };
    int year = num(0, 4), month = num(5, 2), day = num(8, 2);
    int hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes monthDays. Second 60 is allowed for a leap
    // second and runs into the next minute.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60)
        return false;
    int last = monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
    if (day > last)
        return false;
    int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The text names no time zone, so the fields are counted as if they were UTC: "1970:01:02
    // 00:00:01" gives 86401000. ms is written only on success.
    ms = ((days * 24 + hour) * 60 + minute) * 60000 + int64_t(second) * 1000;
    return true;
}

// Picks the format by the leading bytes, not by a declared type. These tests are only a first
// choice; the PNG and GIF readers check the full signature themselves.
bool readImageInfo(std::string_view bytes, ImageInfo &info)
{
    info = ImageInfo();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t size = bytes.size();
    bool ok = false;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        info.mimeType = "image/jpeg";
        ok = readJpeg(data, size, info);
    } else if (size >= 8 && data[0] == 0x89 && data[1] == 'P') {
        info.mimeType = "image/png";
        ok = readPng(data, size, info);
    } else if (size >= 6 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F') {
        info.mimeType = "image/gif";
        ok = readGif(data, size, info);
    }
    // A picture with a zero side is refused too. The reset also clears the media type, which was
    // set before the headers were read.
    if (!ok || info.width == 0 || info.height == 0) {
        info = ImageInfo();
        return false;
    }
    return true;
}

} // namespace albumd
