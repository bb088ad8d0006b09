// Popasl: a Popstring whose button opens a drawer requester window of the same application:
// the path shown (typed paths are followed when acknowledged), the list of its drawers, Parent,
// OK and Cancel. OK writes the chosen path into the string gadget and acknowledges it. The
// gadget's window sleeps while the requester is open.
#include <new>
#include <string>

#include "gadgets_private.h"

namespace {

struct PopaslInstance {
    std::string title = "Select a drawer";
    Object *requester = nullptr; // the requester window, while it exists
    Object *list = nullptr;
    bool open = false;
    bool sleeping = false; // the gadget's window sleeps for the requester
};

PopaslInstance *popaslData(Object *obj)
{
    return (PopaslInstance *)INST_DATA(g_muiPopaslClass, obj);
}

// The requester's root group tells its Popasl when it goes, so that a requester disposed of
// with its application (before the Popasl) leaves no pointer behind.
struct RequesterRootData {
    Object *popasl;
};

struct MUI_CustomClass *g_rootClass = nullptr;

IPTR rootDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_DISPOSE) {
        Object *owner = ((RequesterRootData *)INST_DATA(cl, obj))->popasl;
        if (owner) {
            PopaslInstance *p = popaslData(owner);
            p->requester = nullptr;
            p->list = nullptr;
            p->open = false;
        }
    }
    return DoSuperMethodA(cl, obj, msg);
}

Object *stringOf(Object *obj)
{
    return (Object *)xget(obj, MUIA_Popstring_String);
}

void wake(Object *obj, PopaslInstance *p)
{
    if (p->sleeping && _win(obj))
        SetAttrs(_win(obj), MUIA_Window_Sleep, FALSE);
    p->sleeping = false;
}

void disposeRequester(Object *obj, PopaslInstance *p)
{
    (void)obj;
    // Taken out of its application first; its root clears the pointers.
    MUI_DisposeObject(p->requester);
}

Object *makeRequester(Object *obj, PopaslInstance *p)
{
    CONST_STRPTR current = (CONST_STRPTR)xget(stringOf(obj), MUIA_String_Contents);
    Object *path = MUI_NewObject(MUIC_String, MUIA_CycleChain, TRUE, MUIA_UserData,
        MUITEST_DRAWER_PATH, MUIA_String_MaxLen, 1024);
    Object *list = path ? muiNewDrawerList(current, path) : nullptr;
    Object *ok = nullptr, *parent = nullptr, *cancel = nullptr;
    // A group given a NULL child fails and disposes of the others, so one expression cleans up
    // after any part that could not be made.
    if (!g_rootClass)
        g_rootClass = MUI_CreateCustomClass(
            nullptr, MUIC_Group, nullptr, sizeof(RequesterRootData), rootDispatcher);
    if (!g_rootClass) {
        MUI_DisposeObject(list);
        MUI_DisposeObject(path);
        return nullptr;
    }
    Object *root = NewObject(g_rootClass->mcc_Class, nullptr, MUIA_Group_Child, path,
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE, MUIA_FixHeight, 200,
            MUIA_Scrollgroup_Contents,
            MUI_NewObject(MUIC_Virtgroup, MUIA_Frame, MUIV_Frame_InputList, MUIA_Background,
                MUII_ListBack, MUIA_Group_Child, list)),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
            (ok = muiMakeButton("_OK")), MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0),
            MUIA_Group_Child, (parent = muiMakeButton("_Parent")), MUIA_Group_Child,
            MUI_MakeObject(MUIO_HSpace, 0), MUIA_Group_Child, (cancel = muiMakeButton("_Cancel"))));
    Object *window = root ? MUI_NewObject(MUIC_Window, MUIA_Window_Title, p->title.c_str(),
                         MUIA_Window_RootObject, root, MUIA_Window_Width, 320)
                          : nullptr;
    if (!window)
        return nullptr;
    ((RequesterRootData *)INST_DATA(g_rootClass->mcc_Class, root))->popasl = obj;
    SetAttrs(ok, MUIA_UserData, MUITEST_DRAWER_OK);
    SetAttrs(parent, MUIA_UserData, MUITEST_DRAWER_PARENT);
    SetAttrs(cancel, MUIA_UserData, MUITEST_DRAWER_CANCEL);
    DoMethod(ok, MUIM_Notify, MUIA_Pressed, FALSE, obj, 2, MUIM_Popstring_Close, TRUE);
    DoMethod(cancel, MUIM_Notify, MUIA_Pressed, FALSE, obj, 2, MUIM_Popstring_Close, FALSE);
    DoMethod(
        window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, obj, 2, MUIM_Popstring_Close, FALSE);
    DoMethod(parent, MUIM_Notify, MUIA_Pressed, FALSE, obj, 2, MUIM_Popstring_Close, 2);
    p->list = list;
    return window;
}

