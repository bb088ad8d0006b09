// LoadJpegFitted against the two steps it fuses: ResampleImage over LoadJpegARGB's picture, byte
// for byte, for JPEG files of every kind the loader converts (colour in each sampling, RGB, grey,
// CMYK, progressive, restart intervals, arithmetic coding, files cut short or damaged), at sizes
// on the band and tile edges, with the vector unit off, at SSE4.1 and at its best, and for any
// number of band and row workers. Files the loader refuses are refused too.
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "imagelib/jpegcodec.h"

#include "tests/imagelib/imagefixtures.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

class JpegFitted : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    void TearDown() override { SetRowWorkers(0, 2.0e6); }

    std::string put(const std::string &name, const std::string &bytes)
    {
        return dir_.write(name, bytes);
    }

    // A colour file written by cjpeg with its options (sampling, colour space, coding).
    std::string cjpeg(
        const std::string &name, int width, int height, const std::vector<std::string> &options)
    {
        Pnm image;
        image.width = width;
        image.height = height;
        image.channels = 3;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                Pixel p = photoPixel(x, y);
                image.pixels += (char)p.r;
                image.pixels += (char)p.g;
                image.pixels += (char)p.b;
            }
        std::string ppm = put(name + ".ppm", makePnm(image));
        std::string path = dir_.file(name);
        std::vector<std::string> args = {"cjpeg", "-quality", "90"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-outfile", path, ppm});
        EXPECT_EQ(runProcess(args), 0) << name;
        return path;
    }

    TempDir dir_;
};

// The two steps: LoadJpegARGB, then ResampleImage to FitIntoBox's size when larger than the box.
// Empty when either step fails.
Bytes unfused(const std::string &path, LONG box, ULONG filter, LONG *width, LONG *height)
{
    struct Picture *picture = LoadJpegARGB(path.c_str());
    if (!picture)
        return Bytes();
    struct Image *image = picture->image;
    *width = image->width;
    *height = image->height;
    Bytes bytes = bytesOf(image);
    if (image->width > box || image->height > box) {
        FitIntoBox(image->width, image->height, box, box, width, height);
        struct Image *fitted = ResampleImage(image, *width, *height, filter);
        bytes = fitted ? bytesOf(fitted) : Bytes();
        FreeImage(fitted);
    }
    FreePicture(picture);
    return bytes;
}

Bytes fused(const std::string &path, LONG box, ULONG filter, LONG *width, LONG *height)
{
    struct Picture *picture = LoadJpegFitted(path.c_str(), box, box, filter);
    if (!picture)
        return Bytes();
    EXPECT_EQ(picture->image->format, PIXFMT_ARGB32);
    EXPECT_EQ(picture->fileName, nullptr);
    *width = picture->image->width;
    *height = picture->image->height;
    Bytes bytes = bytesOf(picture->image);
    FreePicture(picture);
    return bytes;
}

struct FileCase {
    std::string name;
    std::string path;
    LONG box;
};

// Both ways for every file, vector level and worker count; each failure names its case.
void expectSameBytes(const std::vector<FileCase> &files, const std::vector<LONG> &workerCounts,
    ULONG filter = FILTER_LANCZOS3)
{
    for (const FileCase &f : files)
        for (Vector level : {Vector::Off, Vector::Sse41, Vector::Best}) {
            VectorLevel vector(level);
            LONG w = 0, h = 0;
            SetRowWorkers(1, 1e18);
            Bytes expected = unfused(f.path, f.box, filter, &w, &h);
            ASSERT_FALSE(expected.empty()) << f.name;
            for (LONG workers : workerCounts) {
                // Any work at all is worth a worker here, so every count really splits.
                SetRowWorkers(workers, 1.0);
                LONG fw = 0, fh = 0;
                Bytes got = fused(f.path, f.box, filter, &fw, &fh);
                EXPECT_EQ(fw, w) << f.name;
                EXPECT_EQ(fh, h) << f.name;
                EXPECT_TRUE(got == expected)
                    << f.name << ", box " << f.box << ", filter " << filter << ", " << workers
                    << " workers, vector level " << (int)level;
            }
        }
}

