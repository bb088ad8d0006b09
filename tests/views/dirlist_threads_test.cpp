// The thumbnail browser and its loader sharing entries and tiles across two tasks: scrolling,
// reading again, zooming, removing, loading one first and reloading while the loader works,
// in both modes, and disposal in the middle of it; a folder that changes while it is read; and
// files that are no pictures to be had (a pipe, a device, empty, cut short, unreadable). Run
// under ThreadSanitizer and AddressSanitizer, these show that nothing is touched after it is
// freed and that nothing hangs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/tempdir.h"
#include "tests/views/browsers.h"
#include "tests/views/tiles.h"
#include "views/container.h"

namespace {

class BrowserThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeBrowserClasses(); }
};

TEST_F(BrowserThreads, ScrollReadZoomAndRemoveWhileTheLoaderWorks)
{
    TempDir dir;
    writeCopies(dir.path(), 150, flatJpeg(800, 600, {40, 160, 90, 0}));
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy" : "in order");
        std::mt19937 random(lazy ? 7 : 3);
        Object *browser = newBrowser({{MUIA_ThumbDirlist_Lazy, lazy}});
        BrowserWindow *w = new BrowserWindow(browser, 420, 300);
        SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        int steps = 0;
        while (std::chrono::steady_clock::now() < end) {
            LONG count = (LONG)xget(browser, MUIA_List_Entries);
            switch (random() % 8) {
            case 0:
            case 1:
                SetAttrs(browser, MUIA_Virtgroup_Top, (LONG)(random() % 20000), TAG_DONE);
                break;
            case 2:
                if (random() % 4 == 0)
                    DoMethod(browser, MUIM_Dirlist_ReRead);
                break;
            case 3:
                SetAttrs(
                    browser, MUIA_PhotoContainer_Scale, (LONG)(50 + random() % 8 * 50), TAG_DONE);
                break;
            case 4:
                if (count > 20)
                    DoMethod(browser, MUIM_List_Remove, (IPTR)(SIPTR)(random() % count));
                break;
            case 5:
                DoMethod(browser, MUIM_ThumbDirlist_LoadFirst, (IPTR)(SIPTR)(random() % 200));
                break;
            case 6:
                if (random() % 4 == 0)
                    DoMethod(browser, MUIM_ThumbDirlist_ReloadAll);
                break;
            default:
                SetAttrs(browser, MUIA_List_Active, (LONG)(random() % 200), TAG_DONE);
                break;
            }
            for (int i = 0; i < 3; i++)
                w->ui.run();
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            steps++;
        }
        EXPECT_GT(steps, 20);
        // Every tile still has its entry, numbered in order.
        std::vector<struct DirlistEntry *> entries = entriesOf(browser);
        for (size_t i = 0; i < entries.size(); i++) {
            ASSERT_NE(entries[i], nullptr);
            EXPECT_EQ(entries[i]->index, (LONG)i);
        }
        delete w; // while the loader may still be busy
    }
}

TEST_F(BrowserThreads, AFolderThatChangesWhileItIsReadNeitherHangsNorBreaks)
{
    TempDir dir;
    std::string jpeg = flatJpeg(320, 240, {200, 200, 40, 0});
    writeCopies(dir.path(), 40, jpeg);
    std::atomic<bool> stop {false};
    // Another program renames, writes and deletes files the whole time.
    std::thread changer([&] {
        std::mt19937 random(11);
        while (!stop) {
            char name[32], other[32];
            snprintf(name, sizeof(name), "/p%04d.jpg", (int)(random() % 40));
            snprintf(other, sizeof(other), "/q%04d.jpg", (int)(random() % 40));
            switch (random() % 3) {
            case 0:
                rename((dir.path() + name).c_str(), (dir.path() + other).c_str());
                break;
            case 1:
                writeFile(dir.path() + name, jpeg.substr(0, random() % jpeg.size()));
                break;
            default:
                unlink((dir.path() + other).c_str());
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    Object *browser = newBrowser();
    BrowserWindow *w = new BrowserWindow(browser, 420, 300);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (std::chrono::steady_clock::now() < end) {
        DoMethod(browser, MUIM_Dirlist_ReRead);
        for (int i = 0; i < 10; i++) {
            w->ui.run();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    stop = true;
    changer.join();
    DoMethod(browser, MUIM_Dirlist_ReRead);
    EXPECT_TRUE(runUntil(w->ui, [&] { return log.last() == "Ready..."; }));
    delete w;
}

TEST_F(BrowserThreads, FilesThatGiveNoPictureGetATileWithoutOne)
{
    TempDir dir;
    std::string jpeg = flatJpeg(64, 48, {10, 20, 200, 0});
    writeFile(dir.file("good.jpg"), jpeg);
    writeFile(dir.file("cut.jpg"), jpeg.substr(0, jpeg.size() / 3));
    writeFile(dir.file("empty.jpg"), "");
    writeFile(dir.file("locked.jpg"), jpeg);
    chmod(dir.file("locked.jpg").c_str(), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.jpg").c_str()), 0);
    Object *browser = newBrowser();
    BrowserWindow w(browser);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
    bool good = false;
    for (struct DirlistEntry *entry : entriesOf(browser)) {
        SCOPED_TRACE(entry->name);
        EXPECT_EQ(dirlistReadWord(&entry->thumbState), DIRLIST_THUMB_DONE);
        if (std::string(entry->name) == "good.jpg" || std::string(entry->name) == "locked.jpg") {
            good = good || std::string(entry->name) == "good.jpg";
            continue; // the locked one is readable when the tests run as root
        }
        EXPECT_FALSE(hasPicture(entry->tile));
    }
    EXPECT_TRUE(good);
}

} // namespace
