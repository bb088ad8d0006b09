// Notify: the root of every MUI class. Notifications, user data, object IDs, the links to the
// parent, window and application, and the default settings methods.
#include <memory>
#include <vector>

#include "mui_private.h"

// Held through shared_ptr so that the snapshot in muiNotifyTags keeps an entry alive while its
// method runs, even if that method frees the list.
struct NotifyEntry {
    IPTR attribute;
    // MUIV_EveryTime matches whatever is set; otherwise the tag's data must equal this word
    // exactly, so an entry waiting for 1 does not fire on 2.
    IPTR value;
    // Kept as given and resolved at firing time, so a notification may name the window or
    // application before the object is connected to one.
    IPTR target;
    std::vector<IPTR> words;
    bool firing = false; // a set this notification causes does not start it again
};

// Made by the first addNotify and deleted by muiNotifyFree; a null mnd_Private means the object
// has no notifications.
struct MUI_NotifyPrivate {
    std::vector<std::shared_ptr<NotifyEntry>> entries;
};

namespace {

// The symbolic targets follow the object's current links, which are null while it is unconnected;
// fire then drops the call.
Object *resolveTarget(Object *obj, IPTR target)
{
    switch (target) {
    case MUIV_Notify_Self:
        return obj;
    case MUIV_Notify_Window:
        return _win(obj);
    case MUIV_Notify_Application:
        return _app(obj);
    case MUIV_Notify_Parent:
        return _parent(obj);
    default:
        return (Object *)target;
    }
}

IPTR addNotify(Object *obj, struct MUIP_Notify *msg)
{
    struct MUI_NotifyData *data = muiNotifyData(obj);
    auto entry = std::make_shared<NotifyEntry>();
    entry->attribute = msg->TrigAttr;
    entry->value = msg->TrigVal;
    entry->target = msg->DestObj;
    // FollowParams counts the method ID too: "2, MUIM_Popstring_Close, TRUE" stores two words.
    // They are copied, so the caller's message need not outlive the call.
    entry->words.assign(msg->Words, msg->Words + msg->FollowParams);
    if (!data->mnd_Private)
        data->mnd_Private = new MUI_NotifyPrivate();
    // Entries are not merged: the same request added twice fires twice, in the order of adding.
    data->mnd_Private->entries.push_back(entry);
    return TRUE;
}

void fire(Object *obj, const std::shared_ptr<NotifyEntry> &entry, IPTR value)
{
    Object *target = resolveTarget(obj, entry->target);
    if (!target || entry->words.empty())
        return;
    // The placeholders are replaced in a copy, so the stored words still hold them for the next
    // firing.
    std::vector<IPTR> words = entry->words;
    for (IPTR &word : words) {
        // With a value of 5, MUIV_TriggerValue becomes 5 and MUIV_NotTriggerValue becomes FALSE;
        // with 0 the latter becomes TRUE.
        if (word == MUIV_TriggerValue)
            word = value;
        else if (word == MUIV_NotTriggerValue)
            word = value ? FALSE : TRUE;
    }
    words.push_back(0); // a method that reads one word too far finds 0
    // Set around the whole call. Nested sets skip this entry only; the object's other entries can
    // still fire.
    entry->firing = true;
    DoMethodA(target, (Msg)words.data());
    entry->firing = false;
}

IPTR notifyNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // The object exists only once the superclass has made it, so instance data is reached through
    // the result and not through obj.
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    struct MUI_NotifyData *data = muiNotifyData(made);
    data->mnd_UserData = GetTagData(MUIA_UserData, 0, msg->ops_AttrList);
    data->mnd_ObjectID = (ULONG)GetTagData(MUIA_ObjectID, 0, msg->ops_AttrList);
    return (IPTR)made;
}

