// A layout hook for virtual groups that puts equal cells in rows as wide as the view, the way
// the program's thumbnail grid does: the cell is the first child's minimum size. Shared by the
// tests and the benchmark.
#pragma once

#include "platform/mui/mui.h"

struct GridLayout {
    struct Hook hook;
    LONG spacing;
    LONG columns; // of the last layout
    LONG layouts; // how many layouts ran
};

// Sets the hook up; pass &grid->hook as MUIA_Group_LayoutHook.
void initGridLayout(struct GridLayout *grid, LONG spacing);
