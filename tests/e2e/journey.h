// The fixture of every journey: a virtual X screen of its own, a connection to it, the user's
// desktop actions on it, and a fresh home folder.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "tests/e2e/desktop.h"
#include "tests/e2e/session.h"
#include "tests/e2e/xdisplay.h"

class JourneyTest : public ::testing::Test {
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
};
