// Album creation and update: against albumd on 127.0.0.1, and against a canned server where the
// request's exact bytes matter or the reply is one albumd never gives.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "service/service.h"
#include "service/xmltree.h"
#include "tests/service/albumdfixture.h"
#include "tests/service/testcontext.h"
#include "tests/support/cannedserver.h"

namespace {

// Tests album creation and update from two sides. One fixture logs two contexts in to a running
// albumd, edits through the first and reads back through the second, so the checks rest on what
// the service stored. The other queues replies on a canned server and compares the requests that
// arrive. An update is a GET of the self link followed by a PUT to the edit link, which is why
// replies are queued in pairs and faults are armed for one step or the other. Albums built by
// newAlbum are freed by the tests, while those read from replies stay on a context's list.
const char *const USER = "user@example.com";
const char *const PASSWORD = "secret";

// The strings are heap copies, so that a test can free a field and put another in its place. A
// null argument leaves the field as entityNewAlbum set it.
struct Entity *newAlbum(const char *name, const char *comment = nullptr)
{
    struct Entity *album = entityNewAlbum();
    if (name)
        album->name = strdup(name);
    if (comment)
        album->comment = strdup(comment);
    return album;
}

// Gives the root of a tree that the caller releases with xmlFree. The tests assert that it is not
// null before using it.
struct XmlElement *parse(const std::string &text)
{
    return xmlParse(text.data(), (ULONG)text.size());
}

// Prints a tree without line breaks or indentation, the form in which the client sends its PUT, so
// the two can be compared byte for byte.
std::string printFlat(const struct XmlElement *element)
{
    struct ByteBuffer *b = bufferNew();
    xmlPrint(element, b, FALSE);
    // The data pointer is tested first, so a buffer without storage gives an empty string. The
    // text is copied out before the buffer is freed.
    std::string out = b->data ? std::string(b->data, b->length) : std::string();
    bufferFree(b);
    return out;
}

// What the service holds for the account, read with a context of its own.
struct Entity *serviceAlbumById(TestContext &reader, const std::string &id)
{
    // Null means either a failed fetch or an id that is not in the feed. A found album stays on
    // the reader's list and is gone once that list is emptied.
    if (!serviceFetchAlbums(reader.get()))
        return nullptr;
    // The fetch appends and this search starts at the front, so a second look-up of one id would
    // find the older copy. Tests that look an id up again after an update therefore empty the
    // reader's list first.
    for (int i = 0; i < reader.albumCount(); i++) {
        if (id == reader.album(i)->albumId)
            return reader.album(i);
    }
    return nullptr;
}

// ---- Against albumd --------------------------------------------------------------------------

class AlbumEditTest : public AlbumdTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it starts the server and sets the endpoints that the log-ins
        // below use.
        AlbumdTest::SetUp();
        ASSERT_TRUE(serviceLogin(context_.get(), USER, PASSWORD));
        ASSERT_TRUE(serviceLogin(reader_.get(), USER, PASSWORD));
    }
    // Creates an album through the client and returns it (the list's last).
    struct Entity *created(const char *name, LONG access)
    {
        struct Entity *album = newAlbum(name);
        // The client appends a new entity made from the reply and leaves the given one alone. That
        // is why the given one can be freed at once and the result is taken from the end of the
        // list: with one album on it, index 1 - 1 = 0.
        BOOL ok = serviceCreateAlbum(context_.get(), album, access);
        entityFree(album);
        EXPECT_TRUE(ok);
        return ok ? context_.album(context_.albumCount() - 1) : nullptr;
    }

    // One context edits and the other reads back. Both are destroyed before the base's server, as
    // members of a derived class go first.
    TestContext context_;
    TestContext reader_;
};

TEST_F(AlbumEditTest, CreatesUnnamedAlbumsPrivateAndPublic)
{
    // After the log-in no task holds a handle: the creation makes one.
    EXPECT_EQ(context_->curl, nullptr);
    struct {
        LONG access;
        LONG isPrivate;
    } cases[] = {{SERVICE_ACCESS_PRIVATE, 1}, {SERVICE_ACCESS_PUBLIC, 0}};
    int count = 0;
    for (const auto &c : cases) {
        struct Entity *album = newAlbum("Unnamed");
        ASSERT_TRUE(serviceCreateAlbum(context_.get(), album, c.access));
        EXPECT_NE(context_->curl, nullptr);
        // The given album stays the caller's, unchanged.
        EXPECT_STREQ(album->name, "Unnamed");
        // The id and the label stay null here, because what the service answered goes into the new
        // entity.
        EXPECT_EQ(album->albumId, nullptr);
        EXPECT_EQ(album->node.ln_Name, nullptr);
        entityFree(album);

        // The count is raised before the comparison: 1 after the private album, 2 after the public
        // one, with the new entry at count - 1.
        ASSERT_EQ(context_.albumCount(), ++count);
        struct Entity *made = context_.album(count - 1);
        EXPECT_STREQ(made->name, "Unnamed");
        EXPECT_EQ(made->isPrivate, c.isPrivate);
        ASSERT_NE(made->albumId, nullptr);
        EXPECT_GT(strlen(made->albumId), 0u);
        EXPECT_NE(made->selfLink, nullptr);
        EXPECT_NE(made->editLink, nullptr);
        EXPECT_EQ(
            std::string(made->node.ln_Name), std::string("Unnamed (") + made->published + ")");
        EXPECT_EQ(made->comment, nullptr); // an empty summary

        // The reader's list is not emptied between the rounds and holds 1, then 1 + 2 = 3 entries.
        // That does no harm here: the second id first turns up in the second fetch.
        struct Entity *stored = serviceAlbumById(reader_, made->albumId);
        ASSERT_NE(stored, nullptr);
        EXPECT_STREQ(stored->name, "Unnamed");
        EXPECT_EQ(stored->isPrivate, c.isPrivate);
    }
}

