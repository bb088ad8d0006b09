// The thumbnail loader's process over real picture files: which way each kind of file takes (the
// Exif thumbnail and its minimum sizes, the reduced decode, the whole picture, thumbnails.class),
// its commands and their effect on the queues and the finished list, the tiles in view first
// after a scroll in both modes, the wait after a wake, files that are no pictures at all, and a
// real browser over a folder of every kind of file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/datatypes/datatypes.h"
#include "platform/exec/exec.h"
#include "platform/thumbnails/thumbnails.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/picturefiles.h"
#include "tests/support/process.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"
#include "tests/views/loaderrig.h"
#include "tests/views/tiles.h"
#include "thumbnails_private.h"
#include "views/container.h"
#include "views/loader.h"
#include "views/photo.h"
#include "views/subtask.h"
#include "views/thumbnail.h"
#include "views/thumbsource.h"

namespace {

const Pixel kMainColour = {220, 30, 30, 0};  // red: the decoded picture
const Pixel kThumbColour = {30, 200, 40, 0}; // green: the embedded Exif thumbnail

// Reads the colour as red in bits 16 to 23 and green in bits 8 to 15. The limits are wide enough
// for lossy formats and scaling: 220, 30, 30 passes and 30, 200, 40 does not. No colour passes
// both tests, since each wants above 150 where the other wants below 90.
bool isRed(ULONG c)
{
    return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 90;
}
bool isGreen(ULONG c)
{
    return (c >> 8 & 0xFF) > 150 && (c >> 16 & 0xFF) < 90;
}

// A camera-like JPEG: the main picture with, when thumbWidth is nonzero, an Exif block whose
// IFD1 holds a JPEG thumbnail of that size, as cameras write it.
std::string cameraJpeg(int width, int height, int thumbWidth = 0, int thumbHeight = 0)
{
    std::string main = flatJpeg(width, height, kMainColour);
    if (!thumbWidth)
        return main;
    // The two pictures differ in colour, so the centre of a finished tile tells which of them it
    // was made from.
    return withSegments(
        main, exifSegment(exifThumbnailBlock(flatJpeg(thumbWidth, thumbHeight, kThumbColour))));
}

// Three bytes a pixel, row by row. The alpha plane stays empty, and a caller whose format has one
// fills it.
TestPixels flatPixels(int width, int height)
{
    TestPixels p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; i++)
        p.rgb.insert(
            p.rgb.end(), {(uint8_t)kMainColour.r, (uint8_t)kMainColour.g, (uint8_t)kMainColour.b});
    return p;
}

// Looks straight into the object's instance data, so the tile must be of the photo class or one
// derived from it.
struct PhotoData *photoOf(Object *tile)
{
    return (struct PhotoData *)INST_DATA(photoGetClass(), tile);
}

// The end is left out: range(0, 4) gives 0, 1, 2, 3.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; i++)
        v.push_back(i);
    return v;
}

class Loader : public ::testing::Test {
protected:
    // A fixture member outlives the rigs made in the test bodies, so the files stay in place while
    // a loader may still read them.
    TempDir dir;

    std::string put(const std::string &name, const std::string &bytes)
    {
        return dir.write(name, bytes);
    }
    // count tiles of one small JPEG each.
    std::vector<RigFile> smallJpegs(int count)
    {
        std::string path = put("small.jpg", flatJpeg(64, 48, kMainColour));
        // Every tile names the same file. That is enough for tests that look at order and state
        // and not at the picture.
        return std::vector<RigFile>((size_t)count, RigFile {path});
    }
};

// ---- The way each kind of file takes ---------------------------------------------------------

