// Application: the program's windows, its descriptive texts and base name, sleep, return IDs,
// and the entry points of the input loop and the settings.
#include <new>

#include "application_private.h"

// Implements the application object's class: the dispatcher routes each method to a helper that
// works on the ApplicationInstance in the object's own instance data, and passes methods it does
// not know to the superclass. The windows hang in a list inside that instance; adding one links
// and connects it, removing one disconnects and unlinks it. The instance holds C++ members, so it
// is constructed by hand once the superclass has made the object and destroyed by hand before the
// superclass disposes of it. Sleep and icon changes are stored first and then announced to each
// window in the list.
const ULONG g_muiApplicationDataSize = sizeof(ApplicationInstance);

namespace {

// A missing or null tag leaves the field as it is. The text is copied, so the caller's string need
// not outlive the call.
void copyText(std::string &field, struct TagItem *tags, Tag tag)
{
    if (CONST_STRPTR text = (CONST_STRPTR)GetTagData(tag, 0, tags))
        field = text;
}

// A null window tag is how a window that could not be created shows up in the list; appNew then
// refuses to make the application.
bool hasNullWindow(struct TagItem *tags)
{
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Application_Window && !tag->ti_Data)
            return true;
    return false;
}

// Used when creation fails, before any window has been linked: the windows in the tags are
// disposed of here, so the caller has none left to free.
void disposeGivenWindows(struct TagItem *tags)
{
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Application_Window && tag->ti_Data)
            DisposeObject((Object *)tag->ti_Data);
}

// A window that already has a parent is refused, because its single list node cannot be in two
// lists at once.
IPTR addWindow(Object *obj, Object *window)
{
    ApplicationInstance *a = appData(obj);
    if (!muiIsKind(window, MUI_NF_WINDOW) || _parent(window))
        return FALSE;
    AddTail(&a->windows, (struct Node *)_OBJECT(window));
    DoMethod(window, MUIM_ConnectParent, obj);
    return TRUE;
}

// The parent test proves that the node is in this application's list before Remove touches it. The
// window is not disposed of; that is left to the caller, as appDispose does.
IPTR removeWindow(Object *obj, Object *window)
{
    if (!window || _parent(window) != obj)
        return FALSE;
    DoMethod(window, MUIM_DisconnectParent); // closes it
    Remove((struct Node *)_OBJECT(window));
    return TRUE;
}

IPTR appNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *tags = msg->ops_AttrList;
    Object *made = hasNullWindow(tags) ? nullptr : (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    // Reached either without the superclass having been asked, for a null window, or after it
    // failed; in both cases there is no object to clean up.
    if (!made) {
        disposeGivenWindows(tags);
        return 0;
    }
    muiNotifyData(made)->mnd_Flags |= MUI_NF_APPLICATION;
    muiNotifyData(made)->mnd_Application = made;
    // The instance data is raw memory to C++, so the strings and containers must be constructed
    // before anything below assigns to them.
    ApplicationInstance *a = new (INST_DATA(g_muiApplicationClass, made)) ApplicationInstance();
    NewList(&a->windows);
    copyText(a->title, tags, MUIA_Application_Title);
    copyText(a->version, tags, MUIA_Application_Version);
    copyText(a->copyright, tags, MUIA_Application_Copyright);
    copyText(a->author, tags, MUIA_Application_Author);
    copyText(a->description, tags, MUIA_Application_Description);
    copyText(a->base, tags, MUIA_Application_Base);
    a->diskObject = (APTR)GetTagData(MUIA_Application_DiskObject, 0, tags);
    // Attaching comes before the windows are added, so on failure the list is still empty and the
    // windows are found through the tags.
    if (!muiAppAttach(made)) {
        disposeGivenWindows(tags);
        a->~ApplicationInstance();
        // Goes straight to the superclass: a full dispose would run appDispose, which would detach
        // what was never attached and use an instance already destroyed.
        DoSuperMethod(cl, made, OM_DISPOSE);
        return 0;
    }
    // Windows join in tag order, and only now, so each is connected to an application that is
    // already set up.
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Application_Window)
            addWindow(made, (Object *)tag->ti_Data);
    return (IPTR)made;
}

IPTR appDispose(struct IClass *cl, Object *obj, Msg msg)
{
    ApplicationInstance *a = appData(obj);
    struct Node *node;
    // The head is read afresh on each pass because the body unlinks it. A head without a successor
    // is the list's own end marker, so the list is empty.
    while ((node = a->windows.lh_Head)->ln_Succ != nullptr) {
        Object *window = BASEOBJECT((struct _Object *)node);
        // Unlinking must come before disposal, or the list would still point into freed memory.
        removeWindow(obj, window);
        DisposeObject(window);
    }
    // Detaching runs while the instance still exists; the destructor follows, and the superclass
    // comes last.
    muiAppDetach(obj);
    a->~ApplicationInstance();
    return DoSuperMethodA(cl, obj, msg);
}

// Sleep is counted, so calls nest: TRUE, TRUE, FALSE leaves the count at 1 and the application
// asleep. A surplus FALSE is ignored and cannot drive the count below zero.
void setSleep(Object *obj, bool sleep)
{
    ApplicationInstance *a = appData(obj);
    if (sleep)
        a->sleepCount++;
    else if (a->sleepCount > 0)
        a->sleepCount--;
    APTR state = a->windows.lh_Head;
    Object *window;
    while ((window = NextObject(&state)) != nullptr)
        muiWindowUpdateBusy(window);
}

