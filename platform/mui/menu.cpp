// Menus: Menustrip, Menu and Menuitem, families of one another, and a strip made from NewMenu
// entries. Checking an item unchecks the items of its level named by its exclude mask.
#include <new>
#include <string>

#include "gadgets_private.h"

namespace {

// Keeps the state of menus and menu items as C++ objects inside BOOPSI instance memory, and builds
// complete strips from NewMenu arrays. The Menu and Menuitem dispatchers send creation, disposal,
// set and get to the handlers here and pass other methods to the superclass. Since instance memory
// is raw to C++, the state is constructed once the superclass has made the object and destroyed
// before the superclass disposes of it. Checking an item through itemSet can in turn send
// attribute changes to its siblings.
struct MenuInstance {
    std::string title;
    bool enabled = true;
};

struct MenuitemInstance {
    std::string title;
    // While this is set the title is empty, and itemGet hands back NM_BARLABEL instead.
    bool bar = false; // a separating line
    bool checkit = false, checked = false, toggle = false, enabled = true;
    // Bit n stands for the item at position n of the same level, counting from 0.
    LONG exclude = 0;
};

MenuInstance *menuData(struct IClass *cl, Object *obj)
{
    return (MenuInstance *)INST_DATA(cl, obj);
}

MenuitemInstance *itemData(Object *obj)
{
    // The class is named here instead of being passed in, so this also works for a sibling. The
    // object must be a Menuitem, which excludeOthers checks first.
    return (MenuitemInstance *)INST_DATA(g_muiMenuitemClass, obj);
}

IPTR menuNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // During OM_NEW obj is not yet the new object, so the instance must be reached through the
    // returned pointer.
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    // Placement new runs the constructors of the title and defaults in the instance memory; no
    // member may be touched before it.
    MenuInstance *menu = new (menuData(cl, made)) MenuInstance();
    if (CONST_STRPTR title = (CONST_STRPTR)GetTagData(MUIA_Menu_Title, 0, msg->ops_AttrList))
        menu->title = title;
    menu->enabled = GetTagData(MUIA_Menu_Enabled, TRUE, msg->ops_AttrList) != 0;
    return (IPTR)made;
}

IPTR menuSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    MenuInstance *menu = menuData(cl, obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        // The text is copied into the instance, and a null title becomes an empty string.
        if (tag->ti_Tag == MUIA_Menu_Title)
            menu->title = tag->ti_Data ? (CONST_STRPTR)tag->ti_Data : "";
        else if (tag->ti_Tag == MUIA_Menu_Enabled)
            menu->enabled = tag->ti_Data != 0;
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR menuGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    MenuInstance *menu = menuData(cl, obj);
    // The pointer handed out leads into the instance, so it holds only until the title is changed
    // or the object disposed.
    if (msg->opg_AttrID == MUIA_Menu_Title) {
        *msg->opg_Storage = (IPTR)menu->title.c_str();
        return TRUE;
    }
    if (msg->opg_AttrID == MUIA_Menu_Enabled) {
        *msg->opg_Storage = menu->enabled;
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

void setTitle(MenuitemInstance *item, IPTR value)
{
    // NM_BARLABEL is a special pointer value, not text. It is compared as a pointer and must never
    // be copied as a string.
    item->bar = (CONST_STRPTR)value == NM_BARLABEL;
    item->title = value && !item->bar ? (CONST_STRPTR)value : "";
}

IPTR itemNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    MenuitemInstance *item = new (itemData(made)) MenuitemInstance();
    struct TagItem *tags = msg->ops_AttrList;
    setTitle(item, GetTagData(MUIA_Menuitem_Title, 0, tags));
    item->checkit = GetTagData(MUIA_Menuitem_Checkit, FALSE, tags) != 0;
    // The starting state is written straight to the field, so creating a checked item does not
    // uncheck others.
    item->checked = GetTagData(MUIA_Menuitem_Checked, FALSE, tags) != 0;
    item->toggle = GetTagData(MUIA_Menuitem_Toggle, FALSE, tags) != 0;
    item->enabled = GetTagData(MUIA_Menuitem_Enabled, TRUE, tags) != 0;
    item->exclude = (LONG)GetTagData(MUIA_Menuitem_Exclude, 0, tags);
    return (IPTR)made;
}

// Unchecks the items of obj's level whose positions are bits of its exclude mask.
void excludeOthers(Object *obj, LONG mask)
{
    Object *parent = _parent(obj);
    struct List *list = parent ? (struct List *)xget(parent, MUIA_Family_List) : nullptr;
    // An item outside any family has no level to search, and an empty mask excludes nothing.
    if (!list || !mask)
        return;
    APTR state = list->lh_Head;
    Object *sibling;
    LONG index = 0;
    while ((sibling = NextObject(&state)) != nullptr) {
        // The item's own bit is ignored, so a mask that includes it does not uncheck it again. A
        // mask of 5 has bits 0 and 2 set and so reaches the first and third entries. The nested
        // itemSet carries FALSE, so it starts no further exclusion.
        if (index < 32 && (mask & (1L << index)) && sibling != obj
            && muiIsInstance(sibling, g_muiMenuitemClass) && itemData(sibling)->checked)
            SetAttrs(sibling, MUIA_Menuitem_Checked, FALSE);
        // Every sibling advances the position, separating bars included.
        index++;
    }
}

IPTR itemSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    MenuitemInstance *item = itemData(obj);
    bool nowChecked = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Menuitem_Title:
            setTitle(item, tag->ti_Data);
            break;
        case MUIA_Menuitem_Checkit:
            item->checkit = tag->ti_Data != 0;
            break;
        case MUIA_Menuitem_Checked:
            // Compared before the field is overwritten: only a change from unchecked to checked
            // starts the exclusion, while setting TRUE again does not.
            nowChecked = tag->ti_Data && !item->checked;
            item->checked = tag->ti_Data != 0;
            break;
        case MUIA_Menuitem_Toggle:
            item->toggle = tag->ti_Data != 0;
            break;
        case MUIA_Menuitem_Enabled:
            item->enabled = tag->ti_Data != 0;
            break;
        case MUIA_Menuitem_Exclude:
            item->exclude = (LONG)tag->ti_Data;
            break;
        default:
            break;
        }
    }
    IPTR result = DoSuperMethodA(cl, obj, (Msg)msg);
    // Done after all tags are read, so an exclude mask in the same tag list applies whichever
    // order the tags come in.
    if (nowChecked)
        excludeOthers(obj, item->exclude);
    return result;
}

