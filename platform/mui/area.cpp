// Area: every object that is drawn. Frames and inner spacing, backgrounds, fonts, the shown,
// disabled, selected and pressed states, the input mode, the cycle chain, sizes and the box.
#include <cstring>
#include <string>

#include "gadgets_private.h"

// Keeps the look, state and sizes that drawn objects have in common and answers the methods that
// set them up, measure, show and draw them. Creation reads the tags into AreaInstance; Setup then
// resolves what depends on the parent, the inherited font and background, so a parent has to be
// set up before its children. Sizes and drawing rest on the spacing worked out by
// computeSpacing(). Backgrounds are painted by sending the object methods, so a subclass can step
// in. Cleanup takes back the render info and the state flags that belong to one display.
const ULONG g_muiAreaDataSize = sizeof(struct AreaInstance);

namespace {

// Index order of the inner spacing arrays. innerTags in areaNew() and the inner values of
// FrameLook are read in this same order, so all three have to change together.
enum { INNER_LEFT, INNER_RIGHT, INNER_TOP, INNER_BOTTOM };

// The settings item of a toggle object: its selected state as a big-endian ULONG.
const IPTR kToggleItemSize = 4;

// Turns frame and inner spacing into the offsets and totals of the public data. With a border of 1
// and inner values 4, 4, 2, 2 the contents start 5 right and 3 down, and the object needs 10 more
// in width and 6 more in height than its contents.
void computeSpacing(struct AreaInstance *area)
{
    const FrameLook &look = muiFrameLook(area->frame);
    LONG inner[4];
    // A negative value means that the object gave none and the frame's own spacing applies; 0 is a
    // real choice and is kept.
    for (int i = 0; i < 4; i++)
        inner[i] = area->inner[i] >= 0 ? area->inner[i] : look.inner[i];
    area->pub.mad_AddLeft = look.border + inner[INNER_LEFT];
    area->pub.mad_AddTop = look.border + inner[INNER_TOP];
    // The border counts twice here, once for each side, while the offsets above include just the
    // left or top one.
    area->pub.mad_SubWidth = 2 * look.border + inner[INNER_LEFT] + inner[INNER_RIGHT];
    area->pub.mad_SubHeight = 2 * look.border + inner[INNER_TOP] + inner[INNER_BOTTOM];
}

// Stores the help as a private copy, so the caller's string need not outlive the call. Values 0
// and 1 are flags and are kept as they are; for a larger value shortHelp points into the copy,
// which this object owns until the next call or its disposal.
void setShortHelp(struct AreaInstance *area, IPTR value)
{
    delete area->shortHelpText;
    area->shortHelpText = nullptr;
    area->shortHelp = value;
    if (value > 1) {
        area->shortHelpText = new std::string((const char *)value);
        area->shortHelp = (IPTR)area->shortHelpText->c_str();
    }
}

// The superclass makes the object first, since the instance data exists only after that.
// Attributes missing from the tags get their defaults here.
IPTR areaNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    muiNotifyData(made)->mnd_Flags |= MUI_NF_AREA;
    struct AreaInstance *area = muiArea(made);
    struct TagItem *tags = msg->ops_AttrList;
    // Remembered apart from the value, because an explicit MUII_WindowBack would otherwise look
    // the same as the default, and Setup has to know whether to inherit from the parent.
    area->backgroundSet = FindTagItem(MUIA_Background, tags) != nullptr;
    area->background = (LONG)GetTagData(MUIA_Background, MUII_WindowBack, tags);
    area->frame = (LONG)GetTagData(MUIA_Frame, MUIV_Frame_None, tags);
    // The frame number later selects a FrameLook, so one outside the known range falls back to no
    // frame.
    if (area->frame < 0 || area->frame >= MUIV_Frame_Count)
        area->frame = MUIV_Frame_None;
    const Tag innerTags[4] = {MUIA_InnerLeft, MUIA_InnerRight, MUIA_InnerTop, MUIA_InnerBottom};
    // The default of -1 marks a side as not given; see computeSpacing().
    for (int i = 0; i < 4; i++)
        area->inner[i] = (LONG)GetTagData(innerTags[i], (IPTR)(SIPTR)-1, tags);
    area->fontSpec = GetTagData(MUIA_Font, MUIV_Font_Inherit, tags);
    area->fillArea = GetTagData(MUIA_FillArea, TRUE, tags) != 0;
    area->showMe = GetTagData(MUIA_ShowMe, TRUE, tags) != 0;
    area->disabled = GetTagData(MUIA_Disabled, FALSE, tags) != 0;
    area->selected = GetTagData(MUIA_Selected, FALSE, tags) != 0;
    area->showSelState = GetTagData(MUIA_ShowSelState, TRUE, tags) != 0;
    area->cycleChain = GetTagData(MUIA_CycleChain, FALSE, tags) != 0;
    area->customBackfill = GetTagData(MUIA_CustomBackfill, FALSE, tags) != 0;
    area->dropable = GetTagData(MUIA_Dropable, TRUE, tags) != 0;
    area->draggable = GetTagData(MUIA_Draggable, FALSE, tags) != 0;
    area->inputMode = (LONG)GetTagData(MUIA_InputMode, MUIV_InputMode_None, tags);
    area->controlChar = (ULONG)GetTagData(MUIA_ControlChar, 0, tags);
    area->contextMenu = GetTagData(MUIA_ContextMenu, 0, tags);
    // MUIA_Weight is the default for both directions and the specific tags win over it: Weight 50
    // with HorizWeight 200 gives 200 across and 50 down.
    LONG weight = (LONG)GetTagData(MUIA_Weight, 100, tags);
    area->horizWeight = (LONG)GetTagData(MUIA_HorizWeight, (IPTR)weight, tags);
    area->vertWeight = (LONG)GetTagData(MUIA_VertWeight, (IPTR)weight, tags);
    area->fixWidth = (LONG)GetTagData(MUIA_FixWidth, 0, tags);
    area->fixHeight = (LONG)GetTagData(MUIA_FixHeight, 0, tags);
    setShortHelp(area, GetTagData(MUIA_ShortHelp, 0, tags));
    // Gives the public spacing fields valid values before the first Setup, which computes them
    // again.
    computeSpacing(area);
    return (IPTR)made;
}

