// Group: an area that holds children, lays them out (in a row, a column, a grid, as pages or
// through a layout hook), draws them, passes sets on to them and brackets changes of its
// children with InitChange and ExitChange.
#include <algorithm>
#include <new>
#include <vector>

#include "mui_private.h"

// Keeps the children in a list threaded through the objects themselves and answers most methods by
// combining the superclass's work with a walk over that list. A child is linked, then connected to
// its parent; setup, show, hide and cleanup later travel down the tree through the same walk.
// Adding, removing and sorting ask for a new layout at once, or leave it to the outermost
// ExitChange when a change bracket is open. Sizes and positions come from muiGroupMinMax and
// muiGroupLayout. The list, childCount, listChanges and the order array describe the same children
// and have to be changed together.
const ULONG g_muiGroupDataSize = sizeof(struct GroupInstance);

namespace {

const LONG kDefaultSpacing = 4;

// The list changed: an array of the old order no longer holds.
void listChanged(struct GroupInstance *group)
{
    // The counter lets a caller of muiChildChanges notice that the list is no longer the one it
    // saw before.
    group->listChanges++;
    delete group->order;
    group->order = nullptr;
}

// Attributes a group keeps to itself when it passes a set on to its children: its own and those
// that describe the group as an object.
bool staysWithGroup(Tag tag)
{
    // The mask drops the low eight bits, so each comparison covers a block of 256 tags: 0x80460312
    // becomes 0x80460300 and stays with the group.
    if ((tag & 0xFFFFFF00u) == 0x80460300u || (tag & 0xFFFFFF00u) == 0x80460400u
        || (tag & 0xFFFFFF00u) == 0x80460500u)
        return true;
    switch (tag) {
    case MUIA_UserData:
    case MUIA_ObjectID:
    case MUIA_Background:
    case MUIA_FillArea:
    case MUIA_ShowMe:
    case MUIA_CycleChain:
    case MUIA_ControlChar:
    case MUIA_ContextMenu:
    case MUIA_Dropable:
    case MUIA_Draggable:
    case MUIA_ShortHelp:
    case MUIA_Weight:
    case MUIA_HorizWeight:
    case MUIA_VertWeight:
    case MUIA_FixWidth:
    case MUIA_FixHeight:
    case MUIA_Frame:
    case MUIA_Font:
        return true;
    default:
        return false;
    }
}

// Passes the tags that are not the group's own to each child, unless MUIA_Group_Forward is given
// as FALSE. NoNotify travels along with other tags but is no reason for a set by itself: a list of
// only NoNotify and Weight reaches no child.
void forwardSet(Object *obj, struct TagItem *tags)
{
    if (!GetTagData(MUIA_Group_Forward, TRUE, tags))
        return;
    std::vector<struct TagItem> passed;
    bool any = false;
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (staysWithGroup(tag->ti_Tag))
            continue;
        passed.push_back(*tag);
        if (tag->ti_Tag != MUIA_NoNotify)
            any = true;
    }
    if (!any)
        return;
    // NextTagItem has already followed any chained lists, so the copy is one flat array and needs
    // its own end mark.
    passed.push_back({TAG_DONE, 0});
    muiForEachChild(obj, [&](Object *child) {
        // Each child gets its own copy: a class may rewrite the tags it is given.
        std::vector<struct TagItem> copy = passed;
        SetAttrsA(child, copy.data());
    });
}

// A null child usually means that an object created inside the tag list failed. The group then
// fails as a whole, and this is checked before the superclass makes anything that would have to be
// undone.
bool hasNullChild(struct TagItem *tags)
{
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Group_Child && !tag->ti_Data)
            return true;
    return false;
}

// The group takes ownership of the children in its tags even when it cannot be made; a caller that
// created them inside the list has no other pointer to free them by. None is connected to a parent
// yet at this point.
void disposeGivenChildren(struct TagItem *tags)
{
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Group_Child && tag->ti_Data)
            DisposeObject((Object *)tag->ti_Data);
}

