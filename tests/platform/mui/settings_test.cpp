// Application settings: saved by one application object, imported by a new one, with window
// positions; ENV: falling back to ENVARC:; damaged files ignored; the file format and the
// dataspace methods.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/mui/mui.h"
#include "platform/mui/settings.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/tempdir.h"

namespace {

// An object that keeps a text in the settings: a big-endian total size (length + 5), the text
// and its NUL, the way the program's windows keep theirs.
enum : Tag { NOTE_Text = TAG_USER + 0x0E401 };
// The dispatcher never initialises these fields, so it depends on instance memory starting out
// zeroed. The tests expect imports to be 0 at first, and copies of at most 63 bytes leave the last
// byte of text as its terminator.
struct NoteData {
    char text[64];
    // Counts MUIM_Import calls whether or not an item was found, so a value of 0 shows that a load
    // never got as far as the objects.
    int imports;
};

// Export and Import meet through the dataspace in the message: both use the object's MUIA_ObjectID
// as the key, so a note in a new application finds its text only if it was created with the same
// ID. OM_NEW is not handled here, which is why the tests set the text with SetAttrs after
// creation.
IPTR noteDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    NoteData *data = (NoteData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_SET: {
        struct TagItem *tag = FindTagItem(NOTE_Text, ((struct opSet *)msg)->ops_AttrList);
        if (tag)
            strncpy(data->text, (const char *)tag->ti_Data, sizeof(data->text) - 1);
        // The superclass must still see the whole tag list, since the same call may carry
        // attributes that belong to it.
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Export: {
        ULONG id = (ULONG)xget(obj, MUIA_ObjectID);
        size_t length = strlen(data->text);
        // The zero fill supplies the closing NUL, as the memcpy below takes only the characters.
        // "/home/user/Pictures" has 19 characters, so the item is 24 bytes long and begins 0, 0,
        // 0, 24.
        std::vector<UBYTE> item(4 + length + 1, 0);
        ULONG size = (ULONG)(length + 5);
        item[0] = (UBYTE)(size >> 24), item[1] = (UBYTE)(size >> 16);
        item[2] = (UBYTE)(size >> 8), item[3] = (UBYTE)size;
        memcpy(item.data() + 4, data->text, length);
        // The vector is gone once this case returns, so the dataspace has to hold its own copy of
        // the bytes.
        DoMethod(((struct MUIP_Export *)msg)->dataspace, MUIM_Dataspace_Add, item.data(),
            item.size(), id);
        return 0;
    }
    case MUIM_Import: {
        data->imports++;
        const UBYTE *item = (const UBYTE *)DoMethod(((struct MUIP_Import *)msg)->dataspace,
            MUIM_Dataspace_Find, (IPTR)xget(obj, MUIA_ObjectID));
        // Skips the four size bytes and reads up to the stored NUL. strncpy pads with zeros, so a
        // shorter text leaves nothing of a longer one behind. With no item under this ID the old
        // text stays.
        if (item)
            strncpy(data->text, (const char *)item + 4, sizeof(data->text) - 1);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *noteClass()
{
    // Created on the first call and shared by the tests after that. noteOf needs the very class
    // the object was made from, because INST_DATA takes the data's offset from it.
    static struct MUI_CustomClass *mcc
        = MUI_CreateCustomClass(nullptr, MUIC_Rectangle, nullptr, sizeof(NoteData), noteDispatcher);
    return mcc;
}

NoteData *noteOf(Object *obj)
{
    return (NoteData *)INST_DATA(noteClass()->mcc_Class, obj);
}

// The application of these tests: one window with ID "SETW" holding a toggle and a note, opening
// centred unless a place is given.
struct Program {
    // The window, toggle and note belong to the application's object tree, so these pointers are
    // valid only until the destructor disposes of app.
    Object *app, *window, *toggle, *note;
    explicit Program(
        LONG left = MUIV_Window_LeftEdge_Centered, LONG top = MUIV_Window_TopEdge_Centered)
    {
        // The fixed 20 x 20 size gives the window a least size, which the test with a tiny saved
        // box relies on. The ID 501 is the key for the toggle's state in the settings.
        toggle = MUI_NewObject(MUIC_Rectangle, MUIA_InputMode, MUIV_InputMode_Toggle, MUIA_ObjectID,
            501, MUIA_FixWidth, 20, MUIA_FixHeight, 20);
        note = NewObject(noteClass()->mcc_Class, nullptr, MUIA_ObjectID, 502, TAG_DONE);
        // 0x53455457 is "SETW" in ASCII, and it is the key under which the window's box is stored.
        // The tests that write their own files use the same number.
        window
            = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Settings", MUIA_Window_ID, 0x53455457,
                MUIA_Window_LeftEdge, left, MUIA_Window_TopEdge, top, MUIA_Window_RootObject,
                MUI_NewObject(MUIC_Group, MUIA_Group_Child, toggle, MUIA_Group_Child, note));
        // The base names the settings file: "SETTEST" becomes MUI/SETTEST.settings under ENV: or
        // ENVARC:.
        app = MUI_NewObject(
            MUIC_Application, MUIA_Application_Base, "SETTEST", MUIA_Application_Window, window);
    }
    ~Program() { MUI_DisposeObject(app); }
};

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both assigns point at this test's own directories before any application exists, so no
        // load or save can touch real settings or those of another test.
        AssignPath("ENV", env.path().c_str());
        AssignPath("ENVARC", envarc.path().c_str());
    }
    std::string envFile() const { return env.file("MUI/SETTEST.settings"); }
    std::string envarcFile() const { return envarc.file("MUI/SETTEST.settings"); }
    TempDir env, envarc;
};

TEST_F(Settings, OneApplicationSavesAndANewOneImports)
{
    {
        // The inner block disposes of the first application before the second is made. The files
        // are then the only link between them, and looking up the window by its title cannot find
        // the old one.
        Program first;
        SetAttrs(first.toggle, MUIA_Selected, TRUE);
        SetAttrs(first.note, NOTE_Text, "/home/user/Pictures");
        SetAttrs(first.window, MUIA_Window_Open, TRUE);
        // The window has to be open for the lookup to find it. The NewInput call that follows lets
        // the application take in the new size before it saves.
        HeadlessInjectResize(HeadlessFindWindow("Settings"), 320, 240);
        ULONG signals = 0;
        DoMethod(first.app, MUIM_Application_NewInput, &signals);
        EXPECT_TRUE(DoMethod(first.app, MUIM_Application_Save, MUIV_Application_Save_ENV));
        EXPECT_TRUE(DoMethod(first.app, MUIM_Application_Save, MUIV_Application_Save_ENVARC));
    }
    // Checked before the comparison, because two empty results would be equal as well.
    EXPECT_FALSE(readHostFile(envFile()).empty());
    EXPECT_EQ(readHostFile(envFile()), readHostFile(envarcFile()));

    Program second;
    // The toggle starts unselected, so the selected state seen after the load must come from the
    // file.
    EXPECT_FALSE(xget(second.toggle, MUIA_Selected));
    EXPECT_TRUE(DoMethod(second.app, MUIM_Application_Load, MUIV_Application_Load_ENV));
    EXPECT_TRUE(xget(second.toggle, MUIA_Selected));
    EXPECT_STREQ(noteOf(second.note)->text, "/home/user/Pictures");
    SetAttrs(second.window, MUIA_Window_Open, TRUE);
    LONG left, top, width, height;
    HeadlessWindowBox(HeadlessFindWindow("Settings"), &left, &top, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

// Gives left, top, width and height as the headless display has them, not as the window object's
// attributes report them.
std::vector<LONG> shownBox()
{
    std::vector<LONG> box(4, 0);
    HeadlessWindowBox(HeadlessFindWindow("Settings"), &box[0], &box[1], &box[2], &box[3]);
    return box;
}

// A window that opened before the settings were read goes to the box they kept for it, its
// contents laid out anew; a box the window cannot take is held within its limits.
TEST_F(Settings, AWindowOpenBeforeTheLoadTakesItsSavedBox)
{
    {
        Program first(40, 30);
        SetAttrs(first.window, MUIA_Window_Open, TRUE);
        HeadlessInjectResize(HeadlessFindWindow("Settings"), 320, 240);
        ULONG signals = 0;
        DoMethod(first.app, MUIM_Application_NewInput, &signals);
        ASSERT_TRUE(DoMethod(first.app, MUIM_Application_Save, MUIV_Application_Save_ENV));
    }
    Program second;
    SetAttrs(second.window, MUIA_Window_Open, TRUE);
    // If the centred window already had this box, the same check after the load would prove
    // nothing.
    ASSERT_NE(shownBox(), (std::vector<LONG> {40, 30, 320, 240}));
    EXPECT_TRUE(DoMethod(second.app, MUIM_Application_Load, MUIV_Application_Load_ENV));
    EXPECT_EQ(shownBox(), (std::vector<LONG> {40, 30, 320, 240}));
    EXPECT_EQ(xget(second.window, MUIA_Window_LeftEdge), 40u);
    EXPECT_EQ(xget(second.window, MUIA_Window_Height), 240u);
    Object *root = (Object *)xget(second.window, MUIA_Window_RootObject);
    // The root follows the new window size, less 8 each way: 312 x 232 for 320 x 240. The least
    // sizes below use the same difference.
    EXPECT_EQ(_width(root), 320 - 8);
    EXPECT_EQ(_height(root), 240 - 8);
    // Smaller than the toggle needs: the window keeps to its least size.
    MuiSettings tiny;
    // A box of 2 x 3 is below what the 20 x 20 toggle allows. The place 5, 6 is still taken as it
    // stands, and just the size is raised.
    tiny.windows.push_back({0x53455457, {5, 6, 2, 3}});
    std::vector<UBYTE> file = muiWriteSettings(tiny);
    env.write("MUI/SETTEST.settings", std::string(file.begin(), file.end()));
    EXPECT_TRUE(DoMethod(second.app, MUIM_Application_Load, MUIV_Application_Load_ENV));
    std::vector<LONG> box = shownBox();
    EXPECT_EQ(box[0], 5);
    EXPECT_EQ(box[1], 6);
    EXPECT_EQ(box[2], _minwidth(root) + 8);
    EXPECT_EQ(box[3], _minheight(root) + 8);
}

// A place kept on a larger screen, or partly off this one, brings the window back where all of
// it shows (the headless screen is 1920 x 1080), whether the window opens after the load or was
// open before it.
TEST_F(Settings, AKeptPlaceOffThisScreenBringsTheWindowBackOnIt)
{
    struct Case {
        struct MuiWindowBox kept;
        std::vector<LONG> shown;
    };
    // The size stays and the place is clamped on each axis by itself. The largest left is 1920 -
    // 320 = 1600 and the largest top 1080 - 240 = 840. A left of 1700 would end at 2020, so it
    // becomes 1600 while top 100 stays; negative places become 0.
    const Case cases[] = {
        {{40, 30, 320, 240}, {40, 30, 320, 240}},
        {{3000, 2000, 320, 240}, {1600, 840, 320, 240}},
        {{1700, 100, 320, 240}, {1600, 100, 320, 240}},
        {{-500, -40, 320, 240}, {0, 0, 320, 240}},
    };
    for (const Case &c : cases) {
        for (bool openFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(c.kept.left) + "," + std::to_string(c.kept.top)
                + (openFirst ? " open before the load" : " opened after the load"));
            MuiSettings kept;
            kept.windows.push_back({0x53455457, c.kept});
            std::vector<UBYTE> file = muiWriteSettings(kept);
            env.write("MUI/SETTEST.settings", std::string(file.begin(), file.end()));
            // A fresh application for each run, disposed of at the end of the pass, so no box
            // carries over from the case before.
            Program program;
            if (openFirst)
                SetAttrs(program.window, MUIA_Window_Open, TRUE);
            EXPECT_TRUE(DoMethod(program.app, MUIM_Application_Load, MUIV_Application_Load_ENV));
            if (!openFirst)
                SetAttrs(program.window, MUIA_Window_Open, TRUE);
            EXPECT_EQ(shownBox(), c.shown);
        }
    }
}

TEST_F(Settings, ENVFallsBackToENVARCAndNothingToLoadChangesNothing)
{
    Program program;
    // Neither directory has a file yet: the load reports failure and the objects are not asked to
    // import.
    EXPECT_FALSE(DoMethod(program.app, MUIM_Application_Load, MUIV_Application_Load_ENV));
    EXPECT_EQ(noteOf(program.note)->imports, 0);
    SetAttrs(program.note, NOTE_Text, "kept in the archive");
    // Saved to ENVARC: alone, so the load from ENV: below can succeed only through the fallback.
    // The text is changed in between to make the restored one visible.
    ASSERT_TRUE(DoMethod(program.app, MUIM_Application_Save, MUIV_Application_Save_ENVARC));
    SetAttrs(program.note, NOTE_Text, "changed");
    EXPECT_TRUE(DoMethod(program.app, MUIM_Application_Load, MUIV_Application_Load_ENV));
    EXPECT_STREQ(noteOf(program.note)->text, "kept in the archive");
    // An application without a base has no settings file.
    Object *anonymous = MUI_NewObject(MUIC_Application);
    EXPECT_FALSE(DoMethod(anonymous, MUIM_Application_Save, MUIV_Application_Save_ENV));
    MUI_DisposeObject(anonymous);
}

std::vector<UBYTE> validFile()
{
    MuiSettings settings;
    // The item has the note's own format: size 7 is 4 size bytes, two letters and the NUL.
    settings.items.push_back({502, {0, 0, 0, 7, 'a', 'b', 0}});
    settings.items.push_back({501, {0, 0, 0, 1}});
    settings.windows.push_back({0x53455457, {10, 20, 300, 200}});
    return muiWriteSettings(settings);
}

TEST_F(Settings, DamagedFilesAreIgnoredWithoutACrash)
{
    std::vector<UBYTE> good = validFile();
    struct Case {
        const char *what;
        std::vector<UBYTE> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // The header takes 8 bytes, four of magic and four of version, so 6 bytes end inside the
    // version.
    cases.push_back({"cut inside the header", std::vector<UBYTE>(good.begin(), good.begin() + 6)});
    cases.push_back({"cut inside a record", std::vector<UBYTE>(good.begin(), good.begin() + 30)});
    // The end record is 12 bytes: its kind, then an id and a length that are both 0. What remains
    // is a run of whole records, which still must not pass.
    cases.push_back({"without the end record", std::vector<UBYTE>(good.begin(), good.end() - 12)});
    // Each kind of damage starts from a new copy of the good file, so a case fails for one reason
    // alone.
    std::vector<UBYTE> bytes = good;
    bytes[0] = 'X';
    cases.push_back({"wrong magic", bytes});
    bytes = good;
    // The last byte of the big-endian version, which turns 1 into 2.
    bytes[7] = 2;
    cases.push_back({"wrong version", bytes});
    bytes = good;
    bytes[8] = 'Z';
    cases.push_back({"unknown record", bytes});
    bytes = good;
    // The first record starts at 8 with four bytes of kind and four of id, so its length starts at
    // 16. Changing the top byte makes 7 into 0x7F000007.
    bytes[16] = 0x7F; // the first item's length far beyond the end
    cases.push_back({"length past the end", bytes});
    bytes = good;
    bytes.push_back(0);
    cases.push_back({"bytes after the end", bytes});
    MuiSettings zeroBox;
    // The bytes are well formed here; it is the value that the parser must refuse.
    zeroBox.windows.push_back({1, {0, 0, 0, 100}});
    cases.push_back({"a window of width 0", muiWriteSettings(zeroBox)});
    std::vector<UBYTE> noise(4096);
    // A fixed pattern (7, 138, 13, ...) keeps the test repeatable. Its first byte already differs
    // from the magic.
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (UBYTE)(i * 131 + 7);
    cases.push_back({"noise", noise});

    for (const Case &c : cases) {
        MuiSettings parsed;
        EXPECT_FALSE(muiParseSettings(c.bytes.data(), c.bytes.size(), &parsed)) << c.what;
        // A file that fails late must not hand over the items read before the fault.
        EXPECT_TRUE(parsed.items.empty()) << c.what;
        TempDir dir;
        std::string file
            = dir.write("MUI/SETTEST.settings", std::string(c.bytes.begin(), c.bytes.end()));
        // ENVARC: still points at the fixture's directory, where this test writes nothing, so the
        // fallback cannot turn a refused file into a successful load.
        AssignPath("ENV", dir.path().c_str());
        Program program;
        SetAttrs(program.note, NOTE_Text, "untouched");
        EXPECT_FALSE(DoMethod(program.app, MUIM_Application_Load, MUIV_Application_Load_ENV))
            << c.what;
        EXPECT_EQ(noteOf(program.note)->imports, 0) << c.what;
        EXPECT_STREQ(noteOf(program.note)->text, "untouched") << c.what;
    }
    // The last directory assigned in the loop is out of scope by now, so ENV: goes back to the
    // fixture's.
    AssignPath("ENV", env.path().c_str());
}

TEST(SettingsFormat, WritesWhatItReadsBack)
{
    std::vector<UBYTE> bytes = validFile();
    MuiSettings parsed;
    ASSERT_TRUE(muiParseSettings(bytes.data(), bytes.size(), &parsed));
    ASSERT_EQ(parsed.items.size(), 2u);
    EXPECT_EQ(parsed.items[0].first, 502u);
    EXPECT_EQ(parsed.items[0].second, (std::vector<UBYTE> {0, 0, 0, 7, 'a', 'b', 0}));
    ASSERT_EQ(parsed.windows.size(), 1u);
    EXPECT_EQ(parsed.windows[0].second.width, 300);
    // Comparing the rewritten bytes also covers what is not checked singly, such as item 501 and
    // the window's place, and it requires the order of records to be kept.
    EXPECT_EQ(muiWriteSettings(parsed), bytes);
    // Every number is big-endian: the magic, then the version 1.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVMU");
    EXPECT_EQ(bytes[7], 1);
}

// A window box as files hold it: four big-endian signed 32-bit values, so that a window left of
// the screen's edge keeps its negative place; the file reads and writes back byte for byte.
TEST(SettingsFormat, AStoredWindowBoxIsFourSigned32BitValues)
{
    // Spelled out by hand instead of made by the writer, so a mistake shared by reader and writer
    // would still show. 0xFFFFFFEC read as signed is -20, and 0x012C is 300.
    const std::vector<UBYTE> stored = {'K', 'V', 'M', 'U', 0, 0, 0, 1, // magic, version
        'W', 'B', 'O', 'X', 'S', 'E', 'T', 'W', 0, 0, 0, 16,           // kind, id, length
        0xFF, 0xFF, 0xFF, 0xEC, 0, 0, 0x01, 0x2C,                      // left -20, top 300
        0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0,                            // 640 x 480
        'E', 'N', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0};
    MuiSettings parsed;
    ASSERT_TRUE(muiParseSettings(stored.data(), stored.size(), &parsed));
    ASSERT_EQ(parsed.windows.size(), 1u);
    EXPECT_EQ(parsed.windows[0].first, 0x53455457u);
    const struct MuiWindowBox &box = parsed.windows[0].second;
    EXPECT_EQ((std::vector<LONG> {box.left, box.top, box.width, box.height}),
        (std::vector<LONG> {-20, 300, 640, 480}));
    EXPECT_EQ(muiWriteSettings(parsed), stored);
}

TEST(Dataspace, AddFindRemoveMergeAndClear)
{
    Object *a = MUI_NewObject(MUIC_Dataspace);
    Object *b = MUI_NewObject(MUIC_Dataspace);
    ASSERT_NE(a, nullptr);
    // The length 4 counts the NUL, so that what Find returns can be read as a string.
    EXPECT_TRUE(DoMethod(a, MUIM_Dataspace_Add, "one", 4, 1));
    EXPECT_TRUE(DoMethod(a, MUIM_Dataspace_Add, "two", 4, 2));
    EXPECT_TRUE(DoMethod(a, MUIM_Dataspace_Add, "uno", 4, 1)); // replaces
    EXPECT_STREQ((const char *)DoMethod(a, MUIM_Dataspace_Find, 1), "uno");
    EXPECT_EQ(DoMethod(a, MUIM_Dataspace_Find, 3), 0u);
    EXPECT_TRUE(DoMethod(a, MUIM_Dataspace_Add, "", 0, 4));
    EXPECT_NE(DoMethod(a, MUIM_Dataspace_Find, 4), 0u); // an empty item is still there
    EXPECT_EQ(DoMethod(a, MUIM_Dataspace_Size, 1), 4u);
    // Size gives 0 both for an empty item and for a missing one; Find is what tells them apart.
    EXPECT_EQ(DoMethod(a, MUIM_Dataspace_Size, 4), 0u);
    EXPECT_EQ(DoMethod(a, MUIM_Dataspace_Size, 3), 0u);
    EXPECT_TRUE(DoMethod(a, MUIM_Dataspace_Remove, 2));
    EXPECT_FALSE(DoMethod(a, MUIM_Dataspace_Remove, 2));
    DoMethod(b, MUIM_Dataspace_Add, "old", 4, 1);
    DoMethod(b, MUIM_Dataspace_Add, "own", 4, 9);
    // Both hold an item 1, and the one from the merged dataspace wins; item 9, which only b has,
    // stays.
    EXPECT_TRUE(DoMethod(b, MUIM_Dataspace_Merge, a));
    EXPECT_STREQ((const char *)DoMethod(b, MUIM_Dataspace_Find, 1), "uno");
    EXPECT_STREQ((const char *)DoMethod(b, MUIM_Dataspace_Find, 9), "own");
    // Merging a dataspace into itself is refused, as is merging an object of another class below.
    EXPECT_FALSE(DoMethod(b, MUIM_Dataspace_Merge, b));
    Object *notADataspace = MUI_NewObject(MUIC_Rectangle);
    EXPECT_FALSE(DoMethod(b, MUIM_Dataspace_Merge, notADataspace));
    MUI_DisposeObject(notADataspace);
    DoMethod(b, MUIM_Dataspace_Clear);
    EXPECT_EQ(DoMethod(b, MUIM_Dataspace_Find, 9), 0u);
    // Items 1 and 4 are left: the second Add under 1 replaced the first, 2 was removed, and
    // neither the merge into b nor clearing b changed a.
    EXPECT_EQ(muiDataspaceItems(a).size(), 2u);
    MUI_DisposeObject(a);
    MUI_DisposeObject(b);
}

} // namespace
