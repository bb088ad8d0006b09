// Icons: the PNG beside a program read into an ARGB picture (colour types, transparency, size
// limits, damaged files) and shown as the icon of the application's windows.
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

#include "platform/graphics/drawing.h"
#include "platform/icon/icon.h"
#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/tempdir.h"

namespace {

// Writes a PNG of the given colour type from RGBA pixels (palette files get one entry each).
void writePng(const std::string &path, int width, int height, int colourType,
    const std::vector<png_byte> &rgba)
{
    FILE *file = fopen(path.c_str(), "wb");
    // A failed ASSERT only leaves this helper; the calling test goes on and then fails at its own
    // checks.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // Eight bits per sample, so each channel, grey value or palette index takes exactly one byte
    // in the row buffer.
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, colourType,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Each pixel gets an entry, even if colours repeat, so a palette image may have at most 256
    // pixels. Alpha is dropped because PLTE holds only RGB.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i < rgba.size(); i += 4)
            palette.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        // Has to come before png_write_info(), which writes the palette to the file.
        png_set_PLTE(png, info, palette.data(), (int)palette.size());
    }
    png_write_info(png, info);
    int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4
        : colourType == PNG_COLOR_TYPE_RGB           ? 3
        : colourType == PNG_COLOR_TYPE_GRAY          ? 1
                                                     : 1;
    std::vector<png_byte> row((size_t)width * channels);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The source has four bytes per pixel whatever the colour type. In a picture 3 wide,
            // (1, 1) is pixel 4 and starts at byte 16.
            const png_byte *p = &rgba[((size_t)y * width + x) * 4];
            // A palette pixel is its own running number, matching the order of the entries above.
            // Grey takes the red byte alone, so pure green becomes 0.
            png_byte *out = &row[(size_t)x * channels];
            if (colourType == PNG_COLOR_TYPE_PALETTE)
                out[0] = (png_byte)(y * width + x);
            else if (colourType == PNG_COLOR_TYPE_GRAY)
                out[0] = p[0];
            else
                for (int c = 0; c < channels; c++)
                    out[c] = p[c];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the file, so the tests can read it back as soon as this returns.
    fclose(file);
}

ULONG pixelOf(const struct DiskObject *icon, LONG x, LONG y)
{
    return bitmapRow(icon->do_Image, y)[x];
}

TEST(Icons, ThePictureBesideTheProgram)
{
    TempDir dir;
    // Six RGBA pixels in two rows of three. The second has alpha 128 and the third alpha 0, so a
    // lost alpha channel shows.
    const std::vector<png_byte> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30,
        255, 40, 50, 60, 255, 70, 80, 90, 255};
    struct Case {
        int type;
        // Only the RGBA file keeps the second pixel's alpha, 128 or 0x80; the others must read as
        // opaque, 0xFF. In grey, the red bytes 255 and 0 give white and black.
        ULONG first, second; // the first two pixels as read
    } cases[] = {
        {PNG_COLOR_TYPE_RGBA, 0xFFFF0000, 0x8000FF00},
        {PNG_COLOR_TYPE_RGB, 0xFFFF0000, 0xFF00FF00},
        {PNG_COLOR_TYPE_PALETTE, 0xFFFF0000, 0xFF00FF00},
        {PNG_COLOR_TYPE_GRAY, 0xFFFFFFFF, 0xFF000000},
    };
    for (const Case &c : cases) {
        // The name goes to GetDiskObject() without ".png". The colour type in it gives each case
        // its own file.
        std::string program = dir.file("korvanest" + std::to_string(c.type));
        writePng(program + ".png", 3, 2, c.type, pixels);
        struct DiskObject *icon = GetDiskObject(program.c_str());
        ASSERT_NE(icon, nullptr) << c.type;
        EXPECT_EQ(icon->do_Magic, WB_DISKMAGIC);
        EXPECT_EQ(icon->do_Type, WBTOOL);
        EXPECT_EQ(icon->do_Width, 3);
        EXPECT_EQ(icon->do_Height, 2);
        EXPECT_EQ(pixelOf(icon, 0, 0), c.first) << c.type;
        EXPECT_EQ(pixelOf(icon, 1, 0), c.second) << c.type;
        FreeDiskObject(icon);
    }
    // Freeing nothing must be allowed; the test only needs this call to return.
    FreeDiskObject(nullptr);
}

TEST(Icons, NoIconForMissingDamagedOrHugePictures)
{
    TempDir dir;
    EXPECT_EQ(GetDiskObject(dir.file("none").c_str()), nullptr);
    EXPECT_EQ(GetDiskObject(nullptr), nullptr);
    dir.write("text.png", "this is no picture");
    EXPECT_EQ(GetDiskObject(dir.file("text").c_str()), nullptr);
    // A valid file cut short.
    std::vector<png_byte> pixels(16 * 16 * 4, 200);
    writePng(dir.file("whole.png"), 16, 16, PNG_COLOR_TYPE_RGBA, pixels);
    std::string whole = readHostFile(dir.file("whole.png"));
    // Half the file still has the 8-byte PNG signature, so unlike the text file it cannot be
    // turned away for its first bytes.
    dir.write("cut.png", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(GetDiskObject(dir.file("cut").c_str()), nullptr);
    // One pixel wider than the limit and only one row high: the file itself is valid, so its width
    // is the only reason to refuse it.
    std::vector<png_byte> wide((size_t)(ICON_MAX_SIZE + 1) * 4, 0);
    writePng(dir.file("wide.png"), ICON_MAX_SIZE + 1, 1, PNG_COLOR_TYPE_RGBA, wide);
    EXPECT_EQ(GetDiskObject(dir.file("wide").c_str()), nullptr);
}

TEST(Icons, TheApplicationsWindowsShowIt)
{
    TempDir dir;
    std::vector<png_byte> pixels(8 * 8 * 4, 255);
    writePng(dir.file("app.png"), 8, 8, PNG_COLOR_TYPE_RGBA, pixels);
    struct DiskObject *icon = GetDiskObject(dir.file("app").c_str());
    ASSERT_NE(icon, nullptr);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, newProbe(20, 20)), true, "Iconic");
    LONG width = 0, height = 0;
    // The window is already open but no icon has been set, so there is none to find yet.
    EXPECT_FALSE(HeadlessWindowIcon(ui.display(), &width, &height));
    SetAttrs(ui.app, MUIA_Application_DiskObject, icon); // an open window takes it at once
    // Checked without a ui.run() in between, so the attribute has to reach the open window
    // directly.
    ASSERT_TRUE(HeadlessWindowIcon(ui.display(), &width, &height));
    EXPECT_EQ(width, 8);
    SetAttrs(ui.window, MUIA_Window_Open, FALSE);
    SetAttrs(ui.window, MUIA_Window_Open, TRUE); // and one that opens later
    EXPECT_TRUE(HeadlessWindowIcon(ui.display(), &width, &height));
    // NULL takes the icon away again from a window that is still open.
    SetAttrs(ui.app, MUIA_Application_DiskObject, NULL);
    EXPECT_FALSE(HeadlessWindowIcon(ui.display(), &width, &height));
    // Freed only after the application was told to drop it, so the order holds even if it kept the
    // pointer.
    FreeDiskObject(icon);
}

} // namespace