TEST_F(JpegFitted, EqualsResampledLoaderPictureForEveryKindAndSize)
{
    auto colour = [&](const char *name, int w, int h, LONG box) {
        return FileCase {name, put(name, encodeJpeg(w, h, photoPixel, JpegKind::Colour, 92)), box};
    };
    std::vector<FileCase> files = {
        colour("landscape.jpg", 640, 427, 200),   // 200 x 133
        colour("portrait odd.jpg", 333, 501, 97), // 64 x 97
        // Heights on the decoder's band edges (16 rows) and one row either side.
        colour("height 15.jpg", 400, 15, 100),
        colour("height 16.jpg", 400, 16, 100),
        colour("height 17.jpg", 400, 17, 100),
        colour("height 33.jpg", 300, 33, 150),
        colour("height 47.jpg", 120, 47, 119),
        // New widths on the vertical pass's 8-column tiles and one either side.
        colour("width 63.jpg", 630, 100, 63),
        colour("width 64.jpg", 640, 100, 64),
        colour("width 65.jpg", 650, 100, 65),
        colour("width 1.jpg", 500, 3, 1),
        colour("tall thin.jpg", 17, 900, 100),  // 1 x 100
        colour("wider only.jpg", 300, 40, 200), // larger in one direction only
        {"grey.jpg", put("grey.jpg", encodeJpeg(401, 299, photoPixel, JpegKind::Grey, 90)), 150},
        {"cmyk.jpg", put("cmyk.jpg", encodeJpeg(250, 190, photoPixel, JpegKind::CMYK, 90)), 70},
        {"progressive.jpg",
            put("progressive.jpg", encodeJpeg(500, 350, photoPixel, JpegKind::Colour, 85, true)),
            120},
        {"4:4:4", cjpeg("444.jpg", 321, 241, {"-sample", "1x1"}), 100},
        {"4:2:2", cjpeg("422.jpg", 322, 243, {"-sample", "2x1"}), 101},
        {"RGB colour space", cjpeg("rgb.jpg", 300, 200, {"-rgb"}), 77},
        {"restart intervals", cjpeg("restart.jpg", 310, 230, {"-restart", "1"}), 90},
        {"arithmetic coding", cjpeg("arith.jpg", 260, 180, {"-arithmetic"}), 60},
        {"within the box", put("small.jpg", encodeJpeg(120, 90, photoPixel)), 120},
    };
    expectSameBytes(files, {1, 2, 3, 5, 16});
}

TEST_F(JpegFitted, EqualsResampledLoaderPictureForEveryFilter)
{
    std::vector<FileCase> files
        = {{"photo.jpg", put("photo.jpg", encodeJpeg(203, 157, photoPixel)), 50}};
    for (ULONG filter = FILTER_BOX; filter <= FILTER_MITCHELL; filter++)
        expectSameBytes(files, {1, 3}, filter);
}

TEST_F(JpegFitted, DamagedFilesGiveWhatTheLoaderGives)
{
    std::string baseline = encodeJpeg(480, 320, photoPixel, JpegKind::Colour, 90);
    std::string progressive = encodeJpeg(480, 320, photoPixel, JpegKind::Colour, 90, true);
    // Noise over the middle of the entropy data: the codec warns, reconstructs and goes on.
    std::string scrambled = baseline;
    for (size_t i = scrambled.size() / 2; i < scrambled.size() / 2 + 300; i++)
        scrambled[i] = (char)(i * 131 + 7);
    std::vector<FileCase> files = {
        {"baseline cut half-way", put("cut.jpg", baseline.substr(0, baseline.size() / 2)), 100},
        {"progressive cut half-way",
            put("cutprogressive.jpg", progressive.substr(0, progressive.size() / 2)), 100},
        {"scrambled half-way", put("scrambled.jpg", scrambled), 100},
        {"cut after the header", put("header.jpg", baseline.substr(0, 700)), 100},
    };
    expectSameBytes(files, {1, 4});
}