IPTR notifyDispose(struct IClass *cl, Object *obj, Msg msg)
{
    // Both calls need the instance data, which is gone once the superclass has disposed of the
    // object.
    muiAppForget(obj);
    muiNotifyFree(obj);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR notifySet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct MUI_NotifyData *data = muiNotifyData(obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    // A tag given twice takes its last value; tags of other classes are passed over.
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_UserData)
            data->mnd_UserData = tag->ti_Data;
        else if (tag->ti_Tag == MUIA_ObjectID)
            data->mnd_ObjectID = (ULONG)tag->ti_Data;
    }
    // Runs after the fields are stored, so a method that reads the attribute back gets the new
    // value. Subclasses such as Numeric rely on the same order: they update themselves first and
    // call the superclass last.
    muiNotifyTags(obj, msg->ops_AttrList);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR notifyGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct MUI_NotifyData *data = muiNotifyData(obj);
    switch (msg->opg_AttrID) {
    case MUIA_UserData:
        *msg->opg_Storage = data->mnd_UserData;
        return TRUE;
    case MUIA_ObjectID:
        *msg->opg_Storage = data->mnd_ObjectID;
        return TRUE;
    // The three links can be read here but notifySet ignores them; they change through connect and
    // disconnect.
    case MUIA_ApplicationObject:
        *msg->opg_Storage = (IPTR)data->mnd_Application;
        return TRUE;
    case MUIA_WindowObject:
        *msg->opg_Storage = (IPTR)data->mnd_Window;
        return TRUE;
    case MUIA_Parent:
        *msg->opg_Storage = (IPTR)data->mnd_Parent;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Links are copied from the parent, so a parent must be connected before its children or they
// inherit null links.
IPTR notifyConnect(Object *obj, struct MUIP_ConnectParent *msg)
{
    struct MUI_NotifyData *data = muiNotifyData(obj);
    Object *parent = msg->parent;
    data->mnd_Parent = parent;
    // An application is taken as the link itself, whereas any other parent passes on the
    // application it belongs to.
    if (muiIsKind(parent, MUI_NF_APPLICATION))
        data->mnd_Application = parent;
    else
        data->mnd_Application = parent ? _app(parent) : nullptr;
    // A window is its own window whatever its parent; other objects take the parent's, or null
    // without a parent.
    data->mnd_Window = muiIsKind(obj, MUI_NF_WINDOW) ? obj : parent ? _win(parent) : nullptr;
    return TRUE;
}

IPTR notifyDisconnect(Object *obj)
{
    struct MUI_NotifyData *data = muiNotifyData(obj);
    data->mnd_Parent = nullptr;
    data->mnd_Application = nullptr;
    // A window stays its own window after it has left its application.
    data->mnd_Window = muiIsKind(obj, MUI_NF_WINDOW) ? obj : nullptr;
    return 0;
}

IPTR notifyCallHook(Object *obj, struct MUIP_CallHook *msg)
{
    // The hook receives the address of the first parameter, so it reads the remaining words of the
    // message in place.
    return CallHookPkt(msg->Hook, obj, &msg->Param1);
}

} // namespace

void muiNotifyTags(Object *obj, struct TagItem *tags)
{
    struct MUI_NotifyPrivate *priv = muiNotifyData(obj)->mnd_Private;
    // MUIA_NoNotify silences the whole list, wherever in it the tag stands.
    if (!priv || priv->entries.empty() || GetTagData(MUIA_NoNotify, FALSE, tags))
        return;
    struct TagItem *state = tags;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        // A method may add or drop notifications while one fires: work from a snapshot.
        std::vector<std::shared_ptr<NotifyEntry>> due;
        for (const auto &entry : priv->entries) {
            if (entry->attribute == tag->ti_Tag && !entry->firing
                && (entry->value == MUIV_EveryTime || entry->value == tag->ti_Data))
                due.push_back(entry);
        }
        // Entries added by these methods are not in the snapshot; they can match from the next tag
        // on.
        for (const auto &entry : due)
            fire(obj, entry, tag->ti_Data);
        // A method may have freed or first created the private part, so the pointer is read again
        // before the next tag.
        priv = muiNotifyData(obj)->mnd_Private;
        if (!priv)
            return;
    }
}

void muiNotifyFree(Object *obj)
{
    struct MUI_NotifyData *data = muiNotifyData(obj);
    delete data->mnd_Private;
    // Cleared so that a second call does nothing and a running muiNotifyTags loop sees that the
    // list is gone.
    data->mnd_Private = nullptr;
}

IPTR muiNotifyDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return notifyNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return notifyDispose(cl, obj, msg);
    case OM_SET:
        return notifySet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return notifyGet(cl, obj, (struct opGet *)msg);
    case MUIM_Notify:
        return addNotify(obj, (struct MUIP_Notify *)msg);
    case MUIM_Set:
        // Goes back through SetAttrs so that OM_SET starts at the object's own class and
        // subclasses see the change too.
        return SetAttrs(obj, ((struct MUIP_Set *)msg)->Attr, ((struct MUIP_Set *)msg)->Val);
    case MUIM_NoNotifySet:
        return SetAttrs(obj, MUIA_NoNotify, TRUE, ((struct MUIP_Set *)msg)->Attr,
            ((struct MUIP_Set *)msg)->Val);
    case MUIM_CallHook:
        return notifyCallHook(obj, (struct MUIP_CallHook *)msg);
    case MUIM_Export:
    case MUIM_Import:
        return 0;
    case MUIM_FindUData:
        // An object that was given no user data holds 0, so a search for 0 matches it.
        return muiNotifyData(obj)->mnd_UserData == ((struct MUIP_FindUData *)msg)->udata ? (IPTR)obj
                                                                                         : 0;
    case MUIM_ConnectParent:
        return notifyConnect(obj, (struct MUIP_ConnectParent *)msg);
    case MUIM_DisconnectParent:
        return notifyDisconnect(obj);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
