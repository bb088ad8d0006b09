// Windows with injected input: opening and closing, buttons and toggles, disabled objects,
// event handlers by priority, the cycle chain, control characters, key routing, sleep, resizing
// and redrawing only what changed.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"

namespace {

// Builds a fixed-size button without a label that takes part in the cycle chain. A key of 0 gives
// it no control character.
Object *button(LONG inputMode = MUIV_InputMode_RelVerify, ULONG key = 0)
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Button, MUIA_Background,
        MUII_ButtonBack, MUIA_InputMode, inputMode, MUIA_FixWidth, 40, MUIA_FixHeight, 16,
        MUIA_CycleChain, TRUE, MUIA_ControlChar, key);
}

TEST(Windows, OpenCloseAndTheCloseRequest)
{
    Object *probeObj = newProbe(50, 30);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, probeObj));
    ASSERT_TRUE(xget(ui.window, MUIA_Window_Open));
    ASSERT_NE(ui.display(), nullptr);
    LONG left, top, width, height;
    // Asks the display for the real window's box, independently of what the window object reports.
    HeadlessWindowBox(ui.display(), &left, &top, &width, &height);
    EXPECT_EQ(width, 50 + 8); // the root's size and the window's margins
    EXPECT_EQ(height, 30 + 8);
    // Opening runs the setup once; the matching cleanup is expected only after the window closes.
    EXPECT_EQ(probe(probeObj)->setups, 1);
    EXPECT_TRUE(_isshown(probeObj));
    ui.run();
    // Samples 10 pixels inside the probe, past the 4 pixel margin, and expects the probe's default
    // colour.
    EXPECT_EQ(ui.pixel(4 + 10, 4 + 10), 0xFF336699u);

    // The 2 counts the method and its parameter. The ID is handed to the application, and the next
    // run() returns it.
    DoMethod(ui.window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    HeadlessInjectClose(ui.display());
    EXPECT_EQ(ui.run(), MUIV_Application_ReturnID_Quit);
    EXPECT_TRUE(xget(ui.window, MUIA_Window_Open)); // closing is the program's choice

    SetAttrs(ui.window, MUIA_Window_Open, FALSE);
    EXPECT_FALSE(xget(ui.window, MUIA_Window_Open));
    EXPECT_EQ(probe(probeObj)->cleanups, 1);
    EXPECT_FALSE(_isshown(probeObj));
    // With the window closed the attribute for the underlying display window reads 0, and a search
    // by title finds nothing either.
    EXPECT_EQ(xget(ui.window, MUIA_Window_Window), 0u);
    EXPECT_EQ(HeadlessFindWindow("Test window"), nullptr);
}

TEST(Windows, AWindowWithAnIDReopensWhereItWas)
{
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle));
    // The ID is what the position and size are remembered under; the box given here applies to the
    // first opening only.
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Kept", MUIA_Window_ID,
        0x4B455054, MUIA_Window_RootObject, root, MUIA_Window_LeftEdge, 30, MUIA_Window_TopEdge, 40,
        MUIA_Window_Width, 200, MUIA_Window_Height, 100);
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Window, window);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    struct DisplayWindow *dw = HeadlessFindWindow("Kept");
    ASSERT_NE(dw, nullptr);
    HeadlessInjectResize(dw, 300, 150);
    ULONG signals = 0;
    // The injected resize is only pending until the application handles its input; the new size
    // and layout can be checked after this call.
    DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_EQ(xget(window, MUIA_Window_Width), 300u);
    EXPECT_EQ(_width(root), 300 - 8);
    SetAttrs(window, MUIA_Window_Open, FALSE);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    LONG left, top, width, height;
    // The window is looked up again because dw belonged to the one that was closed. It must come
    // back with the resized 300 x 150 and not the 200 x 100 it was created with.
    HeadlessWindowBox(HeadlessFindWindow("Kept"), &left, &top, &width, &height);
    EXPECT_EQ(std::vector<LONG>({left, top, width, height}), std::vector<LONG>({30, 40, 300, 150}));
    // This test builds its application by hand, without MuiApp, so it has to dispose of it too.
    MUI_DisposeObject(app);
}

TEST(Windows, ResizingIsHeldWithinTheRootsLimits)
{
    Object *fixed = newProbe(60, 20);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, fixed));
    // The request is far above the maximum. The window must stay at 60 + 8 by 20 + 8.
    HeadlessInjectResize(ui.display(), 400, 300);
    ui.run();
    EXPECT_EQ(xget(ui.window, MUIA_Window_Width), 68u); // a fixed root cannot grow
    EXPECT_EQ(xget(ui.window, MUIA_Window_Height), 28u);
}

