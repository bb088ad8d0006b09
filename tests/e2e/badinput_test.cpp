// Bad input from the user: maximum sizes that are no size, an empty title, a folder removed
// while it is shown and a photo deleted after it was marked. None of them ends the program or
// loses a photo; each gives what the window's rules say (a size that is not a number counts as
// 0, and every picture is then fitted into the smallest box there is: 1 x 1).
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/e2e/photofolder.h"
#include "tests/e2e/pictures.h"

namespace fs = std::filesystem;

class BadInput : public JourneyTest {
protected:
    // A new album, every tile marked, a job; answers the album's photo titles.
    std::vector<std::string> job(ProgramRun &run, const AlbumService &service, bool newAlbum)
    {
        if (newAlbum) {
            size_t before = service.albums().size();
            desk_->shortcut("n");
            EXPECT_TRUE(waitFor([&] { return service.albums().size() == before + 1; }, 20000));
            albumId_ = service.albums().back().id;
        }
        desk_->selectAll();
        desk_->shortcut("e");
        desk_->start();
        EXPECT_TRUE(desk_->waitJobEnd(60000)) << "the program no longer answers" << run.stacks();
        return titles(service, albumId_);
    }
};

TEST_F(BadInput, MaximumSizesThatAreNoSize)
{
    std::string folder = home_.path() + "/Pictures/Sizes";
    fs::create_directories(folder);
    ASSERT_TRUE(makeNumberedPhotos(folder, 2, 1200, 800, 2));
    LocalAlbumd albumd(home_);
    ASSERT_TRUE(albumd.ok()) << albumd.error();
    const AlbumService &service = albumd.service();
    ProgramRun run(home_, screen_.name(), &service);
    ASSERT_TRUE(openAlbumOnFolder(run, service, folder, 2));
    struct Case {
        const char *typed;
        int width, height; // what albumd stores
    } cases[] = {{"abc", 1, 1}, {"0", 1, 1}, {"-5", 1, 1}, {"100000", 1200, 800}};
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        desk_->setMaximumSize(c.typed);
        std::vector<std::string> held = job(run, service, !first);
        first = false;
        EXPECT_EQ(held.size(), 2u);
        for (const std::string &file : service.storedFiles(albumId_)) {
            RgbPicture stored = decodeJpeg(file);
            EXPECT_EQ(stored.width, c.width);
            EXPECT_EQ(stored.height, c.height);
        }
        desk_->shot(std::string("j7-size-") + c.typed);
    }
    EXPECT_TRUE(run.running());
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(15000), 0) << run.output();
}

// An empty title: the album entry is not written and no photo is sent (an album without a name
// fails every upload at once, without a request); every mark stays, and with a title again the
// next Start sends them all.
TEST_F(BadInput, AnEmptyTitleSendsNothingAndKeepsEveryMark)
{
    std::string folder = home_.path() + "/Pictures/Going";
    fs::create_directories(folder);
    ASSERT_TRUE(makeNumberedPhotos(folder, 4, 900, 600, 4));
    LocalAlbumd albumd(home_);
    ASSERT_TRUE(albumd.ok()) << albumd.error();
    const AlbumService &service = albumd.service();
    ProgramRun run(home_, screen_.name(), &service);
    ASSERT_TRUE(openAlbumOnFolder(run, service, folder, 4));
    desk_->selectAll();
    desk_->shortcut("e");
    std::vector<ScreenImage> marked = desk_->tileImages();
    desk_->setTitle("");
    EXPECT_TRUE(job(run, service, false).empty());
    desk_->shot("j7-empty-title");
    EXPECT_EQ(service.albums().back().title, "Unnamed");
    std::vector<ScreenImage> after = desk_->tileImages();
    ASSERT_EQ(after.size(), marked.size());
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_EQ(after[i].pixels, marked[i].pixels) << "tile " << i << " lost its marker";
    desk_->setTitle("Zurück");
    EXPECT_EQ(job(run, service, false).size(), 4u);
    EXPECT_EQ(service.albums().back().title, "Zurück");
    EXPECT_TRUE(run.running());
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(15000), 0) << run.output();
}

TEST_F(BadInput, RemovedFolderAndDeletedPhoto)
{
    std::string folder = home_.path() + "/Pictures/Going";
    fs::create_directories(folder);
    ASSERT_TRUE(makeNumberedPhotos(folder, 4, 900, 600, 4));
    LocalAlbumd albumd(home_);
    ASSERT_TRUE(albumd.ok()) << albumd.error();
    const AlbumService &service = albumd.service();
    ProgramRun run(home_, screen_.name(), &service);
    ASSERT_TRUE(openAlbumOnFolder(run, service, folder, 4));

    // A photo deleted after it was marked: it fails alone and stays marked.
    desk_->selectAll();
    desk_->shortcut("e");
    std::vector<ScreenImage> marked = desk_->tileImages();
    fs::remove(folder + "/" + numberedName(3));
    desk_->start();
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    std::vector<std::string> held = titles(service, albumId_);
    EXPECT_EQ(held, (std::vector<std::string> {numberedName(1), numberedName(2), numberedName(4)}));
    std::vector<ScreenImage> after = desk_->tileImages();
    ASSERT_EQ(after.size(), marked.size());
    EXPECT_EQ(after[2].pixels, marked[2].pixels) << "the deleted photo lost its marker";
    desk_->shot("j7-deleted-photo");

    // The folder removed while it is shown: nothing can be sent, nothing is lost, the program
    // goes on.
    fs::remove_all(folder);
    desk_->shortcut("n");
    ASSERT_TRUE(waitFor([&] { return service.albums().size() == 2; }, 20000));
    albumId_ = service.albums().back().id;
    desk_->selectAll();
    desk_->shortcut("e");
    desk_->start();
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    EXPECT_TRUE(titles(service, albumId_).empty());
    EXPECT_TRUE(service.leftovers().empty());
    desk_->shot("j7-removed-folder");
    EXPECT_TRUE(run.running());
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(15000), 0) << run.output();
}
