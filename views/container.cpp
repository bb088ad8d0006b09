// PhotoContainerClass: selection, mouse, sorting and the tiles' captions on top of the grid
// layout. The context menu and the view settings are in containermenu.cpp.
//
// Sections: helpers; attributes; selection and moves; scrolling and the point test; mouse;
// sorting and the selected locations; set-up, timer and removal; the class.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/exec/exec.h"
#include "service/service.h"
#include "views/container.h"
#include "views/containermenu.h"
#include "views/customclass.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

const LONG kShowMargin = 5;   // a tile scrolled into view keeps this far from the edge
const LONG kDragDistance = 4; // a drag starts once the pointer is further than this
const BYTE kEventPriority = 111;
const ULONG kTickMillis = 250;

// INST_DATA finds the data by the offset stored in cl, so cl has to be this class, as the
// dispatcher receives it. A subclass's pointer would lead to another part of the object.
struct PhotoContainerData *containerData(struct IClass *cl, Object *obj)
{
    return (struct PhotoContainerData *)INST_DATA(cl, obj);
}

// ---- Helpers -------------------------------------------------------------------------------

std::vector<Object *> childrenOf(Object *obj)
{
    // The children are copied out so that callers can index them, look both ways from a tile and
    // keep the old order while the group's list changes. A group without tiles gives an empty
    // vector.
    std::vector<Object *> children;
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    if (!list)
        return children;
    // NextObject keeps its place in this cursor and moves it on before it hands out a child; NULL
    // ends the walk.
    APTR state = list->lh_Head;
    while (Object *child = NextObject(&state))
        children.push_back(child);
    return children;
}

// The tile's Photo entity; NULL for an object without one (and for NULL).
struct Entity *entityOf(Object *tile)
{
    return (struct Entity *)xget(tile, MUIA_Photo_Entity);
}

// Gives an empty string rather than NULL, so the result can go straight to a %s.
CONST_STRPTR entityName(Object *tile)
{
    struct Entity *entity = entityOf(tile);
    return entity && entity->name ? entity->name : "";
}

// The cast brings back the sign that the unsigned IPTR hides: a tile scrolled above the view can
// have an edge of -5, and it has to compare as -5 and not as a huge number.
LONG attrLong(Object *obj, Tag attr)
{
    return (LONG)xget(obj, attr);
}

// ---- Attributes ----------------------------------------------------------------------------

IPTR containerNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // The context menu tag stands in front and TAG_MORE chains the caller's own list behind it, so
    // that list is neither copied nor changed.
    struct TagItem tags[] = {{MUIA_ContextMenu, TRUE}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    // During OM_NEW obj is not yet the new object. The instance data can be reached only through
    // what the superclass returns.
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made)
        return 0;
    struct PhotoContainerData *data = containerData(cl, made);
    data->scale = (LONG)GetTagData(MUIA_PhotoContainer_Scale, 100, msg->ops_AttrList);
    data->captionFlags = (LONG)GetTagData(MUIA_PhotoContainer_Captions, 0, msg->ops_AttrList);
    // This only records the mode. Tiles handed over at creation are not sorted here.
    data->sortMode = CONTAINER_SORT_NAME;
    return (IPTR)made;
}