// The help text has to go before the superclass runs, because the instance data that points to it
// is released with the object.
IPTR areaDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct AreaInstance *area = muiArea(obj);
    delete area->shortHelpText;
    area->shortHelpText = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

// An object that is not shown just keeps its new state; the next full draw picks it up.
void redrawIfShown(Object *obj)
{
    if (muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
}

// Stores all the tags first and acts once at the end, so several changes in one call cause a
// single redraw or layout. Tags not listed are left to the superclass.
IPTR areaSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct AreaInstance *area = muiArea(obj);
    bool redraw = false, relayout = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        IPTR value = tag->ti_Data;
        switch (tag->ti_Tag) {
        case MUIA_Background:
            area->background = (LONG)value;
            area->backgroundSet = true;
            // Takes effect at once instead of waiting for the next Setup, which would otherwise be
            // the step that copies it.
            area->effectiveBackground = area->background;
            redraw = true;
            break;
        case MUIA_FillArea:
            area->fillArea = value != 0;
            break;
        case MUIA_ShowMe:
            // Comparing truth values keeps a repeated set from causing work: 1 followed by 5 is no
            // change, as both mean shown.
            if (area->showMe != (value != 0)) {
                area->showMe = value != 0;
                relayout = true;
            }
            break;
        case MUIA_Disabled:
            if (area->disabled != (value != 0)) {
                area->disabled = value != 0;
                redraw = true;
            }
            break;
        case MUIA_Selected:
            if (area->selected != (value != 0)) {
                area->selected = value != 0;
                redraw = true;
            }
            break;
        // Pressed is stored without a redraw; the visible pressed look of a button comes from
        // MUIA_Selected.
        case MUIA_Pressed:
            area->pressed = value != 0;
            break;
        case MUIA_CycleChain:
            area->cycleChain = value != 0;
            break;
        case MUIA_ControlChar:
            area->controlChar = (ULONG)value;
            break;
        case MUIA_ContextMenu:
            area->contextMenu = value;
            break;
        case MUIA_Dropable:
            area->dropable = value != 0;
            break;
        case MUIA_Draggable:
            area->draggable = value != 0;
            break;
        case MUIA_ShortHelp:
            setShortHelp(area, value);
            break;
        default:
            break;
        }
    }
    // Showing or hiding changes the room that the object takes, so the layout is asked for in
    // place of a plain redraw.
    if (relayout)
        muiRequestRelayout(obj);
    else if (redraw)
        redrawIfShown(obj);
    // The superclass comes last, so whatever it does with the tags finds the fields already
    // updated.
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// Answers from the fields and passes unknown attributes on. Signed values go through SIPTR, so a
// negative coordinate keeps its sign in the wider storage word.
IPTR areaGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct AreaInstance *area = muiArea(obj);
    struct MUI_AreaData *pub = &area->pub;
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_Background:
        *store = (IPTR)(SIPTR)area->background;
        return TRUE;
    // Before the first Setup there is no resolved font yet, so the font is looked up from the
    // specification.
    case MUIA_Font:
        *store = (IPTR)(pub->mad_Font ? pub->mad_Font : muiFont(area->fontSpec));
        return TRUE;
    case MUIA_ShowMe:
        *store = area->showMe;
        return TRUE;
    case MUIA_Disabled:
        *store = area->disabled;
        return TRUE;
    case MUIA_Selected:
        *store = area->selected;
        return TRUE;
    case MUIA_Pressed:
        *store = area->pressed;
        return TRUE;
    case MUIA_CycleChain:
        *store = area->cycleChain;
        return TRUE;
    case MUIA_ControlChar:
        *store = area->controlChar;
        return TRUE;
    case MUIA_ContextMenu:
        *store = area->contextMenu;
        return TRUE;
    case MUIA_Dropable:
        *store = area->dropable;
        return TRUE;
    case MUIA_Draggable:
        *store = area->draggable;
        return TRUE;
    // For a text this is the pointer to the object's own copy, valid until the help is set again
    // or the object goes.
    case MUIA_ShortHelp:
        *store = area->shortHelp;
        return TRUE;
    case MUIA_LeftEdge:
        *store = (IPTR)(SIPTR)_left(obj);
        return TRUE;
    case MUIA_TopEdge:
        *store = (IPTR)(SIPTR)_top(obj);
        return TRUE;
    case MUIA_Width:
        *store = (IPTR)(SIPTR)pub->mad_Width;
        return TRUE;
    case MUIA_Height:
        *store = (IPTR)(SIPTR)pub->mad_Height;
        return TRUE;
    case MUIA_RightEdge:
        *store = (IPTR)(SIPTR)_right(obj);
        return TRUE;
    case MUIA_BottomEdge:
        *store = (IPTR)(SIPTR)_bottom(obj);
        return TRUE;
    case MUIA_InputMode:
        *store = (IPTR)(SIPTR)area->inputMode;
        return TRUE;
    case MUIA_Frame:
        *store = (IPTR)(SIPTR)area->frame;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Ties the object to a display. The parent's font and background are used as already resolved, so
