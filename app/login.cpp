// LoginClass: the log-in window. Its settings items keep the account the user asked to remember;
// the password only ever in its protected form.
#include "app/login.h"

#include <cstdlib>
#include <cstring>

#include "app/appids.h"
#include "app/passwordseal.h"
#include "app/settingsitem.h"
#include "imagelib/imagelib.h"
#include "service/service.h"
#include "views/customclass.h"

namespace {

// The pointers are borrowed: the three gadgets belong to the window's object tree and go with it,
// so the class needs no OM_DISPOSE of its own.
struct LoginData {
    Object *userString;
    Object *passwordString;
    Object *rememberCheck;
    LONG loggedIn;
    struct ServiceContext *service;
};

// The settings items below the window's own ID.
enum : ULONG { ITEM_USER = 1, ITEM_PASSWORD = 2, ITEM_REMEMBER = 3 };

// Sixty-four numbers are set aside below each window ID. With the application's ID 1000 the log-in
// window is 1000 * 64 + 2 = 64002, so its user item is 64002 * 64 + 1 = 4096129. Changing the
// arithmetic loses settings already saved.
ULONG itemId(Object *obj, ULONG n)
{
    return (ULONG)xget(obj, MUIA_ObjectID) * 64 + n;
}

// MUI remembers the window's position and size under this ID; it is separate from MUIA_ObjectID,
// on which the settings items depend.
const ULONG LOGIN_WINDOW_ID = 0x4C474E57; // "LGNW"

Object *makeString(BOOL secret)
{
    return MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String, MUIA_CycleChain, TRUE,
        MUIA_String_Secret, secret, MUIA_String_AdvanceOnCR, TRUE);
}

// Takes four children because both rows here are a pair of gadgets centred between two stretching
// spaces.
Object *makeRow(Object *first, Object *second, Object *third, Object *fourth)
{
    return MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, first,
        MUIA_Group_Child, second, MUIA_Group_Child, third, MUIA_Group_Child, fourth);
}

// Builds the gadgets first, since the window needs its root object among its creation tags. The
// local gadget pointers are kept to fill the instance data later.
IPTR loginNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    ULONG w = (ULONG)GetTagData(MUIA_ObjectID, 0, msg->ops_AttrList);
    Object *userString = makeString(FALSE);
    Object *passwordString = makeString(TRUE);
    Object *rememberCheck = makeCheckmark(FALSE, 'r', w * 64 + ITEM_REMEMBER);
    Object *loginButton = MUI_MakeObject(MUIO_Button, "_Login");
    Object *cancelButton = MUI_MakeObject(MUIO_Button, "_Cancel");

    // A NULL child fails its group, which disposes of the children it was given.
    Object *fields = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
        MUI_MakeObject(MUIO_Label, "User name:", MUIO_Label_SingleFrame), MUIA_Group_Child,
        userString, MUIA_Group_Child,
        MUI_MakeObject(MUIO_Label, "Password:", MUIO_Label_SingleFrame), MUIA_Group_Child,
        passwordString);
    Object *rememberRow = makeRow(MUI_MakeObject(MUIO_HSpace, 0), rememberCheck,
        MUI_MakeObject(MUIO_Label, "Remember login and password",
            MUIO_Label_SingleFrame | MUIO_Label_LeftAligned),
        MUI_MakeObject(MUIO_HSpace, 0));
    Object *buttonRow = makeRow(
        MUI_MakeObject(MUIO_HSpace, 0), loginButton, cancelButton, MUI_MakeObject(MUIO_HSpace, 0));
    Object *tree = MUI_NewObject(MUIC_Group, MUIA_Group_Child, fields, MUIA_Group_Child,
        rememberRow, MUIA_Group_Child, buttonRow);

    char title[64];
    struct TagItem tags[]
        = {{MUIA_Window_Title, (IPTR)LocalText("Korvanest · Login", title, sizeof(title))},
            {MUIA_Window_ScreenTitle, (IPTR) "Korvanesk"}, {MUIA_Window_ID, LOGIN_WINDOW_ID},
            {MUIA_ObjectID, w}, {MUIA_Window_RootObject, (IPTR)tree},
            {TAG_MORE, (IPTR)msg->ops_AttrList}};
    // The message is rebuilt with this class's tags in front, and TAG_MORE chains on the caller's
    // list, so its other window attributes still reach Window.mui.
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made)
        return 0;

    // Instance data exists only once the superclass has made the object; during OM_NEW, obj is not
    // yet an instance, hence made here.
    struct LoginData *data = (struct LoginData *)INST_DATA(cl, made);
    data->userString = userString;
    data->passwordString = passwordString;
    data->rememberCheck = rememberCheck;
    data->service
        = (struct ServiceContext *)GetTagData(MUIA_Korvanest_Service, 0, msg->ops_AttrList);
    // MUIA_Pressed turning FALSE is the button's release. The 1 counts the values that follow,
    // here just the method ID sent to the window.
    DoMethod(loginButton, MUIM_Notify, MUIA_Pressed, FALSE, made, 1, MUIM_Login_Login);
    DoMethod(cancelButton, MUIM_Notify, MUIA_Pressed, FALSE, made, 1, MUIM_Login_Cancel);
    return (IPTR)made;
}