TEST(Buttons, ARelVerifyButtonActsOnlyOnAReleaseInside)
{
    Object *b = button();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, b, MUIA_Group_Child, newProbe(100, 50)));
    // The notification waits for Pressed to become FALSE, so it fires on the release and not on
    // the press: the first run() below gives 0, the second 7.
    DoMethod(b, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, 7);
    LONG x = _left(b) + 5, y = _top(b) + 5;
    HeadlessInjectButton(ui.display(), x, y, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    EXPECT_EQ(ui.run(), 0u);
    EXPECT_TRUE(xget(b, MUIA_Selected));
    EXPECT_TRUE(xget(b, MUIA_Pressed));
    HeadlessInjectButton(ui.display(), x, y, SELECTUP, 0);
    EXPECT_EQ(ui.run(), 7u);
    EXPECT_FALSE(xget(b, MUIA_Selected));

    // Pressed, dragged out (no longer selected), released outside: nothing happens.
    HeadlessInjectButton(ui.display(), x, y, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    // The button is 16 high, so a point 45 below its top is well outside while still inside the
    // window.
    HeadlessInjectMove(ui.display(), x, y + 40, IEQUALIFIER_LEFTBUTTON);
    EXPECT_EQ(ui.run(), 0u);
    EXPECT_FALSE(xget(b, MUIA_Selected));
    HeadlessInjectMove(ui.display(), x, y, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    EXPECT_TRUE(xget(b, MUIA_Selected)); // back inside while held
    HeadlessInjectMove(ui.display(), x, y + 40, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(ui.display(), x, y + 40, SELECTUP, 0);
    // Pressed has to end as FALSE without setting off the notification, or this would return 7.
    EXPECT_EQ(ui.run(), 0u);
    EXPECT_FALSE(xget(b, MUIA_Pressed));
}

TEST(Buttons, TogglesFlipAndDisabledObjectsTakeNoInput)
{
    Object *toggle = button(MUIV_InputMode_Toggle);
    Object *off = button(MUIV_InputMode_RelVerify);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, toggle, MUIA_Group_Child, off));
    // The assertions follow at once, so click() has to have the input handled before it returns.
    ui.click(toggle);
    EXPECT_TRUE(xget(toggle, MUIA_Selected));
    ui.click(toggle);
    EXPECT_FALSE(xget(toggle, MUIA_Selected));

    // Brings the display up to date, so that the pixel taken next shows the button in its normal
    // state.
    ui.run();
    LONG cx = _mleft(off) + 10, cy = _mtop(off) + 5;
    ULONG enabledPixel = ui.pixel(cx, cy);
    SetAttrs(off, MUIA_Disabled, TRUE);
    ui.run();
    ULONG ghosted = ui.pixel(cx, cy);
    EXPECT_NE(ghosted, enabledPixel);
    // Waits for any change of Pressed, so even a press without a release would be noticed. It is
    // installed after disabling, so earlier changes cannot count.
    DoMethod(off, MUIM_Notify, MUIA_Pressed, MUIV_EveryTime, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, 9);
    ui.click(off);
    EXPECT_EQ(ui.run(), 0u);
    EXPECT_FALSE(xget(off, MUIA_Selected));
    // Enabling must restore the picture exactly, without a trace of the disabled look.
    SetAttrs(off, MUIA_Disabled, FALSE);
    ui.run();
    EXPECT_EQ(ui.pixel(cx, cy), enabledPixel);
}

// A class whose objects install an event handler and log what reaches them.
enum : Tag {
    EV_Priority = TAG_USER + 0x0E201,
    EV_Flags = TAG_USER + 0x0E202,
    EV_Eat = TAG_USER + 0x0E203,
    EV_Events = TAG_USER + 0x0E204
};
// Instance data of the listener class. The window is given the address of the embedded node, so
// the node may be registered only while the object is set up.
struct EventData {
    struct MUI_EventHandlerNode node;
    bool eat;
    std::vector<std::string> *log;
};
// Shared by all listeners, so its order is the order of delivery across objects. Tests clear it
// before the input they want to look at.
std::vector<std::string> g_events;

IPTR eventDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    EventData *data = (EventData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            // During OM_NEW obj is not yet the new instance, so the data pointer taken at the top
            // is useless here and has to be fetched again from the object the superclass returned.
            data = (EventData *)INST_DATA(cl, made);
            struct TagItem *tags = ((struct opSet *)msg)->ops_AttrList;
            data->node.ehn_Priority = (BYTE)GetTagData(EV_Priority, 0, tags);
            data->node.ehn_Flags = (UWORD)GetTagData(EV_Flags, 0, tags);
            // Unless told otherwise a listener asks for mouse buttons and raw keys; the wheel
            // arrives as a raw key as well.
            data->node.ehn_Events
                = (ULONG)GetTagData(EV_Events, IDCMP_MOUSEBUTTONS | IDCMP_RAWKEY, tags);
            data->node.ehn_Object = made;
            // Together with the object this names the class whose dispatcher is to receive the
            // event.
            data->node.ehn_Class = cl;
            data->eat = GetTagData(EV_Eat, FALSE, tags) != 0;
        }
        return (IPTR)made;
    }
    case MUIM_Setup:
        // The superclass goes first, and the handler is added only when its setup succeeded; a
        // failed setup leaves nothing registered.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        DoMethod(_win(obj), MUIM_Window_AddEventHandler, &data->node);
        return TRUE;
    case MUIM_Cleanup:
        // The reverse of the setup: the handler leaves the window while the object is still set
        // up, and only then does the superclass clean up.
        DoMethod(_win(obj), MUIM_Window_RemEventHandler, &data->node);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_HandleEvent: {
        struct MUIP_HandleEvent *he = (struct MUIP_HandleEvent *)msg;
        // An entry reads priority:class:code:muikey, so a handler of priority 10 logs text
        // starting with "10:". The key goes through a signed type so that negative values keep
        // their sign.
        g_events.push_back(std::to_string(data->node.ehn_Priority) + ":"
            + std::to_string(he->imsg->Class) + ":" + std::to_string(he->imsg->Code) + ":"
            + std::to_string((LONG)(SIPTR)he->muikey));
        // Eating ends the delivery, so handlers of lower priority log nothing for that event.
        return data->eat ? MUI_EventHandlerRC_Eat : 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *eventClass()
{
    // The static local creates the class on the first call; all tests share it from then on.
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, MUIC_Rectangle, nullptr, sizeof(EventData), eventDispatcher);
    return mcc;
}