// inheritance passes down one level at a time from the outermost object.
IPTR areaSetup(Object *obj, struct MUIP_Setup *msg)
{
    struct AreaInstance *area = muiArea(obj);
    Object *parent = _parent(obj);
    // A parent without render info has not been set up, so its font and effective background
    // cannot be relied on and the defaults are used.
    bool parentIsArea = muiIsArea(parent) && muiAreaData(parent)->mad_RenderInfo;
    area->pub.mad_RenderInfo = msg->RenderInfo;
    if (area->fontSpec == (IPTR)MUIV_Font_Inherit && parentIsArea)
        area->pub.mad_Font = muiAreaData(parent)->mad_Font;
    else
        area->pub.mad_Font = muiFont(area->fontSpec);
    // An inherited colour goes into effectiveBackground and leaves background as it was, so a
    // later Setup below another parent can inherit anew.
    if (area->backgroundSet)
        area->effectiveBackground = area->background;
    else
        area->effectiveBackground
            = parentIsArea ? muiArea(parent)->effectiveBackground : (LONG)MUII_WindowBack;
    // Repeated here so that the frame look is read afresh for this display.
    computeSpacing(area);
    area->pub.mad_Flags |= MADF_SETUP;
    return TRUE;
}

// The modules that may still refer to the object are told while the render info is in place, since
// _win() finds the window through it.
IPTR areaCleanup(Object *obj)
{
    struct AreaInstance *area = muiArea(obj);
    muiGadgetsObjectLeaves(obj);
    if (_win(obj))
        muiWindowForget(_win(obj), obj);
    area->pub.mad_RenderInfo = nullptr;
    // SHOWN is cleared as well, so the object does not count as shown even if no Hide came before.
    area->pub.mad_Flags &= ~(MADF_SETUP | MADF_SHOWN);
    return 0;
}