// A caption change makes every tile's height change: the parent and the container lay out again
// once the tiles have it.
IPTR setCaptions(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // Both groups are held in InitChange while the superclass passes the new flags to the tiles.
    // Without the brackets a layout could run with some tiles at the old height and some at the
    // new one.
    Object *parent = _parent(obj);
    DoMethod(parent, MUIM_Group_InitChange);
    DoMethod(obj, MUIM_Group_InitChange);
    IPTR result = DoSuperMethodA(cl, obj, (Msg)msg);
    DoMethod(parent, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
    DoMethod(obj, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
    return result;
}

// Takes this class's attributes out of the list one by one, and calls the superclass once at the
// end if a tag is left that concerns it. A list that holds nothing but the active tile therefore
// ends here with 0.
IPTR containerSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    bool forward = false, captions = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        LONG value = (LONG)tag->ti_Data;
        switch (tag->ti_Tag) {
        case MUIA_PhotoContainer_Active:
            data->activeTile = (Object *)tag->ti_Data;
            break;
        case MUIA_PhotoContainer_Scale:
            // An unchanged scale is masked, so the superclass does not see it when another tag
            // sends the list on.
            if (value != data->scale)
                data->scale = value;
            else
                tag->ti_Tag = TAG_IGNORE;
            break;
        case MUIA_PhotoContainer_SortMode:
            if (value != data->sortMode) {
                // The mode is stored before the sort starts, so a get during the sort answers the
                // new one. A MUIM_PhotoContainer_Sort sent directly takes its mode from the
                // message and leaves this field as it was.
                data->sortMode = value;
                DoMethod(obj, MUIM_PhotoContainer_Sort, (IPTR)(SIPTR)value);
            }
            break;
        case MUIA_PhotoContainer_Captions:
            if (value != data->captionFlags) {
                data->captionFlags = value;
                // The group passes the tiles' own attribute on to every tile.
                tag->ti_Tag = MUIA_Photo_Captions;
                forward = captions = true;
            }
            break;
        default:
            forward = true;
            break;
        }
    }
    if (!forward)
        return 0;
    return captions ? setCaptions(cl, obj, msg) : DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR containerGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_PhotoContainer_Active:
        *msg->opg_Storage = (IPTR)data->activeTile;
        // TRUE tells the asker that the attribute is known and the storage filled; the superclass
        // is not asked for these four.
        return TRUE;
    case MUIA_PhotoContainer_Scale:
        *msg->opg_Storage = (IPTR)(SIPTR)data->scale;
        return TRUE;
    case MUIA_PhotoContainer_SortMode:
        *msg->opg_Storage = (IPTR)(SIPTR)data->sortMode;
        return TRUE;
    case MUIA_PhotoContainer_Captions:
        *msg->opg_Storage = (IPTR)(SIPTR)data->captionFlags;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// ---- Selection and moves -------------------------------------------------------------------

// The tile a move leads to from the active one, or NULL.
Object *moveTarget(const std::vector<Object *> &children, Object *active, LONG direction)
{
    // Stays -1 when the active tile is not among the children, and then no move leads anywhere.
    LONG at = -1;
    for (size_t i = 0; i < children.size(); i++)
        if (children[i] == active)
            at = (LONG)i;
    if (at < 0)
        return nullptr;
    LONG count = (LONG)children.size();
    LONG left = attrLong(active, MUIA_LeftEdge);
    switch (direction) {
    case 1:
        return at + 1 < count ? children[at + 1] : nullptr;
    case -1:
        return at > 0 ? children[at - 1] : nullptr;
    case 2:
        // Down is the next later tile with the same left edge, so the column comes from the
        // finished layout and not from a count of columns. With seven tiles in three columns, tile
        // 3 leads to tile 6, while tile 4 finds no match in tiles 5 and 6 and stays.
        for (LONG i = at + 1; i < count; i++)
            if (attrLong(children[i], MUIA_LeftEdge) == left)
                return children[i];
        return nullptr;
    default:
        // Up searches backwards in the same way. containerSelect passes no direction but 1, -1, 2
        // and -2, so this branch stands for -2.
        for (LONG i = at - 1; i >= 0; i--)
            if (attrLong(children[i], MUIA_LeftEdge) == left)
                return children[i];
        return nullptr;
    }
}

void moveActive(Object *obj, struct PhotoContainerData *data, LONG direction)
{
    std::vector<Object *> children = childrenOf(obj);
    Object *target = nullptr;
    // With no active tile any direction starts at the first tile.
    if (!data->activeTile)
        target = children.empty() ? nullptr : children.front();
    else
        target = moveTarget(children, data->activeTile, direction);
    // At the edge of the grid the move ends here, and a multiple selection stays as it is.
    if (!target)
        return;
    // The target is selected with notification, and before the select below, which works with
    // MUIA_NoNotify. That select then finds the target done and just drops the others silently.
    // MUIA_Group_Forward FALSE keeps the attributes from going on to the tile's own children.
    SetAttrs(target, MUIA_Group_Forward, FALSE, MUIA_Selected, TRUE, TAG_DONE);
    if (target != data->activeTile) {
        data->activeTile = target;
        DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_ONLY, target, target);
    }
}

// Decides for one tile: in says whether it lies in the range, selected what it is now. An unknown
// mode changes nothing.
bool newSelection(LONG mode, bool in, bool selected)
{
    switch (mode) {
    case CONTAINER_SELECT_ONLY:
        return in;
    case CONTAINER_SELECT_ADD:
        return in || selected;
    case CONTAINER_SELECT_REMOVE:
        return !in && selected;
    case CONTAINER_SELECT_TOGGLE:
        return in ? !selected : selected;
    default:
        return selected;
    }
}

