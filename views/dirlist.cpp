// ThumbDirlistClass: reading a directory or an album into tiles, driving the loader, the tick
// that redraws finished tiles, and the status texts.
#include "views/dirlist.h"

#include "views/container.h"
#include "views/customclass.h"

namespace {

struct ViewClass dirlistClass = {"ThumbDirlistClass", nullptr, containerGetMcc,
    sizeof(struct ThumbDirlistData), dirlistDispatcher, nullptr};

} // namespace

IPTR dirlistDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case MUIM_DragQuery:
        return MUIV_DragQuery_Refuse;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

BOOL dirlistCreateClass(void)
{
    return viewClassCreate(&dirlistClass);
}

BOOL dirlistDeleteClass(void)
{
    return viewClassDelete(&dirlistClass);
}

struct IClass *dirlistGetClass(void)
{
    return viewClassGet(&dirlistClass);
}

struct MUI_CustomClass *dirlistGetMcc(void)
{
    return dirlistClass.mcc;
}
