// SaveJpegFitted against the two steps it fuses: LoadPictureFitted, then SaveJpegCopyExif of its
// picture, file byte for byte, for the kinds of JPEG file the loader converts, with and without
// an Exif block, at sizes on the band edges, in both samplings and with and without optimised
// tables, for any number of band workers and with the vector unit off or at its best. What that
// way does not take is left to the caller with nothing written; a file that cannot be written,
// also part-way through from a worker, is reported and leaves nothing behind.
#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "tests/imagelib/imagefixtures.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/tempdir.h"

namespace {

// A camera's block: its maker and the time the photo was taken.
std::string cameraExif()
{
    TiffBuilder tiff(false);
    int ifd0 = tiff.directory();
    tiff.ascii(ifd0, 0x010F, "Korvanest");
    tiff.ascii(ifd0, 0x0132, "2011:07:28 18:22:01");
    return exifSegment(tiff.build());
}

// The names in a folder, sorted, each on a line of its own.
std::string listing(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &name : names)
        text += name + "\n";
    return text;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class JpegFittedSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    void TearDown() override { SetRowWorkers(0, 2.0e6); }

    std::string put(const std::string &name, const std::string &bytes)
    {
        return dir_.write(name, bytes);
    }

    TempDir dir_;
};

struct Settings {
    LONG quality, optimize, sampling1x1;
};

// The two steps as the upload took them; empty when either fails.
std::string unfused(const std::string &source, const std::string &out, LONG box, const Settings &s)
{
    struct Picture *picture = LoadPictureFitted(source.c_str(), box, box, FILTER_LANCZOS3);
    LONG saved = picture
        && SaveJpegCopyExif(
            picture->image, out.c_str(), s.quality, s.optimize, s.sampling1x1, source.c_str());
    FreePicture(picture);
    return saved ? readFile(out) : std::string();
}

TEST_F(JpegFittedSave, WritesTheLoadedAndSavedFileForEveryKindAndSize)
{
    std::string colour = encodeJpeg(640, 427, photoPixel, JpegKind::Colour, 92);
    struct FileCase {
        std::string name;
        std::string bytes;
        LONG box;
    } files[] = {
        {"colour with Exif", withSegments(colour, cameraExif()), 200},
        {"colour without Exif", colour, 211},
        {"portrait", encodeJpeg(333, 501, photoPixel, JpegKind::Colour, 90), 97},
        // Heights on the decoder's band edges (16 rows) and one either side.
        {"height 15", encodeJpeg(400, 15, photoPixel), 100},
        {"height 16", encodeJpeg(400, 16, photoPixel), 100},
        {"height 17", encodeJpeg(400, 17, photoPixel), 100},
        {"one row out", encodeJpeg(500, 3, photoPixel), 1},
        {"grey", encodeJpeg(401, 299, photoPixel, JpegKind::Grey, 90), 150},
        {"cmyk", encodeJpeg(250, 190, photoPixel, JpegKind::CMYK, 90), 70},
        {"progressive", encodeJpeg(500, 350, photoPixel, JpegKind::Colour, 85, true), 120},
    };
    const Settings settings[] = {{85, 1, 0}, {60, 0, 1}, {95, 1, 1}};
    for (const FileCase &f : files) {
        std::string source = put("photo.jpg", f.bytes);
        for (Vector level : {Vector::Off, Vector::Best}) {
            VectorLevel vector(level);
            for (const Settings &s : settings) {
                SetRowWorkers(1, 1e18);
                std::string expected = unfused(source, dir_.file("expected.jpg"), f.box, s);
                ASSERT_FALSE(expected.empty()) << f.name;
                for (LONG workers : {1, 2, 3, 5}) {
                    // Any work at all is worth a worker here, so every count really splits.
                    SetRowWorkers(workers, 1.0);
                    std::string out = dir_.file("fused.jpg");
                    EXPECT_EQ(SaveJpegFitted(source.c_str(), out.c_str(), f.box, f.box,
                                  FILTER_LANCZOS3, s.quality, s.optimize, s.sampling1x1),
                        FITTED_WRITTEN)
                        << f.name;
                    EXPECT_TRUE(readFile(out) == expected)
                        << f.name << ", quality " << s.quality << ", optimize " << s.optimize
                        << ", 1x1 " << s.sampling1x1 << ", " << workers << " workers, vector level "
                        << (int)level;
                }
            }
        }
    }
}