TEST_F(Loader, ExifThumbnailIsTakenFromEightTenthsOfTheBox)
{
    // The minimum is eight tenths of each side, rounded down: 120 x 90 gives 96 x 72, and 125 x 93
    // gives 100 x 74, from 74.4.
    struct Box {
        LONG width, height, minWidth, minHeight;
    } boxes[] = {{120, 90, 96, 72}, {100, 75, 80, 60}, {125, 93, 100, 74}};
    for (const Box &box : boxes) {
        SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
        LONG minWidth = 0, minHeight = 0;
        thumbExifMinimum(box.width, box.height, &minWidth, &minHeight);
        EXPECT_EQ(minWidth, box.minWidth);
        EXPECT_EQ(minHeight, box.minHeight);
        // The thumbnail at the minimum, a pixel narrower, a pixel lower.
        std::vector<RigFile> files = {
            {put("exact.jpg", cameraJpeg(1600, 1200, box.minWidth, box.minHeight))},
            {put("narrow.jpg", cameraJpeg(1600, 1200, box.minWidth - 1, box.minHeight))},
            {put("low.jpg", cameraJpeg(1600, 1200, box.minWidth, box.minHeight - 1))},
        };
        LoaderRig rig(files, box.width, box.height);
        ASSERT_TRUE(rig.makeAll());
        EXPECT_TRUE(isGreen(rig.centreColour(0))) << std::hex << rig.centreColour(0);
        // One pixel too few in either direction is enough to refuse the thumbnail, and the main
        // picture is decoded instead.
        EXPECT_TRUE(isRed(rig.centreColour(1))) << std::hex << rig.centreColour(1);
        EXPECT_TRUE(isRed(rig.centreColour(2))) << std::hex << rig.centreColour(2);
        // Either way the tile has the whole picture's proportions and size.
        LONG w, h;
        FitIntoBox(1600, 1200, box.width, box.height, &w, &h);
        for (int i = 0; i < 3; i++) {
            ASSERT_NE(rig.picture(i), nullptr);
            // The tile's size follows from the whole picture, so in the first box a 96 x 72
            // thumbnail must come out as 120 x 90, the same as the decoded picture beside it.
            EXPECT_EQ(rig.picture(i)->width, w);
            EXPECT_EQ(rig.picture(i)->height, h);
            // The size kept for the tile is that of the main picture, never of the thumbnail it
            // may have been made from.
            EXPECT_EQ(photoOf(rig.entries[i]->tile)->pictureWidth, 1600);
            EXPECT_EQ(photoOf(rig.entries[i]->tile)->pictureHeight, 1200);
            EXPECT_STREQ(rig.entries[i]->formatName, "JPEG");
            EXPECT_EQ(rig.entries[i]->fileType, (ULONG)GID_PICTURE);
        }
    }
}

TEST_F(Loader, BothShapesTakeTheirThumbnailOrTheReducedDecode)
{
    // In the third case the 160 x 120 thumbnail is well above the 96 x 72 minimum, so only its
    // shape, landscape for a portrait picture, can be the reason it is passed over.
    struct Case {
        const char *name;
        int width, height, thumbWidth, thumbHeight;
        bool fromThumbnail;
    } cases[] = {
        {"landscape with a landscape thumbnail", 1600, 1200, 160, 120, true},
        {"portrait with a portrait thumbnail", 1200, 1600, 120, 160, true},
        {"portrait with a landscape thumbnail", 1200, 1600, 160, 120, false},
        {"landscape without Exif", 1600, 1200, 0, 0, false},
        {"portrait without Exif", 1200, 1600, 0, 0, false},
    };
    std::vector<RigFile> files;
    for (const Case &c : cases)
        files.push_back({put(std::string(c.name) + ".jpg",
            cameraJpeg(c.width, c.height, c.thumbWidth, c.thumbHeight))});
    // No box is given, so the rig's default applies, and it has to agree with the 120 x 90 used
    // for the expected sizes below.
    LoaderRig rig(files);
    ASSERT_TRUE(rig.makeAll());
    for (size_t i = 0; i < files.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        ULONG colour = rig.centreColour((int)i);
        EXPECT_TRUE(c.fromThumbnail ? isGreen(colour) : isRed(colour)) << std::hex << colour;
        LONG w, h;
        // A portrait picture is bound by the height: 1200 x 1600 would be 67.5 x 90, and the
        // rounding is left to FitIntoBox.
        FitIntoBox(c.width, c.height, 120, 90, &w, &h);
        ASSERT_NE(rig.picture((int)i), nullptr);
        EXPECT_EQ(rig.picture((int)i)->width, w);
        EXPECT_EQ(rig.picture((int)i)->height, h);
        EXPECT_EQ(photoOf(rig.entries[i]->tile)->pictureWidth, c.width);
        EXPECT_EQ(photoOf(rig.entries[i]->tile)->pictureHeight, c.height);
    }
}

