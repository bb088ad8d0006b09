// The BOOPSI object system: classes, the root class, objects and method dispatch.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "objectmemory_private.h"
#include "platform/intuition/intuition.h"

namespace {

// Instance data of every class starts on this boundary, so that any field type is aligned.
const ULONG kInstanceAlign = 16;
// How much of the next object a walk of a child list asks for ahead: its header, the root and
// area data, and the start of the data of the classes built on them.
const size_t kPrefetchBytes = 384;

std::mutex g_classLock; // guards the public list and the class counters
// The keys are copies of the names; the classes are not owned by the map.
std::map<std::string, struct IClass *> g_publicClasses;

ULONG alignUp(ULONG value)
{
    // Works because kInstanceAlign is a power of two: 20 becomes 35 & ~15 = 32, and 32 stays 32.
    return (value + kInstanceAlign - 1) & ~(kInstanceAlign - 1);
}

ULONG objectSize(struct IClass *trueClass)
{
    return (ULONG)sizeof(struct _Object) + trueClass->cl_InstOffset + trueClass->cl_InstSize;
}

IPTR rootNew(struct IClass *trueClass)
{
    struct _Object *header = (struct _Object *)objectMemoryAlloc(objectSize(trueClass));
    if (!header)
        return 0;
    header->o_Class = trueClass;
    std::lock_guard<std::mutex> guard(g_classLock);
    trueClass->cl_ObjectCount++;
    return (IPTR)BASEOBJECT(header);
}

IPTR rootDispose(Object *obj)
{
    struct IClass *cl = OCLASS(obj);
    {
        std::lock_guard<std::mutex> guard(g_classLock);
        if (cl->cl_ObjectCount > 0)
            cl->cl_ObjectCount--;
    }
    objectMemoryFree(_OBJECT(obj), objectSize(cl));
    return 0;
}

IPTR rootDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    (void)cl;
    switch (msg->MethodID) {
    case OM_NEW:
        // For OM_NEW, obj carries the class to make. Using cl, which is the root class here, would
        // give an object without the subclasses' data.
        return rootNew((struct IClass *)obj);
    case OM_DISPOSE:
        return rootDispose(obj);
    case OM_GET:
        return FALSE;
    default:
        return 0;
    }
}

// The root class is made on first use, so that no static constructor order matters.
struct IClass *rootClass()
{
    // The language runs this initialiser once, even when several threads arrive together. It takes
    // g_classLock, so rootClass must not be called with that lock held; the callers here call it
    // first.
    static struct IClass *root = [] {
        struct IClass *cl = new struct IClass();
        memset((void *)cl, 0, sizeof(*cl));
        cl->cl_Dispatcher = rootDispatcher;
        cl->cl_ID = ROOTCLASS;
        cl->cl_Flags = CLF_INLIST;
        std::lock_guard<std::mutex> guard(g_classLock);
        g_publicClasses[ROOTCLASS] = cl;
        return cl;
    }();
    return root;
}

// A new class passes everything on until its creator sets a dispatcher.
IPTR passToSuper(struct IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

struct IClass *findPublic(ClassID classID)
{
    rootClass();
    if (!classID)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_classLock);
    auto it = g_publicClasses.find(classID);
    return it == g_publicClasses.end() ? nullptr : it->second;
}

} // namespace

struct IClass *MakeClass(
    ClassID classID, ClassID superID, struct IClass *superPtr, ULONG instSize, ULONG flags)
{
    (void)flags;
    struct IClass *super = superPtr ? superPtr : findPublic(superID);
    if (!super)
        return nullptr;
    struct IClass *cl = (struct IClass *)AllocVec(sizeof(struct IClass), MEMF_CLEAR);
    if (!cl)
        return nullptr;
    cl->cl_Dispatcher = passToSuper;
    cl->cl_Super = super;
    // Just the pointer is kept, so the string must live as long as the class uses it.
    cl->cl_ID = classID;
    // With a superclass at offset 16 and size 20, this class starts at alignUp(36) = 48. The root
    // has no instance data, so its direct subclasses start at 0.
    cl->cl_InstOffset = alignUp(super->cl_InstOffset + super->cl_InstSize);
    cl->cl_InstSize = instSize;
    std::lock_guard<std::mutex> guard(g_classLock);
    // Keeps FreeClass from freeing the superclass while this class still points to it.
    super->cl_SubclassCount++;
    return cl;
}

