// Photo preparation and upload: the three branches of the preparation on pictures made for the
// test with cjpeg, exiftool and netpbm, uploads into albumd on 127.0.0.1 (what it stored, byte
// for byte or as exiftool reads it), its faults, and the exact body against a canned server.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "albumd/albumd.h"
#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "service/service.h"
#include "tests/service/albumdfixture.h"
#include "tests/service/testcontext.h"
#include "tests/support/cannedserver.h"
#include "tests/support/process.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

// Runs photo preparation and upload on real image files and checks what comes out. Pictures turns
// generated pixels into JPEG, PNG or GIF files with command line tools, and TempAssign points T:
// at a directory of the test, where the temporary JPEG can be inspected. PrepareTest calls the
// preparation alone, UploadTest sends through a logged-in context and reads back the stored files
// and the feed, and CannedUploadTest compares a raw request with literal text. Each of these
// suites initialises the image library once, before its first test.
const char *const USER = "user@example.com";
const char *const PASSWORD = "secret";
// The feed path of an album's photos without the album id. Requests append the id, while the calls
// that inject faults take the bare prefix.
const char *const UPLOADS = "/data/feed/api/user/default/albumid/";

// ---- Pictures made for the test --------------------------------------------------------------

// A binary PPM: smooth gradients with a little deterministic noise (noise > 0), or at most
// eight flat colours in blocks (noise 0, for GIF).
std::string makePpm(int width, int height, int noise)
{
    // The cast comes first so that the whole product is computed as size_t and not as int.
    std::string pixels((size_t)width * height * 3, '\0');
    // The seed is fixed, so a picture has the same pixels on every run and the comparisons of file
    // sizes stay repeatable.
    unsigned seed = 12345;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char *p = (unsigned char *)&pixels[((size_t)y * width + x) * 3];
            if (noise == 0) {
                // The blocks are 64 pixels wide and high, and the three bits of c pick one of two
                // values per channel. Pixel (130, 70) gives 2 + 1 = 3, so red and green are high
                // and blue is low: 220, 200, 50.
                int c = (x / 64 + y / 64) % 8;
                p[0] = (c & 1) ? 220 : 30;
                p[1] = (c & 2) ? 200 : 40;
                p[2] = (c & 4) ? 180 : 50;
                continue;
            }
            // The multiplication is meant to wrap, which is defined for unsigned values but would
            // not be for int.
            seed = seed * 1103515245u + 12345u;
            // With noise 8 the remainder is 0 to 16, so n runs from -8 to 8. The same n is added
            // to all three channels of the pixel.
            int n = (int)((seed >> 16) % (unsigned)(2 * noise + 1)) - noise;
            int v[3] = {x * 255 / width + n, y * 255 / height + n,
                (x + y) * 127 / (width + height) + 64 + n};
            // Noise can push a value out of the byte range. At x = 0 a noise of -5 gives -5, which
            // would wrap to 251 without the lower bound.
            for (int i = 0; i < 3; i++)
                p[i] = (unsigned char)(v[i] < 0 ? 0 : v[i] > 255 ? 255 : v[i]);
        }
    }
    // The header is text and the pixels are raw bytes that may be zero, so the result must be
    // handled by its length and not as a C string.
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels;
}

// Makes the pictures in a directory of its own and returns their paths. The source pixels stay
// beside each picture under its name with .ppm added. A failing tool is reported by an EXPECT,
// which does not stop the test: the path is returned all the same, so the first failure in the
// output is the one to look at.
class Pictures {
public:
    // A JPEG of the size at the cjpeg quality, with Exif tags when exif is set.
    std::string jpeg(
        const std::string &name, int width, int height, int quality, bool exif, int noise = 8)
    {
        std::string ppm = dir_.write(name + ".ppm", makePpm(width, height, noise));
        std::string path = dir_.file(name);
        // cjpeg writes the file itself through -outfile, unlike the netpbm tools below, whose
        // output has to be captured.
        EXPECT_EQ(
            runProcess({"cjpeg", "-quality", std::to_string(quality), "-outfile", path, ppm}), 0);
        if (exif) {
            // Without -overwrite_original exiftool would leave a backup copy of the untagged file
            // in the directory.
            EXPECT_EQ(
                runProcess({"exiftool", "-q", "-overwrite_original", "-Make=Korvanest",
                    "-Model=Test Camera", "-DateTimeOriginal=2011:07:28 18:22:01",
                    "-ExposureTime=0.01", "-FNumber=2.8", "-ISO=200", "-Artist=Tester", path}),
                0);
        }
        return path;
    }
    // A picture through a netpbm converter that writes to standard output.
    std::string converted(const std::vector<std::string> &tool, const std::string &name, int width,
        int height, int noise)
    {
        // The PPM path is appended as the last argument, so tool holds just the program and its
        // options.
        std::string ppm = dir_.write(name + ".ppm", makePpm(width, height, noise));
        std::vector<std::string> args = tool;
        args.push_back(ppm);
        std::string bytes;
        EXPECT_EQ(runProcess(args, &bytes), 0) << tool[0];
        return dir_.write(name, bytes);
    }
    std::string png(const std::string &name, int width, int height)
    {
        return converted({"pnmtopng"}, name, width, height, 8);
    }
    // Stored without compression: a file of width x height x 3 bytes.
    std::string rawPng(const std::string &name, int width, int height)
    {
        return converted({"pnmtopng", "-compression", "0"}, name, width, height, 8);
    }
    std::string gif(const std::string &name, int width, int height)
    {
        // Noise 0 selects the flat blocks. A GIF holds at most 256 colours, and ppmtogif refuses
        // input with more, which the noisy gradients would have.
        return converted({"ppmtogif"}, name, width, height, 0);
    }
    // The name may end in .jpg, which gives a file whose suffix promises a picture that its
    // content is not.
    std::string text(const std::string &name)
    {
        return dir_.write(name, "This is not a picture.\n");
    }
    std::string missing() const { return dir_.file("no-such-photo.jpg"); }

private:
    TempDir dir_;
};

