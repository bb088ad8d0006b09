// KorvanestClass: the program's application object, a subclass of Application.mui. It makes and
// opens the log-in window, and after a log-in and album fetch the browser window; it keeps a
// copy of the settings MUI loads at start, when only the log-in window exists, to hand to the
// browser window when that one is made. Its attributes and methods are in app/appids.h:
//   MUIA_Korvanest_Directory     I: the directory argument, handed to the browser window
//   MUIA_Korvanest_StorageAlbum  S: the storage file's album, handed to the browser window
//   MUIM_Korvanest_OpenLogin     (ServiceContext *): makes, adds and opens the log-in window;
//                                answers it, or NULL when it could not be made
//   MUIM_Korvanest_OpenBrowser   (ServiceContext *): fetches the albums, then makes, adds,
//                                fills from the kept settings and opens the browser window;
//                                answers it, or NULL when the fetch or the window failed
// The windows' object IDs derive from the application's: (ID x 64) + 1 for the browser window,
// + 2 for the log-in window. Everything here is for the GUI task only.
#pragma once

#include "app/appids.h"
#include "platform/mui/mui.h"

struct Entity;
struct ServiceContext;

// The windows' numbers below the application's object ID.
enum : ULONG { KORVANEST_BROWSER_WINDOW = 1, KORVANEST_LOGIN_WINDOW = 2 };

// Makes the class on Application.mui; FALSE when MUI refuses. Called once, at start-up, after
// the two window classes.
BOOL appCreateClass(void);
// Frees the class; FALSE (and the class kept) while an application of it lives. Not called by
// the program.
BOOL appDeleteClass(void);
// The class to make the application of (NewObject(appGetClass(), NULL, ...)), and its MCC;
// NULL before appCreateClass.
struct IClass *appGetClass(void);
struct MUI_CustomClass *appGetMcc(void);

// Instance data of KorvanestClass; starts zeroed.
struct KorvanestData {
    Object *loginWindow;            // the LoginClass window, once made
    Object *browserWindow;          // the BrowserClass window, once made
    Object *settingsCopy;           // Dataspace.mui holding the last imported settings; owned
    struct Entity *storageAlbum;    // MUIA_Korvanest_StorageAlbum, not owned; NULL for none
    STRPTR directory;               // MUIA_Korvanest_Directory, not copied
    struct ServiceContext *service; // taken from MUIM_Korvanest_OpenLogin
};

// The application's instance data (for tests); NULL before appCreateClass or for NULL.
struct KorvanestData *korvanestData(Object *application);
