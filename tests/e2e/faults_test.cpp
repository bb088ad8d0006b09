// Faults during upload jobs, from albumd's fault injection and from albumd itself dying: after
// each the program still answers, every photo the service does not hold is still marked,
// nothing is stored twice or half, and a new Start once the fault is gone completes the album.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "tests/e2e/journey.h"
#include "tests/e2e/photofolder.h"

namespace fs = std::filesystem;

namespace {

const int kPhotos = 6;

struct Fault {
    const char *name;
    // Sets the fault up for the job about to start; gets albumd to restart it.
    std::function<bool(LocalAlbumd &)> arm;
    // Runs while the job runs (albumd killed in the middle), or nothing.
    std::function<void(LocalAlbumd &, const std::string &album)> during;
};

} // namespace

class Faults : public JourneyTest {
protected:
    // One round: a new album, every photo marked, a job with the fault, then checks; then a
    // second job without it, which must complete the album.
    void round(ProgramRun &run, LocalAlbumd &albumd, const Fault &fault, bool first)
    {
        SCOPED_TRACE(fault.name);
        const AlbumService &service = albumd.service();
        if (!first) {
            size_t before = service.albums().size();
            desk_->shortcut("n");
            ASSERT_TRUE(waitFor([&] { return service.albums().size() == before + 1; }, 20000))
                << run.stacks();
            albumId_ = service.albums().back().id;
        }
        desk_->selectAll();
        desk_->shortcut("e");
        std::vector<ScreenImage> marked = desk_->tileImages();
        ASSERT_EQ(marked.size(), (size_t)kPhotos);
        ASSERT_TRUE(fault.arm(albumd));
        desk_->start();
        if (fault.during)
            fault.during(albumd, albumId_);
        bool ended = desk_->waitJobEnd(150000);
        desk_->shot(std::string("j5-") + fault.name);
        ASSERT_TRUE(ended) << "the program no longer answers" << run.stacks();
        ASSERT_TRUE(albumd.start()) << albumd.error();
        service.clearFaults();

        std::vector<std::string> held = titles(service, albumId_);
        std::set<std::string> unique(held.begin(), held.end());
        EXPECT_EQ(unique.size(), held.size()) << "a photo was stored twice";
        EXPECT_EQ(service.storedFiles(albumId_).size(), held.size());
        EXPECT_TRUE(service.leftovers().empty()) << "a half-stored upload was left";
        EXPECT_LT(held.size(), (size_t)kPhotos) << "the fault hit nothing";
        std::vector<ScreenImage> after = desk_->tileImages();
        ASSERT_EQ(after.size(), marked.size());
        for (size_t i = 0; i < after.size(); i++) {
            bool isHeld = unique.count(numberedName((int)i + 1)) > 0;
            EXPECT_EQ(after[i].pixels == marked[i].pixels, !isHeld)
                << numberedName((int)i + 1)
                << (isHeld ? " is held but still marked" : " is not held but lost its marker");
        }

        // Once the fault has gone, a new Start completes the album.
        desk_->start();
        ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
        std::vector<std::string> all = titles(service, albumId_);
        std::multiset<std::string> got(all.begin(), all.end()), expected;
        for (int i = 1; i <= kPhotos; i++)
            expected.insert(numberedName(i));
        EXPECT_EQ(got, expected) << "the album must hold each photo once";
    }

    void runRounds(const std::vector<Fault> &faults, std::vector<std::string> albumdArgs = {})
    {
        std::string folder = home_.path() + "/Pictures/Faults";
        fs::create_directories(folder);
        ASSERT_TRUE(makeNumberedPhotos(folder, kPhotos, 900, 600, kPhotos));
        LocalAlbumd albumd(home_, albumdArgs);
        ASSERT_TRUE(albumd.ok()) << albumd.error();
        ProgramRun run(home_, screen_.name(), &albumd.service());
        ASSERT_TRUE(openAlbumOnFolder(run, albumd.service(), folder, kPhotos));
        for (size_t i = 0; i < faults.size(); i++) {
            round(run, albumd, faults[i], i == 0);
            if (HasFatalFailure())
                return;
        }
        desk_->closeBrowser();
        EXPECT_EQ(run.wait(15000), 0) << run.output();
    }
};

TEST_F(Faults, ServerErrorsRefusalsAndCutConnections)
{
    runRounds({
        {"status-500", [](LocalAlbumd &a) { return a.service().failNext(kAlbumPaths, 500); },
            nullptr},
        {"status-503",
            [](LocalAlbumd &a) {
                return a.service().delayNext(kAlbumPaths, 0, 2)
                    && a.service().failNext(kAlbumPaths, 503);
            },
            nullptr},
        {"cut-mid-body", [](LocalAlbumd &a) { return a.service().cutNext(kAlbumPaths); }, nullptr},
    });
}

TEST_F(Faults, PhotoLimitReached)
{
    // albumd refuses the fifth photo of an album with 403 "Photo limit reached."; it comes back
    // without the limit for the second job.
    std::string folder = home_.path() + "/Pictures/Faults";
    fs::create_directories(folder);
    ASSERT_TRUE(makeNumberedPhotos(folder, kPhotos, 900, 600, kPhotos));
    LocalAlbumd limited(home_, {"--photo-limit", "4"});
    ASSERT_TRUE(limited.ok()) << limited.error();
    ProgramRun run(home_, screen_.name(), &limited.service());
    ASSERT_TRUE(openAlbumOnFolder(run, limited.service(), folder, kPhotos));
    desk_->selectAll();
    desk_->shortcut("e");
    desk_->start();
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    desk_->shot("j5-photo-limit");
    EXPECT_EQ(titles(limited.service(), albumId_).size(), 4u);
    EXPECT_TRUE(limited.service().leftovers().empty());
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(15000), 0) << run.output();
}

TEST_F(Faults, AStallPastTheLowSpeedLimit)
{
    runRounds({
        {"stall", [](LocalAlbumd &a) { return a.service().stallNext(kAlbumPaths, 75000); },
            nullptr},
    });
}

// The restarted albumd no longer knows the program's token: the first request refused for it
// logs in again with the account the user logged in with, so the second Start completes the
// album without a new start of the program.
TEST_F(Faults, AlbumdKilledAndStartedAgainBetweenPhotos)
{
    runRounds({
        {"albumd-killed",
            [](LocalAlbumd &a) { return a.service().delayNext(kAlbumPaths, 700, 100); },
            [this](LocalAlbumd &a, const std::string &album) {
                waitFor([&] { return a.service().storedFiles(album).size() >= 2; }, 30000);
                // Between photos: the second one's reply is out, the third waits in the delay.
                // A kill the instant its file lands could beat the reply, and the program would
                // rightly keep a photo marked that the service holds.
                pauseMs(250);
                a.kill(SIGKILL);
                pauseMs(1500);                       // uploads meanwhile find nobody listening
                ASSERT_TRUE(a.start()) << a.error(); // the tokens it gave out are gone
            }},
    });
}
