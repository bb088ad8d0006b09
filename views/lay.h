// LayClass: a virtual group that lays its children out in a grid of equal cells, row by row, as
// many columns as fit the visible width, centred. The cell is the minimum size of the first
// shown child; every child (shown or hidden) takes its place and gets MUIA_Thumbnail_Top, its top
// on the virtual area plus the group's top edge, so the children are thumbnails or subclasses of
// them. When it repaints as a whole the group paints its background only between the cells in
// view, so that tiles do not flicker. GUI task only.
#pragma once

#include "platform/mui/mui.h"

enum : Tag {
    MUIA_Lay_HorizSpacing = 0x80007001, // I LONG (4): pixels between columns
    MUIA_Lay_VertSpacing = 0x80007002,  // I LONG (4): pixels between rows
    MUIA_Lay_Center = 0x80007003,       // I BOOL (TRUE): centre the grid in the visible width
    // S BOOL: at the next layout the scroll position keeps its share of the virtual height; the
    // request is then cleared
    MUIA_Lay_KeepPosition = 0x80007004
};

// Instance data of LayClass; starts zeroed. All pixel values are signed.
struct LayData {
    LONG childCount;   // children, shown or hidden, at the last size query
    LONG cellWidth;    // minimum size of the first shown child at the last size query
    LONG cellHeight;   //
    LONG horizSpacing; // MUIA_Lay_HorizSpacing
    LONG vertSpacing;  // MUIA_Lay_VertSpacing
    LONG columns;      // of the last layout; 1 after creation
    LONG clipWidth;    // group size when the background clip region was last built
    LONG clipHeight;   //
    LONG center;       // MUIA_Lay_Center
    LONG rowStep;      // cellHeight + vertSpacing of the last layout
    LONG laidOutCount; // children placed by the last layout
    LONG keepPosition; // MUIA_Lay_KeepPosition, waiting for the next layout
};

// Makes the class on Virtgroup.mui; FALSE when MUI refuses. Called once, at start-up.
BOOL layCreateClass(void);
// Frees the class; FALSE (and the class kept) while objects of it live. TRUE when there is none.
BOOL layDeleteClass(void);
// The class to make groups of, and its MCC (PhotoContainerClass is made on it); NULL before
// layCreateClass.
struct IClass *layGetClass(void);
struct MUI_CustomClass *layGetMcc(void);
// The class's dispatcher, reached through its objects.
IPTR layDispatcher(struct IClass *cl, Object *obj, Msg msg);
