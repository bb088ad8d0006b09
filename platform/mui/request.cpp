// MUI_Request: a modal requester. The body is formatted from the caller's words, the buttons
// come from the gadget text, and a window of a private application (so that it works before the
// program's own exists) is run in a loop of its own until a button, a key, Escape or the close
// gadget answers. Meanwhile the caller's application sleeps and no other window takes input.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gadgets_private.h"

namespace {

// The requesters that are up, the newest last. GUI task only.
std::vector<Object *> g_modal;
MuiRequestObserver g_observer = nullptr;
APTR g_observerData = nullptr;
struct IClass *g_keysClass = nullptr;

struct Button {
    std::string label;
    bool isDefault;
};

std::vector<Button> parseGadgets(CONST_STRPTR gadgets)
{
    std::vector<Button> buttons;
    std::string text = gadgets ? gadgets : "";
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        std::string part
            = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        bool isDefault = !part.empty() && part[0] == '*';
        buttons.push_back({isDefault ? part.substr(1) : part, isDefault});
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return buttons;
}

// One printf conversion of the body, filled from an IPTR word. Words stand for the system's
// 32-bit LONG and ULONG unless the conversion asks for 64 bits (ll, z). As in the system's own
// formatting, a precision limits texts only: "%.10lu" prints a number whole, unpadded.
std::string convert(
    const std::string &spec, const std::string &precision, char conversion, bool wide, IPTR word)
{
    char buffer[256];
    switch (conversion) {
    case 'd':
    case 'i':
        if (wide)
            snprintf(buffer, sizeof(buffer), (spec + "lld").c_str(), (long long)(SIPTR)word);
        else
            snprintf(buffer, sizeof(buffer), (spec + "ld").c_str(), (long)(LONG)word);
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        if (wide)
            snprintf(buffer, sizeof(buffer), (spec + "ll" + conversion).c_str(),
                (unsigned long long)word);
        else
            snprintf(buffer, sizeof(buffer), (spec + "l" + conversion).c_str(),
                (unsigned long)(ULONG)word);
        break;
    case 'c':
        snprintf(buffer, sizeof(buffer), (spec + "c").c_str(), (int)(UBYTE)word);
        break;
    case 'p':
        snprintf(buffer, sizeof(buffer), (spec + "p").c_str(), (void *)word);
        break;
    case 's': {
        // A text may be longer than the buffer: only its precision cuts it.
        CONST_STRPTR text = word ? (CONST_STRPTR)word : "";
        std::string format = spec + precision + "s";
        int needed = snprintf(nullptr, 0, format.c_str(), text);
        if (needed < 0)
            return "";
        std::string out((size_t)needed + 1, '\0');
        snprintf(&out[0], out.size(), format.c_str(), text);
        out.resize((size_t)needed);
        return out;
    }
    default:
        return spec + precision + conversion;
    }
    return buffer;
}

// The body: format with its conversions filled from params, one word each (a '*' width or
// precision takes a word too).
std::string formatBody(CONST_STRPTR format, IPTR *params)
{
    if (!format)
        return "";
    if (!params)
        return format;
    std::string out;
    size_t next = 0;
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p++;
            continue;
        }
        std::string spec = "%", precision;
        const char *q = p + 1;
        while (*q && strchr("-+ #0", *q))
            spec += *q++;
        auto number = [&](std::string &into) {
            if (*q == '*') {
                into += std::to_string((LONG)params[next++]);
                q++;
                return;
            }
            while (*q >= '0' && *q <= '9')
                into += *q++;
        };
        number(spec);
        if (*q == '.') {
            precision += *q++;
            number(precision);
        }
        bool wide = false;
        while (*q && strchr("hlLqjzt", *q)) {
            if (*q == 'z' || *q == 'j' || *q == 'q' || (*q == 'l' && q[1] == 'l'))
                wide = true;
            if (*q == 'l' && q[1] == 'l')
                q++;
            q++;
        }
        if (!*q) {
            out += spec + precision;
            break;
        }
        out += convert(spec, precision, *q, wide, params[next++]);
        p = q;
    }
    return out;
}

// The text without the text engine's escapes, for standard error.
std::string plain(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\33' && i + 1 < text.size()) {
            i++;
            if (i + 1 < text.size() && text[i + 1] == '[')
                while (i < text.size() && text[i] != ']')
                    i++;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Escape answers the requester as its close gadget does. The handler is coerced onto the
// requester's root group, whose MUIA_UserData holds that return ID.
IPTR keysDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID != MUIM_HandleEvent)
        return DoSuperMethodA(cl, obj, msg);
    struct IntuiMessage *im = ((struct MUIP_HandleEvent *)msg)->imsg;
    if (!im || im->Class != IDCMP_RAWKEY || im->Code != RAWKEY_ESCAPE)
        return 0;
    DoMethod(_app(obj), MUIM_Application_ReturnID, xget(obj, MUIA_UserData));
    return MUI_EventHandlerRC_Eat;
}