IPTR groupNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *tags = msg->ops_AttrList;
    Object *made = hasNullChild(tags) ? nullptr : (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made) {
        disposeGivenChildren(tags);
        return 0;
    }
    // Marks the object as a group for muiIsKind, on which muiChildList, muiChildOrder and
    // muiChildChanges depend.
    muiNotifyData(made)->mnd_Flags |= MUI_NF_GROUP;
    struct GroupInstance *group = muiGroup(made);
    NewList(&group->children);
    group->childCount = 0;
    group->listChanges = 0;
    group->order = nullptr;
    group->horiz = GetTagData(MUIA_Group_Horiz, FALSE, tags) != 0;
    // The general spacing is only the fallback for each direction: Spacing 8 with HorizSpacing 2
    // gives 2 across and 8 down. SameSize below serves SameWidth and SameHeight in the same way.
    LONG spacing = (LONG)GetTagData(MUIA_Group_Spacing, kDefaultSpacing, tags);
    group->horizSpacing = (LONG)GetTagData(MUIA_Group_HorizSpacing, (IPTR)spacing, tags);
    group->vertSpacing = (LONG)GetTagData(MUIA_Group_VertSpacing, (IPTR)spacing, tags);
    bool same = GetTagData(MUIA_Group_SameSize, FALSE, tags) != 0;
    group->sameWidth = GetTagData(MUIA_Group_SameWidth, same, tags) != 0;
    group->sameHeight = GetTagData(MUIA_Group_SameHeight, same, tags) != 0;
    group->columns = (LONG)GetTagData(MUIA_Group_Columns, 0, tags);
    group->rows = (LONG)GetTagData(MUIA_Group_Rows, 0, tags);
    group->pageMode = GetTagData(MUIA_Group_PageMode, FALSE, tags) != 0;
    group->activePage = (LONG)GetTagData(MUIA_Group_ActivePage, 0, tags);
    group->layoutHook = (struct Hook *)GetTagData(MUIA_Group_LayoutHook, 0, tags);
    group->freeHoriz = group->freeVert = true;
    struct TagItem *state = tags;
    struct TagItem *tag;
    // Children are linked in the order of their tags, which becomes their layout order. The list
    // had to be initialised by NewList before the first AddTail.
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Group_Child) {
            AddTail(&group->children, (struct Node *)_OBJECT((Object *)tag->ti_Data));
            group->childCount++;
            group->listChanges++;
            DoMethod((Object *)tag->ti_Data, MUIM_ConnectParent, made);
        }
    }
    return (IPTR)made;
}

IPTR groupDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct GroupInstance *group = muiGroup(obj);
    struct Node *node;
    // Drops the order array first, since it points to the children that are about to go.
    listChanged(group);
    // Takes each child out before disposing of it, so the loop never steps through a freed node.
    // The superclass comes last because the list head lies in the group's own instance data.
    while ((node = RemHead(&group->children)) != nullptr) {
        group->childCount--;
        group->listChanges++;
        // The list node sits in the header in front of the object pointer; BASEOBJECT undoes the
        // _OBJECT used when the child was linked.
        Object *child = BASEOBJECT((struct _Object *)node);
        DoMethod(child, MUIM_DisconnectParent);
        DisposeObject(child);
    }
    return DoSuperMethodA(cl, obj, msg);
}

// Turns a special page value or a plain number into a valid index. With 3 pages and page 2 active,
// Prev gives 1, Next stays at 2, Advance wraps to 0 and the number 7 is cut to 2.
LONG resolvePage(struct GroupInstance *group, LONG page)
{
    LONG count = (LONG)muiListCount(&group->children);
    // Without children there is no valid index, and the modulo for Advance would divide by zero.
    if (count == 0)
        return 0;
    switch (page) {
    case MUIV_Group_ActivePage_Last:
        return count - 1;
    case MUIV_Group_ActivePage_Prev:
        return std::max<LONG>(0, group->activePage - 1);
    case MUIV_Group_ActivePage_Next:
        return std::min(count - 1, group->activePage + 1);
    case MUIV_Group_ActivePage_Advance:
        return (group->activePage + 1) % count;
    default:
        return clampLong(page, 0, count - 1);
    }
}

