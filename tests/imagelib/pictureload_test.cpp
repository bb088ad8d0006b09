// Picture loading and picture information over files of every format made by the reference
// tools: the suffix rules, the datatypes and Reggae paths, the format names, the clipboard, the
// loaders' messages, GetPictureInfo with each flag set, IsPictureFile and the type name.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/clipboard/clipboard.h"
#include "platform/dos/dos.h"
#include "platform/reggae/reggae.h"
#include "tests/support/picturefiles.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

// Makes a set of picture files once for the suite, then loads or examines them through the library
// and compares pixels, names, messages and file data with what went into them. SetUpTestSuite
// walks kMade and fills g_files; the tests find a file by its name and its source pixels through a
// pointer to a member of Files. The current format name, MultimediaBase and the primary clip are
// shared by the process, so SetUp and TearDown reset them around a test. A test that closes the
// library early must also null MultimediaBase, because TearDown closes whatever it holds.
const ULONG kPict = 0x70696374; // 'pict'

// The files every test reads, made once.
struct Files {
    TempDir dir;
    TestPixels colours = distinctColours(5, 3);
    TestPixels many = distinctColours(8, 5); // 40 colours: an 8-bit palette
    TestPixels alpha = withAlpha(distinctColours(5, 3));
    TestPixels grey = greyLevels(5, 3);
    TestPixels truecolour = rampColours(20, 15); // 300 colours: a 24-bit Sun Raster file
    std::string path(const std::string &name) const { return dir.file(name); }
};
// Made in SetUpTestSuite and deleted in TearDownTestSuite. A pointer outside the fixture is needed
// because gtest builds a new fixture object for each test, while the files are written once.
Files *g_files = nullptr;

struct Made {
    const char *name;
    PictureKind kind;
    // A pointer to member lets these tables be filled before a Files object exists;
    // g_files->*pixels picks the pixels later.
    const TestPixels Files::*pixels;
};

// kind decides what is written and name decides the suffix. Where the two disagree, as in png.jpg,
// the tests see whether a function went by the name or the content.
const Made kMade[] = {
    {"rgb.png", PictureKind::PngRGB, &Files::colours},
    {"rgba.png", PictureKind::PngRGBA, &Files::alpha},
    {"palette.png", PictureKind::PngPalette, &Files::many},
    {"grey.png", PictureKind::PngGrey, &Files::grey},
    {"photo.jpg", PictureKind::Jpeg, &Files::colours},
    {"photo.jpeg", PictureKind::Jpeg, &Files::colours},
    {"photo.JPG", PictureKind::Jpeg, &Files::colours},
    {"picture.gif", PictureKind::Gif, &Files::many},
    {"picture.tif", PictureKind::Tiff, &Files::colours},
    {"picture.webp", PictureKind::WebP, &Files::colours},
    {"alpha.webp", PictureKind::WebPAlpha, &Files::alpha},
    {"photo.heic", PictureKind::Heif, &Files::alpha},
    {"x.ras", PictureKind::SunRaster, &Files::colours},
    {"x.RAS24", PictureKind::SunRaster, &Files::truecolour},
    {"png.jpg", PictureKind::PngRGB, &Files::colours}, // a ".jpg" that is really a PNG
    {"a.jpg.png", PictureKind::Jpeg, &Files::colours}, // a JPEG that the suffix misses
    {".ras", PictureKind::SunRaster, &Files::colours}, // too short for the loaders
    {"j", PictureKind::PngRGB, &Files::colours},       // names of 1 to 3 characters
    {"pg", PictureKind::PngRGB, &Files::colours},
    {"jpg", PictureKind::PngRGB, &Files::colours},
};

// Assumes rows without padding. The length is given outright because pixel data may contain zero
// bytes, and the cast widens the product before the first multiplication.
std::string pixelsOf(const struct Picture *picture)
{
    const struct Image *image = picture->image;
    return std::string(
        (const char *)image->data, (size_t)image->width * image->height * GetBytesPerPixel(image));
}

