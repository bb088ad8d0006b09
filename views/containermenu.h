// The photo container's context menu and view settings, for the container's dispatcher only
// (the rest of the program reaches them as methods of the container). GUI task only.
#pragma once

#include "platform/mui/mui.h"

// MUIM_ContextMenuBuild: the selection's answer over a tile, else the "Container" strip (made at
// the first need; NULL when it cannot be made).
IPTR containerContextMenuBuild(struct IClass *cl, Object *obj, struct MUIP_ContextMenuBuild *msg);
// MUIM_ContextMenuChoice: a sort item sets the sort mode, a caption item the caption flags; 0.
IPTR containerContextMenuChoice(struct IClass *cl, Object *obj, struct MUIP_ContextMenuChoice *msg);
// MUIM_Export and MUIM_Import of the settings record; nothing without an object ID; 0.
IPTR containerExport(struct IClass *cl, Object *obj, struct MUIP_Export *msg);
IPTR containerImport(struct IClass *cl, Object *obj, struct MUIP_Import *msg);