TEST_F(AlbumEditTest, AnEmptyNameFailsWithoutARequest)
{
    // At level 2 a creation logs the data it is about to write, so the empty output expected below
    // shows that none got that far, and that these refusals log no error either.
    serviceSetDebugLevel(context_.get(), 2);
    // A null name and an empty one are separate inputs, and both calls have to refuse both.
    struct Entity *unnamed = newAlbum(nullptr);
    struct Entity *empty = newAlbum("");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(serviceCreateAlbum(context_.get(), unnamed, SERVICE_ACCESS_PUBLIC));
    EXPECT_FALSE(serviceCreateAlbum(context_.get(), empty, SERVICE_ACCESS_PUBLIC));
    EXPECT_FALSE(serviceCreateAlbum(context_.get(), nullptr, SERVICE_ACCESS_PUBLIC));
    EXPECT_FALSE(serviceCreateAlbum(nullptr, empty, SERVICE_ACCESS_PUBLIC));
    EXPECT_FALSE(serviceUpdateAlbum(context_.get(), unnamed, SERVICE_ACCESS_PUBLIC));
    EXPECT_FALSE(serviceUpdateAlbum(context_.get(), empty, SERVICE_ACCESS_PUBLIC));
    EXPECT_FALSE(serviceUpdateAlbum(context_.get(), nullptr, SERVICE_ACCESS_PUBLIC));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(context_->curl, nullptr); // no handle was even made
    // An update with a usable name builds the label even if the request then fails; with an empty
    // name it stops before that.
    EXPECT_EQ(empty->node.ln_Name, nullptr);
    EXPECT_EQ(context_.albumCount(), 0);
    entityFree(unnamed);
    entityFree(empty);
    ASSERT_TRUE(serviceFetchAlbums(reader_.get()));
    EXPECT_EQ(reader_.albumCount(), 0);
}

