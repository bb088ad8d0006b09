// ThumbnailClass: an Area of one fixed-size box that shows a copy of a picture, centred, fitted
// through a cached scaled copy when asked, brightened while selected, with an optional marker in
// the picture's lower right corner. The picture may be set from any task (the loader subtask
// does); one semaphore shared by every object of the class and its subclasses guards the stored
// pictures and the shared row buffer. Every other attribute belongs to the GUI task.
#pragma once

#include "platform/mui/mui.h"

struct Image;

enum : Tag {
    MUIA_Thumbnail_Width = 0x80005001,       // I G LONG (80): box width at 100 percent
    MUIA_Thumbnail_Height = 0x80005002,      // I G LONG (60): box height at 100 percent
    MUIA_Thumbnail_Image = 0x80005003,       // I S G struct Image *: copied; G: ThumbPicture *
    MUIA_Thumbnail_StoreYUV = 0x80005006,    // I BOOL: keep opaque pictures as YUV 4:2:2
    MUIA_Thumbnail_Top = 0x80005007,         // S G LONG: the tile's vertical place, kept only
    MUIA_Thumbnail_ScaleToFit = 0x80005009,  // I S BOOL: draw the picture fitted into the box
    MUIA_Thumbnail_Scale = 0x8000500a,       // I S LONG percent of the default box; set it alone
    MUIA_Thumbnail_BottomSpace = 0x8000500b, // I S LONG: pixels below the box (low 8 bits)
    MUIA_Thumbnail_Marker = 0x8000500c       // I S struct Image * (ARGB32), not owned; NULL: none
};

enum : IPTR {
    MUIM_Thumbnail_Redraw = 0x5101,   // (): MUI_Redraw(obj, MADF_DRAWUPDATE); answers 0
    MUIM_Thumbnail_GetScaled = 0x5102 // struct MUIP_Thumbnail_GetScaled: see below
};

// Answers a new ARGB32 Image of the picture fitted into width x height, the caller's to free
// with FreeImage; NULL when the object has no picture pixels or the resize fails. Any task.
struct MUIP_Thumbnail_GetScaled {
    IPTR MethodID;
    IPTR width;  // LONG
    IPTR height; // LONG
};

// The class's own picture record. Pixels are rows packed end to end: RGB24 with both flags
// clear, ARGB32 layout with hasAlpha, YUV 4:2:2 with isYUV.
struct ThumbPicture {
    UBYTE *data; // NULL when storing the pixels failed
    WORD width;
    WORD height;
    UBYTE hasAlpha;
    UBYTE isYUV;
};

// Instance data of ThumbnailClass; starts zeroed.
struct ThumbnailData {
    struct ThumbPicture *picture;       // made at the first picture; only its pixels change
    struct ThumbPicture *scaledPicture; // the picture fitted into the box; NULL for none
    LONG top;                           // MUIA_Thumbnail_Top
    WORD width;                         // current box: default size x scale / 100
    WORD height;
    WORD defaultWidth;
    WORD defaultHeight;
    UBYTE storeYUV;
    UBYTE scaleToFit;
    UBYTE bottomSpace;
    struct Image *marker; // not owned
};

// Makes the class on Area.mui; FALSE when MUI refuses. Called once, at start-up.
BOOL thumbCreateClass(void);
// Frees the class when it exists.
void thumbDeleteClass(void);
// The class to make objects of, and its MCC (PhotoClass is made on it); NULL before
// thumbCreateClass.
struct IClass *thumbGetClass(void);
struct MUI_CustomClass *thumbGetMcc(void);
// The class's dispatcher, reached through its objects.
IPTR thumbDispatcher(struct IClass *cl, Object *obj, Msg msg);
// The shared row buffer while objects of the class live, else NULL (for tests).
APTR thumbGetRowBuffer(void);
