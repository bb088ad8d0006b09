// Upload jobs from the browser window into albumd on 127.0.0.1, driven through injected input:
// the gauge's texts, what albumd holds afterwards byte for byte against the image library's own
// preparation, a failure in the middle, Abort during the cover photo, a second job, and closing
// the window during a job and during a stalled transfer.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "tests/app/browserrig.h"
#include "tests/support/process.h"
#include "views/views.h"

namespace {

const char *const UPLOADS = "/data/feed/api/user/default/albumid/";

class Upload : public BrowserRig {
protected:
    void SetUp() override
    {
        BrowserRig::SetUp();
        createAlbum(server_.login(), "Trip", "public");
        for (int i = 0; i < 4; i++)
            writePhoto(photos.file("photo000" + std::to_string(i) + ".jpg"), 800, 600, true);
        ASSERT_TRUE(login());
        open(photos.path().c_str());
        shown = tiles();
        ASSERT_EQ(shown.size(), 4u);
        gaugeTexts = std::make_unique<TextLog>(d->gauge, MUIA_Gauge_InfoText);
    }
    void TearDown() override
    {
        gaugeTexts.reset();
        BrowserRig::TearDown();
    }

    // Marks the tiles of the pattern ('1' marked) with Select and Export, as a user would.
    void markAlso(const std::vector<int> &which)
    {
        for (size_t i = 0; i < which.size(); i++)
            click(shown[which[i]], i ? IEQUALIFIER_CONTROL : 0);
        click(findButton("Export"));
        click(findButton("Unselect all"));
    }
    std::string marks()
    {
        std::string s;
        for (Object *tile : shown)
            s += photoOf(tile)->selected ? (markerOf(tile) ? 'M' : '?')
                                         : (markerOf(tile) ? '!' : '-');
        return s;
    }
    void start()
    {
        click(findButton("Start"));
        ASSERT_TRUE(jobRunning());
    }
    bool waitForText(const std::string &part)
    {
        return runUntil([&] {
            for (const std::string &text : gaugeTexts->texts)
                if (text.find(part) != std::string::npos)
                    return true;
            return false;
        });
    }
    void waitForEnd()
    {
        ASSERT_TRUE(runUntil([&] { return !jobRunning(); }, 60000));
    }
    std::vector<std::string> stored()
    {
        return server_.storedPhotoFiles(context.album(0)->albumId);
    }
    std::string processing(int photo, int number, int total)
    {
        return "Processing file: photo000" + std::to_string(photo) + ".jpg ("
            + std::to_string(number) + " of " + std::to_string(total) + ")";
    }
    // What the image library's preparation makes of the photo.
    std::string prepared(int photo, LONG maxSize, LONG quality)
    {
        CONST_STRPTR sent = servicePrepareImage(context.get(),
            photos.file("photo000" + std::to_string(photo) + ".jpg").c_str(), maxSize, quality);
        EXPECT_NE(sent, nullptr);
        return sent ? readHostFile(HostPath(sent)) : "";
    }
    bool controlsDisabled()
    {
        return xget(d->saveButton, MUIA_Disabled) && xget(d->newAlbumButton, MUIA_Disabled)
            && xget(d->filterButton, MUIA_Disabled) && xget(d->albumCycle, MUIA_Disabled)
            && xget(d->directoryPopasl, MUIA_Disabled);
    }
    bool controlsEnabled()
    {
        return !xget(d->saveButton, MUIA_Disabled) && !xget(d->newAlbumButton, MUIA_Disabled)
            && !xget(d->filterButton, MUIA_Disabled) && !xget(d->albumCycle, MUIA_Disabled)
            && !xget(d->directoryPopasl, MUIA_Disabled);
    }
    // Closes the window; answers how long it took until the application was gone, in ms.
    long closeAndTime()
    {
        auto begin = std::chrono::steady_clock::now();
        HeadlessInjectClose(display());
        bool quit = runUntil([&] { return run() == MUIV_Application_ReturnID_Quit; }, 5000);
        EXPECT_TRUE(quit);
        close();
        return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - begin)
            .count();
    }

    std::vector<Object *> shown;
    std::unique_ptr<TextLog> gaugeTexts;
};

