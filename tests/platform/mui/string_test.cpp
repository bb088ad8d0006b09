// String and Textinput: the editing engine on its own (moves, words, limits, character sets,
// pasting), and the gadget driven by injected input: typing, selection by keys and mouse, the
// clipboard, Return with acknowledge and advance, secret and integer fields, several lines, and
// keys that must not reach other gadgets while a field is active.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/mui/mui.h"
#include "platform/mui/stringedit.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/debugcapture.h"
#include "tests/support/setting.h"

namespace {

const UWORD RAWKEY_C = RAWKEY_Z + 2;
const UWORD RAWKEY_V = RAWKEY_Z + 3;
const UWORD RAWKEY_X = RAWKEY_Z + 1;
const UWORD RAWKEY_R = RAWKEY_Q + 3;

// ---- The editing engine --------------------------------------------------------------------

StringEdit editOf(const std::string &text, size_t limit = 0, bool multiline = false)
{
    StringEdit edit;
    edit.setLimit(limit);
    edit.setMultiline(multiline);
    edit.setText(text);
    return edit;
}

TEST(StringEditing, MovesByCharactersWordsAndLines)
{
    struct Case {
        const char *text;
        size_t start;
        StringEdit::Move move;
        size_t expected;
    } cases[] = {
        {"hello big world", 15, StringEdit::MOVE_WORD_LEFT, 10},
        {"hello big world", 10, StringEdit::MOVE_WORD_LEFT, 6},
        {"hello big world", 7, StringEdit::MOVE_WORD_LEFT, 6},
        {"hello big world", 0, StringEdit::MOVE_WORD_RIGHT, 6},
        {"hello big world", 6, StringEdit::MOVE_WORD_RIGHT, 10},
        {"path/to/file.jpg", 16, StringEdit::MOVE_WORD_LEFT, 13},
        {"one\ntwo", 6, StringEdit::MOVE_LINE_START, 4},
        {"one\ntwo", 1, StringEdit::MOVE_LINE_END, 3},
        {"one\ntwo", 5, StringEdit::MOVE_TEXT_START, 0},
        {"abc", 0, StringEdit::MOVE_LEFT, 0},
        {"abc", 3, StringEdit::MOVE_RIGHT, 3},
        // In UTF-8 text a character of two bytes is one step.
        {"Caf\xC3\xA9!", 6, StringEdit::MOVE_LEFT, 5},
        {"Caf\xC3\xA9!", 5, StringEdit::MOVE_LEFT, 3},
        {"Caf\xC3\xA9!", 3, StringEdit::MOVE_RIGHT, 5},
        // In 8-bit text every byte is one.
        {"Caf\xE9!", 5, StringEdit::MOVE_LEFT, 4},
    };
    for (const Case &c : cases) {
        StringEdit edit = editOf(c.text, 0, true);
        edit.place(c.start, false);
        edit.move(c.move, false);
        EXPECT_EQ(edit.cursor(), c.expected) << c.text << " from " << c.start;
    }
}

TEST(StringEditing, SelectingReplacingAndDeleting)
{
    StringEdit edit = editOf("hello world");
    for (int i = 0; i < 5; i++)
        edit.move(StringEdit::MOVE_LEFT, true);
    EXPECT_EQ(edit.selection(), "world");
    EXPECT_TRUE(edit.type('t'));
    EXPECT_EQ(edit.text(), "hello t");
    EXPECT_TRUE(edit.erase(false));
    EXPECT_TRUE(edit.erase(false));
    EXPECT_EQ(edit.text(), "hello");
    EXPECT_FALSE(edit.erase(true)); // nothing after the cursor
    edit.move(StringEdit::MOVE_TEXT_START, false);
    EXPECT_TRUE(edit.erase(true));
    EXPECT_EQ(edit.text(), "ello");
    // Moving left over a selection without Shift lands at its start.
    edit.selectAll();
    edit.move(StringEdit::MOVE_LEFT, false);
    EXPECT_EQ(edit.cursor(), 0u);
    EXPECT_FALSE(edit.hasSelection());
    edit.selectWord(2);
    EXPECT_EQ(edit.selection(), "ello");
    EXPECT_FALSE(edit.type(0x0A)); // control characters are not typed
    EXPECT_FALSE(edit.newline());  // nor line ends in one line
}

TEST(StringEditing, TheLimitHoldsWholeCharacters)
{
    StringEdit edit = editOf("abcdef", 4);
    EXPECT_EQ(edit.text(), "abcd");
    EXPECT_FALSE(edit.type('x'));
    edit.erase(false);
    EXPECT_TRUE(edit.type('x'));
    EXPECT_EQ(edit.text(), "abcx");
    // A pasted UTF-8 text is cut before a character that would not fit.
    StringEdit full = editOf("Caf\xC3\xA9", 6);
    EXPECT_FALSE(full.paste("\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(full.text(), "Caf\xC3\xA9");
    StringEdit room = editOf("Caf\xC3\xA9", 8);
    EXPECT_TRUE(room.paste("\xC3\xA0\xC3\xA9"));
    EXPECT_EQ(room.text(), "Caf\xC3\xA9\xC3\xA0");
}

TEST(StringEditing, CharacterSetsOfTypedAndPastedText)
{
    Setting charset("KORVANEST_CHARSET", "ISO-8859-1");
    struct Case {
        const char *before;
        const char *pasted;
        const char *after;
    } pastes[] = {
        {"", "Caf\xC3\xA9", "Caf\xE9"},                // into 8-bit text: the local set
        {"x", "\xE2\x82\xAC", "x\xE2\x82\xAC"},        // no place in ISO-8859-1: kept as UTF-8
        {"\xC3\xA9", "\xC3\xA0", "\xC3\xA9\xC3\xA0"},  // into UTF-8 text: UTF-8
        {"\xE9", "\xC3\xA0\xE2\x82\xAC", "\xE9\xE0?"}, // into 8-bit text: what fits
        {"a", "line\r\n", "aline"},                    // a trailing line end goes
        {"a", "1\n2\r3\t4", "a1 2 3 4"},               // inner ones and tabs become spaces
        {"a", "\x01\x02", "a"},                        // control characters are dropped
    };
    for (const Case &c : pastes) {
        StringEdit edit = editOf(c.before);
        edit.paste(c.pasted);
        EXPECT_EQ(edit.text(), c.after) << c.pasted;
    }
    // 8-bit bytes that turn the whole text into UTF-8 leave the cursor on a character's start.
    StringEdit forming = editOf("\xA9");
    forming.place(0, false);
    EXPECT_TRUE(forming.paste("\xC3"));
    EXPECT_TRUE(forming.isUtf8());
    EXPECT_EQ(forming.cursor(), 0u);
    StringEdit lines = editOf("a", 0, true);
    lines.paste("1\r\n2\r3");
    EXPECT_EQ(lines.text(), "a1\n2\n3");

    StringEdit typed = editOf("Caf");
    EXPECT_TRUE(typed.type(0xE9));
    EXPECT_EQ(typed.text(), "Caf\xE9");
    StringEdit name = editOf("\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(name.type(0xE9));
    EXPECT_EQ(name.text(), "\xC3\xA9t\xC3\xA9\xC3\xA9");
    EXPECT_EQ(editOf("Caf\xE9").selectionUtf8(), "");
    StringEdit copy = editOf("Caf\xE9");
    copy.selectAll();
    EXPECT_EQ(copy.selectionUtf8(), "Caf\xC3\xA9");
}

// Where the local set is UTF-8 (a UTF-8 or C locale) typed and pasted characters of any
// language are stored as UTF-8, in any text.
TEST(StringEditing, UnderUTF8EveryLetterIsStoredAsUTF8)
{
    Setting charset("KORVANEST_CHARSET", "UTF-8");
    struct Case {
        const char *before;
        std::vector<ULONG> typed;
        const char *after;
    } cases[] = {
        {"Zdj", {0x119, 'c', 'i', 'e'},
            "Zdj\xC4\x99"
            "cie"},
        {"", {'G', 'r', 0xFC, 0xDF, 'e'},
            "Gr\xC3\xBC\xC3\x9F"
            "e"},
        {"", {0x391, 0x3B8, 0x3AE, 0x3BD, 0x3B1}, "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
        {"", {0x5199, 0x771F}, "\xE5\x86\x99\xE7\x9C\x9F"},
        {"Zdj\xEA", {0x119}, "Zdj\xEA\xC4\x99"}, // an old name keeps its byte
    };
    for (const Case &c : cases) {
        StringEdit edit = editOf(c.before);
        for (ULONG code : c.typed)
            EXPECT_TRUE(edit.type(code)) << c.after;
        EXPECT_EQ(edit.text(), c.after);
        StringEdit pasted = editOf("");
        EXPECT_TRUE(pasted.paste(c.after));
        EXPECT_EQ(pasted.text(), c.after);
    }
    StringEdit old = editOf("Zdj\xEA"
                            "cie");
    old.selectAll();
    EXPECT_EQ(old.selectionUtf8(),
        "Zdj\xEF\xBF\xBD"
        "cie"); // the clipboard takes UTF-8 only
}

// ---- The gadget ----------------------------------------------------------------------------

Object *newString(CONST_STRPTR contents = "")
{
    return MUI_NewObject(MUIC_String, MUIA_String_Contents, contents, MUIA_CycleChain, TRUE);
}

CONST_STRPTR contentsOf(Object *obj)
{
    return (CONST_STRPTR)xget(obj, MUIA_String_Contents);
}

void clickAt(MuiApp &ui, LONG x, LONG y, UWORD qualifier = 0)
{
    HeadlessInjectClick(ui.display(), x, y, qualifier);
    ui.run();
}

void setClipboard(const char *text)
{
    DisplayCurrent()->writeClipboard(text);
}

std::string clipboard()
{
    STRPTR text = DisplayCurrent()->readClipboard();
    std::string copy = text ? text : "";
    free(text);
    return copy;
}

TEST(StringGadget, TypingSelectingAndReplacing)
{
    Object *field = newString();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, field));
    NotifyLog changes(field, MUIA_String_Contents);
    ui.click(field);
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), field);
    ui.type("hello world");
    EXPECT_STREQ(contentsOf(field), "hello world");
    EXPECT_EQ(changes.values.size(), 11u); // one notification per edit
    for (int i = 0; i < 5; i++)
        ui.key(RAWKEY_LEFT, IEQUALIFIER_LSHIFT);
    ui.type("there");
    EXPECT_STREQ(contentsOf(field), "hello there");
    ui.key(RAWKEY_LEFT, IEQUALIFIER_CONTROL); // a word back
    EXPECT_EQ(xget(field, MUIA_String_BufferPos), 6u);
    ui.key(RAWKEY_BACKSPACE);
    EXPECT_STREQ(contentsOf(field), "hellothere");
    ui.key(RAWKEY_HOME);
    ui.key(RAWKEY_DELETE);
    EXPECT_STREQ(contentsOf(field), "ellothere");
    ui.key(RAWKEY_END);
    ui.key(RAWKEY_A, IEQUALIFIER_CONTROL, 'a');
    ui.type("new");
    EXPECT_STREQ(contentsOf(field), "new");
    // A set from the program replaces the text and puts the cursor at its end.
    SetAttrs(field, MUIA_String_Contents, "set");
    EXPECT_EQ(xget(field, MUIA_String_BufferPos), 3u);
    SetAttrs(field, MUIA_String_Contents, NULL);
    EXPECT_STREQ(contentsOf(field), "");
}

// Names in any language: set, typed and read back byte for byte.
TEST(StringGadget, NamesInAnyLanguageRoundTrip)
{
    Setting charset("KORVANEST_CHARSET", "UTF-8");
    const char *const names[] = {"Zdj\xC4\x99"
                                 "cie.jpg",
        "Stra\xC3\x9F"
        "e.jpg",
        "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1.jpg",
        "\xE5\x86\x99\xE7\x9C\x9F.jpg"};
    Object *field = newString();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, field));
    ui.click(field);
    for (const char *name : names) {
        SetAttrs(field, MUIA_String_Contents, name);
        EXPECT_STREQ(contentsOf(field), name);
        SetAttrs(field, MUIA_String_Contents, "");
        ui.type(name);
        EXPECT_STREQ(contentsOf(field), name);
    }
    // The cursor steps over a whole letter.
    SetAttrs(field, MUIA_String_Contents, names[0]);
    for (int i = 0; i < 7; i++) // to just after the e with ogonek
        ui.key(RAWKEY_LEFT);
    ui.key(RAWKEY_BACKSPACE);
    EXPECT_STREQ(contentsOf(field), "Zdjcie.jpg");
}