IPTR containerSelect(struct IClass *cl, Object *obj, struct MUIP_PhotoContainer_Select *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    LONG mode = (LONG)msg->mode;
    SIPTR move = (SIPTR)msg->first;
    // The first field carries either a tile or a small move number, and no object lies at such an
    // address. The check is limited to CONTAINER_SELECT_ONLY; in another mode a 1 would be looked
    // up as a tile and not found. moveActive sends this method again with a real tile, so it does
    // not come back into this branch.
    if (mode == CONTAINER_SELECT_ONLY && (move == 1 || move == -1 || move == 2 || move == -2)) {
        moveActive(obj, data, (LONG)move);
        // The active tile is answered even when the move led nowhere, so a caller has to compare
        // it with the earlier one to see a change.
        return (IPTR)data->activeTile;
    }
    std::vector<Object *> children = childrenOf(obj);
    if (children.empty())
        return 0;
    Object *first = (Object *)msg->first, *last = msg->last;
    // A NULL first replaces last as well, whatever the caller put there.
    if (!first) {
        first = children.front();
        last = children.back();
    }
    // Both ends are looked up before any tile is touched, so a wrong end cannot leave a selection
    // half changed.
    LONG from = -1, to = -1;
    for (size_t i = 0; i < children.size(); i++) {
        if (children[i] == first)
            from = (LONG)i;
        if (children[i] == last)
            to = (LONG)i;
    }
    if (from < 0 || to < 0) {
        kprintf("**** [LX]:Specified nonexisting children:0x%x:%s, 0x%x,%s ******\n",
            (unsigned)(IPTR)first, entityName(first), (unsigned)(IPTR)last, entityName(last));
        DumpTaskState(FindTask(nullptr));
        return 0;
    }
    // The ends may come in either order: first at 5 and last at 2 give lo 2 and hi 5, so tiles 2,
    // 3, 4 and 5 are in the range.
    LONG lo = from < to ? from : to, hi = from < to ? to : from;
    for (LONG i = 0; i < (LONG)children.size(); i++) {
        bool selected = xget(children[i], MUIA_Selected) != 0;
        bool now = newSelection(mode, i >= lo && i <= hi, selected);
        // Tiles that keep their state are left alone, which spares them a redraw. MUIA_NoNotify
        // means that notifications on MUIA_Selected do not fire for changes made here.
        if (now != selected)
            SetAttrs(children[i], MUIA_NoNotify, TRUE, MUIA_Selected, now, TAG_DONE);
    }
    return 0;
}

// ---- Scrolling and the point test ----------------------------------------------------------

IPTR containerShowChild(Object *obj, Object *tile)
{
    if (!tile)
        return 0;
    // top and bottom are rows of the view, counted from the container's own top edge. With scroll
    // 100, container edge 20 and height 300, a tile at 380 that is 90 high has top 260 and bottom
    // 350. That is 55 past 295, so the view scrolls to 155. A tile at 110 has top -10, which gives
    // -15 and a scroll of 85.
    LONG scroll = attrLong(obj, MUIA_Virtgroup_Top);
    LONG top = attrLong(tile, MUIA_Thumbnail_Top) - scroll - attrLong(obj, MUIA_TopEdge);
    LONG bottom = top + attrLong(tile, MUIA_Height);
    LONG height = attrLong(obj, MUIA_Height);
    // A tile taller than the view shows its bottom.
    LONG delta = bottom > height - kShowMargin ? bottom - (height - kShowMargin)
        : top >= kShowMargin                   ? 0
                                               : top - kShowMargin;
    // MUIA_Group_Forward FALSE keeps the scroll position with the container instead of passing it
    // on to the tiles.
    if (delta)
        SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, scroll + delta, TAG_DONE);
    return 0;
}

// The first tile whose box holds the point strictly inside: its first row and column do not
// count.
Object *childAt(Object *obj, LONG x, LONG y)
{
    // The point is in window coordinates while MUIA_Thumbnail_Top does not count the scrolling, so
    // the scroll is taken off each tile's top. Left edges are used as they are.
    LONG scroll = attrLong(obj, MUIA_Virtgroup_Top);
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *child = NextObject(&state)) {
        LONG top = attrLong(child, MUIA_Thumbnail_Top) - scroll;
        LONG h = attrLong(child, MUIA_Height);
        LONG left = attrLong(child, MUIA_LeftEdge);
        LONG w = attrLong(child, MUIA_Width);
        // A tile at left 10 with width 100 answers for columns 11 to 109. A point in a gap between
        // tiles falls through to NULL.
        if (top < y && y < top + h && left < x && x < left + w)
            return child;
    }
    return nullptr;
}