// With chain set the object also joins the cycle chain.
Object *listener(BYTE priority, UWORD flags, bool eat, bool chain = false)
{
    return NewObject(eventClass()->mcc_Class, nullptr, EV_Priority, priority, EV_Flags, flags,
        EV_Eat, eat, MUIA_CycleChain, chain, MUIA_FixWidth, 20, MUIA_FixHeight, 20);
}

TEST(EventHandlers, HigherPrioritiesFirstAndEatingStops)
{
    // The lower priority is created and added first, so the expected order cannot come from the
    // order of the children.
    Object *low = listener(5, MUI_EHF_ALWAYSKEYS, false);
    Object *high = listener(10, MUI_EHF_ALWAYSKEYS, false);
    Object *eater = listener(7, MUI_EHF_ALWAYSKEYS, true);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, low, MUIA_Group_Child, high));
    g_events.clear();
    // The point lies in the window's margin, outside both listeners: handlers get button events
    // wherever the pointer is.
    HeadlessInjectButton(ui.display(), 2, 2, SELECTDOWN, 0);
    ui.run();
    std::string press = ":" + std::to_string(IDCMP_MOUSEBUTTONS) + ":" + std::to_string(SELECTDOWN)
        + ":" + std::to_string(MUIKEY_NONE);
    EXPECT_EQ(g_events, (std::vector<std::string> {"10" + press, "5" + press}));
    // A handler added later at a priority between them eats: the lower one no longer sees.
    DoMethod(_parent(low), MUIM_Group_InitChange);
    // The window is already open, so adding the object inside the change bracket sets it up, and
    // that is what registers its handler.
    DoMethod(_parent(low), OM_ADDMEMBER, eater);
    DoMethod(_parent(low), MUIM_Group_ExitChange);
    g_events.clear();
    // A stroke is a press and a release, which makes two events for each handler that is reached.
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_RETURN, 0, 0);
    ui.run();
    // Return is also translated: the press arrives as MUIKEY_PRESS, and the release has the up
    // prefix in its code and MUIKEY_RELEASE as its key.
    std::string key = ":" + std::to_string(IDCMP_RAWKEY) + ":" + std::to_string(RAWKEY_RETURN) + ":"
        + std::to_string(MUIKEY_PRESS);
    std::string release = ":" + std::to_string(IDCMP_RAWKEY) + ":"
        + std::to_string(RAWKEY_RETURN | IECODE_UP_PREFIX) + ":" + std::to_string(MUIKEY_RELEASE);
    EXPECT_EQ(g_events,
        (std::vector<std::string> {"10" + key, "7" + key, "10" + release, "7" + release}));
}

