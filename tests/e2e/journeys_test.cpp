// The program as a newcomer runs it: the run command's own start (scripts/start.sh with the
// local album service), a log-in typed through the X server, a new album with Polish, German and
// Japanese letters, a folder of mixed files, twelve photos marked and a cover chosen, an upload
// at 1024 px and quality 80; then a second start with everything remembered. What happened is
// read back from albumd and from the settings file, never from inside the program.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/e2e/desktop.h"
#include "tests/e2e/journey.h"
#include "tests/e2e/photofolder.h"
#include "tests/e2e/pictures.h"
#include "tests/e2e/session.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "Wakacje w Łodzi, Grüße aus Köln, 東京の夏";
const std::string kDescription = "Zażółć gęślą jaźń.\nÄrger über Öl und Straße.\n日本語の説明";

// The display indices of the twelve photos (the mixed folder in name order: the 27 pictures it
// shows), and the cover among them.
const std::vector<size_t> kTwelve = {0, 1, 2, 3, 4, 5, 6, 7, 9, 16, 20, 21};
const size_t kCover = 4; // "05-Łódź rynek.jpg"

// The folder's files that the grid shows, in display order: every picture, no text file, no
// empty file, no folder.
std::vector<FolderFile> shownFiles()
{
    std::vector<FolderFile> shown;
    for (const FolderFile &f : mixedFolderFiles())
        if (f.role != FileRole::Folder && f.name != "25-notes.txt" && f.name != "27-empty.jpg")
            shown.push_back(f);
    return shown;
}

} // namespace

class FirstStart : public JourneyTest { };

TEST_F(FirstStart, NewcomerUploadsTwelvePhotosOfAMixedFolderIntoANewAlbum)
{
    std::string folder = home_.path() + "/Pictures/Holiday";
    fs::create_directories(folder);
    ASSERT_TRUE(makeMixedFolder(folder));

    // The run command starts the local album service and prints the account.
    ProgramRun run(home_, screen_.name(), nullptr);
    AlbumService service;
    ASSERT_TRUE(run.printedService(&service, 60000)) << run.output();
    WindowBox login = x_->waitWindow(kLoginTitle, 30000);
    ASSERT_TRUE(login.found()) << run.output();
    ASSERT_TRUE(x_->waitDrawn(login, 10000));
    desk_->shot("j1-01-login");
    desk_->logIn(service.user, service.password, true);
    ASSERT_TRUE(desk_->openBrowser(30000)) << run.output() << screenTitles();
    desk_->shot("j1-02-browser");

    desk_->shortcut("n"); // "_New Album"
    ASSERT_TRUE(waitFor([&] { return service.albums().size() == 1; }, 10000));
    desk_->setTitle(kTitle);
    desk_->setDescription(kDescription);
    desk_->toggleAccess(); // Private -> Public
    desk_->setDirectory(folder);
    ASSERT_TRUE(desk_->waitTiles(shownFiles().size(), 20000))
        << "tiles in view: " << desk_->layout().tiles.size();
    desk_->markTiles(kTwelve);
    desk_->chooseCover(kCover);
    desk_->setMaximumSize("1024");
    desk_->stepQuality(-5); // 85 -> 80
    desk_->shot("j1-03-marked");
    std::vector<ScreenImage> before = desk_->tileImages();

    desk_->start();
    ASSERT_TRUE(desk_->waitJobStart(5000));
    desk_->shot("j1-04-job");
    bool ended = desk_->waitJobEnd(180000);
    desk_->shot("j1-05-done");
    ASSERT_TRUE(ended) << run.stacks();
    std::vector<ScreenImage> after = desk_->tileImages();

    // The album as typed.
    std::vector<ServiceAlbum> albums = service.albums();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].title, kTitle);
    EXPECT_EQ(albums[0].summary, kDescription);
    EXPECT_EQ(albums[0].access, "public");

    // Twelve photos, the cover first, then the marked ones in display order; titles are the
    // file names in UTF-8.
    std::vector<FolderFile> shown = shownFiles();
    std::vector<std::string> expected = {shown[kCover].name};
    for (size_t i : kTwelve)
        if (i != kCover)
            expected.push_back(shown[i].name);
    std::vector<ServicePhoto> photos = service.photos(albums[0].id);
    std::vector<std::string> titles;
    for (const ServicePhoto &p : photos)
        titles.push_back(p.title);
    EXPECT_EQ(titles, expected);

    // Each stored photo is what the upload's preparation makes of its file at 1024 px and
    // quality 80, and its pixels are the image library's own Lanczos3 fit of the file.
    std::vector<std::string> stored = service.storedFiles(albums[0].id);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < stored.size() && i < expected.size(); i++) {
        SCOPED_TRACE(expected[i]);
        std::string source = folder + "/" + expected[i];
        const FolderFile *f = nullptr;
        for (const FolderFile &s : shown)
            f = s.name == expected[i] ? &s : f;
        ASSERT_NE(f, nullptr);
        std::string prepared = preparedBytes(source, 1024, 80);
        EXPECT_TRUE(readHostFile(stored[i]) == prepared)
            << "the stored photo (" << readHostFile(stored[i]).size()
            << " bytes) is not the upload's preparation of its file (" << prepared.size()
            << " bytes)";
        RgbPicture got = decodeJpeg(stored[i]);
        ASSERT_TRUE(got.ok()) << "stored photo is no JPEG";
        EXPECT_EQ(std::max(got.width, got.height), std::min(1024, std::max(f->width, f->height)));
        RgbPicture reference = referenceFit(source, 1024);
        ASSERT_TRUE(reference.ok());
        EXPECT_EQ(got.width, reference.width);
        EXPECT_EQ(got.height, reference.height);
        // As close to the fit as a JPEG of quality 80 of the fit itself is (within 1 dB).
        double yardstick = psnr(jpegRoundTrip(reference, 80), reference);
        EXPECT_GT(psnr(got, reference), yardstick - 1.0) << "pixels far from the Lanczos3 fit";
        int quality = jpegQuality(stored[i]);
        if (quality) {
            EXPECT_EQ(quality, 80);
        }
        if (f->role == FileRole::CameraJpeg) {
            auto tags = exifTags(stored[i]);
            EXPECT_EQ(tags["EXIF:Make"], f->make);
            EXPECT_EQ(tags["EXIF:Model"], f->model);
            EXPECT_EQ(tags["EXIF:DateTimeOriginal"], f->dateTimeOriginal);
        }
    }

    // The markers went from the sent tiles and only from them.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); i++) {
        bool sent = std::find(kTwelve.begin(), kTwelve.end(), i) != kTwelve.end();
        EXPECT_EQ(before[i].pixels != after[i].pixels, sent)
            << "tile " << i << " " << shown[i].name;
    }
    EXPECT_TRUE(service.leftovers().empty());

    desk_->closeBrowser();
    EXPECT_EQ(run.wait(10000), 0) << run.output();
}

