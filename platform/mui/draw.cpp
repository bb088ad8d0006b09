// Drawing objects: MUI_Redraw, the draw of one object with its disabled look and active mark,
// where an object can be seen, and the clip stack of the render info.
#include <new>

#include "mui_private.h"
#include "platform/graphics/drawing.h"

namespace {

// Inside a disabled object that ghosts itself once it has drawn, its children do not ghost
// again. GUI task only.
int g_ghostDepth = 0;

// One level of the clip stack. It remembers the region that was installed before it, so levels
// must be removed in the reverse order of adding.
struct ClipHandle {
    struct Region *previous;
    struct Region *combined;
    struct Region *given;
};

} // namespace

// Starts from the object's full box and cuts it by the inner box of each virtual group above it,
// then by the window. An object at rows 10 to 109 in a virtual group showing 20 to 59 yields 20 to
// 59. When nothing is left, the result is false and *box is untouched.
bool muiVisibleBox(Object *obj, struct Rectangle *box)
{
    if (!muiIsArea(obj))
        return false;
    struct Rectangle visible = {_left(obj), _top(obj), _right(obj), _bottom(obj)};
    for (Object *p = _parent(obj); p && muiIsArea(p); p = _parent(p)) {
        if (muiIsKind(p, MUI_NF_VIRTUAL))
            visible = rectIntersect(visible, {_mleft(p), _mtop(p), _mright(p), _mbottom(p)});
    }
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    if (mri && mri->mri_Window)
        visible = rectIntersect(
            visible, {0, 0, mri->mri_Window->Width - 1, mri->mri_Window->Height - 1});
    if (rectEmpty(visible))
        return false;
    *box = visible;
    return true;
}

void muiDrawObject(Object *obj, ULONG flags)
{
    if (!muiIsArea(obj) || !_renderinfo(obj))
        return;
    // Only the outermost disabled object in a full draw ghosts; the raised depth keeps its
    // children from doing so while they draw inside MUIM_Draw.
    bool ghost = muiArea(obj)->disabled && g_ghostDepth == 0 && (flags & MADF_DRAWOBJECT);
    if (ghost)
        g_ghostDepth++;
    DoMethod(obj, MUIM_Draw, flags);
    if (ghost) {
        g_ghostDepth--;
        muiGhost(obj);
    }
    // The active mark comes after the ghosting, so the ghost pattern is not laid over it.
    if ((flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)) && _win(obj)
        && muiWindowActiveObject(_win(obj)) == obj)
        muiDrawFocus(obj);
}

void MUI_Redraw(Object *obj, ULONG flags)
{
    if (!obj || !muiIsShown(obj))
        return;
    Object *window = muiOpenWindowOf(obj);
    struct Rectangle box;
    if (!window || !muiVisibleBox(obj, &box))
        return;
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    // Clipping to the visible box keeps an object partly scrolled out of a virtual group from
    // drawing over its neighbours.
    APTR clip = muiClipTo(mri, box);
    muiDrawObject(obj, flags);
    if (clip)
        MUI_RemoveClipping(mri, clip);
    muiDamage(window, box);
}

APTR muiClipTo(struct MUI_RenderInfo *mri, const struct Rectangle &rect)
{
    // Rectangle edges are inclusive, hence the + 1: 20 to 59 is 40 pixels.
    return MUI_AddClipping(
        mri, rect.MinX, rect.MinY, rect.MaxX - rect.MinX + 1, rect.MaxY - rect.MinY + 1);
}

// Takes over the region whatever happens: it is disposed of here on failure, otherwise when the
// handle is removed. The caller must not free it.
APTR MUI_AddClipRegion(struct MUI_RenderInfo *mri, struct Region *region)
{
    if (!mri || !mri->mri_RastPort || !region) {
        DisposeRegion(region);
        return nullptr;
    }
    struct RastPort *rp = mri->mri_RastPort;
    struct Region *combined = NewRegion();
    ClipHandle *handle = new (std::nothrow) ClipHandle {rp->ClipRegion, combined, region};
    // The new clip is a copy of the given region cut by the one already installed, so nesting can
    // only narrow it: 0 to 99 with 50 to 149 added leaves 50 to 99.
    if (!combined || !handle || !OrRegionRegion(region, combined)
        || (rp->ClipRegion && !AndRegionRegion(rp->ClipRegion, combined))) {
        DisposeRegion(combined);
        DisposeRegion(region);
        delete handle;
        return nullptr;
    }
    InstallClipRegion(rp, combined);
    return handle;
}

void MUI_RemoveClipRegion(struct MUI_RenderInfo *mri, APTR handle)
{
    ClipHandle *clip = (ClipHandle *)handle;
    if (!clip)
        return;
    // The previous region goes back before the combined one is freed, or the RastPort would be
    // left with a freed region. The regions are freed even when there is no RastPort to restore.
    if (mri && mri->mri_RastPort)
        InstallClipRegion(mri->mri_RastPort, clip->previous);
    DisposeRegion(clip->combined);
    DisposeRegion(clip->given);
    delete clip;
}

APTR MUI_AddClipping(struct MUI_RenderInfo *mri, LONG left, LONG top, LONG width, LONG height)
{
    struct Region *region = NewRegion();
    if (!region)
        return nullptr;
    struct Rectangle rect = {left, top, left + width - 1, top + height - 1};
    // A zero or negative size leaves the region empty instead of adding a rectangle with its edges
    // reversed.
    if (width > 0 && height > 0)
        OrRectRegion(region, &rect);
    return MUI_AddClipRegion(mri, region);
}

void MUI_RemoveClipping(struct MUI_RenderInfo *mri, APTR handle)
{
    MUI_RemoveClipRegion(mri, handle);
}
