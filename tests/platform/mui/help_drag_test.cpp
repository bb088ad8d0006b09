// Bubble help (shown after the pointer rests, handed back when it goes) and drag and drop (the
// image following the pointer with its alpha, targets that accept and refuse, the drop).
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "mui_private.h"
#include "platform/graphics/cybergraphics.h"
#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "tests/platform/mui/muitest.h"

namespace {

// ---- Bubble help ---------------------------------------------------------------------------

// A probe that makes its own help text and counts what it is asked.
struct HelperData {
    // No OM_NEW case sets these, so the tests count on the instance data starting out zeroed.
    int creates, deletes;
    STRPTR last; // the text handed out and not yet given back
};

IPTR helperDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // For OM_NEW obj is not an instance yet, so this pointer means nothing then. That method goes
    // to the default case, which never touches data.
    HelperData *data = (HelperData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case MUIM_CreateShortHelp:
        data->creates++;
        // A heap copy for each request, so that the free() in MUIM_DeleteShortHelp has an
        // allocation of its own to release. \33b switches to bold and \33n back to normal.
        data->last = strdup("\33bFilename: \33nphoto.jpg");
        return (IPTR)data->last;
    case MUIM_DeleteShortHelp: {
        STRPTR help = ((struct MUIP_DeleteShortHelp *)msg)->help;
        // The very pointer handed out has to come back. As last is cleared below, handing the same
        // text back twice fails here too.
        EXPECT_EQ(help, data->last);
        data->deletes++;
        free(help);
        data->last = nullptr;
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *helperClass()
{
    // Created on the first call and shared from then on. helper() finds the counters through this
    // same class, so there must be only one.
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, MUIC_Rectangle, nullptr, sizeof(HelperData), helperDispatcher);
    return mcc;
}

HelperData *helper(Object *obj)
{
    // Works only for objects made from helperClass(); on a plain rectangle it would point at
    // memory that is not a HelperData.
    return (HelperData *)INST_DATA(helperClass()->mcc_Class, obj);
}

struct DisplayWindow *bubble()
{
    // Finds the window by its title. The tests read nullptr as "no help is showing".
    return HeadlessFindWindow("Bubble help");
}

class BubbleHelp : public ::testing::Test {
protected:
    // Without a delay, the one ui.run() in rest() is enough for the bubble to appear.
    void SetUp() override { muiSetBubbleDelay(0); }
    // Keeps the zero above, or the 1 that ItWaitsForItsDelay sets, from leaking into later tests
    // of the same process. It runs even when an ASSERT ended the test early.
    void TearDown() override { muiSetBubbleDelay(750); }
    void rest(MuiApp &ui, Object *obj, LONG dx = 10)
    {
        // The tiles are 80 by 60, so the offsets used here (10, 12 and 14) all stay inside one
        // tile and differ only as movement.
        HeadlessInjectMove(ui.display(), _left(obj) + dx, _top(obj) + 10, 0);
        ui.run();
    }
};

TEST_F(BubbleHelp, AppearsOverTheObjectAndIsHandedBackWhenThePointerLeaves)
{
    // TRUE instead of a string: the text comes from the probe's MUIM_CreateShortHelp, whereas the
    // next object carries its text in the attribute.
    Object *tile = NewObject(helperClass()->mcc_Class, nullptr, MUIA_ShortHelp, TRUE, MUIA_FixWidth,
        80, MUIA_FixHeight, 60);
    Object *plain = MUI_NewObject(
        MUIC_Rectangle, MUIA_ShortHelp, "Plain help", MUIA_FixWidth, 80, MUIA_FixHeight, 60);
    Object *none = MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, 80, MUIA_FixHeight, 60);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, tile,
        MUIA_Group_Child, plain, MUIA_Group_Child, none));
    rest(ui, tile);
    ASSERT_NE(bubble(), nullptr);
    EXPECT_EQ(helper(tile)->creates, 1);
    LONG left, top, width, height, wl, wt, ww, wh;
    HeadlessWindowBox(bubble(), &left, &top, &width, &height);
    HeadlessWindowBox(ui.display(), &wl, &wt, &ww, &wh);
    // The bubble's box is in screen coordinates and the pointer was placed in window coordinates,
    // so the window's own position is added. The left edge must match exactly, while the top only
    // has to lie below the pointer.
    EXPECT_EQ(left, wl + _left(tile) + 10); // below the pointer
    EXPECT_GT(top, wt + _top(tile) + 10);
    EXPECT_GT(width, 40);
    rest(ui, tile, 12); // moving within the object keeps the same help
    EXPECT_EQ(helper(tile)->creates, 1);
    rest(ui, none);
    EXPECT_EQ(bubble(), nullptr);
    // One text made, one given back: creates and deletes must pair up whenever the bubble closes.
    EXPECT_EQ(helper(tile)->deletes, 1);
    // The attribute's own text: shown, nothing to hand back.
    rest(ui, plain);
    EXPECT_NE(bubble(), nullptr);
    rest(ui, none);
    EXPECT_EQ(bubble(), nullptr);
}