// The expected image bytes of pixels in the picture's format (ARGB32 or RGB24).
std::string expectedBytes(const TestPixels &pixels, ULONG format, bool keepAlpha = true)
{
    // Bytes run alpha, red, green, blue, and a cast to char keeps the low eight bits. 0x80102030
    // becomes 80 10 20 30 in ARGB32, FF 10 20 30 without keepAlpha, and 10 20 30 in RGB24.
    std::string out;
    for (int y = 0; y < pixels.height; y++) {
        for (int x = 0; x < pixels.width; x++) {
            uint32_t argb = pixels.argb(x, y);
            if (format == PIXFMT_ARGB32)
                out += (char)(keepAlpha ? argb >> 24 : 255);
            out += (char)(argb >> 16);
            out += (char)(argb >> 8);
            out += (char)argb;
        }
    }
    return out;
}

// JPEG pixels as djpeg decodes them, in the picture's format.
std::string djpegBytes(const std::string &path, ULONG format)
{
    std::string ppm;
    // JPEG loses detail, so the source pixels cannot serve as the reference; djpeg's decoding of
    // the same file does. The program must be installed for that.
    EXPECT_EQ(runProcess({"djpeg", "-ppm", path}, &ppm), 0);
    int w = 0, h = 0, maxval = 0, consumed = 0;
    // %n stores how far the header reached and does not count towards the 3. One white-space byte
    // follows the maximum value: after the ten bytes of "P6 5 3 255" the pixels start at offset
    // 11.
    EXPECT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed), 3);
    std::string rgb = ppm.substr((size_t)consumed + 1);
    if (format == PIXFMT_RGB24)
        return rgb;
    std::string out;
    // RGB triples get an opaque alpha byte in front; i + 2 < size leaves out an incomplete triple
    // at the end.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out += std::string(1, (char)255) + rgb.substr(i, 3);
    return out;
}

class PictureLoading : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitImageLibrary(0, nullptr);
        g_files = new Files;
        for (const Made &m : kMade)
            ASSERT_TRUE(makePicture(g_files->path(m.name), m.kind, g_files->*m.pixels)) << m.name;
        // Text under four names: the suffix promises nothing, promises a JPEG in small or capital
        // letters, or .jpg merely stands in the middle. None of them may load.
        g_files->dir.write("notes.txt", "A text file, not a picture at all.\n");
        g_files->dir.write("text.jpg", "A text file named as a JPEG.\n");
        g_files->dir.write("TEXT.JPG", "A text file named as a JPEG in capitals.\n");
        g_files->dir.write("text.jpg.png", "A text file with two suffixes.\n");
    }
    static void TearDownTestSuite()
    {
        delete g_files;
        g_files = nullptr;
    }
    void SetUp() override
    {
        AssignPath("T", g_files->dir.path().c_str());
        MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
        ASSERT_NE(MultimediaBase, nullptr);
        // A marker: a load that does not set the name leaves "before" standing, so a test can tell
        // the two apart.
        SetFormatName("before");
    }
    void TearDown() override
    {
        // Null after a test that closed the library itself, so it is not closed twice.
        CloseLibrary(MultimediaBase);
        MultimediaBase = nullptr;
        // A clip left behind would be loaded by a later test that passes a null name.
        ClearClip(PRIMARY_CLIP);
    }
    static std::string path(const std::string &name) { return g_files->path(name); }
};

// Loads with standard output captured.
struct Loaded {
    // Owned: the destructor frees it, also when a loop goes on by continue or an ASSERT returns
    // early. A copy would free it twice, so load fills a Loaded through a pointer.
    struct Picture *picture = nullptr;
    std::string printed;
    ~Loaded() { FreePicture(picture); }
};