TEST(StringGadget, MouseSelectionCopyAndPaste)
{
    Object *field = newString("alpha beta");
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, field));
    LONG y = _top(field) + _height(field) / 2;
    // Press at the text's start, drag past its end, release: everything is selected.
    HeadlessInjectButton(ui.display(), _mleft(field), y, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectMove(ui.display(), _mright(field), y, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(ui.display(), _mright(field), y, SELECTUP, 0);
    ui.run();
    ui.key(RAWKEY_C, IEQUALIFIER_CONTROL, 'c');
    EXPECT_EQ(clipboard(), "alpha beta");
    // A double click selects the word under the pointer; cut takes it out.
    LONG x = _mleft(field) + 2;
    clickAt(ui, x, y);
    clickAt(ui, x, y);
    ui.key(RAWKEY_X, IEQUALIFIER_CONTROL, 'x');
    EXPECT_EQ(clipboard(), "alpha");
    EXPECT_STREQ(contentsOf(field), " beta");
    setClipboard("gamma\n");
    ui.key(RAWKEY_V, IEQUALIFIER_RCOMMAND, 'v');
    EXPECT_STREQ(contentsOf(field), "gamma beta");
}

TEST(StringGadget, ReturnAcknowledgesAndAdvanceMovesAlongTheChain)
{
    Object *user = MUI_NewObject(MUIC_String, MUIA_CycleChain, TRUE, MUIA_String_AdvanceOnCR, TRUE);
    Object *password = MUI_NewObject(MUIC_String, MUIA_CycleChain, TRUE, MUIA_String_AdvanceOnCR,
        TRUE, MUIA_String_Secret, TRUE);
    Object *check = MUI_NewObject(MUIC_Image, MUIA_Image_Spec, MUII_CheckMark, MUIA_InputMode,
        MUIV_InputMode_Toggle, MUIA_CycleChain, TRUE);
    Object *plain = newString();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, user, MUIA_Group_Child, password,
        MUIA_Group_Child, check, MUIA_Group_Child, plain));
    NotifyLog acks(user, MUIA_String_Acknowledge);
    ui.click(user);
    ui.type("me");
    ui.key(RAWKEY_RETURN);
    ASSERT_EQ(acks.values.size(), 1u);
    EXPECT_STREQ((CONST_STRPTR)acks.values[0], "me");
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), password);
    ui.type("pw");
    ui.key(RAWKEY_RETURN); // on along the chain, not a press of anything
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), check);
    EXPECT_FALSE(xget(check, MUIA_Selected));
    // Without AdvanceOnCR, Return leaves the field.
    NotifyLog plainAcks(plain, MUIA_String_Acknowledge);
    ui.click(plain);
    ui.type("x");
    ui.key(RAWKEY_KP_ENTER);
    EXPECT_EQ(plainAcks.values.size(), 1u);
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), nullptr);
}

