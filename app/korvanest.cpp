// KorvanestClass: the application object that opens the two windows in turn and carries the
// settings from the start, when only the log-in window exists, to the browser window.
#include "app/korvanest.h"

#include "app/browser.h"
#include "app/login.h"
#include "service/service.h"
#include "views/customclass.h"

namespace {

// Shared by both open methods. The log-in notification builds the same layout from two values, the
// method ID and the service, so a new field here has to be added there too.
struct MUIP_Korvanest_Open {
    IPTR MethodID;
    struct ServiceContext *service;
};

// Derives a window's object ID from the application's: application ID 3 and n = 2 give 194. n has
// to stay below 64, or the numbers would run into those of the next ID. The browser window builds
// its settings number from the result.
ULONG windowId(Object *application, ULONG n)
{
    return (ULONG)xget(application, MUIA_ObjectID) * 64 + n;
}

IPTR appNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    struct KorvanestData *data = (struct KorvanestData *)INST_DATA(cl, made);
    // Read at creation only, as appSet does not look for it. The string is not copied and must
    // last until the browser window has used it.
    data->directory = (STRPTR)GetTagData(MUIA_Korvanest_Directory, 0, msg->ops_AttrList);
    data->settingsCopy = MUI_NewObject(MUIC_Dataspace, TAG_DONE);
    return (IPTR)made;
}

// Picks out the storage album and passes the whole tag list on to the superclass. The pointer is
// handed over when the browser window is made, so a later change does not reach a window that is
// already open.
IPTR appSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct KorvanestData *data = (struct KorvanestData *)INST_DATA(cl, obj);
    struct TagItem *state = msg->ops_AttrList, *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Korvanest_StorageAlbum)
            data->storageAlbum = (struct Entity *)tag->ti_Data;
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR appDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct KorvanestData *data = (struct KorvanestData *)INST_DATA(cl, obj);
    // The dataspace is not a child of the application, so the superclass would not free it.
    MUI_DisposeObject(data->settingsCopy);
    data->settingsCopy = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

// The windows that exist take their items first; then the copy is replaced, so that a second
// import does not pile up on the first.
IPTR appImport(struct IClass *cl, Object *obj, struct MUIP_Import *msg)
{
    struct KorvanestData *data = (struct KorvanestData *)INST_DATA(cl, obj);
    IPTR result = DoSuperMethodA(cl, obj, (Msg)msg);
    MUI_DisposeObject(data->settingsCopy);
    data->settingsCopy = MUI_NewObject(MUIC_Dataspace, TAG_DONE);
    // Merging copies the entries, which is needed because the caller's dataspace may be gone by
    // the time the browser window opens.
    if (data->settingsCopy)
        DoMethod(data->settingsCopy, MUIM_Dataspace_Merge, msg->dataspace);
    return result;
}

IPTR appOpenLogin(struct IClass *cl, Object *obj, struct MUIP_Korvanest_Open *msg)
{
    struct KorvanestData *data = (struct KorvanestData *)INST_DATA(cl, obj);
    // Kept because appOpenBrowser fetches the albums through this field.
    data->service = msg->service;
    Object *window = NewObject(loginGetClass(), nullptr, MUIA_Korvanest_Service, msg->service,
        MUIA_ObjectID, windowId(obj, KORVANEST_LOGIN_WINDOW), TAG_DONE);
    data->loginWindow = window;
    if (!window)
        return 0;
    // From here the application owns the window and disposes of it with itself.
    DoMethod(obj, OM_ADDMEMBER, window);
    // A successful log-in opens the browser window. The service pointer is stored in the
    // notification now, so it has to stay valid as long as the log-in window.
    DoMethod(window, MUIM_Notify, MUIA_Login_LoggedIn, TRUE, obj, 2, MUIM_Korvanest_OpenBrowser,
        data->service);
    // Closing the log-in window, or its Cancel button, ends the program.
    DoMethod(window, MUIM_Notify, MUIA_Window_CloseRequest, MUIV_EveryTime, obj, 2,
        MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    // The log-in window is closed, not disposed of, since it is still busy sending this
    // notification.
    DoMethod(window, MUIM_Notify, MUIA_Login_LoggedIn, TRUE, MUIV_Notify_Self, 3, MUIM_Set,
        MUIA_Window_Open, FALSE);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    return (IPTR)window;
}

IPTR appOpenBrowser(struct IClass *cl, Object *obj, struct MUIP_Korvanest_Open *msg)
{
    struct KorvanestData *data = (struct KorvanestData *)INST_DATA(cl, obj);
    // The albums come first, because the new window fills its cycle from the service's list while
    // it is being made. On failure no window is made, and the answer is the earlier one or NULL.
    if (!serviceFetchAlbums(data->service))
        return (IPTR)data->browserWindow;
    data->browserWindow = NewObject(browserGetClass(), nullptr, MUIA_Korvanest_Service,
        msg->service, MUIA_Korvanest_Directory, data->directory, MUIA_Korvanest_StorageAlbum,
        data->storageAlbum, MUIA_ObjectID, windowId(obj, KORVANEST_BROWSER_WINDOW), TAG_DONE);
    if (data->browserWindow) {
        DoMethod(obj, OM_ADDMEMBER, data->browserWindow);
        // The application's own import ran before this window existed, so the window gets the kept
        // settings here. This happens before it opens, so that it appears with its directory or
        // storage album in place.
        DoMethod(data->browserWindow, MUIM_Import, data->settingsCopy);
        SetAttrs(data->browserWindow, MUIA_Window_Open, TRUE);
    }
    return (IPTR)data->browserWindow;
}

IPTR appDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return appNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return appDispose(cl, obj, msg);
    case OM_SET:
        return appSet(cl, obj, (struct opSet *)msg);
    case MUIM_Import:
        return appImport(cl, obj, (struct MUIP_Import *)msg);
    case MUIM_Korvanest_OpenBrowser:
        return appOpenBrowser(cl, obj, (struct MUIP_Korvanest_Open *)msg);
    case MUIM_Korvanest_OpenLogin:
        return appOpenLogin(cl, obj, (struct MUIP_Korvanest_Open *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// korvanestData and the methods read the instance memory as KorvanestData, so the size given here
// must match it.
struct ViewClass korvanestClass = {"KorvanestClass", MUIC_Application, nullptr,
    sizeof(struct KorvanestData), appDispatcher, nullptr};

} // namespace

BOOL appCreateClass(void)
{
    return viewClassCreate(&korvanestClass);
}

BOOL appDeleteClass(void)
{
    return viewClassDelete(&korvanestClass);
}

struct IClass *appGetClass(void)
{
    return viewClassGet(&korvanestClass);
}

struct MUI_CustomClass *appGetMcc(void)
{
    return korvanestClass.mcc;
}

struct KorvanestData *korvanestData(Object *application)
{
    struct IClass *cl = appGetClass();
    // NULL before the class exists or without an application; beyond that, the object is taken to
    // be of this class without a test.
    if (!application || !cl)
        return nullptr;
    return (struct KorvanestData *)INST_DATA(cl, application);
}
