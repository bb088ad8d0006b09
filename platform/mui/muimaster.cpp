// muimaster: the table of built-in classes, custom classes, making and disposing of objects, and
// the font classes.
#include <cstring>
#include <mutex>

#include "gadgets_private.h"
#include "platform/mui/testing.h"

// Builds the layer's built-in classes from one table, on the first call that needs them, and hands
// them out by name. Lookups, object creation and custom class creation go through muiInitClasses
// first, so they find the class pointers below filled in, or NULL where a class could not be made.
// The pointers are written during that one pass and only read here afterwards. Fonts are kept
// apart from this, in two small tables under a lock of their own, with a font set by
// muiSetClassFont taking precedence over the one opened on demand.
struct IClass *g_muiNotifyClass = nullptr;
struct IClass *g_muiFamilyClass = nullptr;
struct IClass *g_muiAreaClass = nullptr;
struct IClass *g_muiRectangleClass = nullptr;
struct IClass *g_muiTextClass = nullptr;
struct IClass *g_muiGroupClass = nullptr;
struct IClass *g_muiVirtgroupClass = nullptr;
struct IClass *g_muiScrollgroupClass = nullptr;
struct IClass *g_muiScrollbarClass = nullptr;
struct IClass *g_muiWindowClass = nullptr;
struct IClass *g_muiApplicationClass = nullptr;
struct IClass *g_muiDataspaceClass = nullptr;
struct IClass *g_muiStringClass = nullptr;
struct IClass *g_muiTextinputClass = nullptr;
struct IClass *g_muiCycleClass = nullptr;
struct IClass *g_muiNumericClass = nullptr;
struct IClass *g_muiSliderClass = nullptr;
struct IClass *g_muiGaugeClass = nullptr;
struct IClass *g_muiImageClass = nullptr;
struct IClass *g_muiPopstringClass = nullptr;
struct IClass *g_muiPopaslClass = nullptr;
struct IClass *g_muiMenustripClass = nullptr;
struct IClass *g_muiMenuClass = nullptr;
struct IClass *g_muiMenuitemClass = nullptr;
struct IClass *g_muiProcessClass = nullptr;

