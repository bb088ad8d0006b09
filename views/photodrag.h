// The drag image of photo tiles: one translucent picture of every selected tile of the tile's
// group, in a grid of cells, with a line that says how many are dragged. Used by PhotoClass;
// GUI task only.
#pragma once

#include "platform/mui/mui.h"

// A new drag image for the tile, the caller's to give back to photoDeleteDragImage; NULL when
// the tile is in no group, no tile of the group is selected, or memory is short.
struct MUI_DragImage *photoCreateDragImage(Object *tile);
// Frees the image and its bitmap; NULL is ignored.
void photoDeleteDragImage(struct MUI_DragImage *di);
