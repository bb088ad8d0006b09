// Picture datatypes over files made by the reference tools: attributes, pixels by rectangle,
// pens and colour registers, types from the first bytes, the clipboard, and damaged files.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/datatypes/datatypes.h"
#include "platform/dos/dos.h"
#include "tests/support/picturefiles.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

// Creates picture files with reference tools, opens them as datatype objects and compares
// attributes and pixels with the source pixels. make() writes the file, NewDTObject opens it, and
// readAttributes() and readARGB() fetch what is compared before DisposeDTObject ends the object.
// The attribute values are plain integers holding counts or pointers, and the pointers are used
// here only while the object exists. The remaining tests cover palettes, transparency, clipping at
// the edge, rejected and shortened files, and the clipboard as a source.
struct Attributes {
    IPTR registers = 0, numColors = 0, header = 0, bitmap = 0, alpha = 0;
    const struct BitMapHeader *bmh() const { return (const struct BitMapHeader *)header; }
};

// Returns how many of the five attributes were answered. The tests take 5 as a decoded picture and
// 1 as a picture with nothing but its header.
ULONG readAttributes(Object *obj, Attributes *a)
{
    return GetDTAttrs(obj, PDTA_CRegs, &a->registers, PDTA_NumColors, &a->numColors,
        PDTA_BitMapHeader, &a->header, PDTA_BitMap, &a->bitmap, PDTA_AlphaChannel, &a->alpha);
}

CONST_STRPTR typeName(Object *obj)
{
    IPTR type = 0;
    if (GetDTAttrs(obj, DTA_DataType, &type) != 1 || !type)
        return "<none>";
    return ((struct DataType *)type)->dtn_Header->dth_Name;
}

// With the default TAG_IGNORE the GID_PICTURE value after it is skipped, so no group is asked for.
// Passing DTA_GroupID as the group turns the same call into a filtered one.
std::string obtainedName(const std::string &path, Tag group = TAG_IGNORE)
{
    BPTR lock = Lock(path.c_str(), SHARED_LOCK);
    if (!lock)
        return "<no lock>";
    struct DataType *type = ObtainDataType(DTST_FILE, (APTR)lock, group, GID_PICTURE);
    // The name is copied into a string because the type it belongs to is released before the
    // return.
    std::string name = type ? type->dtn_Header->dth_Name : "<none>";
    if (type) {
        EXPECT_EQ(type->dtn_Header->dth_GroupID, GID_PICTURE);
    }
    ReleaseDataType(type);
    UnLock(lock);
    return name;
}

// The whole picture as A, R, G, B bytes through PDTM_READPIXELARRAY.
std::vector<UBYTE> readARGB(Object *obj, ULONG width, ULONG height)
{
    std::vector<UBYTE> out((size_t)width * height * 4);
    // The modulo is the length of an output row in bytes, here width * 4, while the returned count
    // is in pixels.
    IPTR count = DoMethod(
        obj, PDTM_READPIXELARRAY, out.data(), PBPAFMT_ARGB, width * 4, 0, 0, width, height);
    EXPECT_EQ(count, (IPTR)width * height);
    return out;
}

uint32_t wordAt(const std::vector<UBYTE> &argb, size_t i)
{
    // Packs four bytes as 0xAARRGGBB, the layout that TestPixels::argb() is compared in.
    const UBYTE *p = &argb[i * 4];
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// JPEG pixels as djpeg decodes them: the same library, so exactly the same.
TestPixels djpegPixels(const std::string &path)
{
    std::string ppm;
    EXPECT_EQ(runProcess({"djpeg", "-ppm", path}, &ppm), 0);
    TestPixels p;
    int maxval = 0, consumed = 0;
    // %n stores the offset reached but is not counted in the result, so three numbers give 3. One
    // whitespace byte separates the maximum value from the binary pixels, hence the + 1 below.
    EXPECT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &consumed), 3);
    p.rgb.assign(ppm.begin() + consumed + 1, ppm.end());
    return p;
}

