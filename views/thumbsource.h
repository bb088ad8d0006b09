// Where a thumbnail's pixels come from: the way the loader picks for each kind of picture file
// (the Exif thumbnail or a DCT-reduced decode for JPEG, the whole picture for the rest), fitted
// to the tile's box with the proportions of the whole picture. Any task; the loader calls it.
#pragma once

#include "platform/exec/types.h"

struct Picture;

// The smallest Exif thumbnail that serves a box: 8/10 of each side, truncated.
void thumbExifMinimum(LONG boxWidth, LONG boxHeight, LONG *minWidth, LONG *minHeight);

// TRUE for a name that the picture loading reads as Sun Raster (".ras", ".ras24", ".ras32"):
// the browser lists such files although no datatype classes them as pictures.
BOOL thumbIsSunRasterName(CONST_STRPTR path);

// The picture of a file of the picture group, already resized to FitIntoBox's size of the whole
// picture in the box. typeName "JPEG" tries the Exif thumbnail, then the reduced decode; when
// neither gives pixels, and for other types, the whole file is loaded ("PNG" with its alpha,
// anything else as RGB, and as ARGB when the RGB readers refuse it, as they do HEIF). mainWidth x
// mainHeight become the whole picture's size as a reader reported it (0 x 0 when none did), also
// when no pixels came. NULL when no way gave pixels.
struct Picture *thumbLoadFitted(CONST_STRPTR path, CONST_STRPTR typeName, LONG boxWidth,
    LONG boxHeight, LONG *mainWidth, LONG *mainHeight);