// ---- Mouse ---------------------------------------------------------------------------------

// Moves join the handler's events while a drag is armed; the node is taken out to change them.
void watchMoves(Object *obj, struct PhotoContainerData *data, bool watch)
{
    Object *window = _win(obj);
    ULONG events = data->eventNode.ehn_Events & ~(ULONG)IDCMP_MOUSEMOVE;
    if (watch)
        events |= IDCMP_MOUSEMOVE;
    // When the mask would stay the same, the handler is not taken out and added again. The release
    // of a button calls this whether or not moves were being watched.
    if (events == data->eventNode.ehn_Events)
        return;
    // The node has to be in the window's list at this point, which holds between containerSetup
    // and containerCleanup.
    DoMethod(window, MUIM_Window_RemEventHandler, &data->eventNode);
    data->eventNode.ehn_Events = events;
    DoMethod(window, MUIM_Window_AddEventHandler, &data->eventNode);
}

void disarm(Object *obj, struct PhotoContainerData *data)
{
    data->pressX = data->pressY = -1;
    watchMoves(obj, data, false);
}

void pressTile(
    Object *obj, struct PhotoContainerData *data, Object *tile, LONG x, LONG y, UWORD qualifier)
{
    // The press position is kept for two uses in moveWhileArmed: the distance that starts a drag,
    // and the spot at which the tile was grabbed.
    data->pressX = x;
    data->pressY = y;
    watchMoves(obj, data, true);
    bool shift = (qualifier & (IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT)) != 0;
    bool control = (qualifier & IEQUALIFIER_CONTROL) != 0;
    if (shift) {
        // Without an active tile the range is the whole container.
        DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_ADD, data->activeTile, tile);
        // The clicked tile becomes the start of the next range: with tile 2 active, a shift click
        // on 5 adds 2 to 5, and another on 8 then adds 5 to 8.
        data->activeTile = tile;
    }
    // With shift and control held together both steps run. The range is added first and then the
    // clicked tile is flipped, so it ends up not selected while the rest of the range is.
    if (control) {
        DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_TOGGLE, tile, tile);
        data->activeTile = tile;
    }
    if (!shift && !control) {
        // A plain press reduces the selection at once, so a drag that follows from it starts with
        // just this tile selected.
        DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_ONLY, tile, tile);
        data->activeTile = tile;
    }
}

// Answers TRUE when the move started the drag.
bool moveWhileArmed(Object *obj, struct PhotoContainerData *data, LONG x, LONG y)
{
    // The IDCMP_MOUSEMOVE bit is the mark of an armed drag. The active tile is checked too,
    // because the pressed tile may have been removed since, which clears it.
    Object *active = data->activeTile;
    if (!(data->eventNode.ehn_Events & IDCMP_MOUSEMOVE) || !active)
        return false;
    // Each axis is measured on its own. From a press at 100,100 a move to 104,104 still waits, and
    // one to 105,100 starts the drag.
    if (abs(x - data->pressX) <= kDragDistance && abs(y - data->pressY) <= kDragDistance)
        return false;
    // The grab point is worked out from the press and not from the present position, so the
    // dragged image does not jump by the distance already moved.
    LONG touchX = data->pressX - attrLong(active, MUIA_LeftEdge);
    LONG touchY = data->pressY - attrLong(active, MUIA_TopEdge);
    // The moves are switched off before the drag begins, so that a further move cannot start a
    // second one.
    watchMoves(obj, data, false);
    DoMethod(active, MUIM_DoDrag, (IPTR)(SIPTR)touchX, (IPTR)(SIPTR)touchY, 0);
    data->pressX = data->pressY = -1;
    return true;
}