TEST_F(AlbumEditTest, ARefusedOrBrokenCreationAppendsNothingAndTheNextOneWorks)
{
    serviceSetDebugLevel(context_.get(), 1);
    const std::string feedPath = "/data/feed/api/user/default";
    // The first two cases are refusals by status, the third breaks the connection, and the last
    // answers with a body that holds no usable entry.
    struct Case {
        const char *what;
        std::string expected; // in the log
    } cases[] = {
        {"500", "[LOG]:CreateAlbumError:HTTP 500 "},
        {"503", "[LOG]:CreateAlbumError:HTTP 503 "},
        {"cut", "[LOG]:CreateAlbumError:"},
        {"malformed", "[LOG]:CreateAlbumError:no album entry in the reply\n"},
    };
    for (const Case &c : cases) {
        std::string what = c.what;
        // A fault is armed for the next request on the feed path, so it has to be set anew in each
        // round. For a refusal the case's name is also the status: atoi turns "503" into 503.
        if (what == "cut")
            ASSERT_TRUE(server_.cutNext(feedPath));
        else if (what == "malformed")
            ASSERT_TRUE(server_.malformNext(feedPath));
        else
            ASSERT_TRUE(server_.failNext(feedPath, atoi(c.what)));
        struct Entity *album = newAlbum("Unnamed");
        testing::internal::CaptureStdout();
        BOOL ok = serviceCreateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC);
        std::string log = testing::internal::GetCapturedStdout();
        entityFree(album);
        EXPECT_FALSE(ok) << what;
        // The list grows only from an entry read out of the reply, so it stays empty even where
        // the service did store the album.
        EXPECT_EQ(context_.albumCount(), 0) << what;
        EXPECT_NE(log.find(c.expected), std::string::npos) << what << ": " << log;
        // A transport failure logs libcurl's own text, and no status was read.
        if (what == "cut") {
            EXPECT_EQ(log.find("[LOG]:CreateAlbumError:\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("CreateAlbumError:HTTP"), std::string::npos) << log;
        }
    }
    // Nothing of the cut or refused requests was stored; the malformed reply's album was.
    ASSERT_TRUE(serviceFetchAlbums(reader_.get()));
    // A failed creation is therefore no proof that nothing was stored. Creating again after an
    // unreadable reply would add a second album, as two albums may share a name.
    EXPECT_EQ(reader_.albumCount(), 1);

    // Made with the same context as the four failures, so neither its token nor its handle was
    // spoiled by them.
    ASSERT_NE(created("After the faults", SERVICE_ACCESS_PRIVATE), nullptr);
    EXPECT_EQ(context_.albumCount(), 1);
    EXPECT_STREQ(context_.album(0)->name, "After the faults");
}

TEST_F(AlbumEditTest, UpdatesTitleDescriptionAndAccess)
{
    // Set before the first request, since names pass between this character set and the UTF-8 of
    // the service in both directions.
    Setting charset("KORVANEST_CHARSET", "ISO-8859-2");
    struct Entity *album = created("Unnamed", SERVICE_ACCESS_PRIVATE);
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->isPrivate, 1);
    std::string id = album->albumId;

    // A private entry made public, with an empty description and a Latin-2 letter (0xB1 is
    // a-ogonek) in the title.
    free(album->name);
    album->name = strdup("Wycieczka \xb1 & <co>");
    EXPECT_TRUE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
    EXPECT_EQ(std::string(album->node.ln_Name),
        std::string("Wycieczka \xb1 & <co> (") + album->published + ")");
    struct Entity *stored = serviceAlbumById(reader_, id);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->name, "Wycieczka \xb1 & <co>");
    EXPECT_EQ(stored->isPrivate, 0);
    // An album without a comment is sent with an empty summary, which reads back as null and not
    // as an empty string.
    EXPECT_EQ(stored->comment, nullptr);
    // On the wire the letter is its UTF-8 form.
    HttpReply entry = httpGet(
        album->selfLink, AlbumdServer::feedHeaders(context_->authToken), server_.caFile());
    ASSERT_EQ(entry.status, 200);
    // 0xB1 in ISO-8859-2 is U+0105, in UTF-8 the bytes 0xC0 + 4 = 0xC4 and 0x80 + 5 = 0x85. The
    // ampersand and the angle brackets come back as entities, so they were stored as text and not
    // as markup.
    EXPECT_NE(entry.body.find("Wycieczka \xc4\x85 &amp; &lt;co&gt;"), std::string::npos)
        << entry.body;

    // And back to private with a description; the update may be repeated.
    album->comment = strdup("Mostly rain");
    EXPECT_TRUE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PRIVATE));
    // RemHead unlinks an entry before it is freed. Without this loop the look-up would return the
    // public copy read before the update. The loop also frees what stored points to, so that
    // pointer is set again below.
    while (reader_.albumCount() > 0)
        entityFree((struct Entity *)RemHead((struct List *)&reader_->albums));
    stored = serviceAlbumById(reader_, id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->isPrivate, 1);
    EXPECT_STREQ(stored->comment, "Mostly rain");
}

// On a UTF-8 or C locale titles and descriptions in any language go to the service and come
// back in the feed byte for byte, also through an update.
TEST_F(AlbumEditTest, TitlesInAnyLanguageRoundTrip)
{
    Setting charset("KORVANEST_CHARSET", "UTF-8");
    // Some literals are split because a hex escape takes in every hex digit that follows:
    // "\x99cia" would read the c as part of the number.
    const char *const names[] = {
        "Zdj\xc4\x99"
        "cia z Krakowa",
        "Gr\xc3\xbc\xc3\x9f"
        "e aus M\xc3\xbc"
        "nchen",
        "\xce\x94\xce\xb5\xce\xbb\xcf\x86\xce\xbf\xce\xaf",
        "\xe4\xba\xac\xe9\x83\xbd\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f",
    };
    for (size_t i = 0; i < 4; i++) {
        struct Entity *album = created(names[i], SERVICE_ACCESS_PUBLIC);
        ASSERT_NE(album, nullptr) << names[i];
        EXPECT_STREQ(album->name, names[i]);
        // The id is copied, so the look-ups do not depend on the entity's own string.
        std::string id = album->albumId;
        struct Entity *stored = serviceAlbumById(reader_, id);
        ASSERT_NE(stored, nullptr) << names[i];
        EXPECT_STREQ(stored->name, names[i]);
        EXPECT_EQ(std::string(stored->node.ln_Name),
            std::string(names[i]) + " (" + stored->published + ")");

        // Renamed to the next language, with the one after as its description.
        free(album->name);
        // The index wraps round: in the last round, i = 3, the name becomes entry 0 and the
        // description entry 1.
        album->name = strdup(names[(i + 1) % 4]);
        // Nothing needs freeing here, as the album was created without a description and its
        // comment is still null.
        album->comment = strdup(names[(i + 2) % 4]);
        EXPECT_TRUE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
        while (reader_.albumCount() > 0)
            entityFree((struct Entity *)RemHead((struct List *)&reader_->albums));
        stored = serviceAlbumById(reader_, id);
        ASSERT_NE(stored, nullptr) << names[i];
        EXPECT_STREQ(stored->name, names[(i + 1) % 4]);
        EXPECT_STREQ(stored->comment, names[(i + 2) % 4]);
        // Emptied again, so the next round's look-up starts from a list with nothing old on it.
        while (reader_.albumCount() > 0)
            entityFree((struct Entity *)RemHead((struct List *)&reader_->albums));
    }
}

