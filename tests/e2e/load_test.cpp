// A folder of 3,000 photos: the first screen of thumbnails while the rest load, scrolling to
// the end and back and zooming while the loader works, then every photo marked and a job
// stopped after 300. Prints the program's memory across the job and how long the window takes
// to answer a click (pointer press to changed pixels on the X server); the goals (memory flat,
// answers within 100 ms) are read from the figures, which only have to be sane here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/e2e/photofolder.h"

namespace fs = std::filesystem;

namespace {

struct Latencies {
    std::vector<long> ms;
    void add(long v) { ms.push_back(v); }
    std::string text() const
    {
        if (ms.empty())
            return "none";
        std::vector<long> s = ms;
        std::sort(s.begin(), s.end());
        char out[128];
        snprintf(out, sizeof out, "%zu clicks: median %ld ms, 90th %ld ms, max %ld ms", s.size(),
            s[s.size() / 2], s[s.size() * 9 / 10], s.back());
        return out;
    }
};

} // namespace

class Load : public JourneyTest {
protected:
    // Control-clicks the first four tiles in view in turn (each click toggles a tile's
    // selection, so its pixels always change; the same tile comes again only after the
    // double-click time) and measures until they have.
    long clickATile(size_t &turn)
    {
        const std::vector<Box> &tiles = desk_->layout().tiles;
        if (tiles.size() < 4)
            return -1;
        const Box &t = tiles[turn++ % 4];
        return desk_->clickLatency(t.cx(), t.y + t.height / 3, t, 3000, ModControl);
    }
};

TEST_F(Load, ThreeThousandPhotos)
{
    const int count = 3000;
    std::string folder = home_.path() + "/Pictures/Archive";
    fs::create_directories(folder);
    ASSERT_TRUE(makeNumberedPhotos(folder, count, 320, 240, 20));
    LocalAlbumd albumd(home_);
    ASSERT_TRUE(albumd.ok()) << albumd.error();
    const AlbumService &service = albumd.service();
    ProgramRun run(home_, screen_.name(), &service);
    ASSERT_TRUE(x_->waitWindow(kLoginTitle, 30000).found()) << run.output();
    desk_->logIn(service.user, service.password, false);
    ASSERT_TRUE(desk_->openBrowser(30000));
    desk_->shortcut("n");
    ASSERT_TRUE(waitFor([&] { return service.albums().size() == 1; }, 10000));
    albumId_ = service.albums().back().id;

    // The first screen of tiles comes while the loader still works on the rest.
    uint64_t typed = nowMs();
    desk_->setDirectory(folder);
    ASSERT_TRUE(waitFor(
        [&] {
            desk_->relayout();
            return desk_->layout().tiles.size() >= 20;
        },
        60000));
    long firstScreenMs = (long)(nowMs() - typed);
    desk_->shot("j6-01-first-screen");

    Latencies loading;
    size_t turn = 0;
    const Box view = desk_->layout().photoView;
    for (int i = 0; i < 10; i++) {
        loading.add(clickATile(turn));
        // Scroll to the end and back, and zoom, while the loader works.
        desk_->x().key(i % 2 ? "Home" : "End");
        desk_->x().wheel(view.cx(), view.cy(), i % 2 ? 2 : -2, ModControl);
        desk_->relayout();
    }
    desk_->x().key("Home");
    desk_->x().waitStill(desk_->browser(), 500, 60000);
    desk_->relayout();
    desk_->shot("j6-02-after-scrolling");
    EXPECT_TRUE(run.running());

    // The loader's thumbnails settle first, so that what the job does to memory shows alone.
    long settled = run.residentKb();
    for (int quiet = 0, i = 0; quiet < 6 && i < 240; i++) {
        pauseMs(500);
        long now = run.residentKb();
        quiet = std::labs(now - settled) < 1024 ? quiet + 1 : 0;
        settled = now;
    }

    // Every photo marked; the job is stopped once 300 are sent.
    desk_->selectAll();
    desk_->shortcut("e");
    long before = run.residentKb();
    desk_->start();
    ASSERT_TRUE(desk_->waitJobStart(10000));
    Latencies during;
    std::vector<std::pair<size_t, long>> memory; // photos sent, resident kB
    while (service.storedFiles(albumId_).size() < 300) {
        memory.push_back({service.storedFiles(albumId_).size(), run.residentKb()});
        during.add(clickATile(turn));
        pauseMs(300);
        ASSERT_TRUE(run.running()) << run.output();
        if (memory.size() > 2000)
            FAIL() << "the job is too slow: " << service.storedFiles(albumId_).size();
    }
    desk_->shortcut("a");
    ASSERT_TRUE(desk_->waitJobEnd(60000)) << run.stacks();
    desk_->shot("j6-03-after-job");
    size_t sent = titles(service, albumId_).size();
    EXPECT_GE(sent, 300u);
    long peak = run.peakKb(), after = run.residentKb();

    // Memory across the job: from the 30th photo to the last sample.
    long early = 0, late = 0;
    for (const auto &m : memory)
        if (!early && m.first >= 30)
            early = m.second;
    late = memory.empty() ? 0 : memory.back().second;
    printf("load: %d photos; first screen of tiles after %ld ms\n", count, firstScreenMs);
    printf(
        "load: click answers while loading, scrolling and zooming: %s\n", loading.text().c_str());
    printf("load: click answers during the job: %s\n", during.text().c_str());
    printf("load: resident memory before the job %ld kB, at photo 30 %ld kB, at photo %zu %ld kB, "
           "after %ld kB, peak %ld kB\n",
        before, early, memory.empty() ? 0 : memory.back().first, late, after, peak);
    RecordProperty("first_screen_ms", (int)firstScreenMs);
    RecordProperty("memory_growth_kb", (int)(late - early));
    for (long ms : loading.ms)
        EXPECT_GE(ms, 0) << "a click got no answer within 3 s";
    for (long ms : during.ms)
        EXPECT_GE(ms, 0) << "a click got no answer within 3 s during the job";
    desk_->closeBrowser();
    EXPECT_EQ(run.wait(30000), 0) << run.output();
}