IPTR containerHandleEvent(struct IClass *cl, Object *obj, struct MUIP_HandleEvent *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    if (!_isshown(obj))
        return 0;
    // Remembered so that the view scrolls once at the end, and only if the event has changed the
    // active tile.
    Object *before = data->activeTile;
    struct IntuiMessage *im = msg->imsg;
    if (im && !xget(obj, MUIA_Disabled)) {
        LONG x = im->MouseX, y = im->MouseY;
        if (x < _mleft(obj) || x > _mright(obj) || y < _mtop(obj) || y > _mbottom(obj))
            return 0;
        if (im->Class == IDCMP_MOUSEBUTTONS && im->Code == SELECTUP) {
            disarm(obj, data);
        } else if (im->Class == IDCMP_MOUSEBUTTONS && im->Code == SELECTDOWN) {
            if (Object *tile = childAt(obj, x, y))
                pressTile(obj, data, tile, x, y, im->Qualifier);
        } else if (im->Class == IDCMP_MOUSEMOVE) {
            // Only the move that starts a drag is eaten. The other events, clicks included, return
            // 0 and go on to further handlers.
            if (moveWhileArmed(obj, data, x, y))
                return MUI_EventHandlerRC_Eat;
        }
    }
    if (data->activeTile != before)
        DoMethod(obj, MUIM_PhotoContainer_ShowChild, data->activeTile);
    return 0;
}

IPTR containerDragQuery(Object *obj, struct MUIP_DragQuery *msg)
{
    // GetAttr serves as a test of kind: an object that knows MUIA_Thumbnail_Top counts as a tile,
    // and the value itself is not used. A tile whose parent is this container is refused, so it
    // cannot be dropped where it already is.
    IPTR top = 0;
    if (xget(obj, MUIA_Dropable) && msg->obj && GetAttr(MUIA_Thumbnail_Top, msg->obj, &top)
        && _parent(msg->obj) != obj)
        return MUIV_DragQuery_Accept;
    return MUIV_DragQuery_Refuse;
}

// ---- Sorting and the selected locations ----------------------------------------------------

// The tile's entity is read once, when the node is made, and a name sort keeps the name's key
// in the node: most comparisons of a sort of thousands of tiles then touch neither the tiles
// nor their entities, only the nodes, which lie close together.
struct SortNode {
    // Has to stay the first member: the compare functions and containerSort cast a list node
    // straight to a SortNode.
    struct MinNode node;
    Object *tile;
    struct Entity *entity;
    struct PhotoNameKey key;
};

LONG byName(struct MinNode *a, struct MinNode *b)
{
    return photoCompareNameKeys(&((struct SortNode *)a)->key, &((struct SortNode *)b)->key);
}

LONG byDate(struct MinNode *a, struct MinNode *b)
{
    return photoCompareEntityDate(((struct SortNode *)a)->entity, ((struct SortNode *)b)->entity);
}

LONG byFileDate(struct MinNode *a, struct MinNode *b)
{
    return photoCompareEntityFileDate(
        ((struct SortNode *)a)->entity, ((struct SortNode *)b)->entity);
}

// The nodes of a sort, in one block where memory allows; else each node on its own.
struct SortNodes {
    std::vector<struct SortNode *> nodes; // NULL where memory was short
    struct SortNode *block = nullptr;
    SortNodes() = default;
    // A copy would own the same memory, and both destructors would free it.
    SortNodes(const SortNodes &) = delete;
    SortNodes &operator=(const SortNodes &) = delete;
    ~SortNodes()
    {
        // With a block, the entries of nodes point into it and must not be freed one by one.
        // Without it each entry has its own allocation, and FreeVec accepts the NULL ones.
        if (block)
            FreeVec(block);
        else
            for (struct SortNode *node : nodes)
                FreeVec(node);
    }
};

