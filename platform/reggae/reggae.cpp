// multimedia.class: the file stream and its picture port over the HEIF decoder.
#include "platform/reggae/reggae.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "heif_private.h"
#include "platform/dos/dos.h"

struct Library *MultimediaBase = nullptr;

namespace {

// The object owns the picture through a plain pointer: the class machinery hands out raw instance
// memory and runs no C++ constructor or destructor, so newMediaObject stores it and OM_DISPOSE
// deletes it.
struct MediaData {
    HeifPicture *picture;
};

// The fields must stay in the order in which DoMethod callers pass the arguments, each the size of
// an IPTR.
struct GetPortMsg {
    IPTR MethodID;
    IPTR port;
    IPTR attribute;
    IPTR *storage;
};

struct PullMsg {
    IPTR MethodID;
    IPTR port;
    APTR buffer;
    IPTR length;
};

struct IClass *g_class = nullptr;

IPTR getPort(MediaData *data, const GetPortMsg *msg)
{
    // The container is read last, so a call with a wrong port or no storage costs no file access.
    if (msg->port != 0 || !msg->storage || !data->picture->readContainer())
        return FALSE;
    switch (msg->attribute) {
    case MMA_Video_Width:
        *msg->storage = data->picture->width();
        return TRUE;
    case MMA_Video_Height:
        *msg->storage = data->picture->height();
        return TRUE;
    // The name is a string literal, so the pointer remains valid after the object is disposed of.
    case MMA_FormatName:
        *msg->storage = (IPTR)data->picture->formatName();
        return TRUE;
    default:
        return FALSE;
    }
}

IPTR pull(MediaData *data, const PullMsg *msg)
{
    if (msg->port != 0 || !msg->buffer)
        return 0;
    try {
        return data->picture->pull((UBYTE *)msg->buffer, (size_t)msg->length);
    } catch (const std::exception &) {
        return 0;
    }
}

IPTR dispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // On OM_NEW obj is the class and not yet an instance, so there is no instance data to locate.
    MediaData *data = msg->MethodID == OM_NEW ? nullptr : (MediaData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_DISPOSE:
        // Must come before the superclass call, which frees the memory that data points into.
        delete data->picture;
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        struct opGet *get = (struct opGet *)msg;
        if (get->opg_AttrID != MMA_Recognised || !get->opg_Storage)
            return DoSuperMethodA(cl, obj, msg);
        *get->opg_Storage = data->picture->readContainer();
        // TRUE says that the attribute is known; whether the picture was recognised is in the
        // storage.
        return TRUE;
    }
    case MMM_GetPort:
        return getPort(data, (const GetPortMsg *)msg);
    case MMM_Pull:
        return pull(data, (const PullMsg *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The class, made on first use and kept for the whole run.
struct IClass *mediaClass()
{
    static std::once_flag once;
    // A failed MakeClass is not tried again: g_class then stays NULL and every later request for
    // an object fails.
    std::call_once(once, [] {
        g_class = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(MediaData), 0);
        if (g_class)
            g_class->cl_Dispatcher = dispatcher;
    });
    return g_class;
}

Object *newMediaObject(struct TagItem *tags)
{
    CONST_STRPTR streamType = (CONST_STRPTR)GetTagData(MMA_StreamType, 0, tags);
    CONST_STRPTR streamName = (CONST_STRPTR)GetTagData(MMA_StreamName, 0, tags);
    // mediaClass comes last, so the class is made only for a request that is otherwise valid, and
    // g_class is set before NewObjectA uses it.
    if (!streamType || strcmp(streamType, "file.stream") != 0 || !streamName
        || GetTagData(MMA_MediaType, 0, tags) != MMT_PICTURE || !mediaClass())
        return nullptr;
    HeifPicture *picture = new (std::nothrow) HeifPicture;
    if (!picture)
        return nullptr;
    // The file is checked first, so an unsuitable one never gets an object. Until the pointer is
    // stored in the instance the picture belongs to this function, which deletes it when there is
    // no object.
    Object *obj = picture->open(HostPath(streamName).c_str())
        ? NewObjectA(g_class, nullptr, nullptr)
        : nullptr;
    if (!obj) {
        delete picture;
        return nullptr;
    }
    ((MediaData *)INST_DATA(g_class, obj))->picture = picture;
    return obj;
}

} // namespace

Object *MediaNewObjectTagList(struct TagItem *tags)
{
    try {
        return newMediaObject(tags);
    } catch (const std::exception &) {
        return nullptr;
    }
}