// Tags take effect in list order, so a repeated one acts each time. The superclass still receives
// the whole list, including the tags handled here.
IPTR appSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Application_Sleep)
            setSleep(obj, tag->ti_Data != 0);
        else if (tag->ti_Tag == MUIA_Application_DiskObject) {
            // Only the pointer is kept, so what it refers to must stay valid while the application
            // holds it.
            appData(obj)->diskObject = (APTR)tag->ti_Data;
            APTR state = appData(obj)->windows.lh_Head;
            Object *window;
            while ((window = NextObject(&state)) != nullptr)
                muiWindowShowIcon(window);
        }
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// Texts are returned as pointers into the instance, valid until the application is disposed of;
// one never given reads as an empty string, not NULL.
IPTR appGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    ApplicationInstance *a = appData(obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_Application_Title:
        *store = (IPTR)a->title.c_str();
        return TRUE;
    case MUIA_Application_Version:
        *store = (IPTR)a->version.c_str();
        return TRUE;
    case MUIA_Application_Copyright:
        *store = (IPTR)a->copyright.c_str();
        return TRUE;
    case MUIA_Application_Author:
        *store = (IPTR)a->author.c_str();
        return TRUE;
    case MUIA_Application_Description:
        *store = (IPTR)a->description.c_str();
        return TRUE;
    case MUIA_Application_Base:
        *store = (IPTR)a->base.c_str();
        return TRUE;
    case MUIA_Application_DiskObject:
        *store = (IPTR)a->diskObject;
        return TRUE;
    // Gives the state as 0 or 1, not the nesting depth.
    case MUIA_Application_Sleep:
        *store = a->sleepCount > 0;
        return TRUE;
    // This is the live list, not a copy, so it changes as windows come and go.
    case MUIA_Application_WindowList:
        *store = (IPTR)&a->windows;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Each window gets the very same message; their results are dropped and the superclass's is
// returned.
IPTR toWindows(struct IClass *cl, Object *obj, Msg msg)
{
    APTR state = appData(obj)->windows.lh_Head;
    Object *window;
    while ((window = NextObject(&state)) != nullptr)
        DoMethodA(window, msg);
    return DoSuperMethodA(cl, obj, msg);
}

// The superclass is asked first, then the windows in list order until one gives a nonzero result.
IPTR findUData(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR found = DoSuperMethodA(cl, obj, msg);
    APTR state = appData(obj)->windows.lh_Head;
    Object *window;
    while (!found && (window = NextObject(&state)) != nullptr)
        found = DoMethodA(window, msg);
    return found;
}

} // namespace

bool muiAppSleeping(Object *app)
{
    return muiIsKind(app, MUI_NF_APPLICATION) && appData(app)->sleepCount > 0;
}

const struct DisplayBackend *muiDisplay(Object *app)
{
    return muiIsKind(app, MUI_NF_APPLICATION) ? appData(app)->display : nullptr;
}

// When it returns false, *box is left untouched, so a caller may fill it with defaults beforehand.
bool muiAppWindowBox(Object *app, ULONG id, struct MuiWindowBox *box)
{
    if (!muiIsKind(app, MUI_NF_APPLICATION))
        return false;
    auto it = appData(app)->windowBoxes.find(id);
    if (it == appData(app)->windowBoxes.end())
        return false;
    *box = it->second;
    return true;
}

// A later box replaces the one under the same id. A box with no positive width or height is
// dropped, which keeps the last usable one.
void muiAppSetWindowBox(Object *app, ULONG id, const struct MuiWindowBox &box)
{
    if (muiIsKind(app, MUI_NF_APPLICATION) && box.width > 0 && box.height > 0)
        appData(app)->windowBoxes[id] = box;
}

IPTR muiApplicationDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return appNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return appDispose(cl, obj, msg);
    case OM_SET:
        return appSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return appGet(cl, obj, (struct opGet *)msg);
    case OM_ADDMEMBER:
    case MUIM_Family_AddTail:
        // Both methods are read through opMember, so their messages must carry the object in the
        // same place.
        return addWindow(obj, ((struct opMember *)msg)->opam_Object);
    case OM_REMMEMBER:
    case MUIM_Family_Remove:
        return removeWindow(obj, ((struct opMember *)msg)->opam_Object);
    case MUIM_Family_GetChild: {
        struct MUIP_Family_GetChild *get = (struct MUIP_Family_GetChild *)msg;
        // The number passes through a signed type, so a negative one stays negative.
        return (IPTR)muiListGetChild(&appData(obj)->windows, (LONG)(SIPTR)get->nr, get->ref);
    }
    case MUIM_Application_NewInput:
        return muiAppNewInput(obj, ((struct MUIP_Application_NewInput *)msg)->signal);
    case MUIM_Application_ReturnID:
        // IDs are appended in order, and duplicates are kept.
        appData(obj)->returnIDs.push_back(((struct MUIP_Application_ReturnID *)msg)->retid);
        return 0;
    case MUIM_Application_PushMethod:
        return muiAppPushMethod(obj, (struct MUIP_Application_PushMethod *)msg);
    case MUIM_Application_AddInputHandler:
        muiAppAddInputHandler(obj, ((struct MUIP_Application_AddInputHandler *)msg)->ihnode);
        return 0;
    case MUIM_Application_RemInputHandler:
        muiAppRemInputHandler(obj, ((struct MUIP_Application_AddInputHandler *)msg)->ihnode);
        return 0;
    case MUIM_Application_Load:
        return muiAppLoad(obj, ((struct MUIP_Application_Load *)msg)->name);
    case MUIM_Application_Save:
        return muiAppSave(obj, ((struct MUIP_Application_Load *)msg)->name);
    case MUIM_Export:
    case MUIM_Import:
        return toWindows(cl, obj, msg);
    case MUIM_FindUData:
        return findUData(cl, obj, msg);
    case MUIM_ConnectParent:
    case MUIM_DisconnectParent:
        return 0; // an application is nobody's member
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