// The nodes of the children. Each step is a pass of its own over all the tiles, asking for
// what it reads some tiles ahead: the tiles, their entities and names lie apart in memory, and
// so the waits for many of them overlap.
void sortNodes(const std::vector<Object *> &children, LONG mode, SortNodes *out)
{
    const size_t ahead = 8;
    size_t count = children.size();
    std::vector<struct Entity *> entities(count, nullptr);
    for (size_t i = 0; i < count; i++) {
        // The bound keeps the look ahead inside the vector; the last eight tiles are read without
        // a hint. A prefetch does not fault on a bad address, so a child that is not a Photo may
        // be hinted too.
        if (i + ahead < count) {
            __builtin_prefetch(_OBJECT(children[i + ahead]));
            __builtin_prefetch(INST_DATA(photoGetClass(), children[i + ahead]));
        }
        entities[i] = entityOf(children[i]);
    }
    // For the other modes the names stay NULL, so the last pass has no name to fetch ahead and the
    // key is made from a NULL name.
    std::vector<CONST_STRPTR> names(count, nullptr);
    if (mode == CONTAINER_SORT_NAME)
        for (size_t i = 0; i < count; i++) {
            if (i + ahead < count && entities[i + ahead])
                __builtin_prefetch(&entities[i + ahead]->name);
            names[i] = entities[i] ? entities[i]->name : nullptr;
        }
    size_t total = count * sizeof(struct SortNode);
    // AllocVec takes a ULONG, and a larger total would be cut short and give a block too small for
    // the nodes. Above that limit, or when the allocation fails, the nodes are allocated singly.
    if (count > 0 && total <= 0xFFFFFFFFu)
        out->block = (struct SortNode *)AllocVec((ULONG)total, MEMF_ANY);
    for (size_t i = 0; i < count; i++) {
        if (i + ahead < count && names[i + ahead])
            __builtin_prefetch(names[i + ahead]);
        struct SortNode *node = out->block
            ? out->block + i
            : (struct SortNode *)AllocVec(sizeof(struct SortNode), MEMF_ANY);
        if (node) {
            // The memory comes uncleared, so each field that is read later is filled here; the
            // list links are written by AddTail.
            node->tile = children[i];
            node->entity = entities[i];
            photoNameKey(entities[i], names[i], &node->key);
        }
        // NULL is stored as well, so that nodes[i] goes with children[i]. containerSort relies on
        // the two having the same index.
        out->nodes.push_back(node);
    }
}

// The container hears of a tile leaving as it does at OM_REMMEMBER, and a subclass with it,
// though the tile stays a member.
void noteRemoval(struct PhotoContainerData *data, Object *obj, Object *tile)
{
    // The earlier value is put back afterwards, so a notice sent from within another removal does
    // not lose the outer one. While removing names this tile, containerRemove answers the notice
    // without taking the tile out.
    Object *outer = data->removing;
    data->removing = tile;
    DoMethod(obj, MUIM_PhotoContainer_Remove, tile);
    data->removing = outer;
    if (tile == data->activeTile)
        data->activeTile = nullptr;
}

// The tiles are taken out and put back in order in one step of the group: none leaves the
// group, so none is cleaned up, set up again, hidden or shown but by the one relayout.
IPTR containerSort(struct IClass *cl, Object *obj, LONG mode)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    // The window is asked for only between set-up and clean-up, when _win is valid. It sleeps
    // during the sort, so no input reaches the tiles halfway through.
    Object *window = data->isSetUp ? _win(obj) : nullptr;
    if (window)
        SetAttrs(window, MUIA_Window_Sleep, TRUE, TAG_DONE);
    DoMethod(obj, MUIM_Group_InitChange);
    std::vector<Object *> children = childrenOf(obj);
    // This has to outlive the sorted list, whose links lie in its nodes; its destructor frees them
    // when the method returns.
    SortNodes nodes;
    sortNodes(children, mode, &nodes);
    // A tile without a node stays where it is, before the sorted ones.
    std::vector<IPTR> order = {MUIM_Group_Sort};
    struct MinList sorted;
    InitList(&sorted);
    for (size_t i = 0; i < children.size(); i++) {
        struct SortNode *node = nodes.nodes[i];
        if (!node) {
            order.push_back((IPTR)children[i]);
            continue;
        }
        noteRemoval(data, obj, node->tile);
        AddTail((struct List *)&sorted, (struct Node *)&node->node);
    }
    // An unknown mode gives no compare function, and the tiles go back in the order they had.
    ListCompareFunction compare = mode == CONTAINER_SORT_NAME ? byName
        : mode == CONTAINER_SORT_DATE                         ? byDate
        : mode == CONTAINER_SORT_FILE_DATE                    ? byFileDate
                                                              : nullptr;
    if (compare)
        SortList(&sorted, compare);
    // RemHead empties the list from the front and answers NULL at its end.
    while (struct SortNode *node = (struct SortNode *)RemHead((struct List *)&sorted))
        order.push_back((IPTR)node->tile);
    // The vector is the message itself: for three tiles it holds MUIM_Group_Sort, the tiles in
    // their new order and this 0, which ends the list for the group.
    order.push_back(0);
    DoMethodA(obj, (Msg)order.data());
    DoMethod(obj, MUIM_Group_ExitChange);
    if (window)
        SetAttrs(window, MUIA_Window_Sleep, FALSE, TAG_DONE);
    return 0;
}

void freeLocations(STRPTR *locations)
{
    // Stops at the first NULL, so it also frees an array that was filled only in part; a NULL
    // array is accepted.
    for (STRPTR *at = locations; at && *at; at++)
        free(*at);
    free(locations);
}