// What exiftool reads: one tag's value, or every Exif tag with its group, one per line.
std::string exifTool(const std::vector<std::string> &arguments, const std::string &path)
{
    std::vector<std::string> args = {"exiftool"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back(path);
    std::string out;
    EXPECT_EQ(runProcess(args, &out), 0);
    // The line end that exiftool prints is kept, which is why the expected values below end in a
    // newline.
    return out;
}
std::string imageSize(const std::string &path)
{
    return exifTool({"-s3", "-ImageSize"}, path);
}
std::string exifTags(const std::string &path)
{
    // -a keeps tags that occur twice and -G1 puts the group before each, so two listings are equal
    // only when the tags, their groups and their values agree.
    return exifTool({"-s", "-G1", "-a", "-EXIF:all"}, path);
}
std::string fileType(const std::string &path)
{
    return exifTool({"-s3", "-FileType"}, path);
}

// Builds the photo with strings copied to the heap and titles it with the last part of its path.
// The caller releases it with entityFree. Without a comment the field stays as entityNewPhoto left
// it.
struct Entity *newPhoto(const std::string &location, const char *comment = nullptr)
{
    struct Entity *photo = entityNewPhoto();
    photo->location = strdup(location.c_str());
    photo->name = strdup(GetFilePart(photo->location));
    if (comment)
        photo->comment = strdup(comment);
    return photo;
}

// The temporary file lives in a T: of the test's own: test programs run side by side.
class TempAssign {
public:
    // dir_ is a member, so the directory already exists when the constructor body assigns it to
    // T:.
    TempAssign() { AssignPath("T", dir_.path().c_str()); }
    // The host path of the file that SERVICE_TEMP_IMAGE names through T:. exiftool and remove need
    // this form, as they know nothing of assigns.
    std::string tempFile() const { return dir_.file("Korvanest-tmp.jpg"); }

private:
    TempDir dir_;
};

// ---- Preparation ----------------------------------------------------------------------------

class PrepareTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    // The tests expect 1 or 2 from a failed preparation, so -1 still standing afterwards shows
    // that no status was set.
    void SetUp() override { context_->statusCode = -1; }

    TestContext context_;
    TempAssign temp_;
    Pictures pictures_;
};

TEST_F(PrepareTest, TheThreeBranches)
{
    enum Sent { ITSELF, TEMPORARY };
    // sent says which file the preparation must return. size is null when no rewrite is expected
    // at all; a size together with ITSELF means that the rewrite was made and then dropped for
    // being larger.
    struct Case {
        const char *what;
        std::string path;
        // maxSide bounds the longer side, and the other follows in proportion, cut to a whole
        // number: 3000x2000 at 1600 gives 2000 * 1600 / 3000 = 1066, and 1024x768 at 800 gives
        // 600.
        LONG maxSide, quality;
        Sent sent;
        const char *size; // of the temporary JPEG
    } cases[] = {
        // A JPEG within the size is rewritten; the smaller of the two goes.
        {"JPEG rewrite smaller", pictures_.jpeg("fine.jpg", 320, 240, 98, true), 1600, 50,
            TEMPORARY, "320x240"},
        {"JPEG exactly at the size, rewrite larger",
            pictures_.jpeg("coarse.jpg", 1600, 1200, 60, false), 1600, 95, ITSELF, "1600x1200"},
        {"PNG within the size", pictures_.png("small.png", 1024, 768), 1600, 85, ITSELF, nullptr},
        {"PNG larger", pictures_.png("large.png", 1024, 768), 800, 85, TEMPORARY, "800x600"},
        {"JPEG larger", pictures_.jpeg("big.jpg", 3000, 2000, 90, true), 1600, 85, TEMPORARY,
            "1600x1066"},
        {"GIF at its own size", pictures_.gif("flat.gif", 800, 600), 1600, 85, TEMPORARY,
            "800x600"},
        {"GIF, never enlarged", pictures_.gif("tiny.gif", 40, 30), 1600, 85, TEMPORARY, "40x30"},
    };
    for (const Case &c : cases) {
        // A JPEG left by the case before could otherwise pass for the one this case should make.
        remove(temp_.tempFile().c_str());
        serviceSetDebugLevel(context_.get(), 1);
        testing::internal::CaptureStdout();
        CONST_STRPTR result
            = servicePrepareImage(context_.get(), c.path.c_str(), c.maxSide, c.quality);
        // The capture is closed before the ASSERT below, which would leave the function with the
        // capture still open.
        std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_EQ(context_->statusCode, -1) << c.what; // no status set
        std::string bigger
            = "[LOG]:Recompressed image bigger than original. Use original (" + c.path + ")\n";
        if (c.sent == ITSELF) {
            EXPECT_EQ(result, c.path) << c.what;
        } else {
            EXPECT_STREQ(result, SERVICE_TEMP_IMAGE) << c.what;
            EXPECT_EQ(fileType(temp_.tempFile()), "JPEG\n") << c.what;
        }
        if (c.size) { // the rewrite was made, also when it is not sent
            EXPECT_EQ(imageSize(temp_.tempFile()), std::string(c.size) + "\n") << c.what;
        }
        // True for the coarse JPEG alone. The small PNG is sent as itself too, but no rewrite was
        // tried, so nothing may be logged for it.
        bool rewroteLarger = c.sent == ITSELF && c.size;
        EXPECT_EQ(log, rewroteLarger ? bigger : "") << c.what;
        if (rewroteLarger) {
            // The dropped rewrite is still on T:, so its size can be held against the original to
            // confirm what the log claims.
            EXPECT_GT(GetFileSize(SERVICE_TEMP_IMAGE), GetFileSize(c.path.c_str())) << c.what;
        }
    }
}

