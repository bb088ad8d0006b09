// Dataspace: items of bytes by ID, the carrier of settings between objects and files.
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/mui/settings.h"

namespace {

// Keeps each item as its own byte vector in a map, so a stored ID names exactly one block of
// bytes. The dispatcher builds this struct in the object's instance memory after the superclass
// has made the object, and routes each method to a helper that reaches it through dsData. Access
// to the map goes through the instance's lock, while copies for adding or merging are made before
// the receiving object's lock is taken.
struct DataspaceInstance {
    std::mutex lock; // a dataspace may be read by other tasks while the GUI task holds it
    std::map<ULONG, std::vector<UBYTE>> items;
};

DataspaceInstance *dsData(Object *obj)
{
    return (DataspaceInstance *)INST_DATA(g_muiDataspaceClass, obj);
}

IPTR dsAdd(Object *obj, struct MUIP_Dataspace_Add *msg)
{
    // Null data is accepted only with length 0, which stores an empty item; null with a length
    // would read from nowhere.
    if (!msg->data && msg->len)
        return FALSE;
    DataspaceInstance *ds = dsData(obj);
    try {
        // The copy is made before locking, so a large item does not hold up readers, and a failed
        // allocation here leaves an older item under this ID as it was.
        std::vector<UBYTE> bytes((const UBYTE *)msg->data, (const UBYTE *)msg->data + msg->len);
        std::lock_guard<std::mutex> guard(ds->lock);
        ds->items[(ULONG)msg->id] = std::move(bytes);
        return TRUE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

IPTR dsFind(Object *obj, ULONG id)
{
    DataspaceInstance *ds = dsData(obj);
    std::lock_guard<std::mutex> guard(ds->lock);
    auto it = ds->items.find(id);
    if (it == ds->items.end())
        return 0;
    // An empty item still has an address to answer with.
    if (it->second.empty())
        it->second.reserve(1);
    // The address leads into the stored vector, so it holds only until the item is replaced,
    // removed or cleared, or the object is disposed.
    return (IPTR)it->second.data();
}

IPTR dsSize(Object *obj, ULONG id)
{
    DataspaceInstance *ds = dsData(obj);
    std::lock_guard<std::mutex> guard(ds->lock);
    auto it = ds->items.find(id);
    return it == ds->items.end() ? 0 : (IPTR)it->second.size();
}

// Walks the superclass chain, so objects of subclasses count too; a null object gives false.
bool isDataspace(Object *obj)
{
    for (struct IClass *cl = obj ? OCLASS(obj) : nullptr; cl; cl = cl->cl_Super)
        if (cl == g_muiDataspaceClass)
            return true;
    return false;
}

IPTR dsMerge(Object *obj, Object *other)
{
    if (other == obj || !isDataspace(other))
        return FALSE;
    // The other object's items are copied under its own lock, which is released before this one's
    // is taken. Never holding both means two objects merging into each other cannot deadlock.
    auto items = muiDataspaceItems(other);
    DataspaceInstance *ds = dsData(obj);
    std::lock_guard<std::mutex> guard(ds->lock);
    for (auto &item : items)
        ds->items[item.first] = std::move(item.second);
    return TRUE;
}

} // namespace

const ULONG g_muiDataspaceDataSize = sizeof(DataspaceInstance);

std::vector<std::pair<ULONG, std::vector<UBYTE>>> muiDataspaceItems(Object *dataspace)
{
    DataspaceInstance *ds = dsData(dataspace);
    std::lock_guard<std::mutex> guard(ds->lock);
    return std::vector<std::pair<ULONG, std::vector<UBYTE>>>(ds->items.begin(), ds->items.end());
}

IPTR muiDataspaceDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        // The instance memory holds no C++ object yet, so the mutex and map must be constructed in
        // place before another method uses them.
        if (made)
            new (dsData(made)) DataspaceInstance();
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // Must run before the superclass disposes of the object, because the instance memory goes
        // with it.
        dsData(obj)->~DataspaceInstance();
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Dataspace_Add:
        return dsAdd(obj, (struct MUIP_Dataspace_Add *)msg);
    case MUIM_Dataspace_Find:
        return dsFind(obj, (ULONG)((struct MUIP_Dataspace_Find *)msg)->id);
    case MUIM_Dataspace_Size:
        return dsSize(obj, (ULONG)((struct MUIP_Dataspace_Find *)msg)->id);
    case MUIM_Dataspace_Remove: {
        DataspaceInstance *ds = dsData(obj);
        std::lock_guard<std::mutex> guard(ds->lock);
        return ds->items.erase((ULONG)((struct MUIP_Dataspace_Find *)msg)->id) ? TRUE : FALSE;
    }
    case MUIM_Dataspace_Merge:
        return dsMerge(obj, ((struct MUIP_Dataspace_Merge *)msg)->dataspace);
    case MUIM_Dataspace_Clear: {
        DataspaceInstance *ds = dsData(obj);
        std::lock_guard<std::mutex> guard(ds->lock);
        ds->items.clear();
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