TEST_F(Loader, EveryOtherFormatIsLoadedWhole)
{
    struct Case {
        const char *name;
        PictureKind kind;
        bool alpha;
    } cases[] = {
        {"png.png", PictureKind::PngRGB, false},
        {"alpha.png", PictureKind::PngRGBA, true},
        {"gif.gif", PictureKind::Gif, false},
        {"tiff.tif", PictureKind::Tiff, false},
        {"webp.webp", PictureKind::WebP, false},
        {"heic.heic", PictureKind::Heif, false},
        {"sun.ras", PictureKind::SunRaster, false},
    };
    std::vector<RigFile> files;
    std::vector<std::pair<int, int>> sizes;
    for (const Case &c : cases) {
        // Each format is tried in both shapes, so a decoder that swapped width and height would be
        // caught.
        for (bool portrait : {false, true}) {
            int w = portrait ? 150 : 200, h = portrait ? 200 : 150;
            TestPixels pixels = flatPixels(w, h);
            // Every pixel is opaque, so the alpha channel must not change the red that is looked
            // for afterwards.
            if (c.alpha)
                pixels.alpha.assign((size_t)w * h, 255);
            std::string path = dir.file((portrait ? "tall-" : "wide-") + std::string(c.name));
            ASSERT_TRUE(makePicture(path, c.kind, pixels)) << c.name;
            files.push_back({path});
            sizes.push_back({w, h});
        }
    }
    LoaderRig rig(files);
    ASSERT_TRUE(rig.makeAll());
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(files[i].path);
        LONG w, h;
        FitIntoBox(sizes[i].first, sizes[i].second, 120, 90, &w, &h);
        ASSERT_NE(rig.picture((int)i), nullptr);
        EXPECT_EQ(rig.picture((int)i)->width, w);
        EXPECT_EQ(rig.picture((int)i)->height, h);
        EXPECT_TRUE(isRed(rig.centreColour((int)i))) << std::hex << rig.centreColour((int)i);
        EXPECT_EQ(photoOf(rig.entries[i]->tile)->pictureWidth, sizes[i].first);
        EXPECT_EQ(photoOf(rig.entries[i]->tile)->pictureHeight, sizes[i].second);
        EXPECT_EQ(rig.state((int)i), DIRLIST_THUMB_DONE);
    }
    // The finished list holds the tiles in queue order and then a marker without an entry, which
    // the rig shows as -1.
    EXPECT_EQ(rig.finished(), [&] {
        std::vector<int> all = range(0, (int)files.size());
        all.push_back(-1);
        return all;
    }());
}

// ---- Commands ------------------------------------------------------------------------------

TEST_F(Loader, QueueHeadGoesFirstAndNothingIsQueuedTwice)
{
    LoaderRig rig(smallJpegs(5));
    for (int i = 0; i < 3; i++)
        rig.send(SUBTASK_CMD_QUEUE_TAIL, i);
    // The queue is 0, 1, 2 by now, so this puts 3 in front. Tile 1 is already queued and must keep
    // its place below even though it is asked for at the head.
    rig.send(SUBTASK_CMD_QUEUE_HEAD, 3);
    rig.send(SUBTASK_CMD_QUEUE_HEAD, 1);       // already queued
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 0);       // likewise
    rig.send(SUBTASK_CMD_QUEUE_TAIL, (IPTR)0); // no entry
    EXPECT_EQ(rig.pending(), (std::vector<int> {3, 0, 1, 2}));
    EXPECT_EQ(rig.state(1), DIRLIST_THUMB_QUEUED);
    EXPECT_EQ(rig.state(4), DIRLIST_THUMB_NONE);
    // Nothing is made before START.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(rig.finished().empty());
    rig.send(SUBTASK_CMD_START);
    ASSERT_TRUE(rig.waitForMarker());
    EXPECT_EQ(rig.finished(), (std::vector<int> {3, 0, 1, 2, -1}));
    EXPECT_EQ(rig.state(0), DIRLIST_THUMB_DONE);
    // A finished entry is not queued again.
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 0);
    EXPECT_TRUE(rig.pending().empty());
}