TEST_F(AlbumEditTest, LettersTheLocalSetLacksSurviveAnUpdateThatLeavesThemAlone)
{
    Setting charset("KORVANEST_CHARSET", "ISO-8859-1");
    // Made by another client: e-ogonek and an en dash, neither of them in ISO-8859-1.
    const std::string title = "Zdj\xc4\x99"
                              "cia";
    // The o-acute, 0xC3 0xB3, exists in ISO-8859-1 as 0xF3, while the three bytes of the dash have
    // no counterpart there. One text thus covers both a letter that converts and one that does
    // not.
    const std::string summary = "Krak\xc3\xb3w \xe2\x80\x93 zima";
    // Posted without the client, which in this character set could not hold these letters in a
    // name.
    std::string entry = "<entry xmlns='http://www.w3.org/2005/Atom' "
                        "xmlns:gphoto='http://schemas.google.com/photos/2007'>"
                        "<title type='text'>"
        + title + "</title><summary type='text'>" + summary
        + "</summary><gphoto:access>private</gphoto:access>"
          "<category scheme='http://schemas.google.com/g/2005#kind' "
          "term='http://schemas.google.com/photos/2007#album'/></entry>";
    std::vector<std::string> headers = AlbumdServer::feedHeaders(context_->authToken);
    headers.push_back("Content-Type: application/atom+xml");
    ASSERT_EQ(httpPost(server_.httpsBase() + "/data/feed/api/user/default", entry, headers,
                  server_.caFile())
                  .status,
        201);
    ASSERT_TRUE(serviceFetchAlbums(context_.get()));
    ASSERT_EQ(context_.albumCount(), 1);
    struct Entity *album = context_.album(0);
    // The two bytes of the e-ogonek become a single question mark: one per letter, not one per
    // byte.
    EXPECT_STREQ(album->name, "Zdj?cia");
    EXPECT_STREQ(album->comment, "Krak\xf3w ? zima");

    // The steps run on the same album, so the second starts from what the first one left on the
    // service.
    struct Step {
        const char *name;  // what the user left in the title, NULL: as read
        const char *title; // what the service then holds
        const char *summary;
    } steps[] = {
        // Only the access changes: title and description stay as the service wrote them.
        {nullptr,
            "Zdj\xc4\x99"
            "cia",
            "Krak\xc3\xb3w \xe2\x80\x93 zima"},
        // A new title goes as typed; the untouched description still stays.
        {"Zima 2012", "Zima 2012", "Krak\xc3\xb3w \xe2\x80\x93 zima"},
    };
    for (const Step &step : steps) {
        // With a null name the entity still holds "Zdj?cia". Sending that back as it stands would
        // replace the service's letter with a question mark, which is the loss this test guards
        // against.
        if (step.name) {
            free(album->name);
            album->name = strdup(step.name);
        }
        EXPECT_TRUE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
        // The entry is read over plain requests and parsed as UTF-8, because a fetch through the
        // client would show the question marks again.
        HttpReply stored = httpGet(
            album->selfLink, AlbumdServer::feedHeaders(context_->authToken), server_.caFile());
        ASSERT_EQ(stored.status, 200);
        struct XmlElement *root = parse(stored.body);
        ASSERT_NE(root, nullptr) << stored.body;
        EXPECT_STREQ(xmlText(xmlFindChild(root, "title")), step.title) << stored.body;
        EXPECT_STREQ(xmlText(xmlFindChild(root, "summary")), step.summary) << stored.body;
        EXPECT_STREQ(xmlText(xmlFindChild(root, "gphoto:access")), "public");
        xmlFree(root);
    }
}

TEST_F(AlbumEditTest, TheAlbumSaysWhichAccessTheServiceHoldsAfterAnUpdate)
{
    struct Entity *album = created("Access", SERVICE_ACCESS_PUBLIC);
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->isPrivate, 0);
    std::string id = album->albumId;
    // The link begins with the server's base, so skipping that many characters leaves the path by
    // which the server arms a fault.
    std::string entryPath = album->selfLink + strlen(server_.httpsBase().c_str());
    // The third field is the access both sides hold after the step. It changes only when the
    // update goes through: 1, still 1 after the refusal, 0, still 0 after the refusal.
    struct Step {
        LONG access;
        bool refused; // the read of the entry answers 500, so nothing is put
        LONG isPrivate;
    } steps[] = {
        {SERVICE_ACCESS_PRIVATE, false, 1},
        {SERVICE_ACCESS_PUBLIC, true, 1},
        {SERVICE_ACCESS_PUBLIC, false, 0},
        {SERVICE_ACCESS_PRIVATE, true, 0},
    };
    for (const Step &step : steps) {
        if (step.refused) {
            ASSERT_TRUE(server_.failNext(entryPath, 500));
        }
        // The result is compared with 1 itself, so a success has to be exactly 1 and not just
        // nonzero.
        EXPECT_EQ(serviceUpdateAlbum(context_.get(), album, step.access), step.refused ? 0 : 1);
        EXPECT_EQ(album->isPrivate, step.isPrivate) << step.access << " " << step.refused;
        while (reader_.albumCount() > 0)
            entityFree((struct Entity *)RemHead((struct List *)&reader_->albums));
        struct Entity *stored = serviceAlbumById(reader_, id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->isPrivate, step.isPrivate);
    }
}

