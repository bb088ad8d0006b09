// Popstring: a horizontal group of a string gadget and a button; the button's release sends
// MUIM_Popstring_Open to the group, which subclasses answer by opening their requester.
#include "gadgets_private.h"

namespace {

struct PopstringInstance {
    Object *string;
    Object *button;
};

PopstringInstance *popstringData(Object *obj)
{
    return (PopstringInstance *)INST_DATA(g_muiPopstringClass, obj);
}

IPTR popstringNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    Object *string = (Object *)GetTagData(MUIA_Popstring_String, 0, given);
    Object *button = (Object *)GetTagData(MUIA_Popstring_Button, 0, given);
    if (!string || !button) {
        // The group would own them; without it they are ours to get rid of.
        MUI_DisposeObject(string);
        MUI_DisposeObject(button);
        return 0;
    }
    struct TagItem tags[]
        = {{MUIA_Group_Horiz, TRUE}, {MUIA_Group_Spacing, 1}, {MUIA_Group_Child, (IPTR)string},
            {MUIA_Group_Child, (IPTR)button}, {TAG_MORE, (IPTR)given}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
    if (!made)
        return 0;
    PopstringInstance *data = popstringData(made);
    data->string = string;
    data->button = button;
    DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, made, 1, MUIM_Popstring_Open);
    return (IPTR)made;
}

IPTR popstringGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    PopstringInstance *data = popstringData(obj);
    switch (msg->opg_AttrID) {
    case MUIA_Popstring_String:
        *msg->opg_Storage = (IPTR)data->string;
        return TRUE;
    case MUIA_Popstring_Button:
        *msg->opg_Storage = (IPTR)data->button;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

} // namespace

const ULONG g_muiPopstringDataSize = sizeof(PopstringInstance);

IPTR muiPopstringDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return popstringNew(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return popstringGet(cl, obj, (struct opGet *)msg);
    case MUIM_Popstring_Open:
    case MUIM_Popstring_Close:
        return 0; // a plain Popstring opens nothing
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