TEST_F(Loader, QueueAllQueuesEveryTileWhateverItsStateAndStartDropsTheOldFinishedNodes)
{
    LoaderRig rig(smallJpegs(4));
    // Tile 2 is finished beforehand so that the later command meets one tile already done among
    // three never queued.
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 2);
    rig.send(SUBTASK_CMD_START);
    ASSERT_TRUE(rig.waitForMarker());
    EXPECT_EQ(rig.finished(), (std::vector<int> {2, -1}));
    rig.send(SUBTASK_CMD_QUEUE_ALL);
    EXPECT_EQ(rig.pending(), range(0, 4));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(rig.state(i), DIRLIST_THUMB_QUEUED);
    // QUEUE_ALL does not start the work.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.pending(), range(0, 4));
    rig.send(SUBTASK_CMD_START);
    ASSERT_TRUE(rig.waitForMarker());
    // The earlier 2 and its marker are gone: START cleared them before the new batch, else this
    // list would begin with 2, -1.
    EXPECT_EQ(rig.finished(), (std::vector<int> {0, 1, 2, 3, -1}));
}

TEST_F(Loader, StartWithNothingQueuedStaysIdle)
{
    LoaderRig rig(smallJpegs(2));
    rig.send(SUBTASK_CMD_START);
    // No marker can be waited for, because a START with an empty queue must not even produce one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(rig.finished().empty());
}

TEST_F(Loader, ForgetRemovesQueuedAndFinishedNodesOfTheTile)
{
    LoaderRig rig(smallJpegs(4));
    for (int i = 0; i < 3; i++)
        rig.send(SUBTASK_CMD_QUEUE_TAIL, i);
    rig.send(SUBTASK_CMD_START);
    ASSERT_TRUE(rig.waitForMarker());
    EXPECT_EQ(rig.finished(), (std::vector<int> {0, 1, 2, -1}));
    // A finished node goes, so that the tick never redraws a removed tile; markers stay.
    rig.send(SUBTASK_CMD_FORGET, 1);
    EXPECT_EQ(rig.finished(), (std::vector<int> {0, 2, -1}));

    // A queued node goes and its entry is no longer queued.
    rig.send(SUBTASK_CMD_FLUSH);
    // Without a START these nodes stay pending, so the FORGET below surely finds tile 2 still in
    // the queue and not already in work.
    rig.send(SUBTASK_CMD_QUEUE_ALL);
    rig.send(SUBTASK_CMD_FORGET, 2);
    EXPECT_EQ(rig.pending(), (std::vector<int> {0, 1, 3}));
    EXPECT_EQ(rig.state(2), DIRLIST_THUMB_NONE);
    EXPECT_EQ(rig.state(3), DIRLIST_THUMB_QUEUED);
    // Outside the lazy mode a FORGET has the view looked at again.
    EXPECT_TRUE(dirlistReadWord(&rig.data->viewChanged));
}

TEST_F(Loader, StopKeepsTheFinishedNodesAndFlushDropsThem)
{
    LoaderRig rig(smallJpegs(4));
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 0);
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 1);
    rig.send(SUBTASK_CMD_START);
    ASSERT_TRUE(rig.waitForMarker());
    // These two come after the batch has ended and get no START, so they are still waiting when
    // STOP arrives.
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 2);
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 3);
    rig.send(SUBTASK_CMD_STOP);
    EXPECT_TRUE(rig.pending().empty());
    // Falling back to NONE matters: a tile left as QUEUED would be refused the next time it is
    // queued.
    EXPECT_EQ(rig.state(2), DIRLIST_THUMB_NONE);
    EXPECT_EQ(rig.state(3), DIRLIST_THUMB_NONE);
    EXPECT_EQ(rig.finished(), (std::vector<int> {0, 1, -1}));
    // RESUME with nothing queued does nothing.
    rig.send(SUBTASK_CMD_RESUME);
    // Tile 2 can be queued again after the STOP. FLUSH then empties both lists, the finished one
    // included, which STOP had spared.
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 2);
    rig.send(SUBTASK_CMD_FLUSH);
    EXPECT_TRUE(rig.pending().empty());
    EXPECT_TRUE(rig.finished().empty());
    EXPECT_EQ(rig.state(2), DIRLIST_THUMB_NONE);
    // Unknown command numbers are answered without effect.
    EXPECT_EQ(rig.send(42), 0);
}