void load(Loaded *out, struct Picture *(*loader)(CONST_STRPTR), const std::string &path)
{
    // The capture encloses the loader call alone, so printed holds nothing but the loader's
    // messages. gtest allows one capture of standard output at a time, hence it has to end before
    // the next load.
    testing::internal::CaptureStdout();
    out->picture = loader(path.c_str());
    out->printed = testing::internal::GetCapturedStdout();
}

struct LoadCase {
    const char *name;
    const char *formatName; // of the ARGB load
    const TestPixels Files::*pixels;
    bool viaDjpeg; // JPEG: compare with djpeg's pixels
    // When false, alpha is expected to be 255; it has no effect on rows checked through djpeg.
    bool keepsAlpha;
    bool rgbToo; // LoadPictureRGB reads it as well (there is no Reggae step)
};

TEST_F(PictureLoading, EveryFormatLoadsAsARGBAndRGBWithItsFormatName)
{
    const LoadCase cases[] = {
        {"rgb.png", "PNG", &Files::colours, false, false, true},
        {"rgba.png", "PNG", &Files::alpha, false, true, true},
        {"palette.png", "PNG", &Files::many, false, false, true},
        {"grey.png", "PNG", &Files::grey, false, false, true},
        {"photo.jpg", "JPEG", &Files::colours, true, false, true},
        {"photo.JPG", "JPEG", &Files::colours, true, false, true},
        {"photo.jpeg", "JPEG", &Files::colours, true, false, true}, // "JFIF" from the datatype
        {"picture.gif", "GIF", &Files::many, false, false, true},
        {"picture.tif", "TIFF", &Files::colours, false, false, true},
        {"picture.webp", "WebP", &Files::colours, false, false, true},
        {"alpha.webp", "WebP", &Files::alpha, false, true, true},
        {"x.ras", "Sun Raster", &Files::colours, false, false, false}, // depth 8: ARGB only
        {"x.RAS24", "Sun Raster", &Files::truecolour, false, false, true},
        {"png.jpg", "PNG", &Files::colours, false, false, true},
        {"a.jpg.png", "JPEG", &Files::colours, true, false, true},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TestPixels &pixels = g_files->*c.pixels;
        for (ULONG format : {PIXFMT_ARGB32, PIXFMT_RGB24}) {
            Loaded loaded;
            load(&loaded, format == PIXFMT_ARGB32 ? LoadPictureARGB : LoadPictureRGB, path(c.name));
            // x.ras is the row that stops here: the RGB loader has to refuse it.
            if (format == PIXFMT_RGB24 && !c.rgbToo) {
                EXPECT_EQ(loaded.picture, nullptr);
                continue;
            }
            ASSERT_NE(loaded.picture, nullptr);
            EXPECT_EQ(loaded.printed, "");
            const struct Picture *picture = loaded.picture;
            EXPECT_EQ(picture->image->format, format);
            EXPECT_EQ(picture->image->width, pixels.width);
            EXPECT_EQ(picture->image->height, pixels.height);
            EXPECT_STREQ(picture->fileName, path(c.name).c_str());
            ASSERT_NE(picture->formatName, nullptr);
            EXPECT_STREQ(picture->formatName, c.formatName);
            std::string expected = c.viaDjpeg ? djpegBytes(path(c.name), format)
                                              : expectedBytes(pixels, format, c.keepsAlpha);
            EXPECT_EQ(pixelsOf(picture), expected);
        }
    }
}

