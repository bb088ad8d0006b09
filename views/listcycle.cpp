// ListcycleClass: a cycle gadget kept in step with the node names of an exec list. The cycle is
// the group's only child and is made anew whenever the list is set, since a Cycle.mui takes its
// entries only at creation.
#include "views/listcycle.h"
#include "platform/mui/mui.h"
#include "views/customclass.h"

namespace {

LONG countNodes(struct List *list)
{
    LONG count = 0;
    for (struct Node *node = list->lh_Head; node->ln_Succ; node = node->ln_Succ)
        count++;
    return count;
}

IPTR listcycleNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem tags[] = {{MUIA_Group_Horiz, TRUE}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (made) {
        struct ListcycleData *data = (struct ListcycleData *)INST_DATA(cl, made);
        data->nodeList = (struct List *)GetTagData(MUIA_Listcycle_List, 0, msg->ops_AttrList);
        DoMethod(made, MUIM_Listcycle_Rebuild);
    }
    return (IPTR)made;
}

IPTR listcycleDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct ListcycleData *data = (struct ListcycleData *)INST_DATA(cl, obj);
    FreeVec(data->labels);
    data->labels = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR listcycleSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct ListcycleData *data = (struct ListcycleData *)INST_DATA(cl, obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Listcycle_List:
            data->nodeList = (struct List *)tag->ti_Data;
            DoMethod(obj, MUIM_Listcycle_Rebuild);
            break;
        case MUIA_Cycle_Active:
            // The cycle itself would hold -1 at its first entry; the group's callers mean the
            // last one (the album just created). The rewritten value is what the group's
            // listeners hear.
            if ((LONG)(SIPTR)tag->ti_Data == -1 && data->nodeList)
                tag->ti_Data = (IPTR)(SIPTR)(countNodes(data->nodeList) - 1);
            break;
        default:
            break;
        }
    }
    // Group passes MUIA_Cycle_Active on to the cycle, then Notify tells the group's listeners.
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR listcycleGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct ListcycleData *data = (struct ListcycleData *)INST_DATA(cl, obj);
    if (msg->opg_AttrID == MUIA_Cycle_Active) {
        *msg->opg_Storage = data->cycle ? xget(data->cycle, MUIA_Cycle_Active) : 0;
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR listcycleRebuild(struct IClass *cl, Object *obj)
{
    struct ListcycleData *data = (struct ListcycleData *)INST_DATA(cl, obj);
    DoMethod(obj, MUIM_Group_InitChange);

    IPTR active = 0;
    if (data->cycle) {
        active = xget(data->cycle, MUIA_Cycle_Active);
        DoMethod(obj, OM_REMMEMBER, data->cycle);
        MUI_DisposeObject(data->cycle);
        data->cycle = nullptr;
    }
    // Only now: the old cycle showed these names until it was gone.
    FreeVec(data->labels);
    data->labels = nullptr;

    if (data->nodeList) {
        LONG count = countNodes(data->nodeList);
        data->labels
            = (STRPTR *)AllocVec((ULONG)((count + 1) * sizeof(STRPTR)), MEMF_ANY | MEMF_CLEAR);
        if (data->labels) {
            LONG i = 0;
            for (struct Node *node = data->nodeList->lh_Head; node->ln_Succ; node = node->ln_Succ)
                data->labels[i++] = node->ln_Name;
        }
    }

    if (data->labels) {
        data->cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, data->labels);
        if (data->cycle) {
            // Every choice made in the gadget reaches the group, where the window listens.
            DoMethod(data->cycle, MUIM_Notify, MUIA_Cycle_Active, MUIV_EveryTime, obj, 3, MUIM_Set,
                MUIA_Cycle_Active, MUIV_TriggerValue);
            DoMethod(obj, OM_ADDMEMBER, data->cycle);
            SetAttrs(data->cycle, MUIA_NoNotify, TRUE, MUIA_Cycle_Active, active);
        }
    }

    DoMethod(obj, MUIM_Group_ExitChange);
    return 0;
}

} // namespace

IPTR listcycleDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return listcycleNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return listcycleDispose(cl, obj, msg);
    case OM_SET:
        return listcycleSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return listcycleGet(cl, obj, (struct opGet *)msg);
    case MUIM_Listcycle_Rebuild:
        return listcycleRebuild(cl, obj);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

static struct ViewClass listcycleClass = {"ListcycleClass", MUIC_Group, nullptr,
    sizeof(struct ListcycleData), listcycleDispatcher, nullptr};

BOOL listcycleCreateClass(void)
{
    return viewClassCreate(&listcycleClass);
}

BOOL listcycleDeleteClass(void)
{
    return viewClassDelete(&listcycleClass);
}

struct IClass *listcycleGetClass(void)
{
    return viewClassGet(&listcycleClass);
}

struct MUI_CustomClass *listcycleGetMcc(void)
{
    return listcycleClass.mcc;
}