// The queue routines alone: nodes moved to the visible queue go back exactly where they stood.
TEST(LoaderQueues, VisibleNodesReturnToTheirPlaces)
{
    // No loader process runs here, so the test builds the data itself. Each list needs NewList,
    // because the zeroes from calloc do not make a valid empty list.
    struct ThumbDirlistData *data = (struct ThumbDirlistData *)calloc(1, sizeof(*data));
    NewList((struct List *)&data->pendingQueue);
    NewList((struct List *)&data->visibleQueue);
    NewList((struct List *)&data->finishedList);
    struct DirlistEntry entries[6] = {};
    struct DirlistQueueNode *nodes[6];
    for (int i = 0; i < 6; i++) {
        entries[i].index = i;
        nodes[i] = dirlistQueueEntry(data, &entries[i], FALSE);
        ASSERT_NE(nodes[i], nullptr);
    }
    auto order = [](struct MinList *list) {
        std::vector<int> v;
        for (struct MinNode *n = list->mlh_Head; n->mln_Succ; n = n->mln_Succ)
            v.push_back(((struct DirlistQueueNode *)n)->entry->index);
        return v;
    };
    // The choice covers the first node, two neighbours, one alone in the middle and the last. That
    // leaves 2 and 4 behind, and each moved node has a different surrounding to go back to.
    for (int i : {0, 1, 3, 5})
        dirlistMoveVisible(data, nodes[i]);
    EXPECT_EQ(order(&data->visibleQueue), (std::vector<int> {0, 1, 3, 5}));
    EXPECT_EQ(order(&data->pendingQueue), (std::vector<int> {2, 4}));
    dirlistReturnVisible(data);
    EXPECT_EQ(order(&data->pendingQueue), range(0, 6));
    EXPECT_TRUE(IsMinListEmpty(&data->visibleQueue));
    // The saved predecessor is cleared on return, so no node keeps a pointer to a neighbour that
    // may be freed before it.
    for (struct DirlistQueueNode *node : nodes)
        EXPECT_EQ(node->savedPred, nullptr);
    EXPECT_EQ(dirlistQueueEntry(data, &entries[0], TRUE), nullptr); // already queued
    // The list headers lie inside data, so the nodes are taken off and freed before it.
    while (struct MinNode *n = RemoveHeadNode(&data->pendingQueue))
        free(n);
    free(data);
}

// ---- The view ------------------------------------------------------------------------------

TEST_F(Loader, AfterAScrollTheTilesInViewComeFirst)
{
    // Sixty tiles are enough to leave some above and some below the view after the scroll.
    LoaderRig rig(smallJpegs(60));
    for (int i = 0; i < 60; i++)
        rig.send(SUBTASK_CMD_QUEUE_TAIL, i);
    rig.scrollTo(600);
    std::vector<int> shown = rig.inView();
    ASSERT_FALSE(shown.empty());
    // With tile 0 in view the expected order could equal the plain queue order and prove nothing,
    // so the view must begin after it and also end before tile 59.
    ASSERT_GT(shown.front(), 0);
    ASSERT_LT(shown.back(), 59);
    // There is no START: the wake alone has to set the queued work going.
    rig.wake();
    ASSERT_TRUE(rig.waitForMarker());
    std::vector<int> expected = shown;
    // The tiles out of view follow in their old order. If 12 to 23 were shown, the result would be
    // 12 to 23, then 0 to 11, then 24 to 59 and the marker.
    for (int i = 0; i < 60; i++)
        if (std::find(shown.begin(), shown.end(), i) == shown.end())
            expected.push_back(i);
    expected.push_back(-1);
    EXPECT_EQ(rig.finished(), expected);
    EXPECT_FALSE(dirlistReadWord(&rig.data->viewChanged));
}

TEST_F(Loader, LazyModeMakesOnlyTheTilesInView)
{
    LoaderRig rig(smallJpegs(60));
    // In this mode the test queues nothing. The loader finds the tiles in view when it is woken
    // and queues them itself.
    rig.data->lazy = TRUE;
    rig.scrollTo(300);
    std::vector<int> first = rig.inView();
    rig.wake();
    ASSERT_TRUE(rig.waitForMarker());
    std::vector<int> expected = first;
    expected.push_back(-1);
    EXPECT_EQ(rig.finished(), expected);
    for (int i = 0; i < 60; i++) {
        bool shown = std::find(first.begin(), first.end(), i) != first.end();
        EXPECT_EQ(rig.state(i), shown ? DIRLIST_THUMB_DONE : DIRLIST_THUMB_NONE) << i;
    }
    // Further down, only tiles without a thumbnail are queued.
    rig.send(SUBTASK_CMD_FLUSH);
    // The views at 300 and 400 may share tiles. Shared ones must be missing from the second batch,
    // and the check below makes sure that at least one new tile remains.
    rig.scrollTo(400);
    std::vector<int> second = rig.inView();
    rig.wake();
    ASSERT_TRUE(rig.waitForMarker());
    expected.clear();
    for (int i : second)
        if (std::find(first.begin(), first.end(), i) == first.end())
            expected.push_back(i);
    ASSERT_FALSE(expected.empty());
    expected.push_back(-1);
    EXPECT_EQ(rig.finished(), expected);
}