BOOL FreeClass(struct IClass *cl)
{
    // The root class is made with new, not AllocVec, and findPublic relies on it, so it is never
    // freed.
    if (!cl || cl == rootClass())
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(g_classLock);
        if (cl->cl_ObjectCount > 0 || cl->cl_SubclassCount > 0)
            return FALSE;
        if (cl->cl_Flags & CLF_INLIST) {
            auto it = g_publicClasses.find(cl->cl_ID ? cl->cl_ID : "");
            // Another class may have been added under the same name since; its entry must stay.
            if (it != g_publicClasses.end() && it->second == cl)
                g_publicClasses.erase(it);
            cl->cl_Flags &= ~CLF_INLIST;
        }
        if (cl->cl_Super && cl->cl_Super->cl_SubclassCount > 0)
            cl->cl_Super->cl_SubclassCount--;
    }
    FreeVec(cl);
    return TRUE;
}

void AddClass(struct IClass *cl)
{
    rootClass();
    if (!cl || !cl->cl_ID)
        return;
    std::lock_guard<std::mutex> guard(g_classLock);
    // A class already listed under this name is replaced.
    g_publicClasses[cl->cl_ID] = cl;
    cl->cl_Flags |= CLF_INLIST;
}

void RemoveClass(struct IClass *cl)
{
    if (!cl || !(cl->cl_Flags & CLF_INLIST))
        return;
    std::lock_guard<std::mutex> guard(g_classLock);
    // Searches by pointer, not by name, so a changed cl_ID still finds the entry.
    for (auto it = g_publicClasses.begin(); it != g_publicClasses.end(); ++it) {
        if (it->second == cl) {
            g_publicClasses.erase(it);
            break;
        }
    }
    cl->cl_Flags &= ~CLF_INLIST;
}

struct IClass *FindClass(ClassID classID)
{
    return findPublic(classID);
}

Object *NewObjectA(struct IClass *cl, ClassID classID, struct TagItem *tags)
{
    if (!cl)
        cl = findPublic(classID);
    if (!cl)
        return nullptr;
    struct opSet msg = {OM_NEW, tags, nullptr};
    // No object exists yet, so the class itself travels as obj. The dispatchers pass it up to
    // rootNew, which allocates, and each then fills its part as the call returns.
    return (Object *)cl->cl_Dispatcher(cl, (Object *)cl, (Msg)&msg);
}

void DisposeObject(Object *obj)
{
    if (!obj)
        return;
    IPTR msg = OM_DISPOSE;
    DoMethodA(obj, (Msg)&msg);
}

IPTR DoMethodA(Object *obj, Msg msg)
{
    if (!obj || !msg)
        return 0;
    struct IClass *cl = OCLASS(obj);
    return cl->cl_Dispatcher(cl, obj, msg);
}

IPTR DoSuperMethodA(struct IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !obj || !cl->cl_Super)
        return 0;
    // The superclass is taken from cl, not from the object: starting from the object's own class
    // would call the same dispatcher again without end. For OM_NEW, obj has no header to read
    // either.
    return cl->cl_Super->cl_Dispatcher(cl->cl_Super, obj, msg);
}

IPTR CoerceMethodA(struct IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !obj)
        return 0;
    return cl->cl_Dispatcher(cl, obj, msg);
}

IPTR SetAttrsA(Object *obj, struct TagItem *tags)
{
    struct opSet msg = {OM_SET, tags, nullptr};
    return DoMethodA(obj, (Msg)&msg);
}

ULONG GetAttr(ULONG attrID, Object *obj, IPTR *storage)
{
    struct opGet msg = {OM_GET, attrID, storage};
    return (ULONG)DoMethodA(obj, (Msg)&msg);
}

Object *NextObject(APTR *state)
{
    if (!state || !*state)
        return nullptr;
    struct MinNode *node = (struct MinNode *)*state;
    if (!node->mln_Succ)
        return nullptr;
    *state = node->mln_Succ;
    // A walk over thousands of children waits on each next node in turn; asking for the next
    // object's header and first instance data now lets that wait overlap the caller's work on
    // this one.
    const char *next = (const char *)node->mln_Succ;
    for (size_t offset = 0; offset < kPrefetchBytes; offset += 64)
        __builtin_prefetch(next + offset);
    return BASEOBJECT((struct _Object *)node);
}
