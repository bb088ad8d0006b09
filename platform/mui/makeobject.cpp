// MUI_MakeObject: the ready-made buttons, labels, pop-up buttons, spaces and menu strips, and the
// underlined key of a label.
#include <cctype>

#include "gadgets_private.h"

namespace {

// Frame border plus inner spacing above and below a text in a one-frame gadget (String and
// Button frames have the same), so that a label beside one lines up with its text.
LONG frameSpacing()
{
    const FrameLook &look = muiFrameLook(MUIV_Frame_String);
    return look.border + look.inner[2];
}

Object *makeLabel(CONST_STRPTR label, IPTR flags)
{
    // The label only shows the underlined character; its key is not asked for, so the control
    // character has to be set on the gadget beside it.
    std::string text = muiUnderscoreLabel(label, nullptr);
    // Left alignment wins over centred if both flags are given, and right is the default.
    CONST_STRPTR align = (flags & MUIO_Label_LeftAligned) ? MUIX_L
        : (flags & MUIO_Label_Centered)                   ? MUIX_C
                                                          : MUIX_R;
    // The double frame is tested first, so it wins over the single one. With a border of 2 and an
    // inner spacing of 1 the label gets 3 or 6 pixels above and below.
    LONG spacing = (flags & MUIO_Label_DoubleFrame) ? 2 * frameSpacing()
        : (flags & MUIO_Label_SingleFrame)          ? frameSpacing()
                                                    : 0;
    return MUI_NewObject(MUIC_Text, MUIA_Text_Contents, text.c_str(), MUIA_Text_PreParse, align,
        MUIA_InnerTop, spacing, MUIA_InnerBottom, spacing, MUIA_InnerLeft, 0, MUIA_InnerRight, 0,
        MUIA_HorizWeight, 0);
}

Object *makePopButton(IPTR spec)
{
    return MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_Background,
        MUII_ButtonBack, MUIA_InputMode, MUIV_InputMode_RelVerify, MUIA_Image_Spec, spec,
        MUIA_Image_FreeVert, TRUE, MUIA_CycleChain, TRUE);
}

Object *makeSpace(bool horiz, LONG size)
{
    // Without a positive size the rectangle is left free to stretch; otherwise it is fixed in one
    // direction only.
    if (size <= 0)
        return MUI_NewObject(MUIC_Rectangle);
    return MUI_NewObject(MUIC_Rectangle, horiz ? MUIA_FixWidth : MUIA_FixHeight, size);
}

} // namespace

std::string muiUnderscoreLabel(CONST_STRPTR label, char *key)
{
    // The key is cleared before the null check, so the caller reads 0 whenever no key is found.
    if (key)
        *key = 0;
    std::string out;
    if (!label)
        return out;
    bool bold = false, italic = false, underlined = false, marked = false;
    for (const char *p = label; *p; p++) {
        // An escape and its letter are copied as a pair and the styles noted, since they must be
        // restored after the underlined key.
        if (*p == '\33' && p[1]) {
            char escape = p[1];
            bold = escape == 'n' ? false : bold || escape == 'b';
            italic = escape == 'n' ? false : italic || escape == 'i';
            underlined = escape == 'n' ? false : underlined || escape == 'u';
            out += *p;
            out += *++p;
            continue;
        }
        // Only the first underscore that has a character to mark counts. Later ones, one at the
        // end and one before an escape stay as text. "Save _As" gives the key 'a' and underlines
        // only the "A".
        if (*p == '_' && !marked && p[1] && p[1] != '\33') {
            marked = true;
            if (key)
                *key = (char)tolower((unsigned char)p[1]);
            out += MUIX_U;
            out += *++p;
            // "\33n" ends the underline and every other style: the others come back.
            out += MUIX_N;
            if (bold)
                out += MUIX_B;
            if (italic)
                out += MUIX_I;
            if (underlined)
                out += MUIX_U;
            continue;
        }
        out += *p;
    }
    return out;
}

Object *muiMakeButton(CONST_STRPTR label)
{
    char key = 0;
    std::string text = muiUnderscoreLabel(label, &key);
    // The string text must live until this call returns. The key goes through UBYTE so that a
    // character above 127 does not turn into a huge value by sign extension.
    return MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Button, MUIA_Background, MUII_ButtonBack,
        MUIA_Font, MUIV_Font_Button, MUIA_InputMode, MUIV_InputMode_RelVerify, MUIA_Text_Contents,
        text.c_str(), MUIA_Text_PreParse, MUIX_C, MUIA_ControlChar, (IPTR)(UBYTE)key,
        MUIA_CycleChain, TRUE);
}

Object *MUI_MakeObjectA(IPTR type, IPTR *params)
{
    if (!params)
        return nullptr;
    // How many entries of params are read depends on the type: labels and menu strips use two, the
    // others one.
    switch (type) {
    case MUIO_Button:
        return muiMakeButton((CONST_STRPTR)params[0]);
    case MUIO_Label:
        return makeLabel((CONST_STRPTR)params[0], params[1]);
    case MUIO_PopButton:
        return makePopButton(params[0]);
    case MUIO_MenustripNM:
        return muiMenustripFromNewMenu((const struct NewMenu *)params[0], (ULONG)params[1]);
    case MUIO_HSpace:
        return makeSpace(true, (LONG)params[0]);
    case MUIO_VSpace:
        return makeSpace(false, (LONG)params[0]);
    default:
        return nullptr;
    }
}
