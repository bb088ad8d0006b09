// Sizes and layout: asking objects for their sizes, placing them, and the group's own layouts
// (rows, columns, grids and pages) with weights, fixed sizes and same sizes.
#include <algorithm>
#include <vector>

#include "mui_private.h"

namespace {

// Works in two passes over the object tree: first sizes are asked for and stored in each object,
// then boxes are handed out from those stored sizes. Spans carry the limits and weight of a child,
// column or row along one direction, and distribute turns a list of them into pixel sizes.
// muiGroupMinMax and muiGroupLayout choose between hook, pages, grid and line in the same order
// and through the same helpers, so the size a group asks for matches the way it is later filled.
// The size pass has to run before the layout pass, which reads mad_MinMax without asking again.
struct Span {
    LONG min, def, max, weight;
};

// Sums of several unlimited children would otherwise climb past MUI_MAXMAX, the value that stands
// for no limit.
LONG capMax(LONG value)
{
    return std::min<LONG>(value, MUI_MAXMAX);
}

// Shares total out between spans in proportion to their weights, each kept within its
// minimum and maximum. Spans of weight 0 keep their minimum. Space left when every span is at
// its maximum is returned in *rest.
std::vector<LONG> distribute(const std::vector<Span> &spans, LONG total, LONG *rest)
{
    size_t n = spans.size();
    std::vector<LONG> size(n, 0);
    std::vector<bool> fixed(n, false);
    for (size_t i = 0; i < n; i++) {
        // These spans have no say in the sharing, so they are settled before the first round. When
        // max is below min, the minimum wins.
        if (spans[i].weight <= 0 || spans[i].max <= spans[i].min) {
            size[i] = spans[i].min;
            fixed[i] = true;
        }
    }
    for (;;) {
        // The pool is worked out afresh each round as the total less all settled sizes. It turns
        // negative when the minimums alone do not fit.
        LONG pool = total;
        int64_t weights = 0;
        for (size_t i = 0; i < n; i++) {
            if (fixed[i])
                pool -= size[i];
            else
                weights += spans[i].weight;
        }
        // Free spans always have a positive weight, so a sum of zero means that all are settled;
        // it also keeps the division below from dividing by zero.
        if (weights == 0)
            break;
        // Give every free span its share; fix those that fall outside their limits and go
        // again with the rest. Each round fixes at least one span, so this ends.
        bool changed = false;
        std::vector<LONG> share(n, 0);
        for (size_t i = 0; i < n; i++) {
            if (fixed[i])
                continue;
            // The product is taken in 64 bits because pool times weight can exceed a LONG. A
            // negative pool counts as 0, which pushes spans onto their minimums.
            share[i] = (LONG)((int64_t)std::max<LONG>(pool, 0) * spans[i].weight / weights);
            if (share[i] < spans[i].min) {
                size[i] = spans[i].min;
                fixed[i] = changed = true;
            }
        }
        // Maximums are looked at only in a round where no minimum was hit, since settling a
        // minimum shrinks the others' shares. With total 100, equal weights, A at least 60 and B
        // at most 45, both shares are 50. A is settled at 60 and B then gets 40; settling B at 45
        // in the same round would have given 105.
        if (!changed) {
            for (size_t i = 0; i < n; i++) {
                if (!fixed[i] && share[i] > spans[i].max) {
                    size[i] = spans[i].max;
                    fixed[i] = changed = true;
                }
            }
        }
        if (changed)
            continue;
        // Hand the pixels lost to rounding to the first free spans.
        LONG used = 0;
        for (size_t i = 0; i < n; i++)
            if (!fixed[i])
                used += share[i];
        // Rounding down loses less than one pixel per free span, so one extra pixel each is
        // enough. A total of 100 over three equal spans gives 33 each with 1 left, hence 34, 33,
        // 33.
        LONG extra = std::max<LONG>(pool, 0) - used;
        for (size_t i = 0; i < n; i++) {
            if (fixed[i])
                continue;
            size[i] = share[i];
            if (extra > 0 && size[i] < spans[i].max) {
                size[i]++;
                extra--;
            }
        }
        break;
    }
    // The sizes may add up to more than total when the minimums do not fit; the rest is then 0,
    // not negative.
    LONG sum = 0;
    for (LONG s : size)
        sum += s;
    *rest = std::max<LONG>(0, total - sum);
    return size;
}

// The children keep their list order, which decides their place in a line or their cell in a grid.
// In page mode the result holds at most the active page.
std::vector<Object *> takingPart(Object *obj)
{
    std::vector<Object *> children;
    muiForEachChild(obj, [&](Object *child) {
        if (muiChildTakesPart(obj, child))
            children.push_back(child);
    });
    return children;
}

// A child's sizes along one direction, with the group's same-size rule applied.
Span spanOf(Object *child, bool horiz, LONG sameMin)
{
    // Relies on muiAskMinMax having stored the child's sizes already.
    struct MUI_MinMax &mm = muiAreaData(child)->mad_MinMax;
    struct AreaInstance *area = muiArea(child);
    Span span;
    span.min = horiz ? mm.MinWidth : mm.MinHeight;
    span.def = horiz ? mm.DefWidth : mm.DefHeight;
    span.max = horiz ? mm.MaxWidth : mm.MaxHeight;
    span.weight = horiz ? area->horizWeight : area->vertWeight;
    // Raising the minimum lifts the other two with it, so that min, def and max stay in order: a
    // child fixed at 40 with sameMin 60 becomes 60, 60, 60. A sameMin of 0 switches the rule off.
    if (sameMin > span.min) {
        span.min = sameMin;
        span.def = std::max(span.def, sameMin);
        span.max = std::max(span.max, sameMin);
    }
    return span;
}

// An empty list gives 0, which spanOf takes as no rule.
LONG largestMin(const std::vector<Object *> &children, bool horiz)
{
    LONG largest = 0;
    for (Object *child : children) {
        struct MUI_MinMax &mm = muiAreaData(child)->mad_MinMax;
        largest = std::max(largest, horiz ? mm.MinWidth : mm.MinHeight);
    }
    return largest;
}

struct GridShape {
    LONG columns, rows;
};

// A column count takes precedence over a row count, and with neither there is one column.
// Divisions round up, so 7 children in 3 rows need 3 columns. The rows are then counted again from
// the columns, and neither result falls below 1.
GridShape gridShape(struct GroupInstance *group, size_t count)
{
    LONG n = (LONG)count;
    LONG columns = group->columns > 0 ? group->columns
        : group->rows > 0             ? std::max<LONG>(1, (n + group->rows - 1) / group->rows)
                                      : 1;
    LONG rows = std::max<LONG>(1, (n + columns - 1) / columns);
    return {columns, rows};
}

// The spans of a grid's columns (horiz) or rows: the largest needs of their children.
std::vector<Span> gridSpans(
    const std::vector<Object *> &children, GridShape shape, bool horiz, LONG sameMin)
{
    std::vector<Span> spans(horiz ? shape.columns : shape.rows, Span {0, 0, 0, 0});
    for (size_t i = 0; i < children.size(); i++) {
        // Cells fill row by row: with 3 columns, child 5 lands in column 2 of row 1, counting from
        // 0.
        LONG index = horiz ? (LONG)i % shape.columns : (LONG)i / shape.columns;
        Span child = spanOf(children[i], horiz, sameMin);
        Span &span = spans[index];
        span.min = std::max(span.min, child.min);
        span.def = std::max(span.def, child.def);
        // The largest maximum and weight count, so a single stretchable child lets its whole
        // column or row stretch. Children that cannot follow are centred in their cells by
        // placeInCell.
        span.max = std::max(span.max, child.max);
        span.weight = std::max(span.weight, child.weight);
    }
    return spans;
}

void addSpans(const std::vector<Span> &spans, LONG spacing, LONG &min, LONG &def, LONG &max)
{
    min = def = max = 0;
    for (const Span &span : spans) {
        min += span.min;
        def += span.def;
        max += span.max;
    }
    // Spacing lies only between spans: three spans with spacing 4 add 8.
    LONG gaps = spans.empty() ? 0 : spacing * ((LONG)spans.size() - 1);
    min += gaps;
    def += gaps;
    max = capMax(max + gaps);
}

// Places a child inside a cell: as large as the cell allows within its limits, centred.
void placeInCell(Object *child, LONG x, LONG y, LONG w, LONG h)
{
    struct MUI_MinMax &mm = muiAreaData(child)->mad_MinMax;
    // A child never goes below its minimum, even in a smaller cell; the offset is then negative
    // and it sticks out on both sides.
    LONG cw = clampLong(w, mm.MinWidth, mm.MaxWidth);
    LONG ch = clampLong(h, mm.MinHeight, mm.MaxHeight);
    MUI_Layout(child, x + (w - cw) / 2, y + (h - ch) / 2, cw, ch, 0);
}

void layoutLine(
    struct GroupInstance *group, const std::vector<Object *> &children, LONG width, LONG height)
{
    bool horiz = group->horiz;
    LONG spacing = horiz ? group->horizSpacing : group->vertSpacing;
    // The same-size flag that matters here is the one along the line; the other flag is applied
    // across it further down.
    LONG sameMin = (horiz ? group->sameWidth : group->sameHeight) ? largestMin(children, horiz) : 0;
    std::vector<Span> spans;
    for (Object *child : children)
        spans.push_back(spanOf(child, horiz, sameMin));
    LONG along = horiz ? width : height;
    LONG across = horiz ? height : width;
    LONG gaps = children.empty() ? 0 : spacing * ((LONG)children.size() - 1);
    LONG rest = 0;
    // The gaps come off first, as they are not shared out. In a width of 100 with spacing 4, two
    // children fixed at 30 leave a rest of 36, so they start at 18 and 52.
    std::vector<LONG> sizes = distribute(spans, along - gaps, &rest);
    // When nothing can grow any more, the children stay together in the middle.
    LONG pos = rest / 2;
    LONG sameAcross
        = (horiz ? group->sameHeight : group->sameWidth) ? largestMin(children, !horiz) : 0;
    for (size_t i = 0; i < children.size(); i++) {
        Span cross = spanOf(children[i], !horiz, sameAcross);
        // Across the line there is no sharing: each child takes the full extent as far as its own
        // limits allow and is centred in it.
        LONG size = clampLong(across, cross.min, cross.max);
        LONG offset = (across - size) / 2;
        if (horiz)
            MUI_Layout(children[i], pos, offset, sizes[i], size, 0);
        else
            MUI_Layout(children[i], offset, pos, size, sizes[i], 0);
        pos += sizes[i] + spacing;
    }
}

void layoutGrid(
    struct GroupInstance *group, const std::vector<Object *> &children, LONG width, LONG height)
{
    GridShape shape = gridShape(group, children.size());
    LONG sameW = group->sameWidth ? largestMin(children, true) : 0;
    LONG sameH = group->sameHeight ? largestMin(children, false) : 0;
    std::vector<Span> columns = gridSpans(children, shape, true, sameW);
    std::vector<Span> rows = gridSpans(children, shape, false, sameH);
    LONG restW = 0, restH = 0;
    // Columns and rows are shared out independently, each from its own spans and its own leftover
    // space.
    std::vector<LONG> colW
        = distribute(columns, width - group->horizSpacing * (shape.columns - 1), &restW);
    std::vector<LONG> rowH
        = distribute(rows, height - group->vertSpacing * (shape.rows - 1), &restH);
    std::vector<LONG> colX(shape.columns), rowY(shape.rows);
    // Half of the leftover goes before the first column, which centres the grid as a whole; the
    // rows below do the same.
    for (LONG c = 0, x = restW / 2; c < shape.columns; c++) {
        colX[c] = x;
        x += colW[c] + group->horizSpacing;
    }
    for (LONG r = 0, y = restH / 2; r < shape.rows; r++) {
        rowY[r] = y;
        y += rowH[r] + group->vertSpacing;
    }
    for (size_t i = 0; i < children.size(); i++) {
        LONG c = (LONG)i % shape.columns, r = (LONG)i / shape.columns;
        placeInCell(children[i], colX[c], rowY[r], colW[c], rowH[r]);
    }
}

} // namespace

