// The duplicate filter against albumd on 127.0.0.1: photos uploaded into an album, tiles of local
// files in a container, and which tiles the filter unmarks; a refused, broken or non-XML feed
// unmarks nothing. The tiles are a small class of the test's own that answers the one attribute
// the filter reads, as any tile class may.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/mui/mui.h"
#include "service/service.h"
#include "tests/service/albumdfixture.h"
#include "tests/service/testcontext.h"
#include "tests/support/cannedserver.h"
#include "tests/support/picturefiles.h"
#include "tests/support/process.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

// ---- Tiles ---------------------------------------------------------------------------------

struct TileData {
    // NULL in the tile that Container adds first, so code that walks the tiles has to cope with a
    // tile that has no photo.
    struct Entity *photo; // owned
};

// Stores the entity pointer in OM_NEW, gives it out in OM_GET and frees it in OM_DISPOSE. The
// entity is not copied, so what the filter writes through the attribute is what the test later
// reads from its own pointers.
IPTR tileDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The superclass has to make the object first, as the instance data that INST_DATA finds
        // does not exist before that.
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            TileData *data = (TileData *)INST_DATA(cl, made);
            data->photo = (struct Entity *)GetTagData(
                SERVICE_TILE_ENTITY, 0, ((struct opSet *)msg)->ops_AttrList);
        }
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // The photo goes before the superclass call, because that call releases the object
        // together with the instance data holding the pointer.
        entityFree(((TileData *)INST_DATA(cl, obj))->photo);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        struct opGet *get = (struct opGet *)msg;
        if (get->opg_AttrID == SERVICE_TILE_ENTITY) {
            *get->opg_Storage = (IPTR)((TileData *)INST_DATA(cl, obj))->photo;
            // TRUE tells the caller that the attribute is known and the storage was filled; other
            // attributes are left to the superclass to answer.
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The class is made at the first call and kept for the whole run. A failed creation would be kept
// as well, so the tests check the result for NULL before they build a Container.
struct MUI_CustomClass *tileClass()
{
    static struct MUI_CustomClass *mcc
        = MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, sizeof(TileData), tileDispatcher);
    return mcc;
}

// A container of tiles, one per path (marked for upload), after a tile without a photo.
class Container {
public:
    // Takes paths in the order in which marks() and photo() later report them. The files
    // themselves are not opened here, so paths of files that do not exist will do for tests that
    // need names alone.
    explicit Container(const std::vector<std::string> &paths)
    {
        group_ = MUI_NewObject(MUIC_Group, TAG_DONE);
        // This tile is not entered in photos_, so the photo at index i belongs to child i + 1 of
        // the group.
        add(nullptr);
        for (const std::string &path : paths) {
            struct Entity *photo = entityNewPhoto();
            photo->location = strdup(path.c_str());
            // GetFilePart returns a pointer into location, so the name needs a copy of its own to
            // be a separate string.
            photo->name = strdup(GetFilePart(photo->location));
            // 1 is the upload mark; the filter sets it to 0 for a photo it takes as a duplicate.
            photo->selected = 1;
            photos_.push_back(photo);
            add(photo);
        }
    }
    // Disposing of the group disposes of its member tiles too, and each tile frees its photo.
    // Pointers obtained from photo() are invalid afterwards.
    ~Container() { DisposeObject(group_); }
    // A copy would hold the same group and dispose of it a second time.
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    Object *object() const { return group_; }
    struct Entity *photo(size_t i) const { return photos_[i]; }
    std::vector<LONG> marks() const
    {
        std::vector<LONG> out;
        for (struct Entity *photo : photos_)
            out.push_back(photo->selected);
        return out;
    }

private:
    // Returns void because ASSERT_NE leaves its function with a plain return. A failed assertion
    // therefore ends this call but not the constructor that made it.
    void add(struct Entity *photo)
    {
        Object *tile = NewObject(tileClass()->mcc_Class, nullptr, SERVICE_TILE_ENTITY, photo);
        ASSERT_NE(tile, nullptr);
        DoMethod(group_, OM_ADDMEMBER, tile);
    }
    Object *group_;
    // Borrowed from the tiles, which own the photos.
    std::vector<struct Entity *> photos_;
};

