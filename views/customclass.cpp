/*
 * Makes a view class once from its record and keeps it there for the accessor, superclass before
 * subclass, since a record whose custom superclass is still unmade is refused; a successful
 * deletion clears the field, so the class can be made again.
 */
#include "views/customclass.h"

BOOL viewClassCreate(struct ViewClass *vc)
{
    if (vc->mcc)
        return TRUE;
    struct MUI_CustomClass *super = vc->superMcc ? vc->superMcc() : nullptr;
    if (vc->superMcc && !super)
        return FALSE;
    struct Library *muiBase = OpenLibrary(MUIMASTER_NAME, 0);
    vc->mcc
        = MUI_CreateCustomClass(muiBase, vc->superName, super, (LONG)vc->dataSize, vc->dispatcher);
    if (vc->mcc && muiBase && muiBase->lib_Version >= 20)
        vc->mcc->mcc_Class->cl_ID = vc->name;
    CloseLibrary(muiBase);
    return vc->mcc != nullptr;
}

BOOL viewClassDelete(struct ViewClass *vc)
{
    if (vc->mcc && !MUI_DeleteCustomClass(vc->mcc))
        return FALSE;
    vc->mcc = nullptr;
    return TRUE;
}

struct IClass *viewClassGet(const struct ViewClass *vc)
{
    return vc->mcc ? vc->mcc->mcc_Class : nullptr;
}
