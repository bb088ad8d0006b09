// Cycle: a button showing one of its entries. A click moves to the next entry (Shift: the one
// before); held down past the pop-up delay it opens a list of all entries below itself, and the
// entry under the pointer at the release is chosen. Keys while active: Return, Space and Down
// the next entry, Up the one before.
#include <algorithm>
#include <memory>
#include <new>

#include "gadgets_private.h"

namespace {

// Shows one entry of a list and lets the user step through it or pick from a pop-up. A press marks
// the button and starts a timer; a release before it fires steps to the next entry, while a timer
// that still matches the press opens the list, which then handles the input itself. Both ways,
// like the keys, end in setting MUIA_Cycle_Active, where cycleSet() limits the value, redraws and
// passes it on. The pressed flag and the serial number decide which releases and timers still
// count.
const LONG kSymbolGap = 6; // between the cycle symbol, the separator and the label
const LONG kRowPad = 2;    // above and below each entry of the pop-up

// Declared ahead so that CycleInstance can own one; code that destroys the instance has to stand
// below the full class.
class CyclePopup;

// Milliseconds; 0 opens the list at the press itself, without a timer.
ULONG g_popupDelay = 300;

// Built by placement new in cycleNew() and destroyed by hand in the dispatcher, because the class
// system supplies raw memory and runs no C++ constructors.
struct CycleInstance {
    // The caller's array, ended by a null pointer. It is not copied, so the array and its strings
    // have to stay valid as long as the object uses them.
    STRPTR *entries = nullptr;
    LONG count = 0;
    // Within 0 to count - 1 when there are entries; otherwise whatever was given.
    LONG active = 0;
    bool pressed = false; // the left button went down on the gadget and is held
    IPTR serial = 0;      // of the pop-up timer that is waited for
    bool handlerAdded = false;
    struct MUI_EventHandlerNode handler = {};
    // Made at the first opening and then reused.
    std::unique_ptr<CyclePopup> popup;
};

CycleInstance *cycleData(Object *obj)
{
    return (CycleInstance *)INST_DATA(g_muiCycleClass, obj);
}

// Wraps an index around the ends of the list. The second addition and remainder deal with negative
// values: with 3 entries, -1 gives -1, then 2, and 3 gives 0.
void choose(Object *obj, LONG index)
{
    CycleInstance *c = cycleData(obj);
    if (c->count <= 0)
        return;
    index = ((index % c->count) + c->count) % c->count;
    SetAttrs(obj, MUIA_Cycle_Active, (IPTR)(SIPTR)index);
}

// The button's pressed look while the left button is held on it.
void setPressed(Object *obj, bool pressed)
{
    cycleData(obj)->pressed = pressed;
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_Selected, pressed ? TRUE : FALSE);
}

// Height of one pop-up row, used for painting, hit testing and the window size, which have to
// agree. A font 13 high gives 17.
LONG rowHeight(Object *obj)
{
    return (_font(obj) ? _font(obj)->tf_YSize : 13) + 2 * kRowPad;
}