TEST_F(Loader, AWakeIsAnsweredAfterFifteenTicks)
{
    LoaderRig rig(smallJpegs(3));
    // The clock starts before the wake, so the measured time can only be too long and never too
    // short.
    auto start = std::chrono::steady_clock::now();
    rig.wake();
    while (dirlistReadWord(&rig.data->viewChanged))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto waited = std::chrono::steady_clock::now() - start;
    // 15 ticks of 1/50 s: a lower bound only, so a slow machine cannot fail it.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 290);
    // Commands sent during the wait are answered after it.
    rig.wake();
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 0);
    // The send returns once its command is answered, so the wait must be over and the flag cleared
    // by then.
    EXPECT_FALSE(dirlistReadWord(&rig.data->viewChanged));
}

// ---- thumbnails.class ------------------------------------------------------------------------

class LoaderThumbnails : public Loader {
protected:
    // The base class part, and dir with it, is constructed before this member, so its path can be
    // used in the initialiser.
    Setting cache {"XDG_CACHE_HOME", dir.file("cache").c_str()};

    // A cache entry of 4 x 2 green pixels that names the file as it is now and 640 x 480.
    void plant(const std::string &file)
    {
        struct stat st;
        // An assertion in a helper leaves only the helper: the test is marked as failed but
        // carries on after the call.
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        std::string texts = "Thumb::URI " + thumbnailFileUri(file) + "\nThumb::MTime "
            + std::to_string((long long)st.st_mtime)
            + "\nThumb::Image::Width 640\nThumb::Image::Height 480\n";
        TestPixels pixels = flatPixels(4, 2);
        for (size_t i = 0; i < pixels.rgb.size(); i += 3) {
            pixels.rgb[i] = (uint8_t)kThumbColour.r;
            pixels.rgb[i + 1] = (uint8_t)kThumbColour.g;
            pixels.rgb[i + 2] = (uint8_t)kThumbColour.b;
        }
        // A binary PPM: the text header and then 24 bytes, three for each of the eight pixels.
        std::string ppm = "P6\n4 2\n255\n" + std::string(pixels.rgb.begin(), pixels.rgb.end());
        std::string in = dir.write("work/in.ppm", ppm);
        std::string textFile = dir.write("work/texts", texts);
        std::string png;
        // pnmtopng must be installed. It writes the PNG to its standard output, which is collected
        // in png.
        ASSERT_EQ(runProcess({"pnmtopng", "-text", textFile, in}, &png), 0);
        dir.write("cache/thumbnails/normal/" + thumbnailCacheName(thumbnailFileUri(file)), png);
    }
};