// Takes window coordinates ready to store and sends no method, unlike MUI_Layout, which converts
// first and then tells the object.
void muiSetBox(Object *obj, LONG left, LONG top, LONG width, LONG height)
{
    struct MUI_AreaData *pub = muiAreaData(obj);
    pub->mad_Left = left;
    pub->mad_Top = top;
    pub->mad_Width = width;
    pub->mad_Height = height;
    // A virtual group's knowledge of where its children are is old now.
    Object *parent = _parent(obj);
    if (muiIsKind(parent, MUI_NF_VIRTUAL))
        muiGroup(parent)->childGeneration++;
}

void muiAskMinMax(Object *obj)
{
    if (!muiIsArea(obj))
        return;
    // Must start at zero, because classes add their own needs to what is already there.
    struct MUI_MinMax mmi = {};
    DoMethod(obj, MUIM_AskMinMax, &mmi);
    struct AreaInstance *area = muiArea(obj);
    // A fixed width is an inner size, so the object's surroundings are added: 100 with a
    // mad_SubWidth of 8 gives 108 for all three values, whatever the class answered.
    if (area->fixWidth > 0)
        mmi.MinWidth = mmi.DefWidth = mmi.MaxWidth = area->fixWidth + area->pub.mad_SubWidth;
    if (area->fixHeight > 0)
        mmi.MinHeight = mmi.DefHeight = mmi.MaxHeight = area->fixHeight + area->pub.mad_SubHeight;
    mmi.MinWidth = std::max<LONG>(mmi.MinWidth, 0);
    mmi.MinHeight = std::max<LONG>(mmi.MinHeight, 0);
    // The maximum is held at MUI_MAXMAX or below but never under the minimum, so a minimum beyond
    // that cap raises the maximum with it.
    mmi.MaxWidth
        = std::max(mmi.MinWidth, std::min(mmi.MaxWidth, std::max<LONG>(MUI_MAXMAX, mmi.MinWidth)));
    mmi.MaxHeight = std::max(
        mmi.MinHeight, std::min(mmi.MaxHeight, std::max<LONG>(MUI_MAXMAX, mmi.MinHeight)));
    // The default comes last because it is clamped against limits that are final only now.
    mmi.DefWidth = clampLong(mmi.DefWidth, mmi.MinWidth, mmi.MaxWidth);
    mmi.DefHeight = clampLong(mmi.DefHeight, mmi.MinHeight, mmi.MaxHeight);
    area->pub.mad_MinMax = mmi;
}