class CyclePopup : public MuiPopup {
public:
    // The plain pointer back is enough, since the pop-up belongs to the instance data of that same
    // object.
    explicit CyclePopup(Object *cycle)
        : cycle_(cycle)
    { }
    LONG hover = -1;

protected:
    void paint(struct RastPort *rp) override
    {
        CycleInstance *c = cycleData(cycle_);
        muiPopupFrame(rp, width(), height(), muiBackgroundColour(MUII_PopupBack));
        LONG row = rowHeight(cycle_);
        struct TextFont *font = _font(cycle_);
        for (LONG i = 0; i < c->count; i++) {
            // Rows start at 1, below the frame line. With rows of 17, entry 2 starts at 35.
            LONG y = 1 + i * row;
            LONG pen = muiPens()[MPEN_TEXT];
            if (i == hover) {
                SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor,
                    muiPenColour(MPEN_FILL));
                RectFill(rp, 1, y, width() - 2, y + row - 1);
                pen = muiPens()[MPEN_SHINE];
            }
            // The entry shown now is marked in bold.
            muiTextRender(rp, font, pen, 4, y + kRowPad, width() - 8, c->entries[i], -1,
                i == c->active ? MUIX_B : nullptr);
        }
    }

    bool input(const struct IntuiMessage &im) override
    {
        CycleInstance *c = cycleData(cycle_);
        LONG row = rowHeight(cycle_);
        // Leaves out the frame lines above and below, so the division further down starts at the
        // first row.
        bool inside
            = im.MouseX >= 0 && im.MouseX < width() && im.MouseY >= 1 && im.MouseY < height() - 1;
        // With rows of 17, a pointer at y 18 is on entry 1. The minimum keeps the result on an
        // existing entry, and -1 stands for none.
        LONG at = inside ? std::min<LONG>(c->count - 1, (im.MouseY - 1) / row) : -1;
        switch (im.Class) {
        case IDCMP_MOUSEMOVE:
            setHover(at);
            return true;
        case IDCMP_MOUSEBUTTONS:
            if (im.Code == SELECTDOWN) {
                if (!inside) {
                    finish(-1); // a press elsewhere only closes the list
                    return true;
                }
                setHover(at);
                return true;
            }
            // Ends the press that opened the list: a release on an entry chooses it, one outside
            // closes the list without a choice.
            if (im.Code == SELECTUP) {
                finish(at);
                return true;
            }
            if (im.Code == MENUDOWN)
                finish(-1);
            return true;
        case IDCMP_RAWKEY:
            // The arrow keys stop at the ends instead of wrapping. From no row, -1, both lead to
            // entry 0, and Return with no row marked changes nothing.
            if (im.Code == RAWKEY_ESCAPE)
                finish(-1);
            else if (im.Code == RAWKEY_UP)
                setHover(std::max<LONG>(0, hover - 1));
            else if (im.Code == RAWKEY_DOWN)
                setHover(std::min<LONG>(c->count - 1, hover + 1));
            else if (im.Code == RAWKEY_RETURN || im.Code == RAWKEY_KP_ENTER)
                finish(hover);
            return true;
        default:
            return true;
        }
    }

private:
    // Repaints just when the row changes, as the pointer moves many times within one row.
    void setHover(LONG at)
    {
        if (at != hover) {
            hover = at;
            redraw();
        }
    }
    // Closes the list and then sets the entry; a negative index means no choice. Clearing the
    // pressed state also makes cycleHandleEvent() ignore a later release, which would otherwise
    // step one entry further.
    void finish(LONG index)
    {
        // Copied first, so nothing after close() reads a member of the pop-up.
        Object *cycle = cycle_;
        close();
        setPressed(cycle, false);
        if (index >= 0)
            SetAttrs(cycle, MUIA_Cycle_Active, (IPTR)(SIPTR)index);
    }
    Object *cycle_;
};

// Puts the list right below the button and as wide as it. Without entries, an open window or
// memory nothing opens, and the press can still end as a normal click.
void openPopup(Object *obj, CycleInstance *c)
{
    LONG left = 0, top = 0;
    if (c->count <= 0 || !muiOpenWindowOf(obj) || !muiWindowScreenPos(_win(obj), &left, &top))
        return;
    if (!c->popup)
        c->popup.reset(new (std::nothrow) CyclePopup(obj));
    if (!c->popup)
        return;
    // The mark starts on the present entry, so Return at once keeps it.
    c->popup->hover = c->active;
    c->popup->open(_win(obj), left + _left(obj), top + _bottom(obj) + 1, _width(obj),
        c->count * rowHeight(obj) + 2, true, "Cycle pop-up");
}

void closePopup(CycleInstance *c)
{
    if (c->popup)
        c->popup->close();
}

IPTR cycleNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    // Button defaults go in front of the caller's tags. As a lookup takes the first match, each
    // default is replaced by the caller's value here; otherwise it would hide that value behind
    // TAG_MORE.
    struct TagItem tags[] = {{MUIA_Frame, GetTagData(MUIA_Frame, (IPTR)MUIV_Frame_Button, given)},
        {MUIA_Background, GetTagData(MUIA_Background, (IPTR)MUII_ButtonBack, given)},
        {MUIA_Font, GetTagData(MUIA_Font, (IPTR)(SIPTR)MUIV_Font_Button, given)},
        {TAG_MORE, (IPTR)given}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
    if (!made)
        return 0;
    // Possible only now, since the instance memory comes with the object that the superclass made.
    CycleInstance *c = new (INST_DATA(cl, made)) CycleInstance();
    c->entries = (STRPTR *)GetTagData(MUIA_Cycle_Entries, 0, given);
    // Counted once; entries added to the array later are not noticed.
    while (c->entries && c->entries[c->count])
        c->count++;
    c->active = (LONG)GetTagData(MUIA_Cycle_Active, 0, given);
    if (c->count > 0)
        c->active = clampLong(c->active, 0, c->count - 1);
    return (IPTR)made;
}