class Datatypes : public ::testing::Test {
protected:
    void SetUp() override { AssignPath("T", temp.path().c_str()); }
    std::string make(const std::string &name, PictureKind kind, const TestPixels &pixels)
    {
        std::string path = temp.file(name);
        // A failed creation is recorded, but the path is still returned, so the test goes on and
        // may fail again when it opens the file.
        EXPECT_TRUE(makePicture(path, kind, pixels)) << name;
        return path;
    }
    TempDir temp;
};

struct FormatCase {
    const char *file;
    PictureKind kind;
    TestPixels pixels;
    const char *name;
    UBYTE depth;
    ULONG numColors; // of palette pictures
};

TEST_F(Datatypes, EveryFormatGivesItsSizeDepthNameAndPixels)
{
    // The sizes decide the palette depths. 5 x 3 gives 15 colours, which fit in 4 bits. 8 x 5
    // gives 40, which need 6 bits: PNG has no palette depth between 4 and 8 and so uses 8, while
    // GIF uses 6 and rounds its table up to 64 entries.
    TestPixels colours = distinctColours(5, 3), many = distinctColours(8, 5);
    TestPixels alpha = withAlpha(colours), grey = greyLevels(5, 3);
    const FormatCase cases[] = {
        {"rgb.png", PictureKind::PngRGB, colours, "PNG", 24, 0},
        {"rgba.png", PictureKind::PngRGBA, alpha, "PNG", 32, 0},
        {"palette4.png", PictureKind::PngPalette, colours, "PNG", 4, 15},
        {"palette8.png", PictureKind::PngPalette, many, "PNG", 8, 40},
        {"grey.png", PictureKind::PngGrey, grey, "PNG", 8, 256},
        {"picture.gif", PictureKind::Gif, many, "GIF", 6, 64},
        {"picture.tif", PictureKind::Tiff, colours, "TIFF", 24, 0},
        {"picture.webp", PictureKind::WebP, colours, "WebP", 24, 0},
        {"alpha.webp", PictureKind::WebPAlpha, alpha, "WebP", 32, 0},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = make(c.file, c.kind, c.pixels);
        EXPECT_EQ(obtainedName(path), c.name);
        Object *obj = NewDTObject((APTR)path.c_str(), DTA_GroupID, GID_PICTURE);
        ASSERT_NE(obj, nullptr);
        EXPECT_STREQ(typeName(obj), c.name);
        Attributes a;
        // All five attributes must be answered even for pictures without alpha; their alpha value
        // is then 0.
        ASSERT_EQ(readAttributes(obj, &a), 5u);
        EXPECT_EQ(a.bmh()->bmh_Width, (ULONG)c.pixels.width);
        EXPECT_EQ(a.bmh()->bmh_Height, (ULONG)c.pixels.height);
        EXPECT_EQ(a.bmh()->bmh_Depth, c.depth);
        EXPECT_EQ(a.alpha != 0, c.depth == 32);
        // The colour count is compared for depths up to 8 only, so the 0 in the true-colour cases
        // is a filler.
        if (c.depth <= 8) {
            EXPECT_EQ(a.numColors, c.numColors);
        }
        std::vector<UBYTE> argb = readARGB(obj, a.bmh()->bmh_Width, a.bmh()->bmh_Height);
        // The index runs row by row, so the remainder by the width is x and the quotient is y.
        for (int i = 0; i < c.pixels.width * c.pixels.height; i++)
            ASSERT_EQ(wordAt(argb, i), c.pixels.argb(i % c.pixels.width, i / c.pixels.width))
                << "pixel " << i;
        DisposeDTObject(obj);
    }
}