struct IClass *keysClass()
{
    if (!g_keysClass) {
        g_keysClass = MakeClass(nullptr, ROOTCLASS, nullptr, 0, 0);
        if (g_keysClass)
            g_keysClass->cl_Dispatcher = keysDispatcher;
    }
    return g_keysClass;
}

Object *buttonRow(const std::vector<Button> &buttons, std::vector<Object *> &made)
{
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE);
    if (!row)
        return nullptr;
    auto space = [&] { DoMethod(row, OM_ADDMEMBER, MUI_MakeObject(MUIO_HSpace, 0)); };
    if (buttons.size() == 1)
        space();
    for (size_t i = 0; i < buttons.size(); i++) {
        if (i > 0)
            space();
        Object *button = muiMakeButton(buttons[i].label.c_str());
        if (!button) {
            MUI_DisposeObject(row);
            return nullptr;
        }
        DoMethod(row, OM_ADDMEMBER, button);
        made.push_back(button);
    }
    if (buttons.size() == 1)
        space();
    return row;
}

LONG fallback(CONST_STRPTR title, const std::string &body)
{
    fprintf(stderr, "%s: %s\n", title ? title : "Request", plain(body).c_str());
    return 0;
}

LONG run(Object *app, CONST_STRPTR title, CONST_STRPTR gadgets, const std::string &body)
{
    std::vector<Button> buttons = parseGadgets(gadgets);
    IPTR last = (IPTR)buttons.size(); // the return ID of the last button, which answers 0
    std::string windowTitle = title ? title
        : app                       ? (CONST_STRPTR)xget(app, MUIA_Application_Title)
                                    : "";
    if (windowTitle.empty())
        windowTitle = "Request";
    std::vector<Object *> made;
    Object *row = buttonRow(buttons, made);
    Object *text = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, body.c_str(), MUIA_Frame,
        MUIV_Frame_Text, MUIA_Background, MUII_TextBack, MUIA_InnerLeft, 8, MUIA_InnerRight, 8,
        MUIA_InnerTop, 6, MUIA_InnerBottom, 6);
    Object *root = row && text ? MUI_NewObject(MUIC_Group, MUIA_Group_Child, text, MUIA_Group_Child,
                       row, MUIA_UserData, last)
                               : nullptr;
    if (!root) {
        MUI_DisposeObject(row);
        MUI_DisposeObject(text);
        return fallback(title, body);
    }
    Object *window = MUI_NewObject(
        MUIC_Window, MUIA_Window_Title, windowTitle.c_str(), MUIA_Window_RootObject, root);
    Object *own = window ? MUI_NewObject(MUIC_Application, MUIA_Application_Title, "Request",
                      MUIA_Application_Window, window)
                         : nullptr;
    if (!own)
        return fallback(title, body); // the window went with the application, or never was
    for (size_t i = 0; i < made.size(); i++)
        DoMethod(made[i], MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Application, 2,
            MUIM_Application_ReturnID, (IPTR)(i + 1));
    DoMethod(window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, last);
    size_t preferred = 0;
    for (size_t i = 0; i < buttons.size(); i++)
        if (buttons[i].isDefault) {
            preferred = i;
            break;
        }
    SetAttrs(window, MUIA_Window_ActiveObject, (IPTR)made[preferred]);
    struct MUI_EventHandlerNode keys = {};
    keys.ehn_Priority = 100;
    keys.ehn_Flags = MUI_EHF_ALWAYSKEYS;
    keys.ehn_Object = root;
    keys.ehn_Class = keysClass();
    keys.ehn_Events = IDCMP_RAWKEY;
    SetAttrs(window, MUIA_Window_Open, TRUE);
    if (!xget(window, MUIA_Window_Open) || !keys.ehn_Class) {
        MUI_DisposeObject(own);
        return fallback(title, body);
    }
    DoMethod(window, MUIM_Window_AddEventHandler, &keys);
    g_modal.push_back(window);
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, TRUE);
    if (g_observer)
        g_observer(window, title, gadgets, body.c_str(), g_observerData);
    IPTR id = 0;
    while (id == 0 || id == MUIV_Application_ReturnID_Quit) {
        ULONG signals = 0;
        id = DoMethod(own, MUIM_Application_NewInput, &signals);
        if (id == 0 && signals)
            Wait(signals);
    }
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, FALSE);
    g_modal.pop_back();
    DoMethod(window, MUIM_Window_RemEventHandler, &keys);
    MUI_DisposeObject(own);
    return id >= last ? 0 : (LONG)id;
}

} // namespace

LONG MUI_RequestA(Object *app, Object *win, ULONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
    CONST_STRPTR format, IPTR *params)
{
    (void)win;
    (void)flags;
    muiInitClasses();
    return run(app, title, gadgets, formatBody(format, params));
}

bool muiModalBlocks(Object *window)
{
    return !g_modal.empty() && g_modal.back() != window;
}

void muiSetRequestObserver(MuiRequestObserver observer, APTR data)
{
    g_observer = observer;
    g_observerData = data;
}