BOOL MUI_Layout(Object *obj, LONG left, LONG top, LONG width, LONG height, ULONG flags)
{
    (void)flags;
    if (!muiIsArea(obj))
        return FALSE;
    // Without a parent there is no origin to measure from, so nothing is stored or sent.
    Object *parent = _parent(obj);
    if (!parent)
        return FALSE;
    // Boxes are kept as laid out: the parent's own, unscrolled, is the origin.
    if (muiIsArea(parent)) {
        // Callers pass positions relative to the parent's inner area. With the parent at 10 and 4
        // pixels of surroundings, a left of 6 becomes 20. The parent's own box must therefore be
        // set before its children are laid out.
        left += muiAreaData(parent)->mad_Left + _addleft(parent);
        top += muiAreaData(parent)->mad_Top + _addtop(parent);
    }
    // The box is stored before MUIM_Layout is sent, so that the object's handler, and any children
    // it places, see the new position.
    muiSetBox(obj, left, top, std::max<LONG>(width, 0), std::max<LONG>(height, 0));
    return DoMethod(obj, MUIM_Layout) ? TRUE : FALSE;
}

// A null result also stands for a group that is not in page mode.
Object *muiGroupActivePage(Object *obj)
{
    struct GroupInstance *group = muiGroup(obj);
    if (!group->pageMode)
        return nullptr;
    return muiListGetChild(&group->children, group->activePage, nullptr);
}