// Limits the value instead of wrapping it: with 3 entries, 7 becomes 2 and -1 becomes 0. Stepping
// around the ends is left to choose().
IPTR cycleSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    CycleInstance *c = cycleData(obj);
    bool changed = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag != MUIA_Cycle_Active)
            continue;
        LONG value = (LONG)(SIPTR)tag->ti_Data;
        // Without entries the value is kept as given (a list that is still empty).
        if (c->count > 0)
            value = clampLong(value, 0, c->count - 1);
        // Written back into the tag, so the superclass receives the limited value and not the one
        // asked for.
        tag->ti_Data = (IPTR)(SIPTR)value;
        changed = changed || value != c->active;
        c->active = value;
    }
    if (changed && muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR cycleGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    CycleInstance *c = cycleData(obj);
    switch (msg->opg_AttrID) {
    case MUIA_Cycle_Active:
        *msg->opg_Storage = (IPTR)(SIPTR)c->active;
        return TRUE;
    case MUIA_Cycle_Entries:
        *msg->opg_Storage = (IPTR)c->entries;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

IPTR cycleSetup(struct IClass *cl, Object *obj, Msg msg)
{
    // Without a successful Setup of the superclass no handler is added, so there is nothing to
    // take back.
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    CycleInstance *c = cycleData(obj);
    c->handlerAdded = muiAddEventHandler(obj, cl, &c->handler, IDCMP_RAWKEY | IDCMP_MOUSEBUTTONS);
    return TRUE;
}

// Undoes cycleSetup() in reverse, with the superclass last, because it clears the render info. A
// timer still under way does no harm to the state, as cycleTimer() ignores it once pressed is
// false.
IPTR cycleCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    CycleInstance *c = cycleData(obj);
    closePopup(c);
    c->pressed = false;
    // Written straight into the field, which avoids a redraw and attribute handling while the
    // display is being taken down.
    muiArea(obj)->selected = false;
    muiRemEventHandler(obj, &c->handler, &c->handlerAdded);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR cycleAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    CycleInstance *c = cycleData(obj);
    LONG widest = 0, height = _font(obj) ? _font(obj)->tf_YSize : 13;
    for (LONG i = 0; i < c->count; i++) {
        // Measured in bold, the style in which the pop-up marks the present entry. Taking the
        // widest of all entries lets the choice change without a new layout.
        IPTR dim = DoMethod(obj, MUIM_TextDim, c->entries[i], -1, MUIX_B, 0);
        widest = std::max(widest, (LONG)(dim & 0xFFFF));
    }
    LONG symbol, symbolHeight;
    muiImageSize(MUII_Cycle, &symbol, &symbolHeight);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    // Symbol, gap, separator of 1, gap and label, in step with cycleDraw(). A symbol 12 wide and a
    // label of 40 make 65, added to Area's spacing.
    LONG width = symbol + 2 * kSymbolGap + 1 + widest;
    height = std::max(height, symbolHeight);
    mmi->MinWidth += width;
    mmi->DefWidth += width;
    mmi->MinHeight += height;
    mmi->DefHeight += height;
    // Fixes the height at its default, while the width may still grow.
    mmi->MaxHeight = mmi->DefHeight;
    return 0;
}

IPTR cycleDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    // Area paints the background and frame first; the symbol, separator and label go on top.
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    CycleInstance *c = cycleData(obj);
    struct RastPort *rp = _rp(obj);
    LONG symbol, symbolHeight;
    muiImageSize(MUII_Cycle, &symbol, &symbolHeight);
    muiDrawImage(rp, MUII_Cycle, _mleft(obj), _mtop(obj), symbol, _mheight(obj), false);
    LONG sep = _mleft(obj) + symbol + kSymbolGap;
    SetRPAttrs(
        rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiPenColour(MPEN_HALFSHADOW));
    RectFill(rp, sep, _mtop(obj), sep, _mbottom(obj));
    // Without entries active may hold any value, so it is checked before it indexes the array; the
    // symbol and separator remain.
    if (c->count <= 0 || c->active < 0 || c->active >= c->count)
        return 0;
    LONG left = sep + 1 + kSymbolGap;
    LONG height = _font(obj) ? _font(obj)->tf_YSize : 13;
    // Centres the label by height: an inner height of 20 and a font of 13 leave 3 above. MUIX_C
    // centres it across.
    DoMethod(obj, MUIM_Text, left, _mtop(obj) + (_mheight(obj) - height) / 2,
        _mright(obj) - left + 1, height, c->entries[c->active], -1, MUIX_C, 0);
    return 0;
}

