// A window's input: each display event goes to the event handlers in order of priority until
// one eats it; what is left the window handles itself: presses of areas with an input mode,
// the active object and the cycle chain, Return on the active object and control characters.
#include <algorithm>
#include <cctype>

#include "gadgets_private.h"
#include "window_private.h"

namespace {

// The wheel arrives as raw key codes, yet the code below treats it as pointer input: isKeyEvent
// and muikeyOf both leave it out, so a turn of the wheel is never held back by the rule that sends
// keys to the active object.
bool isWheel(UWORD code)
{
    return code == NM_WHEEL_UP || code == NM_WHEEL_DOWN;
}

bool isKeyEvent(const struct IntuiMessage &im)
{
    return im.Class == IDCMP_VANILLAKEY || (im.Class == IDCMP_RAWKEY && !isWheel(im.Code));
}

// Every key release becomes MUIKEY_RELEASE whichever key it was, so the switch sees key-down codes
// only. A key outside the table gives MUIKEY_NONE but is still offered to the handlers, which can
// read the code from the message.
LONG muikeyOf(const struct IntuiMessage &im)
{
    if (im.Class != IDCMP_RAWKEY || isWheel(im.Code))
        return MUIKEY_NONE;
    if (im.Code & IECODE_UP_PREFIX)
        return MUIKEY_RELEASE;
    switch (im.Code) {
    case RAWKEY_RETURN:
    case RAWKEY_KP_ENTER:
        return MUIKEY_PRESS;
    case RAWKEY_SPACE:
        return MUIKEY_TOGGLE;
    case RAWKEY_UP:
        return MUIKEY_UP;
    case RAWKEY_DOWN:
        return MUIKEY_DOWN;
    case RAWKEY_LEFT:
        return MUIKEY_LEFT;
    case RAWKEY_RIGHT:
        return MUIKEY_RIGHT;
    case RAWKEY_PAGEUP:
        return MUIKEY_PAGEUP;
    case RAWKEY_PAGEDOWN:
        return MUIKEY_PAGEDOWN;
    case RAWKEY_HOME:
        return MUIKEY_TOP;
    case RAWKEY_END:
        return MUIKEY_BOTTOM;
    case RAWKEY_TAB:
        return (im.Qualifier & IEQUALIFIER_SHIFT) ? MUIKEY_GADGET_PREV : MUIKEY_GADGET_NEXT;
    case RAWKEY_ESCAPE:
        return MUIKEY_GADGET_OFF;
    case RAWKEY_BACKSPACE:
        return MUIKEY_BACKSPACE;
    case RAWKEY_DELETE:
        return MUIKEY_DELETE;
    default:
        return MUIKEY_NONE;
    }
}

// Whether a handler is offered the event: the class must be one of its events; keys go only
// where the handler's flags and the active object say (see MUI_EHF_).
bool offered(
    const struct MUI_EventHandlerNode *node, const struct IntuiMessage &im, WindowInstance *w)
{
    if (!(node->ehn_Events & im.Class))
        return false;
    if (!isKeyEvent(im) || (node->ehn_Flags & MUI_EHF_ALWAYSKEYS))
        return true;
    // The default object stands in only while no object is active. With none active, keys reach
    // the default object's handlers and those flagged MUI_EHF_GUIMODE; once an object is active, a
    // GUIMODE handler of another object gets no keys unless it also has MUI_EHF_ALWAYSKEYS.
    Object *target = w->activeObject ? w->activeObject : w->defaultObject;
    if (node->ehn_Object == target)
        return true;
    return (node->ehn_Flags & MUI_EHF_GUIMODE) && !w->activeObject;
}

// Returns MUI_EventHandlerRC_Eat when the event is finished with, else 0. The copy keeps the
// priority order of w->handlers, and a handler added during the walk is first offered the next
// event.
IPTR runHandlers(WindowInstance *w, struct IntuiMessage *im, LONG muikey)
{
    // A handler may add or remove handlers (its own among them): walk a copy, skipping nodes
    // that left in the meantime.
    std::vector<struct MUI_EventHandlerNode *> snapshot = w->handlers;
    for (struct MUI_EventHandlerNode *node : snapshot) {
        if (std::find(w->handlers.begin(), w->handlers.end(), node) == w->handlers.end())
            continue;
        if (!offered(node, *im, w))
            continue;
        // With ehn_Class set, the call enters at that class's dispatcher, so a class that
        // registered its own handler is called directly and not through the object's true class.
        IPTR result = node->ehn_Class
            ? CoerceMethod(node->ehn_Class, node->ehn_Object, MUIM_HandleEvent, im, muikey)
            : DoMethod(node->ehn_Object, MUIM_HandleEvent, im, muikey);
        if (result & MUI_EventHandlerRC_Eat)
            return MUI_EventHandlerRC_Eat;
        if (!w->open)
            return MUI_EventHandlerRC_Eat; // a handler closed the window
    }
    return 0;
}

bool inBox(Object *obj, LONG x, LONG y)
{
    return x >= _left(obj) && x <= _right(obj) && y >= _top(obj) && y <= _bottom(obj);
}

Object *hitTest(Object *obj, LONG x, LONG y)
{
    return muiHitTest(obj, x, y);
}

bool enabled(Object *obj)
{
    return muiEnabled(obj);
}

// The search starts at obj itself and climbs through its parents, so the innermost match wins. It
// stops at the first parent that is not an area, which keeps muiArea valid for the predicate.
template <typename P> Object *upwards(Object *obj, P wanted)
{
    for (Object *p = obj; p && muiIsArea(p); p = _parent(p))
        if (wanted(p))
            return p;
    return nullptr;
}

// Built anew on each call, because showing, hiding or disabling an object changes the membership.
// The order is that in which muiForEachInTree visits the tree.
std::vector<Object *> cycleChain(WindowInstance *w)
{
    std::vector<Object *> chain;
    muiForEachInTree(w->root, [&](Object *obj) {
        if (muiIsShown(obj) && muiArea(obj)->cycleChain && enabled(obj))
            chain.push_back(obj);
    });
    return chain;
}

void pressDown(Object *window, WindowInstance *w, Object *target)
{
    (void)window;
    struct AreaInstance *area = muiArea(target);
    switch (area->inputMode) {
    // Only this mode is held: pressedObject lets later moves and the release find the area again.
    // Toggle and Immediate act at once on the press, so their release finds nothing to do.
    case MUIV_InputMode_RelVerify:
        w->pressedObject = target;
        SetAttrs(target, MUIA_Selected, TRUE);
        SetAttrs(target, MUIA_Pressed, TRUE);
        break;
    case MUIV_InputMode_Toggle:
        SetAttrs(target, MUIA_Selected, area->selected ? FALSE : TRUE);
        break;
    case MUIV_InputMode_Immediate:
        SetAttrs(target, MUIA_Selected, TRUE);
        break;
    default:
        break;
    }
}

void pressUp(WindowInstance *w, LONG x, LONG y)
{
    Object *target = w->pressedObject;
    // Cleared before any attribute is set, so that code run by the notifications finds no press
    // still held.
    w->pressedObject = nullptr;
    if (!target)
        return;
    // Released inside the box, Pressed goes to FALSE with notification, which is what triggers the
    // action. Released outside, the same change is made with MUIA_NoNotify, so the press is
    // dropped silently.
    if (inBox(target, x, y)) {
        SetAttrs(target, MUIA_Selected, FALSE);
        SetAttrs(target, MUIA_Pressed, FALSE); // the release that acts
    } else {
        if (muiArea(target)->selected)
            SetAttrs(target, MUIA_Selected, FALSE);
        SetAttrs(target, MUIA_NoNotify, TRUE, MUIA_Pressed, FALSE);
    }
}

void mouseDefaults(Object *window, WindowInstance *w, const struct IntuiMessage &im)
{
    LONG x = im.MouseX, y = im.MouseY;
    if (im.Class == IDCMP_MOUSEMOVE) {
        // While a press is held, Selected follows the pointer: leaving the box deselects the area
        // and coming back selects it again. The comparison means attributes are set only when the
        // pointer crosses the edge, not on each move.
        Object *target = w->pressedObject;
        if (target && muiArea(target)->selected != inBox(target, x, y))
            SetAttrs(target, MUIA_Selected, inBox(target, x, y) ? TRUE : FALSE);
        return;
    }
    if (im.Code == SELECTUP) {
        pressUp(w, x, y);
        return;
    }
    if (im.Code == MENUDOWN) {
        if (Object *hit = hitTest(w->root, x, y))
            muiContextMenuEvent(window, hit, im);
        return;
    }
    if (im.Code != SELECTDOWN)
        return;
    Object *hit = hitTest(w->root, x, y);
    if (!hit)
        return;
    muiDragArm(window, hit, x, y);
    // The innermost object in the cycle chain is the only candidate: if it is disabled, its
    // parents are not tried and the active object stays as it was. The same holds for the input
    // mode below, so a disabled button inside a clickable group does not press the group.
    if (Object *chained = upwards(hit, [](Object *o) { return muiArea(o)->cycleChain; }))
        if (enabled(chained))
            windowSetActive(window, w, chained);
    Object *button
        = upwards(hit, [](Object *o) { return muiArea(o)->inputMode != MUIV_InputMode_None; });
    if (button && enabled(button))
        pressDown(window, w, button);
}

// Case is ignored, so an object with control character 's' answers to both 's' and 'S'. When
// several shown and enabled objects share a character, the first one visited wins.
Object *controlCharObject(WindowInstance *w, ULONG key)
{
    Object *found = nullptr;
    muiForEachInTree(w->root, [&](Object *obj) {
        struct AreaInstance *area = muiArea(obj);
        if (!found && area->controlChar && muiIsShown(obj) && enabled(obj)
            && tolower((int)area->controlChar) == tolower((int)key))
            found = obj;
    });
    return found;
}

void keyDefaults(Object *window, WindowInstance *w, const struct IntuiMessage &im, LONG muikey)
{
    // Key releases and IDCMP_VANILLAKEY events end here, so one keystroke acts once, on its way
    // down.
    if (im.Class != IDCMP_RAWKEY || (im.Code & IECODE_UP_PREFIX))
        return;
    if (muikey == MUIKEY_GADGET_NEXT || muikey == MUIKEY_GADGET_PREV) {
        muiWindowCycle(window, muikey == MUIKEY_GADGET_NEXT);
        return;
    }
    // Return and Space both press the target. The event ends here even when the target cannot be
    // pressed, so neither key is ever looked up as a control character.
    if (muikey == MUIKEY_PRESS || muikey == MUIKEY_TOGGLE) {
        Object *target = w->activeObject ? w->activeObject : w->defaultObject;
        if (target && muiArea(target)->inputMode != MUIV_InputMode_None && enabled(target))
            muiAreaPress(target);
        return;
    }
    // Shift is not in this set, so shifted letters still work as control characters; a key held
    // with Control, Alt or a Command key does not.
    const UWORD commands
        = IEQUALIFIER_CONTROL | IEQUALIFIER_ALT | IEQUALIFIER_LCOMMAND | IEQUALIFIER_RCOMMAND;
    if (im.Char && !(im.Qualifier & commands)) {
        if (Object *target = controlCharObject(w, im.Char)) {
            if (muiArea(target)->cycleChain)
                windowSetActive(window, w, target);
            if (muiArea(target)->inputMode != MUIV_InputMode_None)
                muiAreaPress(target);
        }
    }
}

} // namespace