TEST_F(PrepareTest, TheSourcesExifTagsComeAlong)
{
    std::string source = pictures_.jpeg("exif.jpg", 3000, 2000, 90, true);
    // An ASSERT, because the tag comparison below would have no rewritten file to read if another
    // path came back.
    ASSERT_STREQ(servicePrepareImage(context_.get(), source.c_str(), 1600, 85), SERVICE_TEMP_IMAGE);
    std::string tags = exifTags(temp_.tempFile());
    // These two searches make sure that the listing holds the tags written above. Two empty
    // listings would satisfy the comparison at the end just as well.
    EXPECT_NE(tags.find("Korvanest"), std::string::npos) << tags;
    EXPECT_NE(tags.find("2011:07:28 18:22:01"), std::string::npos) << tags;
    EXPECT_EQ(tags, exifTags(source));
}

TEST_F(PrepareTest, FilesThatCannotBePreparedSetTheStatus)
{
    // A null message means that the status message must be null afterwards, not that it goes
    // unchecked.
    struct Case {
        const char *what;
        std::string path;
        LONG code;
        const char *message;
    } cases[] = {
        {"missing", pictures_.missing(), 2, "Failed to obtain file information"},
        {"not a picture", pictures_.text("notes.jpg"), 1, nullptr},
        {"not a picture, no suffix", pictures_.text("notes"), 1, nullptr},
    };
    for (const Case &c : cases) {
        context_->statusCode = -1;
        // The marker shows that a null message is really stored: a preparation that set the code
        // alone would leave this text standing.
        context_->statusMessage = "untouched";
        EXPECT_EQ(servicePrepareImage(context_.get(), c.path.c_str(), 1600, 85), nullptr) << c.what;
        EXPECT_EQ(context_->statusCode, c.code) << c.what;
        if (c.message) {
            EXPECT_STREQ(context_->statusMessage, c.message) << c.what;
        } else {
            EXPECT_EQ(context_->statusMessage, nullptr) << c.what;
        }
    }
}

TEST_F(PrepareTest, AnUnwritableTemporaryFileIsReported)
{
    // This replaces the assignment made by temp_, so that saving to T: has to fail.
    AssignPath("T", "/nonexistent-korvanest-temp");
    // A GIF is converted whatever its size, so the temporary file is needed. A PNG this small
    // would be returned as it is and never touch T:.
    std::string source = pictures_.gif("flat.gif", 80, 60);
    EXPECT_EQ(servicePrepareImage(context_.get(), source.c_str(), 1600, 85), nullptr);
    EXPECT_EQ(context_->statusCode, 2);
    EXPECT_STREQ(context_->statusMessage, "Failed to save temporary image");
}

// ---- Uploads into albumd --------------------------------------------------------------------

