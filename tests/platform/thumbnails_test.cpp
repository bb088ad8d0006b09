// thumbnails.class over a private thumbnail cache filled at test time with PNGs written by
// libpng: entries found with their pixels and the file's size, the URI spelling, the choice of
// folder, every PNG kind a writer may use, and entries that must be refused.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/exec/exec.h"
#include "platform/thumbnails/thumbnails.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"
#include "thumbnails_private.h"

namespace {

// Keyword and value pairs in the order in which they are written to the file.
typedef std::vector<std::pair<std::string, std::string>> Texts;

// A PNG as a writer of the cache might make it: rows already in the file's sample layout.
struct PngSpec {
    png_uint_32 width = 2, height = 2;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // One byte vector per row, packed as PNG packs it, with the leftmost pixel in the high bits. A
    // row of 2 pixels takes 6 bytes as 8-bit RGB, 12 as 16-bit RGB and a single byte at 1 or 2
    // bits per pixel.
    std::vector<std::vector<UBYTE>> rows;
    std::vector<png_color> palette;
    std::vector<UBYTE> paletteAlpha;
    Texts texts;             // before the image data
    Texts textsAfter;        // after it, as iTXt
    bool compressed = false; // texts before the image as zTXt
};

// Hands the texts to libpng as chunks of one kind. png_set_text copies the strings into the info
// structure, so the local array may go when this returns.
void setTexts(png_structp png, png_infop info, const Texts &texts, int compression)
{
    std::vector<png_text> items(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        items[i].compression = compression;
        items[i].key = (png_charp)texts[i].first.c_str();
        items[i].text = (png_charp)texts[i].second.c_str();
        items[i].text_length = texts[i].second.size();
        items[i].lang = nullptr;
        items[i].lang_key = nullptr;
    }
    if (!items.empty())
        png_set_text(png, info, items.data(), (int)items.size());
}

// Writes the spec as a PNG file and tells whether all of it reached the file. The spec must hold
// as many rows as its height, because png_write_image takes that many row pointers.
bool writePng(const std::string &path, const PngSpec &spec)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // With no error handlers given, libpng reports a failure by jumping back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A second info structure, for the chunks that png_write_end puts after the image data.
    png_infop end = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    for (const std::vector<UBYTE> &row : spec.rows)
        rows.push_back((png_bytep)row.data());
    // The row pointers are collected before this point, so a jump back here finds them complete
    // and they are released by the normal return. The end info is destroyed first because that
    // call still needs the write structure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_info_struct(png, &end);
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
        spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), (int)spec.palette.size());
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), (int)spec.paletteAlpha.size(), nullptr);
    // These go into the info that png_write_info writes, so they land before the image data. The
    // ones set on the end info below are written behind it.
    setTexts(png, info, spec.texts,
        spec.compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE);
    png_write_info(png, info);
    if (spec.interlaced)
        png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    setTexts(png, end, spec.textsAfter, PNG_ITXT_COMPRESSION_NONE);
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show only here.
    return fclose(file) == 0;
}

// 2 x 2 RGB: red, green / blue, white.
PngSpec smallRgb()
{
    PngSpec spec;
    spec.rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
    return spec;
}
const std::vector<UBYTE> kSmallRgbPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// One thumbnail's values as the loader reads them.
struct Read {
    // The -1 lets a test tell a value that was never stored from a stored 0.
    LONG width = -1, height = -1, fileWidth = -1, fileHeight = -1;
    std::vector<UBYTE> pixels;
};

// Copies everything out of the thumbnail, so the result may still be used after FreeThumbnail.
Read readThumbnail(struct Thumbnail *thumbnail)
{
    Read r;
    UBYTE *pixels = nullptr;
    ReadThumbnail(thumbnail, THUMBA_Width, &r.width, THUMBA_Height, &r.height, THUMBA_Pixels,
        &pixels, THUMBA_FileWidth, &r.fileWidth, THUMBA_FileHeight, &r.fileHeight);
    // The pixels are 3 bytes each with no padding between rows: a 2 x 2 thumbnail gives 12 bytes.
    if (pixels && r.width > 0 && r.height > 0)
        r.pixels.assign(pixels, pixels + (size_t)r.width * r.height * 3);
    return r;
}