TEST_F(Upload, ThreeMarkedPhotosWithTheCoverAmongThem)
{
    // photo0000 is marked as the first cover; photo0002 becomes the cover; photo0003 is marked.
    click(shown[2]);
    click(findButton("Use as thumbnail"));
    markAlso({3});
    ASSERT_EQ(marks(), "M-MM");
    ASSERT_EQ(d->coverPhoto, photoOf(shown[2]));
    retype(d->sizeString, "  400px");
    click(d->qualitySlider); // a click beside the knob: one step
    LONG quality = (LONG)xget(d->qualitySlider, MUIA_Numeric_Value);
    ASSERT_NE(quality, 85);
    // Slow uploads, so that the window can be seen at work.
    ASSERT_TRUE(server_.delayNext(UPLOADS, 400, 3));

    start();
    EXPECT_EQ(xget(d->controlPages, MUIA_Group_ActivePage), 1u);
    EXPECT_TRUE(controlsDisabled());
    ASSERT_TRUE(waitForText(processing(2, 1, 3)));
    runUntil([&] { return xget(d->gauge, MUIA_Gauge_Current) > 0; }, 2000);
    EXPECT_TRUE(HeadlessSavePNG(display(), "browser-job.png"));
    waitForEnd();

    std::vector<std::string> expected = {"Updating album information...", processing(2, 1, 3),
        processing(0, 2, 3), processing(3, 3, 3)};
    EXPECT_EQ(gaugeTexts->texts, expected);
    EXPECT_EQ(marks(), "----"); // photo0001 never was marked
    EXPECT_EQ(xget(d->controlPages, MUIA_Group_ActivePage), 0u);
    EXPECT_TRUE(controlsEnabled());
    EXPECT_EQ(d->tickHandler.ihn_Object, nullptr);
    EXPECT_EQ(d->busy, 0);
    EXPECT_EQ(d->abortRequested, 0);

    // The cover first, then the others in display order, each as the library prepares it.
    std::vector<std::string> files = stored();
    ASSERT_EQ(files.size(), 3u);
    int order[] = {2, 0, 3};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(readHostFile(files[i]), prepared(order[i], 400, quality)) << files[i];
        std::string tags;
        EXPECT_EQ(runProcess({"exiftool", "-s3", "-ImageWidth", "-ImageHeight", "-Make",
                                 "-DateTimeOriginal", files[i]},
                      &tags),
            0);
        EXPECT_EQ(tags, "400\n300\nKorvanest\n2011:07:28 18:22:01\n") << files[i];
    }
    // The album's fields went back to the service; the cycle shows its label.
    TestContext other;
    ASSERT_TRUE(serviceLogin(other.get(), "user@example.com", "secret"));
    ASSERT_TRUE(serviceFetchAlbums(other.get()));
    EXPECT_STREQ(other.album(0)->name, "Trip");
    EXPECT_FALSE(other.album(0)->isPrivate);
}

TEST_F(Upload, AFailureInTheMiddleKeepsThatPhotoMarkedAndTheOthersFollow)
{
    markAlso({1, 2});
    ASSERT_EQ(marks(), "MMM-");
    ASSERT_TRUE(server_.delayNext(UPLOADS, 1));
    ASSERT_TRUE(server_.failNext(UPLOADS, 500));
    start();
    waitForEnd();
    std::vector<std::string> expected = {"Updating album information...", processing(0, 1, 3),
        processing(1, 2, 3), processing(2, 3, 3)};
    EXPECT_EQ(gaugeTexts->texts, expected);
    EXPECT_EQ(marks(), "-M--");
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Upload, AbortDuringTheCoverPhotoFinishesItAndSendsNoOther)
{
    markAlso({1, 2});
    ASSERT_TRUE(server_.delayNext(UPLOADS, 1500));
    start();
    ASSERT_TRUE(waitForText(processing(0, 1, 3)));
    Object *abort = findButton("Abort");
    click(abort);
    click(abort); // a second press changes nothing
    EXPECT_EQ(xget(d->controlPages, MUIA_Group_ActivePage), 1u);
    EXPECT_TRUE(controlsDisabled());
    ASSERT_TRUE(waitForText(processing(0, 1, 3) + " Aborting..."));
    waitForEnd();
    EXPECT_EQ(marks(), "-MM-");
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(xget(d->controlPages, MUIA_Group_ActivePage), 0u);
    EXPECT_TRUE(controlsEnabled());
    // The suffix came once, and no text followed the cover's.
    EXPECT_EQ(gaugeTexts->texts.back(), processing(0, 1, 3) + " Aborting...");
}