TEST_F(PictureLoading, HeifComesThroughReggaeForARGBOnly)
{
    Loaded argb;
    load(&argb, LoadPictureARGB, path("photo.heic"));
    ASSERT_NE(argb.picture, nullptr);
    EXPECT_EQ(argb.picture->image->format, PIXFMT_ARGB32);
    EXPECT_EQ(argb.picture->image->width, 5);
    // Reggae names no format: the picture takes the name that was current.
    EXPECT_STREQ(argb.picture->formatName, "before");
    std::string got = pixelsOf(argb.picture);
    std::string want = expectedBytes(g_files->alpha, PIXFMT_ARGB32);
    ASSERT_EQ(got.size(), want.size());
    // Every fourth byte is alpha and must match exactly; the colour bytes may be off by 2, which
    // allows for lossy coding.
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR((UBYTE)got[i], (UBYTE)want[i], i % 4 == 0 ? 0 : 2) << i;

    Loaded rgb;
    load(&rgb, LoadPictureRGB, path("photo.heic"));
    EXPECT_EQ(rgb.picture, nullptr);
    // Called directly, Reggae does deliver RGB24, so the refusal above comes from LoadPictureRGB
    // having no Reggae step.
    struct Picture *direct = LoadReggaePicture(path("photo.heic").c_str(), PIXFMT_RGB24);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->image->format, PIXFMT_RGB24);
    EXPECT_NEAR((UBYTE)pixelsOf(direct)[3], (UBYTE)want[5], 2); // pixel 1's red
    FreePicture(direct);
    EXPECT_EQ(LoadReggaePicture(path("photo.heic").c_str(), PIXFMT_GREY8), nullptr);

    // Without the open library Reggae cannot read the file, and no other step of the loader knows
    // HEIF, so the load must fail.
    CloseLibrary(MultimediaBase);
    MultimediaBase = nullptr;
    Loaded without;
    load(&without, LoadPictureARGB, path("photo.heic"));
    EXPECT_EQ(without.picture, nullptr);
}

TEST_F(PictureLoading, SuffixesAreTestedOnlyOnNamesLongEnough)
{
    // A JPEG-named file that nothing reads still leaves the JPEG loader's name behind; a name
    // that only contains ".jpg" leaves the name alone.
    for (const char *name : {"text.jpg", "TEXT.JPG"}) {
        SetFormatName("before");
        EXPECT_EQ(LoadPictureARGB(path(name).c_str()), nullptr);
        EXPECT_STREQ(GetFormatName(), "JPEG") << name;
        // Set again for the second loader, since the first has left JPEG behind.
        SetFormatName("before");
        EXPECT_EQ(LoadPictureRGB(path(name).c_str()), nullptr);
        EXPECT_STREQ(GetFormatName(), "JPEG") << name;
    }
    SetFormatName("before");
    EXPECT_EQ(LoadPictureARGB(path("text.jpg.png").c_str()), nullptr);
    EXPECT_STREQ(GetFormatName(), "before");
    EXPECT_EQ(LoadPictureRGB(path("notes.txt").c_str()), nullptr);
    EXPECT_STREQ(GetFormatName(), "before");

    // Bare names: 1 to 3 characters never reach the ".jpg" test, and ".ras" alone is not
    // Sun Raster to the loaders (the datatypes do not read it either).
    char here[4096];
    // The short names must be passed without a directory, since a full path would make them long
    // enough for the suffix test. The old directory is noted first because chdir acts on the whole
    // process.
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(g_files->dir.path().c_str()), 0);
    for (const char *name : {"j", "pg", "jpg"}) {
        SetFormatName("before");
        struct Picture *picture = LoadPictureARGB(name);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_STREQ(picture->formatName, "PNG") << name;
        EXPECT_STREQ(picture->fileName, name);
        FreePicture(picture);
    }
    SetFormatName("before");
    EXPECT_EQ(LoadPictureARGB(".ras"), nullptr);
    EXPECT_EQ(LoadPictureRGB(".ras"), nullptr);
    EXPECT_STREQ(GetFormatName(), "before");
    // IsPictureFile goes by the suffix here and says yes to a file that both loaders refused.
    EXPECT_EQ(IsPictureFile(".ras"), 1);
    EXPECT_EQ(chdir(here), 0);
}

