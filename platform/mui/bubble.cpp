// Bubble help: when the pointer rests on an object with MUIA_ShortHelp for the bubble delay,
// the object is asked for its text (MUIM_CreateShortHelp) and the text is shown in a small
// window below the pointer; it goes, with MUIM_DeleteShortHelp, when the pointer leaves the
// object, a button or key is pressed, or the window closes or sleeps. After a press the same
// object shows no help again until the pointer has left it.
#include <memory>
#include <new>
#include <string>

#include "gadgets_private.h"

namespace {

const LONG kPad = 4;
const LONG kBelowPointer = 20; // the bubble's top below the pointer
const ULONG kBubbleColour = 0xFFFFF8D0;
ULONG g_bubbleDelay = 750;

class BubblePopup : public MuiPopup {
public:
    std::string text;

protected:
    void paint(struct RastPort *rp) override
    {
        muiPopupFrame(rp, width(), height(), kBubbleColour);
        muiTextRender(rp, muiFont(MUIV_Font_Normal), muiPens()[MPEN_TEXT], kPad, kPad,
            width() - 2 * kPad, text.c_str(), -1, nullptr);
    }
    bool input(const struct IntuiMessage &) override { return false; }
};

struct Bubble {
    Object *window = nullptr;
    Object *target = nullptr; // the object the pointer rests on
    LONG x = 0, y = 0;        // the pointer, window coordinates
    IPTR serial = 0;          // of the timer that is waited for
    bool quiet = false;       // a press ended the help of this target
    STRPTR help = nullptr;    // what the target answered, while it is shown
    BubblePopup popup;
};

// GUI task only.
Bubble g_bubble;

// Takes the shown help away and hands it back to its object.
void hide()
{
    g_bubble.popup.close();
    if (g_bubble.help) {
        STRPTR help = g_bubble.help;
        g_bubble.help = nullptr;
        DoMethod(g_bubble.target, MUIM_DeleteShortHelp, help);
    }
}

void show()
{
    Object *target = g_bubble.target;
    LONG left = 0, top = 0;
    if (!target || g_bubble.help || g_bubble.quiet || !muiIsShown(target)
        || !muiWindowScreenPos(g_bubble.window, &left, &top))
        return;
    IPTR help
        = DoMethod(target, MUIM_CreateShortHelp, (IPTR)(SIPTR)g_bubble.x, (IPTR)(SIPTR)g_bubble.y);
    // Small answers are flags (TRUE: the object makes its own help and had none), not texts.
    if (help <= 1000)
        return;
    g_bubble.help = (STRPTR)help;
    g_bubble.popup.text = g_bubble.help;
    struct RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, muiFont(MUIV_Font_Normal));
    LONG width = 0, height = 0;
    muiTextSize(&rp, g_bubble.help, -1, nullptr, &width, &height);
    g_bubble.popup.open(g_bubble.window, left + g_bubble.x, top + g_bubble.y + kBelowPointer,
        width + 2 * kPad, height + 2 * kPad, false, "Bubble help");
}

// The nearest object outward from the pointer that has help.
Object *helpAt(Object *window, LONG x, LONG y)
{
    Object *root = (Object *)xget(window, MUIA_Window_RootObject);
    for (Object *p = muiHitTest(root, x, y); p && muiIsArea(p); p = _parent(p))
        if (muiArea(p)->shortHelp)
            return p;
    return nullptr;
}

void rest(Object *window, Object *target)
{
    g_bubble.window = window;
    g_bubble.target = target;
    g_bubble.serial++;
    if (!target || g_bubble.quiet || g_bubble.help)
        return;
    if (g_bubbleDelay == 0)
        show();
    else
        muiLayerTimer(window, g_bubbleDelay, g_bubble.serial);
}

} // namespace

ULONG muiBubbleDelay(void)
{
    return g_bubbleDelay;
}

void muiSetBubbleDelay(ULONG millis)
{
    g_bubbleDelay = millis;
}

void muiBubbleEvent(Object *window, const struct IntuiMessage &im)
{
    const UWORD buttons = IEQUALIFIER_LEFTBUTTON | IEQUALIFIER_RBUTTON | IEQUALIFIER_MIDBUTTON;
    switch (im.Class) {
    case IDCMP_MOUSEMOVE: {
        g_bubble.x = im.MouseX;
        g_bubble.y = im.MouseY;
        if (im.Qualifier & buttons)
            return;
        Object *target = helpAt(window, im.MouseX, im.MouseY);
        if (target != g_bubble.target || window != g_bubble.window) {
            hide();
            g_bubble.quiet = false;
        }
        rest(window, target);
        return;
    }
    case IDCMP_MOUSEBUTTONS:
    case IDCMP_RAWKEY:
    case IDCMP_VANILLAKEY:
        if (im.Class == IDCMP_RAWKEY && (im.Code == NM_WHEEL_UP || im.Code == NM_WHEEL_DOWN))
            return;
        hide();
        g_bubble.quiet = g_bubble.target != nullptr;
        g_bubble.serial++;
        return;
    default:
        return;
    }
}

IPTR muiBubbleTimer(Object *window, IPTR serial)
{
    if (window == g_bubble.window && serial == g_bubble.serial)
        show();
    return 0;
}

void muiBubbleForget(Object *obj)
{
    if (obj != g_bubble.window && obj != g_bubble.target)
        return;
    hide();
    g_bubble.window = g_bubble.target = nullptr;
    g_bubble.quiet = false;
    g_bubble.serial++;
}