// Reports the spacing alone, with no upper limit. A subclass calls this first and adds the size of
// its contents, as Cycle does.
IPTR areaAskMinMax(Object *obj, struct MUIP_AskMinMax *msg)
{
    struct MUI_AreaData *pub = muiAreaData(obj);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth = mmi->DefWidth = pub->mad_SubWidth;
    mmi->MinHeight = mmi->DefHeight = pub->mad_SubHeight;
    mmi->MaxWidth = mmi->MaxHeight = MUI_MAXMAX;
    return 0;
}

// Paints background and frame for a full draw. With MADF_DRAWUPDATE alone nothing happens here, so
// a subclass then draws over what is on screen.
IPTR areaDraw(Object *obj, struct MUIP_Draw *msg)
{
    if (!(msg->flags & MADF_DRAWOBJECT) || !_renderinfo(obj))
        return 0;
    struct AreaInstance *area = muiArea(obj);
    const FrameLook &look = muiFrameLook(area->frame);
    LONG b = look.border;
    LONG left = _left(obj) + b, top = _top(obj) + b;
    LONG width = _width(obj) - 2 * b, height = _height(obj) - 2 * b;
    // The frame's border is left out of the fill; muiDrawFrame() paints it afterwards.
    if (area->fillArea) {
        DoMethod(obj, MUIM_DrawBackground, left, top, width, height, 0, 0, 0);
    } else {
        // The object paints its inner box itself; the spacing around it is still ours.
        LONG ml = _mleft(obj), mt = _mtop(obj), mr = _mright(obj), mb = _mbottom(obj);
        // Last pixel inside the border, inclusive. With the left edge at 10, a width of 100 and a
        // border of 1, the area runs from 11 to 108.
        LONG right = left + width - 1, bottom = top + height - 1;
        if (mt > top)
            DoMethod(obj, MUIM_DrawBackground, left, top, width, mt - top, 0, 0, 0);
        if (mb < bottom)
            DoMethod(obj, MUIM_DrawBackground, left, mb + 1, width, bottom - mb, 0, 0, 0);
        // The side strips cover just the height of the inner box, as the two strips above span the
        // full width. With left at 11 and the inner box starting at 15, this one is 4 wide.
        if (ml > left)
            DoMethod(obj, MUIM_DrawBackground, left, mt, ml - left, mb - mt + 1, 0, 0, 0);
        if (mr < right)
            DoMethod(obj, MUIM_DrawBackground, mr + 1, mt, right - mr, mb - mt + 1, 0, 0, 0);
    }
    muiDrawFrame(obj);
    return 0;
}

// An empty or negative size paints nothing, so callers need not test their strips.
IPTR areaDrawBackground(Object *obj, struct MUIP_DrawBackground *msg)
{
    LONG left = (LONG)msg->left, top = (LONG)msg->top;
    LONG width = (LONG)msg->width, height = (LONG)msg->height;
    if (width <= 0 || height <= 0)
        return 0;
    // MUIM_Backfill takes inclusive corners instead of a size: left 10 and width 5 become 10 and
    // 14. Sending it to the object lets a subclass paint its own pattern.
    if (muiArea(obj)->customBackfill)
        return DoMethod(obj, MUIM_Backfill, left, top, left + width - 1, top + height - 1,
            msg->xoffset, msg->yoffset);
    muiPaintBackground(obj, left, top, width, height);
    return 0;
}

// The fallback when no subclass handles the method: the normal background, without regard to the
// offsets.
IPTR areaBackfill(Object *obj, struct MUIP_Backfill *msg)
{
    LONG left = (LONG)msg->left, top = (LONG)msg->top;
    LONG right = (LONG)msg->right, bottom = (LONG)msg->bottom;
    if (right >= left && bottom >= top)
        muiPaintBackground(obj, left, top, right - left + 1, bottom - top + 1);
    return 0;
}

Object *dataspaceOf(Msg msg)
{
    return ((struct MUIP_Export *)msg)->dataspace;
}

// Saves the selected state of toggle objects that have an object ID; without an ID there is no key
// to store it under.
IPTR areaExport(Object *obj, Msg msg)
{
    struct AreaInstance *area = muiArea(obj);
    ULONG id = muiNotifyData(obj)->mnd_ObjectID;
    if (!id || area->inputMode != MUIV_InputMode_Toggle || !dataspaceOf(msg))
        return 0;
    UBYTE item[kToggleItemSize] = {0, 0, 0, (UBYTE)(area->selected ? 1 : 0)};
    DoMethod(dataspaceOf(msg), MUIM_Dataspace_Add, item, kToggleItemSize, id);
    return 0;
}