// Gives each test a private cache with a normal and a large folder, and files to look up in it. A
// test makes a file, plants an entry whose texts match that file, and then asks for the thumbnail
// through make. The file has to exist before its entry is planted, since the entry records the
// file's modification time.
class ThumbnailCache : public ::testing::Test {
protected:
    // Declared before the settings, because the cache setting takes its path from this folder when
    // it is constructed.
    TempDir dir;
    Setting cacheSetting {"XDG_CACHE_HOME", dir.file("cache").c_str()};
    Setting homeSetting {"HOME", getenv("HOME")}; // as it is, put back when a test changed it
    std::string cache;

    void SetUp() override
    {
        cache = dir.file("cache/thumbnails");
        // mkdir makes one level at a time, so parents come before their children.
        makeFolder(dir.file("cache"));
        makeFolder(cache);
        makeFolder(cache + "/normal");
        makeFolder(cache + "/large");
    }

    // ASSERT returns only from this function: a failure is recorded, but the calling test goes on.
    static void makeFolder(const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }

    // A file of the browsed folder, not a picture.
    std::string makeFile(const std::string &name)
    {
        return dir.write("files/" + name, "plain text, no picture\n");
    }

    static time_t mtimeOf(const std::string &path)
    {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mtime;
    }

    // The URI spelled out for paths whose bytes need no escaping (the test folder's).
    static std::string plainUri(const std::string &path) { return "file://" + path; }

    // The text chunks that make an entry current for the file.
    static Texts currentTexts(const std::string &path)
    {
        // The size is larger than the 2 x 2 pixels the tests usually plant, so a test can tell the
        // picture's own size from the thumbnail's.
        return {{"Thumb::URI", plainUri(path)},
            {"Thumb::MTime", std::to_string((long long)mtimeOf(path))},
            {"Thumb::Image::Width", "640"}, {"Thumb::Image::Height", "480"}, {"Software", "test"}};
    }

    // The entry's name depends on the URI alone, so the same file has the same name in both size
    // folders.
    std::string entryPath(const std::string &size, const std::string &uri)
    {
        return cache + "/" + size + "/" + thumbnailCacheName(uri);
    }

    // Writes the entry of the file into one folder and returns the entry's path.
    std::string plant(const std::string &size, const std::string &file, PngSpec spec)
    {
        // Texts are filled in only when the spec has none in either place. A test that wants an
        // incomplete or late set of texts just supplies its own, and they are left as they are.
        if (spec.texts.empty() && spec.textsAfter.empty())
            spec.texts = currentTexts(file);
        std::string path = entryPath(size, plainUri(file));
        EXPECT_TRUE(writePng(path, spec));
        return path;
    }

    // The default tile is within 128 in both directions, so the normal folder is the preferred one
    // unless a test asks for larger tiles.
    static struct Thumbnail *make(
        const std::string &file, LONG tileWidth = 120, LONG tileHeight = 90)
    {
        return MakeThumbnail(file.c_str(), THUMBA_TileWidth, tileWidth, THUMBA_TileHeight,
            tileHeight, THUMBA_Reserved, 0);
    }
};

// The file is plain text, so the pixels can only come from the planted entry, and 640 x 480 only
// from its texts.
TEST_F(ThumbnailCache, CurrentEntryGivesItsPixelsAndTheFilesSize)
{
    std::string file = makeFile("notes.txt");
    plant("normal", file, smallRgb());
    struct Thumbnail *thumbnail = make(file);
    ASSERT_NE(thumbnail, nullptr);
    Read r = readThumbnail(thumbnail);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.pixels, kSmallRgbPixels);
    EXPECT_EQ(r.fileWidth, 640);
    EXPECT_EQ(r.fileHeight, 480);
    FreeThumbnail(thumbnail);
}

