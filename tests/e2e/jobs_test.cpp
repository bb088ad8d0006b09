// Upload jobs as a user steers them: Abort in the middle of a job of 40 photos and a second
// Start for the rest; the duplicate filter after an upload. The program runs against albumd set
// up by the run command's code and started by the test (for its fault injection).
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "tests/e2e/journey.h"
#include "tests/e2e/photofolder.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

class Jobs : public JourneyTest { };

TEST_F(Jobs, AbortFinishesThePhotoBeingSentAndASecondStartSendsExactlyTheRest)
{
    const int count = 40;
    std::string folder = home_.path() + "/Pictures/Party";
    fs::create_directories(folder);
    ASSERT_TRUE(makeNumberedPhotos(folder, count, 800, 600, 8));
    LocalAlbumd albumd(home_);
    ASSERT_TRUE(albumd.ok()) << albumd.error();
    const AlbumService &service = albumd.service();
    ProgramRun run(home_, screen_.name(), &service);
    ASSERT_TRUE(openAlbumOnFolder(run, service, folder, 0)); // as many as the view shows
    desk_->selectAll();
    desk_->shortcut("e"); // every photo marked
    std::vector<ScreenImage> marked = desk_->tileImages();
    ASSERT_GE(marked.size(), 20u);

    // Each upload takes a while, so that the abort lands in the middle of the job.
    ASSERT_TRUE(service.delayNext(kAlbumPaths, 400, 1000));
    desk_->start();
    ASSERT_TRUE(waitFor([&] { return service.storedFiles(albumId_).size() >= 5; }, 60000));
    desk_->shortcut("a"); // "_Abort"
    size_t atAbort = service.storedFiles(albumId_).size();
    desk_->shot("j4-01-aborting");
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    desk_->shot("j4-02-aborted");
    std::vector<std::string> first = titles(service, albumId_);
    // The photo being sent when Abort came is finished, nothing after it.
    EXPECT_GE(first.size(), atAbort);
    EXPECT_LE(first.size(), atAbort + 1);
    EXPECT_LT(first.size(), (size_t)count);
    for (size_t i = 0; i < first.size(); i++)
        EXPECT_EQ(first[i], numberedName((int)i + 1));
    // The sent tiles lost their markers, the others kept them.
    std::vector<ScreenImage> after = desk_->tileImages();
    ASSERT_EQ(after.size(), marked.size());
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_EQ(after[i].pixels != marked[i].pixels, i < first.size()) << "tile " << i;

    ASSERT_TRUE(service.clearFaults());
    desk_->start();
    ASSERT_TRUE(desk_->waitJobEnd(120000)) << run.stacks();
    desk_->shot("j4-03-rest-sent");
    std::vector<std::string> all = titles(service, albumId_);
    std::vector<std::string> expected;
    for (int i = 1; i <= count; i++)
        expected.push_back(numberedName(i));
    // The cover (the first photo) was sent with the first job and stays out of the second.
    EXPECT_EQ(all, expected) << "the album must hold each photo once";
    EXPECT_EQ(service.storedFiles(albumId_).size(), (size_t)count);
    EXPECT_TRUE(service.leftovers().empty());
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(15000), 0) << run.output();
}

TEST_F(Jobs, FilterDuplicatesUnmarksExactlyThePhotosTheAlbumHolds)
{
    std::string sent = home_.path() + "/Pictures/Sent";
    std::string next = home_.path() + "/Pictures/Next";
    fs::create_directories(sent);
    fs::create_directories(next);
    ASSERT_TRUE(makeNumberedPhotos(sent, 3, 900, 600, 3));
    LocalAlbumd albumd(home_);
    ASSERT_TRUE(albumd.ok()) << albumd.error();
    const AlbumService &service = albumd.service();
    ProgramRun run(home_, screen_.name(), &service);
    ASSERT_TRUE(openAlbumOnFolder(run, service, sent, 3));
    desk_->selectAll();
    desk_->shortcut("e");
    desk_->start();
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    ASSERT_EQ(titles(service, albumId_).size(), 3u);

    // The next folder: a renamed copy of a sent photo (first, so it is the cover), a photo of a
    // sent name with another Exif time, and an exact copy of a sent photo.
    fs::copy_file(sent + "/" + numberedName(1), next + "/a-renamed-copy.jpg");
    ASSERT_TRUE(makeCameraJpeg(next + "/" + numberedName(2), 900, 600, 77, "Canon",
        "Canon EOS 5D Mark II", "2021:03:03 03:03:03"));
    fs::copy_file(sent + "/" + numberedName(3), next + "/" + numberedName(3));
    desk_->setDirectory(next);
    ASSERT_TRUE(desk_->waitTiles(3, 20000));
    desk_->selectAll();
    desk_->shortcut("e");
    desk_->shot("j3-01-marked");
    std::vector<ScreenImage> marked = desk_->tileImages();

    desk_->x().key("Escape");
    desk_->x().click(desk_->layout().controlRow.x + desk_->layout().controlRow.width * 5 / 7,
        desk_->layout().controlRow.cy()); // "Filter duplicates"
    ASSERT_TRUE(desk_->answerRequester("Filter Duplicates...", 10000)) << screenTitles();
    desk_->shot("j3-02-filtered");
    std::vector<ScreenImage> filtered = desk_->tileImages();
    ASSERT_EQ(filtered.size(), 3u);
    // Display order: a-renamed-copy.jpg, photo-0002.jpg, photo-0003.jpg; only the last one's
    // marker went.
    EXPECT_EQ(filtered[0].pixels, marked[0].pixels);
    EXPECT_EQ(filtered[1].pixels, marked[1].pixels);
    EXPECT_NE(filtered[2].pixels, marked[2].pixels);

    // What is still marked is what the next job sends.
    desk_->start();
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    std::vector<std::string> all = titles(service, albumId_);
    std::vector<std::string> expected = {
        numberedName(1), numberedName(2), numberedName(3), "a-renamed-copy.jpg", numberedName(2)};
    EXPECT_EQ(all, expected);
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(15000), 0) << run.output();
}