TEST_F(LoaderThumbnails, ATextFileGetsTheClassThumbnailAndADrawerNever)
{
    std::string text = put("files/notes.txt", "plain text, no picture\n");
    ASSERT_EQ(mkdir(dir.file("files/folder").c_str(), 0700), 0);
    std::string folder = dir.file("files/folder");
    plant(text);
    // The drawer gets a cache entry as well, so that its missing picture comes from being a drawer
    // and not from an empty cache.
    plant(folder);
    ThumbnailsBase = OpenLibrary("thumbnails.class", 51);
    ASSERT_NE(ThumbnailsBase, nullptr);
    {
        // The block ends the rig, and the loader with it, before the library is closed below.
        LoaderRig rig({{text}, {folder, true}});
        rig.send(SUBTASK_CMD_QUEUE_TAIL, 0);
        rig.send(SUBTASK_CMD_QUEUE_TAIL, 1);
        rig.send(SUBTASK_CMD_START);
        ASSERT_TRUE(rig.waitForMarker());
        ASSERT_NE(rig.picture(0), nullptr);
        // The class's thumbnail is kept at 4 x 2 and not enlarged to the box, unlike an Exif
        // thumbnail.
        EXPECT_EQ(rig.picture(0)->width, 4);
        EXPECT_EQ(rig.picture(0)->height, 2);
        EXPECT_TRUE(isGreen(rig.centreColour(0)));
        EXPECT_EQ(photoOf(rig.entries[0]->tile)->pictureWidth, 640);
        EXPECT_EQ(photoOf(rig.entries[0]->tile)->pictureHeight, 480);
        EXPECT_NE(rig.entries[0]->fileType, (ULONG)GID_PICTURE);
        // The drawer is looked at but gets nothing; only the text file is finished.
        EXPECT_EQ(rig.picture(1), nullptr);
        EXPECT_EQ(photoOf(rig.entries[1]->tile)->pictureWidth, 0);
        // DONE means the tile has been dealt with, not that it has a picture, so a file that gives
        // nothing does not stay in the queue.
        EXPECT_EQ(rig.state(1), DIRLIST_THUMB_DONE);
        EXPECT_EQ(rig.finished(), (std::vector<int> {0, -1}));
    }
    CloseLibrary(ThumbnailsBase);
    ThumbnailsBase = nullptr;
    // Without the class the text file gets nothing either.
    LoaderRig rig({{text}});
    rig.send(SUBTASK_CMD_QUEUE_TAIL, 0);
    rig.send(SUBTASK_CMD_START);
    ASSERT_TRUE(rig.waitForMarker());
    EXPECT_EQ(rig.picture(0), nullptr);
    EXPECT_EQ(rig.finished(), (std::vector<int> {-1}));
}

// ---- Files that are no pictures ------------------------------------------------------------

TEST_F(Loader, HostileFilesGiveNoPictureAndNoHang)
{
    std::string good = cameraJpeg(640, 480);
    std::string pipe = dir.file("pipe.jpg");
    // A pipe nobody writes to blocks a plain open for reading, so a loader that opened it without
    // looking at the file's type would never reach its marker.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string rasterPipe = dir.file("pipe.ras");
    ASSERT_EQ(mkfifo(rasterPipe.c_str(), 0600), 0);
    std::string zero = dir.file("zero.jpg");
    // This file never ends: reading it until the end of file would not finish.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    std::string null = dir.file("null.jpg");
    ASSERT_EQ(symlink("/dev/null", null.c_str()), 0);
    std::string dangling = dir.file("dangling.jpg");
    ASSERT_EQ(symlink(dir.file("nothing-here").c_str(), dangling.c_str()), 0);
    std::string gone = put("gone.jpg", good);
    // The header-only file is cut before the start of its scan data. The strings with a zero byte
    // are given their length, since a C string would stop at the first zero. The good picture
    // stands last, so it is made only if the loader gets past everything before it.
    std::vector<RigFile> files = {
        {put("empty.jpg", "")},
        {put("header-only.jpg", good.substr(0, good.find("\xFF\xDA")))},
        {put("eight-bytes.png", std::string("\x89PNG\r\n\x1a\n", 8))},
        {put("cut.gif", std::string("GIF89a\x10\x00\x10\x00", 10))},
        {pipe},
        {rasterPipe},
        {put("cut.ras", std::string("\x59\xa6\x6a\x95\0\0\0\x10", 8))},
        {zero},
        {null},
        {dangling},
        {gone},
        {put("fine.jpg", good)},
    };
    LoaderRig rig(files);
    // The rig was built while the file still existed, so the loader has a tile for it and finds
    // the file missing when it comes to open it.
    ASSERT_EQ(unlink(gone.c_str()), 0);
    ASSERT_TRUE(rig.makeAll());
    // The last file, the good one, is left out and checked on its own below.
    for (size_t i = 0; i + 1 < files.size(); i++) {
        SCOPED_TRACE(files[i].path);
        EXPECT_EQ(rig.picture((int)i), nullptr);
        EXPECT_EQ(rig.state((int)i), DIRLIST_THUMB_DONE);
    }
    EXPECT_TRUE(isRed(rig.centreColour((int)files.size() - 1)));
    // A file without a picture adds no finished node, so the other eleven leave no trace here: the
    // list is 11 and the marker.
    EXPECT_EQ(rig.finished(), (std::vector<int> {(int)files.size() - 1, -1}));
}

} // namespace

// ---- In the browser ------------------------------------------------------------------------

