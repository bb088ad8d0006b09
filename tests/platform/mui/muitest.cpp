/*
 * Drives a MUI window on the headless display: MuiApp builds the application around a root object,
 * injects input through the window's display and follows each injection with one pass of the input
 * loop. NotifyLog hooks into an object's notifications and gathers the values they carry. The
 * probe class counts the methods it receives in its instance data, which tests read back through
 * probe(). Clicks, boxes and pixels all use the coordinates from the object's layout, so the
 * window has to be open first.
 */
#include "tests/platform/mui/muitest.h"

#include "platform/graphics/graphics.h"

MuiApp::MuiApp(Object *rootObject, bool open, const char *title, const char *base)
    : root(rootObject)
{
    window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, title, MUIA_Window_RootObject, root);
    app = MUI_NewObject(
        MUIC_Application, MUIA_Application_Base, base, MUIA_Application_Window, window);
    EXPECT_NE(app, nullptr);
    // EXPECT_NE does not stop the constructor, so app is tested again before the window is opened.
    if (open && app)
        SetAttrs(window, MUIA_Window_Open, TRUE);
}

MuiApp::MuiApp(Object *rootObject, LONG width, LONG height, const char *title)
    : root(rootObject)
{
    // The 8 added pixels make room for the window's margins: a root of 100 x 50 asks for 108 x 58.
    window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, title, MUIA_Window_RootObject, root,
        MUIA_Window_Width, width + 8, MUIA_Window_Height, height + 8);
    app = MUI_NewObject(
        MUIC_Application, MUIA_Application_Base, "MUITEST", MUIA_Application_Window, window);
    EXPECT_NE(app, nullptr);
    if (app)
        SetAttrs(window, MUIA_Window_Open, TRUE);
    run();
}

MuiApp::~MuiApp()
{
    // Disposing the application also disposes the window and root still attached to it, so callers
    // must not dispose those themselves.
    MUI_DisposeObject(app);
}

IPTR MuiApp::run()
{
    ULONG signals = 0;
    // The signal mask is dropped because this never waits; a caller gets just the return ID of
    // this pass.
    return DoMethod(app, MUIM_Application_NewInput, &signals);
}

void MuiApp::settle()
{
    for (int i = 0; i < 5; i++)
        run();
}

struct DisplayWindow *MuiApp::display() const
{
    struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
    // A closed window has no Window structure, which gives nullptr here.
    return w ? w->Display : nullptr;
}

void MuiApp::click(Object *obj, UWORD qualifier)
{
    HeadlessInjectClick(
        display(), _left(obj) + _width(obj) / 2, _top(obj) + _height(obj) / 2, qualifier);
    run();
}

void MuiApp::key(UWORD rawCode, UWORD qualifier, ULONG keyChar)
{
    HeadlessInjectKeyStroke(display(), rawCode, qualifier, keyChar);
    run();
}

void MuiApp::type(const char *text)
{
    HeadlessInjectText(display(), text);
    run();
}

namespace {
// The message points at the parameters after the hook, here the trigger value alone. For string
// attributes that is the pointer, not a copy of the text.
IPTR logValue(struct Hook *hook, APTR, APTR message)
{
    ((NotifyLog *)hook->h_Data)->values.push_back(*(IPTR *)message);
    return 0;
}
} // namespace

NotifyLog::NotifyLog(Object *obj, Tag attribute)
    : hook()
{
    hook.h_Entry = logValue;
    hook.h_Data = this;
    // The 3 counts the parameters that follow it. The object keeps the address of hook, so the log
    // must stay in place while notifications can still fire.
    DoMethod(obj, MUIM_Notify, attribute, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook, &hook,
        MUIV_TriggerValue);
}

std::vector<ULONG> pixelsOf(const MuiApp &ui, Object *obj)
{
    std::vector<ULONG> pixels;
    // Both bounds are inclusive and rows come first: a 4 x 3 box gives 12 pixels, with offset (1,
    // 2) at index 9.
    for (LONG y = _top(obj); y <= _bottom(obj); y++)
        for (LONG x = _left(obj); x <= _right(obj); x++)
            pixels.push_back(ui.pixel(x, y));
    return pixels;
}

void MuiEnvironment::SetUp()
{
    DisplayUseBackend("headless");
}

// Every program that links these helpers runs on the headless display.
static ::testing::Environment *const g_muiEnvironment
    = ::testing::AddGlobalTestEnvironment(new MuiEnvironment());

namespace {

IPTR probeDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    ProbeData *data = (ProbeData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            // During OM_NEW obj is not yet the instance, so the data must be fetched again from
            // the object the superclass made.
            data = (ProbeData *)INST_DATA(cl, made);
            struct TagItem *tags = ((struct opSet *)msg)->ops_AttrList;
            data->width = (LONG)GetTagData(PROBE_Width, 10, tags);
            data->height = (LONG)GetTagData(PROBE_Height, 10, tags);
            data->colour = (ULONG)GetTagData(PROBE_Colour, 0xFF336699, tags);
            data->sets = new std::vector<Tag>();
        }
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // This has to precede the superclass call, which frees the instance data holding the
        // pointer.
        delete data->sets;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        struct TagItem *state = ((struct opSet *)msg)->ops_AttrList;
        struct TagItem *tag;
        while ((tag = NextTagItem(&state)) != nullptr)
            data->sets->push_back(tag->ti_Tag);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        struct MUI_MinMax *mmi = ((struct MUIP_AskMinMax *)msg)->MinMaxInfo;
        // The superclass has already put in its own share, such as the frame, so the inner size is
        // added. With 4 from there and a width of 10, minimum, default and maximum all become 14.
        mmi->MinWidth += data->width;
        mmi->DefWidth += data->width;
        mmi->MaxWidth = mmi->DefWidth;
        mmi->MinHeight += data->height;
        mmi->DefHeight += data->height;
        mmi->MaxHeight = mmi->DefHeight;
        return 0;
    }
    case MUIM_Setup:
        data->setups++;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Cleanup:
        data->cleanups++;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Show:
        data->shows++;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Hide:
        data->hides++;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Layout:
        data->layouts++;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        if (((struct MUIP_Draw *)msg)->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)) {
            data->draws++;
            // With PenMode off, RectFill takes the direct colour value instead of a pen number.
            SetRPAttrs(_rp(obj), RPTAG_PenMode, FALSE, RPTAG_FgColor, data->colour);
            RectFill(_rp(obj), _mleft(obj), _mtop(obj), _mright(obj), _mbottom(obj));
        }
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

struct MUI_CustomClass *probeClass()
{
    static struct MUI_CustomClass *mcc
        = MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, sizeof(ProbeData), probeDispatcher);
    return mcc;
}

Object *newProbe(LONG width, LONG height, ULONG colour)
{
    return NewObject(probeClass()->mcc_Class, nullptr, PROBE_Width, width, PROBE_Height, height,
        PROBE_Colour, colour);
}

ProbeData *probe(Object *obj)
{
    // Valid only for objects made from probeClass(), and only until they are disposed.
    return (ProbeData *)INST_DATA(probeClass()->mcc_Class, obj);
}

std::vector<LONG> boxOf(Object *obj)
{
    return {_left(obj), _top(obj), _width(obj), _height(obj)};
}

std::vector<Object *> childrenOf(Object *group)
{
    std::vector<Object *> children;
    struct List *list = (struct List *)xget(group, MUIA_Group_ChildList);
    APTR state = list->lh_Head;
    // NextObject moves state on before it returns a child, and nullptr ends the list.
    while (Object *child = NextObject(&state))
        children.push_back(child);
    return children;
}