TEST_F(AlbumEditTest, AFailedReadOfTheEntryPutsNothing)
{
    serviceSetDebugLevel(context_.get(), 1);
    struct Entity *album = created("Kept", SERVICE_ACCESS_PRIVATE);
    ASSERT_NE(album, nullptr);
    std::string id = album->albumId;
    // The new name is set before both failing updates, so the old name found on the service later
    // shows that neither of them sent it.
    free(album->name);
    album->name = strdup("Changed");
    std::string entryPath = album->selfLink + strlen(server_.httpsBase().c_str());

    ASSERT_TRUE(server_.cutNext(entryPath));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[LOG]:UpdateAlbumError:"), std::string::npos);
    // The log tells the two steps apart by the colons: one after the name for a failed read, two
    // for a failed PUT. Finding no double colon means the update ended at the read.
    EXPECT_EQ(log.find("UpdateAlbumError::"), std::string::npos) << log; // no PUT
    // The new label stays, the service keeps the old entry.
    EXPECT_EQ(std::string(album->node.ln_Name), std::string("Changed (") + album->published + ")");

    // The same step fails in another way: here a reply does arrive, so its status is logged.
    ASSERT_TRUE(server_.failNext(entryPath, 500));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[LOG]:UpdateAlbumError:HTTP 500 "), std::string::npos) << log;
    EXPECT_EQ(log.find("UpdateAlbumError::"), std::string::npos) << log;

    struct Entity *stored = serviceAlbumById(reader_, id);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->name, "Kept");
    EXPECT_EQ(stored->isPrivate, 1);

    // The handle is still good for the next update.
    EXPECT_TRUE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
    // The reader still holds the entry named "Kept", which has the same id and would be found
    // first.
    while (reader_.albumCount() > 0)
        entityFree((struct Entity *)RemHead((struct List *)&reader_->albums));
    stored = serviceAlbumById(reader_, id);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->name, "Changed");
}

// A token the service no longer knows (it restarted, or refuses the put) costs one new log-in
// with the kept account, and the refused request goes once more: the update arrives.
TEST_F(AlbumEditTest, AnUpdateRefusedForItsTokenLogsInAgainAndGoesThrough)
{
    struct Entity *album = created("Before", SERVICE_ACCESS_PRIVATE);
    ASSERT_NE(album, nullptr);
    std::string id = album->albumId;
    std::string editPath = album->editLink + strlen(server_.httpsBase().c_str());
    // The double colon separates the cases again: after a restart the read is already refused, in
    // the second case only the PUT is.
    struct Case {
        const char *what;
        const char *title;
        bool restart; // else only the put is refused
        std::string logged;
    } cases[] = {
        {"albumd restarted", "After a restart", true, "[LOG]:UpdateAlbumError:HTTP 401"},
        {"put refused", "After a refused put", false, "[LOG]:UpdateAlbumError::HTTP 401"},
    };
    for (const Case &c : cases) {
        // Copied as a string, since the new log-in replaces the token in the context.
        std::string token = context_->authToken;
        if (c.restart) {
            // The ports stay the same so that the endpoint settings and the album's links keep
            // pointing at the server. The album itself outlives the restart, as the look-up by id
            // below shows.
            server_.restartOnSamePorts();
            ASSERT_TRUE(server_.ok()) << server_.error();
        } else {
            // The read shares the path: a delay of nothing takes its turn.
            ASSERT_TRUE(server_.delayNext(editPath, 0));
            // The two faults are used up in the order they were armed, the delay by the GET and
            // the 401 by the PUT. Armed the other way round, the 401 would refuse the read and the
            // log would show the single colon.
            ASSERT_TRUE(server_.failNext(editPath, 401));
        }
        free(album->name);
        album->name = strdup(c.title);
        serviceSetDebugLevel(context_.get(), 1);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(serviceUpdateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC)) << c.what;
        std::string log = testing::internal::GetCapturedStdout();
        serviceSetDebugLevel(context_.get(), 0);
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        // The second log-in uses the kept password while logging is on, so the log is searched for
        // it too.
        EXPECT_EQ(log.find(PASSWORD), std::string::npos) << c.what << ": " << log;
        // A changed token proves that a new log-in took place and the request was not just
        // repeated with the old one.
        EXPECT_NE(std::string(context_->authToken), token) << c.what;

        // A restart makes the reader's token useless as well, so it logs in again before it
        // fetches.
        ASSERT_TRUE(serviceLogin(reader_.get(), USER, PASSWORD));
        while (reader_.albumCount() > 0)
            entityFree((struct Entity *)RemHead((struct List *)&reader_->albums));
        struct Entity *stored = serviceAlbumById(reader_, id);
        ASSERT_NE(stored, nullptr) << c.what;
        EXPECT_STREQ(stored->name, c.title);
        EXPECT_EQ(stored->isPrivate, 0);
    }
}

// ---- Against a canned server -----------------------------------------------------------------

class CannedEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.ok());
        setenv("KORVANEST_FEED_URL", server_.base().c_str(), 1);
        // There is no log-in here; the token is put in by hand, which gives the header checks a
        // known value.
        context_->authToken = strdup("TOKEN-1234");
        album_ = newAlbum("Unnamed");
        album_->published = strdup("2012-09-01");
        // The two links differ in their ending, so a test can tell the read from the PUT by its
        // target. Both lie on the server's base, because an update refuses links that point
        // elsewhere.
        album_->selfLink
            = strdup((server_.base() + "/data/entry/api/user/default/albumid/5").c_str());
        album_->editLink
            = strdup((server_.base() + "/data/entry/api/user/default/albumid/5/e").c_str());
    }
    void TearDown() override
    {
        entityFree(album_);
        unsetenv("KORVANEST_FEED_URL");
    }

    CannedServer server_;
    TestContext context_;
    struct Entity *album_ = nullptr;
};

TEST_F(CannedEditTest, TheCreationPostsTheDeclarationAndTheIndentedEntry)
{
    serviceSetDebugLevel(context_.get(), 2);
    std::string reply = fixtureBody("album-create.http");
    ASSERT_FALSE(reply.empty());
    // The reply is queued before the call, as the creation waits for its answer.
    server_.queue(CannedServer::reply(201, reply));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(serviceCreateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    std::string log = testing::internal::GetCapturedStdout();

    // The exact layout counts: no line break after the declaration, children indented by two
    // spaces, an empty summary as a pair of tags but the category closed in itself, and a newline
    // at the end.
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<entry xmlns=\"http://www.w3.org/2005/Atom\" "
                             "xmlns:media=\"http://search.yahoo.com/mrss/\" "
                             "xmlns:gphoto=\"http://schemas.google.com/photos/2007\">\n"
                             "  <title type=\"text\">Unnamed</title>\n"
                             "  <summary type=\"text\"></summary>\n"
                             "  <gphoto:access>public</gphoto:access>\n"
                             "  <category scheme=\"http://schemas.google.com/g/2005#kind\" "
                             "term=\"http://schemas.google.com/photos/2007#album\"/>\n"
                             "</entry>\n";
    std::vector<CannedRequest> requests = server_.requests();
    // Ends the test if the number is wrong, as the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/data/feed/api/user/default");
    EXPECT_EQ(requests[0].header("Authorization"), "GoogleLogin auth=TOKEN-1234");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/atom+xml");
    EXPECT_EQ(requests[0].header("GData-Version"), "2");
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(requests[0].body, body);
    // The log shows the body between angle brackets and, on the next line, its size in bytes, the
    // same number as in Content-Length.
    EXPECT_NE(log.find("[LOG]:data to be written:<" + body + ">\n" + std::to_string(body.size())
                  + " bytes\n"),
        std::string::npos)
        << log;

    // The service's answer is the new album, at the tail of the list.
    ASSERT_EQ(context_.albumCount(), 1);
    // The name sent was "Unnamed", so these values can only come from the reply. A caller has to
    // use the new entity and not the one it passed in.
    struct Entity *made = context_.album(0);
    EXPECT_STREQ(made->name, "Trip To Poland");
    EXPECT_STREQ(made->albumId, "5783214424453412737");
    EXPECT_STREQ(made->comment, "This was the recent trip I took to Poland.");
    EXPECT_EQ(made->isPrivate, 0); // "protected"
}

TEST_F(CannedEditTest, ThePutSendsTheWholeEntryWithTheFixedTagAndIfMatchLast)
{
    Setting charset("KORVANEST_CHARSET", "ISO-8859-1"); // the title below is Latin-1
    std::string entry = fixtureBody("album-create.http");
    ASSERT_FALSE(entry.empty());
    server_.queue(CannedServer::reply(200, entry));
    // The second reply answers the PUT; the first answers the read.
    server_.queue(CannedServer::reply(200, entry));
    free(album_->name);
    // 0xE9 in ISO-8859-1 is U+00E9, which goes out as the UTF-8 bytes 0xC3 0xA9 in the expected
    // title below.
    album_->name = strdup("Trip \xe9t\xe9"); // Latin-1
    album_->comment = strdup("Rain & sun");
    ASSERT_TRUE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PRIVATE));
    EXPECT_STREQ(album_->node.ln_Name, "Trip \xe9t\xe9 (2012-09-01)");

    std::vector<CannedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/data/entry/api/user/default/albumid/5");
    EXPECT_EQ(requests[0].body, "");
    // A header that is absent reads as an empty string here, so this asks that the read names no
    // content type.
    EXPECT_EQ(requests[0].header("Content-Type"), "");
    EXPECT_EQ(requests[0].header("GData-Version"), "2");

    const CannedRequest &put = requests[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/data/entry/api/user/default/albumid/5/e");
    // Our header lines in their order, If-Match last of them.
    std::vector<std::string> ours;
    // libcurl adds header lines of its own, so only the four named here are picked out. They are
    // matched as prefixes and kept in the order received.
    for (const std::string &line : put.headers) {
        for (const char *name :
            {"Authorization:", "Content-Type:", "GData-Version:", "If-Match:"}) {
            if (line.compare(0, strlen(name), name) == 0)
                ours.push_back(line);
        }
    }
    EXPECT_EQ(ours,
        (std::vector<std::string> {"Authorization: GoogleLogin auth=TOKEN-1234",
            "Content-Type: application/atom+xml", "GData-Version: 2", "If-Match: *"}));
    EXPECT_EQ(put.header("Content-Length"), std::to_string(put.body.size()));

    // Flat, without a declaration; the tag written with &quot;, the hrefs with &amp; kept.
    EXPECT_EQ(put.body.compare(0, 7, "<entry "), 0) << put.body;
    EXPECT_EQ(put.body.find('\n'), std::string::npos);
    // The quotation marks are part of the tag's value, hence the entities inside the quoted
    // attribute.
    EXPECT_NE(put.body.find(" gd:etag=\"&quot;Korvnest&quot;\""), std::string::npos) << put.body;
    // Every other element and attribute as received: the received entry with the four changes
    // prints the same.
    struct XmlElement *expected = parse(entry);
    ASSERT_NE(expected, nullptr);
    xmlSetAttribute(expected, "gd:etag", "\"Korvnest\"");
    // The tree holds UTF-8 text without escapes; the printer writes the entities, as for the
    // ampersand in the summary.
    xmlSetText(xmlFindChild(expected, "title"), "Trip \xc3\xa9t\xc3\xa9");
    xmlSetText(xmlFindChild(expected, "summary"), "Rain & sun");
    xmlSetText(xmlFindChild(expected, "gphoto:access"), "private");
    EXPECT_EQ(put.body, printFlat(expected));
    xmlFree(expected);
    struct XmlElement *sent = parse(put.body);
    ASSERT_NE(sent, nullptr);
    // Parsing the sent text back shows that the entities stand for plain quotation marks.
    EXPECT_STREQ(xmlAttribute(sent, "gd:etag"), "\"Korvnest\"");
    xmlFree(sent);
}

