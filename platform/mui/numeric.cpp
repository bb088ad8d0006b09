// Numeric: a value held within [min, max] and changed by keys while the object is active (Left
// and Down one less, Right and Up one more, Home and End the ends). Sliders build on it.
#include <algorithm>

#include "gadgets_private.h"

namespace {

// After numericNew and each numericSet, min <= max and min <= value <= max hold. The default value
// is stored as given and is not clamped.
struct NumericInstance {
    LONG min, max, value, defaultValue;
    bool handlerAdded;
    // The window is handed this node's address, so numericCleanup must unlink it before the
    // instance goes away.
    struct MUI_EventHandlerNode handler;
};

NumericInstance *numericData(Object *obj)
{
    return (NumericInstance *)INST_DATA(g_muiNumericClass, obj);
}

LONG clampValue(const NumericInstance *n, LONG value)
{
    return clampLong(value, n->min, n->max);
}

IPTR numericNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    NumericInstance *n = numericData(made);
    struct TagItem *tags = msg->ops_AttrList;
    // The order matters: max is checked against min, and the value against both.
    n->min = (LONG)GetTagData(MUIA_Numeric_Min, 0, tags);
    // A maximum below the minimum is raised to it: 10 and 5 give the range 10 to 10.
    n->max = std::max(n->min, (LONG)GetTagData(MUIA_Numeric_Max, 100, tags));
    n->defaultValue = (LONG)GetTagData(MUIA_Numeric_Default, 0, tags);
    // Without a value tag the object starts at min, not at the default value. The cast through
    // SIPTR keeps a negative min negative.
    n->value = clampValue(n, (LONG)GetTagData(MUIA_Numeric_Value, (IPTR)(SIPTR)n->min, tags));
    return (IPTR)made;
}

// Takes the limits in a first pass and the value in a second, so tag order between them does not
// matter: on a range of 0 to 100, Value 150 followed by Max 200 ends at 150.
IPTR numericSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    NumericInstance *n = numericData(obj);
    LONG before[3] = {n->min, n->max, n->value};
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Numeric_Min:
            n->min = (LONG)tag->ti_Data;
            // A minimum raised past the maximum takes the maximum with it.
            n->max = std::max(n->min, n->max);
            break;
        case MUIA_Numeric_Max:
            n->max = std::max(n->min, (LONG)tag->ti_Data);
            break;
        case MUIA_Numeric_Default:
            n->defaultValue = (LONG)tag->ti_Data;
            break;
        default:
            break;
        }
    }
    // New limits pull in the held value even when no value is set: 80 becomes 50 when the maximum
    // drops to 50.
    n->value = clampValue(n, n->value);
    state = msg->ops_AttrList;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Numeric_Value) {
            n->value = clampValue(n, (LONG)tag->ti_Data);
            // This writes into the caller's tag list, which must therefore be writable. With a
            // maximum of 100, a set of 150 is announced as 100.
            tag->ti_Data = (IPTR)(SIPTR)n->value; // listeners learn the value held
        }
    }
    // A change of the default value alone causes no redraw.
    if ((before[0] != n->min || before[1] != n->max || before[2] != n->value) && muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    // Comes last because notifications fire further up the chain and their methods may read this
    // object.
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR numericGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    NumericInstance *n = numericData(obj);
    // Signed, so that the store below extends the sign and -5 reads back as -5.
    LONG value;
    switch (msg->opg_AttrID) {
    case MUIA_Numeric_Min:
        value = n->min;
        break;
    case MUIA_Numeric_Max:
        value = n->max;
        break;
    case MUIA_Numeric_Value:
        value = n->value;
        break;
    case MUIA_Numeric_Default:
        value = n->defaultValue;
        break;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
    *msg->opg_Storage = (IPTR)(SIPTR)value;
    return TRUE;
}

IPTR numericSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    NumericInstance *n = numericData(obj);
    // Setup succeeds even when no handler could be added; the object then merely gets no keys.
    n->handlerAdded = muiAddEventHandler(obj, cl, &n->handler, IDCMP_RAWKEY);
    return TRUE;
}

IPTR numericCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    NumericInstance *n = numericData(obj);
    // Done before the superclass cleans up, while the object still has the window it must be
    // removed from.
    muiRemEventHandler(obj, &n->handler, &n->handlerAdded);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR numericHandleEvent(Object *obj, struct MUIP_HandleEvent *msg)
{
    NumericInstance *n = numericData(obj);
    struct IntuiMessage *im = msg->imsg;
    if (!im || im->Class != IDCMP_RAWKEY || !muiIsShown(obj) || !muiEnabled(obj))
        return 0;
    LONG value;
    switch (im->Code) {
    case RAWKEY_LEFT:
    case RAWKEY_DOWN:
        value = n->value - 1;
        break;
    case RAWKEY_RIGHT:
    case RAWKEY_UP:
        value = n->value + 1;
        break;
    case RAWKEY_HOME:
        value = n->min;
        break;
    case RAWKEY_END:
        value = n->max;
        break;
    default:
        return 0;
    }
    value = clampValue(n, value);
    // Going through SetAttrs brings the redraw, the notifications and any subclass along. At an
    // end of the range nothing changes, so no set is made.
    if (value != n->value)
        SetAttrs(obj, MUIA_Numeric_Value, (IPTR)(SIPTR)value);
    // The key is eaten even when the value could not move.
    return MUI_EventHandlerRC_Eat;
}

} // namespace

// The instance type is private to this unit, so its size is exported for whoever creates the
// class.
const ULONG g_muiNumericDataSize = sizeof(NumericInstance);

// OM_DISPOSE needs no case: the instance holds plain fields only, and the handler goes in
// MUIM_Cleanup.
IPTR muiNumericDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return numericNew(cl, obj, (struct opSet *)msg);
    case OM_SET:
        return numericSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return numericGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return numericSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return numericCleanup(cl, obj, msg);
    case MUIM_HandleEvent:
        return numericHandleEvent(obj, (struct MUIP_HandleEvent *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