namespace {

struct BuiltinClass {
    ClassID name;
    ClassID superName; // NULL: the root class
    // A pointer, because the sizes are defined in other modules: the table holds only addresses,
    // and the value is read when the class is made.
    const ULONG *dataSize;
    ClassDispatcher dispatcher;
    // The global that receives the class. It stays NULL when making the class fails, and
    // MUI_GetClass reads its answer through it.
    struct IClass **store;
};

const ULONG kNotifySize = sizeof(struct MUI_NotifyData);
const ULONG kNoData = 0;

// Superclasses come before their subclasses.
const BuiltinClass kBuiltins[] = {
    {MUIC_Notify, nullptr, &kNotifySize, muiNotifyDispatcher, &g_muiNotifyClass},
    {MUIC_Family, MUIC_Notify, &g_muiFamilyDataSize, muiFamilyDispatcher, &g_muiFamilyClass},
    {MUIC_Area, MUIC_Notify, &g_muiAreaDataSize, muiAreaDispatcher, &g_muiAreaClass},
    {MUIC_Rectangle, MUIC_Area, &kNoData, muiRectangleDispatcher, &g_muiRectangleClass},
    {MUIC_Text, MUIC_Area, &g_muiTextDataSize, muiTextDispatcher, &g_muiTextClass},
    {MUIC_Group, MUIC_Area, &g_muiGroupDataSize, muiGroupDispatcher, &g_muiGroupClass},
    {MUIC_Virtgroup, MUIC_Group, &g_muiVirtgroupDataSize, muiVirtgroupDispatcher,
        &g_muiVirtgroupClass},
    {MUIC_Scrollgroup, MUIC_Group, &g_muiScrollgroupDataSize, muiScrollgroupDispatcher,
        &g_muiScrollgroupClass},
    {MUIC_Scrollbar, MUIC_Area, &g_muiScrollbarDataSize, muiScrollbarDispatcher,
        &g_muiScrollbarClass},
    {MUIC_Window, MUIC_Notify, &g_muiWindowDataSize, muiWindowDispatcher, &g_muiWindowClass},
    {MUIC_Application, MUIC_Notify, &g_muiApplicationDataSize, muiApplicationDispatcher,
        &g_muiApplicationClass},
    {MUIC_Dataspace, MUIC_Notify, &g_muiDataspaceDataSize, muiDataspaceDispatcher,
        &g_muiDataspaceClass},
    {MUIC_String, MUIC_Area, &g_muiStringDataSize, muiStringDispatcher, &g_muiStringClass},
    {MUIC_Textinput, MUIC_String, &kNoData, muiTextinputDispatcher, &g_muiTextinputClass},
    {MUIC_Cycle, MUIC_Area, &g_muiCycleDataSize, muiCycleDispatcher, &g_muiCycleClass},
    {MUIC_Numeric, MUIC_Area, &g_muiNumericDataSize, muiNumericDispatcher, &g_muiNumericClass},
    {MUIC_Slider, MUIC_Numeric, &g_muiSliderDataSize, muiSliderDispatcher, &g_muiSliderClass},
    {MUIC_Gauge, MUIC_Area, &g_muiGaugeDataSize, muiGaugeDispatcher, &g_muiGaugeClass},
    {MUIC_Image, MUIC_Area, &g_muiImageDataSize, muiImageDispatcher, &g_muiImageClass},
    {MUIC_Popstring, MUIC_Group, &g_muiPopstringDataSize, muiPopstringDispatcher,
        &g_muiPopstringClass},
    {MUIC_Popasl, MUIC_Popstring, &g_muiPopaslDataSize, muiPopaslDispatcher, &g_muiPopaslClass},
    {MUIC_Menustrip, MUIC_Family, &kNoData, muiMenustripDispatcher, &g_muiMenustripClass},
    {MUIC_Menu, MUIC_Family, &g_muiMenuDataSize, muiMenuDispatcher, &g_muiMenuClass},
    {MUIC_Menuitem, MUIC_Family, &g_muiMenuitemDataSize, muiMenuitemDispatcher,
        &g_muiMenuitemClass},
    // Not a Notify object: the object's own address is its semaphore's.
    {MUIC_Process, nullptr, &g_muiProcessDataSize, muiProcessDispatcher, &g_muiProcessClass},
};

std::once_flag g_classesMade;

// Runs once, under g_classesMade. Nothing in here may call muiInitClasses or MUI_GetClass, since
// call_once would then wait for itself; superclasses are therefore given to MakeClass by name.
void makeClasses()
{
    for (const BuiltinClass &entry : kBuiltins) {
        struct IClass *cl = MakeClass(
            entry.name, entry.superName ? entry.superName : ROOTCLASS, nullptr, *entry.dataSize, 0);
        if (!cl)
            continue;
        // Set before AddClass makes the class public, so that nobody can find a class without its
        // dispatcher.
        cl->cl_Dispatcher = entry.dispatcher;
        AddClass(cl);
        *entry.store = cl;
    }
    // The access macros rely on Area's data following Notify's directly.
    if (g_muiAreaClass && g_muiAreaClass->cl_InstOffset != MUI_AREADATA_OFFSET)
        kprintf("[MUI] Area data at %lu, not %lu\n", (unsigned long)g_muiAreaClass->cl_InstOffset,
            (unsigned long)MUI_AREADATA_OFFSET);
}

std::mutex g_fontLock;
struct TextFont *g_fonts[5] = {};
struct TextFont *g_fontsSet[5] = {}; // tests' choices, kept open by the tests

} // namespace

void muiInitClasses(void)
{
    // Tasks that arrive while another is making the classes wait here until the table is complete.
    std::call_once(g_classesMade, makeClasses);
}

struct IClass *MUI_GetClass(ClassID name)
{
    muiInitClasses();
    if (!name)
        return nullptr;
    // Searches the built-in table only, so a custom class is never found by name. The answer can
    // be NULL for a known name too, if that class could not be made.
    for (const BuiltinClass &entry : kBuiltins) {
        if (strcmp(entry.name, name) == 0)
            return *entry.store;
    }
    return nullptr;
}