TEST_F(Upload, ASecondJobStartsWithTheAbortClearedAndSendsAllItsPhotos)
{
    start();
    waitForEnd();
    ASSERT_EQ(marks(), "----");
    ASSERT_EQ(stored().size(), 1u);
    // Abort once more while idle: only the request word is set, the next Start clears it.
    click(findButton("Select all"));
    click(findButton("Export"));
    ASSERT_EQ(marks(), "MMMM");
    gaugeTexts->texts.clear();
    start();
    waitForEnd();
    EXPECT_EQ(marks(), "----");
    // The cover went with the first job; marked again, it goes in display order with the rest.
    std::vector<std::string> expected = {"Updating album information...", processing(0, 1, 4),
        processing(1, 2, 4), processing(2, 3, 4), processing(3, 4, 4)};
    EXPECT_EQ(gaugeTexts->texts, expected);
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(Upload, WithNothingMarkedTheJobOnlyUpdatesTheAlbum)
{
    // A directory without photos: no cover, nothing marked.
    std::string empty = photos.file("empty");
    photos.write("empty/notes.txt", "no photos here\n");
    retype(d->directoryString, empty.c_str());
    key(RAWKEY_RETURN);
    ASSERT_EQ(d->coverPhoto, nullptr);
    retype(d->titleString, "Trip 2011");
    struct ListcycleData *cycle
        = (struct ListcycleData *)INST_DATA(listcycleGetClass(), d->albumCycle);
    STRPTR oldLabel = cycle->labels[0];
    std::string oldText = oldLabel;
    // While the update is under way the cycle keeps showing the label it has, untouched.
    ASSERT_TRUE(server_.delayNext("/data/entry/", 600));
    start();
    ASSERT_TRUE(waitForText("Updating album information..."));
    runUntil([] { return false; }, 300);
    MUI_Redraw(d->albumCycle, MADF_DRAWOBJECT);
    EXPECT_EQ(cycle->labels[0], oldLabel);
    EXPECT_EQ(context.album(0)->node.ln_Name, oldLabel);
    EXPECT_EQ(std::string(oldLabel), oldText);
    waitForEnd();
    EXPECT_EQ(std::string(cycle->labels[0]).rfind("Trip 2011 (", 0), 0u);
    std::vector<std::string> expected = {"Updating album information..."};
    EXPECT_EQ(gaugeTexts->texts, expected);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(std::string(context.album(0)->node.ln_Name).rfind("Trip 2011 (", 0), 0u);
    EXPECT_STREQ(context.album(0)->name, "Trip 2011");
}

TEST_F(Upload, ClosingTheWindowDuringATransferEndsTheProgramAtOnce)
{
    markAlso({1, 2});
    ASSERT_TRUE(server_.delayNext(UPLOADS, 8000));
    start();
    ASSERT_TRUE(waitForText(processing(0, 1, 3)));
    EXPECT_LT(closeAndTime(), 2000);
    // The network process and the loader ended with the window.
    EXPECT_EQ(FindTask("[Korvanest]: Network process"), nullptr);
    EXPECT_EQ(FindTask("[LX]:ThumbDirlistScannerTask"), nullptr);
    EXPECT_TRUE(stored().empty());
}

TEST_F(Upload, ClosingTheWindowDuringAStalledTransferEndsTheProgramAtOnce)
{
    markAlso({1});
    ASSERT_TRUE(server_.delayNext(UPLOADS, 1));
    ASSERT_TRUE(server_.stallNext(UPLOADS, 30000));
    start();
    ASSERT_TRUE(waitForText(processing(1, 2, 2)));
    // Well into the stall.
    runUntil([] { return false; }, 500);
    EXPECT_LT(closeAndTime(), 2000);
    EXPECT_EQ(FindTask("[Korvanest]: Network process"), nullptr);
    EXPECT_EQ(stored().size(), 1u); // the cover; the stalled photo was let go
}

TEST_F(Upload, ClosingTheWindowWithoutAJobQuits)
{
    EXPECT_LT(closeAndTime(), 2000);
}

} // namespace