// Takes one probe through three ways of losing its bubble: a click, the window going to sleep and
// the window closing. The deletes count rises by one each time, to 1, 2 and 3.
TEST_F(BubbleHelp, APressEndsItUntilThePointerLeavesAndTheWindowTakesItAlong)
{
    Object *tile = NewObject(helperClass()->mcc_Class, nullptr, MUIA_ShortHelp, TRUE, MUIA_FixWidth,
        80, MUIA_FixHeight, 60);
    Object *none = MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, 80, MUIA_FixHeight, 60);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, tile, MUIA_Group_Child, none));
    rest(ui, tile);
    ASSERT_NE(bubble(), nullptr);
    HeadlessInjectClick(ui.display(), _left(tile) + 10, _top(tile) + 10, 0);
    ui.run();
    EXPECT_EQ(bubble(), nullptr);
    EXPECT_EQ(helper(tile)->deletes, 1);
    rest(ui, tile, 14);
    EXPECT_EQ(bubble(), nullptr); // not again while it stays
    // Leaving the tile lifts the block the click put on it, so the next rest asks for a new text
    // and creates becomes 2.
    rest(ui, none);
    rest(ui, tile);
    EXPECT_NE(bubble(), nullptr);
    EXPECT_EQ(helper(tile)->creates, 2);
    SetAttrs(ui.window, MUIA_Window_Sleep, TRUE); // a sleeping window shows no help
    // No ui.run() comes before this check, so the bubble must be closed and its text given back
    // within the SetAttrs call itself. The same holds for closing the window below.
    EXPECT_EQ(bubble(), nullptr);
    EXPECT_EQ(helper(tile)->deletes, 2);
    SetAttrs(ui.window, MUIA_Window_Sleep, FALSE);
    rest(ui, none);
    rest(ui, tile);
    EXPECT_NE(bubble(), nullptr);
    SetAttrs(ui.window, MUIA_Window_Open, FALSE);
    EXPECT_EQ(bubble(), nullptr);
    EXPECT_EQ(helper(tile)->deletes, 3);
}

TEST_F(BubbleHelp, KeysTheBubbleGetsGoToItsWindow)
{
    // A screen may give the bubble's window the keyboard: typing still reaches the field.
    Object *field = MUI_NewObject(MUIC_String, MUIA_ShortHelp, "Type here", MUIA_FixWidth, 120);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, field));
    // The click makes the field active before the bubble opens; otherwise the typed character
    // would have no field to go to.
    ui.click(field);
    rest(ui, field);
    ASSERT_NE(bubble(), nullptr);
    // Injected into the bubble's window, not ui.display(), to show that the key is passed on to
    // the field.
    HeadlessInjectText(bubble(), "x");
    ui.run();
    EXPECT_EQ(bubble(), nullptr); // typing ends the help
    EXPECT_STREQ((CONST_STRPTR)xget(field, MUIA_String_Contents), "x");
}