IPTR containerGetSelected(Object *obj, struct MUIP_PhotoContainer_GetSelected *msg)
{
    // Cleared before anything can fail, so each early return leaves NULL with the caller.
    if (msg->result)
        *msg->result = nullptr;
    std::vector<Object *> selected;
    for (Object *child : childrenOf(obj))
        if (xget(child, MUIA_Selected))
            selected.push_back(child);
    if (selected.empty() || !msg->result)
        return (IPTR)selected.size();
    // The extra entry is the closing NULL. Since calloc clears the array, it is also properly
    // ended at any moment while it is being filled.
    STRPTR *locations = (STRPTR *)calloc(selected.size() + 1, sizeof(STRPTR));
    if (!locations)
        return 0;
    for (size_t i = 0; i < selected.size(); i++) {
        struct Entity *entity = entityOf(selected[i]);
        if (!entity)
            kprintf("[LX]: Bogus entry in PhotoContainer object.\n");
        // A photo without a location has nothing to copy: that fails like a copy would.
        locations[i] = entity && entity->location ? strdup(entity->location) : nullptr;
        // One missing copy gives up the whole answer: a shorter list would pass for the full
        // selection. The 0 is the same as for nothing selected.
        if (!locations[i]) {
            freeLocations(locations);
            return 0;
        }
    }
    *msg->result = locations;
    return (IPTR)selected.size();
}

// ---- Set-up, timer and removal -------------------------------------------------------------

IPTR containerAddTimer(Object *obj, struct PhotoContainerData *data)
{
    // The node may be in the application's list just once, so a second call does nothing. A call
    // before set-up does nothing either; containerSetup installs the timer itself.
    if (!data->isSetUp || data->timerInstalled || !_app(obj))
        return 0;
    data->timerNode.ihn_Object = obj;
    data->timerNode.ihn_Flags = MUIIHNF_TIMER;
    data->timerNode.ihn_Millis = kTickMillis;
    // MUI sends this method to the object at each interval. The dispatcher has no case for it, so
    // it passes to the superclass unless a subclass takes it.
    data->timerNode.ihn_Method = MUIM_PhotoContainer_Tick;
    DoMethod(_app(obj), MUIM_Application_AddInputHandler, &data->timerNode);
    data->timerInstalled = TRUE;
    return 0;
}

IPTR containerRemTimer(Object *obj, struct PhotoContainerData *data)
{
    // May be called at any time: a subclass can stop the tick early, and containerCleanup then
    // finds nothing left to remove.
    if (!data->timerInstalled)
        return 0;
    DoMethod(_app(obj), MUIM_Application_RemInputHandler, &data->timerNode);
    data->timerInstalled = FALSE;
    return 0;
}

IPTR containerSetup(struct IClass *cl, Object *obj, Msg msg)
{
    // The superclass goes first. When it fails, nothing has been added to the window or
    // application that would have to be taken out again.
    IPTR result = DoSuperMethodA(cl, obj, msg);
    if (!result)
        return 0;
    struct PhotoContainerData *data = containerData(cl, obj);
    // Set before containerAddTimer is called below, which installs nothing without it.
    data->isSetUp = TRUE;
    data->eventNode.ehn_Priority = kEventPriority;
    data->eventNode.ehn_Flags = 0;
    data->eventNode.ehn_Object = obj;
    // MUI calls the handler on the class named here, so events enter this class's dispatcher
    // directly.
    data->eventNode.ehn_Class = containerGetClass();
    // Moves are left out until a press on a tile asks for them, so plain pointer movement does not
    // wake the handler.
    data->eventNode.ehn_Events = IDCMP_RAWKEY | IDCMP_MOUSEBUTTONS;
    DoMethod(_win(obj), MUIM_Window_AddEventHandler, &data->eventNode);
    containerAddTimer(obj, data);
    return result;
}

IPTR containerCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    // The timer and the event node live in the instance data, and they are removed while _app and
    // _win are still valid, so before the superclass cleans up.
    containerRemTimer(obj, data);
    DoMethod(_win(obj), MUIM_Window_RemEventHandler, &data->eventNode);
    data->isSetUp = FALSE;
    MUI_DisposeObject(data->menuStrip);
    // Cleared because the object can be set up again, and an old pointer would then be taken for a
    // menu that still exists.
    data->menuStrip = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