// The counterpart of areaExport(), with the same conditions. If no item is stored under the ID,
// the present state stays.
IPTR areaImport(Object *obj, Msg msg)
{
    struct AreaInstance *area = muiArea(obj);
    ULONG id = muiNotifyData(obj)->mnd_ObjectID;
    if (!id || area->inputMode != MUIV_InputMode_Toggle || !dataspaceOf(msg))
        return 0;
    const UBYTE *item = (const UBYTE *)DoMethod(dataspaceOf(msg), MUIM_Dataspace_Find, id);
    // Goes through OM_SET so that a shown object is redrawn, with notification off so that loading
    // settings does not look like a user's click.
    if (item)
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_Selected, item[3] ? TRUE : FALSE);
    return 0;
}

// The strip given as MUIA_ContextMenu; TRUE and other values offer none of their own.
IPTR areaContextMenu(Object *obj)
{
    IPTR menu = muiArea(obj)->contextMenu;
    // The size test comes first, because a small value such as TRUE is no object and must not be
    // examined as one.
    return menu > 1000 && muiIsInstance((Object *)menu, g_muiMenustripClass) ? menu : 0;
}

} // namespace

// Methods answered here do not reach the superclass unless their handler passes them on. The plain
// results are defaults for subclasses to replace.
IPTR muiAreaDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return areaNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return areaDispose(cl, obj, msg);
    case OM_SET:
        return areaSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return areaGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return areaSetup(obj, (struct MUIP_Setup *)msg);
    case MUIM_Cleanup:
        return areaCleanup(obj);
    case MUIM_AskMinMax:
        return areaAskMinMax(obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Show:
        muiAreaData(obj)->mad_Flags |= MADF_SHOWN;
        return TRUE;
    case MUIM_Hide:
        muiAreaData(obj)->mad_Flags &= ~MADF_SHOWN;
        return 0;
    case MUIM_Draw:
        return areaDraw(obj, (struct MUIP_Draw *)msg);
    case MUIM_DrawBackground:
        return areaDrawBackground(obj, (struct MUIP_DrawBackground *)msg);
    case MUIM_Backfill:
        return areaBackfill(obj, (struct MUIP_Backfill *)msg);
    // The answer packs two sizes in one word; Cycle takes the width from the low 16 bits.
    case MUIM_TextDim:
        return muiTextDim(obj, (struct MUIP_TextDim *)msg);
    case MUIM_Text:
        return muiTextDraw(obj, (struct MUIP_Text *)msg);
    case MUIM_Layout:
        return TRUE;
    // 0 means that the event was not used, so it is not eaten here.
    case MUIM_HandleEvent:
    case MUIM_GoActive:
    case MUIM_GoInactive:
        return 0;
    case MUIM_Export:
        return areaExport(obj, msg);
    case MUIM_Import:
        return areaImport(obj, msg);
    case MUIM_ContextMenuBuild:
        return areaContextMenu(obj);
    case MUIM_CreateShortHelp:
        return muiArea(obj)->shortHelp;
    case MUIM_DoDrag:
        return muiAreaDoDrag(obj, (struct MUIP_DoDrag *)msg);
    case MUIM_CreateDragImage:
        return muiAreaCreateDragImage(obj, (struct MUIP_DoDrag *)msg);
    case MUIM_DeleteDragImage:
        return muiAreaDeleteDragImage(obj, (struct MUIP_DeleteDragImage *)msg);
    // Drops are refused unless a subclass answers otherwise, whatever MUIA_Dropable says.
    case MUIM_DragQuery:
        return MUIV_DragQuery_Refuse;
    // Nothing to release for DeleteShortHelp: the text handed out by CreateShortHelp still belongs
    // to the object.
    case MUIM_ContextMenuChoice:
    case MUIM_DeleteShortHelp:
    case MUIM_DragBegin:
    case MUIM_DragReport:
    case MUIM_DragDrop:
    case MUIM_DragFinish:
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR muiRectangleDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // A space: Area's sizes (frame only, free to stretch) and background.
    return DoSuperMethodA(cl, obj, msg);
}
