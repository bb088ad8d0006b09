// The gadgets driven by injected input: the cycle gadget with its list, the slider, the gauge's
// drawing, the checkmark, the objects of MUI_MakeObject, and one screenshot of a window with
// every gadget (gadgets.png beside the test program) for a person to look at.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gadgets_private.h"
#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "tests/platform/mui/muitest.h"

namespace {

// Raw key codes follow key positions, not letters: R is the third key to the right of Q in its row
// (Q, W, E, R) and S is the neighbour of A. The tests pass the character separately, as in
// ui.key(RAWKEY_R, 0, 'r').
const UWORD RAWKEY_R = RAWKEY_Q + 3;
const UWORD RAWKEY_S = RAWKEY_A + 1;

// The null pointer ends the list, so there are three entries with indices 0 to 2. The wrapping
// clicks, the clamp of 7 to 2 and the division of the list's height by 3 all depend on that count.
CONST_STRPTR kEntries[] = {"Private", "Public", "Friends", nullptr};

// The pixels of an object's inner box (the active object's mark lies outside it).
std::vector<ULONG> innerPixels(const MuiApp &ui, Object *obj)
{
    // Pixels are taken row by row, and both loops run up to and including the far edge, since
    // _mright and _mbottom name the last pixel inside. Two results can be compared with == as long
    // as the box keeps its size.
    std::vector<ULONG> pixels;
    for (LONG y = _mtop(obj); y <= _mbottom(obj); y++)
        for (LONG x = _mleft(obj); x <= _mright(obj); x++)
            pixels.push_back(ui.pixel(x, y));
    return pixels;
}

LONG activeOf(Object *cycle)
{
    // xget gives an unsigned IPTR. The cast to LONG lets a stored -1 compare equal to -1 in the
    // test without entries.
    return (LONG)xget(cycle, MUIA_Cycle_Active);
}

// Looks the list up by its window title and gives null while none is open, so it serves both as a
// check and as the target for injected input. Call it again after each opening instead of keeping
// the pointer.
struct DisplayWindow *popupWindow()
{
    return HeadlessFindWindow("Cycle pop-up");
}

// The pop-up delay is set through a free function and so outlives a single test. SetUp makes it a
// minute, so that an ordinary click is released long before the list would open. Tests that want
// the list set 0 or 1 themselves, after SetUp has run, and TearDown leaves 300 for whatever runs
// next.
class CycleGadget : public ::testing::Test {
protected:
    void SetUp() override { muiSetPopupDelay(60000); }
    void TearDown() override { muiSetPopupDelay(300); }
};

TEST_F(CycleGadget, AClickChoosesTheNextEntryAndShiftTheOneBefore)
{
    // No active entry is given, so the gadget starts at 0. The clicks then go 0, 1, 2, 0, and the
    // one with shift goes back from 0 to 2.
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, kEntries, MUIA_CycleChain, TRUE);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, cycle));
    NotifyLog log(cycle, MUIA_Cycle_Active);
    ui.click(cycle);
    EXPECT_EQ(activeOf(cycle), 1);
    ui.click(cycle);
    ui.click(cycle);
    EXPECT_EQ(activeOf(cycle), 0); // round again
    ui.click(cycle, IEQUALIFIER_LSHIFT);
    EXPECT_EQ(activeOf(cycle), 2);
    // One notification for each of the four clicks; the starting value 0 is not among them,
    // because nothing changed to it.
    EXPECT_EQ(log.values, std::vector<IPTR>({1, 2, 0, 2}));
    EXPECT_EQ(popupWindow(), nullptr); // released before the list's delay
    // The keys of the active gadget.
    ui.key(RAWKEY_DOWN);
    EXPECT_EQ(activeOf(cycle), 0);
    ui.key(RAWKEY_UP);
    EXPECT_EQ(activeOf(cycle), 2);
    ui.key(RAWKEY_RETURN);
    EXPECT_EQ(activeOf(cycle), 0);
    // Sets are held within the entries.
    SetAttrs(cycle, MUIA_Cycle_Active, 7);
    EXPECT_EQ(activeOf(cycle), 2);
    // Going through SIPTR makes -1 pointer-wide before it becomes an unsigned tag value, so it
    // arrives as a negative number and is held at the first entry, not the last.
    SetAttrs(cycle, MUIA_Cycle_Active, (IPTR)(SIPTR)-1);
    EXPECT_EQ(activeOf(cycle), 0);
}

