// Picture loading and picture information from several tasks at once, as the GUI task, the
// thumbnail loaders and the network process do: every task gets the same pictures it would get
// alone, whatever format each of them is reading.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/reggae/reggae.h"
#include "tests/support/picturefiles.h"
#include "tests/support/tempdir.h"

namespace {

// What one file yields when a single task reads it. The vector of these is filled before the first
// thread starts and is only read afterwards, so the tasks share it without a lock.
struct Reference {
    std::string path;
    std::string pixels;
    std::string typeName;
    LONG width, height;
};

// Copies width x height x bytes per pixel straight from data, which assumes rows without padding
// between them. The length is passed explicitly, so zero bytes inside the pixels do not cut the
// string short.
std::string pixelsOf(const struct Picture *picture)
{
    const struct Image *image = picture->image;
    return std::string(
        (const char *)image->data, (size_t)image->width * image->height * GetBytesPerPixel(image));
}

TEST(PictureLoadingTasks, EveryFormatFromFourTasksAtOnce)
{
    InitImageLibrary(0, nullptr);
    MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
    ASSERT_NE(MultimediaBase, nullptr);
    TempDir dir;
    TestPixels colours = distinctColours(24, 16), alpha = withAlpha(distinctColours(24, 16));
    const struct {
        const char *name;
        PictureKind kind;
        const TestPixels &pixels;
    } made[] = {
        {"a.png", PictureKind::PngRGBA, alpha},
        {"p.png", PictureKind::PngPalette, colours},
        {"a.jpg", PictureKind::Jpeg, colours},
        {"a.jpeg", PictureKind::Jpeg, colours},
        {"a.gif", PictureKind::Gif, colours},
        {"a.tif", PictureKind::Tiff, colours},
        {"a.webp", PictureKind::WebPAlpha, alpha},
        {"a.heic", PictureKind::Heif, alpha},
        {"a.ras", PictureKind::SunRaster, colours},
    };
    // What one task alone gets.
    std::vector<Reference> references;
    for (const auto &m : made) {
        Reference r;
        r.path = dir.file(m.name);
        ASSERT_TRUE(makePicture(r.path, m.kind, m.pixels)) << m.name;
        // The reference comes from LoadPictureARGB while the tasks call LoadPicture, so both must
        // deliver identical pixels for each of these files.
        struct Picture *picture = LoadPictureARGB(r.path.c_str());
        struct PictureInfo *info = GetPictureInfo(r.path.c_str(), 3);
        ASSERT_NE(picture, nullptr) << m.name;
        ASSERT_NE(info, nullptr) << m.name;
        r.pixels = pixelsOf(picture);
        r.typeName = info->typeName;
        r.width = info->width;
        r.height = info->height;
        FreePicture(picture);
        FreePictureInfo(info);
        references.push_back(r);
    }

    const int kTasks = 4, kRounds = 6;
    // The tasks only count mismatches, at most two per file and round. The total is read once,
    // after the joins.
    std::atomic<int> failures {0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; t++) {
        // t is captured by value because the loop changes it while earlier threads still run.
        // Everything else is captured by reference and outlives the threads, since they are joined
        // in this function.
        tasks.emplace_back([&, t] {
            for (int round = 0; round < kRounds; round++) {
                // Tasks 0 to 3 start at files 0, 2, 4 and 6 of the nine, so different formats tend
                // to be read side by side.
                for (size_t i = 0; i < references.size(); i++) {
                    // Each task walks the files from another start.
                    const Reference &r = references[(i + (size_t)t * 2) % references.size()];
                    struct Picture *picture = LoadPicture(r.path.c_str());
                    if (!picture || pixelsOf(picture) != r.pixels
                        || std::string(picture->fileName) != r.path)
                        failures++;
                    FreePicture(picture);
                    struct PictureInfo *info = GetPictureInfo(r.path.c_str(), t % 2 ? 3 : 1);
                    // Odd tasks pass 3 and must get the real width; even tasks pass 1 and must get
                    // the type name but a width of 0.
                    if (!info || info->typeName != r.typeName
                        || info->width != (t % 2 ? r.width : 0) || !IsPictureFile(r.path.c_str()))
                        failures++;
                    FreePictureInfo(info);
                }
            }
        });
    }
    for (std::thread &task : tasks)
        task.join();
    EXPECT_EQ(failures.load(), 0);
    // The base is a global that the tasks may be using, so it is closed only after the last join.
    CloseLibrary(MultimediaBase);
    MultimediaBase = nullptr;
}

} // namespace