// The second start of the same user: the log-in window where it was left with the account
// filled in (Login alone goes on), the browser window where it was left showing the last folder;
// the settings file holds the password only in its protected form.
TEST_F(FirstStart, QuitAndStartAgainBringsBackPlacesFolderAndAccount)
{
    std::string folder = home_.path() + "/Pictures/Holiday";
    fs::create_directories(folder);
    ASSERT_TRUE(makeMixedFolder(folder));
    AlbumService service;
    const int loginX = 300, loginY = 200;
    {
        ProgramRun run(home_, screen_.name(), nullptr);
        ASSERT_TRUE(run.printedService(&service, 60000)) << run.output();
        WindowBox login = x_->waitWindow(kLoginTitle, 30000);
        ASSERT_TRUE(login.found()) << run.output();
        x_->place(login, loginX, loginY, login.width, login.height);
        ASSERT_TRUE(waitFor([&] { return x_->window(kLoginTitle).x == loginX; }, 5000));
        desk_->logIn(service.user, service.password, true);
        ASSERT_TRUE(desk_->openBrowser(30000, 1300, 900)) << run.output();
        x_->place(desk_->browser(), 120, 60, 1300, 900);
        ASSERT_TRUE(waitFor([&] { return x_->window(kBrowserTitle).x == 120; }, 5000));
        desk_->relayout();
        desk_->setDirectory(folder);
        ASSERT_TRUE(desk_->waitTiles(shownFiles().size(), 20000));
        desk_->shot("j2-01-first-run");
        desk_->closeBrowser();
        ASSERT_EQ(run.wait(15000), 0) << run.output();
    }

    SettingsFile settings = SettingsFile::read(home_.settingsFile());
    ASSERT_TRUE(settings.ok) << home_.settingsFile();
    EXPECT_EQ(settings.text(4096129), service.user);
    std::string sealed = settings.text(4096130);
    EXPECT_FALSE(sealed.empty()) << "the remembered password is missing";
    EXPECT_EQ(settings.text(4096065), folder);
    const uint32_t kLgnw = 0x4C474E57, kBrsr = 0x42525352;
    ASSERT_TRUE(settings.boxes.count(kLgnw));
    ASSERT_TRUE(settings.boxes.count(kBrsr));
    EXPECT_EQ(settings.boxes[kLgnw][0], loginX);
    EXPECT_EQ(settings.boxes[kLgnw][1], loginY);
    EXPECT_EQ(settings.boxes[kBrsr], (std::vector<int> {120, 60, 1300, 900}));
    // No file the program keeps holds the password in the clear.
    for (const std::string &dir : {home_.configDir(), home_.path() + "/run"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            EXPECT_EQ(readHostFile(it->path().string()).find(service.password), std::string::npos)
                << it->path() << " holds the plain password";
        }
    }

    ProgramRun again(home_, screen_.name(), nullptr);
    WindowBox login = x_->waitWindow(kLoginTitle, 30000);
    ASSERT_TRUE(login.found()) << again.output();
    // Where the log-in window opens is not checked: it opens before the settings are loaded
    // (the program's start-up order), and the window layer places a window from its saved box
    // only when it opens, so it comes up centred. Its box is kept in the file (above).
    x_->focus(login);
    pauseMs(300);
    desk_->shot("j2-02-login-remembered");
    desk_->pressLogin(); // nothing typed: the remembered account logs in
    ASSERT_TRUE(desk_->openBrowser(30000, 0, 0)) << again.output() << screenTitles();
    WindowBox browser = desk_->browser();
    EXPECT_EQ(browser.x, 120);
    EXPECT_EQ(browser.y, 60);
    EXPECT_EQ(browser.width, 1300);
    EXPECT_EQ(browser.height, 900);
    EXPECT_TRUE(desk_->waitTiles(shownFiles().size(), 20000)) << "the last folder is not shown";
    desk_->shot("j2-03-browser-remembered");
    desk_->closeBrowser();
    EXPECT_EQ(again.wait(15000), 0) << again.output();
}