class UploadTest : public AlbumdTest {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    // The order matters: the base fixture comes first, then the log-in, which supplies the token,
    // and then the album, whose creation needs that token. If one of the ASSERTs here fails, the
    // body of the test is not run.
    void SetUp() override
    {
        AlbumdTest::SetUp();
        ASSERT_TRUE(serviceLogin(context_.get(), USER, PASSWORD));
        // album_ points into the context's album list, which the TestContext destructor frees, so
        // the fixture must not free it as well.
        album_ = context_.createAlbum("Photos");
        ASSERT_NE(album_, nullptr);
    }
    void TearDown() override { AlbumdTest::TearDown(); }
    // Makes a photo for the path, sends it and frees it again. The album defaults to the
    // fixture's. Status, percentage and token stay in context_, where the tests read them after
    // the call.
    BOOL upload(const std::string &path, LONG maxSide = 1600, LONG quality = 85,
        struct Entity *album = nullptr, const char *comment = nullptr)
    {
        struct Entity *photo = newPhoto(path, comment);
        BOOL ok
            = serviceUploadPhoto(context_.get(), album ? album : album_, photo, maxSide, quality);
        entityFree(photo);
        return ok;
    }
    // Asks the server for its files and not the client for its opinion. The tests count the
    // entries and also rely on their being in the order of the uploads.
    std::vector<std::string> stored(struct Entity *album = nullptr) const
    {
        return server_.storedPhotoFiles((album ? album : album_)->albumId);
    }
    // Reads the feed with a request of its own, so the client's curl handle is not involved. It
    // sends the token the context holds at that moment, which must be one the server accepts.
    std::string photoFeed(struct Entity *album = nullptr) const
    {
        HttpReply feed = httpGet(server_.httpsBase() + UPLOADS + (album ? album : album_)->albumId,
            AlbumdServer::feedHeaders(context_->authToken), server_.caFile());
        EXPECT_EQ(feed.status, 200);
        return feed.body;
    }
    // Runs f with the log at level 1 and returns what it printed.
    template <typename F> std::string logged(F f)
    {
        serviceSetDebugLevel(context_.get(), 1);
        testing::internal::CaptureStdout();
        // An ASSERT inside f would return from the lambda and not from the test, so the callers
        // use EXPECT there.
        f();
        std::string log = testing::internal::GetCapturedStdout();
        // Level 0 again, so that later uploads in the same test do not print outside a capture.
        serviceSetDebugLevel(context_.get(), 0);
        return log;
    }

    TestContext context_;
    TempAssign temp_;
    Pictures pictures_;
    struct Entity *album_ = nullptr;
};