Object *muiHitTest(Object *obj, LONG x, LONG y)
{
    if (!muiIsShown(obj) || !inBox(obj, x, y))
        return nullptr;
    // A virtual group can have children laid out beyond its visible inner box. A point on its
    // border or margin therefore belongs to the group itself, and children scrolled under that
    // area cannot be hit.
    if (muiIsKind(obj, MUI_NF_VIRTUAL)
        && !(x >= _mleft(obj) && x <= _mright(obj) && y >= _mtop(obj) && y <= _mbottom(obj)))
        return obj;
    // The first child that answers wins, and the recursion makes the result the deepest object
    // under the point. The object itself is returned when no child covers it.
    Object *found = nullptr;
    muiForEachChild(obj, [&](Object *child) {
        if (!found)
            found = muiHitTest(child, x, y);
    });
    return found ? found : obj;
}

// IDCMPWindow stays NULL here, as the event knows only the display window; muiWindowEvent fills it
// in.
struct IntuiMessage muiMessageOf(const struct DisplayEvent &event)
{
    struct IntuiMessage im = {};
    im.Class = event.imClass;
    im.Code = event.code;
    im.Qualifier = event.qualifier;
    im.MouseX = (WORD)event.mouseX;
    im.MouseY = (WORD)event.mouseY;
    im.Seconds = event.seconds;
    im.Micros = event.micros;
    im.Char = event.keyChar;
    return im;
}