IPTR popaslOpen(Object *obj)
{
    PopaslInstance *p = popaslData(obj);
    Object *app = _app(obj);
    if (p->open || !app || !muiEnabled(obj))
        return FALSE;
    disposeRequester(obj, p); // one that closed and was not disposed yet
    p->requester = makeRequester(obj, p);
    if (!p->requester)
        return FALSE;
    DoMethod(app, OM_ADDMEMBER, p->requester);
    SetAttrs(p->requester, MUIA_Window_Open, TRUE);
    if (!xget(p->requester, MUIA_Window_Open)) {
        disposeRequester(obj, p);
        return FALSE;
    }
    p->open = true;
    if (_win(obj)) {
        SetAttrs(_win(obj), MUIA_Window_Sleep, TRUE);
        p->sleeping = true;
    }
    SetAttrs(p->requester, MUIA_Window_ActiveObject, (IPTR)p->list);
    return TRUE;
}

// result: TRUE takes the chosen path, FALSE cancels, 2 is the Parent button.
IPTR popaslClose(Object *obj, IPTR result)
{
    PopaslInstance *p = popaslData(obj);
    if (!p->open)
        return 0;
    if (result == 2) {
        muiDrawerListParent(p->list);
        return 0;
    }
    std::string chosen = muiDrawerListChosen(p->list);
    // The requester's own input is being handled: it closes now and goes away later.
    SetAttrs(p->requester, MUIA_Window_Open, FALSE);
    p->open = false;
    wake(obj, p);
    if (_app(obj))
        DoMethod(_app(obj), MUIM_Application_PushMethod, obj, MUIV_PushMethod_Unique | 1,
            MUIM_Layer_DisposeRequester);
    if (result) {
        Object *string = stringOf(obj);
        SetAttrs(string, MUIA_String_Contents, chosen.c_str());
        SetAttrs(string, MUIA_String_Acknowledge, xget(string, MUIA_String_Contents));
    }
    return 0;
}

IPTR popaslNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    PopaslInstance *p = new (popaslData(made)) PopaslInstance();
    if (CONST_STRPTR title = (CONST_STRPTR)GetTagData(ASLFR_TitleText, 0, msg->ops_AttrList))
        p->title = title;
    return (IPTR)made;
}

IPTR popaslDispose(struct IClass *cl, Object *obj, Msg msg)
{
    PopaslInstance *p = popaslData(obj);
    wake(obj, p);
    disposeRequester(obj, p);
    p->~PopaslInstance();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR popaslCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    // The gadget leaves its window: so does its requester.
    PopaslInstance *p = popaslData(obj);
    if (p->open) {
        SetAttrs(p->requester, MUIA_Window_Open, FALSE);
        p->open = false;
        wake(obj, p);
    }
    return DoSuperMethodA(cl, obj, msg);
}

} // namespace

const ULONG g_muiPopaslDataSize = sizeof(PopaslInstance);

Object *muiPopaslRequester(Object *popasl)
{
    if (!muiIsInstance(popasl, g_muiPopaslClass))
        return nullptr;
    PopaslInstance *p = popaslData(popasl);
    return p->open ? p->requester : nullptr;
}

IPTR muiPopaslDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return popaslNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return popaslDispose(cl, obj, msg);
    case OM_GET:
        if (((struct opGet *)msg)->opg_AttrID == MUIA_Popasl_Active) {
            *((struct opGet *)msg)->opg_Storage = popaslData(obj)->open;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Cleanup:
        return popaslCleanup(cl, obj, msg);
    case MUIM_Popstring_Open:
        return popaslOpen(obj);
    case MUIM_Popstring_Close:
        return popaslClose(obj, ((struct MUIP_Popstring_Close *)msg)->result);
    case MUIM_Layer_DisposeRequester:
        if (!popaslData(obj)->open)
            disposeRequester(obj, popaslData(obj));
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