IPTR groupSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct GroupInstance *group = muiGroup(obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Group_ActivePage) {
            LONG page = resolvePage(group, (LONG)(SIPTR)tag->ti_Data);
            tag->ti_Data = (IPTR)page; // the listeners learn the page that shows
            if (page != group->activePage) {
                group->activePage = page;
                // Outside page mode the number is only remembered, as it has no influence on what
                // is laid out.
                if (group->pageMode)
                    muiRequestRelayout(obj);
            }
        }
    }
    // The children are set before the superclass sees the tags. ActivePage has already been
    // replaced in the caller's own tag list by then.
    forwardSet(obj, msg->ops_AttrList);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR groupGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct GroupInstance *group = muiGroup(obj);
    switch (msg->opg_AttrID) {
    // Hands out the live list, not a copy: it changes as soon as children are added, removed or
    // sorted.
    case MUIA_Group_ChildList:
        *msg->opg_Storage = (IPTR)&group->children;
        return TRUE;
    case MUIA_Group_Horiz:
        *msg->opg_Storage = group->horiz;
        return TRUE;
    case MUIA_Group_ActivePage:
        *msg->opg_Storage = (IPTR)(SIPTR)group->activePage;
        return TRUE;
    case MUIA_Group_PageMode:
        *msg->opg_Storage = group->pageMode;
        return TRUE;
    case MUIA_Group_Columns:
        *msg->opg_Storage = (IPTR)(SIPTR)group->columns;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Every change of the children after creation ends here. Inside a change bracket only the changed
// flag is set, and the last ExitChange acts on it, so adding a hundred children costs one layout
// instead of a hundred.
void childrenChanged(Object *obj)
{
    struct GroupInstance *group = muiGroup(obj);
    group->changed = true;
    group->childGeneration++;
    if (group->changeCount == 0)
        muiRequestRelayout(obj);
}

IPTR groupAdd(Object *obj, Object *child, bool head)
{
    struct GroupInstance *group = muiGroup(obj);
    // A member of another group or window must leave it first; the parent link says so at
    // once, without walking thousands of children.
    if (!child || _parent(child))
        return FALSE;
    if (head)
        AddHead(&group->children, (struct Node *)_OBJECT(child));
    else
        AddTail(&group->children, (struct Node *)_OBJECT(child));
    group->childCount++;
    listChanged(group);
    DoMethod(child, MUIM_ConnectParent, obj);
    // Only a group that is itself set up has render info to pass on; otherwise the child is set up
    // later together with the group. A failed setup does not undo the adding: the child remains a
    // member and the answer is still TRUE.
    if (_renderinfo(obj) && !DoMethod(child, MUIM_Setup, _renderinfo(obj)))
        kprintf("[MUI] a child added to a group could not be set up\n");
    childrenChanged(obj);
    return TRUE;
}

// Undoes showing, setup and membership in the reverse order of how they came about. The child is
// not disposed of, so it belongs to the caller afterwards.
IPTR groupRemove(Object *obj, Object *child)
{
    // Remove() unlinks whatever node it is given, so an object that is not in this list would
    // damage the list it does belong to.
    if (!child || _parent(child) != obj)
        return FALSE;
    if (muiIsShown(child))
        DoMethod(child, MUIM_Hide);
    // Render info is read only from area objects, as other kinds of children need not have any.
    if (muiIsArea(child) && _renderinfo(child))
        DoMethod(child, MUIM_Cleanup);
    Remove((struct Node *)_OBJECT(child));
    muiGroup(obj)->childCount--;
    listChanged(muiGroup(obj));
    DoMethod(child, MUIM_DisconnectParent);
    childrenChanged(obj);
    return TRUE;
}

// Expects a null-terminated array that names each child once. Strangers and a wrong count are
// refused before anything is moved, so in those cases the old order stands.
IPTR groupSort(Object *obj, struct MUIP_Group_Sort *msg)
{
    struct GroupInstance *group = muiGroup(obj);
    size_t count = 0;
    for (Object **named = msg->obj; *named; named++, count++)
        if (_parent(*named) != obj)
            return FALSE;
    if (count != group->childCount)
        return FALSE;
    // Each child in turn goes to the end: once all have gone, they stand in the order named.
    // A child named twice leaves another unnamed, which then stays in front of them.
    for (Object **named = msg->obj; *named; named++) {
        struct Node *node = (struct Node *)_OBJECT(*named);
        // Children A B C named as C A B pass through A B C and B C A and end as C A B.
        Remove(node);
        AddTail(&group->children, node);
    }
    listChanged(group);
    childrenChanged(obj);
    // Detects a child named twice. Children A B C named as A A B pass the count check but end as C
    // A B; the head is not the first one named, so the answer is FALSE although the list has been
    // reordered.
    bool sorted = count == 0 || group->children.lh_Head == (struct Node *)_OBJECT(msg->obj[0]);
    // The walks that follow (the relayout) take the children from the array.
    if (sorted)
        group->order = new (std::nothrow) std::vector<Object *>(msg->obj, msg->obj + count);
    // The array is built last because listChanged would delete it. When there is no memory for it
    // the pointer stays null, and the list itself already has the new order.
    return sorted;
}

IPTR groupSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    // Remembers which children were set up, so that a failure can clean up just those, last one
    // first, and then the group's own part. A group is thus either set up with all its children or
    // not at all.
    std::vector<Object *> done;
    bool ok = true;
    muiForEachChild(obj, [&](Object *child) {
        // The walk cannot be broken off from inside, so the remaining children are passed over.
        if (!ok)
            return;
        if (DoMethodA(child, msg))
            done.push_back(child);
        else
            ok = false;
    });
    if (ok)
        return TRUE;
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        DoMethod(*it, MUIM_Cleanup);
    DoSuperMethod(cl, obj, MUIM_Cleanup);
    return FALSE;
}