TEST(StringGadget, ASecretNeverShowsItsText)
{
    DebugCapture debug;
    Object *secret = MUI_NewObject(MUIC_String, MUIA_String_Secret, TRUE, MUIA_FixWidth, 200);
    Object *plain = MUI_NewObject(MUIC_String, MUIA_FixWidth, 200);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, secret, MUIA_Group_Child, plain));
    ui.click(secret);
    ui.type("hunter2");
    EXPECT_STREQ(contentsOf(secret), "hunter2"); // the program reads it
    ui.key(RAWKEY_ESCAPE);
    ui.run();
    std::vector<ULONG> shown = pixelsOf(ui, secret);
    SetAttrs(secret, MUIA_String_Contents, "abcdefg");
    ui.run();
    EXPECT_EQ(pixelsOf(ui, secret), shown); // one mark per character, whatever they are
    SetAttrs(plain, MUIA_String_Contents, "hunter2");
    ui.run();
    std::vector<ULONG> plainShown = pixelsOf(ui, plain);
    SetAttrs(plain, MUIA_String_Contents, "abcdefg");
    ui.run();
    EXPECT_NE(pixelsOf(ui, plain), plainShown); // the comparison sees text
    // Nothing leaves the field: copy and cut are refused.
    setClipboard("before");
    ui.click(secret);
    ui.key(RAWKEY_A, IEQUALIFIER_CONTROL, 'a');
    ui.key(RAWKEY_C, IEQUALIFIER_CONTROL, 'c');
    ui.key(RAWKEY_X, IEQUALIFIER_CONTROL, 'x');
    EXPECT_EQ(clipboard(), "before");
    EXPECT_STREQ(contentsOf(secret), "abcdefg");
    EXPECT_EQ(debug.text().find("hunter2"), std::string::npos);
}