TEST_F(Datatypes, JpegIsJfifAndDecodesAsDjpegDoes)
{
    std::string path = make("photo.jpg", PictureKind::Jpeg, distinctColours(9, 7));
    TestPixels expected = djpegPixels(path);
    EXPECT_EQ(obtainedName(path), "JFIF");
    Object *obj = NewDTObject((APTR)path.c_str());
    ASSERT_NE(obj, nullptr);
    Attributes a;
    ASSERT_EQ(readAttributes(obj, &a), 5u);
    EXPECT_EQ(a.bmh()->bmh_Depth, 24);
    EXPECT_EQ(a.alpha, 0u);
    std::vector<UBYTE> rgb(9 * 7 * 3);
    // 27 is the row length of 9 pixels at 3 bytes, and 63 is the 9 x 7 pixels delivered.
    EXPECT_EQ(DoMethod(obj, PDTM_READPIXELARRAY, rgb.data(), PBPAFMT_RGB, 27, 0, 0, 9, 7), 63u);
    EXPECT_EQ(rgb, expected.rgb);
    DisposeDTObject(obj);
}

TEST_F(Datatypes, TiffAlphaIsStraightAgain)
{
    TestPixels alpha = withAlpha(distinctColours(5, 3));
    std::string path = make("alpha.tif", PictureKind::TiffAlpha, alpha);
    Object *obj = NewDTObject((APTR)path.c_str());
    ASSERT_NE(obj, nullptr);
    Attributes a;
    ASSERT_EQ(readAttributes(obj, &a), 5u);
    EXPECT_EQ(a.bmh()->bmh_Depth, 32);
    std::vector<UBYTE> argb = readARGB(obj, 5, 3);
    for (int i = 0; i < 15; i++) {
        uint32_t want = alpha.argb(i % 5, i / 5), got = wordAt(argb, i);
        ASSERT_EQ(got >> 24, want >> 24) << i;
        // libtiff hands out premultiplied colours; undoing that rounds by up to 255 / 2a.
        int a8 = (int)(want >> 24), slack = a8 ? 255 / (2 * a8) + 1 : 0;
        // Alpha must match exactly, but colours get some slack: at alpha 51 it is 255 / 102 + 1 =
        // 3, and at 255 it is 1. At alpha 0 premultiplying has wiped out the colour, so the loop
        // is skipped.
        for (int shift = 0; shift < 24 && a8; shift += 8)
            EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(want >> shift & 0xFF), slack) << i;
    }
    DisposeDTObject(obj);
}

TEST_F(Datatypes, PalettePicturesGivePensInTheBitmapAndTopBytesInTheRegisters)
{
    TestPixels colours = distinctColours(8, 5);
    for (PictureKind kind : {PictureKind::PngPalette, PictureKind::Gif}) {
        std::string path = make(kind == PictureKind::Gif ? "p.gif" : "p.png", kind, colours);
        Object *obj = NewDTObject((APTR)path.c_str());
        ASSERT_NE(obj, nullptr);
        Attributes a;
        ASSERT_EQ(readAttributes(obj, &a), 5u);
        const ULONG *registers = (const ULONG *)a.registers;
        struct RastPort rp, scratch;
        InitRastPort(&rp);
        InitRastPort(&scratch);
        // ReadPixelLine8 reads through a RastPort, so the picture's bitmap is attached to one. The
        // second RastPort is the scratch one that the call takes.
        rp.BitMap = (struct BitMap *)a.bitmap;
        std::vector<UBYTE> pens(16);
        for (int y = 0; y < 5; y++) {
            ASSERT_EQ(ReadPixelLine8(&rp, 0, y, 8, pens.data(), &scratch), 8);
            for (int x = 0; x < 8; x++) {
                UBYTE pen = pens[(size_t)x];
                // This must stop the test before the pen is used as an index, since a pen past the
                // last colour would read beyond the registers.
                ASSERT_LT(pen, a.numColors);
                // A pen owns three registers in a row, for red, green and blue, and the top byte
                // of each is the 8-bit value. A red register of 0x12121212 contributes 0x120000.
                uint32_t rgb = (registers[pen * 3] & 0xFF000000u) >> 8
                    | (registers[pen * 3 + 1] & 0xFF000000u) >> 16 | registers[pen * 3 + 2] >> 24;
                EXPECT_EQ(rgb, colours.argb(x, y) & 0xFFFFFF) << x << "," << y;
                // Each register repeats its 8-bit value through all 32 bits.
                EXPECT_EQ(registers[pen * 3] & 0xFFFFFF, (registers[pen * 3] >> 24) * 0x010101u);
            }
        }
        DisposeDTObject(obj);
    }
}

