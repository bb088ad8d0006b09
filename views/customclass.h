// One record per custom class of this layer: what the class is made on, its instance data and
// dispatcher, and the class once made. Every class module keeps one such record and answers its
// create, delete and accessor functions through the calls below, so making and deleting a class
// is written once. GUI task only.
#pragma once

#include "platform/mui/mui.h"

struct ViewClass {
    const char *name;                          // the class's ID string, e.g. "PhotoClass"
    ClassID superName;                         // a built-in class (MUIC_Area), or NULL
    struct MUI_CustomClass *(*superMcc)(void); // else the custom superclass's accessor
    ULONG dataSize;                            // instance data, zeroed at every OM_NEW
    ClassDispatcher dispatcher;
    struct MUI_CustomClass *mcc; // NULL until made
};

// Makes the class once (TRUE at once when it exists); FALSE when MUI refuses or the custom
// superclass has not been made. The ID string is set with muimaster.library 20 or later.
BOOL viewClassCreate(struct ViewClass *vc);
// Deletes the class; FALSE, and the class kept, while objects of it live. TRUE without one.
BOOL viewClassDelete(struct ViewClass *vc);
// The BOOPSI class to make objects of, NULL before viewClassCreate.
struct IClass *viewClassGet(const struct ViewClass *vc);
