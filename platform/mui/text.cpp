// Text: a text drawn by the text engine in the object's inner box, vertically centred; its
// size follows the text (see MUIA_Text_SetMin, SetMax and SetVMax).
#include <new>
#include <string>

#include "mui_private.h"

namespace {

// Implements the Text class: the dispatcher sends each method to its handler and the rest to the
// superclass. An object keeps its own copies of the contents and the preparse string, along with
// flags, read at creation, that say which size limits follow the text. Sizing and drawing both
// measure through textSize, and the drawing itself is done by MUIM_Text on the object.
struct TextInstance {
    std::string contents;
    std::string preparse;
    bool hasContents = false;
    bool setMin = true, setMax = false, setVMax = true;
};

TextInstance *textData(struct IClass *cl, Object *obj)
{
    return (TextInstance *)INST_DATA(cl, obj);
}

// The value is a string pointer. NULL is stored as an empty string, and present remembers the
// difference so that textGet can hand NULL back for the contents.
void store(std::string &field, bool *present, IPTR value)
{
    field = value ? (CONST_STRPTR)value : "";
    if (present)
        *present = value != 0;
}

IPTR textNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    // The instance data is raw memory, so the C++ members are constructed in place here. It must
    // be looked up from made, as obj is not yet the new object during OM_NEW.
    TextInstance *text = new (textData(cl, made)) TextInstance();
    struct TagItem *tags = msg->ops_AttrList;
    store(text->contents, &text->hasContents, GetTagData(MUIA_Text_Contents, 0, tags));
    store(text->preparse, nullptr, GetTagData(MUIA_Text_PreParse, 0, tags));
    text->setMin = GetTagData(MUIA_Text_SetMin, TRUE, tags) != 0;
    text->setMax = GetTagData(MUIA_Text_SetMax, FALSE, tags) != 0;
    text->setVMax = GetTagData(MUIA_Text_SetVMax, TRUE, tags) != 0;
    return (IPTR)made;
}

IPTR textSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    TextInstance *text = textData(cl, obj);
    bool changed = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Text_Contents) {
            store(text->contents, &text->hasContents, tag->ti_Data);
            changed = true;
        } else if (tag->ti_Tag == MUIA_Text_PreParse) {
            store(text->preparse, nullptr, tag->ti_Data);
            changed = true;
        }
    }
    // A hidden object only keeps the new strings; they appear when it is next drawn.
    if (changed && muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// The strings handed out are the object's own, so a pointer holds only until that attribute is set
// again or the object is disposed of.
IPTR textGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    TextInstance *text = textData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Text_Contents:
        *msg->opg_Storage = text->hasContents ? (IPTR)text->contents.c_str() : 0;
        return TRUE;
    case MUIA_Text_PreParse:
        *msg->opg_Storage = (IPTR)text->preparse.c_str();
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

void textSize(Object *obj, TextInstance *text, LONG *width, LONG *height)
{
    // The answer packs the height in the upper 16 bits and the width in the lower: 0x000F0050 is
    // 80 wide and 15 high. Length -1 means the whole string.
    IPTR dim = DoMethod(obj, MUIM_TextDim, text->contents.c_str(), -1, text->preparse.c_str(), 0);
    *width = (LONG)(dim & 0xFFFF);
    *height = (LONG)(dim >> 16);
}

// The superclass goes first, since the text's size is added to its figures. With a default width
// of 4 from there and a text of 80, DefWidth is 84, and SetMax makes MaxWidth 84 too.
IPTR textAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    TextInstance *text = textData(cl, obj);
    LONG width, height;
    textSize(obj, text, &width, &height);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    if (text->setMin)
        mmi->MinWidth += width;
    mmi->DefWidth += width;
    if (text->setMax)
        mmi->MaxWidth = mmi->DefWidth;
    mmi->MinHeight += height;
    mmi->DefHeight += height;
    if (text->setVMax)
        mmi->MaxHeight = mmi->DefHeight;
    return 0;
}

IPTR textDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    TextInstance *text = textData(cl, obj);
    // A pure update draws over the previous text, so the inner box is cleared first.
    if (!(msg->flags & MADF_DRAWOBJECT))
        DoMethod(obj, MUIM_DrawBackground, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj), 0,
            0, 0);
    LONG width, height;
    textSize(obj, text, &width, &height);
    // A text of 10 in a box of 20 starts 5 down; one taller than the box starts above it and
    // sticks out on both sides.
    LONG top = _mtop(obj) + (_mheight(obj) - height) / 2;
    DoMethod(obj, MUIM_Text, _mleft(obj), top, _mwidth(obj), height, text->contents.c_str(), -1,
        text->preparse.c_str(), 0);
    return 0;
}

} // namespace

const ULONG g_muiTextDataSize = sizeof(TextInstance);

IPTR muiTextDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return textNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // Placement new needs this explicit destructor call, and it must come before the
        // superclass frees the memory that holds the strings.
        textData(cl, obj)->~TextInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return textSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return textGet(cl, obj, (struct opGet *)msg);
    case MUIM_AskMinMax:
        return textAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return textDraw(cl, obj, (struct MUIP_Draw *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