IPTR groupCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    // Collected first so that the children can be cleaned up in reverse order. Those without
    // render info are left out, which covers members that are not areas, and the group's own part
    // goes last.
    std::vector<Object *> children;
    muiForEachChild(obj, [&](Object *child) { children.push_back(child); });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (muiIsArea(*it) && _renderinfo(*it))
            DoMethodA(*it, msg);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR groupShow(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    muiForEachChild(obj, [&](Object *child) {
        // Children that take no part in the present layout stay hidden; the group itself must be
        // shown before any of them.
        if (muiChildTakesPart(obj, child))
            DoMethodA(child, msg);
    });
    return TRUE;
}

IPTR groupHide(struct IClass *cl, Object *obj, Msg msg)
{
    // The mirror image of groupShow: the children go first, and only those that are really shown
    // are told.
    muiForEachChild(obj, [&](Object *child) {
        if (muiIsShown(child))
            DoMethodA(child, msg);
    });
    return DoSuperMethodA(cl, obj, msg);
}

IPTR groupAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    struct GroupInstance *group = muiGroup(obj);
    // The result is also kept in the instance, not just added to the message.
    muiGroupMinMax(obj, &group->content);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += group->content.MinWidth;
    mmi->MinHeight += group->content.MinHeight;
    mmi->DefWidth += group->content.DefWidth;
    mmi->DefHeight += group->content.DefHeight;
    // The minimum and default are added to what the superclass put in, but the maximum is set anew
    // from the content plus the group's own border. It is capped because content that is already
    // at MUI_MAXMAX would exceed the limit by that border.
    mmi->MaxWidth = std::min<LONG>(MUI_MAXMAX, group->content.MaxWidth + _subwidth(obj));
    mmi->MaxHeight = std::min<LONG>(MUI_MAXMAX, group->content.MaxHeight + _subheight(obj));
    return 0;
}

IPTR groupLayout(Object *obj)
{
    // The call reports the size the children really took up; a plain group has no use for it and
    // lays out within its inner box.
    LONG virtWidth, virtHeight;
    return muiGroupLayout(obj, _mwidth(obj), _mheight(obj), &virtWidth, &virtHeight) ? TRUE : FALSE;
}

IPTR groupDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    // A mere MADF_DRAWUPDATE concerns the group's own part and does not redraw the children.
    if (!(msg->flags & MADF_DRAWOBJECT))
        return 0;
    muiForEachChild(obj, [&](Object *child) {
        if (muiIsShown(child))
            muiDrawObject(child, MADF_DRAWOBJECT);
    });
    return 0;
}

IPTR groupInitChange(Object *obj)
{
    struct GroupInstance *group = muiGroup(obj);
    // Brackets nest, and only the outermost one clears the flag and tells the window. For Init,
    // Init, add, Exit, Exit the count runs 1, 2, 1, 0 and the window gets one begin and one end,
    // with the change reported.
    if (group->changeCount++ == 0) {
        group->changed = false;
        muiWindowChangeBegin(obj);
    }
    return 0;
}

IPTR groupExitChange(Object *obj, bool force)
{
    struct GroupInstance *group = muiGroup(obj);
    // An ExitChange without its InitChange is ignored; a negative count would keep the next
    // InitChange from being seen as the outermost.
    if (group->changeCount <= 0)
        return 0;
    if (--group->changeCount == 0)
        muiWindowChangeEnd(obj, group->changed || force);
    return 0;
}

