// Replies of the service: the log-in token and Atom album entries, from recorded replies and
// small hand-made ones.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "service/service.h"
#include "service/xmltree.h"
#include "tests/service/testcontext.h"

namespace {

// A token counts as found when there is text between Auth= and the line end, so an Auth= that ends
// the reply or is followed by a bare newline gives 0 and leaves authToken null. Each case gets its
// own context, so a token stored by one case can't satisfy the next.
TEST(LoginReply, FindsTheTokenAndLeavesOutTheLineEnd)
{
    struct Case {
        const char *name;
        const char *reply;
        // The parser's return value: 1 when a token was stored, 0 when not. A 0 goes with a null
        // token in the table.
        LONG found;
        const char *token;
    } cases[] = {
        {"three lines", "SID=abc\nLSID=def\nAuth=TOKEN-42\n", 1, "TOKEN-42"},
        {"no newline at the end", "SID=LONGHASH\nLSID=LONGHASH\nAuth=LONGHASH", 1, "LONGHASH"},
        {"carriage returns", "SID=a\r\nAuth=T0K\r\n", 1, "T0K"},
        {"lines after the token", "Auth=first\nExtra=1\n", 1, "first"},
        {"error reply", "Error=BadAuthentication\n", 0, nullptr},
        {"Auth= with nothing after it", "SID=a\nLSID=b\nAuth=", 0, nullptr},
        {"Auth= and only a newline", "SID=a\nAuth=\n", 0, nullptr},
        {"empty reply", "", 0, nullptr},
    };
    for (const Case &c : cases) {
        TestContext context;
        context.reply(c.reply);
        EXPECT_EQ(serviceParseLoginReply(context.get()), c.found) << c.name;
        if (c.token)
            EXPECT_STREQ(context->authToken, c.token) << c.name;
        else
            EXPECT_EQ(context->authToken, nullptr) << c.name;
    }
}

TEST(LoginReply, TheRecordedReplyGivesItsToken)
{
    std::string body = fixtureBody("login-success.http");
    // Stops here when the recorded reply can't be had, so that a missing fixture doesn't show up
    // as a parser failure.
    ASSERT_FALSE(body.empty());
    TestContext context;
    context.reply(body);
    EXPECT_EQ(serviceParseLoginReply(context.get()), 1);
    EXPECT_STREQ(context->authToken, "LONGHASH");
}

TEST(LoginReply, AMissingTokenIsLoggedAtLevelOneWithoutTheReply)
{
    TestContext context;
    serviceSetDebugLevel(context.get(), 2);
    context.reply("Error=BadAuthentication\n");
    testing::internal::CaptureStdout();
    serviceParseLoginReply(context.get());
    // The whole captured output is compared, so the message must match letter for letter, and any
    // echo of the reply would fail the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[LOG]:No euthentication code found\n");

    // The same context now gets a good reply. A successful parse must print nothing even at level
    // 2, which keeps SECRET out of the log.
    context.reply("SID=a\nAuth=SECRET\n");
    testing::internal::CaptureStdout();
    serviceParseLoginReply(context.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(AlbumFeed, TheRecordedFeedGivesTwoAlbumsInOrder)
{
    std::string body = fixtureBody("album-feed.http");
    ASSERT_FALSE(body.empty());
    TestContext context;
    context.reply(body);
    EXPECT_EQ(serviceParseAlbumFeed(context.get()), 1);
    ASSERT_EQ(context.albumCount(), 2);

    struct Entity *first = context.album(0);
    EXPECT_STREQ(first->node.ln_Name, "test2 (2008-09-08)");
    EXPECT_STREQ(first->name, "test2");
    EXPECT_STREQ(first->published, "2008-09-08");
    EXPECT_STREQ(first->albumId, "5243667126168669553");
    EXPECT_EQ(first->comment, nullptr); // <summary/>
    EXPECT_EQ(first->isPrivate, 0);
    EXPECT_STREQ(first->selfLink,
        "https://photos.example.com/data/entry/api/user/106136347770555028022/albumid/"
        "5243667126168669553");
    EXPECT_EQ(first->editLink, nullptr); // the feed's entries carry no edit link
    EXPECT_EQ(first->entityType, ENTITY_ALBUM);
    EXPECT_EQ(first->attached, 0);

    struct Entity *second = context.album(1);
    EXPECT_STREQ(second->node.ln_Name, "test (2008-08-28)");
    EXPECT_STREQ(second->comment, "Opis albumu");
    EXPECT_STREQ(second->albumId, "5239555770355467953");
}

TEST(AlbumFeed, TheRecordedCreationReplyIsOneEntry)
{
    std::string body = fixtureBody("album-create.http");
    ASSERT_FALSE(body.empty());
    TestContext context;
    context.reply(body);
    EXPECT_EQ(serviceParseAlbumFeed(context.get()), 1);
    ASSERT_EQ(context.albumCount(), 1);
    struct Entity *album = context.album(0);
    EXPECT_STREQ(album->node.ln_Name, "Trip To Poland (1970-01-16)");
    EXPECT_STREQ(album->comment, "This was the recent trip I took to Poland.");
    EXPECT_STREQ(album->albumId, "5783214424453412737");
    const char *link = "https://photos.example.com/data/entry/api/user/106136347770555028022/"
                       "albumid/5783214424453412737";
    EXPECT_STREQ(album->selfLink, link);
    EXPECT_STREQ(album->editLink, link);
    EXPECT_EQ(album->isPrivate, 0); // "protected" is not private
}

// Wraps the given elements in an Atom entry. The returned pointer refers to a static string that
// the next call overwrites, so pass it on at once or copy it, and don't hold two results together.
const char *entry(const std::string &inner)
{
    static std::string text;
    // The gphoto prefix has to be declared here because callers put elements such as gphoto:id and
    // gphoto:access inside.
    text = "<entry xmlns='http://www.w3.org/2005/Atom' "
           "xmlns:gphoto='http://schemas.google.com/photos/2007'>"
        + inner + "</entry>";
    return text.c_str();
}

TEST(AlbumFeed, EntriesAreAppendedAfterWhatTheListHolds)
{
    TestContext context;
    // The id element between the two entries must be passed over without ending the walk, or "two"
    // would be lost.
    context.reply(std::string("<feed>") + "<entry><title>one</title></entry><id>x</id>"
        + "<entry><title>two</title></entry></feed>");
    serviceParseAlbumFeed(context.get());
    context.reply(entry("<title>three</title>"));
    // Parsing does not empty the album list: the new entry lands at index 2, behind the two from
    // the first reply.
    serviceParseAlbumFeed(context.get());
    ASSERT_EQ(context.albumCount(), 3);
    EXPECT_STREQ(context.album(0)->name, "one");
    EXPECT_STREQ(context.album(1)->name, "two");
    EXPECT_STREQ(context.album(2)->name, "three");
    // Missing elements leave empty texts where a text is needed.
    EXPECT_STREQ(context.album(2)->albumId, "");
    EXPECT_STREQ(context.album(2)->published, "");
    // With no published element the date is empty, but the space and the brackets of the label
    // stay.
    EXPECT_STREQ(context.album(2)->node.ln_Name, "three ()");
}

// The result tells whether there was text to look at, not whether albums came out of it: plain
// text and HTML give 1 just as a feed without entries does. The truncated feed holds one complete
// entry but lacks its closing feed tag, and even that entry is not added.
TEST(AlbumFeed, RepliesThatAreNoFeedAppendNothing)
{
    struct Case {
        const char *name;
        const char *reply;
        LONG result;
    } cases[] = {
        {"empty", "", 0},
        {"not XML", "Invalid entity id: non-existing", 1},
        {"HTML error page", "<html><head><title>Error 403</title></head><body>x</body>", 1},
        {"truncated feed", "<feed><entry><title>a</title></entry>", 1},
        {"feed without entries", "<feed><title>nothing</title></feed>", 1},
        {"nested entry is not a direct child", "<feed><x><entry/></x></feed>", 1},
    };
    for (const Case &c : cases) {
        TestContext context;
        context.reply(c.reply);
        EXPECT_EQ(serviceParseAlbumFeed(context.get()), c.result) << c.name;
        EXPECT_EQ(context.albumCount(), 0) << c.name;
    }
    TestContext none;
    // Clearing leaves the response with a null data pointer, which the parser must answer with 0
    // and not read.
    bufferClear(none->response);
    EXPECT_EQ(serviceParseAlbumFeed(none.get()), 0);
}

// The access text is compared exactly, including case: "Private" gives 0, and so does an empty
// element.
TEST(AlbumFeed, AccessIsPrivateOnlyWhenWrittenSo)
{
    struct Case {
        const char *access;
        LONG isPrivate;
    } cases[] = {{"private", 1}, {"Private", 0}, {"public", 0}, {"protected", 0}, {"", 0}};
    for (const Case &c : cases) {
        TestContext context;
        context.reply(entry(std::string("<gphoto:access>") + c.access + "</gphoto:access>"));
        serviceParseAlbumFeed(context.get());
        ASSERT_EQ(context.albumCount(), 1);
        EXPECT_EQ(context.album(0)->isPrivate, c.isPrivate) << c.access;
    }
}

TEST(AlbumFeed, LinksTakeSelfAndEditTheLaterWinning)
{
    TestContext context;
    // Traced in order: self becomes a/1, edit becomes a/e, the alternate link and the one without
    // rel change neither, the self link without href must do no harm, and the last self replaces
    // a/1 with a/2.
    context.reply(entry("<link rel='self' href='http://a/1'/><link rel='edit' href='http://a/e'/>"
                        "<link rel='alternate' href='http://a/alt'/><link href='http://a/none'/>"
                        "<link rel='self'/><link rel='self' href='http://a/2'/>"));
    serviceParseAlbumFeed(context.get());
    ASSERT_EQ(context.albumCount(), 1);
    EXPECT_STREQ(context.album(0)->selfLink, "http://a/2");
    EXPECT_STREQ(context.album(0)->editLink, "http://a/e");
}

TEST(AlbumFeed, TheFullLogListsTheEntryAndNeverTheToken)
{
    TestContext context;
    // A recognisable token is placed in the context before parsing, so the exact comparison of the
    // output below would fail if it were printed.
    context->authToken = strdup("TOKEN-IN-CONTEXT");
    serviceSetDebugLevel(context.get(), 2);
    // Copied into a string of its own because the text is needed twice, for the reply and for the
    // expected log, while entry() reuses its storage.
    std::string reply
        = entry("<gphoto:id>77</gphoto:id><title>Holiday</title>"
                "<published>2010-03-07T10:00:00.000Z</published>"
                "<gphoto:access>public</gphoto:access>"
                "<link rel='self' href='http://s'/><link rel='edit' href='http://e'/>");
    context.reply(reply);
    testing::internal::CaptureStdout();
    serviceParseAlbumFeed(context.get());
    std::string out = testing::internal::GetCapturedStdout();
    // The log shows the raw reply first and then the fields in a fixed order that is not the order
    // of the elements: published comes before title here, though the entry has them the other way
    // round. The full timestamp is logged, while the label keeps just its date.
    std::string expected = "[LOG]:albums:<" + reply + ">\n"
        + "[LOG]:New album from element\n"
          "[LOG]:id:77\n"
          "[LOG]:published:2010-03-07T10:00:00.000Z\n"
          "[LOG]:title:Holiday\n"
          "[LOG]:access:public\n"
          "[LOG]:summary: not present!\n"
          "[LOG]:gphoto:77\n"
          "[LOG]:selflink:http://s\n"
          "[LOG]:editlink:http://e\n";
    EXPECT_EQ(out, expected);
    ASSERT_EQ(context.albumCount(), 1);
    EXPECT_STREQ(context.album(0)->node.ln_Name, "Holiday (2010-03-07)");
    EXPECT_EQ(context.album(0)->comment, nullptr);

    // The reverse of the first reply: the summary is there and the gphoto id is missing, so the
    // other outcome of both log lines is checked.
    context.reply(entry("<summary>words</summary>"));
    testing::internal::CaptureStdout();
    serviceParseAlbumFeed(context.get());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[LOG]:summary:words\n"), std::string::npos);
    EXPECT_NE(out.find("[LOG]:gphoto: not present!\n"), std::string::npos);
}

// The name keeps its full 600 characters while the label is cut at 511. The date part, "
// (2010-03-07)", would start after the 600th character, so none of it is left in the label.
TEST(AlbumFeed, ALongTitleGivesALabelOf511Characters)
{
    TestContext context;
    std::string title(600, 'T');
    context.reply(entry("<title>" + title + "</title><published>2010-03-07T00:00:00Z</published>"));
    serviceParseAlbumFeed(context.get());
    ASSERT_EQ(context.albumCount(), 1);
    EXPECT_EQ(std::string(context.album(0)->name), title);
    EXPECT_EQ(std::string(context.album(0)->node.ln_Name), std::string(511, 'T'));
}

// The album is put together by hand, without a reply. The label is a separate allocation that the
// caller frees, apart from the album itself.
TEST(AlbumLabel, JoinsTitleAndDate)
{
    struct Entity *album = entityNewAlbum();
    entitySetAttr(album, ENTITY_ATTR_NAME, "Holiday");
    album->published = strdup("2010-03-07");
    STRPTR label = serviceAlbumLabel(album);
    EXPECT_STREQ(label, "Holiday (2010-03-07)");
    free(label);
    entityFree(album);
}

// Without a T the result is empty, not the whole text, so a bare "2010-03-07" gives "". With
// several, the first one decides: "xTyTz" gives "x". Even a null element gives an allocated empty
// text, so the result can be used and freed without a null check.
TEST(DatePart, TakesTheTextBeforeTheFirstT)
{
    struct Case {
        const char *xml;
        const char *date;
    } cases[] = {
        {"<p>2010-03-07T10:00:00.000Z</p>", "2010-03-07"},
        {"<p>2010-03-07</p>", ""},
        {"<p/>", ""},
        {"<p>T</p>", ""},
        {"<p>xTyTz</p>", "x"},
    };
    for (const Case &c : cases) {
        struct XmlElement *e = xmlParse(c.xml, (ULONG)strlen(c.xml));
        STRPTR date = serviceDatePart(e);
        EXPECT_STREQ(date, c.date) << c.xml;
        free(date);
        xmlFree(e);
    }
    STRPTR none = serviceDatePart(nullptr);
    EXPECT_STREQ(none, "");
    free(none);
}

} // namespace
