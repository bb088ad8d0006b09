/*
 * Answers a group's two layout questions, how small it may get and where each child goes.
 * initGridLayout stores the grid's own address in h_Data and gridLayout reads it back, so the
 * struct must not be moved or copied while the hook is in use. Each completed layout leaves its
 * column count and a running total there for the caller to read.
 */
#include "tests/platform/mui/gridhook.h"

namespace {

IPTR gridLayout(struct Hook *hook, APTR object, APTR message)
{
    struct GridLayout *grid = (struct GridLayout *)hook->h_Data;
    struct MUI_LayoutMsg *lm = (struct MUI_LayoutMsg *)message;
    Object *group = (Object *)object;
    APTR state = lm->lm_Children->mlh_Head;
    Object *first = NextObject(&state);
    LONG cellW = first ? _minwidth(first) : 0, cellH = first ? _minheight(first) : 0;
    switch (lm->lm_Type) {
    case MUILM_MINMAX:
        lm->lm_MinMax = {cellW, cellH, MUI_MAXMAX, MUI_MAXMAX, cellW, cellH};
        return 0;
    case MUILM_LAYOUT: {
        LONG width = _mwidth(group);
        LONG columns = 1;
        // Cells of 30 with spacing 5 in a width of 110: three need 100, four need 135, so columns
        // ends at 3 and offset is 5.
        while ((columns + 1) * cellW + columns * grid->spacing <= width)
            columns++;
        LONG offset = (width - columns * cellW - (columns - 1) * grid->spacing) / 2;
        LONG count = 0, col = 0, y = 0;
        state = lm->lm_Children->mlh_Head;
        Object *child;
        while ((child = NextObject(&state)) != nullptr) {
            if (!MUI_Layout(child, col * (cellW + grid->spacing) + offset, y, cellW, cellH, 0))
                return FALSE;
            count++;
            if (++col == columns) {
                col = 0;
                y += cellH + grid->spacing;
            }
        }
        // Rounds up, so 7 children in 3 columns take 3 rows.
        LONG rows = (count + columns - 1) / columns;
        grid->columns = columns;
        grid->layouts++;
        lm->lm_Layout.Width = columns * cellW + (columns - 1) * grid->spacing;
        lm->lm_Layout.Height = rows ? rows * cellH + (rows - 1) * grid->spacing : 0;
        return TRUE;
    }
    default:
        return (IPTR)(SIPTR)MUILM_UNKNOWN;
    }
}

} // namespace

void initGridLayout(struct GridLayout *grid, LONG spacing)
{
    *grid = {};
    grid->hook.h_Entry = gridLayout;
    grid->hook.h_Data = grid;
    grid->spacing = spacing;
}