TEST_F(CycleGadget, HeldDownItOpensItsListToChooseFrom)
{
    // Replaces the minute from SetUp before any press. With no delay the list opens in the single
    // ui.run() that handles the press.
    muiSetPopupDelay(0);
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, kEntries);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, cycle));
    NotifyLog log(cycle, MUIA_Cycle_Active);
    // The centre of the gadget in the coordinates of its window, which is what the injected events
    // for that window use.
    LONG cx = _left(cycle) + _width(cycle) / 2, cy = _top(cycle) + _height(cycle) / 2;
    // A press without its release: the button has to stay down for the list to open and stay open.
    HeadlessInjectButton(ui.display(), cx, cy, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    struct DisplayWindow *list = popupWindow();
    ASSERT_NE(list, nullptr);
    LONG left, top, width, height, wl, wt, ww, wh;
    // These boxes are in screen coordinates while _left and _bottom count from the window, so the
    // window's own position is added before they are compared.
    HeadlessWindowBox(list, &left, &top, &width, &height);
    HeadlessWindowBox(ui.display(), &wl, &wt, &ww, &wh);
    EXPECT_EQ(left, wl + _left(cycle)); // just below the gadget, as wide
    EXPECT_EQ(top, wt + _bottom(cycle) + 1);
    EXPECT_EQ(width, _width(cycle));
    // One pixel at the top and one at the bottom are not part of the rows; the rest is shared by
    // the three entries.
    LONG row = (height - 2) / 3;
    // The pointer is still held in the gadget's window: it moves down over the third entry and
    // is released there.
    LONG third = top - wt + 1 + 2 * row + row / 2;
    HeadlessInjectMove(ui.display(), cx, third, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(ui.display(), cx, third, SELECTUP, 0);
    ui.run();
    EXPECT_EQ(activeOf(cycle), 2);
    EXPECT_EQ(popupWindow(), nullptr);
    // A single value: opening the list and moving over it notified nobody, only the release over
    // the third entry set the attribute.
    EXPECT_EQ(log.values, std::vector<IPTR>({2}));
    EXPECT_FALSE(xget(cycle, MUIA_Selected)); // the button came up again

    // The list's own window takes a click too; a release outside every entry changes nothing.
    HeadlessInjectButton(ui.display(), cx, cy, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    // The list was closed in between, so the pointer is fetched anew. The width and row measured
    // on the first opening still hold, as the gadget and its entries are the same.
    ASSERT_NE(list = popupWindow(), nullptr);
    // These coordinates count from the list's own window: 1 for the edge and half a row reach the
    // middle of the first entry, so the active entry goes from 2 to 0.
    HeadlessInjectButton(list, width / 2, 1 + row / 2, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(list, width / 2, 1 + row / 2, SELECTUP, 0);
    ui.run();
    EXPECT_EQ(activeOf(cycle), 0);
    HeadlessInjectButton(ui.display(), cx, cy, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    // A y of -50 is above the window, outside both the gadget and the list below it. The gesture
    // must end with no list open and entry 0 still active.
    HeadlessInjectButton(ui.display(), cx, -50, SELECTUP, 0);
    ui.run();
    EXPECT_EQ(popupWindow(), nullptr);
    EXPECT_EQ(activeOf(cycle), 0);
}

TEST_F(CycleGadget, TheListOpensAfterItsDelay)
{
    // Any delay above 0 makes the opening depend on the timer and not on the pass that handles the
    // press, which is the path this test takes.
    muiSetPopupDelay(1);
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, kEntries);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, cycle));
    HeadlessInjectButton(
        ui.display(), _left(cycle) + 5, _top(cycle) + 5, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    // Passes until the timer has come (the delay is 1 ms: no test waits for a clock here).
    for (int i = 0; i < 1000 && !popupWindow(); i++) {
        // One pass of the usual MUI loop: NewInput handles what is there and fills in the signals
        // to wait for. If it leaves 0, the loop goes straight on to the next pass. The limit of
        // 1000 passes lets the test fail at the check below if the list keeps away.
        ULONG signals = 0;
        DoMethod(ui.app, MUIM_Application_NewInput, &signals);
        // The list may have opened during this very pass. Waiting then could block, because no
        // further event need come, so the window is looked for once more before Wait.
        if (signals && !popupWindow())
            Wait(signals);
    }
    EXPECT_NE(popupWindow(), nullptr);
    // The key goes to the gadget's window, not the list's, and the button is still down: Escape
    // must close the list even so.
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_ESCAPE, 0, 0);
    ui.run();
    EXPECT_EQ(popupWindow(), nullptr);
}

TEST_F(CycleGadget, WithoutEntriesItKeepsWhatItIsGiven)
{
    // Only the terminator, so the number of entries is 0. A click has nothing to step to and
    // leaves the active entry at 0.
    CONST_STRPTR none[] = {nullptr};
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, none);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, cycle));
    ui.click(cycle);
    EXPECT_EQ(activeOf(cycle), 0);
    // With no entries there is no range to hold the value in, so -1 is kept as given; with three
    // entries the same set ends at 0.
    SetAttrs(cycle, MUIA_Cycle_Active, (IPTR)(SIPTR)-1);
    EXPECT_EQ(activeOf(cycle), -1);
}