// Sends the message unchanged to each child; the answer is the superclass's, and those of the
// children are dropped.
IPTR toChildren(struct IClass *cl, Object *obj, Msg msg, bool superFirst)
{
    IPTR result = superFirst ? DoSuperMethodA(cl, obj, msg) : 0;
    muiForEachChild(obj, [&](Object *child) { DoMethodA(child, msg); });
    if (!superFirst)
        result = DoSuperMethodA(cl, obj, msg);
    return result;
}

// Looks at the group itself first, then at its children in order. A child group answers in the
// same way, so the search goes depth first, and after the first hit no further child is asked.
IPTR groupFindUData(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR found = DoSuperMethodA(cl, obj, msg);
    muiForEachChild(obj, [&](Object *child) {
        if (!found)
            found = DoMethodA(child, msg);
    });
    return found;
}

// Serves both connecting and disconnecting. The superclass must go first, so that the children
// find the group's new state when they are connected to it again; in both cases their parent
// remains this group.
IPTR groupConnect(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR result = DoSuperMethodA(cl, obj, msg);
    // The children stay members; they learn the group's new application and window.
    muiForEachChild(obj, [&](Object *child) { DoMethod(child, MUIM_ConnectParent, obj); });
    return result;
}

} // namespace

// Null for an object that is no group and for a group without an array, whose order is then that
// of its list. The array belongs to the group and is deleted by the next change of its children,
// so the pointer must not be kept across one.
const std::vector<Object *> *muiChildOrder(Object *obj)
{
    return muiIsKind(obj, MUI_NF_GROUP) ? muiGroup(obj)->order : nullptr;
}

ULONG muiChildChanges(Object *obj)
{
    return muiIsKind(obj, MUI_NF_GROUP) ? muiGroup(obj)->listChanges : 0;
}

struct List *muiChildList(Object *obj)
{
    return muiIsKind(obj, MUI_NF_GROUP) ? &muiGroup(obj)->children : nullptr;
}

IPTR muiGroupDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    // For OM_NEW obj is not yet an object of this class, so groupNew works on what the superclass
    // returns and does not touch instance data through obj.
    case OM_NEW:
        return groupNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return groupDispose(cl, obj, msg);
    case OM_SET:
        return groupSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return groupGet(cl, obj, (struct opGet *)msg);
    case OM_ADDMEMBER:
    case MUIM_Family_AddTail:
        // The Family methods carry the object right after the method ID, as opMember does, so one
        // cast serves both forms.
        return groupAdd(obj, ((struct opMember *)msg)->opam_Object, false);
    case MUIM_Family_AddHead:
        return groupAdd(obj, ((struct opMember *)msg)->opam_Object, true);
    case OM_REMMEMBER:
    case MUIM_Family_Remove:
        return groupRemove(obj, ((struct opMember *)msg)->opam_Object);
    case MUIM_Group_Sort:
        return groupSort(obj, (struct MUIP_Group_Sort *)msg);
    case MUIM_Family_GetChild: {
        struct MUIP_Family_GetChild *get = (struct MUIP_Family_GetChild *)msg;
        return (IPTR)muiListGetChild(&muiGroup(obj)->children, (LONG)(SIPTR)get->nr, get->ref);
    }
    case MUIM_Setup:
        return groupSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return groupCleanup(cl, obj, msg);
    case MUIM_Show:
        return groupShow(cl, obj, msg);
    case MUIM_Hide:
        return groupHide(cl, obj, msg);
    case MUIM_AskMinMax:
        return groupAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Layout:
        return groupLayout(obj);
    case MUIM_Draw:
        return groupDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_Group_InitChange:
        return groupInitChange(obj);
    case MUIM_Group_ExitChange:
        return groupExitChange(obj, false);
    case MUIM_Group_ExitChange2:
        return groupExitChange(obj,
            (((struct MUIP_Group_ExitChange2 *)msg)->flags & MUIV_Group_ExitChange2_Relayout) != 0);
    case MUIM_FindUData:
        return groupFindUData(cl, obj, msg);
    case MUIM_Export:
    case MUIM_Import:
        return toChildren(cl, obj, msg, false);
    case MUIM_ConnectParent:
    case MUIM_DisconnectParent:
        return groupConnect(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