// ---- Photos --------------------------------------------------------------------------------

const char *const SUMMER = "2011:07:28 18:22:01";
// SUMMER read as UTC: 1 January 2011 is 1293840000, plus 208 days (17971200) and 66121 seconds for
// 18:22:01. The filter's log shows the feed's value for the same moment in milliseconds,
// 1311877321000.
const LONG SUMMER_SECONDS = 1311877321;
const char *const WINTER = "2012:01:05 09:00:00";
const char *const POLISH = "Zdj\xc4\x99"
                           "cie.jpg";

// A small JPEG at dir/name, with that Exif date when one is given. It is made under a plain
// name, as exiftool takes names in its own character set only.
std::string photoFile(const TempDir &dir, const std::string &name, const char *exifDate)
{
    std::string made = dir.write(name + ".part", "");
    EXPECT_TRUE(makePicture(made, PictureKind::Jpeg, distinctColours(32, 24))) << name;
    if (exifDate) {
        // Without -overwrite_original exiftool would leave a backup copy of the picture in the
        // directory.
        EXPECT_EQ(runProcess({"exiftool", "-q", "-overwrite_original",
                      std::string("-DateTimeOriginal=") + exifDate, made}),
            0);
    }
    std::string path = dir.file(name);
    EXPECT_EQ(rename(made.c_str(), path.c_str()), 0) << name;
    return path;
}

// Logs in once per test, so that context_ can upload to the server and then ask it for the album
// feed. What is uploaded comes from remote_ and the tiles refer to files in local_, which lets
// both sides have files of the same name with different Exif dates.
class FilterTest : public AlbumdTest {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    void SetUp() override
    {
        AlbumdTest::SetUp();
        ASSERT_NE(tileClass(), nullptr);
        ASSERT_TRUE(serviceLogin(context_.get(), "user@example.com", "secret"));
    }
    void upload(struct Entity *album, const std::string &path)
    {
        struct Entity *photo = entityNewPhoto();
        // No name is set: the title in the album comes from the file's own name, as the log test
        // shows with "title:one.jpg".
        photo->location = strdup(path.c_str());
        EXPECT_TRUE(serviceUploadPhoto(context_.get(), album, photo, 1600, 85)) << path;
        entityFree(photo);
    }
    // Runs the filter with the log at level 1 and returns what it printed.
    std::string filter(struct Entity *album, const Container &container)
    {
        serviceSetDebugLevel(context_.get(), 1);
        testing::internal::CaptureStdout();
        // The result is 0 even when the feed fails, so the tests have to tell outcomes apart by
        // the marks and the log.
        EXPECT_EQ(serviceFilterDuplicates(context_.get(), album, container.object()), 0);
        std::string log = testing::internal::GetCapturedStdout();
        serviceSetDebugLevel(context_.get(), 0);
        return log;
    }

    TestContext context_;
    // other_ takes the second tile of a name, since one directory cannot hold two files with the
    // same name.
    TempDir remote_, local_, other_;
};

struct Photo {
    const char *name;
    const char *exifDate; // NULL: no Exif block
};