IPTR itemGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    MenuitemInstance *item = itemData(obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_Menuitem_Title:
        *store = item->bar ? (IPTR)NM_BARLABEL : (IPTR)item->title.c_str();
        return TRUE;
    case MUIA_Menuitem_Checkit:
        *store = item->checkit;
        return TRUE;
    case MUIA_Menuitem_Checked:
        *store = item->checked;
        return TRUE;
    case MUIA_Menuitem_Toggle:
        *store = item->toggle;
        return TRUE;
    case MUIA_Menuitem_Enabled:
        *store = item->enabled;
        return TRUE;
    case MUIA_Menuitem_Exclude:
        *store = (IPTR)(SIPTR)item->exclude;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

Object *itemOf(const struct NewMenu &entry)
{
    // The disabled flag is inverted into the enabled attribute. A label of NM_BARLABEL passes
    // through unchanged and is recognised by setTitle.
    return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, entry.nm_Label, MUIA_Menuitem_Checkit,
        (entry.nm_Flags & CHECKIT) ? TRUE : FALSE, MUIA_Menuitem_Checked,
        (entry.nm_Flags & CHECKED) ? TRUE : FALSE, MUIA_Menuitem_Toggle,
        (entry.nm_Flags & MENUTOGGLE) ? TRUE : FALSE, MUIA_Menuitem_Enabled,
        (entry.nm_Flags & NM_ITEMDISABLED) ? FALSE : TRUE, MUIA_Menuitem_Exclude,
        (IPTR)(SIPTR)entry.nm_MutualExclude, MUIA_UserData, (IPTR)entry.nm_UserData);
}

} // namespace

Object *muiMenustripFromNewMenu(const struct NewMenu *entries, ULONG flags)
{
    (void)flags;
    if (!entries)
        return nullptr;
    Object *strip = MUI_NewObject(MUIC_Menustrip);
    Object *menu = nullptr, *item = nullptr;
    bool ok = strip != nullptr;
    // The array must end with NM_END. The first entry that fails also ends the loop.
    for (const struct NewMenu *entry = entries; ok && entry->nm_Type != NM_END; entry++) {
        Object *made = nullptr;
        Object *into = nullptr;
        switch (entry->nm_Type) {
        case NM_TITLE:
            made = MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, entry->nm_Label, MUIA_Menu_Enabled,
                (entry->nm_Flags & NM_MENUDISABLED) ? FALSE : TRUE, MUIA_UserData,
                (IPTR)entry->nm_UserData);
            into = strip;
            menu = made;
            // A new menu has no item yet; clearing this keeps a following NM_SUB from landing
            // under an item of the previous menu.
            item = nullptr;
            break;
        case NM_ITEM:
            made = itemOf(*entry);
            // An item ahead of any title finds no menu here and makes the whole strip fail.
            into = menu;
            item = made;
            break;
        case NM_SUB:
            made = itemOf(*entry);
            // item is left alone, so several NM_SUB entries in a row all go under the same item.
            into = item;
            break;
        default:
            break;
        }
        // An entry of an unknown type leaves made null and fails as well. An object that was not
        // added has no owner yet, so it is disposed of here, apart from the strip.
        if (!made || !into || !DoMethod(into, OM_ADDMEMBER, made)) {
            MUI_DisposeObject(made);
            ok = false;
        }
    }
    // The caller gets either a complete strip or null, never a partly filled one.
    if (!ok) {
        MUI_DisposeObject(strip);
        return nullptr;
    }
    return strip;
}

// The structs are local to this file, so their sizes are given out as constants; the instance
// memory must be at least this large for the placement new above.
const ULONG g_muiMenuDataSize = sizeof(MenuInstance);
const ULONG g_muiMenuitemDataSize = sizeof(MenuitemInstance);

IPTR muiMenustripDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // A strip keeps no state of its own here; its list of menus is handled by the superclass.
    return DoSuperMethodA(cl, obj, msg);
}

IPTR muiMenuDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return menuNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // The destructor must run first, because the superclass releases the memory that holds the
        // title.
        menuData(cl, obj)->~MenuInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return menuSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return menuGet(cl, obj, (struct opGet *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR muiMenuitemDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return itemNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // Same order as for a menu: the item's state is destroyed while its memory still exists.
        itemData(obj)->~MenuitemInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return itemSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return itemGet(cl, obj, (struct opGet *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