TEST(Slider, DragClickAndKeys)
{
    // The value starts at the minimum, which puts the knob at the left end. The default of 85
    // differs from the values expected on the way, so the last check shows that neither dragging
    // nor keys touched it. The fixed width of 300 leaves several pixels for each of the 48 steps.
    Object *slider
        = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, 50, MUIA_Numeric_Max, 98, MUIA_Numeric_Value,
            50, MUIA_Numeric_Default, 85, MUIA_CycleChain, TRUE, MUIA_FixWidth, 300);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, slider));
    NotifyLog log(slider, MUIA_Numeric_Value);
    LONG y = _top(slider) + _height(slider) / 2;
    // The knob sits at the left end; drag it to the right end and back to the middle.
    HeadlessInjectButton(ui.display(), _mleft(slider) + 3, y, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    // 40 pixels beyond the right edge: the drag goes on outside the gadget and the value stops at
    // 98. The button is not released, so the next move continues the same drag.
    HeadlessInjectMove(ui.display(), _mright(slider) + 40, y, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), 98);
    HeadlessInjectMove(
        ui.display(), _mleft(slider) + _mwidth(slider) / 2, y, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(ui.display(), _mleft(slider) + _mwidth(slider) / 2, y, SELECTUP, 0);
    ui.run();
    // Only required to lie strictly between the ends. The later checks are relative to it, so they
    // do not depend on how pixels are rounded to values.
    LONG middle = (LONG)xget(slider, MUIA_Numeric_Value);
    EXPECT_GT(middle, 50);
    EXPECT_LT(middle, 98);
    // A click beside the knob is one step toward it.
    HeadlessInjectClick(ui.display(), _mleft(slider) + 1, y, 0);
    ui.run();
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), middle - 1);
    HeadlessInjectClick(ui.display(), _mright(slider) - 1, y, 0);
    ui.run();
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), middle);
    // Keys while it is active (the click made it so).
    ui.key(RAWKEY_RIGHT);
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), middle + 1);
    // Down lowers the value: from middle + 1, two presses lead to middle - 1.
    ui.key(RAWKEY_DOWN);
    ui.key(RAWKEY_DOWN);
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), middle - 1);
    ui.key(RAWKEY_END);
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), 98);
    ui.key(RAWKEY_RIGHT); // held at the end: no change, no notification
    ui.key(RAWKEY_HOME);
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Value), 50);
    EXPECT_EQ(log.values.back(), 50u);
    // No two neighbouring values may be equal, which would mean a notification without a change,
    // for instance from the right key pressed at 98.
    for (size_t i = 1; i < log.values.size(); i++)
        EXPECT_NE(log.values[i], log.values[i - 1]);
    // Sets are held within the range, and listeners learn the value held.
    SetAttrs(slider, MUIA_Numeric_Value, 200);
    EXPECT_EQ(log.values.back(), 98u);
    EXPECT_EQ((LONG)xget(slider, MUIA_Numeric_Default), 85);
}