// Both passes use this one test, so that a hidden child neither adds to the size nor takes up a
// cell or gap.
bool muiChildTakesPart(Object *group, Object *child)
{
    if (!muiIsArea(child) || !muiArea(child)->showMe)
        return false;
    struct GroupInstance *data = muiGroup(group);
    return !data->pageMode || muiGroupActivePage(group) == child;
}

void muiGroupMinMax(Object *obj, struct MUI_MinMax *content)
{
    struct GroupInstance *group = muiGroup(obj);
    *content = {};
    // Every child is asked, hidden ones and inactive pages included, because all the code below
    // reads only the stored sizes.
    muiForEachChild(obj, [](Object *child) { muiAskMinMax(child); });
    if (group->layoutHook) {
        struct MUI_LayoutMsg lm = {};
        lm.lm_Type = MUILM_MINMAX;
        // The hook gets the raw child list, including children that would take no part, and its
        // answer is used as it stands.
        lm.lm_Children = (struct MinList *)&group->children;
        CallHookPkt(group->layoutHook, obj, &lm);
        *content = lm.lm_MinMax;
        return;
    }
    std::vector<Object *> children;
    if (group->pageMode) {
        // A page group is as large as its largest page needs, whichever page shows.
        muiForEachChild(obj, [&](Object *child) {
            if (muiIsArea(child) && muiArea(child)->showMe)
                children.push_back(child);
        });
        // The maximum starts at 0 so that the largest page can raise it; with no pages it is
        // unlimited instead.
        content->MaxWidth = content->MaxHeight = children.empty() ? MUI_MAXMAX : 0;
        for (Object *child : children) {
            struct MUI_MinMax &mm = muiAreaData(child)->mad_MinMax;
            content->MinWidth = std::max(content->MinWidth, mm.MinWidth);
            content->MinHeight = std::max(content->MinHeight, mm.MinHeight);
            content->DefWidth = std::max(content->DefWidth, mm.DefWidth);
            content->DefHeight = std::max(content->DefHeight, mm.DefHeight);
            content->MaxWidth = std::max(content->MaxWidth, mm.MaxWidth);
            content->MaxHeight = std::max(content->MaxHeight, mm.MaxHeight);
        }
        return;
    }
    children = takingPart(obj);
    if (children.empty()) {
        // An empty group needs nothing but may be stretched freely.
        content->MaxWidth = content->MaxHeight = MUI_MAXMAX;
        return;
    }
    if (group->columns > 0 || group->rows > 0) {
        GridShape shape = gridShape(group, children.size());
        LONG sameW = group->sameWidth ? largestMin(children, true) : 0;
        LONG sameH = group->sameHeight ? largestMin(children, false) : 0;
        addSpans(gridSpans(children, shape, true, sameW), group->horizSpacing, content->MinWidth,
            content->DefWidth, content->MaxWidth);
        addSpans(gridSpans(children, shape, false, sameH), group->vertSpacing, content->MinHeight,
            content->DefHeight, content->MaxHeight);
        return;
    }
    bool horiz = group->horiz;
    // These flags must be read the same way as in layoutLine, or the group would ask for a
    // different size than its children later take.
    LONG sameAlong
        = (horiz ? group->sameWidth : group->sameHeight) ? largestMin(children, horiz) : 0;
    LONG sameAcross
        = (horiz ? group->sameHeight : group->sameWidth) ? largestMin(children, !horiz) : 0;
    std::vector<Span> along;
    LONG acrossMin = 0, acrossDef = 0, acrossMax = 0;
    for (Object *child : children) {
        along.push_back(spanOf(child, horiz, sameAlong));
        Span cross = spanOf(child, !horiz, sameAcross);
        acrossMin = std::max(acrossMin, cross.min);
        acrossDef = std::max(acrossDef, cross.def);
        // The widest limit among the children counts, so one that can grow lets the group grow
        // across the line.
        acrossMax = std::max(acrossMax, cross.max);
    }
    LONG aMin, aDef, aMax;
    addSpans(along, horiz ? group->horizSpacing : group->vertSpacing, aMin, aDef, aMax);
    if (horiz) {
        content->MinWidth = aMin, content->DefWidth = aDef, content->MaxWidth = aMax;
        content->MinHeight = acrossMin, content->DefHeight = acrossDef,
        content->MaxHeight = acrossMax;
    } else {
        content->MinHeight = aMin, content->DefHeight = aDef, content->MaxHeight = aMax;
        content->MinWidth = acrossMin, content->DefWidth = acrossDef, content->MaxWidth = acrossMax;
    }
}

