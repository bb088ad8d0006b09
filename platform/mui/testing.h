// What tests use to drive the MUI layer beyond the display's injected input: the delays of
// bubble help and pop-ups, watching requesters, and the drawer requester's parts. GUI task only.
#pragma once

#include "platform/mui/mui.h"

// How long the pointer rests before bubble help shows (750 ms), and how long a cycle gadget is
// held before its list opens (300 ms). 0 does it at once, within the same input pass.
void muiSetBubbleDelay(ULONG millis);
void muiSetPopupDelay(ULONG millis);

// Gives the objects of a font class (MUIV_Font_Tiny, ...) another font from their next
// MUIM_Setup on, as a user's font settings would; NULL goes back to the class's own. The caller
// keeps the font open while it is set.
void muiSetClassFont(LONG kind, struct TextFont *font);

// Called in the GUI task once a requester's window is open, before it waits for input: the
// window, its title, its buttons as given and its body as formatted. NULL removes the observer.
typedef void (*MuiRequestObserver)(
    Object *window, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR body, APTR data);
void muiSetRequestObserver(MuiRequestObserver observer, APTR data);

// The drawer requester window of a Popasl while it is open, else NULL. Its parts carry these
// MUIA_UserData values (find them with MUIM_FindUData on the window).
Object *muiPopaslRequester(Object *popasl);
enum : IPTR {
    MUITEST_DRAWER_PATH = 0x44525001, // the path string
    MUITEST_DRAWER_LIST = 0x44525002, // the list of drawers
    MUITEST_DRAWER_OK = 0x44525003,   // the buttons
    MUITEST_DRAWER_PARENT = 0x44525004,
    MUITEST_DRAWER_CANCEL = 0x44525005
};
// The drawer list's entries and its selected row (-1 for none).
ULONG muiDrawerListCount(Object *list);
CONST_STRPTR muiDrawerListEntry(Object *list, ULONG index);
LONG muiDrawerListSelected(Object *list);