TEST_F(CannedEditTest, AnEntryWithoutTagOrAccessIsSentBackWithoutThem)
{
    // The entry has neither a gd:etag attribute nor a gphoto:access element, so the update may
    // change these where they exist but not add them.
    const std::string entry
        = "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
          "xmlns:gphoto='http://schemas.google.com/photos/2007'><title>Old</title>"
          "<summary>Old text</summary><link rel='self' href='http://h/e?a=1&amp;b=2'/></entry>";
    server_.queue(CannedServer::reply(200, entry));
    server_.queue(CannedServer::reply(200, entry));
    ASSERT_TRUE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    std::vector<CannedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The declaration is gone and single quotes have become double ones, while the escaped
    // ampersand in the link is kept. "Old text" turns into an empty summary because the album has
    // no comment.
    EXPECT_EQ(requests[1].body,
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" "
        "xmlns:gphoto=\"http://schemas.google.com/photos/2007\"><title>Unnamed</title>"
        "<summary></summary><link rel=\"self\" href=\"http://h/e?a=1&amp;b=2\"/></entry>");
}

TEST_F(CannedEditTest, RefusalsOfTheReadOrThePutFailTheUpdate)
{
    serviceSetDebugLevel(context_.get(), 1);
    std::string entry = fixtureBody("album-create.http");
    // The number of requests tells where the update stopped: 1 after the read, 2 after the PUT.
    // The 403 on the PUT also ends at 2, so unlike a 401 it does not make the client send the
    // request once more.
    struct Case {
        const char *what;
        std::vector<std::string> replies;
        size_t requests;
        std::string logged;
    } cases[] = {
        {"entry not found", {CannedServer::reply(404, fixtureBody("not-found.http"), "text/plain")},
            1, "[LOG]:UpdateAlbumError:HTTP 404 Invalid entity id: non-existing\n"},
        {"not an entry", {CannedServer::reply(200, "<html><body>Moved</body>", "text/html")}, 1,
            "[LOG]:UpdateAlbumError:the album's entry does not parse\n"},
        {"stale tag",
            {CannedServer::reply(200, entry),
                CannedServer::reply(412, fixtureBody("precondition-failed.http"), "text/plain")},
            2, "[LOG]:UpdateAlbumError::HTTP 412 Mismatch: etags = [oldetag], version = [7]\n"},
        {"no precondition",
            {CannedServer::reply(200, entry),
                CannedServer::reply(403, "Forbidden\n", "text/plain")},
            2, "[LOG]:UpdateAlbumError::HTTP 403 Forbidden\n"},
    };
    // The server's record grows over all the rounds, to 1, 2, 4 and 6 requests, so the difference
    // to the last total gives the 1, 1, 2 and 2 of the cases.
    size_t seen = 0;
    for (const Case &c : cases) {
        // Exactly as many replies are queued as the case uses up; one left over would answer the
        // next case's read.
        for (const std::string &r : c.replies)
            server_.queue(r);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC)) << c.what;
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        size_t now = server_.requests().size();
        EXPECT_EQ(now - seen, c.requests) << c.what;
        seen = now;
    }
}