bool muiGroupLayout(Object *obj, LONG width, LONG height, LONG *virtWidth, LONG *virtHeight)
{
    struct GroupInstance *group = muiGroup(obj);
    *virtWidth = width;
    *virtHeight = height;
    if (group->layoutHook) {
        struct MUI_LayoutMsg lm = {};
        lm.lm_Type = MUILM_LAYOUT;
        lm.lm_Children = (struct MinList *)&group->children;
        // The hook is shown the group's stored content sizes and the space on offer; it may
        // overwrite Width and Height, which then become the virtual size.
        lm.lm_MinMax = group->content;
        lm.lm_Layout.Width = width;
        lm.lm_Layout.Height = height;
        IPTR result = CallHookPkt(group->layoutHook, obj, &lm);
        *virtWidth = lm.lm_Layout.Width;
        *virtHeight = lm.lm_Layout.Height;
        // Both zero and MUILM_UNKNOWN count as a failed layout. The cast makes the comparison a
        // signed one.
        return result != 0 && (LONG)(SIPTR)result != MUILM_UNKNOWN;
    }
    // Children that take no part are put out of the way so that no hit test finds them.
    muiForEachChild(obj, [&](Object *child) {
        // The box stays empty until the next layout, so a page or child that is shown again needs
        // a new pass first.
        if (muiIsArea(child) && !muiChildTakesPart(obj, child))
            MUI_Layout(child, 0, 0, 0, 0, 0);
    });
    std::vector<Object *> children = takingPart(obj);
    if (group->pageMode) {
        // The active page gets the whole area as its single cell, centred when its maximum is
        // smaller.
        for (Object *child : children)
            placeInCell(child, 0, 0, width, height);
    } else if (group->columns > 0 || group->rows > 0) {
        layoutGrid(group, children, width, height);
    } else {
        layoutLine(group, children, width, height);
    }
    return true;
}
