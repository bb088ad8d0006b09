// The instance data of Window, shared by its two modules (the class and its input handling).
#pragma once

#include <string>
#include <vector>

#include "mui_private.h"

struct WindowInstance {
    std::string title;
    std::string screenTitle;
    ULONG id = 0;
    Object *root = nullptr;
    bool open = false;
    bool active = false;
    LONG sleepCount = 0;
    Object *defaultObject = nullptr;
    Object *activeObject = nullptr;
    LONG reqLeft = MUIV_Window_LeftEdge_Centered, reqTop = MUIV_Window_TopEdge_Centered;
    LONG reqWidth = 0, reqHeight = 0;
    LONG minWidth = 1, minHeight = 1, maxWidth = MUI_MAXMAX, maxHeight = MUI_MAXMAX;

    struct Window win = {};
    struct RastPort rp = {};
    struct BitMap *bitmap = nullptr;
    struct MUI_RenderInfo ri = {};
    struct DisplayWindow *display = nullptr;

    std::vector<struct MUI_EventHandlerNode *> handlers; // by priority, higher first
    bool damaged = false;
    struct Rectangle damage = {0, 0, -1, -1}; // bounding box of what changed
    LONG changeCount = 0;
    bool relayoutPending = false;

    Object *pressedObject = nullptr; // the area a button press is held on
};

inline WindowInstance *windowData(Object *obj)
{
    return (WindowInstance *)INST_DATA(g_muiWindowClass, obj);
}

// The window's margin around its root object.
const LONG kWindowMargin = 4;

// Lays out, shows and draws the whole window at its current size.
void windowLayoutAndDraw(Object *obj, WindowInstance *w);
// The window takes a new inner size (the bitmap follows).
bool windowResize(Object *obj, WindowInstance *w, LONG width, LONG height);
// Makes obj the active object (NULL for none): GoInactive and GoActive, redraws, notifies.
void windowSetActive(Object *obj, WindowInstance *w, Object *target);
// Moves the active object along the cycle chain (Tab and Shift-Tab).
void muiWindowCycle(Object *window, bool forward);
// The user resized the window: it takes the size (within its limits), lays out and redraws.
void muiWindowResized(Object *window, LONG width, LONG height);