bool inside(Object *obj, LONG x, LONG y)
{
    return muiPointOn(obj, x, y);
}

// Eats the events that it uses and returns 0 for the others. The handler asks for keys and mouse
// buttons, so what is not a key below is a button.
IPTR cycleHandleEvent(struct IClass *cl, Object *obj, struct MUIP_HandleEvent *msg)
{
    (void)cl;
    CycleInstance *c = cycleData(obj);
    struct IntuiMessage *im = msg->imsg;
    if (!im || !muiIsShown(obj) || !muiEnabled(obj))
        return 0;
    bool shift = (im->Qualifier & IEQUALIFIER_SHIFT) != 0;
    if (im->Class == IDCMP_RAWKEY) {
        switch (im->Code) {
        case RAWKEY_RETURN:
        case RAWKEY_KP_ENTER:
        case RAWKEY_SPACE:
            choose(obj, c->active + (shift ? -1 : 1));
            return MUI_EventHandlerRC_Eat;
        case RAWKEY_DOWN:
            choose(obj, c->active + 1);
            return MUI_EventHandlerRC_Eat;
        case RAWKEY_UP:
            choose(obj, c->active - 1);
            return MUI_EventHandlerRC_Eat;
        default:
            return 0;
        }
    }
    if (im->Code == SELECTDOWN && inside(obj, im->MouseX, im->MouseY)) {
        // An object in the cycle chain becomes the window's active object on a click.
        if (muiArea(obj)->cycleChain)
            SetAttrs(_win(obj), MUIA_Window_ActiveObject, (IPTR)obj);
        setPressed(obj, true);
        ULONG delay = muiPopupDelay();
        if (delay == 0)
            openPopup(obj, c);
        else
            muiLayerTimer(obj, delay, ++c->serial);
        return MUI_EventHandlerRC_Eat;
    }
    // A release counts if the press began on this gadget. Moving off before letting go cancels the
    // click, but the release is still eaten.
    if (im->Code == SELECTUP && c->pressed) {
        setPressed(obj, false);
        c->serial++; // the pop-up is no longer wanted
        if (inside(obj, im->MouseX, im->MouseY))
            choose(obj, c->active + (shift ? -1 : 1));
        return MUI_EventHandlerRC_Eat;
    }
    return 0;
}

// After a quick click and a new press the first timer may arrive while the button is down again.
// It carries 1 while the serial has gone to 2 at the release and 3 at the press, so it opens
// nothing.
IPTR cycleTimer(Object *obj, IPTR serial)
{
    CycleInstance *c = cycleData(obj);
    if (serial == c->serial && c->pressed && muiIsShown(obj))
        openPopup(obj, c);
    return 0;
}

} // namespace

const ULONG g_muiCycleDataSize = sizeof(CycleInstance);

ULONG muiPopupDelay(void)
{
    return g_popupDelay;
}

void muiSetPopupDelay(ULONG millis)
{
    g_popupDelay = millis;
}

IPTR muiCycleDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return cycleNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // Destroys the C++ members, the pop-up among them, before the superclass releases the
        // memory that holds them.
        cycleData(obj)->~CycleInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return cycleSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return cycleGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return cycleSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return cycleCleanup(cl, obj, msg);
    case MUIM_AskMinMax:
        return cycleAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return cycleDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_HandleEvent:
        return cycleHandleEvent(cl, obj, (struct MUIP_HandleEvent *)msg);
    case MUIM_Layer_Timer:
        // The word after the method ID is the serial that was given to muiLayerTimer().
        return cycleTimer(obj, ((IPTR *)msg)[1]);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
