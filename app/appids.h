// The application's attribute and method IDs. The two windows take the attributes at their
// creation from the application, so they live apart from the classes that use them.
#pragma once

#include "platform/mui/mui.h"

enum : Tag {
    // I ServiceContext *: the program's one service context, not owned.
    MUIA_Korvanest_Service = 0x80001001,
    // I S struct Entity *: the album taken from a storage file, or NULL; not owned.
    MUIA_Korvanest_StorageAlbum = 0x80001002,
    // I STRPTR: the directory named on the command line, or NULL; not copied.
    MUIA_Korvanest_Directory = 0x80001003
};

enum : IPTR {
    MUIM_Korvanest_OpenBrowser = 0x1101, // (ServiceContext *): answers the browser window or NULL
    MUIM_Korvanest_OpenLogin = 0x1102    // (ServiceContext *): answers the log-in window or NULL
};