TEST(Gauge, FillsItsShareAndShowsItsText)
{
    Object *gauge = MUI_NewObject(MUIC_Gauge, MUIA_Gauge_Horiz, TRUE, MUIA_Gauge_Max, 100,
        MUIA_Gauge_Current, 0, MUIA_Gauge_InfoText, "", MUIA_FixWidth, 200);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, gauge));
    // The expected colours are asked from the library, so the test does not depend on particular
    // values for the pens.
    ULONG fill = muiPenColour(MPEN_FILL), empty = muiBackgroundColour(MUII_TextBack);
    LONG y = _mtop(gauge) + 1;
    // Turns a percentage into a pixel of the bar; 200 must match MUIA_FixWidth above. 40 percent
    // is 80 pixels from the left.
    auto at = [&](int percent) { return ui.pixel(_mleft(gauge) + 200 * percent / 100, y); };
    // The sample points keep away from the edge of the filling. At 50 it ends after 100 pixels, so
    // the points at 20 and 80 are filled and those at 120 and 190 are empty.
    struct Case {
        LONG current;
        ULONG at10, at40, at60, at95;
    } cases[] = {{0, empty, empty, empty, empty}, {50, fill, fill, empty, empty},
        {100, fill, fill, fill, fill}};
    for (const Case &c : cases) {
        SetAttrs(gauge, MUIA_Gauge_Current, c.current);
        ui.run();
        EXPECT_EQ(at(10), c.at10) << c.current;
        EXPECT_EQ(at(40), c.at40) << c.current;
        EXPECT_EQ(at(60), c.at60) << c.current;
        EXPECT_EQ(at(95), c.at95) << c.current;
    }
    // Above the maximum of 100 the value is held there, and reading it back needs no redraw.
    SetAttrs(gauge, MUIA_Gauge_Current, 150);
    EXPECT_EQ((LONG)xget(gauge, MUIA_Gauge_Current), 100);
    // The text: dark over the empty part, light over the filled part.
    SetAttrs(gauge, MUIA_Gauge_Current, 50);
    // A writable array, so that the test can change it after the set. The getter must still give
    // the old text, with %ld not yet replaced by the value.
    char text[] = "%ld of a hundred";
    SetAttrs(gauge, MUIA_Gauge_InfoText, text);
    text[0] = 'X'; // the gauge keeps its own copy
    EXPECT_STREQ((CONST_STRPTR)xget(gauge, MUIA_Gauge_InfoText), "%ld of a hundred");
    ui.run();
    int dark = 0, light = 0;
    for (LONG yy = _mtop(gauge); yy <= _mbottom(gauge); yy++)
        for (LONG x = _mleft(gauge); x <= _mright(gauge); x++) {
            ULONG p = ui.pixel(x, yy);
            // At 50 of 100 the filling covers the first 100 of 200 pixels. On each side every
            // pixel that differs from that side's background counts as text, and the low limit of
            // 10 leaves room for different fonts.
            bool filledPart = x < _mleft(gauge) + 100;
            if (!filledPart && p != empty)
                dark++;
            if (filledPart && p != fill)
                light++;
        }
    EXPECT_GT(dark, 10);
    EXPECT_GT(light, 10);
}

TEST(Checkmark, TogglesByClickAndByItsKey)
{
    // With MUIA_ShowSelState off the background stays the same when the object is selected, so a
    // difference between the pixel sets comes from the tick.
    Object *check = MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode,
        MUIV_InputMode_Toggle, MUIA_Image_Spec, MUII_CheckMark, MUIA_Image_FreeVert, TRUE,
        MUIA_Selected, FALSE, MUIA_Background, MUII_ButtonBack, MUIA_ShowSelState, FALSE,
        MUIA_ControlChar, 'r', MUIA_CycleChain, TRUE);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, check,
        MUIA_Group_Child, MUI_MakeObject(MUIO_Label, "Remember", MUIO_Label_SingleFrame)));
    NotifyLog log(check, MUIA_Selected);
    std::vector<ULONG> unchecked = innerPixels(ui, check);
    ui.key(RAWKEY_R, 0, 'r');
    EXPECT_TRUE(xget(check, MUIA_Selected));
    std::vector<ULONG> checked = innerPixels(ui, check);
    EXPECT_NE(checked, unchecked); // the tick shows
    ui.click(check);
    EXPECT_FALSE(xget(check, MUIA_Selected));
    // The click may leave the object marked as active, but that mark lies outside the inner box,
    // so the pixels must match the first set exactly.
    EXPECT_EQ(innerPixels(ui, check), unchecked);
    EXPECT_EQ(log.values, std::vector<IPTR>({TRUE, FALSE}));
}

