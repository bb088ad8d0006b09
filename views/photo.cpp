// PhotoClass: the photo tile with captions, bubble help and the container's orderings.
#include "views/photo.h"

#include "views/customclass.h"
#include "views/thumbnail.h"

IPTR photoDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

static struct ViewClass photoClass
    = {"PhotoClass", nullptr, thumbGetMcc, sizeof(struct PhotoData), photoDispatcher, nullptr};

BOOL photoCreateClass(void)
{
    return viewClassCreate(&photoClass);
}

BOOL photoDeleteClass(void)
{
    return viewClassDelete(&photoClass);
}

struct IClass *photoGetClass(void)
{
    return viewClassGet(&photoClass);
}

struct MUI_CustomClass *photoGetMcc(void)
{
    return photoClass.mcc;
}

LONG photoCompareName(Object *, Object *)
{
    return 0;
}

LONG photoCompareDate(Object *, Object *)
{
    return 0;
}

LONG photoCompareFileDate(Object *, Object *)
{
    return 0;
}

void photoBlendRow(struct RastPort *, const UBYTE *, LONG, LONG, LONG) { }

void photoBlendImage(struct RastPort *, LONG, LONG, const struct Image *) { }

void photoRaiseAlphaRow(struct RastPort *, LONG, LONG, LONG) { }

LONG photoBlend(LONG a, LONG b, LONG weight)
{
    return a + (((b - a) * weight) >> 8);
}