TEST(StringGadget, IntegerFields)
{
    Object *size = MUI_NewObject(MUIC_String, MUIA_String_Integer, 1600);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, size));
    EXPECT_STREQ(contentsOf(size), "1600");
    EXPECT_EQ((LONG)xget(size, MUIA_String_Integer), 1600);
    SetAttrs(size, MUIA_String_Integer, (IPTR)(SIPTR)-25);
    EXPECT_STREQ(contentsOf(size), "-25");
    struct Case {
        const char *text;
        LONG value;
    } cases[] = {{"  42px", 42}, {"+7", 7}, {"-3", -3}, {"abc", 0}, {"", 0}};
    for (const Case &c : cases) {
        SetAttrs(size, MUIA_String_Contents, c.text);
        EXPECT_EQ((LONG)xget(size, MUIA_String_Integer), c.value) << c.text;
    }
    ui.click(size);
    ui.key(RAWKEY_A, IEQUALIFIER_CONTROL, 'a');
    ui.type("800");
    EXPECT_EQ((LONG)xget(size, MUIA_String_Integer), 800);
}

TEST(StringGadget, TextinputHoldsSeveralLines)
{
    Object *description = MUI_NewObject(MUIC_Textinput, MUIA_Frame, MUIV_Frame_String,
        MUIA_String_Contents, "", MUIA_Textinput_Multiline, TRUE, MUIA_CycleChain, TRUE);
    Object *single = MUI_NewObject(MUIC_Textinput, MUIA_String_Contents, "one line");
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, description, MUIA_Group_Child, single));
    EXPECT_GE(_mheight(description), 3 * _mheight(single)); // room for lines
    NotifyLog acks(description, MUIA_String_Acknowledge);
    ui.click(description);
    ui.type("first line");
    ui.key(RAWKEY_RETURN);
    ui.type("second");
    EXPECT_STREQ(contentsOf(description), "first line\nsecond");
    EXPECT_TRUE(acks.values.empty());
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), description);
    ui.key(RAWKEY_UP);
    EXPECT_LE(xget(description, MUIA_String_BufferPos), 10u); // on the first line
    ui.key(RAWKEY_HOME);
    ui.type("!");
    EXPECT_STREQ(contentsOf(description), "!first line\nsecond");
    ui.key(RAWKEY_DOWN);
    EXPECT_GT(xget(description, MUIA_String_BufferPos), 12u);
    ui.key(RAWKEY_END, IEQUALIFIER_CONTROL);
    ui.key(RAWKEY_RETURN, IEQUALIFIER_CONTROL); // Control-Return acknowledges
    EXPECT_EQ(acks.values.size(), 1u);
    SetAttrs(description, MUIA_String_Contents, "a\nb\nc");
    EXPECT_STREQ(contentsOf(description), "a\nb\nc");
    SetAttrs(single, MUIA_String_Contents, "a\nb");
    EXPECT_STREQ(contentsOf(single), "a b"); // one line keeps one line
}

