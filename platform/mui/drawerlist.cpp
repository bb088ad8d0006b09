// The drawer list of the drawer requester: the drawers of one path, sorted by name without
// regard to case (hidden ones left out), one row each, in a virtual group that scrolls it. A
// click selects a row, a double click or Return enters it, Backspace goes to the parent; the
// path shown and a path typed and acknowledged in the requester's path string follow each other.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gadgets_private.h"
#include "platform/dos/dos.h"
#include "platform/utility/utility.h"

namespace {

// Implements the list as a custom subclass of Area whose instance holds the path, its sorted
// drawer names and the selected row. Clicks, keys and paths acknowledged in the string lead to
// showPath, which reads the drawer again, clears the selection, updates the string and has the
// surrounding group lay out anew. Row positions are computed from rowHeight rather than stored, so
// layout, drawing, scrolling and hit testing have to share it. muiNewDrawerList must come first,
// since it creates the class and constructs the instance that the other functions use.
const LONG kRowPad = 2;
const LONG kIconGap = 6;
const IPTR MUIM_DrawerList_Goto = 0x80471A10; // (path): shows that path when it is a drawer

struct DrawerListInstance {
    std::string path;
    std::vector<std::string> names;
    // Index into names, or -1 when no row is selected.
    LONG selected = -1;
    Object *pathString = nullptr;
    // Time and row of the last single press, against which the next press is tested for a double
    // click.
    ULONG clickSeconds = 0, clickMicros = 0;
    LONG clickRow = -1;
    bool handlerAdded = false;
    struct MUI_EventHandlerNode handler = {};
};

struct MUI_CustomClass *g_listClass = nullptr;

DrawerListInstance *listData(Object *obj)
{
    return (DrawerListInstance *)INST_DATA(g_listClass->mcc_Class, obj);
}

// The taller of text and icon plus padding on both sides: text 13 and icon 16 give 16 + 4 = 20.
LONG rowHeight(Object *obj)
{
    LONG icon, iconHeight;
    muiImageSize(MUII_PopDrawer, &icon, &iconHeight);
    LONG text = _font(obj) ? _font(obj)->tf_YSize : 13;
    return std::max(text, iconHeight) + 2 * kRowPad;
}

// "Work:a//" becomes "Work:a", while "/" and a slash directly after a colon, as in "Work:/", stay.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

std::string joined(const std::string &dir, const std::string &name)
{
    // Two extra bytes leave room for a separator and the closing zero: "Work" and "Data" need 10
    // for "Work/Data". If AddPart fails, the directory alone is returned.
    std::vector<char> buffer(dir.size() + name.size() + 2, '\0');
    std::copy(dir.begin(), dir.end(), buffer.begin());
    if (!AddPart(buffer.data(), name.c_str(), (ULONG)buffer.size()))
        return dir;
    return buffer.data();
}

bool isDrawer(const std::string &path)
{
    BPTR lock = Lock(path.c_str(), SHARED_LOCK);
    if (!lock)
        return false;
    struct FileInfoBlock fib;
    // A positive entry type marks a directory; files have a negative one.
    bool drawer = Examine(lock, &fib) && fib.fib_DirEntryType > 0;
    UnLock(lock);
    return drawer;
}

// A path that cannot be locked, or is not a drawer, gives an empty list, the same as a drawer
// without visible subdrawers.
std::vector<std::string> drawersIn(const std::string &path)
{
    std::vector<std::string> names;
    BPTR lock = Lock(path.c_str(), SHARED_LOCK);
    if (!lock)
        return names;
    struct FileInfoBlock fib;
    if (Examine(lock, &fib) && fib.fib_DirEntryType > 0) {
        while (ExNext(lock, &fib))
            if (fib.fib_DirEntryType > 0 && fib.fib_FileName[0] != '.')
                names.push_back(fib.fib_FileName);
    }
    UnLock(lock);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        LONG order = Stricmp(a.c_str(), b.c_str());
        // Names that differ only in case fall back to a plain comparison, so their order is fixed:
        // "Data" comes before "data".
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

// The virtual group around the list shows the selected row.
void showSelected(Object *obj, DrawerListInstance *list)
{
    Object *view = _parent(obj);
    if (list->selected < 0 || !muiIsKind(view, MUI_NF_VIRTUAL) || !muiIsShown(obj))
        return;
    LONG row = rowHeight(obj);
    LONG top = (LONG)xget(view, MUIA_Virtgroup_Top);
    // Scrolls just far enough. With rows of 20, a view 100 high and top 0, row 7 starts at 140 and
    // ends at 160, so top becomes 60; a row above the view becomes its first line.
    LONG at = list->selected * row;
    if (at < top)
        SetAttrs(view, MUIA_Virtgroup_Top, at, MUIA_Group_Forward, FALSE);
    else if (at + row > top + _mheight(view))
        SetAttrs(view, MUIA_Virtgroup_Top, at + row - _mheight(view), MUIA_Group_Forward, FALSE);
}

void select(Object *obj, DrawerListInstance *list, LONG row)
{
    list->selected = row;
    // Scrolling comes first, so the redraw finds the row at its final position.
    showSelected(obj, list);
    if (muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
}

// Replaces path and rows together and drops the selection, whose index would otherwise point into
// the old names. It does not check the path, so callers that take one from outside test it with
// isDrawer first.
void showPath(Object *obj, DrawerListInstance *list, const std::string &path)
{
    list->path = withoutTrailingSlash(path);
    list->names = drawersIn(list->path);
    list->selected = -1;
    // Set without notification, so that updating the string does not report back as if the user
    // had changed it.
    if (list->pathString)
        SetAttrs(list->pathString, MUIA_NoNotify, TRUE, MUIA_String_Contents, list->path.c_str());
    // The list's size follows its rows: the virtual group around it lays out again.
    Object *view = _parent(obj);
    // There is no parent yet when muiNewDrawerList shows the first path. Later, the scroll
    // position is reset inside the change bracket, so the group lays out once with the new rows
    // and starts at the top.
    if (view) {
        DoMethod(view, MUIM_Group_InitChange);
        SetAttrs(view, MUIA_Virtgroup_Top, 0, MUIA_Group_Forward, FALSE);
        DoMethod(view, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
    }
}

void enter(Object *obj, DrawerListInstance *list, LONG row)
{
    // Covers a selection of -1, so Return with nothing selected does nothing. joined builds a
    // separate string, which stays valid while showPath replaces the names.
    if (row >= 0 && row < (LONG)list->names.size())
        showPath(obj, list, joined(list->path, list->names[(size_t)row]));
}

IPTR listSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    DrawerListInstance *list = listData(obj);
    // Added only once the superclass setup has succeeded; handlerAdded records the outcome for
    // listCleanup.
    list->handlerAdded
        = muiAddEventHandler(obj, cl, &list->handler, IDCMP_MOUSEBUTTONS | IDCMP_RAWKEY);
    return TRUE;
}

IPTR listCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    DrawerListInstance *list = listData(obj);
    // The handler is removed while the object is still set up, before the superclass undoes its
    // part.
    muiRemEventHandler(obj, &list->handler, &list->handlerAdded);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR listAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    DrawerListInstance *list = listData(obj);
    // An empty drawer still takes the height of one row.
    LONG height = std::max<LONG>(1, (LONG)list->names.size()) * rowHeight(obj);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += 200;
    mmi->DefWidth += 280;
    mmi->MinHeight += height;
    mmi->DefHeight += height;
    // Minimum, default and maximum grow by the same amount and the maximum is tied to the default,
    // so the group cannot stretch the list beyond its rows: three rows of 20 add 60.
    mmi->MaxHeight = mmi->DefHeight;
    return 0;
}

IPTR listDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    // The superclass draws first, so its background lies under the rows.
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    DrawerListInstance *list = listData(obj);
    struct RastPort *rp = _rp(obj);
    LONG row = rowHeight(obj), icon, iconHeight;
    muiImageSize(MUII_PopDrawer, &icon, &iconHeight);
    LONG text = _font(obj) ? _font(obj)->tf_YSize : 13;
    for (size_t i = 0; i < list->names.size(); i++) {
        LONG y = _mtop(obj) + (LONG)i * row;
        // Rows starting below the object's inner box are skipped, and so is everything after them.
        if (y > _mbottom(obj))
            break;
        LONG pen = _pens(obj)[MPEN_TEXT];
        if ((LONG)i == list->selected) {
            SetRPAttrs(
                rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiPenColour(MPEN_FILL));
            RectFill(rp, _mleft(obj), y, _mright(obj), y + row - 1);
            pen = _pens(obj)[MPEN_SHINE];
        }
        muiDrawImage(rp, MUII_PopDrawer, _mleft(obj) + 2, y, icon, row, false);
        LONG x = _mleft(obj) + 2 + icon + kIconGap;
        // Text is centred in the row: height 20 and text 13 put it (20 - 13) / 2 = 3 pixels down.
        muiTextRender(rp, _font(obj), pen, x, y + (row - text) / 2, _mright(obj) - x,
            list->names[i].c_str(), -1, nullptr);
    }
    return 0;
}

IPTR listHandleEvent(Object *obj, struct MUIP_HandleEvent *msg)
{
    DrawerListInstance *list = listData(obj);
    struct IntuiMessage *im = msg->imsg;
    if (!im || !muiIsShown(obj))
        return 0;
    if (im->Class == IDCMP_RAWKEY) {
        // Keys count only while the list is the window's active object; otherwise they are left to
        // other handlers.
        if (muiWindowActiveObject(_win(obj)) != obj)
            return 0;
        LONG count = (LONG)list->names.size();
        switch (im->Code) {
        case RAWKEY_UP:
            if (count > 0)
                select(obj, list, std::max<LONG>(0, list->selected - 1));
            return MUI_EventHandlerRC_Eat;
        case RAWKEY_DOWN:
            if (count > 0)
                select(obj, list, std::min<LONG>(count - 1, list->selected + 1));
            return MUI_EventHandlerRC_Eat;
        case RAWKEY_RETURN:
        case RAWKEY_KP_ENTER:
            enter(obj, list, list->selected);
            return MUI_EventHandlerRC_Eat;
        case RAWKEY_BACKSPACE:
            muiDrawerListParent(obj);
            return MUI_EventHandlerRC_Eat;
        default:
            return 0;
        }
    }
    if (im->Code != SELECTDOWN || !muiPointOn(obj, im->MouseX, im->MouseY))
        return 0;
    // Measured from the list's own top, which moves with scrolling, so no scroll offset is added:
    // 45 pixels down with rows of 20 is row 2.
    LONG row = (im->MouseY - _mtop(obj)) / rowHeight(obj);
    if (row < 0 || row >= (LONG)list->names.size())
        return 0;
    if (row == list->clickRow
        && DoubleClick(list->clickSeconds, list->clickMicros, im->Seconds, im->Micros)) {
        // Forgotten before entering, so a third quick press starts a new click in the new list
        // rather than entering another drawer.
        list->clickRow = -1;
        enter(obj, list, row);
        return MUI_EventHandlerRC_Eat;
    }
    list->clickRow = row;
    list->clickSeconds = im->Seconds;
    list->clickMicros = im->Micros;
    // Makes the list the active object, which the key handling above requires.
    SetAttrs(_win(obj), MUIA_Window_ActiveObject, (IPTR)obj);
    select(obj, list, row);
    return MUI_EventHandlerRC_Eat;
}

IPTR listDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_DISPOSE:
        // The strings and vectors are destroyed before the superclass frees the memory they lie
        // in.
        listData(obj)->~DrawerListInstance();
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Setup:
        return listSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return listCleanup(cl, obj, msg);
    case MUIM_AskMinMax:
        return listAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return listDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_HandleEvent:
        return listHandleEvent(obj, (struct MUIP_HandleEvent *)msg);
    case MUIM_DrawerList_Goto: {
        // Copied before use, since showPath sets the contents of the string the path was typed in.
        // A null path becomes an empty one.
        std::string path = (CONST_STRPTR)((IPTR *)msg)[1] ? (CONST_STRPTR)((IPTR *)msg)[1] : "";
        if (isDrawer(path))
            showPath(obj, listData(obj), path);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

Object *muiNewDrawerList(CONST_STRPTR path, Object *pathString)
{
    // The class is created on first use and shared by later lists; if creation fails, the next
    // call tries again.
    if (!g_listClass)
        g_listClass = MUI_CreateCustomClass(
            nullptr, MUIC_Area, nullptr, sizeof(DrawerListInstance), listDispatcher);
    if (!g_listClass)
        return nullptr;
    Object *obj = (Object *)NewObject(g_listClass->mcc_Class, nullptr, MUIA_Background,
        MUII_ListBack, MUIA_CycleChain, TRUE, MUIA_UserData, MUITEST_DRAWER_LIST);
    if (!obj)
        return nullptr;
    // The dispatcher does not construct the instance in OM_NEW, so this must directly follow
    // NewObject, before anything reads the list's data.
    DrawerListInstance *list = new (listData(obj)) DrawerListInstance();
    list->pathString = pathString;
    // Start in the path given when it is a drawer, else in the drawer that holds it, else home.
    std::string start = withoutTrailingSlash(path ? path : "");
    if (!isDrawer(start)) {
        // PathPart points to where the last component begins to split off, so "Work:a/file" gives
        // "Work:a". A bare name gives an empty parent and falls through to HOME, or to "/" when
        // that is unset or empty.
        std::string parent = start.substr(0, (size_t)(PathPart(start.c_str()) - start.c_str()));
        const char *home = getenv("HOME");
        start = !parent.empty() && isDrawer(parent) ? parent : home && *home ? home : "/";
    }
    showPath(obj, list, start);
    // The 2 counts the values that follow: the method and the acknowledged text, which arrives as
    // its argument.
    if (pathString)
        DoMethod(pathString, MUIM_Notify, MUIA_String_Acknowledge, MUIV_EveryTime, obj, 2,
            MUIM_DrawerList_Goto, MUIV_TriggerValue);
    return obj;
}

void muiDrawerListParent(Object *list)
{
    DrawerListInstance *data = listData(list);
    std::string path = withoutTrailingSlash(data->path);
    std::string parent = path.substr(0, (size_t)(PathPart(path.c_str()) - path.c_str()));
    // "Work:a/b" goes to "Work:a". At "Work:" the cut gives the same path again, and the list
    // stays where it is.
    if (!parent.empty() && parent != path)
        showPath(list, data, parent);
}

// Gives the full path of the selected row, or the path shown when no row is selected.
std::string muiDrawerListChosen(Object *list)
{
    DrawerListInstance *data = listData(list);
    if (data->selected >= 0 && data->selected < (LONG)data->names.size())
        return joined(data->path, data->names[(size_t)data->selected]);
    return data->path;
}

ULONG muiDrawerListCount(Object *list)
{
    return (ULONG)listData(list)->names.size();
}

CONST_STRPTR muiDrawerListEntry(Object *list, ULONG index)
{
    DrawerListInstance *data = listData(list);
    // The pointer belongs to the list and holds only until showPath replaces the names; an index
    // past the end gives null.
    return index < data->names.size() ? data->names[index].c_str() : nullptr;
}

LONG muiDrawerListSelected(Object *list)
{
    return listData(list)->selected;
}