TEST(EventHandlers, KeysGoWhereTheActiveObjectAndTheFlagsSay)
{
    // Three ways to receive keys: without flags only as the active object, in GUI mode also when
    // no object is active, and with ALWAYSKEYS regardless of either.
    Object *plain = listener(3, 0, false, true);
    Object *gui = listener(2, MUI_EHF_GUIMODE, false, true);
    Object *always = listener(1, MUI_EHF_ALWAYSKEYS, false);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, plain,
        MUIA_Group_Child, gui, MUIA_Group_Child, always));
    // Sends one key press and returns the priorities of the handlers that saw it, in order of
    // delivery. It takes one character from each entry, so priorities here must be single digits.
    auto keysSeen = [&] {
        g_events.clear();
        HeadlessInjectKey(ui.display(), RAWKEY_A, 0, 'a');
        ui.run();
        std::string seen;
        for (const std::string &e : g_events)
            seen += e.substr(0, 1);
        return seen;
    };
    EXPECT_EQ(keysSeen(), "21"); // nothing active: the GUI-mode handler and the always one
    SetAttrs(ui.window, MUIA_Window_ActiveObject, plain);
    // With plain active the GUI-mode handler drops out: "31" is the active object and then the
    // always one.
    EXPECT_EQ(keysSeen(), "31");
    SetAttrs(ui.window, MUIA_Window_ActiveObject, gui);
    EXPECT_EQ(keysSeen(), "21");
    // The wheel is not a key: every handler that asks for raw keys gets it.
    g_events.clear();
    HeadlessInjectWheel(ui.display(), 5, 5, TRUE, 0);
    ui.run();
    // One entry for each of the three listeners, although gui is still the active object.
    EXPECT_EQ(g_events.size(), 3u);
}

TEST(CycleChain, TabAndShiftTabWalkTheChainSkippingDisabledObjects)
{
    Object *a = button(), *b = button(), *c = button(), *d = button();
    // The disabled object sits inside the nested group, so the walk has to descend into groups as
    // well as skip.
    SetAttrs(c, MUIA_Disabled, TRUE);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, a, MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Child, b, MUIA_Group_Child, c), MUIA_Group_Child, d));
    // Presses Tab with the given qualifier and returns the object that is active afterwards.
    auto tab = [&](UWORD qualifier) {
        HeadlessInjectKeyStroke(ui.display(), RAWKEY_TAB, qualifier, 0);
        ui.run();
        return (Object *)xget(ui.window, MUIA_Window_ActiveObject);
    };
    // With nothing active yet, the first Tab goes to the start of the chain.
    EXPECT_EQ(tab(0), a);
    EXPECT_EQ(tab(0), b);
    EXPECT_EQ(tab(0), d);
    EXPECT_EQ(tab(0), a); // round again
    // Backwards from the first object wraps to the last.
    EXPECT_EQ(tab(IEQUALIFIER_LSHIFT), d);
    // Return presses the active object.
    DoMethod(d, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, 4);
    // The last step left d active. The stroke includes the release, which turns Pressed to FALSE
    // and sends the ID.
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_RETURN, 0, 0);
    EXPECT_EQ(ui.run(), 4u);
    // A click on an object of the chain makes it active.
    ui.click(b);
    EXPECT_EQ((Object *)xget(ui.window, MUIA_Window_ActiveObject), b);
}

TEST(CycleChain, ControlCharactersPressTheirObjects)
{
    Object *save = button(MUIV_InputMode_RelVerify, 's');
    Object *check = button(MUIV_InputMode_Toggle, 'r');
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, save, MUIA_Group_Child, check));
    DoMethod(save, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, 11);
    // Raw key codes follow the rows of the keyboard, so A + 1 is S, and Q + 3 further down is R.
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_A + 1, 0, 's');
    EXPECT_EQ(ui.run(), 11u);
    // The toggle keeps its state after the stroke, and Shift must not stop the character from
    // matching.
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_Q + 3, IEQUALIFIER_LSHIFT, 'r');
    ui.run();
    EXPECT_TRUE(xget(check, MUIA_Selected));
    // A match would flip the toggle back off, so its staying selected proves the key was ignored.
    HeadlessInjectKeyStroke(ui.display(), RAWKEY_Q + 3, IEQUALIFIER_CONTROL, 'r');
    ui.run();
    EXPECT_TRUE(xget(check, MUIA_Selected)); // with Control it is no control character
}