TEST(MakeObject, ButtonsLabelsAndSpaces)
{
    // The underscore goes, the letter after it is wrapped in \33u and \33n, and it is returned in
    // lower case as the key. As \33n also ends bold, "\33b_Go" needs a second \33b after the G to
    // keep the rest bold. A label without an underscore stays as it is and gives the key 0.
    struct Case {
        const char *label;
        const char *text;
        char key;
    } cases[] = {{"_New Album", "\33uN\33new Album", 'n'},
        {"Use as _thumbnail", "Use as \33ut\33nhumbnail", 't'}, {"\33bStart", "\33bStart", 0},
        {"S_kip All", "S\33uk\33nip All", 'k'}, {"\33b_Go", "\33b\33uG\33n\33bo", 'g'},
        {"Abort ", "Abort ", 0}};
    for (const Case &c : cases) {
        // Starts as something other than 0, so a label without a key passes only if the function
        // writes the 0 itself.
        char key = 'x';
        EXPECT_EQ(muiUnderscoreLabel(c.label, &key), c.text);
        EXPECT_EQ(key, c.key) << c.label;
    }
    Object *save = MUI_MakeObject(MUIO_Button, "_Save");
    Object *string = MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String);
    Object *framed = MUI_MakeObject(MUIO_Label, "Title:", MUIO_Label_SingleFrame);
    Object *plain = MUI_MakeObject(MUIO_Label, "Source album: ", 0);
    Object *pop = MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer);
    Object *space = MUI_MakeObject(MUIO_HSpace, 15);
    ASSERT_TRUE(save && string && framed && plain && pop && space);
    // An unknown object type gives null.
    EXPECT_EQ(MUI_MakeObject(999, 0), nullptr);
    // Sizes exist only after a layout, so all the objects go into one window. The framed label,
    // string, space and pop-up button share a row, where their heights can be compared; the plain
    // label has a row of its own and keeps its lower height.
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, framed,
            MUIA_Group_Child, string, MUIA_Group_Child, space, MUIA_Group_Child, pop),
        MUIA_Group_Child, plain, MUIA_Group_Child, save));
    EXPECT_EQ(xget(save, MUIA_ControlChar), (IPTR)'s');
    EXPECT_TRUE(xget(save, MUIA_CycleChain));
    EXPECT_EQ(_height(framed), _height(string)); // a framed label lines up with its gadget
    EXPECT_LT(_height(plain), _height(framed));
    EXPECT_EQ(_width(space), 15);
    EXPECT_EQ(_height(pop), _height(string)); // the pop-up button grows to its row
    NotifyLog presses(save, MUIA_Pressed);
    ui.key(RAWKEY_S, 0, 's');
    // One stroke of the control key is a full press, so MUIA_Pressed goes to TRUE and back to
    // FALSE.
    EXPECT_EQ(presses.values, std::vector<IPTR>({TRUE, FALSE}));
}