// Ends a held press as a release outside the area would: the look is restored and no action is
// notified. Does nothing when no press is held.
void muiWindowCancelPress(Object *window)
{
    WindowInstance *w = windowData(window);
    Object *target = w->pressedObject;
    w->pressedObject = nullptr;
    if (!target)
        return;
    if (muiArea(target)->selected)
        SetAttrs(target, MUIA_Selected, FALSE);
    SetAttrs(target, MUIA_NoNotify, TRUE, MUIA_Pressed, FALSE);
}

// An area counts as disabled when any area above it is, so disabling a group blocks its whole
// contents without touching the children's own flags.
bool muiEnabled(Object *obj)
{
    for (Object *p = obj; p && muiIsArea(p); p = _parent(p))
        if (muiArea(p)->disabled)
            return false;
    return true;
}

void muiAreaPress(Object *obj)
{
    struct AreaInstance *area = muiArea(obj);
    switch (area->inputMode) {
    // A whole click in one go, with the notifications of a real one: down is Selected then
    // Pressed, up clears them in the same order as pressUp. pressedObject is not involved, so a
    // mouse press held elsewhere is left alone.
    case MUIV_InputMode_RelVerify:
        SetAttrs(obj, MUIA_Selected, TRUE);
        SetAttrs(obj, MUIA_Pressed, TRUE);
        SetAttrs(obj, MUIA_Selected, FALSE);
        SetAttrs(obj, MUIA_Pressed, FALSE);
        break;
    case MUIV_InputMode_Toggle:
        SetAttrs(obj, MUIA_Selected, area->selected ? FALSE : TRUE);
        break;
    case MUIV_InputMode_Immediate:
        SetAttrs(obj, MUIA_Selected, TRUE);
        break;
    default:
        break;
    }
}