TEST(Sleep, ASleepingWindowShowsBusyAndTakesNoInput)
{
    Object *b = button(MUIV_InputMode_Toggle);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, b));
    // Putting the application to sleep affects its open window, although the window's own
    // attribute has not been touched.
    SetAttrs(ui.app, MUIA_Application_Sleep, TRUE);
    EXPECT_TRUE(HeadlessWindowBusy(ui.display()));
    ui.click(b);
    EXPECT_FALSE(xget(b, MUIA_Selected));
    // The window's sleep is set while the application still sleeps, so the two overlap. Each has
    // to be lifted by itself before input is taken again.
    SetAttrs(ui.window, MUIA_Window_Sleep, TRUE);
    SetAttrs(ui.app, MUIA_Application_Sleep, FALSE);
    EXPECT_TRUE(HeadlessWindowBusy(ui.display())); // the window's own sleep is still on
    ui.click(b);
    EXPECT_FALSE(xget(b, MUIA_Selected));
    SetAttrs(ui.window, MUIA_Window_Sleep, FALSE);
    EXPECT_FALSE(HeadlessWindowBusy(ui.display()));
    ui.click(b);
    EXPECT_TRUE(xget(b, MUIA_Selected));
}

TEST(Redraw, OnlyTheChangedPartReachesTheDisplay)
{
    Object *small = newProbe(10, 10, 0xFF00FF00);
    Object *big = newProbe(200, 150);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, small, MUIA_Group_Child, big));
    ui.run();
    // The first presentation covers at least the big probe. Passing TRUE restarts the count, which
    // lets the next check expect the small area alone.
    EXPECT_GE(HeadlessPresentedPixels(ui.display(), TRUE), (ULONG)(200 * 150));
    probe(small)->colour = 0xFFFF0000;
    // Changing the colour field draws nothing by itself, so the redraw is asked for. It reaches
    // the display only with the next run().
    MUI_Redraw(small, MADF_DRAWOBJECT);
    EXPECT_NE(ui.pixel(_left(small), _top(small)), 0xFFFF0000u); // not yet presented
    ui.run();
    EXPECT_EQ(HeadlessPresentedPixels(ui.display(), TRUE), (ULONG)(_width(small) * _height(small)));
    EXPECT_EQ(ui.pixel(_left(small), _top(small)), 0xFFFF0000u);
    ui.run();
    // With nothing changed since, a further run() must not present a single pixel.
    EXPECT_EQ(HeadlessPresentedPixels(ui.display(), FALSE), 0u);
    // The big probe was drawn when the window opened and not again for its neighbour's sake.
    EXPECT_EQ(probe(big)->draws, 1);
}

// A window class that builds its own contents, and an application class that keeps a copy of
// the settings it imports, the way the program's classes stand on Window.mui and
// Application.mui.
enum : IPTR { SUB_Act = 0xE501 };
// Nothing here sets the counters to 0; they rely on instance data starting out cleared.
struct SubWindowData {
    Object *button;
    int acted, imports;
};

IPTR subWindowDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    SubWindowData *data = (SubWindowData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *b = button();
        // The window's own attributes come first and TAG_MORE continues with the caller's list, so
        // what the caller passes, such as the object ID, still reaches the superclass.
        struct TagItem tags[]
            = {{MUIA_Window_Title, (IPTR) "Subclassed"}, {MUIA_Window_ID, 0x53554257},
                {MUIA_Window_RootObject, (IPTR)MUI_NewObject(MUIC_Group, MUIA_Group_Child, b)},
                {TAG_MORE, (IPTR)((struct opSet *)msg)->ops_AttrList}};
        // The superclass gets a message of its own, so the caller's is left unchanged.
        struct opSet super = {OM_NEW, tags, nullptr};
        Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
        if (made) {
            data = (SubWindowData *)INST_DATA(cl, made);
            data->button = b;
            // A button press is turned into a method on the window itself. The 1 counts only the
            // method ID, as SUB_Act takes no parameters.
            DoMethod(b, MUIM_Notify, MUIA_Pressed, FALSE, made, 1, SUB_Act);
        }
        return (IPTR)made;
    }
    case SUB_Act:
        data->acted++;
        return 0;
    case MUIM_Import:
        // Counts the call and then lets the superclass do the actual import.
        data->imports++;
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct SubAppData {
    Object *copy;
};