struct MUI_CustomClass *MUI_CreateCustomClass(struct Library *base, ClassID superName,
    struct MUI_CustomClass *superMcc, LONG dataSize, ClassDispatcher dispatcher)
{
    (void)base;
    muiInitClasses();
    // superMcc wins when both are given; superName is then ignored.
    struct IClass *super = superMcc ? superMcc->mcc_Class : MUI_GetClass(superName);
    // A negative size has to be refused here, as the cast to ULONG below would turn it into a huge
    // one.
    if (!super || !dispatcher || dataSize < 0)
        return nullptr;
    struct MUI_CustomClass *mcc
        = (struct MUI_CustomClass *)AllocVec(sizeof(struct MUI_CustomClass), MEMF_CLEAR);
    if (!mcc)
        return nullptr;
    // The class has no name and is not added to the public list, so it is reached only through the
    // returned structure.
    struct IClass *cl = MakeClass(nullptr, nullptr, super, (ULONG)dataSize, 0);
    if (!cl) {
        FreeVec(mcc);
        return nullptr;
    }
    cl->cl_Dispatcher = dispatcher;
    // Lets code that holds only the class find its MUI_CustomClass.
    cl->cl_UserData = (IPTR)mcc;
    mcc->mcc_Super = super;
    mcc->mcc_Class = cl;
    return mcc;
}

BOOL MUI_DeleteCustomClass(struct MUI_CustomClass *mcc)
{
    if (!mcc)
        return FALSE;
    // FreeClass refuses while the class still has objects or subclasses. The structure then stays
    // valid, and the caller can try again once they are gone.
    if (!FreeClass(mcc->mcc_Class))
        return FALSE;
    FreeVec(mcc);
    return TRUE;
}

Object *MUI_NewObjectA(ClassID className, struct TagItem *tags)
{
    struct IClass *cl = MUI_GetClass(className);
    return cl ? NewObjectA(cl, nullptr, tags) : nullptr;
}

void MUI_DisposeObject(Object *obj)
{
    if (!obj)
        return;
    // Only Notify objects have the parent link (a Process object has none).
    if (muiIsInstance(obj, g_muiNotifyClass)) {
        // The parent must let go of the object first, or its list would keep a pointer to freed
        // memory.
        if (Object *parent = _parent(obj))
            DoMethod(parent, OM_REMMEMBER, obj);
    }
    DisposeObject(obj);
}

bool muiIsInstance(Object *obj, struct IClass *cl)
{
    if (!obj || !cl)
        return false;
    // Walks from the object's true class up to the root, so an object of a subclass counts too: a
    // Group object is an instance of Area and Notify.
    for (struct IClass *each = OCLASS(obj); each; each = each->cl_Super)
        if (each == cl)
            return true;
    return false;
}

struct TextFont *muiFont(IPTR spec)
{
    LONG kind = (LONG)(SIPTR)spec;
    // Values from MUIV_Font_Button up to 0 are font classes; anything outside that range is taken
    // as a pointer and returned untouched, without the lock.
    if (kind > 0 || kind < MUIV_Font_Button)
        return (struct TextFont *)spec; // a font the caller opened
    if (kind == MUIV_Font_Inherit)
        kind = MUIV_Font_Normal;
    // Classes are zero or negative, so the negated value is the table slot: -3 uses slot 3.
    int index = -kind;
    // Held across OpenFont, so two tasks asking for the same class at once open it only once.
    std::lock_guard<std::mutex> guard(g_fontLock);
    if (g_fontsSet[index])
        return g_fontsSet[index];
    // A failed open leaves the slot NULL, so the next call tries again.
    if (!g_fonts[index]) {
        struct TextAttr ta = {nullptr, 13, 0, 0};
        if (kind == MUIV_Font_Tiny)
            ta.ta_YSize = 10;
        else if (kind == MUIV_Font_Fixed)
            ta.ta_Name = "DejaVu Sans Mono";
        g_fonts[index] = OpenFont(&ta);
    }
    return g_fonts[index];
}

// Overrides the font of one class; NULL brings back the one muiFont opens itself. Pointers handed
// out earlier do not change, and the font is neither copied nor closed here, so it must stay open
// while it is set.
void muiSetClassFont(LONG kind, struct TextFont *font)
{
    if (kind > 0 || kind < MUIV_Font_Button)
        return;
    // Same folding as in muiFont, so that both names reach the same slot.
    if (kind == MUIV_Font_Inherit)
        kind = MUIV_Font_Normal;
    std::lock_guard<std::mutex> guard(g_fontLock);
    g_fontsSet[-kind] = font;
}