TEST(StringGadget, KeysStayInTheActiveField)
{
    Object *field = newString();
    Object *check = MUI_NewObject(MUIC_Image, MUIA_Image_Spec, MUII_CheckMark, MUIA_InputMode,
        MUIV_InputMode_Toggle, MUIA_ControlChar, 'r', MUIA_CycleChain, TRUE);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, field, MUIA_Group_Child, check));
    ui.click(field);
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_R, 0, 'r');
    ui.type("r");
    EXPECT_STREQ(contentsOf(field), "r");
    EXPECT_FALSE(xget(check, MUIA_Selected));
    ui.key(RAWKEY_ESCAPE); // out of the field, the key is the checkmark's
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), nullptr);
    ui.key(RAWKEY_R, 0, 'r');
    EXPECT_TRUE(xget(check, MUIA_Selected));
    // Tab still moves on from a field.
    ui.click(field);
    ui.key(RAWKEY_TAB);
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), check);
}

TEST(StringGadget, ASleepingApplicationTakesNoTyping)
{
    Object *field = newString();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, field));
    ui.click(field);
    SetAttrs(ui.app, MUIA_Application_Sleep, TRUE);
    EXPECT_TRUE(HeadlessWindowBusy(ui.display()));
    ui.type("lost");
    EXPECT_STREQ(contentsOf(field), "");
    SetAttrs(ui.app, MUIA_Application_Sleep, FALSE);
    EXPECT_FALSE(HeadlessWindowBusy(ui.display()));
    ui.type("kept");
    EXPECT_STREQ(contentsOf(field), "kept");
}

} // namespace