void windowSetActive(Object *obj, WindowInstance *w, Object *target)
{
    Object *old = w->activeObject;
    if (old == target)
        return;
    // Stored before the methods run, so GoInactive, GoActive and both redraws already see the new
    // active object. The early return above keeps a repeated call from notifying again.
    w->activeObject = target;
    if (old) {
        DoMethod(old, MUIM_GoInactive);
        MUI_Redraw(old, MADF_DRAWOBJECT);
    }
    if (target) {
        DoMethod(target, MUIM_GoActive);
        MUI_Redraw(target, MADF_DRAWOBJECT);
    }
    struct TagItem tags[] = {{MUIA_Window_ActiveObject, (IPTR)target}, {TAG_DONE, 0}};
    muiNotifyTags(obj, tags);
}

void muiWindowCycle(Object *window, bool forward)
{
    WindowInstance *w = windowData(window);
    std::vector<Object *> chain = cycleChain(w);
    if (chain.empty())
        return;
    auto at = std::find(chain.begin(), chain.end(), w->activeObject);
    size_t next;
    // No active object, or one that has been hidden, disabled or taken out of the chain, starts
    // from the end: Tab goes to the first, Shift-Tab to the last.
    if (at == chain.end())
        next = forward ? 0 : chain.size() - 1;
    else {
        size_t index = (size_t)(at - chain.begin());
        // Both directions wrap round. In a chain of 3, forward from index 2 gives (2 + 1) % 3 = 0
        // and back from index 0 gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the
        // unsigned index from going below zero.
        next = forward ? (index + 1) % chain.size() : (index + chain.size() - 1) % chain.size();
    }
    windowSetActive(window, w, chain[next]);
}

void muiWindowEvent(Object *window, const struct DisplayEvent &event)
{
    WindowInstance *w = windowData(window);
    // Events meant for another display window, or arriving once the window is closed, are dropped.
    if (!w->open || event.window != w->display)
        return;
    // Size, activation and refresh are handled before the sleep test, so a sleeping or blocked
    // window still keeps its layout and contents up to date. A close request has its own test,
    // since it is user input.
    switch (event.imClass) {
    case IDCMP_NEWSIZE:
        muiWindowResized(window, event.width, event.height);
        return;
    case IDCMP_CLOSEWINDOW:
        if (w->sleepCount == 0 && !muiAppSleeping(_app(window)) && !muiModalBlocks(window))
            SetAttrs(window, MUIA_Window_CloseRequest, TRUE);
        return;
    case IDCMP_ACTIVEWINDOW:
    case IDCMP_INACTIVEWINDOW: {
        w->active = event.imClass == IDCMP_ACTIVEWINDOW;
        struct TagItem tags[] = {{MUIA_Window_Activate, w->active}, {TAG_DONE, 0}};
        muiNotifyTags(window, tags);
        return;
    }
    case IDCMP_REFRESHWINDOW:
        // The tree is hidden first because windowLayoutAndDraw shows it again.
        DoMethod(w->root, MUIM_Hide);
        windowLayoutAndDraw(window, w);
        return;
    default:
        break;
    }
    if (w->sleepCount > 0 || muiAppSleeping(_app(window)) || muiModalBlocks(window))
        return; // a sleeping window, or one behind a requester, takes no input
    struct IntuiMessage im = muiMessageOf(event);
    im.IDCMPWindow = &w->win;
    // Bubble help watches everything; an open pop-up or a running drag takes what it needs
    // before the handlers see it.
    muiBubbleEvent(window, im);
    // Each of these calls may run code that closes the window, so w->open is tested again after
    // each before the event goes further.
    if (muiPopupOwnerEvent(window, im) || !w->open)
        return;
    if (muiDragEvent(window, im) || !w->open)
        return;
    LONG muikey = muikeyOf(im);
    if (runHandlers(w, &im, muikey) & MUI_EventHandlerRC_Eat)
        return;
    if (!w->open)
        return;
    if (im.Class == IDCMP_MOUSEBUTTONS || im.Class == IDCMP_MOUSEMOVE)
        mouseDefaults(window, w, im);
    else
        keyDefaults(window, w, im, muikey);
}