TEST_F(PictureLoading, PalettePicturesAsARGBAreOpaqueWithTheRegistersColours)
{
    for (const char *name : {"palette.png", "picture.gif", "grey.png"}) {
        SCOPED_TRACE(name);
        // Tests the datatype step by itself, without the suffix rules and the naming that
        // LoadPictureARGB adds.
        struct Picture *picture = LoadDatatypePicture(path(name).c_str(), PIXFMT_ARGB32);
        ASSERT_NE(picture, nullptr);
        const TestPixels &pixels = strcmp(name, "grey.png") == 0 ? g_files->grey : g_files->many;
        EXPECT_EQ(pixelsOf(picture), expectedBytes(pixels, PIXFMT_ARGB32));
        EXPECT_EQ(picture->fileName, nullptr); // left to the calling loader
        EXPECT_EQ(picture->formatName, nullptr);
        FreePicture(picture);
    }
    // The datatype step refuses a grey target, and it does not read Sun Raster, which therefore
    // depends on a loader of its own.
    EXPECT_EQ(LoadDatatypePicture(path("rgb.png").c_str(), PIXFMT_GREY8), nullptr);
    EXPECT_EQ(LoadDatatypePicture(path("x.ras").c_str(), PIXFMT_ARGB32), nullptr);
}

TEST_F(PictureLoading, TheDatatypeLoadersMessagesAppearWhereTheyAreDue)
{
    // A PNG cut inside its pixels: the header is read, the five attributes are not.
    std::string whole = readHostFile(path("rgb.png"));
    // 40 x 30 pixels make the file long enough that half of it still holds the complete header and
    // part of the pixels.
    TestPixels big = distinctColours(40, 30);
    std::string large = g_files->dir.file("large.png");
    ASSERT_TRUE(makePicture(large, PictureKind::PngRGB, big));
    std::string cut = readHostFile(large);
    std::string cutPath = g_files->dir.write("cut.png", cut.substr(0, cut.size() / 2));
    Loaded damaged;
    load(&damaged, LoadPictureARGB, cutPath);
    EXPECT_EQ(damaged.picture, nullptr);
    EXPECT_EQ(damaged.printed, "[FILE]: Error in datatype\n");

    // A palette picture wider than any bitmap can be: the one-row bitmap cannot be had.
    TestPixels wide = distinctColours(16385, 1);
    // Repaints the row in two colours, since 16385 different ones would not fit a palette. i / 3
    // is the pixel number: bytes 0 to 2 become 10, bytes 3 to 5 become 200, and so on.
    for (size_t i = 0; i < wide.rgb.size(); i++)
        wide.rgb[i] = (UBYTE)(i / 3 % 2 ? 200 : 10);
    std::string widePath = g_files->dir.file("wide.png");
    ASSERT_TRUE(makePicture(widePath, PictureKind::PngPalette, wide));
    Loaded tooWide;
    load(&tooWide, LoadPictureRGB, widePath);
    EXPECT_EQ(tooWide.picture, nullptr);
    EXPECT_EQ(tooWide.printed, "[FILE]: Can't allocate temporary bitmap\n");

    // Files no datatype knows, missing files and sound pictures print nothing.
    for (const char *name : {"notes.txt", "missing.png", "rgb.png", "photo.heic"}) {
        Loaded quiet;
        load(&quiet, LoadPictureARGB, path(name));
        EXPECT_EQ(quiet.printed, "") << name;
    }
}

