// The JPEG codec and the Exif reader used from several tasks at once, as the GUI task, the
// thumbnail loaders and the network process do: the two semaphores keep every result whole, and
// the lock order (JPEG before Exif) never deadlocks.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/imagelib.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/tempdir.h"

namespace {

// Four threads run fifteen rounds each against one shared photo, 320 by 240 with a 160 by 120
// thumbnail linked from its second directory. Every round takes the thumbnail, reads the Exif
// fields, decodes at reduced size and saves the result with the photo's Exif. The threads share
// the photo and an atomic failure count, which is checked after the joins; a deadlock would show
// as a join that does not return.
TEST(JpegTasks, LoadersReadersAndWritersTogether)
{
    InitImageLibrary(0, nullptr);
    TempDir dir;
    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    int ifd1 = tiff.directory();
    tiff.ascii(ifd0, 0x0110, "Threaded");
    tiff.next(ifd0, ifd1);
    std::string thumbnail = flatJpeg(160, 120, {50, 100, 150, 0});
    tiff.longValue(ifd1, 0x0201, tiff.append(thumbnail));
    tiff.longValue(ifd1, 0x0202, (uint32_t)thumbnail.size());
    std::string photo = dir.write(
        "photo.jpg", withSegments(flatJpeg(320, 240, {200, 10, 10, 0}), exifSegment(tiff.build())));

    const int kTasks = 4, kRounds = 15;
    std::atomic<int> failures {0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; t++) {
        tasks.emplace_back([&, t] {
            // Each task writes a file of its own, so the size read back at the end of a round
            // comes from its own save.
            std::string out = dir.file("out" + std::to_string(t) + ".jpg");
            for (int round = 0; round < kRounds; round++) {
                LONG w = 0, h = 0;
                struct Picture *thumb = LoadExifThumbnail(photo.c_str(), &w, &h, 128, 96);
                // A width of 160 shows the embedded thumbnail was used, while w still reports the
                // photo's own 320.
                if (!thumb || thumb->image->width != 160 || w != 320)
                    failures++;
                FreePicture(thumb);

                struct ExifInfo *info = ReadExifInfo(photo.c_str());
                if (!info || std::string(info->model) != "Threaded" || info->width != 320)
                    failures++;
                FreeExifInfo(info);

                struct Picture *scaled = LoadJpegScaled(photo.c_str(), 40, 30, &w, &h);
                // A quarter of 320 by 240 is 80 by 60, larger than the 40 by 30 asked for; the
                // saved file must show that size too.
                if (!scaled || scaled->image->width != 80)
                    failures++;
                if (scaled
                    && !SaveJpegCopyExif(scaled->image, out.c_str(), 80, 1, 0, photo.c_str()))
                    failures++;
                FreePicture(scaled);

                if (!ReadJpegSize(out.c_str(), &w, &h) || w != 80 || h != 60)
                    failures++;
            }
        });
    }
    for (std::thread &task : tasks)
        task.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
