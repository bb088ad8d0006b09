// The storage-file reader, as a table of small files and the trees they give.
#include <gtest/gtest.h>
#include <string>

#include "platform/dos/dos.h"
#include "service/service.h"
#include "tests/support/tempdir.h"

namespace {

// Null becomes a dash and an empty text a pair of quotes, so the table can tell a missing value
// from an empty one.
std::string text(const char *s)
{
    return s ? std::string("'") + s + "'" : "-";
}

// A compact picture of a tree: groups, their albums and the albums' photos.
std::string describe(struct Entity *root)
{
    // "NULL" means that no root came back, while "empty" at the end means a root without groups.
    // The table uses this difference to tell a refused header from a file that merely holds
    // nothing.
    if (!root)
        return "NULL";
    std::string out;
    // The list ends at its tail marker, the one node whose successor is null, so the loop stops
    // before treating that marker as a group. The cast relies on the node standing at the start of
    // the entity.
    for (struct MinNode *g = root->groups.mlh_Head; g->mln_Succ; g = g->mln_Succ) {
        struct Entity *group = (struct Entity *)g;
        out += "G" + text(group->name) + "{";
        for (struct MinNode *a = group->albums.mlh_Head; a->mln_Succ; a = a->mln_Succ) {
            struct Entity *album = (struct Entity *)a;
            out += "A" + text(album->name);
            // Goes by the flag and not by the pointer, so a directory stored without its flag
            // would be missing from the picture and fail the comparison.
            if (album->flags & ENTITY_HAS_DIRECTORY)
                out += " dir" + text(album->directory);
            out += "{";
            for (struct MinNode *p = album->photos.mlh_Head; p->mln_Succ; p = p->mln_Succ) {
                struct Entity *photo = (struct Entity *)p;
                // A photo with name a, location /a and an empty comment becomes P'a''/a' c''; in
                // the picture.
                out += "P" + text(photo->name) + text(photo->location);
                if (photo->comment)
                    out += " c" + text(photo->comment);
                if (photo->selected)
                    out += " sel";
                out += ";";
            }
            out += "}";
        }
        out += "}";
    }
    return out.empty() ? "empty" : out;
}

// Accepts null, because a refused or missing file gives no root.
void freeRoot(struct Entity *root)
{
    if (!root)
        return;
    struct MinNode *g;
    // Takes the first group anew each time, because detaching changes the list. Each group is
    // detached before it is freed, since entityFree reports an entity that is still attached; its
    // albums and photos go with it.
    while ((g = root->groups.mlh_Head)->mln_Succ) {
        entityDetach(root, (struct Entity *)g);
        entityFree((struct Entity *)g);
    }
    free(root);
}

struct Case {
    const char *name;
    const char *contents;
    const char *tree;
};

// Two rules explain most rows. The first word after the magic must be exactly 1, or there is no
// root at all. A block joins its parent only when its End is reached and it has what it needs: a
// name for groups and albums, a location for photos. So a file that stops inside a group loses
// that group, even if an album in it was complete.
const Case cases[] = {
    {"empty file", "", "empty"},
    {"magic only", "LXST\n", "empty"},
    {"magic in small letters", "lxst\n1\n", "empty"},
    {"version 1.0 refused", "LXST\n1.0\n", "NULL"},
    {"version 01 refused", "LXST\n01\n", "NULL"},
    {"wrong magic", "LXSX\n1\n", "NULL"},
    {"blank lines before the magic", "\n   \nLXST\n1\n", "empty"},
    {"comment between magic and version", "LXST\n; a note\n1\n", "empty"},
    {"blank line between magic and version", "LXST\n\n1\n", "NULL"},
    {"version line with trailing words", "LXST\n1 extra\n", "empty"},
    {"one of everything",
        "LXST\n1\nGroup\nName Trips\nAlbum\nName Holiday\nDirectory /pics/holiday\nPhoto\n"
        "NAME a.jpg\nLOCATION /pics/a.jpg\nCOMMENT the beach\nSELECTED\nEND\nEnd\nEnd\n",
        "G'Trips'{A'Holiday' dir'/pics/holiday'{P'a.jpg''/pics/a.jpg' c'the beach' sel;}}"},
    {"keywords in any case, blocks indented",
        "LXST\n1\ngroup\n  name Trips\n  ALBUM\n    NAME Holiday\n    photo\n      name a.jpg\n"
        "      Location /pics/a.jpg\n      end\n    end\n  END\n",
        "G'Trips'{A'Holiday'{P'a.jpg''/pics/a.jpg';}}"},
    {"photo without location is discarded, album kept",
        "LXST\n1\nGroup\nName G\nAlbum\nName A\nPhoto\nNAME a.jpg\nEND\nPhoto\nNAME b.jpg\n"
        "LOCATION /b.jpg\nEND\nEnd\nEnd\n",
        "G'G'{A'A'{P'b.jpg''/b.jpg';}}"},
    {"album without name is discarded with its photos",
        "LXST\n1\nGroup\nName G\nAlbum\nPhoto\nNAME a.jpg\nLOCATION /a.jpg\nEND\nEnd\nAlbum\n"
        "Name Kept\nEnd\nEnd\n",
        "G'G'{A'Kept'{}}"},
    {"group without name is discarded",
        "LXST\n1\nGroup\nAlbum\nName A\nEnd\nEnd\nGroup\nName Second\nEnd\n", "G'Second'{}"},
    {"blank lines inside an album change nothing",
        "LXST\n1\nGroup\nName G\nAlbum\n\nName A\n\t\n\nEnd\nEnd\n", "G'G'{A'A'{}}"},
    {"two blanks keep one in the value", "LXST\n1\nGroup\nName  Trips \nEnd\n", "G' Trips '{}"},
    {"tab after the keyword", "LXST\n1\nGroup\nName\tTrips\nEnd\n", "G'Trips'{}"},
    {"empty comment",
        "LXST\n1\nGroup\nName G\nAlbum\nName A\nPhoto\nNAME a\nLOCATION "
        "/a\nCOMMENT\nEND\nEnd\nEnd\n",
        "G'G'{A'A'{P'a''/a' c'';}}"},
    {"file ends inside a group", "LXST\n1\nGroup\nName G\nAlbum\nName A\nEnd\n", "empty"},
    {"file ends inside a photo",
        "LXST\n1\nGroup\nName G\nAlbum\nName A\nPhoto\nNAME a\nLOCATION /a\n", "empty"},
    {"repeated keyword replaces the value", "LXST\n1\nGroup\nName One\nName Two\nEnd\n",
        "G'Two'{}"},
    {"comments are skipped inside blocks", "LXST\n1\nGroup\n;Name Hidden\nName Shown\n; End\nEnd\n",
        "G'Shown'{}"},
    {"top-level album and photo lines are skipped",
        "LXST\n1\nAlbum\nName Stray\nNAME x\nEnd\nGroup\nName G\nEnd\n", "G'G'{}"},
    {"a photo line in a group is skipped and End closes the group",
        "LXST\n1\nGroup\nName G\nPhoto\nLOCATION /a\nEND\nAlbum\nName Late\nEnd\n", "G'G'{}"},
    {"photo keyword cut to fifteen characters",
        "LXST\n1\nGroup\nName G\nAlbum\nName A\nPhoto\nNAME a\nLOCATION "
        "/a\nSELECTEDXXXXXXXXX\nEND\n"
        "End\nEnd\n",
        "G'G'{A'A'{P'a''/a';}}"},
    {"carriage return stays in the value", "LXST\r\n1\r\nGroup\r\nName G\r\nEnd\r\n", "G'G\r'{}"},
    {"keyword alone on a line has an empty value", "LXST\n1\nGroup\nName\nEnd\n", "G''{}"},
    {"a directory sets the flag", "LXST\n1\nGroup\nName G\nAlbum\nName A\nDirectory /d\nEnd\nEnd\n",
        "G'G'{A'A' dir'/d'{}}"},
};

TEST(Storage, FilesGiveTheirTrees)
{
    TempDir dir;
    for (const Case &c : cases) {
        std::string path = dir.write("storage.txt", c.contents);
        // A null root asks the loader to make one, which then belongs to the caller.
        struct Entity *root = storageLoad(nullptr, path.c_str());
        EXPECT_EQ(describe(root), c.tree) << c.name;
        freeRoot(root);
    }
}

TEST(Storage, PhotoNameInAnyCaseSetsTheName)
{
    TempDir dir;
    // The album and group keywords keep one spelling here, so only the photo's own keyword varies.
    for (const char *keyword : {"name", "Name", "NAME", "nAmE"}) {
        std::string contents = std::string("LXST\n1\nGroup\nName G\nAlbum\nName A\nPhoto\n")
            + keyword + " a.jpg\nLOCATION /a.jpg\nEND\nEnd\nEnd\n";
        struct Entity *root = storageLoad(nullptr, dir.write("s", contents).c_str());
        EXPECT_EQ(describe(root), "G'G'{A'A'{P'a.jpg''/a.jpg';}}") << keyword;
        freeRoot(root);
    }
}

TEST(Storage, GroupsGoIntoTheCallersRootInFileOrder)
{
    TempDir dir;
    std::string path = dir.write("s", "LXST\n1\nGroup\nName One\nEnd\nGroup\nName Two\nEnd\n");
    struct Entity *root = entityNewRoot();
    EXPECT_EQ(storageLoad(root, path.c_str()), root);
    // Loading into the same root again appends. Groups with equal names are neither merged nor
    // replaced, so each appears twice in the picture below.
    EXPECT_EQ(storageLoad(root, path.c_str()), root);
    EXPECT_EQ(describe(root), "G'One'{}G'Two'{}G'One'{}G'Two'{}");
    // A refused header hands the caller's root back unchanged.
    EXPECT_EQ(storageLoad(root, dir.write("bad", "LXST\n2\nGroup\nName X\nEnd\n").c_str()), root);
    EXPECT_EQ(describe(root), "G'One'{}G'Two'{}G'One'{}G'Two'{}");
    freeRoot(root);
}

TEST(Storage, AMissingFileGivesNull)
{
    TempDir dir;
    EXPECT_EQ(storageLoad(nullptr, dir.file("none").c_str()), nullptr);
    struct Entity *root = entityNewRoot();
    // A missing file gives null even when the caller passed a root. The root still belongs to the
    // caller, who must not overwrite the only pointer to it with the result.
    EXPECT_EQ(storageLoad(root, dir.file("none").c_str()), nullptr);
    free(root);
}

TEST(Storage, LongLinesAreReadInPiecesOf1023Characters)
{
    TempDir dir;
    // The name line is cut after 1,023 characters; the rest, "End", is read as the next line
    // and closes the group.
    std::string name(1023 - 5, 'n');
    // Since the cut-off "End" closes the group, "Name Lost" and the real End stand outside any
    // group and are skipped.
    std::string contents = "LXST\n1\nGroup\nName " + name + "End\nName Lost\nEnd\n";
    struct Entity *root = storageLoad(nullptr, dir.write("s", contents).c_str());
    EXPECT_EQ(describe(root), "G'" + name + "'{}");
    freeRoot(root);
}

TEST(Storage, ReadLineSplitsKeywordAndValue)
{
    TempDir dir;
    std::string path = dir.write("s", ";comment\n   Name   x y \n\nLAST");
    struct StorageFile storage = {};
    // Opens the file directly, so that single lines can be examined without the header check of
    // storageLoad.
    storage.file = Open(path.c_str(), MODE_OLDFILE);
    ASSERT_NE(storage.file, 0u);
    // One call passes over the comment line and returns the line after it.
    ASSERT_EQ(storageReadLine(&storage), 1);
    EXPECT_STREQ(storage.keyword, "Name");
    // Blanks before the keyword are dropped, but of the three blanks after it only one counts as
    // the separator. Two remain in the value, as does the blank at the end of the line.
    EXPECT_STREQ(storage.value, "  x y ");
    ASSERT_EQ(storageReadLine(&storage), 1);
    // A blank line counts as read and returns 1, with a null keyword to mark it. Only the end of
    // the file returns 0, so callers must check the keyword before they use it.
    EXPECT_EQ(storage.keyword, nullptr);
    ASSERT_EQ(storageReadLine(&storage), 1);
    // The last line needs no line break to be read. Its missing value is an empty text and not
    // null.
    EXPECT_STREQ(storage.keyword, "LAST");
    EXPECT_STREQ(storage.value, "");
    EXPECT_EQ(storageReadLine(&storage), 0);
    Close(storage.file);
}

TEST(Storage, UpperKeywordTouchesOnlyAsciiLetters)
{
    // The byte e9 is a small accented letter in Latin-1, which an upper-case routine that follows
    // the locale could change. It must stay, as must the dash and the digit.
    char word[] = "name\xe9z-1";
    storageUpperKeyword(word);
    EXPECT_STREQ(word, "NAME\xe9Z-1");
    // Blank lines have a null keyword, so null must be accepted here.
    storageUpperKeyword(nullptr);
}

} // namespace
