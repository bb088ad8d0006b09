// The album store on disk: what survives a restart, the precondition rules of an update, and
// that an interrupted or failed write leaves nothing half-stored.
#include "albumd/albumd.h"
#include "tests/albumd/helpers.h"
#include "tests/support/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace albumd;
namespace fs = std::filesystem;

namespace {

// The id is also the name of the user's folder below users/, so the tests that build paths by hand
// depend on it.
const std::string kUser = "106136347770555028022";

// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so compile only
// in void functions. A picture that cannot be read fails the test, but the test runs on.
ImageInfo jpegInfo(const std::string &bytes)
{
    ImageInfo info;
    EXPECT_TRUE(readImageInfo(bytes, info));
    return info;
}

// Paths are relative to dir and sorted, since the iteration order of a directory is unspecified;
// two lists can then be compared with ==. Only regular files are listed, so an empty folder makes
// no difference to the result.
std::vector<std::string> fileNamesBelow(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file())
            names.push_back(fs::relative(e.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(AlbumdStore, EverythingSurvivesAReopen)
{
    TempDir dir;
    std::string error;
    Album album, updated;
    Photo photo;
    std::string picture = jpegWithExif(1600, 1200, "2010:03:07 10:00:00");
    {
        // The inner scope destroys this store before the next one opens the folder, so what the
        // second store knows can only come from disk.
        Store store;
        ASSERT_TRUE(store.open(dir.path(), error)) << error;
        // The line break and the literal %41 try the encoding of the record: %41 is the percent
        // form of "A", so a decoding too many would show up as "line two A".
        ASSERT_EQ(
            store.createAlbum(kUser, "Trip \xC3\xA9", "line one\nline two %41", "private", album),
            Store::Result::Ok);
        // Only the access is flagged as changed; the title and summary checked after the reopen
        // must still be those given to createAlbum.
        AtomEntry change;
        change.hasAccess = true;
        change.access = "public";
        // Preconditions are passed as pointers, so the tag needs a named string that outlives the
        // call. "*" matches whatever version is current.
        std::string star = "*";
        ASSERT_EQ(store.updateAlbum(kUser, album.id, {&star, nullptr, nullptr}, change, updated),
            Store::Result::Ok);
        Album after;
        // The title is split after \x85 because a hex escape takes in every hex digit that
        // follows, and the "c" of "czki" is one.
        ASSERT_EQ(store.addPhoto(kUser, album.id,
                      "p\xC4\x85"
                      "czki.jpg",
                      "", jpegInfo(picture), picture, 1000, photo, after),
            Store::Result::Ok);
        // The album as addPhoto returned it is the last state stored, so its etag and version are
        // the ones expected after the reopen.
        updated = after;
    }
    Store again;
    ASSERT_TRUE(again.open(dir.path(), error)) << error;
    std::vector<Album> albums = again.albums(kUser);
    ASSERT_EQ(albums.size(), 1u);
    const Album &a = albums[0];
    EXPECT_EQ(a.id, album.id);
    EXPECT_EQ(a.title, "Trip \xC3\xA9");
    EXPECT_EQ(a.summary, "line one\nline two %41");
    EXPECT_EQ(a.access, "public");
    EXPECT_EQ(a.etag, updated.etag);
    EXPECT_EQ(a.version, updated.version);
    // Compared with the album as first created: neither the update nor the upload may move the
    // publishing time.
    EXPECT_EQ(a.published, album.published);
    EXPECT_EQ(a.numPhotos, 1u);
    EXPECT_EQ(a.bytesUsed, picture.size());
    std::vector<Photo> photos = again.photos(kUser, album.id);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].id, photo.id);
    EXPECT_EQ(photos[0].title,
        "p\xC4\x85"
        "czki.jpg");
    EXPECT_EQ(photos[0].width, 1600u);
    EXPECT_TRUE(photos[0].hasExifTime);
    // 2010-03-07 10:00:00 read as UTC is 1267956000 seconds after the epoch, kept here in
    // milliseconds.
    EXPECT_EQ(photos[0].exifTimeMs, 1267956000000);
    std::string bytes;
    ASSERT_TRUE(again.photoBytes(kUser, album.id, photo.id, bytes));
    EXPECT_EQ(bytes, picture);
    // Another user sees nothing of it.
    EXPECT_TRUE(again.albums("1").empty());
    Album none;
    EXPECT_FALSE(again.album("1", album.id, none));
}

TEST(AlbumdStore, UpdatePreconditions)
{
    TempDir dir;
    std::string error;
    Store store;
    ASSERT_TRUE(store.open(dir.path(), error)) << error;
    Album album;
    ASSERT_EQ(store.createAlbum(kUser, "A", "", "private", album), Store::Result::Ok);
    AtomEntry change;
    change.hasTitle = true;
    change.title = "B";
    // The quotes are part of a tag. The weak tag is built once from the first etag, so its row
    // must stay ahead of the first accepted one: until then the etag is unchanged, and only the W/
    // prefix can be the cause of the refusal.
    std::string current = album.etag, stale = "\"stale00.\"", star = "*", weak = "W/" + album.etag;
    // The rows run in order against one album, and a null pointer means that the precondition was
    // not given.
    struct Case {
        const char *name;
        const std::string *ifMatch;
        const std::string *entryEtag;
        bool accepted;
    } cases[] = {
        {"no precondition", nullptr, nullptr, false},
        {"stale If-Match", &stale, nullptr, false},
        {"weak If-Match", &weak, nullptr, false},
        {"If-Match decides over the entry's tag", &stale, &current, false},
        {"stale entry tag", nullptr, &stale, false},
        {"current entry tag", nullptr, &current, true},
        {"If-Match *", &star, &stale, true},
        {"current If-Match", &current, nullptr, true},
    };
    for (const Case &c : cases) {
        Album before, out;
        ASSERT_TRUE(store.album(kUser, album.id, before));
        // The rows point at this string, so refreshing it here gives "current" the tag of the
        // moment, even after an accepted row has changed it.
        current = before.etag;
        Store::Result r
            = store.updateAlbum(kUser, album.id, {c.ifMatch, nullptr, c.entryEtag}, change, out);
        EXPECT_EQ(r, c.accepted ? Store::Result::Ok : Store::Result::Mismatch) << c.name;
        Album after;
        ASSERT_TRUE(store.album(kUser, album.id, after));
        // The title is already "B" from the second accepted row on, yet each accepted update must
        // still give a new etag and raise the version by exactly one.
        if (c.accepted) {
            EXPECT_NE(after.etag, before.etag) << c.name;
            EXPECT_EQ(after.version, before.version + 1) << c.name;
        } else {
            EXPECT_EQ(after.etag, before.etag) << c.name;
            // A refused update still fills out with the album as it stands; out was empty before
            // the call.
            EXPECT_EQ(out.version, before.version) << c.name;
        }
    }
    Album out;
    // Even "*" does not match an album that does not exist, and the result is NotFound rather than
    // Mismatch.
    EXPECT_EQ(store.updateAlbum(kUser, "404", {&star, nullptr, nullptr}, change, out),
        Store::Result::NotFound);
}

TEST(AlbumdStore, LeftoversOfInterruptedWritesAreRemoved)
{
    TempDir dir;
    std::string error;
    Album album;
    Photo photo;
    std::string picture = pngHeader(10, 10);
    {
        Store store;
        ASSERT_TRUE(store.open(dir.path(), error)) << error;
        ASSERT_EQ(store.createAlbum(kUser, "A", "", "private", album), Store::Result::Ok);
        Album after;
        ImageInfo info;
        ASSERT_TRUE(readImageInfo(picture, info));
        ASSERT_EQ(store.addPhoto(kUser, album.id, "a.png", "", info, picture, 10, photo, after),
            Store::Result::Ok);
    }
    std::string albums = dir.path() + "/users/" + kUser + "/albums";
    std::string photos = albums + "/" + album.id + "/photos";
    // Taken after the store is closed and before the leftovers are planted, so it lists just the
    // files of one complete album.
    std::vector<std::string> whole = fileNamesBelow(dir.path());
    // What a crash can leave: temporary files, a picture whose record was never renamed into
    // place, an album folder whose record was never written.
    dir.write(fs::relative(photos, dir.path()).string() + "/.tmp-1234-000002-77.png", "half");
    // This name has no .tmp- prefix; only the lack of a record beside it marks the picture as
    // unfinished.
    dir.write(fs::relative(photos, dir.path()).string() + "/000002-77.png", picture);
    dir.write(fs::relative(albums, dir.path()).string() + "/.tmp-99-album.meta", "x");
    // The folder holds no file and so never appears in the name lists; the album count of 1 below
    // shows that it is not taken for an album.
    fs::create_directories(albums + "/5555/photos");
    Store store;
    ASSERT_TRUE(store.open(dir.path(), error)) << error;
    EXPECT_EQ(fileNamesBelow(dir.path()), whole);
    EXPECT_EQ(store.albums(kUser).size(), 1u);
    EXPECT_EQ(store.photos(kUser, album.id).size(), 1u);
}

TEST(AlbumdStore, ABrokenAlbumRecordIsSetAside)
{
    TempDir dir;
    std::string error;
    Album album, kept;
    {
        Store store;
        ASSERT_TRUE(store.open(dir.path(), error)) << error;
        ASSERT_EQ(store.createAlbum(kUser, "A", "", "private", album), Store::Result::Ok);
        ASSERT_EQ(store.createAlbum(kUser, "B", "", "private", kept), Store::Result::Ok);
    }
    std::string folder = "users/" + kUser + "/albums/" + album.id;
    // A record with a title and nothing else counts as broken.
    dir.write(folder + "/album.meta", "title=A\n");
    testing::internal::CaptureStderr();
    Store store;
    // The result is kept in a variable so that the capture of stderr ends before an ASSERT can
    // leave the test.
    bool opened = store.open(dir.path(), error);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << error;
    ASSERT_EQ(store.albums(kUser).size(), 1u);
    EXPECT_EQ(store.albums(kUser)[0].id, kept.id);
    EXPECT_FALSE(fs::exists(dir.file(folder)));
    // The album keeps its path from the root, now below set-aside/, and its record is moved there
    // unchanged.
    EXPECT_EQ(readHostFile(dir.file("set-aside/" + folder + "/album.meta")), "title=A\n");
    EXPECT_NE(log.find("albumd: set aside the album with a broken record " + dir.file(folder)),
        std::string::npos)
        << log;
}

TEST(AlbumdStore, AFailedUploadLeavesNothingBehind)
{
    TempDir dir;
    std::string error;
    Store store;
    ASSERT_TRUE(store.open(dir.path(), error)) << error;
    Album album, full;
    ASSERT_EQ(store.createAlbum(kUser, "A", "", "private", album), Store::Result::Ok);
    ASSERT_EQ(store.createAlbum(kUser, "Full", "", "private", full), Store::Result::Ok);
    std::string picture = jpegWithExif(8, 8, "2010:03:07 10:00:00");
    ImageInfo info = jpegInfo(picture);
    std::string folder = dir.path() + "/users/" + kUser + "/albums/" + album.id;
    std::vector<std::string> before = fileNamesBelow(dir.path());

    // The album's record cannot be replaced (a folder stands in its way): the picture and its
    // record, already written, are taken back.
    fs::rename(folder + "/album.meta", folder + "/album.meta.saved");
    // A file cannot be renamed over a folder, which makes the last step of the upload fail.
    fs::create_directories(folder + "/album.meta");
    Photo photo;
    Album after;
    EXPECT_EQ(store.addPhoto(kUser, album.id, "a.jpg", "", info, picture, 1000, photo, after),
        Store::Result::IoError);
    // The folder must go first, or the saved record could not be renamed back; with it in place
    // again the file list can equal the one taken before.
    fs::remove(folder + "/album.meta");
    fs::rename(folder + "/album.meta.saved", folder + "/album.meta");
    EXPECT_EQ(fileNamesBelow(dir.path()), before);
    EXPECT_TRUE(store.photos(kUser, album.id).empty());
    Album same;
    // The same store is still open, so this also checks that its own view of the album did not
    // move ahead of the disk.
    ASSERT_TRUE(store.album(kUser, album.id, same));
    EXPECT_EQ(same.etag, album.etag);
    EXPECT_EQ(same.numPhotos, 0u);

    // The photos folder is gone: nothing to write into.
    fs::remove_all(folder + "/photos");
    EXPECT_EQ(store.addPhoto(kUser, album.id, "a.jpg", "", info, picture, 1000, photo, after),
        Store::Result::IoError);
    // Put back for the upload further down that must succeed.
    fs::create_directories(folder + "/photos");

    // A full album refuses without writing, and the limit counts per album.
    EXPECT_EQ(store.addPhoto(kUser, full.id, "a.jpg", "", info, picture, 0, photo, after),
        Store::Result::LimitReached);
    // With a limit of 0 even an empty album is full, and the refusal left no file behind.
    EXPECT_EQ(fileNamesBelow(dir.path()), before);
    // With a limit of 1 the first photo fits, as the album holds 0, and the second is refused, as
    // it then holds 1. The failed uploads above must not have been counted.
    EXPECT_EQ(store.addPhoto(kUser, album.id, "a.jpg", "", info, picture, 1, photo, after),
        Store::Result::Ok);
    EXPECT_EQ(store.addPhoto(kUser, album.id, "b.jpg", "", info, picture, 1, photo, after),
        Store::Result::LimitReached);
    EXPECT_EQ(store.addPhoto(kUser, "404", "a.jpg", "", info, picture, 1, photo, after),
        Store::Result::NotFound);
}