TEST_F(BubbleHelp, ItWaitsForItsDelay)
{
    // With a real delay a single pass may come too early, hence the loop below.
    muiSetBubbleDelay(1);
    Object *plain = MUI_NewObject(
        MUIC_Rectangle, MUIA_ShortHelp, "Later", MUIA_FixWidth, 80, MUIA_FixHeight, 60);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, plain));
    rest(ui, plain);
    // Passes until the delay's timer has come; no test waits for the clock itself.
    for (int i = 0; i < 1000 && !bubble(); i++) {
        // MUIM_Application_NewInput fills this with the signals to wait for. If it stays zero
        // there is nothing to wait on and the loop simply makes another pass.
        ULONG signals = 0;
        DoMethod(ui.app, MUIM_Application_NewInput, &signals);
        // The bubble may have opened during the call above. Waiting then could block for a signal
        // that the test no longer needs.
        if (signals && !bubble())
            Wait(signals);
    }
    EXPECT_NE(bubble(), nullptr);
}

// ---- Drag and drop -------------------------------------------------------------------------

// A target that records the drag methods and accepts or refuses.
enum : Tag { DROP_Accept = TAG_USER + 0x00F2001 };
// accept is fixed when the object is made; the other members record what the drag methods brought
// and are expected to start at zero.
struct DropData {
    bool accept;
    int queries, begins, reports, drops, finishes;
    Object *dropped;
    LONG dropX, dropY;
};

IPTR dropDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    DropData *data = (DropData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        // The superclass must create the object first. The data pointer taken at the top is no use
        // for OM_NEW, so the instance data is looked up again from made, and only if creation
        // succeeded.
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made)
            ((DropData *)INST_DATA(cl, made))->accept
                = GetTagData(DROP_Accept, TRUE, ((struct opSet *)msg)->ops_AttrList) != 0;
        return (IPTR)made;
    }
    case MUIM_DragQuery:
        data->queries++;
        // The answer decides what follows: after a refusal the tests expect neither MUIM_DragBegin
        // nor MUIM_DragDrop.
        return data->accept ? MUIV_DragQuery_Accept : MUIV_DragQuery_Refuse;
    case MUIM_DragBegin:
        // The superclass is not called for the drag methods, so nothing it might draw for them
        // reaches the pixels the tests compare.
        data->begins++;
        return 0;
    case MUIM_DragReport:
        data->reports++;
        return 0;
    case MUIM_DragDrop: {
        struct MUIP_DragDrop *drop = (struct MUIP_DragDrop *)msg;
        data->drops++;
        data->dropped = drop->obj;
        data->dropX = (LONG)drop->x;
        data->dropY = (LONG)drop->y;
        return 0;
    }
    case MUIM_DragFinish:
        data->finishes++;
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *dropClass()
{
    static struct MUI_CustomClass *mcc
        = MUI_CreateCustomClass(nullptr, MUIC_Rectangle, nullptr, sizeof(DropData), dropDispatcher);
    return mcc;
}

DropData *dropData(Object *obj)
{
    return (DropData *)INST_DATA(dropClass()->mcc_Class, obj);
}

Object *newTarget(bool accept)
{
    // The MUII_SHINE background is the colour the pixel checks compare against before, during and
    // after a drag.
    return NewObject(dropClass()->mcc_Class, nullptr, DROP_Accept, accept, MUIA_FixWidth, 80,
        MUIA_FixHeight, 60, MUIA_Background, MUII_SHINE);
}

// A source with a drag image of its own: a red square at half alpha, held at its centre.
struct SourceData {
    int creates, deletes;
};