TEST_F(ThumbnailCache, FileSizeIsZeroWhenTheEntryDoesNotTellIt)
{
    // Absent, empty, not a number, negative, zero, followed by other text, and too large for 32
    // bits. Each gives a size of 0, and the thumbnail itself is still accepted.
    const char *values[] = {nullptr, "", "abc", "-5", "0", "12x", "99999999999"};
    for (const char *value : values) {
        SCOPED_TRACE(value ? value : "(absent)");
        std::string file = makeFile("size.txt");
        PngSpec spec = smallRgb();
        // The height is left out in every round, so its result is 0 throughout. The time is read
        // after makeFile has written the file again, which keeps the entry current.
        spec.texts = {{"Thumb::URI", plainUri(file)},
            {"Thumb::MTime", std::to_string((long long)mtimeOf(file))}};
        if (value)
            spec.texts.push_back({"Thumb::Image::Width", value});
        plant("normal", file, spec);
        struct Thumbnail *thumbnail = make(file);
        ASSERT_NE(thumbnail, nullptr);
        Read r = readThumbnail(thumbnail);
        EXPECT_EQ(r.fileWidth, 0);
        EXPECT_EQ(r.fileHeight, 0);
        FreeThumbnail(thumbnail);
    }
}

TEST_F(ThumbnailCache, ReadingStoresOnlyWhatIsAskedFor)
{
    std::string file = makeFile("notes.txt");
    plant("normal", file, smallRgb());
    // No tags at all is a valid request: the tile size is optional.
    struct Thumbnail *thumbnail = MakeThumbnailA(file.c_str(), nullptr);
    ASSERT_NE(thumbnail, nullptr);
    LONG width = -1;
    // An unknown tag is passed over and a null destination is skipped, while the width between
    // them is still stored.
    ReadThumbnail(thumbnail, TAG_USER + 4, 0, THUMBA_Width, &width, THUMBA_Height, 0);
    EXPECT_EQ(width, 2);
    ReadThumbnailA(thumbnail, nullptr);
    // A null thumbnail stores nothing, and a null or empty file name below gives no thumbnail.
    ReadThumbnail(nullptr, THUMBA_Width, &width);
    FreeThumbnail(thumbnail);
    FreeThumbnail(nullptr);
    EXPECT_EQ(MakeThumbnailA(nullptr, nullptr), nullptr);
    EXPECT_EQ(MakeThumbnailA("", nullptr), nullptr);
}