// The new value is stored before the superclass runs, because that call triggers the notifications
// and a listener may read MUIA_Login_LoggedIn back through loginGet.
IPTR loginSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct LoginData *data = (struct LoginData *)INST_DATA(cl, obj);
    if (struct TagItem *tag = FindTagItem(MUIA_Login_LoggedIn, msg->ops_AttrList))
        data->loggedIn = (LONG)tag->ti_Data;
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR loginGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct LoginData *data = (struct LoginData *)INST_DATA(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Login_LoggedIn:
        *msg->opg_Storage = (IPTR)data->loggedIn;
        return TRUE;
    // This answers the gadget's text pointer, so a caller that needs the name after the field
    // changes must copy it.
    case MUIA_Login_UserName:
        *msg->opg_Storage = xget(data->userString, MUIA_String_Contents);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Runs synchronously on the GUI task: it returns only after the log-in and everything its
// notification sets off. An empty field gives FALSE before the application is put to sleep.
IPTR loginLogin(struct IClass *cl, Object *obj)
{
    struct LoginData *data = (struct LoginData *)INST_DATA(cl, obj);
    CONST_STRPTR user = (CONST_STRPTR)xget(data->userString, MUIA_String_Contents);
    CONST_STRPTR password = (CONST_STRPTR)xget(data->passwordString, MUIA_String_Contents);
    if (!user || !*user || !password || !*password)
        return FALSE;
    // The application is looked up once and kept in a local, so that the wake-up below goes to the
    // same object. MUI counts sleeps, so each TRUE needs its FALSE on success and failure alike.
    Object *app = (Object *)xget(obj, MUIA_ApplicationObject);
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, TRUE);
    BOOL result = FALSE;
    if (serviceLogin(data->service, user, password)) {
        // The application's notifications run in here: albums, browser window, this one closed.
        SetAttrs(obj, MUIA_Login_LoggedIn, TRUE);
        result = TRUE;
    }
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, FALSE);
    return result;
}