TEST(Screenshot, AWindowWithEveryGadget)
{
    static CONST_STRPTR types[] = {"Private", "Public", nullptr};
    // The large weight gives the gauge nearly all the free width of the row it shares with the
    // Abort button.
    Object *gauge = MUI_NewObject(MUIC_Gauge, MUIA_Gauge_Horiz, TRUE, MUIA_Frame, MUIV_Frame_Gauge,
        MUIA_Weight, 1000, MUIA_Gauge_Max, 100, MUIA_Gauge_Current, 60, MUIA_Gauge_InfoText,
        "Processing file: photo.jpg (3 of 5)");
    // From top to bottom: a drawer chooser, a two-column form of labels and gadgets, the checkmark
    // with its label between two stretching spaces that centre them, the gauge with its button,
    // and a row of buttons. In the form the children fill the rows in pairs, so a label and its
    // gadget must be added together or all later pairs shift.
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child,
        MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String,
            MUI_NewObject(MUIC_String, MUIA_String_Contents, "/home/user/Pictures"),
            MUIA_Popstring_Button, MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer), ASLFR_TitleText,
            "Please select a drawer...", ASLFR_DrawersOnly, TRUE),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
            MUI_MakeObject(MUIO_Label, "User name:", MUIO_Label_SingleFrame), MUIA_Group_Child,
            MUI_NewObject(MUIC_String, MUIA_String_Contents, "photographer"), MUIA_Group_Child,
            MUI_MakeObject(MUIO_Label, "Password:", MUIO_Label_SingleFrame), MUIA_Group_Child,
            MUI_NewObject(MUIC_String, MUIA_String_Secret, TRUE, MUIA_String_Contents, "secret"),
            MUIA_Group_Child, MUI_MakeObject(MUIO_Label, "Description:", MUIO_Label_SingleFrame),
            MUIA_Group_Child,
            MUI_NewObject(MUIC_Textinput, MUIA_Textinput_Multiline, TRUE, MUIA_String_Contents,
                "Summer holiday\nat the lake"),
            MUIA_Group_Child, MUI_MakeObject(MUIO_Label, "Type:", MUIO_Label_SingleFrame),
            MUIA_Group_Child, MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, types),
            MUIA_Group_Child, MUI_MakeObject(MUIO_Label, "JPEG Quality:", MUIO_Label_SingleFrame),
            MUIA_Group_Child,
            MUI_NewObject(
                MUIC_Slider, MUIA_Numeric_Min, 50, MUIA_Numeric_Max, 98, MUIA_Numeric_Value, 85)),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
            MUI_MakeObject(MUIO_HSpace, 0), MUIA_Group_Child,
            MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode,
                MUIV_InputMode_Toggle, MUIA_Image_Spec, MUII_CheckMark, MUIA_Selected, TRUE,
                MUIA_Background, MUII_ButtonBack, MUIA_ShowSelState, FALSE),
            MUIA_Group_Child,
            MUI_MakeObject(MUIO_Label, "Remember login and password",
                MUIO_Label_SingleFrame | MUIO_Label_LeftAligned),
            MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0)),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, gauge, MUIA_Group_Child,
            MUI_MakeObject(MUIO_Button, "_Abort")),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
            MUI_MakeObject(MUIO_Button, "_Login"), MUIA_Group_Child,
            MUI_MakeObject(MUIO_Button, "\33bStart"), MUIA_Group_Child,
            MUI_MakeObject(MUIO_Button, "_Cancel")));
    ASSERT_NE(root, nullptr);
    MuiApp ui(root, true, "Korvanest gadgets");
    ui.run();
    // The name is relative, so the picture lands in the working directory. Beyond a successful
    // save and a plausible window width, nothing about the look is checked here.
    ASSERT_TRUE(HeadlessSavePNG(ui.display(), "gadgets.png"));
    EXPECT_GT(xget(ui.window, MUIA_Window_Width), 200u);
}

// Japanese names in labels, a string gadget and a button, drawn from a family that has them.
TEST(Screenshot, JapaneseNames)
{
    // The names are given as byte escapes, so they do not depend on the encoding of the source
    // file. A \x escape takes in every hex digit that follows, so a plain letter from a to f
    // straight after one would become part of it; here only a backslash, colon, underscore, dot or
    // closing quote follows.
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
        MUI_MakeObject(MUIO_Label, "\xE5\x90\x8D\xE5\x89\x8D:", MUIO_Label_SingleFrame),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_String, MUIA_String_Contents,
            "\xE5\xA4\x8F\xE4\xBC\x91\xE3\x81\xBF_\xE6\xB9\x96.jpg"),
        MUIA_Group_Child, MUI_MakeObject(MUIO_Label, "Album:", MUIO_Label_SingleFrame),
        MUIA_Group_Child,
        MUI_MakeObject(MUIO_Button,
            "\xE5\xAE\xB6\xE6\x97\x8F\xE3\x81\xAE\xE5\x86\x99"
            "\xE7\x9C\x9F"));
    ASSERT_NE(root, nullptr);
    MuiApp ui(root, true, "Korvanest Japanese");
    ui.run();
    // Passes when the picture is saved; whether the characters are drawn properly is for a person
    // to judge.
    ASSERT_TRUE(HeadlessSavePNG(ui.display(), "japanese.png"));
}

} // namespace