IPTR sourceDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    SourceData *data = (SourceData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case MUIM_CreateDragImage: {
        data->creates++;
        // Zeroed, so the fields not set below hold defined values.
        struct MUI_DragImage *di = (struct MUI_DragImage *)calloc(1, sizeof(struct MUI_DragImage));
        di->bm = AllocBitMap(20, 20, 32, BMF_CLEAR, nullptr);
        // Needed only to draw into the bitmap, so it can live on the stack; the bitmap goes out
        // with di.
        struct RastPort rp;
        InitRastPort(&rp);
        rp.BitMap = di->bm;
        // The colour is ARGB: alpha 0x80, full red, no green or blue. It fills the whole 20 by 20
        // bitmap, so every pixel of the image blends alike.
        FillPixelArray(&rp, 0, 0, 20, 20, 0x80FF0000);
        di->width = di->height = 20;
        // The pointer holds the image at (10, 10), so with the pointer at x the image covers the
        // columns x - 10 to x + 9.
        di->touchx = di->touchy = 10;
        di->flags = MUIF_DRAGIMAGE_SOURCEALPHA;
        return (IPTR)di;
    }
    case MUIM_DeleteDragImage: {
        struct MUI_DragImage *di = ((struct MUIP_DeleteDragImage *)msg)->di;
        data->deletes++;
        // The bitmap goes first because its pointer is stored in di.
        FreeBitMap(di->bm);
        free(di);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *sourceClass()
{
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, MUIC_Rectangle, nullptr, sizeof(SourceData), sourceDispatcher);
    return mcc;
}

SourceData *sourceData(Object *obj)
{
    return (SourceData *)INST_DATA(sourceClass()->mcc_Class, obj);
}

LONG centreX(Object *obj)
{
    // Whole pixels: an object 80 wide gives left + 40.
    return _left(obj) + _width(obj) / 2;
}

LONG centreY(Object *obj)
{
    return _top(obj) + _height(obj) / 2;
}

TEST(DragAndDrop, FromOneObjectToAnotherWithADragImage)
{
    Object *source = NewObject(sourceClass()->mcc_Class, nullptr, MUIA_Draggable, TRUE,
        MUIA_FixWidth, 80, MUIA_FixHeight, 60, MUIA_Background, MUII_FILL);
    Object *target = newTarget(true);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, source, MUIA_Group_Child, target));
    ULONG white = muiBackgroundColour(MUII_SHINE);
    LONG tx = centreX(target), ty = centreY(target);
    // Fatal on purpose: the later comparisons mean nothing if the target does not start in this
    // colour.
    ASSERT_EQ(ui.pixel(tx, ty), white);
    HeadlessInjectButton(
        ui.display(), centreX(source), centreY(source), SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectMove(ui.display(), centreX(source) + 2, centreY(source), IEQUALIFIER_LEFTBUTTON);
    ui.run();
    EXPECT_EQ(sourceData(source)->creates, 0); // 2 pixels are not a drag yet
    HeadlessInjectMove(ui.display(), tx, ty, IEQUALIFIER_LEFTBUTTON);
    // The same move again: should the first be used up in starting the drag, this one still
    // carries it over the target.
    HeadlessInjectMove(ui.display(), tx, ty, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    EXPECT_EQ(sourceData(source)->creates, 1);
    EXPECT_EQ(dropData(target)->begins, 1);
    EXPECT_GE(dropData(target)->reports, 1);
    // The image is blended at half alpha over the target, held at its centre; the window's own
    // pixels beside it are untouched.
    ULONG blended = ui.pixel(tx, ty);
    EXPECT_NE(blended, white);
    // Red over white stays 255. Blue mixes to 255 * (255 - 128) / 255 = 127, which is 0x7F; the
    // tolerances leave room for rounding.
    EXPECT_NEAR((int)((blended >> 16) & 0xFF), 0xFF, 1);
    EXPECT_NEAR((int)(blended & 0xFF), 0x7F, 2);
    EXPECT_EQ(ui.pixel(tx - 10, ty - 10), blended); // the image's first pixel
    EXPECT_EQ(ui.pixel(tx + 9, ty + 9), blended);   // its last
    // The image's last column is tx + 9, so this is the first pixel to its right.
    EXPECT_EQ(ui.pixel(tx + 10, ty), white);
    HeadlessInjectButton(ui.display(), tx, ty, SELECTUP, 0);
    ui.run();
    EXPECT_EQ(dropData(target)->drops, 1);
    EXPECT_EQ(dropData(target)->dropped, source);
    EXPECT_EQ(dropData(target)->dropX, tx);
    EXPECT_EQ(dropData(target)->dropY, ty);
    EXPECT_EQ(dropData(target)->finishes, 1);
    // The image must go back to its source exactly once, as that is where its bitmap is freed.
    EXPECT_EQ(sourceData(source)->deletes, 1);
    EXPECT_EQ(ui.pixel(tx, ty), white); // the image is gone
}

TEST(DragAndDrop, ARefusedDropDropsNothing)
{
    // A plain rectangle without a MUIM_CreateDragImage of its own, so the superclass's image is
    // used.
    Object *source = MUI_NewObject(MUIC_Rectangle, MUIA_Draggable, TRUE, MUIA_FixWidth, 80,
        MUIA_FixHeight, 60, MUIA_Background, MUII_FILL);
    Object *refusing = newTarget(false);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, source, MUIA_Group_Child, refusing));
    HeadlessInjectButton(
        ui.display(), centreX(source), centreY(source), SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectMove(ui.display(), centreX(refusing), centreY(refusing), IEQUALIFIER_LEFTBUTTON);
    ui.run();
    // Area's own image: a translucent copy of the source follows the pointer.
    EXPECT_NE(ui.pixel(centreX(refusing), centreY(refusing)), muiBackgroundColour(MUII_SHINE));
    HeadlessInjectButton(ui.display(), centreX(refusing), centreY(refusing), SELECTUP, 0);
    ui.run();
    // At least one, as the number of times a target is asked may vary; the two counts after it
    // must be exactly zero.
    EXPECT_GE(dropData(refusing)->queries, 1);
    EXPECT_EQ(dropData(refusing)->begins, 0);
    EXPECT_EQ(dropData(refusing)->drops, 0);
    EXPECT_EQ(ui.pixel(centreX(refusing), centreY(refusing)), muiBackgroundColour(MUII_SHINE));
}