TEST_F(JpegFittedSave, WhatItDoesNotTakeIsLeftToTheCallerWithNothingWritten)
{
    std::string real = encodeJpeg(300, 200, photoPixel);
    std::string progressive = encodeJpeg(300, 200, photoPixel, JpegKind::Colour, 90, true);
    struct Case {
        const char *name;
        std::string file;
        LONG box;
        ULONG filter;
    } cases[] = {
        {"not a JPEG by its name", put("photo.jpeg", real), 100, FILTER_LANCZOS3},
        {"within the box", put("small.jpg", real), 300, FILTER_LANCZOS3},
        {"no filter of that number", put("photo.jpg", real), 100, FILTER_MITCHELL + 1},
        {"not a JPEG stream", put("text.jpg", "this is no picture at all\n"), 100, FILTER_LANCZOS3},
        {"fails half-way", put("bad.jpg", withBadSecondScan(progressive)), 100, FILTER_LANCZOS3},
        {"missing", dir_.file("missing.jpg"), 100, FILTER_LANCZOS3},
    };
    std::string out = dir_.file("out.jpg");
    for (LONG workers : {1, 3}) {
        SetRowWorkers(workers, 1.0);
        for (const Case &c : cases) {
            EXPECT_EQ(SaveJpegFitted(c.file.c_str(), out.c_str(), c.box, c.box, c.filter, 85, 1, 0),
                FITTED_NOT_TAKEN)
                << c.name;
            EXPECT_FALSE(exists(out)) << c.name;
        }
    }
    EXPECT_EQ(SaveJpegFitted(nullptr, out.c_str(), 100, 100, FILTER_LANCZOS3, 85, 1, 0),
        FITTED_NOT_TAKEN);
}

// The file is written beside its path and replaces it once whole: a decode that fails half-way
// leaves what was there, and nothing of its own; one that succeeds replaces it.
TEST_F(JpegFittedSave, ThePathIsReplacedOnlyByAWholeFile)
{
    std::string progressive = encodeJpeg(300, 200, photoPixel, JpegKind::Colour, 90, true);
    std::string bad = put("bad.jpg", withBadSecondScan(progressive));
    std::string good = put("good.jpg", progressive);
    std::string out = put("out.jpg", "an earlier file");
    EXPECT_EQ(SaveJpegFitted(bad.c_str(), out.c_str(), 100, 100, FILTER_LANCZOS3, 85, 1, 0),
        FITTED_NOT_TAKEN);
    EXPECT_EQ(readFile(out), "an earlier file");
    EXPECT_EQ(SaveJpegFitted(good.c_str(), out.c_str(), 100, 100, FILTER_LANCZOS3, 85, 1, 0),
        FITTED_WRITTEN);
    EXPECT_EQ(readFile(out), unfused(good, dir_.file("expected.jpg"), 100, {85, 1, 0}));
    // Only the files the test made are in the folder.
    EXPECT_EQ(listing(dir_.path()), "bad.jpg\nexpected.jpg\ngood.jpg\nout.jpg\n");
}

TEST_F(JpegFittedSave, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    // Large enough that the codec's output buffer fills while the rows still come, on a worker.
    std::string source = put("photo.jpg", encodeJpeg(1200, 800, photoPixel, JpegKind::Colour, 95));
    for (LONG workers : {1, 3}) {
        SetRowWorkers(workers, 1.0);
        EXPECT_EQ(SaveJpegFitted(source.c_str(), dir_.file("none/out.jpg").c_str(), 600, 600,
                      FILTER_LANCZOS3, 95, 1, 1),
            FITTED_NOT_WRITTEN);
        // A full device (as /dev/full) fails the write part-way; it is left as it is.
        std::string device = dir_.file("device.jpg");
        if (!exists(device) && mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
            GTEST_SKIP() << "no right to make a device node here";
        testing::internal::CaptureStderr();
        EXPECT_EQ(
            SaveJpegFitted(source.c_str(), device.c_str(), 600, 600, FILTER_LANCZOS3, 95, 0, 1),
            FITTED_NOT_WRITTEN);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        struct stat st;
        ASSERT_EQ(lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

} // namespace