namespace {

// A browser as the browser window makes it, over a folder of every kind of file, run until
// "Ready...". Returns each listed file's name with whether its tile got a picture.
std::vector<std::pair<std::string, bool>> browse(const std::string &folder)
{
    makeViewClasses();
    openMultimedia();
    EXPECT_TRUE(dirlistCreateClass());
    Object *browser = NewObject(dirlistGetClass(), nullptr, MUIA_ThumbDirlist_TileWidth, 120,
        MUIA_ThumbDirlist_TileHeight, 90, MUIA_ThumbDirlist_TileSpacing, 2,
        MUIA_ThumbDirlist_StoreYUV, FALSE, MUIA_PhotoContainer_Captions, 7, TAG_DONE);
    MuiApp ui(browser, 800, 600);
    // The log is attached before the directory is set, so no status text can be missed.
    NotifyLog status(browser, MUIA_ThumbDirlist_StatusText);
    SetAttrs(browser, MUIA_Dirlist_Directory, folder.c_str(), TAG_DONE);
    // Only the latest text counts, and the list is checked first because back() on an empty vector
    // is not allowed.
    auto ready = [&] {
        return !status.values.empty()
            && strcmp((const char *)status.values.back(), DIRLIST_STATUS_READY) == 0;
    };
    // At most 6000 rounds of 10 ms, so about a minute of waiting and the time spent in run. After
    // that the expectation below fails and the test does not hang.
    for (int i = 0; i < 6000 && !ready(); i++) {
        // The browser's side moves only inside run, while the loader's process gets on with its
        // work during the sleeps too.
        ui.run();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ready());
    std::vector<std::pair<std::string, bool>> tiles;
    struct List *list = (struct List *)xget(browser, MUIA_Group_ChildList);
    APTR state = list->lh_Head;
    // NextObject moves state on before it returns, and gives null at the end of the list.
    while (Object *tile = NextObject(&state)) {
        struct DirlistEntry *entry = (struct DirlistEntry *)xget(tile, MUIA_UserData);
        const struct ThumbPicture *p
            = (const struct ThumbPicture *)xget(tile, MUIA_Thumbnail_Image);
        // A picture structure without pixel data counts as no picture.
        tiles.push_back({entry->name, p && p->data});
    }
    return tiles;
}

} // namespace

TEST_F(Loader, ABrowserOverEveryKindOfFileEndsReadyWithoutHanging)
{
    // The names are chosen so that their alphabetical order is the order of the expected list.
    std::vector<std::pair<const char *, PictureKind>> kinds = {{"a.png", PictureKind::PngRGB},
        {"b.gif", PictureKind::Gif}, {"c.tif", PictureKind::Tiff}, {"d.webp", PictureKind::WebP},
        {"e.heic", PictureKind::Heif}, {"f.ras", PictureKind::SunRaster}};
    for (const auto &kind : kinds)
        ASSERT_TRUE(makePicture(dir.file(kind.first), kind.second, flatPixels(160, 120)));
    put("g-exif.jpg", cameraJpeg(1600, 1200, 160, 120));
    std::string plain = put("h-plain.jpg", cameraJpeg(1200, 1600));
    put("x-header-only.jpg", plain.substr(0, plain.find("\xFF\xDA")));
    put("x-half.jpg", plain.substr(0, plain.size() / 2));
    put("x-empty.jpg", "");
    put("x-cut.ras", std::string("\x59\xa6\x6a\x95\0\0\0\x10", 8));
    put("x-notes.txt", "no picture\n");
    // The same kind of pipe under two names: the jpg has to be recognised by its contents and is
    // not listed, while the ras is listed by its name alone. Neither may block the browser.
    ASSERT_EQ(mkfifo(dir.file("x-pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("x-pipe.ras").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("x-zero.jpg").c_str()), 0);
    // Files no reader recognises, cut JPEGs among them, are not listed; a Sun Raster name lists
    // a file that is none, and it gets no picture.
    std::vector<std::pair<std::string, bool>> expected = {{"a.png", true}, {"b.gif", true},
        {"c.tif", true}, {"d.webp", true}, {"e.heic", true}, {"f.ras", true}, {"g-exif.jpg", true},
        {"h-plain.jpg", true}, {"x-cut.ras", false}, {"x-pipe.ras", false}};
    // Names, order and pictures are compared at once, so a file listed too many or too few fails
    // here as well.
    EXPECT_EQ(browse(dir.path()), expected);
}