// Every way an entry may fail to be this file's current thumbnail, or be hostile.
TEST_F(ThumbnailCache, EntriesThatAreNotCurrentOrNotSafeAreRefused)
{
    // Helpers of the table: write the entry, then spoil it.
    auto entry = [this](const std::string &file) { return entryPath("normal", plainUri(file)); };
    // Starts from an entry that would be accepted and lets the caller change one thing, so that a
    // refusal can be put down to that change.
    auto writeWith = [this](const std::string &file, const std::function<void(PngSpec &)> &edit) {
        PngSpec spec = smallRgb();
        spec.texts = currentTexts(file);
        edit(spec);
        plant("normal", file, spec);
    };
    auto replaceText = [](PngSpec &spec, const std::string &key, const std::string &value) {
        for (auto &text : spec.texts)
            if (text.first == key)
                text.second = value;
    };
    auto dropText = [](PngSpec &spec, const std::string &key) {
        // The index steps back after an erase so that the entry which moved into the gap is looked
        // at too. At index 0 it wraps around, and the loop's increment brings it back to 0.
        for (size_t i = 0; i < spec.texts.size(); i++)
            if (spec.texts[i].first == key)
                spec.texts.erase(spec.texts.begin() + (long)i--);
    };
    // Writes a valid entry first and then changes its bytes in place, for damage that libpng would
    // not write itself.
    auto rewrite = [&](const std::string &file, const std::function<void(std::string &)> &edit) {
        writeWith(file, [](PngSpec &) {});
        std::string bytes = readHostFile(entry(file));
        edit(bytes);
        // dir.write takes a path inside the test folder, so the folder's own path and the slash
        // after it are cut off.
        dir.write(entry(file).substr(dir.path().size() + 1), bytes);
    };
    struct Case {
        const char *name;
        // Puts the spoiled entry in place for a file that already exists.
        std::function<void(const std::string &file)> plant;
    };
    // The first case plants nothing, which shows that a file without an entry has no thumbnail.
    std::vector<Case> cases = {
        {"no entry", [](const std::string &) {}},
        {"MTime one second off",
            [&](const std::string &file) {
                // One second is enough to refuse the entry: the recorded time must equal the
                // file's, not merely be close to it or newer.
                writeWith(file, [&](PngSpec &s) {
                    replaceText(s, "Thumb::MTime", std::to_string((long long)mtimeOf(file) + 1));
                });
            }},
        {"MTime with trailing text",
            [&](const std::string &file) {
                // A parser such as strtoll would read the right time both here and with the
                // leading space below, so the text must be compared more strictly than that.
                writeWith(file, [&](PngSpec &s) {
                    replaceText(s, "Thumb::MTime", std::to_string((long long)mtimeOf(file)) + "x");
                });
            }},
        {"MTime with a leading space",
            [&](const std::string &file) {
                writeWith(file, [&](PngSpec &s) {
                    replaceText(s, "Thumb::MTime", " " + std::to_string((long long)mtimeOf(file)));
                });
            }},
        {"MTime empty",
            [&](const std::string &file) {
                writeWith(file, [&](PngSpec &s) { replaceText(s, "Thumb::MTime", ""); });
            }},
        {"MTime missing",
            [&](const std::string &file) {
                writeWith(file, [&](PngSpec &s) { dropText(s, "Thumb::MTime"); });
            }},
        {"URI of another file",
            [&](const std::string &file) {
                // The entry lies under the right name for this file and only its text names
                // another one, so finding the name is not enough.
                writeWith(file, [&](PngSpec &s) {
                    replaceText(s, "Thumb::URI", plainUri(dir.file("files/other.txt")));
                });
            }},
        {"URI missing",
            [&](const std::string &file) {
                writeWith(file, [&](PngSpec &s) { dropText(s, "Thumb::URI"); });
            }},
        {"a second, different URI",
            [&](const std::string &file) {
                // The first URI, before the image, is right and the second comes after the pixels.
                // The entry can therefore be judged only once the end of the PNG has been read.
                writeWith(file, [&](PngSpec &s) {
                    s.textsAfter = {{"Thumb::URI", plainUri(dir.file("files/other.txt"))}};
                });
            }},
        {"file changed after the thumbnail was made",
            [&](const std::string &file) {
                writeWith(file, [](PngSpec &) {});
                // Sets the file's time after its entry was written, so the recorded time no longer
                // matches.
                struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
                ASSERT_EQ(utimes(file.c_str(), times), 0);
            }},
        {"truncated in the image data",
            [&](const std::string &file) {
                // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the checksum
                // and the last 4 data bytes of the image chunk. In the next case, 30 bytes end
                // inside the checksum of the header chunk, which runs from byte 29 to 33.
                rewrite(file, [](std::string &b) { b.resize(b.size() - 20); });
            }},
        {"truncated in the header",
            [&](const std::string &file) { rewrite(file, [](std::string &b) { b.resize(30); }); }},
        {"only the signature",
            [&](const std::string &file) { rewrite(file, [](std::string &b) { b.resize(8); }); }},
        {"empty file",
            [&](const std::string &file) { rewrite(file, [](std::string &b) { b.clear(); }); }},
        {"not a PNG",
            [&](const std::string &file) {
                dir.write(entry(file).substr(dir.path().size() + 1), "GIF89a not a png");
            }},
        {"damaged image data",
            [&](const std::string &file) {
                rewrite(file, [](std::string &b) {
                    // Behind the chunk's name come 2 bytes of zlib header, so offset 6 is the
                    // first byte of packed data. Changing it also makes the chunk's checksum
                    // wrong.
                    size_t at = b.find("IDAT");
                    ASSERT_NE(at, std::string::npos);
                    b[at + 6] ^= 0x55;
                });
            }},
        {"wider than the limit",
            [&](const std::string &file) {
                // The height stays at 1, so the width alone is over the limit. The widest accepted
                // entry is among the kinds tested further down.
                writeWith(file, [](PngSpec &s) {
                    s.width = THUMBNAIL_MAX_SIZE + 1;
                    s.height = 1;
                    s.rows = {std::vector<UBYTE>((size_t)s.width * 3, 128)};
                });
            }},
        {"taller than the limit",
            [&](const std::string &file) {
                writeWith(file, [](PngSpec &s) {
                    s.width = 1;
                    s.height = THUMBNAIL_MAX_SIZE + 1;
                    s.rows.assign(s.height, std::vector<UBYTE>(3, 128));
                });
            }},
        {"a link to a current entry",
            [&](const std::string &file) {
                std::string elsewhere = dir.file("elsewhere.png");
                // The link's target is a complete and current entry, so the only reason to refuse
                // it is that it is a link.
                PngSpec spec = smallRgb();
                spec.texts = currentTexts(file);
                ASSERT_TRUE(writePng(elsewhere, spec));
                ASSERT_EQ(symlink(elsewhere.c_str(), entry(file).c_str()), 0);
            }},
        {"a folder", [&](const std::string &file) { makeFolder(entry(file)); }},
        {"a named pipe",
            [&](const std::string &file) { ASSERT_EQ(mkfifo(entry(file).c_str(), 0600), 0); }},
        {"owned by another user",
            [&](const std::string &file) {
                writeWith(file, [](PngSpec &) {});
                // Only root can give the entry to another user. The entry is otherwise current, so
                // its owner is then the one thing wrong with it.
                if (geteuid() == 0)
                    ASSERT_EQ(chown(entry(file).c_str(), 65534, 65534), 0);
                else
                    unlink(entry(file).c_str()); // cannot give a file away: refused as missing
            }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case, so no entry left by an earlier case can be found.
        std::string file = makeFile("refused" + std::to_string(n++) + ".txt");
        c.plant(file);
        struct Thumbnail *thumbnail = make(file);
        EXPECT_EQ(thumbnail, nullptr);
        // Does nothing when the entry was refused, and releases the thumbnail if the expectation
        // above failed.
        FreeThumbnail(thumbnail);
    }
}

TEST_F(ThumbnailCache, EntryOfAFileThatIsGoneIsNotUsed)
{
    // The entry is planted while the file exists, since its time is needed for the texts.
    // Afterwards there is no file left to compare that time with.
    std::string file = makeFile("gone.txt");
    plant("normal", file, smallRgb());
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(make(file), nullptr);
}

// Every PNG kind a cache writer may use comes out as 8-bit RGB, alpha laid onto the matte.
TEST_F(ThumbnailCache, EveryPngKindComesOutAsRgb)
{
    const UBYTE m = 0xD9; // THUMBNAIL_MATTE's grey
    struct Kind {
        const char *name;
        PngSpec spec;
        std::vector<UBYTE> pixels;
    };
    // Each block lists the rows as written and the RGB bytes expected back. Anything a block does
    // not set keeps the spec's default of 2 x 2 pixels, 8 bits and RGB.
    std::vector<Kind> kinds;
    {
        Kind k {"palette of 2 bits with a transparent entry", {}, {}};
        k.spec.colourType = PNG_COLOR_TYPE_PALETTE;
        k.spec.bitDepth = 2;
        k.spec.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        k.spec.paletteAlpha = {255, 255, 255, 0};
        // 0x10 is 00 01 in its top four bits and 0xB0 is 10 11; the low four bits are padding. The
        // last palette entry has alpha 0, so the matte shows there in place of white.
        k.spec.rows = {{0x10}, {0xB0}}; // indices 0 1 / 2 3
        k.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, m, m, m};
        kinds.push_back(k);
    }
    {
        Kind k {"grey of 1 bit", {}, {}};
        k.spec.colourType = PNG_COLOR_TYPE_GRAY;
        k.spec.bitDepth = 1;
        // The top two bits are the pixels: 0x80 is white then black, 0x40 black then white.
        k.spec.rows = {{0x80}, {0x40}};
        k.pixels = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255};
        kinds.push_back(k);
    }
    {
        Kind k {"grey with alpha", {}, {}};
        k.spec.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // Pairs of grey and alpha. The 200 with alpha 0 vanishes completely and leaves the plain
        // matte.
        k.spec.rows = {{100, 255, 200, 0}, {0, 128, 255, 255}};
        // 0 at alpha 128 over 217: (217 * 127 + 127) / 255 = 108.
        k.pixels = {100, 100, 100, m, m, m, 108, 108, 108, 255, 255, 255};
        kinds.push_back(k);
    }
    {
        Kind k {"RGB of 16 bits", {}, {}};
        k.spec.bitDepth = 16;
        // Two bytes per sample, high byte first. The expected values equal the high bytes, as
        // 0x8000 becomes 128 and 0x1234 becomes 0x12.
        k.spec.rows = {{0xFF, 0xFF, 0, 0, 0x80, 0x00, 0, 0, 0, 0, 0, 0},
            {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
        k.pixels = {255, 0, 128, 0, 0, 0, 0x12, 0x56, 0x9A, 255, 255, 255};
        kinds.push_back(k);
    }
    {
        Kind k {"RGBA", {}, {}};
        k.spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        // The half transparent blue has 0 in red and green, which mix with the matte to 108 as in
        // the grey case, while its blue comes out as 236.
        k.spec.rows = {{255, 0, 0, 255, 0, 255, 0, 0}, {0, 0, 255, 128, 10, 20, 30, 255}};
        // 255 at alpha 128 over 217: (255 * 128 + 217 * 127 + 127) / 255 = 236.
        k.pixels = {255, 0, 0, m, m, m, 108, 108, 236, 10, 20, 30};
        kinds.push_back(k);
    }
    {
        Kind k {"interlaced RGB", smallRgb(), kSmallRgbPixels};
        k.spec.interlaced = true;
        kinds.push_back(k);
    }
    {
        Kind k {"compressed text", smallRgb(), kSmallRgbPixels};
        // The flag covers every text before the image, including the URI and time added in the
        // loop below, so these must be read from zTXt chunks as well.
        k.spec.compressed = true;
        kinds.push_back(k);
    }
    {
        // Text far larger than any thumbnail's is passed over, packed or not.
        Kind k {"compressed comment of 8 MB", smallRgb(), kSmallRgbPixels};
        k.spec.compressed = true;
        // Repeated letters pack down to a few kilobytes, so the size of the chunk in the file says
        // little about the size of its text.
        k.spec.texts = {{"Comment", std::string(8 * 1024 * 1024, 'a')}};
        kinds.push_back(k);
        // The list already holds a copy of the packed case, so the same variable can be changed
        // for the plain one.
        k.name = "plain comment of 1 MB";
        k.spec.compressed = false;
        k.spec.texts = {{"Comment", std::string(1024 * 1024, 'a')}};
        kinds.push_back(k);
    }
    {
        Kind k {"as wide as the limit", {}, std::vector<UBYTE>(THUMBNAIL_MAX_SIZE * 3, 77)};
        // Exactly at the limit, which is still accepted; one pixel more is refused in the table
        // above.
        k.spec.width = THUMBNAIL_MAX_SIZE;
        k.spec.height = 1;
        k.spec.rows = {std::vector<UBYTE>(THUMBNAIL_MAX_SIZE * 3, 77)};
        kinds.push_back(k);
    }
    int n = 0;
    for (Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        std::string file = makeFile("kind" + std::to_string(n++) + ".txt");
        Texts current = currentTexts(file);
        // The current texts go behind the kind's own, so the URI and the time must still be found
        // after a huge comment. As the list is then not empty, plant adds nothing.
        k.spec.texts.insert(k.spec.texts.end(), current.begin(), current.end());
        plant("normal", file, k.spec);
        struct Thumbnail *thumbnail = make(file);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(readThumbnail(thumbnail).pixels, k.pixels);
        FreeThumbnail(thumbnail);
    }
}

TEST_F(ThumbnailCache, TextAfterTheImageDataCounts)
{
    std::string file = makeFile("late.txt");
    PngSpec spec = smallRgb();
    // With texts after the image set, plant leaves the list before it empty, so the URI, the time
    // and the size all have to be found behind the pixels.
    spec.textsAfter = currentTexts(file);
    plant("normal", file, spec);
    struct Thumbnail *thumbnail = make(file);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(readThumbnail(thumbnail).fileWidth, 640);
    FreeThumbnail(thumbnail);
}

TEST(ThumbnailUri, IsSpelledAsTheFileManagersSpellIt)
{
    // Some names are split into two literals because a hex escape takes in every hex digit that
    // follows: without the split, \x99 would run on into the "c" of "cie".
    struct Case {
        const char *path, *uri;
    } cases[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/a b/Zdj\xC4\x99"
         "cie.txt",
            "file:///a%20b/Zdj%C4%99cie.txt"},
        {"/\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1/\xE5\x86\x99\xE7\x9C\x9F",
            "file:///%CE%B1%CE%BB%CF%86%CE%B1/%E5%86%99%E7%9C%9F"},
        {"/kept/-_.!~*'()", "file:///kept/-_.!~*'()"},
        {"/kept/:@&=+$,", "file:///kept/:@&=+$,"},
        {"/escaped/#?%;[]\\^`{|}\"<>",
            "file:///escaped/%23%3F%25%3B%5B%5D%5C%5E%60%7B%7C%7D%22%3C%3E"},
        {"/bytes/\x01\n\x7F\xFF", "file:///bytes/%01%0A%7F%FF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thumbnailFileUri(c.path), c.uri) << c.path;
    // The standard's own example.
    EXPECT_EQ(thumbnailCacheName("file:///home/jens/photos/me.png"),
        "c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST_F(ThumbnailCache, NameWithSpacesAndLettersOfAnyLanguageIsFound)
{
    // The escaped form is written out by hand, so the loader's own spelling is checked against it.
    // The last name is not valid UTF-8 and is escaped byte by byte all the same.
    struct Case {
        const char *name, *escaped;
    } cases[] = {
        {"Zdj\xC4\x99"
         "cie z wakacji.txt",
            "Zdj%C4%99cie%20z%20wakacji.txt"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e.txt",
            "Gr%C3%BC%C3%9Fe.txt"},
        {"\xE5\x86\x99\xE7\x9C\x9F #1.txt", "%E5%86%99%E7%9C%9F%20%231.txt"},
        {"not utf-8 \xFF.txt", "not%20utf-8%20%FF.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.escaped);
        std::string file = makeFile(c.name);
        // The test folder's own path needs no escaping.
        std::string uri = "file://" + dir.file("files/") + c.escaped;
        PngSpec spec = smallRgb();
        // The texts are set here because currentTexts would put in the unescaped path, which is
        // not the URI of these names.
        spec.texts
            = {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string((long long)mtimeOf(file))}};
        // Written directly, since plant would also name the entry after the unescaped path.
        ASSERT_TRUE(writePng(entryPath("normal", uri), spec));
        struct Thumbnail *thumbnail = make(file);
        ASSERT_NE(thumbnail, nullptr);
        FreeThumbnail(thumbnail);
        // The same file named through a path that is not yet normalised.
        std::string roundabout = dir.file("files/./../files//") + c.name;
        // Without the dot, the step up and the doubled slash this is the same path, so it must
        // lead to the same URI and entry.
        thumbnail = make(roundabout);
        EXPECT_NE(thumbnail, nullptr);
        FreeThumbnail(thumbnail);
    }
}

TEST_F(ThumbnailCache, LargeIsPreferredForTilesAbove128)
{
    PngSpec normal = smallRgb();
    PngSpec large = smallRgb();
    // Different pixels in the large entry show which folder a thumbnail was read from.
    large.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    std::string both = makeFile("both.txt");
    plant("normal", both, normal);
    plant("large", both, large);
    std::string onlyNormal = makeFile("normal-only.txt");
    plant("normal", onlyNormal, normal);
    std::string onlyLarge = makeFile("large-only.txt");
    plant("large", onlyLarge, large);
    const std::vector<UBYTE> largePixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A tile of 128 x 128 still uses the normal folder, and one side above 128 is enough for the
    // large one, as 129 x 90 and 100 x 200 show. No size given counts as small. When the preferred
    // folder has no entry, the other one is used, in both directions.
    struct Case {
        std::string file;
        LONG tileWidth, tileHeight;
        bool fromLarge;
    } cases[] = {
        {both, 120, 90, false},
        {both, 128, 128, false},
        {both, 129, 90, true},
        {both, 100, 200, true},
        {both, 0, 0, false},
        {onlyNormal, 256, 256, false},
        {onlyLarge, 120, 90, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            c.file + " " + std::to_string(c.tileWidth) + "x" + std::to_string(c.tileHeight));
        struct Thumbnail *thumbnail = make(c.file, c.tileWidth, c.tileHeight);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(readThumbnail(thumbnail).pixels, c.fromLarge ? largePixels : kSmallRgbPixels);
        FreeThumbnail(thumbnail);
    }
}

TEST_F(ThumbnailCache, CacheIsUnderHomeWhenTheSettingIsUnsetOrRelative)
{
    // The entry is written only below this home folder, not into the fixture's own cache, so
    // finding it proves which folder was searched.
    std::string home = dir.file("home");
    makeFolder(home);
    makeFolder(home + "/.cache");
    makeFolder(home + "/.cache/thumbnails");
    makeFolder(home + "/.cache/thumbnails/normal");
    setenv("HOME", home.c_str(), 1);
    std::string file = makeFile("home.txt");
    PngSpec spec = smallRgb();
    spec.texts = currentTexts(file);
    ASSERT_TRUE(
        writePng(home + "/.cache/thumbnails/normal/" + thumbnailCacheName(plainUri(file)), spec));
    // Unset, empty and relative. In each case the cache below HOME is used, and the environment is
    // read anew for every thumbnail.
    const char *settings[] = {nullptr, "", "cache"};
    for (const char *setting : settings) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        if (setting)
            setenv("XDG_CACHE_HOME", setting, 1);
        else
            unsetenv("XDG_CACHE_HOME");
        struct Thumbnail *thumbnail = make(file);
        EXPECT_NE(thumbnail, nullptr);
        FreeThumbnail(thumbnail);
    }
    // With neither variable there is no place to look, and the request fails although the entry
    // still exists.
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    EXPECT_EQ(make(file), nullptr);
}

// The loaders of several browsers may ask at the same time.
TEST_F(ThumbnailCache, TasksMayAskAtTheSameTime)
{
    std::vector<std::string> files;
    for (int i = 0; i < 8; i++) {
        files.push_back(makeFile("shared" + std::to_string(i) + ".txt"));
        // The default tile prefers the normal folder, so the odd files are found only by falling
        // back to the large one and both ways of searching run side by side.
        plant(i % 2 ? "large" : "normal", files.back(), smallRgb());
    }
    std::atomic<int> found {0};
    std::vector<std::thread> tasks;
    // The files, the entries and the environment are all set up before the threads start and stay
    // unchanged while they run. Only the atomic counter is written by more than one thread.
    for (int t = 0; t < 4; t++)
        tasks.emplace_back([&] {
            for (int round = 0; round < 20; round++)
                for (const std::string &file : files) {
                    struct Thumbnail *thumbnail = make(file);
                    // The null test comes first, so a failed request is simply not counted and
                    // shows up in the total.
                    if (thumbnail && readThumbnail(thumbnail).pixels == kSmallRgbPixels)
                        found++;
                    FreeThumbnail(thumbnail);
                }
        });
    for (std::thread &task : tasks)
        task.join();
    // 4 threads times 20 rounds times 8 files makes 640 thumbnails, each with the right pixels.
    EXPECT_EQ(found.load(), 4 * 20 * 8);
}

// The version asked for is a minimum: 51 opens and 52 does not.
TEST(ThumbnailsClass, OpensAsVersion51UnlessHidden)
{
    Setting shown("KORVANEST_HIDE_LIBRARIES", nullptr);
    struct Library *base = OpenLibrary("thumbnails.class", 51);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->lib_Version, 51);
    CloseLibrary(base);
    EXPECT_EQ(OpenLibrary("thumbnails.class", 52), nullptr);
    // The list holds names separated by commas. It takes effect on the next open although the
    // class has been opened before, so the setting is not remembered from the first time.
    setenv("KORVANEST_HIDE_LIBRARIES", "png.library,thumbnails.class", 1);
    EXPECT_EQ(OpenLibrary("thumbnails.class", 51), nullptr);
}

} // namespace