TEST_F(JpegFitted, FilesTheLoaderRefusesAreRefused)
{
    std::string real = encodeJpeg(300, 200, photoPixel);
    std::string progressive = encodeJpeg(300, 200, photoPixel, JpegKind::Colour, 90, true);
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"no SOI", real.substr(2)},
        {"empty", ""},
        {"text", "this is no picture at all\n"},
        {"header cut short", real.substr(0, 40)},
        {"bad second scan", withBadSecondScan(progressive)},
    };
    for (LONG workers : {1, 3}) {
        SetRowWorkers(workers, 1.0);
        for (const Case &c : cases) {
            std::string path = put("bad.jpg", c.bytes);
            struct Picture *loaded = LoadJpegARGB(path.c_str());
            EXPECT_EQ(loaded, nullptr) << c.name;
            FreePicture(loaded);
            EXPECT_EQ(LoadJpegFitted(path.c_str(), 100, 100, FILTER_LANCZOS3), nullptr) << c.name;
        }
    }
    std::string path = put("good.jpg", real);
    EXPECT_EQ(LoadJpegFitted(dir_.file("missing.jpg").c_str(), 100, 100, FILTER_LANCZOS3), nullptr);
    EXPECT_EQ(LoadJpegFitted(nullptr, 100, 100, FILTER_LANCZOS3), nullptr);
    EXPECT_EQ(LoadJpegFitted(path.c_str(), 100, 100, FILTER_MITCHELL + 1), nullptr);
    EXPECT_EQ(LoadJpegFitted(path.c_str(), 100, 100, (ULONG)-1), nullptr);
    struct Picture *picture = LoadJpegFitted(path.c_str(), 100, 100, FILTER_LANCZOS3);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image->width, 100);
    EXPECT_EQ(picture->image->height, 66);
    FreePicture(picture);
}

// The decoder reads the file as it goes: a file that grows or shrinks before its last row is in
// is refused, as the whole read refused it; one left alone decodes to the loader's picture.
TEST_F(JpegFitted, AFileThatChangesSizeWhileItIsReadIsRefused)
{
    // Large enough that the codec has not read the whole file by the half-way row.
    std::string bytes = encodeJpeg(1200, 800, photoPixel, JpegKind::Colour, 95);
    ASSERT_GT(bytes.size(), 200000u);
    struct Case {
        const char *name;
        std::function<void(const std::string &)> change;
        LONG expected;
    } cases[] = {
        {"left alone", [](const std::string &) {}, 1},
        {"grown",
            [](const std::string &path) {
                std::ofstream(path, std::ios::app | std::ios::binary) << "appended bytes";
            },
            0},
        {"cut short",
            [&](const std::string &path) { ASSERT_EQ(truncate(path.c_str(), 150000), 0); }, 0},
    };
    struct Picture *whole = LoadJpegARGB(put("photo.jpg", bytes).c_str());
    ASSERT_NE(whole, nullptr);
    for (const Case &c : cases) {
        std::string path = put("photo.jpg", bytes);
        ObtainSemaphore(&JpegSemaphore);
        struct JpegDecoder *decoder = OpenJpegFileARGB(path.c_str());
        ASSERT_NE(decoder, nullptr) << c.name;
        Bytes rows((size_t)decoder->width * decoder->height * 4);
        IPTR rowBytes = (IPTR)decoder->width * 4;
        LONG half = decoder->height / 2;
        EXPECT_EQ(ReadJpegRowsARGB(decoder, rows.data(), rowBytes, half), 1) << c.name;
        c.change(path);
        EXPECT_EQ(ReadJpegRowsARGB(
                      decoder, rows.data() + half * rowBytes, rowBytes, decoder->height - half),
            c.expected)
            << c.name;
        CloseJpegDecoder(decoder);
        ReleaseSemaphore(&JpegSemaphore);
        if (c.expected) {
            EXPECT_TRUE(rows == bytesOf(whole->image)) << c.name;
        }
    }
    FreePicture(whole);
    EXPECT_EQ(LoadJpegFitted(dir_.path().c_str(), 100, 100, FILTER_LANCZOS3), nullptr);
    EXPECT_EQ(LoadJpegARGB(dir_.path().c_str()), nullptr); // a drawer is no file
}

} // namespace