TEST_F(Datatypes, TransparentColoursComeAsAlpha)
{
    TestPixels colours = distinctColours(5, 3);
    std::string path = make("t.gif", PictureKind::GifTransparent, colours);
    Object *obj = NewDTObject((APTR)path.c_str());
    ASSERT_NE(obj, nullptr);
    Attributes a;
    ASSERT_EQ(readAttributes(obj, &a), 5u);
    // The transparent entry lifts the GIF from its palette depth to 32.
    EXPECT_EQ(a.bmh()->bmh_Depth, 32);
    EXPECT_NE(a.alpha, 0u);
    std::vector<UBYTE> argb = readARGB(obj, 5, 3);
    // Only the alpha of the first pixel is checked, as its colour is of no account once it is
    // transparent. The other 14 pixels must match in full.
    EXPECT_EQ(wordAt(argb, 0) >> 24, 0u);
    for (int i = 1; i < 15; i++)
        EXPECT_EQ(wordAt(argb, i), colours.argb(i % 5, i / 5)) << i;
    DisposeDTObject(obj);
}

TEST_F(Datatypes, PixelRectanglesFollowTheModuloAndStopAtThePictureEdge)
{
    TestPixels colours = distinctColours(5, 3);
    for (PictureKind kind : {PictureKind::PngRGB, PictureKind::PngPalette}) {
        std::string path = make("r.png", kind, colours);
        Object *obj = NewDTObject((APTR)path.c_str());
        ASSERT_NE(obj, nullptr);
        // Three RGB pixels need 9 bytes, so a modulo of 20 leaves a gap after each row. The 0xEE
        // fill shows which bytes the call has touched.
        const int mod = 20;
        std::vector<UBYTE> out(mod * 3, 0xEE);
        // Three columns from x 3 (two inside), two rows from y 1.
        EXPECT_EQ(DoMethod(obj, PDTM_READPIXELARRAY, out.data(), PBPAFMT_RGB, mod, 3, 1, 3, 2), 4u);
        // The picture is 5 x 3, so columns 3 and 4 of rows 1 and 2 lie inside and column 5 does
        // not, which makes 4 pixels out of the 6 asked for.
        for (int row = 0; row < 2; row++) {
            for (int col = 0; col < 2; col++) {
                uint32_t want = colours.argb(3 + col, 1 + row);
                const UBYTE *p = &out[(size_t)row * mod + col * 3];
                EXPECT_EQ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2], want & 0xFFFFFF);
            }
            EXPECT_EQ(out[(size_t)row * mod + 6], 0xEE); // the column outside stays
        }
        // Byte 40 starts a third output row, which a request for two rows must not reach.
        EXPECT_EQ(out[2 * mod], 0xEE);
        // Row 3 is just below the last row, 2, so nothing is copied. The next call uses a pixel
        // format that is refused in the same way.
        EXPECT_EQ(DoMethod(obj, PDTM_READPIXELARRAY, out.data(), PBPAFMT_RGB, mod, 0, 3, 1, 1), 0u);
        EXPECT_EQ(DoMethod(obj, PDTM_READPIXELARRAY, out.data(), (IPTR)7, mod, 0, 0, 1, 1), 0u);
        DisposeDTObject(obj);
    }
}