TEST_F(UploadTest, WhatTheServiceReceives)
{
    std::string coarse = pictures_.jpeg("coarse.jpg", 1600, 1200, 60, true);
    std::string png = pictures_.png("drawing.png", 1024, 768);
    std::string big = pictures_.jpeg("big.jpg", 3000, 2000, 90, true);
    std::string gif = pictures_.gif("flat.gif", 800, 600);

    // The rewrite of the coarse JPEG is larger: the file itself goes, and the log says so.
    context_->uploadPercent = 0;
    // The log-in and the album were dealt with in SetUp, so the captured text belongs to this one
    // upload.
    std::string log = logged([&] { EXPECT_TRUE(upload(coarse, 1600, 95)); });
    EXPECT_NE(
        log.find("[LOG]:Recompressed image bigger than original. Use original (" + coarse + ")\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(context_->uploadPercent, 100);
    EXPECT_TRUE(upload(png));
    EXPECT_EQ(context_->uploadPercent, 100);
    EXPECT_TRUE(upload(big));
    EXPECT_TRUE(upload(gif));

    std::vector<std::string> files = stored();
    ASSERT_EQ(files.size(), 4u);
    // Byte equality also proves that the larger rewrite was not sent, as that would be a different
    // JPEG.
    EXPECT_EQ(readHostFile(files[0]), readHostFile(coarse));
    EXPECT_EQ(readHostFile(files[1]), readHostFile(png)); // unchanged, labelled as a PNG
    EXPECT_EQ(fileType(files[2]), "JPEG\n");
    EXPECT_EQ(imageSize(files[2]), "1600x1066\n");
    // The tags have to survive scaling, the temporary file and the transfer.
    EXPECT_EQ(exifTags(files[2]), exifTags(big));
    EXPECT_EQ(fileType(files[3]), "JPEG\n");
    EXPECT_EQ(imageSize(files[3]), "800x600\n");

    // Each photo is titled with its own file name, also when the temporary file went.
    std::string feed = photoFeed();
    for (const char *title : {"coarse.jpg", "drawing.png", "big.jpg", "flat.gif"}) {
        EXPECT_NE(feed.find(std::string("<title>") + title + "</title>"), std::string::npos)
            << title;
    }
    // The name of the temporary file must not reach the service, though two of the four uploads
    // were sent from it.
    EXPECT_EQ(feed.find("Korvanest-tmp"), std::string::npos);
}

// On a UTF-8 or C locale a file name in any language is the photo's title as it is; one that is
// not UTF-8 goes as valid UTF-8 all the same.
TEST_F(UploadTest, FileNamesInAnyLanguageAreTheTitles)
{
    Setting charset("KORVANEST_CHARSET", "UTF-8");
    // Some literals are split because a hex escape takes in as many hex digits as follow it: in
    // one piece, the c of cie would become part of the escape before it.
    struct Case {
        const char *file;
        const char *title;
    } cases[] = {
        {"Zdj\xc4\x99"
         "cie.jpg",
            "Zdj\xc4\x99"
            "cie.jpg"},
        {"Stra\xc3\x9f"
         "e in M\xc3\xbc"
         "nchen.jpg",
            "Stra\xc3\x9f"
            "e in M\xc3\xbc"
            "nchen.jpg"},
        {"\xce\x98\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1.jpg",
            "\xce\x98\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1.jpg"},
        {"\xe5\x86\x99\xe7\x9c\x9f.jpg", "\xe5\x86\x99\xe7\x9c\x9f.jpg"},
        {"Zdj\xea"
         "cie.jpg",
            "Zdj\xef\xbf\xbd"
            "cie.jpg"}, // an old Latin-2 name
    };
    // In the last name the byte EA would open a three-byte UTF-8 sequence, but the letter c
    // follows. That one byte is replaced by U+FFFD, the bytes EF BF BD, and the rest of the name
    // is kept.
    for (const Case &c : cases)
        EXPECT_TRUE(upload(pictures_.gif(c.file, 40, 30))) << c.title;
    std::string feed = photoFeed();
    for (const Case &c : cases) {
        EXPECT_NE(feed.find(std::string("<title>") + c.title + "</title>"), std::string::npos)
            << c.title;
    }
    // The name that is not valid UTF-8 counts too: its photo is stored and not refused.
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(UploadTest, PhotosThatCannotBePreparedAreNotSent)
{
    struct Case {
        std::string path;
        LONG code;
    } cases[] = {{pictures_.missing(), 2}, {pictures_.text("notes.jpg"), 1}};
    for (const Case &c : cases) {
        std::string log = logged([&] { EXPECT_FALSE(upload(c.path)); });
        EXPECT_EQ(context_->statusCode, c.code);
        // That entry belongs to a failed transfer, so its absence shows that the upload stopped at
        // the preparation.
        EXPECT_EQ(log.find("UploadPhotoError"), std::string::npos) << log;
    }
    // The last case stores a null message, so the text set for the missing file before it must be
    // gone.
    EXPECT_STREQ(context_->statusMessage, nullptr);
    EXPECT_TRUE(stored().empty());
}

TEST_F(UploadTest, WithoutAnAlbumNothingIsSent)
{
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    // Three albums that each lack one thing: a name, a name that is not empty, and an id. The
    // other field is filled in, so a refusal can be put down to the one that is missing.
    struct Entity *noName = entityNewAlbum();
    noName->albumId = strdup(album_->albumId);
    struct Entity *emptyName = entityNewAlbum();
    emptyName->name = strdup("");
    emptyName->albumId = strdup(album_->albumId);
    struct Entity *noId = entityNewAlbum();
    noId->name = strdup("No id");
    struct Entity *photo = newPhoto(gif);
    // The log-in in SetUp left a handle behind. It is released so that a handle made by one of the
    // calls below would show.
    serviceReleaseHandle(context_.get());
    context_->statusCode = -1;
    std::string log = logged([&] {
        EXPECT_FALSE(serviceUploadPhoto(context_.get(), nullptr, photo, 1600, 85));
        EXPECT_FALSE(serviceUploadPhoto(context_.get(), noName, photo, 1600, 85));
        EXPECT_FALSE(serviceUploadPhoto(context_.get(), emptyName, photo, 1600, 85));
        EXPECT_FALSE(serviceUploadPhoto(context_.get(), noId, photo, 1600, 85));
        // Here the album is complete and the photo is missing.
        EXPECT_FALSE(serviceUploadPhoto(context_.get(), album_, nullptr, 1600, 85));
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(context_->curl, nullptr); // not even a handle was made
    EXPECT_EQ(context_->statusCode, -1);
    EXPECT_TRUE(stored().empty());
    // album_ is left out, because it belongs to the context.
    for (struct Entity *e : {noName, emptyName, noId, photo})
        entityFree(e);
}

TEST_F(UploadTest, ThePercentFollowsTheBody)
{
    // A picture of 12 MB, sent unchanged, more than the socket buffers hold, and a stall
    // halfway through its body.
    std::string png = pictures_.rawPng("noisy.png", 2000, 2000);
    // The pixels alone take 2000 * 2000 * 3 = 12,000,000 bytes, and PNG adds a filter byte per row
    // and its chunk headers, so the file is larger than that.
    ASSERT_GT(GetFileSize(png.c_str()), 12000000);
    // The stall holds the transfer at a partial percentage long enough for the watcher to see it,
    // even where the whole body would pass between two samples.
    ASSERT_TRUE(server_.stallNext(UPLOADS, 400));
    context_->uploadPercent = 0;
    std::atomic<bool> done {false};
    // Filled by the watcher alone and read here after the join, so it needs no lock.
    std::vector<LONG> seen;
    std::thread watcher([&] {
        while (!done) {
            // The upload changes this field in another thread, so it is read atomically. Relaxed
            // order is enough, as no other data is read on the strength of it.
            LONG p = __atomic_load_n(&context_->uploadPercent, __ATOMIC_RELAXED);
            // Only changes are recorded, so neighbouring entries differ and the list stays short
            // through the stall.
            if (seen.empty() || seen.back() != p)
                seen.push_back(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The width equals the limit of 2000, so the PNG goes unscaled. The result is checked after
    // the join: leaving the test earlier would destroy a running std::thread, which ends the
    // program.
    BOOL ok = upload(png, 2000);
    done = true;
    watcher.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(__atomic_load_n(&context_->uploadPercent, __ATOMIC_RELAXED), 100);
    bool between = false;
    for (size_t i = 0; i < seen.size(); i++) {
        // Strictly between the ends: a counter that jumps from 0 to 100 at the end of the transfer
        // must fail the test.
        between = between || (seen[i] > 0 && seen[i] < 100);
        if (i > 0) {
            EXPECT_GE(seen[i], seen[i - 1]); // never backwards within one photo
        }
    }
    EXPECT_TRUE(between);
}

TEST_F(UploadTest, RefusedUploadsFailAndTheNextOneWorks)
{
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    // what names the fault and, unless it is "cut", is also the HTTP status that atoi reads from
    // it.
    struct Case {
        const char *what;
        std::string logged;
    } cases[] = {
        {"500", "[LOG]:UploadPhotoError:HTTP 500 "},
        {"503", "[LOG]:UploadPhotoError:HTTP 503 "},
        {"cut", "[LOG]:UploadPhotoError:"},
    };
    for (const Case &c : cases) {
        std::string what = c.what;
        if (what == "cut") {
            ASSERT_TRUE(server_.cutNext(UPLOADS));
        } else {
            ASSERT_TRUE(server_.failNext(UPLOADS, atoi(c.what)));
        }
        std::string log = logged([&] { EXPECT_FALSE(upload(gif)) << what; });
        // Only the start of the entry is compared, since the text after the status is up to the
        // server or to libcurl.
        EXPECT_NE(log.find(c.logged), std::string::npos) << what << ": " << log;
        if (what == "cut") {
            // libcurl's own text stands in the entry, and no status was read.
            EXPECT_EQ(log.find("[LOG]:UploadPhotoError:\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("UploadPhotoError:HTTP"), std::string::npos) << log;
        }
        // Nothing half-stored.
        EXPECT_TRUE(stored().empty()) << what;
        // The feed is checked as well as the files, because an entry without a file would also be
        // a half-stored photo.
        EXPECT_EQ(photoFeed().find("<entry"), std::string::npos) << what;
    }
    // The same context goes on after three failures, so none of them may leave its curl handle
    // unusable.
    EXPECT_TRUE(upload(gif));
    EXPECT_EQ(stored().size(), 1u);
}

// albumd forgets its tokens when it restarts: the refused upload logs in again with the
// account the context logged in with and goes once more; the photo is stored once, and the
// uploads after it need no further log-in.
TEST_F(UploadTest, AfterTheServiceRestartsAnUploadLogsInAgainAndIsStoredOnce)
{
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    ASSERT_TRUE(upload(gif));
    // A copy, because the new log-in replaces the context's own string.
    std::string token = context_->authToken;
    // The ports must stay the same, as the context goes on using the endpoints and the album it
    // already has.
    server_.restartOnSamePorts();
    ASSERT_TRUE(server_.ok()) << server_.error();

    std::string log = logged([&] { EXPECT_TRUE(upload(gif)); });
    // The refused first attempt is logged although the call as a whole returns TRUE.
    EXPECT_NE(log.find("[LOG]:UploadPhotoError:HTTP 401"), std::string::npos) << log;
    // The log-in sends the kept password again, and it must not show up in the log.
    EXPECT_EQ(log.find(PASSWORD), std::string::npos) << log;
    EXPECT_NE(std::string(context_->authToken), token);
    // One photo from before the restart and one from after it. Had the refused attempt been stored
    // as well, there would be three.
    EXPECT_EQ(stored().size(), 2u);

    token = context_->authToken;
    log = logged([&] { EXPECT_TRUE(upload(gif)); });
    EXPECT_EQ(log.find("HTTP 401"), std::string::npos) << log;
    // The same token shows that no further log-in took place.
    EXPECT_EQ(std::string(context_->authToken), token);
    EXPECT_EQ(stored().size(), 3u);
}

// When the new log-in fails, or the retried upload is refused again, the upload fails as any
// refusal does, after one log-in at most, with nothing stored; the next upload works.
TEST_F(UploadTest, ARefusedTokenThatCannotBeRenewedFailsTheUpload)
{
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    // In the first case the restart voids the token and the new log-in is refused with 403. In the
    // second the token is good, but two injected 401s meet the first attempt and its retry, so the
    // log-in between them succeeds and does not help.
    struct Case {
        const char *what;
        bool restart;
        int loginStatus; // of the new log-in, 0 as albumd answers
        int refusals;    // injected 401s of the upload path
        std::string logged;
    } cases[] = {
        {"log-in refused", true, 403, 0, "[LOG]:AuthenticateError:HTTP 403"},
        {"refused again after a new log-in", false, 0, 2, "[LOG]:UploadPhotoError:HTTP 401"},
    };
    for (const Case &c : cases) {
        if (c.restart) {
            server_.restartOnSamePorts();
            ASSERT_TRUE(server_.ok()) << server_.error();
        }
        if (c.loginStatus) {
            ASSERT_TRUE(server_.failNext("/accounts/ClientLogin", c.loginStatus));
        }
        if (c.refusals) {
            ASSERT_TRUE(server_.failNext(UPLOADS, 401, c.refusals));
        }
        // Taken per case, because the upload that ends a case is stored: the count starts at 0 in
        // the first case and at 1 in the second.
        size_t before = stored().size();
        std::string log = logged([&] { EXPECT_FALSE(upload(gif)) << c.what; });
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(stored().size(), before) << c.what;
        // A third refusal would be the next upload's: it goes through, so the first asked once.
        EXPECT_TRUE(upload(gif)) << c.what;
        // In the first case this photo needed a working log-in, so the refused one must not have
        // dropped the kept account.
        EXPECT_EQ(stored().size(), before + 1) << c.what;
    }
}

// A context that never logged in through the client keeps no account: a refused token fails
// the upload without a log-in.
TEST_F(UploadTest, WithoutAKeptAccountARefusedTokenIsNotRenewed)
{
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    // The token from SetUp stays in the context; just the user and the password needed for a new
    // log-in are gone.
    serviceForgetAccount(context_.get());
    EXPECT_EQ(context_->loginUser, nullptr);
    EXPECT_EQ(context_->loginPassword, nullptr);
    server_.restartOnSamePorts();
    ASSERT_TRUE(server_.ok()) << server_.error();
    std::string log = logged([&] { EXPECT_FALSE(upload(gif)); });
    EXPECT_NE(log.find("[LOG]:UploadPhotoError:HTTP 401"), std::string::npos) << log;
    // With no account there must be no attempt to log in, not even one that fails.
    EXPECT_EQ(log.find("AuthenticateError"), std::string::npos) << log;
    EXPECT_TRUE(stored().empty());
}

// Preparing a large photo can take longer than the service keeps an idle connection. libcurl
// then finds the kept-alive connection dead, notes why and sends again on a fresh one: the
// photo arrives, and the upload must say so.
TEST_F(UploadTest, AnUploadAfterTheConnectionWentIdleSucceeds)
{
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    ASSERT_TRUE(upload(gif));
    // The two extra seconds make sure that the server's limit has passed before the next upload
    // starts.
    std::this_thread::sleep_for(std::chrono::seconds(albumd::kKeepAliveSeconds + 2));
    std::string log = logged([&] { EXPECT_TRUE(upload(gif)); });
    // The entry has nothing after the colon and belongs to an upload that succeeds. A connection
    // cut for good, as tested above, must have text there and return FALSE.
    EXPECT_NE(log.find("[LOG]:UploadPhotoError:\n"), std::string::npos) << log;
    // Sending again must not store the second photo twice.
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(UploadTest, AFullAlbumRefusesThePhoto)
{
    AlbumdOptions options;
    options.extraArgs = {"--photo-limit", "1"};
    AlbumdServer limited(options);
    ASSERT_TRUE(limited.ok()) << limited.error();
    // The client has to trust this server's certificate, so its CA file takes the place of the
    // bundle before the first request goes out.
    progdir_.write("curl-ca-bundle.crt", readHostFile(limited.caFile()));
    // The final 1 lets setenv replace an existing value. Both endpoints have to point at the
    // limited server before the new context logs in.
    setenv("KORVANEST_LOGIN_URL", limited.httpsBase().c_str(), 1);
    setenv("KORVANEST_FEED_URL", limited.httpsBase().c_str(), 1);
    // A context of its own, as the fixture's holds a token and an album from the other server.
    TestContext context;
    ASSERT_TRUE(serviceLogin(context.get(), USER, PASSWORD));
    struct Entity *albums[2] = {};
    // The loop variable is a reference to the array element, so the assignment at the end of the
    // body fills albums. Both albums have the same name and are told apart by their ids.
    for (struct Entity *&album : albums) {
        struct Entity *made = entityNewAlbum();
        made->name = strdup("Small");
        ASSERT_TRUE(serviceCreateAlbum(context.get(), made, SERVICE_ACCESS_PRIVATE));
        entityFree(made);
        // The new album is the last in the context's list. The list owns it, so it is not freed
        // here, while made was the test's own.
        album = context.album(context.albumCount() - 1);
    }
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    // One photo entity serves all the uploads, so a call must leave it fit for the next, also when
    // it is refused.
    struct Entity *photo = newPhoto(gif);
    EXPECT_TRUE(serviceUploadPhoto(context.get(), albums[0], photo, 1600, 85));
    serviceSetDebugLevel(context.get(), 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(serviceUploadPhoto(context.get(), albums[0], photo, 1600, 85));
    std::string log = testing::internal::GetCapturedStdout();
    // The entry carries the server's own reason after the status.
    EXPECT_NE(log.find("[LOG]:UploadPhotoError:HTTP 403 Photo limit reached.\n"), std::string::npos)
        << log;
    // The next call, into an album with room, works.
    EXPECT_TRUE(serviceUploadPhoto(context.get(), albums[1], photo, 1600, 85));
    // One file, so the refused photo was not stored beyond the limit.
    EXPECT_EQ(limited.storedPhotoFiles(albums[0]->albumId).size(), 1u);
    EXPECT_EQ(limited.storedPhotoFiles(albums[1]->albumId).size(), 1u);
    entityFree(photo);
}

// ---- The body on the wire -------------------------------------------------------------------

class CannedUploadTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    void SetUp() override
    {
        ASSERT_TRUE(server_.ok());
        setenv("KORVANEST_FEED_URL", server_.base().c_str(), 1);
        // The token is set by hand in place of a log-in, so no request of the fixture comes before
        // those of the test.
        context_->authToken = strdup("TOKEN-1234");
        album_ = entityNewAlbum();
        album_->name = strdup("Photos");
        // The slashes, the dots and the question mark would change the path or start a query if
        // the id went into the URL unescaped.
        album_->albumId = strdup("5783/../x?y");
        album_->published = strdup("2012-09-01");
        // Both links lead to the canned server, so that the update of the album is answered there
        // too.
        album_->selfLink
            = strdup((server_.base() + "/data/entry/api/user/default/albumid/5").c_str());
        album_->editLink = strdup(album_->selfLink);
    }
    void TearDown() override
    {
        // This album was never put in the context's list, so the fixture has to free it, unlike
        // the one in UploadTest.
        entityFree(album_);
        unsetenv("KORVANEST_FEED_URL");
    }

    // Members are destroyed in reverse order, so the context releases its handle while the server
    // still exists.
    CannedServer server_;
    TestContext context_;
    TempAssign temp_;
    Pictures pictures_;
    struct Entity *album_ = nullptr;
};

TEST_F(CannedUploadTest, TheMultipartBodyByteForByte)
{
    Setting charset("KORVANEST_CHARSET", "ISO-8859-1");     // the names below are Latin-1
    std::string png = pictures_.png("Caf\xe9.png", 64, 48); // a Latin-1 letter in the name
    std::string bytes = readHostFile(png);
    // An empty read would let the comparison below accept a body without the picture.
    ASSERT_FALSE(bytes.empty());
    std::string entry = fixtureBody("album-create.http");
    // An update (GET, PUT), then the upload, on the same handle.
    for (int i = 0; i < 3; i++)
        server_.queue(CannedServer::reply(i < 2 ? 200 : 201, entry));
    // The update comes first to leave the handle set up for a PUT, from which the upload must turn
    // it back into a plain POST.
    ASSERT_TRUE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    // The comment tests two conversions at once: the ampersand has to be escaped for XML, and the
    // byte E9 has to become C3 A9 in UTF-8.
    struct Entity *photo = newPhoto(png, "Sun & \xe9t\xe9");
    EXPECT_TRUE(serviceUploadPhoto(context_.get(), album_, photo, 1600, 85));
    EXPECT_EQ(context_->uploadPercent, 100);
    entityFree(photo);

    std::vector<CannedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    const CannedRequest &post = requests[2];
    EXPECT_EQ(post.method, "POST");
    // The id is one escaped path segment.
    EXPECT_EQ(post.target, "/data/feed/api/user/default/albumid/5783%2F..%2Fx%3Fy");
    EXPECT_EQ(post.header("Content-Type"), "multipart/related; boundary=\"END_OF_PART\"");
    EXPECT_EQ(post.header("Authorization"), "GoogleLogin auth=TOKEN-1234");
    EXPECT_EQ(post.header("GData-Version"), "2");
    // An empty value means that the header did not come, so nothing set for the earlier requests
    // on this handle has stayed.
    EXPECT_EQ(post.header("If-Match"), "");
    // The length covers the whole multipart body, with its boundaries and the entry, and not just
    // the picture.
    EXPECT_EQ(post.header("Content-Length"), std::to_string(post.body.size()));
    // The line ends are bare newlines throughout, and the picture's raw bytes stand between its
    // headers and the closing boundary without any encoding.
    const std::string expected = "--END_OF_PART\n"
                                 "Content-Type: application/atom+xml\n"
                                 "\n"
                                 "<entry xmlns=\"http://www.w3.org/2005/Atom\">\n"
                                 "  <title>Caf\xc3\xa9.png</title>\n"
                                 "  <summary>Sun &amp; \xc3\xa9t\xc3\xa9</summary>\n"
                                 "  <category scheme=\"http://schemas.google.com/g/2005#kind\" "
                                 "term=\"http://schemas.google.com/photos/2007#photo\"/>\n"
                                 "</entry>\n"
                                 "\n"
                                 "\n"
                                 "--END_OF_PART\n"
                                 "Content-Type: image/png\n"
                                 "\n"
        + bytes + "\n\n--END_OF_PART--\n";
    EXPECT_EQ(post.body, expected);
}

TEST_F(CannedUploadTest, AJpegPartIsLabelledAsOneAndAnEmptyCommentGivesAnEmptySummary)
{
    // The GIF is converted, so the part must be labelled by what is sent, a JPEG, and not by the
    // suffix of the source file.
    std::string gif = pictures_.gif("flat.gif", 80, 60);
    server_.queue(CannedServer::reply(201, "<entry/>"));
    // No comment is given, and the entry must still have a summary element.
    struct Entity *photo = newPhoto(gif);
    EXPECT_TRUE(serviceUploadPhoto(context_.get(), album_, photo, 1600, 85));
    entityFree(photo);
    std::vector<CannedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string &body = requests[0].body;
    EXPECT_NE(body.find("  <summary></summary>\n"), std::string::npos) << body;
    std::string head = "\n\n--END_OF_PART\nContent-Type: image/jpeg\n\n";
    size_t at = body.find(head);
    ASSERT_NE(at, std::string::npos);
    // The upload leaves the temporary file on T:, so it can be compared with what went over the
    // wire.
    std::string temp = readHostFile(temp_.tempFile());
    ASSERT_FALSE(temp.empty());
    // The comparison runs to the end of the body, so nothing may follow the closing boundary.
    EXPECT_EQ(body.substr(at + head.size()), temp + "\n\n--END_OF_PART--\n");
}

} // namespace