// A subclass hears of every removal first. The removal it is told of is already under way, so
// this class's own answer to that notice removes nothing again.
IPTR containerRemMember(struct IClass *cl, Object *obj, struct opMember *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    Object *member = msg->opam_Object;
    Object *outer = data->removing;
    data->removing = member;
    DoMethod(obj, MUIM_PhotoContainer_Remove, member);
    data->removing = outer;
    IPTR result = DoSuperMethodA(cl, obj, (Msg)msg);
    // The active tile must be a member, or later moves and drags would use an object that has left
    // the container.
    if (member == data->activeTile)
        data->activeTile = nullptr;
    return result;
}

IPTR containerRemove(Object *obj, struct PhotoContainerData *data, Object *tile)
{
    // A removal asked for from outside does not match and goes on to OM_REMMEMBER.
    // containerRemMember then names the tile in removing and sends the notice, which ends here
    // with 0, and the superclass takes the tile out. Without this check the two methods would call
    // each other without end.
    if (tile && tile == data->removing)
        return 0;
    return DoMethod(obj, OM_REMMEMBER, tile);
}

// The superclass is given as a function, because LayClass is made at run time and its pointer is
// not known when this structure is initialised.
struct ViewClass containerClass = {"PhotoContainerClass", nullptr, layGetMcc,
    sizeof(struct PhotoContainerData), containerDispatcher, nullptr};

} // namespace

// ---- The class -----------------------------------------------------------------------------

IPTR containerDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return containerNew(cl, obj, (struct opSet *)msg);
    case OM_SET:
        return containerSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return containerGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return containerSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return containerCleanup(cl, obj, msg);
    case OM_REMMEMBER:
        return containerRemMember(cl, obj, (struct opMember *)msg);
    case MUIM_PhotoContainer_Remove:
    // MUI's own removal method also carries the object right after the method ID, so the same
    // message structure reads both.
    case MUIM_Family_Remove:
        return containerRemove(
            obj, containerData(cl, obj), ((struct MUIP_PhotoContainer_Tile *)msg)->tile);
    case MUIM_HandleEvent:
        return containerHandleEvent(cl, obj, (struct MUIP_HandleEvent *)msg);
    case MUIM_DragQuery:
        return containerDragQuery(obj, (struct MUIP_DragQuery *)msg);
    case MUIM_PhotoContainer_AddTimer:
        return containerAddTimer(obj, containerData(cl, obj));
    case MUIM_PhotoContainer_RemTimer:
        return containerRemTimer(obj, containerData(cl, obj));
    case MUIM_PhotoContainer_Select:
        return containerSelect(cl, obj, (struct MUIP_PhotoContainer_Select *)msg);
    case MUIM_PhotoContainer_ShowChild:
        return containerShowChild(obj, ((struct MUIP_PhotoContainer_Tile *)msg)->tile);
    case MUIM_PhotoContainer_ChildAt: {
        struct MUIP_PhotoContainer_ChildAt *at = (struct MUIP_PhotoContainer_ChildAt *)msg;
        // The coordinates travel as IPTR; going through SIPTR keeps a negative one negative.
        return (IPTR)childAt(obj, (LONG)(SIPTR)at->x, (LONG)(SIPTR)at->y);
    }
    case MUIM_PhotoContainer_GetSelected:
        return containerGetSelected(obj, (struct MUIP_PhotoContainer_GetSelected *)msg);
    case MUIM_PhotoContainer_Sort:
        return containerSort(cl, obj, (LONG)((struct MUIP_PhotoContainer_Sort *)msg)->mode);
    case MUIM_ContextMenuBuild:
        return containerContextMenuBuild(cl, obj, (struct MUIP_ContextMenuBuild *)msg);
    case MUIM_ContextMenuChoice:
        return containerContextMenuChoice(cl, obj, (struct MUIP_ContextMenuChoice *)msg);
    case MUIM_Export:
        return containerExport(cl, obj, (struct MUIP_Export *)msg);
    case MUIM_Import:
        return containerImport(cl, obj, (struct MUIP_Import *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

BOOL containerCreateClass(void)
{
    return viewClassCreate(&containerClass);
}

BOOL containerDeleteClass(void)
{
    return viewClassDelete(&containerClass);
}

struct IClass *containerGetClass(void)
{
    // containerSetup also uses this to name the class in its event handler node.
    return viewClassGet(&containerClass);
}

struct MUI_CustomClass *containerGetMcc(void)
{
    return containerClass.mcc;
}