TEST_F(Datatypes, FilesNoDecoderKnowsGiveNoObjectAndNoType)
{
    std::string text = temp.write("notes.txt", "just some text\n");
    std::string empty = temp.write("empty.png", "");
    std::string heif = make("p.heic", PictureKind::Heif, distinctColours(4, 4));
    std::string png = make("p.png", PictureKind::PngRGB, distinctColours(4, 4));
    // Besides the unsuitable files, the list holds a path that does not exist and a directory.
    for (const std::string &path : {text, empty, heif, temp.file("missing.png"), temp.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(NewDTObject((APTR)path.c_str(), DTA_GroupID, GID_PICTURE), nullptr);
        std::string name = obtainedName(path);
        // A missing file already fails at the lock, while a file that can be locked has to fail at
        // the type.
        EXPECT_TRUE(name == "<none>" || name == "<no lock>") << name;
    }
    // The PNG itself is valid, so the null here comes from asking for a group other than pictures.
    EXPECT_EQ(NewDTObject((APTR)png.c_str(), DTA_GroupID, MAKE_ID('t', 'e', 'x', 't')), nullptr);
    EXPECT_EQ(NewDTObjectA(nullptr, nullptr), nullptr);
    BPTR lock = Lock(png.c_str(), SHARED_LOCK);
    EXPECT_EQ(
        ObtainDataType(DTST_FILE, (APTR)lock, DTA_GroupID, MAKE_ID('t', 'e', 'x', 't')), nullptr);
    // The same lock that serves as a file source must not be accepted when the source is given as
    // the clipboard.
    EXPECT_EQ(ObtainDataType(DTST_CLIPBOARD, (APTR)lock), nullptr);
    UnLock(lock);
}

TEST_F(Datatypes, FilesCutShortKeepAtMostTheirHeader)
{
    TestPixels colours = distinctColours(40, 30);
    enum Outcome { NoObject, HeaderOnly, Decodes };
    struct Case {
        const char *file;
        PictureKind kind;
        Outcome outcome;
    } cases[] = {
        {"cut.png", PictureKind::PngRGB, HeaderOnly}, {"cut.gif", PictureKind::Gif, HeaderOnly},
        {"cut.webp", PictureKind::WebP, HeaderOnly},
        {"cut.tif", PictureKind::Tiff, NoObject}, // pamtotiff writes the directory last
        {"cut.jpg", PictureKind::Jpeg, Decodes},  // libjpeg fills the rows that are missing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // make() leaves the complete file at this path. It is read back and then overwritten with
        // its first two thirds under the same name.
        std::string whole = readHostFile(make(c.file, c.kind, colours));
        std::string path = temp.write(c.file, whole.substr(0, whole.size() * 2 / 3));
        Object *obj = NewDTObject((APTR)path.c_str());
        if (c.outcome == NoObject) {
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_NE(obj, nullptr);
        Attributes a;
        // The single attribute that remains is the header, which is why the width can still be
        // read on the next line.
        EXPECT_EQ(readAttributes(obj, &a), c.outcome == Decodes ? 5u : 1u);
        EXPECT_EQ(a.bmh()->bmh_Width, 40u);
        std::vector<UBYTE> out(40 * 30 * 4);
        // 160 is 40 pixels at 4 bytes each. A decoded picture delivers all 40 x 30 = 1200 pixels,
        // while one with just its header delivers none.
        EXPECT_EQ(DoMethod(obj, PDTM_READPIXELARRAY, out.data(), PBPAFMT_ARGB, 160, 0, 0, 40, 30),
            c.outcome == Decodes ? 1200u : 0u);
        DisposeDTObject(obj);
    }
}

TEST_F(Datatypes, TheClipboardsUnitZeroIsReadAsAPicture)
{
    // The temporary directory is new, so unit 0 holds no clip yet and there is nothing to open.
    Object *none = NewDTObject(nullptr, DTA_SourceType, DTST_CLIPBOARD);
    EXPECT_EQ(none, nullptr);
    TestPixels colours = distinctColours(3, 2);
    std::string png = readHostFile(make("clip.png", PictureKind::PngRGB, colours));
    ASSERT_TRUE(WriteClip(PRIMARY_CLIP, png.data(), (ULONG)png.size()));
    // The name is null because the source type alone selects the clipboard. The clip holds the
    // bytes of the PNG file unchanged, so the type is found as it would be for a file.
    Object *obj = NewDTObject(nullptr, DTA_SourceType, DTST_CLIPBOARD, DTA_GroupID, GID_PICTURE);
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(typeName(obj), "PNG");
    std::vector<UBYTE> argb = readARGB(obj, 3, 2);
    // In a picture 3 pixels wide, index 4 is x 1, y 1.
    EXPECT_EQ(wordAt(argb, 4), colours.argb(1, 1));
    DisposeDTObject(obj);
}

} // namespace
