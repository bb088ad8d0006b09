// Family: a Notify object that holds children it does not draw (menus and their entries), and
// the children-list helpers that groups and applications use too.
#include "mui_private.h"

namespace {

// The list owns its children: OM_DISPOSE disposes of those still in it. They are linked through
// the node that starts each object's header, so an object fits in one such list at a time.
struct FamilyInstance {
    struct List children;
};

FamilyInstance *familyData(struct IClass *cl, Object *obj)
{
    return (FamilyInstance *)INST_DATA(cl, obj);
}

// A child is unlinked before it is disposed of, because its list node lies in the memory that
// disposal frees. Taking the head afresh each time leaves no saved successor to go stale.
void disposeChildren(struct List *list)
{
    struct Node *node;
    while ((node = RemHead(list)) != nullptr) {
        Object *child = BASEOBJECT((struct _Object *)node);
        DoMethod(child, MUIM_DisconnectParent);
        DisposeObject(child);
    }
}

IPTR familyNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // A NULL child fails the whole object; the children that were given are disposed of.
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    bool missing = false;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Family_Child && !tag->ti_Data)
            missing = true;
    // A NULL child is caught before the superclass runs, so no half-made object has to be undone.
    // NextTagItem moves state along, hence the reset before each further pass.
    Object *made = missing ? nullptr : (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made) {
        state = msg->ops_AttrList;
        while ((tag = NextTagItem(&state)) != nullptr)
            if (tag->ti_Tag == MUIA_Family_Child && tag->ti_Data)
                DisposeObject((Object *)tag->ti_Data);
        return 0;
    }
    // During OM_NEW obj is not the new instance, so the data comes from made. The list must be
    // initialised before the first AddTail; the children keep the order of their tags.
    FamilyInstance *data = familyData(cl, made);
    NewList(&data->children);
    state = msg->ops_AttrList;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Family_Child) {
            AddTail(&data->children, (struct Node *)_OBJECT((Object *)tag->ti_Data));
            DoMethod((Object *)tag->ti_Data, MUIM_ConnectParent, made);
        }
    }
    return (IPTR)made;
}

IPTR familyAdd(Object *obj, FamilyInstance *data, Object *child, bool head)
{
    // A child that already has a parent is refused: linking its one node a second time would
    // corrupt the list it is in.
    if (!child || _parent(child))
        return FALSE;
    if (head)
        AddHead(&data->children, (struct Node *)_OBJECT(child));
    else
        AddTail(&data->children, (struct Node *)_OBJECT(child));
    DoMethod(child, MUIM_ConnectParent, obj);
    return TRUE;
}

IPTR familyRemove(Object *obj, Object *child)
{
    // Remove unlinks a node without being told its list, so this test keeps another family's child
    // where it is. A removed child is not disposed of; that is left to the caller.
    if (!child || _parent(child) != obj)
        return FALSE;
    Remove((struct Node *)_OBJECT(child));
    DoMethod(child, MUIM_DisconnectParent);
    return TRUE;
}

} // namespace

const ULONG g_muiFamilyDataSize = sizeof(FamilyInstance);

Object *muiListGetChild(struct List *list, LONG nr, Object *ref)
{
    // On an empty list lh_TailPred points back at the list header, which the Last case would turn
    // into a bogus object.
    if (!list || IsListEmpty(list))
        return nullptr;
    switch (nr) {
    case MUIV_Family_GetChild_Last:
        return BASEOBJECT((struct _Object *)list->lh_TailPred);
    case MUIV_Family_GetChild_Next:
    case MUIV_Family_GetChild_Previous: {
        if (!ref || !muiListContains(list, ref))
            return nullptr;
        struct Node *node = (struct Node *)_OBJECT(ref);
        struct Node *other = nr == MUIV_Family_GetChild_Next ? node->ln_Succ : node->ln_Pred;
        // Beyond the first and last child lie the list header's own end nodes, which are not
        // objects; their address or missing link gives them away.
        if (!other || other == (struct Node *)&list->lh_Tail || other == (struct Node *)list
            || !other->ln_Succ || !other->ln_Pred)
            return nullptr;
        return BASEOBJECT((struct _Object *)other);
    }
    default: {
        if (nr < 0)
            return nullptr;
        APTR state = list->lh_Head;
        Object *child;
        LONG index = 0;
        // Counts from 0: with three children, nr 2 returns the third, while nr 3 runs out of
        // objects and gives NULL.
        while ((child = NextObject(&state)) != nullptr) {
            if (index++ == nr)
                return child;
        }
        return nullptr;
    }
    }
}

bool muiListContains(struct List *list, Object *child)
{
    if (!list || !child)
        return false;
    APTR state = list->lh_Head;
    Object *each;
    while ((each = NextObject(&state)) != nullptr) {
        if (each == child)
            return true;
    }
    return false;
}

ULONG muiListCount(struct List *list)
{
    ULONG count = 0;
    if (!list)
        return 0;
    APTR state = list->lh_Head;
    while (NextObject(&state))
        count++;
    return count;
}

IPTR muiFamilyDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return familyNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // The children go first, because the list lives in instance data that is gone once the
        // superclass has disposed of the object.
        disposeChildren(&familyData(cl, obj)->children);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET:
        if (((struct opGet *)msg)->opg_AttrID == MUIA_Family_List) {
            *((struct opGet *)msg)->opg_Storage = (IPTR)&familyData(cl, obj)->children;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    case OM_ADDMEMBER:
    case MUIM_Family_AddTail:
        return familyAdd(obj, familyData(cl, obj), ((struct opMember *)msg)->opam_Object, false);
    case MUIM_Family_AddHead:
        return familyAdd(obj, familyData(cl, obj), ((struct opMember *)msg)->opam_Object, true);
    case OM_REMMEMBER:
    case MUIM_Family_Remove:
        return familyRemove(obj, ((struct opMember *)msg)->opam_Object);
    case MUIM_Family_GetChild: {
        struct MUIP_Family_GetChild *get = (struct MUIP_Family_GetChild *)msg;
        return (IPTR)muiListGetChild(
            &familyData(cl, obj)->children, (LONG)(SIPTR)get->nr, get->ref);
    }
    case MUIM_FindUData: {
        // The superclass answers first, then the children in list order get the same message, so
        // nested families are searched depth-first until something is found.
        IPTR found = DoSuperMethodA(cl, obj, msg);
        APTR state = familyData(cl, obj)->children.lh_Head;
        Object *child;
        while (!found && (child = NextObject(&state)) != nullptr)
            found = DoMethodA(child, msg);
        return found;
    }
    case MUIM_ConnectParent:
    case MUIM_DisconnectParent: {
        // The superclass handles the message first, so the children connect to a parent that has
        // already processed its own change.
        IPTR result = DoSuperMethodA(cl, obj, msg);
        APTR state = familyData(cl, obj)->children.lh_Head;
        Object *child;
        // The children stay members; they only learn their new application and window.
        while ((child = NextObject(&state)) != nullptr)
            DoMethod(child, MUIM_ConnectParent, obj);
        return result;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