TEST(DragAndDrop, EscapeEndsADragStartedByTheProgram)
{
    // MUIA_Draggable is not set here: the drag comes from the MUIM_DoDrag call alone.
    Object *source = NewObject(sourceClass()->mcc_Class, nullptr, MUIA_FixWidth, 80, MUIA_FixHeight,
        60, MUIA_Background, MUII_FILL);
    Object *target = newTarget(true);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, source, MUIA_Group_Child, target));
    // As the photo grid does: a press, then MUIM_DoDrag with the press point in the object.
    HeadlessInjectMove(ui.display(), centreX(source), centreY(source), IEQUALIFIER_LEFTBUTTON);
    ui.run();
    // (40, 30) is the centre of the 80 by 60 source, the same point the pointer was just moved to.
    EXPECT_TRUE(DoMethod(source, MUIM_DoDrag, 40, 30, 0));
    EXPECT_FALSE(DoMethod(source, MUIM_DoDrag, 40, 30, 0)); // one drag at a time
    HeadlessInjectMove(ui.display(), centreX(target), centreY(target), IEQUALIFIER_LEFTBUTTON);
    ui.key(RAWKEY_ESCAPE);
    EXPECT_EQ(dropData(target)->begins, 1);
    EXPECT_EQ(dropData(target)->drops, 0);
    // A target that got MUIM_DragBegin also gets MUIM_DragFinish when the drag is cancelled, just
    // without a drop between them.
    EXPECT_EQ(dropData(target)->finishes, 1);
    EXPECT_EQ(sourceData(source)->deletes, 1);
    // A release afterwards drops nothing.
    HeadlessInjectButton(ui.display(), centreX(target), centreY(target), SELECTUP, 0);
    ui.run();
    EXPECT_EQ(dropData(target)->drops, 0);
}

} // namespace