// A tile loses its mark when one entry agrees with it in both name and Exif time. b.jpg keeps its
// mark because WINTER differs from SUMMER, and d.jpg keeps it because only its time is that of
// c.jpg. Having no Exif date on either side counts as agreement, having one on a single side does
// not.
TEST_F(FilterTest, WhichTilesAreUnmarked)
{
    struct Case {
        const char *what;
        const char *charset;
        std::vector<Photo> uploaded;
        std::vector<Photo> tiles; // in local_, a second one of a name in other_
        std::vector<LONG> marks;  // afterwards, in tile order
    } cases[] = {
        {"the name in another case, without Exif tags", "UTF-8", {{"IMG_0001.JPG", nullptr}},
            {{"img_0001.jpg", nullptr}}, {0}},
        {"name and Exif time", "UTF-8", {{"a.jpg", SUMMER}}, {{"a.jpg", SUMMER}}, {0}},
        {"name, another Exif time", "UTF-8", {{"b.jpg", SUMMER}}, {{"b.jpg", WINTER}}, {1}},
        {"a title that matches nothing, with the time of a tile", "UTF-8", {{"c.jpg", SUMMER}},
            {{"d.jpg", SUMMER}}, {1}},
        // Both are unmarked, though the second is not the first tile of that time.
        {"two photos of one second", "UTF-8", {{"g.jpg", SUMMER}, {"h.jpg", SUMMER}},
            {{"g.jpg", SUMMER}, {"h.jpg", SUMMER}}, {0, 0}},
        {"two tiles of one name: only the first", "UTF-8", {{"e.jpg", nullptr}},
            {{"e.jpg", nullptr}, {"e.jpg", nullptr}}, {0, 1}},
        {"a tile without Exif, an entry with Exif tags", "UTF-8", {{"f.jpg", SUMMER}},
            {{"f.jpg", nullptr}}, {1}},
        {"names in any language", "UTF-8",
            {{POLISH, SUMMER},
                {"Stra\xc3\x9f"
                 "e.jpg",
                    nullptr},
                {"\xce\x98\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1.jpg", SUMMER},
                {"\xe5\x86\x99\xe7\x9c\x9f.jpg", nullptr}},
            {{POLISH, SUMMER},
                {"STRA\xc3\x9f"
                 "E.JPG",
                    nullptr},
                {"\xce\x98\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1.jpg", SUMMER},
                {"\xe5\x86\x99\xe7\x9c\x9f.jpg", nullptr}, {"Zdjecie.jpg", SUMMER}},
            {0, 0, 0, 0, 1}},
        // A Latin-2 file name: uploaded as UTF-8, matched in Latin-2 again.
        {"an 8-bit set", "ISO-8859-2",
            {{"Zdj\xea"
              "cie.jpg",
                SUMMER}},
            {{"Zdj\xea"
              "cie.jpg",
                SUMMER}},
            {0}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Set before any file is made and kept until the end of the row, because upload and filter
        // both convert names with this character set and have to agree on it.
        Setting charset("KORVANEST_CHARSET", c.charset);
        std::string folder = std::to_string(n++);
        // A fresh album for each row keeps the entries of earlier rows out of the feed that the
        // filter reads.
        struct Entity *album = context_.createAlbum(c.what);
        ASSERT_NE(album, nullptr);
        for (const Photo &p : c.uploaded)
            upload(album, photoFile(remote_, folder + "/" + p.name, p.exifDate));
        std::vector<std::string> paths;
        for (const Photo &p : c.tiles) {
            bool second = false;
            for (const std::string &path : paths)
                second = second || GetFilePart(path.c_str()) == std::string(p.name);
            // In the row with two tiles named e.jpg, the first goes to local_/5/e.jpg and the
            // second to other_/5/e.jpg. The number is the row's index and keeps files of different
            // rows apart.
            paths.push_back(photoFile(second ? other_ : local_, folder + "/" + p.name, p.exifDate));
        }
        Container container(paths);
        filter(album, container);
        EXPECT_EQ(container.marks(), c.marks) << c.what;
        for (size_t i = 0; i < c.tiles.size(); i++) {
            // This compares pointers, not text. It works because the rows use the constant SUMMER
            // itself; a row with the same date written out as a literal would wrongly expect 0.
            LONG expected = c.tiles[i].exifDate == SUMMER ? SUMMER_SECONDS : 0;
            if (c.tiles[i].exifDate == WINTER)
                expected = serviceParseExifTime(WINTER);
            // Each tile has its own file's date after the filter ran, whether or not its mark was
            // removed.
            EXPECT_EQ(container.photo(i)->exifDate, expected) << c.what << " " << i;
        }
    }
}

TEST_F(FilterTest, TheLogShowsEachEntry)
{
    struct Entity *album = context_.createAlbum("Log");
    ASSERT_NE(album, nullptr);
    upload(album, photoFile(remote_, "one.jpg", SUMMER));
    upload(album, photoFile(remote_, "two.jpg", nullptr));
    Container container({photoFile(local_, "one.jpg", SUMMER)});
    std::string log = filter(album, container);
    // The entry without an Exif time still gets a time line, with nothing after the colon. The
    // entries are expected in upload order.
    EXPECT_NE(log.find("[LOG]:FilterPhotosError:\n[LOG]:title:one.jpg\n[LOG]:time:1311877321000\n"
                       "[LOG]:title:two.jpg\n[LOG]:time:\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(container.marks(), std::vector<LONG>({0}));
}

// A feed that does not come through whole says nothing about the album: every mark stays,
// while the tiles still got their Exif dates.
TEST_F(FilterTest, AFeedThatFailsUnmarksNothing)
{
    // The common start of the album feed paths. A fault is set after the upload and for the next
    // matching request, so it is the filter's own request that meets it.
    const std::string feeds = "/data/feed/api/user/default/albumid/";
    struct Case {
        const char *what;
        const char *logged; // in the log
    } cases[] = {
        {"refused", "[LOG]:FilterPhotosError:HTTP 503"},
        {"not XML", "[LOG]:FilterPhotosError:\n"},
        {"cut", "[LOG]:FilterPhotosError:"},
    };
    struct Entity *album = context_.createAlbum("Faults");
    ASSERT_NE(album, nullptr);
    upload(album, photoFile(remote_, "dup.jpg", SUMMER));
    std::string local = photoFile(local_, "dup.jpg", SUMMER);
    for (const Case &c : cases) {
        std::string what = c.what;
        if (what == "refused") {
            ASSERT_TRUE(server_.failNext(feeds, 503));
        } else if (what == "not XML") {
            ASSERT_TRUE(server_.malformNext(feeds));
        } else {
            ASSERT_TRUE(server_.cutNext(feeds));
        }
        // Built anew in each round, since the filter writes both marks and dates into the entities
        // and a used container would hide what this round did.
        Container container({local});
        std::string log = filter(album, container);
        EXPECT_EQ(container.marks(), std::vector<LONG>({1})) << what;
        // The date comes from the local file, so it has to be there even though the feed was of no
        // use.
        EXPECT_EQ(container.photo(0)->exifDate, SUMMER_SECONDS) << what;
        EXPECT_NE(log.find(c.logged), std::string::npos) << what << ": " << log;
        // No entry may be handled from a broken feed, not even one that arrived complete before
        // the cut.
        EXPECT_EQ(log.find("[LOG]:title:"), std::string::npos) << what << ": " << log;
    }
    // With the faults used up the same filter unmarks the photo.
    Container container({local});
    filter(album, container);
    EXPECT_EQ(container.marks(), std::vector<LONG>({0}));
}

TEST_F(FilterTest, NothingIsAskedWithoutContextAlbumOrId)
{
    Container container({photoFile(local_, "x.jpg", SUMMER)});
    struct Entity *noId = entityNewAlbum();
    noId->name = strdup("No id");
    EXPECT_EQ(serviceFilterDuplicates(nullptr, noId, container.object()), 0);
    EXPECT_EQ(serviceFilterDuplicates(context_.get(), nullptr, container.object()), 0);
    // A missing context or album ends the call before the local files are read. The date is
    // checked before the third call, which has both but an album without an id.
    EXPECT_EQ(container.photo(0)->exifDate, 0); // not even the Exif pass ran
    EXPECT_EQ(serviceFilterDuplicates(context_.get(), noId, container.object()), 0);
    EXPECT_EQ(container.marks(), std::vector<LONG>({1}));
    entityFree(noId);
}

// The recorded feed of the real service, from a plain server that shows the request as sent.
TEST(CannedFilter, TheRecordedFeedAndTheRequestAsSent)
{
    ASSERT_NE(tileClass(), nullptr);
    InitImageLibrary(0, nullptr);
    Setting charset("KORVANEST_CHARSET", "UTF-8");
    CannedServer server;
    ASSERT_TRUE(server.ok());
    Setting feed("KORVANEST_FEED_URL", server.base().c_str());
    std::string body = fixtureBody("photo-feed-one-photo.http");
    ASSERT_FALSE(body.empty());
    server.queue(CannedServer::reply(200, body));
    TestContext context;
    // Takes the place of a log-in; the Authorization header checked below has to carry this text.
    context->authToken = strdup("TOKEN-1234");
    struct Entity *album = entityNewAlbum();
    album->name = strdup("test2");
    // The id holds characters with a meaning in a URL. They have to be escaped so that the id
    // stays a single path segment: "/" becomes %2F and "?" becomes %3F, while the dots may stand
    // as they are.
    album->albumId = strdup("5243667126168669553/../x?y");
    TempDir dir;
    // The feed's photo is "p\xc4\x85""czki.jpg", taken 2011-07-28 18:22:01.
    Container container({photoFile(dir,
                             "p\xc4\x85"
                             "czki.jpg",
                             SUMMER),
        photoFile(dir, "paczki.jpg", SUMMER)});
    EXPECT_EQ(serviceFilterDuplicates(context.get(), album, container.object()), 0);
    // The second tile has the same Exif time but a plain "a" in its name, so it is another photo
    // and keeps its mark.
    EXPECT_EQ(container.marks(), std::vector<LONG>({0, 1}));
    std::vector<CannedRequest> requests = server.requests();
    // One feed request serves the whole container; the number of tiles does not matter.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(
        requests[0].target, "/data/feed/api/user/default/albumid/5243667126168669553%2F..%2Fx%3Fy");
    EXPECT_EQ(requests[0].header("Authorization"), "GoogleLogin auth=TOKEN-1234");
    EXPECT_EQ(requests[0].header("GData-Version"), "2");
    EXPECT_EQ(requests[0].header("Content-Type"), "");
    EXPECT_EQ(requests[0].body, "");
    entityFree(album);
}

TEST(FilterLookup, ByNameAndByTimeInChildOrder)
{
    ASSERT_NE(tileClass(), nullptr);
    TempDir dir;
    // No files are made for these paths, as both lookups use just the entities' name and exifDate
    // fields.
    Container container({dir.file("a/Photo.JPG"), dir.file("b/photo.jpg"), dir.file("c.jpg")});
    container.photo(1)->exifDate = 1311877321;
    container.photo(2)->exifDate = -5;
    // Photo.JPG and photo.jpg are equal when case is ignored, so the first child in order is
    // returned.
    EXPECT_EQ(serviceFindPhotoByName(container.object(), "photo.jpg"), container.photo(0));
    EXPECT_EQ(serviceFindPhotoByName(container.object(), "C.JPG"), container.photo(2));
    // Names have to match in full: "photo" does not find "photo.jpg".
    EXPECT_EQ(serviceFindPhotoByName(container.object(), "photo"), nullptr);
    EXPECT_EQ(serviceFindPhotoByName(container.object(), nullptr), nullptr);
    // The time is passed as decimal text in seconds and compared with exifDate as a whole, so the
    // shortened "1311877" below finds nothing.
    EXPECT_EQ(serviceFindPhotoByTime(container.object(), "1311877321"), container.photo(1));
    EXPECT_EQ(serviceFindPhotoByTime(container.object(), "-5"), container.photo(2));
    // A photo without a date has exifDate 0, so the text "0" finds the first such photo rather
    // than nothing.
    EXPECT_EQ(serviceFindPhotoByTime(container.object(), "0"), container.photo(0));
    EXPECT_EQ(serviceFindPhotoByTime(container.object(), "1311877"), nullptr);
    EXPECT_EQ(serviceFindPhotoByName(nullptr, "c.jpg"), nullptr);
}

} // namespace