TEST_F(PictureLoading, TheClipboardGivesAPictureNamedClipboardWithoutFormatName)
{
    // A null name stands for the clipboard, which is empty at this point. The load helper takes a
    // std::string and cannot pass null, so the output is captured by hand.
    testing::internal::CaptureStdout();
    struct Picture *none = LoadPictureARGB(nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(printed, "Failed!\n");

    std::string png = readHostFile(path("rgba.png"));
    ASSERT_TRUE(WriteClip(PRIMARY_CLIP, png.data(), (ULONG)png.size()));
    for (ULONG format : {PIXFMT_ARGB32, PIXFMT_RGB24}) {
        struct Picture *picture
            = format == PIXFMT_ARGB32 ? LoadPictureARGB(nullptr) : LoadPictureRGB(nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_STREQ(picture->fileName, "Clipboard");
        EXPECT_EQ(picture->formatName, nullptr);
        EXPECT_EQ(pixelsOf(picture), expectedBytes(g_files->alpha, format));
        FreePicture(picture);
    }
    // The load set the current name, although the pictures themselves carry none.
    EXPECT_STREQ(GetFormatName(), "PNG");
}

TEST_F(PictureLoading, GreyPicturesAverageTheColours)
{
    for (const char *name : {"rgb.png", "photo.jpg"}) {
        SCOPED_TRACE(name);
        struct Picture *grey = LoadPictureGrey(path(name).c_str());
        struct Picture *rgb = LoadPictureRGB(path(name).c_str());
        ASSERT_NE(grey, nullptr);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(grey->image->format, PIXFMT_GREY8);
        EXPECT_STREQ(grey->fileName, path(name).c_str());
        EXPECT_EQ(grey->formatName, nullptr);
        const UBYTE *c = rgb->image->data;
        // 15 is 5 x 3 pixels. The integer division drops the remainder: 10, 20 and 41 give 71 / 3
        // = 23.
        for (int i = 0; i < 15; i++)
            EXPECT_EQ(grey->image->data[i], (c[i * 3] + c[i * 3 + 1] + c[i * 3 + 2]) / 3) << i;
        FreePicture(grey);
        FreePicture(rgb);
    }
    EXPECT_EQ(LoadPictureGrey(nullptr), nullptr);
    EXPECT_EQ(LoadPictureGrey(path("notes.txt").c_str()), nullptr);
}

struct InfoCase {
    const char *name;
    const char *datatype; // type name with PICINFO_USE_DATATYPES
    const char *reggae;   // type name without
    // kPict where the file was recognised as a picture on that route, 0 where it was not; without
    // datatypes just photo.heic has it.
    ULONG groupWithDatatypes, groupWithout;
    LONG width, height; // with PICINFO_GET_SIZE
};

TEST_F(PictureLoading, PictureInformationWithEachFlagSet)
{
    const InfoCase cases[] = {
        {"rgb.png", "PNG", "Unknown", kPict, 0, 5, 3},
        {"rgba.png", "PNG", "Unknown", kPict, 0, 5, 3},
        {"palette.png", "PNG", "Unknown", kPict, 0, 8, 5},
        {"grey.png", "PNG", "Unknown", kPict, 0, 5, 3},
        {"photo.jpg", "JPEG", "Unknown", kPict, 0, 5, 3},
        {"photo.JPG", "JPEG", "Unknown", kPict, 0, 5, 3},
        {"a.jpg.png", "JPEG", "Unknown", kPict, 0, 5, 3},
        {"png.jpg", "PNG", "Unknown", kPict, 0, 5, 3},
        {"picture.gif", "GIF", "Unknown", kPict, 0, 8, 5},
        {"picture.tif", "TIFF", "Unknown", kPict, 0, 5, 3},
        {"picture.webp", "WebP", "Unknown", kPict, 0, 5, 3},
        {"alpha.webp", "WebP", "Unknown", kPict, 0, 5, 3},
        {"photo.heic", "HEIC", "HEIC", kPict, kPict, 5, 3},
        {"x.ras", "Unknown", "Unknown", 0, 0, 0, 0}, // no reader of Sun Raster sizes
        {".ras", "Unknown", "Unknown", 0, 0, 0, 0},
        {"notes.txt", "Unknown", "Unknown", 0, 0, 0, 0},
    };
    for (const InfoCase &c : cases) {
        for (ULONG flags = 0; flags < 4; flags++) {
            SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
            struct PictureInfo *info = GetPictureInfo(path(c.name).c_str(), flags);
            ASSERT_NE(info, nullptr);
            bool datatypes = flags & PICINFO_USE_DATATYPES;
            EXPECT_STREQ(info->typeName, datatypes ? c.datatype : c.reggae);
            EXPECT_EQ(info->groupId, datatypes ? c.groupWithDatatypes : c.groupWithout);
            bool size = flags & PICINFO_GET_SIZE;
            // The size does not depend on the datatypes flag: rgb.png with PICINFO_GET_SIZE alone
            // is Unknown and still 5 x 3.
            EXPECT_EQ(info->width, size ? c.width : 0);
            EXPECT_EQ(info->height, size ? c.height : 0);
            // Size and date are checked against what dos itself reports, and the size once more
            // against the host's file. The lock is given back before the next turn takes one.
            BPTR lock = Lock(path(c.name).c_str(), SHARED_LOCK);
            struct FileInfoBlock fib;
            ASSERT_TRUE(Examine(lock, &fib));
            UnLock(lock);
            EXPECT_EQ(info->fileSize, (ULONG)fib.fib_Size);
            EXPECT_EQ(info->fileSize, readHostFile(path(c.name)).size());
            EXPECT_EQ(info->days, fib.fib_Date.ds_Days);
            EXPECT_EQ(info->minute, fib.fib_Date.ds_Minute);
            EXPECT_EQ(info->tick, fib.fib_Date.ds_Tick);
            FreePictureInfo(info);
        }
    }
    // A missing file gives no record at all, unlike a file of unknown type such as notes.txt,
    // which gives one named Unknown.
    for (ULONG flags = 0; flags < 4; flags++)
        EXPECT_EQ(GetPictureInfo(path("missing.png").c_str(), flags), nullptr);
    FreePictureInfo(nullptr);

    // Without multimedia.class a HEIF file is not known at all.
    CloseLibrary(MultimediaBase);
    MultimediaBase = nullptr;
    struct PictureInfo *info = GetPictureInfo(path("photo.heic").c_str(), 3);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->typeName, "Unknown");
    EXPECT_EQ(info->groupId, 0u);
    EXPECT_EQ(info->width, 0);
    FreePictureInfo(info);
}

TEST_F(PictureLoading, TypeNamesAndWhatIsAPicture)
{
    char name[16];
    struct {
        const char *file, *type;
    } types[] = {{"rgb.png", "PNG"}, {"photo.jpg", "JPEG"}, {"photo.heic", "Unknown"},
        {"notes.txt", "Unknown"}, {"picture.webp", "WebP"}};
    for (const auto &t : types) {
        // 1 means that the file was there, not that its type was found: notes.txt gives 1 with
        // Unknown, missing.png gives 0.
        EXPECT_EQ(GetPictureTypeName(path(t.file).c_str(), name), 1);
        EXPECT_STREQ(name, t.type);
    }
    EXPECT_EQ(GetPictureTypeName(path("missing.png").c_str(), name), 0);

    // Half a HEIF file still counts as a picture, so the start of the file is enough for
    // recognition.
    std::string cutHeif = readHostFile(path("photo.heic"));
    g_files->dir.write("cut.heic", cutHeif.substr(0, cutHeif.size() / 2));
    struct {
        const char *file;
        LONG picture;
    } pictures[] = {{"rgb.png", 1}, {"picture.tif", 1}, {"photo.heic", 1}, {"cut.heic", 1},
        {"notes.txt", 0}, {"text.jpg", 0}, {"x.ras", 1}, {"x.RAS24", 1}, {"missing.ras", 1},
        {"missing.ras32", 1}, {"missing.png", 0}};
    // The Sun Raster suffix decides by itself, even for missing.ras, which does not exist. A .jpg
    // suffix does not: text.jpg is refused for its content.
    for (const auto &p : pictures)
        EXPECT_EQ(IsPictureFile(path(p.file).c_str()), p.picture) << p.file;
    CloseLibrary(MultimediaBase);
    MultimediaBase = nullptr;
    EXPECT_EQ(IsPictureFile(path("photo.heic").c_str()), 0);
}

// LoadPictureARGB's picture, fitted as the upload fits it: ResampleImage to FitIntoBox's size
// when it is larger than the box. A Picture with its names, or NULL.
struct Picture *loadThenFit(CONST_STRPTR path, LONG boxWidth, LONG boxHeight)
{
    struct Picture *picture = LoadPictureARGB(path);
    // Null and pictures that already fit go back unchanged; a side equal to the box counts as
    // fitting.
    if (!picture || (picture->image->width <= boxWidth && picture->image->height <= boxHeight))
        return picture;
    LONG width = 0, height = 0;
    FitIntoBox(picture->image->width, picture->image->height, boxWidth, boxHeight, &width, &height);
    struct Image *fitted = ResampleImage(picture->image, width, height, FILTER_LANCZOS3);
    // Freed after resampling, which reads it. Just the image is replaced, so the names in the
    // record survive. The new image may be null, and the test checks for that.
    FreeImage(picture->image);
    picture->image = fitted;
    return picture;
}

TEST_F(PictureLoading, FittedPicturesAreTheLoadedPicturesResampled)
{
    // Every file, also those the JPEG loader refuses by content (png.jpg, text.jpg) or never
    // sees (photo.jpeg, a.jpg.png), in boxes that shrink both sides, one side, or none.
    std::vector<std::string> names;
    for (const Made &m : kMade)
        names.push_back(m.name);
    for (const char *other : {"notes.txt", "text.jpg", "TEXT.JPG", "missing.jpg", "missing.png"})
        names.push_back(other);
    const struct {
        LONG width, height;
    } boxes[] = {{2, 2}, {3, 100}, {100, 2}, {5, 3}, {100, 100}};
    for (const std::string &name : names)
        for (const auto &box : boxes) {
            SCOPED_TRACE(
                name + " in " + std::to_string(box.width) + " x " + std::to_string(box.height));
            // Both routes start from the same marker, so the name each leaves behind can be
            // compared, also after a failed load.
            SetFormatName("before");
            struct Picture *expected = loadThenFit(path(name).c_str(), box.width, box.height);
            // Copied into a string, as the next SetFormatName changes the current name.
            std::string expectedName = GetFormatName();
            SetFormatName("before");
            struct Picture *fitted
                = LoadPictureFitted(path(name).c_str(), box.width, box.height, FILTER_LANCZOS3);
            EXPECT_EQ(GetFormatName(), expectedName);
            ASSERT_EQ(fitted == nullptr, expected == nullptr);
            if (fitted) {
                ASSERT_NE(expected->image, nullptr);
                EXPECT_EQ(fitted->image->format, PIXFMT_ARGB32);
                EXPECT_EQ(fitted->image->width, expected->image->width);
                EXPECT_EQ(fitted->image->height, expected->image->height);
                // Exact equality: whatever way LoadPictureFitted takes, its result may not differ
                // from loading in full and resampling afterwards.
                EXPECT_EQ(pixelsOf(fitted), pixelsOf(expected));
                EXPECT_STREQ(fitted->fileName, expected->fileName);
                EXPECT_STREQ(fitted->formatName, expected->formatName);
            }
            FreePicture(fitted);
            FreePicture(expected);
        }
}

TEST_F(PictureLoading, RemoveFileDeletesThroughDos)
{
    std::string doomed = g_files->dir.write("doomed.png", "x");
    // Nonzero means success. access then asks the host whether the file is really gone, and a
    // second removal finds nothing and returns 0.
    EXPECT_NE(RemoveFile(doomed.c_str()), 0);
    EXPECT_EQ(access(doomed.c_str(), F_OK), -1);
    EXPECT_EQ(RemoveFile(doomed.c_str()), 0);
}

} // namespace
