// The Picture record and the current format name, which loaders in several tasks set and copy
// at once.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/internal.h"

namespace {

// Checks that pictures come out with the right format, cleared pixels and owned parts, and that
// the current format name stays whole while six threads set and copy it. The Pictures fixture
// starts the memory pool before a test makes a picture. FreePicture releases a record with its
// image and strings, while copies from CopyFormatName that no record has taken go to free. The
// format name is shared by the whole process and outlives a test.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override { InitMemoryPool(); }
};

TEST(FormatName, EmptyUntilSetThenJfifReadsJpeg)
{
    // The name is process-wide, so this holds just as long as nothing in the process has set it
    // before.
    EXPECT_STREQ(GetFormatName(), "");
    STRPTR copy = CopyFormatName();
    EXPECT_STREQ(copy, "");
    free(copy);
    struct Case {
        // JFIF in upper or lower case is stored as JPEG when it is the whole name; JFIF2 stays as
        // it is.
        const char *set, *stored;
    } cases[] = {
        {"PNG", "PNG"},
        {"jfif", "JPEG"},
        {"JFIF", "JPEG"},
        {"JfIf", "JPEG"},
        {"JFIF2", "JFIF2"},
        {"Sun Raster", "Sun Raster"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SetFormatName(c.set);
        EXPECT_STREQ(GetFormatName(), c.stored) << c.set;
        copy = CopyFormatName();
        EXPECT_STREQ(copy, c.stored);
        free(copy);
    }
    SetFormatName(nullptr);
    EXPECT_STREQ(GetFormatName(), "");
}

TEST_F(Pictures, NewPictures)
{
    struct Picture *picture = NewPicture(3, 2, PIXFMT_RGB24);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->image, nullptr);
    EXPECT_EQ(picture->image->width, 3);
    EXPECT_EQ(picture->image->height, 2);
    EXPECT_EQ(picture->image->format, PIXFMT_RGB24);
    EXPECT_EQ(picture->fileName, nullptr);
    EXPECT_EQ(picture->auxString, nullptr);
    EXPECT_EQ(picture->formatName, nullptr);
    FreePicture(picture); // three NULL strings
    FreePicture(nullptr);

    struct Maker {
        struct Picture *(*make)(LONG, LONG);
        ULONG format;
    } makers[] = {
        {NewPictureClearRaw8, PIXFMT_RAW8},
        {NewPictureClearRGB, PIXFMT_RGB24},
        {NewPictureClearARGB, PIXFMT_ARGB32},
    };
    for (const Maker &m : makers) {
        // Dirty pool memory first, so that clearing shows.
        struct Picture *dirty = NewPicture(5, 4, m.format);
        // 20 is the pixel count, 5 x 4; with three bytes a pixel RGB24 fills 60.
        memset(dirty->image->data, 0xAB, 20 * GetBytesPerPixel(dirty->image));
        FreePicture(dirty);
        picture = m.make(5, 4);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->image->format, m.format);
        size_t bytes = 20 * GetBytesPerPixel(picture->image);
        for (size_t i = 0; i < bytes; i++)
            ASSERT_EQ(picture->image->data[i], 0) << m.format;
        FreePicture(picture);
    }

    picture = NewPictureClear(2, 2, PIXFMT_YUV422);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image->data[7], 0);
    FreePicture(picture);
}

TEST_F(Pictures, RefusedPicturesLeaveNothing)
{
    EXPECT_EQ(NewPicture(10, 10, 12), nullptr);
    EXPECT_EQ(NewPicture(0, 10, PIXFMT_RGB24), nullptr);
    EXPECT_EQ(NewPictureClear(10, 0, PIXFMT_ARGB32), nullptr);
    // 70000 x 70000 is 4,900,000,000, more than 32 bits hold. Wrapped, it would be 605,032,704,
    // far too small for the pixels.
    EXPECT_EQ(NewPictureClearARGB(70000, 70000), nullptr);
}

TEST_F(Pictures, RecordsOwnTheirParts)
{
    struct Picture *record = AllocPictureRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->image, nullptr);
    // The record takes over these strings, and FreePicture frees them with it.
    record->fileName = CopyString("Work:a.jpg");
    record->auxString = CopyString("aux");
    SetFormatName("jfif");
    record->formatName = CopyFormatName();
    EXPECT_STREQ(record->formatName, "JPEG");
    FreePicture(record);

    struct Image *image = NewImage(4, 4, PIXFMT_GREY8, 1);
    struct Picture *picture = NewPictureFromImage(image);
    ASSERT_NE(picture, nullptr);
    // The image is adopted, not copied, so it must not be freed apart from the picture.
    EXPECT_EQ(picture->image, image);
    FreePicture(picture); // frees the image with it
}

// Loaders in the GUI task, the loader subtasks and the network process set the name and copy it
// into their pictures at the same time: every copy is one of the names that were set, whole.
TEST(FormatName, SetAndCopiedFromManyTasks)
{
    const char *names[] = {"JPEG", "PNG", "Sun Raster", "GIF", "TIFF", "WebP"};
    std::atomic<int> bad {0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < 6; t++) {
        tasks.emplace_back([t, &names, &bad] {
            for (int i = 0; i < 2000; i++) {
                // t shifts the choice so that the tasks set different names in the same round, and
                // jfif has to come back as JPEG, which is in the list.
                SetFormatName(i % 7 == 0 ? "jfif" : names[(t + i) % 6]);
                STRPTR copy = CopyFormatName();
                bool known = false;
                for (const char *name : names)
                    known = known || strcmp(copy, name) == 0;
                if (!known)
                    bad++;
                free(copy);
            }
        });
    }
    // names and bad are captured by reference, so the tasks have to end before they go out of
    // scope.
    for (std::thread &t : tasks)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