TEST_F(CannedEditTest, LinksOutsideTheServiceAreNotFollowed)
{
    serviceSetDebugLevel(context_.get(), 1);
    // Each link misses the feed endpoint in its own way, and the empty one has no address at all.
    const char *links[] = {
        "http://127.0.0.2:1/data/entry/x", // another host
        "https://127.0.0.1/data/entry/x",  // another scheme and port
        "",                                //
    };
    for (const char *link : links) {
        // One link is spoiled while the other stays good, which makes 3 * 2 = 6 refusals. A bad
        // edit link has to stop the update before its read too, so both are checked before the
        // first request.
        for (STRPTR *field : {&album_->selfLink, &album_->editLink}) {
            std::string kept = *field;
            free(*field);
            *field = strdup(link);
            testing::internal::CaptureStdout();
            EXPECT_FALSE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC)) << link;
            std::string log = testing::internal::GetCapturedStdout();
            EXPECT_NE(log.find("[LOG]:UpdateAlbumError:the album's links are not on the feed "
                               "endpoint\n"),
                std::string::npos)
                << log;
            // The good link is put back before the next round, so that each refusal has a single
            // cause.
            free(*field);
            *field = strdup(kept.c_str());
        }
    }
    // A null link is tried apart from the loop, which copies the old and new values as strings.
    free(album_->selfLink);
    album_->selfLink = nullptr;
    EXPECT_FALSE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    // None of the 6 + 1 = 7 updates reached the server.
    EXPECT_TRUE(server_.requests().empty());
    // The label is rebuilt all the same.
    EXPECT_STREQ(album_->node.ln_Name, "Unnamed (2012-09-01)");
}

TEST_F(CannedEditTest, NoOptionOfAnEarlierRequestStaysInForce)
{
    std::string entry = fixtureBody("album-create.http");
    std::string feed = fixtureBody("album-feed.http");
    // update (GET, PUT), create (POST), feed (GET), update again (GET, PUT)
    for (const std::string &r : {entry, entry, entry, feed, entry, entry})
        server_.queue(CannedServer::reply(200, r));
    ASSERT_TRUE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    ASSERT_TRUE(serviceCreateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    ASSERT_TRUE(serviceFetchAlbums(context_.get()));
    ASSERT_TRUE(serviceUpdateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
    std::vector<CannedRequest> r = server_.requests();
    ASSERT_EQ(r.size(), 6u);
    const char *methods[] = {"GET", "PUT", "POST", "GET", "GET", "PUT"};
    for (size_t i = 0; i < r.size(); i++) {
        EXPECT_EQ(r[i].method, methods[i]) << i;
        // Index 1 and index 5 are the two PUTs. The POST directly after the first PUT would show a
        // leftover If-Match.
        EXPECT_EQ(r[i].header("If-Match"), i == 1 || i == 5 ? "*" : "") << i;
        // No transfer encoding means the body's length was known beforehand and not sent in
        // chunks.
        EXPECT_EQ(r[i].header("Transfer-Encoding"), "") << i;
        if (r[i].method == "GET") {
            // A read that follows a PUT or POST must not carry over its body, its length or its
            // content type.
            EXPECT_EQ(r[i].body, "") << i;
            EXPECT_EQ(r[i].header("Content-Length"), "") << i;
            EXPECT_EQ(r[i].header("Content-Type"), "") << i;
        } else {
            EXPECT_EQ(r[i].header("Content-Length"), std::to_string(r[i].body.size())) << i;
            EXPECT_EQ(r[i].body.compare(0, 1, "<"), 0) << i;
        }
    }
    EXPECT_EQ(r[2].target, "/data/feed/api/user/default");
    EXPECT_EQ(r[2].body.compare(0, 5, "<?xml"), 0);
    EXPECT_EQ(r[3].target, "/data/feed/api/user/default?kind=album");
    // The album and the entry read are the same both times, so the two PUT bodies have to match
    // byte for byte.
    EXPECT_EQ(r[5].body, r[1].body);
}

TEST_F(CannedEditTest, ARefusalShowsOneShortCleanLineOfTheReply)
{
    serviceSetDebugLevel(context_.get(), 1);
    // The first body shows the steps: the leading line break and blanks are skipped, the escape
    // character becomes a question mark, the blanks at the end are cut and the second line is
    // dropped. The second shows the limit, 300 characters cut to 120. With an empty body the line
    // ends right after the status, without a space.
    struct Case {
        std::string body;
        std::string logged;
    } cases[] = {
        {"\r\n  \x1b[2Jboom \t\r\nsecond line", "[LOG]:CreateAlbumError:HTTP 500 ?[2Jboom\n"},
        {std::string(300, 'x'), "[LOG]:CreateAlbumError:HTTP 500 " + std::string(120, 'x') + "\n"},
        {"", "[LOG]:CreateAlbumError:HTTP 500\n"},
    };
    for (const Case &c : cases) {
        server_.queue(CannedServer::reply(500, c.body, "text/plain"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(serviceCreateAlbum(context_.get(), album_, SERVICE_ACCESS_PUBLIC));
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // None of the three refusals added an album to the list.
    EXPECT_EQ(context_.albumCount(), 0);
}

} // namespace