IPTR subAppDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    SubAppData *data = (SubAppData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        // The dataspace is no child of the application, so this class has to dispose of it itself.
        if (made)
            ((SubAppData *)INST_DATA(cl, made))->copy = MUI_NewObject(MUIC_Dataspace);
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // This has to come before the superclass disposes of the object, because the instance data
        // holding the pointer goes with it.
        MUI_DisposeObject(data->copy);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Import: {
        IPTR result = DoSuperMethodA(cl, obj, msg);
        // Merging copies the entries, so the settings stay readable after the caller has disposed
        // of the dataspace it passed in.
        DoMethod(data->copy, MUIM_Dataspace_Merge, ((struct MUIP_Import *)msg)->dataspace);
        return result;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

TEST(Subclasses, CustomWindowsAndApplicationsWorkAsTheirBuiltInClasses)
{
    static struct MUI_CustomClass *windowClass = MUI_CreateCustomClass(
        nullptr, MUIC_Window, nullptr, sizeof(SubWindowData), subWindowDispatcher);
    static struct MUI_CustomClass *appClass = MUI_CreateCustomClass(
        nullptr, MUIC_Application, nullptr, sizeof(SubAppData), subAppDispatcher);
    Object *app = NewObject(appClass->mcc_Class, nullptr, MUIA_Application_Base, "SUBTEST",
        MUIA_ObjectID, 1000, TAG_DONE);
    ASSERT_NE(app, nullptr);
    Object *window = NewObject(windowClass->mcc_Class, nullptr, MUIA_ObjectID, 64001, TAG_DONE);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(xget(window, MUIA_ObjectID), 64001u);
    EXPECT_EQ(xget(window, MUIA_Window_ID), 0x53554257u);
    EXPECT_TRUE(DoMethod(app, OM_ADDMEMBER, window));
    // Adding the same window again must be refused, or it would be in the application's list
    // twice.
    EXPECT_FALSE(DoMethod(app, OM_ADDMEMBER, window)); // a member already
    // Two notifications share one attribute: this one tells the application to quit, the next
    // closes the window. Both have to run for a single close request.
    DoMethod(window, MUIM_Notify, MUIA_Window_CloseRequest, MUIV_EveryTime, app, 2,
        MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    DoMethod(window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, window, 3, MUIM_Set,
        MUIA_Window_Open, FALSE);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    struct DisplayWindow *dw = HeadlessFindWindow("Subclassed");
    ASSERT_NE(dw, nullptr);
    // The instance data is looked up through the custom class, which gives the test the button and
    // the counters.
    SubWindowData *data = (SubWindowData *)INST_DATA(windowClass->mcc_Class, window);
    HeadlessInjectClick(dw, _left(data->button) + 3, _top(data->button) + 3, 0);
    ULONG signals = 0;
    DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_EQ(data->acted, 1);

    Object *settings = MUI_NewObject(MUIC_Dataspace);
    // The length of 5 includes the terminating zero, so the entry can later be compared as a
    // string.
    DoMethod(settings, MUIM_Dataspace_Add, "kept", 5, 4096065);
    DoMethod(app, MUIM_Import, settings);
    // Disposed of before the checks, so the value found below has to come from the application's
    // own copy.
    MUI_DisposeObject(settings);
    // The import was sent to the application only, so this shows that it is passed on to the
    // member windows.
    EXPECT_EQ(data->imports, 1);
    SubAppData *appData = (SubAppData *)INST_DATA(appClass->mcc_Class, app);
    EXPECT_STREQ((const char *)DoMethod(appData->copy, MUIM_Dataspace_Find, 4096065), "kept");

    HeadlessInjectClose(dw);
    // The ID still comes back although the window is closed while the same event is being handled.
    EXPECT_EQ(DoMethod(app, MUIM_Application_NewInput, &signals), MUIV_Application_ReturnID_Quit);
    EXPECT_FALSE(xget(window, MUIA_Window_Open)); // the notification closed it, mid-event
    MUI_DisposeObject(app);
}

} // namespace
