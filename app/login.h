// LoginClass: the log-in window, a subclass of Window.mui. It asks for the account's user name
// and password, logs in through serviceLogin with the application asleep and then sets
// MUIA_Login_LoggedIn TRUE, on which the application goes on. With its remember switch on it
// keeps the user name and the password (in its protected form, passwordseal.h) in the
// application's settings; with the switch off both items are kept empty.
//
// Creation tags: MUIA_Korvanest_Service (appids.h; the context, not owned) and MUIA_ObjectID W,
// from which the settings items take their IDs (W × 64 + 1 user name, + 2 password, + 3 the
// switch). All of it is for the GUI task only.
#pragma once

#include "platform/mui/mui.h"

enum : Tag {
    // S G N LONG: TRUE once a log-in has succeeded
    MUIA_Login_LoggedIn = 0x8000c001,
    // G STRPTR: the user-name gadget's current contents (the gadget's own text)
    MUIA_Login_UserName = 0x8000c002
};

enum : IPTR {
    MUIM_Login_Login = 0xc101, // (): logs in with the two fields; TRUE when it succeeded
    MUIM_Login_Cancel = 0xc102 // (): asks for the window to close (ending the program); 0
};

// Makes the class on Window.mui; FALSE when that fails. Called once, at start-up.
BOOL loginCreateClass(void);
// Frees the class; FALSE (and the class kept) while objects of it live. TRUE when there is none.
BOOL loginDeleteClass(void);
// The class to make windows of (NewObject(loginGetClass(), NULL, ...)), and its MCC; NULL before
// loginCreateClass.
struct IClass *loginGetClass(void);
struct MUI_CustomClass *loginGetMcc(void);

// A checkmark gadget: a toggle image button showing a tick while selected, pressed by the key
// (when non-zero), in the cycle chain, keeping its state in the settings under objectId. NULL
// when it cannot be made.
Object *makeCheckmark(BOOL selected, char key, ULONG objectId);
