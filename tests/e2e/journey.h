// The fixture of every journey: a virtual X screen of its own, a connection to it, the user's
// desktop actions on it, and a fresh home folder.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/session.h"
#include "tests/e2e/xdisplay.h"

class JourneyTest : public ::testing::Test {
public:
    // The benchmark's way in: the same set-up outside a test run.
    void SetUpForBench() { SetUp(); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen_.start()) << "Xvfb must be installed (scripts/install-deps.sh)";
        x_ = std::make_unique<XInput>(screen_.name());
        ASSERT_TRUE(x_->connected());
        desk_ = std::make_unique<Desktop>(*x_);
    }

    // Polls until pred holds, at most timeoutMs.
    static bool waitFor(const std::function<bool()> &pred, int timeoutMs)
    {
        uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
        while (!pred()) {
            if (nowMs() > deadline)
                return false;
            pauseMs(100);
        }
        return true;
    }

    // Logs in with the account into a program started on the service, opens the browser
    // window, makes a new album and shows the folder; false (with a test failure) when a step
    // did not come. The album's id is left in albumId_.
    bool openAlbumOnFolder(
        ProgramRun &run, const AlbumService &service, const std::string &folder, size_t tiles)
    {
        if (!x_->waitWindow(kLoginTitle, 30000).found()) {
            ADD_FAILURE() << "no log-in window" << run.output() << screenTitles();
            return false;
        }
        desk_->logIn(service.user, service.password, false);
        if (!desk_->openBrowser(30000)) {
            ADD_FAILURE() << "no browser window" << run.output() << screenTitles();
            return false;
        }
        size_t before = service.albums().size();
        desk_->shortcut("n");
        if (!waitFor([&] { return service.albums().size() == before + 1; }, 10000)) {
            ADD_FAILURE() << "New Album made no album";
            return false;
        }
        albumId_ = service.albums().back().id;
        desk_->setDirectory(folder);
        if (!desk_->waitTiles(tiles, 30000)) {
            ADD_FAILURE() << "the folder shows " << desk_->layout().tiles.size() << " tiles";
            return false;
        }
        return true;
    }

    // The titles of the album's photos, in upload order.
    static std::vector<std::string> titles(const AlbumService &service, const std::string &album)
    {
        std::vector<std::string> out;
        for (const ServicePhoto &p : service.photos(album))
            out.push_back(p.title);
        return out;
    }

    std::string screenTitles()
    {
        std::string out = " windows:";
        for (const std::string &t : x_->titles())
            out += " [" + t + "]";
        return out;
    }

    VirtualScreen screen_;
    std::unique_ptr<XInput> x_;
    std::unique_ptr<Desktop> desk_;
    UserHome home_;
    std::string albumId_;
};