// With the switch off the items are still written, with empty data, so that they replace a name or
// password remembered earlier; skipping them would leave the old ones in the dataspace. A window
// without an object ID writes neither.
IPTR loginExport(struct IClass *cl, Object *obj, struct MUIP_Export *msg)
{
    struct LoginData *data = (struct LoginData *)INST_DATA(cl, obj);
    if (xget(obj, MUIA_ObjectID) != 0) {
        CONST_STRPTR user = xget(data->rememberCheck, MUIA_Selected)
            ? (CONST_STRPTR)xget(data->userString, MUIA_String_Contents)
            : nullptr;
        CONST_STRPTR password = xget(data->rememberCheck, MUIA_Selected)
            ? (CONST_STRPTR)xget(data->passwordString, MUIA_String_Contents)
            : nullptr;
        // No key is made for an empty password; a form that cannot be made keeps nothing.
        STRPTR sealed = password && *password ? passwordSeal(password) : nullptr;
        settingsItemAdd(msg->dataspace, itemId(obj, ITEM_USER), user);
        settingsItemAdd(msg->dataspace, itemId(obj, ITEM_PASSWORD), sealed);
        // Plain free is enough, as this is the encrypted text; it may also be NULL, when nothing
        // was sealed.
        free(sealed);
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// An item that is absent or malformed leaves its field as it is, while an empty one clears it.
// MUIA_NoNotify keeps the filling-in from looking like user input to listeners.
IPTR loginImport(struct IClass *cl, Object *obj, struct MUIP_Import *msg)
{
    struct LoginData *data = (struct LoginData *)INST_DATA(cl, obj);
    if (xget(obj, MUIA_ObjectID) != 0) {
        if (CONST_STRPTR user = settingsItemFind(msg->dataspace, itemId(obj, ITEM_USER), nullptr))
            SetAttrs(data->userString, MUIA_NoNotify, TRUE, MUIA_String_Contents, user);
        // The length comes from the item and goes on to passwordUnseal. An item written with the
        // switch off has length 0, which is no valid sealed form, so the password field becomes
        // empty.
        ULONG length = 0;
        if (CONST_STRPTR sealed
            = settingsItemFind(msg->dataspace, itemId(obj, ITEM_PASSWORD), &length)) {
            // A form that cannot be opened (damaged, another key's, the key lost) is no password.
            STRPTR password = passwordUnseal(sealed, length);
            SetAttrs(data->passwordString, MUIA_NoNotify, TRUE, MUIA_String_Contents,
                password ? password : "");
            // The clear text is wiped as soon as the gadget has been set; passwordFree also takes
            // the NULL of a failed unsealing.
            passwordFree(password);
        }
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR loginDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return loginNew(cl, obj, (struct opSet *)msg);
    case OM_SET:
        return loginSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return loginGet(cl, obj, (struct opGet *)msg);
    case MUIM_Login_Login:
        return loginLogin(cl, obj);
    case MUIM_Login_Cancel:
        // Cancel raises the same attribute as the window's close gadget, so one notification on it
        // can serve both.
        SetAttrs(obj, MUIA_Window_CloseRequest, TRUE);
        return 0;
    case MUIM_Export:
        return loginExport(cl, obj, (struct MUIP_Export *)msg);
    case MUIM_Import:
        return loginImport(cl, obj, (struct MUIP_Import *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The create, delete and get functions below all work on this one record; its mcc member is what
// loginGetMcc answers.
struct ViewClass loginClass
    = {"LoginClass", MUIC_Window, nullptr, sizeof(struct LoginData), loginDispatcher, nullptr};

} // namespace

// Without a key the control-character tag becomes TAG_IGNORE, which makes MUI skip the pair. The
// cast to UBYTE keeps a character above 127 from being sign-extended. A NULL result may go
// straight into a group, which then fails.
Object *makeCheckmark(BOOL selected, char key, ULONG objectId)
{
    Object *check = MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode,
        MUIV_InputMode_Toggle, MUIA_Image_Spec, MUII_CheckMark, MUIA_Image_FreeVert, TRUE,
        MUIA_Selected, selected, MUIA_Background, MUII_ButtonBack, MUIA_ShowSelState, FALSE,
        key ? (Tag)MUIA_ControlChar : (Tag)TAG_IGNORE, (IPTR)(UBYTE)key);
    if (check)
        SetAttrs(check, MUIA_ObjectID, objectId, MUIA_CycleChain, TRUE);
    return check;
}

BOOL loginCreateClass(void)
{
    return viewClassCreate(&loginClass);
}

BOOL loginDeleteClass(void)
{
    return viewClassDelete(&loginClass);
}

struct IClass *loginGetClass(void)
{
    return viewClassGet(&loginClass);
}

struct MUI_CustomClass *loginGetMcc(void)
{
    return loginClass.mcc;
}
