// icon: a file's icon. Here an icon is a PNG picture beside the file it belongs to: the icon of
// "PROGDIR:korvanest" is "PROGDIR:korvanest.png". The GUI shows the program's icon as the icon
// of its windows (MUIA_Application_DiskObject).
#pragma once

#include "platform/exec/types.h"
#include "platform/graphics/graphics.h"

enum : UWORD { WB_DISKMAGIC = 0xE310, WB_DISKVERSION = 1 };
enum : UBYTE { WBDISK = 1, WBDRAWER = 2, WBTOOL = 3, WBPROJECT = 4 };

// The largest icon read; bigger pictures are refused rather than held in memory.
enum : LONG { ICON_MAX_SIZE = 1024 };

struct DiskObject {
    UWORD do_Magic;   // WB_DISKMAGIC
    UWORD do_Version; // WB_DISKVERSION
    UBYTE do_Type;    // WBTOOL: the icons read here are program icons
    UBYTE do_Pad;
    LONG do_Width, do_Height;
    struct BitMap *do_Image; // the picture, ARGB with its alpha; owned by the record
};

// Reads the icon of name (a dos path without ".png"). NULL when there is no such picture, it is
// not a PNG that can be read whole, or it is larger than ICON_MAX_SIZE in either direction. Any
// task.
struct DiskObject *GetDiskObject(CONST_STRPTR name);
// Frees an icon from GetDiskObject; NULL is allowed. Any task.
void FreeDiskObject(struct DiskObject *icon);
