// The text engine of MUIM_Text and MUIM_TextDim: lines, styles and alignment from escape
// sequences (\33b bold, \33i italic, \33u underlined, \33n normal, \33c centred, \33l left,
// \33r right), measured and drawn in an object's font.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mui_private.h"

namespace {

// Turns text with escape sequences into lines of styled runs, then measures or draws them. The
// preparse string is read first and the text continues from the style and alignment it leaves
// behind. Measuring and drawing share parse and lineWidth, so both see the same line breaks and
// widths. muiTextDim and muiTextDraw take font and rastport from the object and pass them to the
// functions that do the work.
enum { ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT };

// A stretch of characters in one style, with escapes and line ends already taken out.
struct Run {
    std::string text;
    UBYTE style;
};

// An empty line has no runs but still takes up a font height.
struct Line {
    std::vector<Run> runs;
    int align = ALIGN_LEFT;
};

// Needs at least one entry in lines, since it adds to the last. Style and alignment are
// references, so they outlast line ends and the call itself: "a\33bb\nc" gives a plain "a", a bold
// "b" and, on the next line, a bold "c".
void parseInto(std::vector<Line> &lines, const char *text, size_t length, UBYTE &style, int &align)
{
    std::string run;
    auto flush = [&] {
        if (!run.empty())
            lines.back().runs.push_back({run, style});
        run.clear();
    };
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\n') {
            flush();
            lines.push_back(Line());
            lines.back().align = align;
            continue;
        }
        if (c != '\33') {
            run += c;
            continue;
        }
        // An escape with nothing after it is dropped; the text before it still goes out with the
        // final flush.
        if (++i >= length)
            break;
        // The gathered characters must become a run before the style changes, or they would take
        // on the new one.
        flush();
        switch (text[i]) {
        case 'b':
            style |= FSF_BOLD;
            break;
        case 'i':
            style |= FSF_ITALIC;
            break;
        case 'u':
            style |= FSF_UNDERLINED;
            break;
        case 'n':
            style = FS_NORMAL;
            break;
        case 'c':
            // Alignment belongs to the whole line, so the last such escape in a line wins, and
            // later lines start with it.
            align = lines.back().align = ALIGN_CENTRE;
            break;
        case 'l':
            align = lines.back().align = ALIGN_LEFT;
            break;
        case 'r':
            align = lines.back().align = ALIGN_RIGHT;
            break;
        default:
            // Escapes this engine does not draw (pens, images) are passed over, with their
            // bracketed argument.
            if (i + 1 < length && text[i + 1] == '[') {
                // Stops on the bracket, which the loop's own step then passes. Without a closing
                // bracket the rest of the string is swallowed.
                while (i < length && text[i] != ']')
                    i++;
            }
            break;
        }
    }
    flush();
}

// Starts with one line, so NULL or empty text still measures one line high. A negative length
// reads up to the terminator; a given length also stops there if it comes sooner.
std::vector<Line> parse(CONST_STRPTR text, LONG length, CONST_STRPTR preparse)
{
    std::vector<Line> lines(1);
    UBYTE style = FS_NORMAL;
    int align = ALIGN_LEFT;
    if (preparse)
        parseInto(lines, preparse, strlen(preparse), style, align);
    if (text)
        parseInto(
            lines, text, length < 0 ? strlen(text) : strnlen(text, (size_t)length), style, align);
    return lines;
}

// Sets each run's style before measuring, as bold or italic can change the width, and leaves the
// rastport in the normal style.
LONG lineWidth(struct RastPort *rp, const Line &line)
{
    LONG width = 0;
    for (const Run &run : line.runs) {
        SetSoftStyle(rp, run.style, 0xFF);
        width += TextLength(rp, run.text.c_str(), (ULONG)run.text.size());
    }
    SetSoftStyle(rp, FS_NORMAL, 0xFF);
    return width;
}

// A rastport to measure with when the object has none (it is not set up).
struct Measure {
    struct RastPort own;
    struct RastPort *rp;
    struct TextFont *oldFont;
    UBYTE oldStyle;
    explicit Measure(Object *obj)
    {
        struct MUI_RenderInfo *mri = _renderinfo(obj);
        if (mri && mri->mri_RastPort) {
            rp = mri->mri_RastPort;
        } else {
            InitRastPort(&own);
            rp = &own;
        }
        // The rastport may be the one the object draws with, so its font and style are noted
        // before SetFont and put back by the destructor.
        oldFont = rp->Font;
        oldStyle = rp->AlgoStyle;
        struct TextFont *font = _font(obj) ? _font(obj) : muiFont(MUIV_Font_Normal);
        if (font)
            SetFont(rp, font);
    }
    ~Measure()
    {
        rp->Font = oldFont;
        rp->AlgoStyle = oldStyle;
    }
};

} // namespace

// Measures in the font rp already has: the widest line, and the number of lines times the font
// height, so two lines of 8 give 16. Without a font the height is 0.
void muiTextSize(struct RastPort *rp, CONST_STRPTR text, LONG length, CONST_STRPTR preparse,
    LONG *width, LONG *height)
{
    std::vector<Line> lines = parse(text, length, preparse);
    LONG widest = 0;
    for (const Line &line : lines)
        widest = std::max(widest, lineWidth(rp, line));
    *width = widest;
    *height = rp->Font ? (LONG)lines.size() * rp->Font->tf_YSize : 0;
}

IPTR muiTextDim(Object *obj, struct MUIP_TextDim *msg)
{
    Measure measure(obj);
    LONG width = 0, height = 0;
    muiTextSize(measure.rp, msg->text, (LONG)(SIPTR)msg->len, msg->preparse, &width, &height);
    // Each value is masked to 16 bits so that the width cannot spill into the height.
    return ((IPTR)(height & 0xFFFF) << 16) | (IPTR)(width & 0xFFFF);
}

void muiTextRender(struct RastPort *rp, struct TextFont *font, LONG pen, LONG left, LONG top,
    LONG width, CONST_STRPTR text, LONG length, CONST_STRPTR preparse)
{
    if (!rp || !font)
        return;
    struct RastPort saved = *rp;
    SetFont(rp, font);
    SetAPen(rp, pen);
    SetDrMd(rp, JAM1);
    std::vector<Line> lines = parse(text, length, preparse);
    // Text draws from the baseline, not the top: with top 10, baseline 6 and font height 8, the
    // lines are drawn at 16 and 24.
    LONG y = top + rp->Font->tf_Baseline;
    for (const Line &line : lines) {
        LONG w = lineWidth(rp, line);
        // For left 10, width 100 and a line of 40, centred text starts at 40 and right-aligned
        // text at 70.
        LONG x = line.align == ALIGN_CENTRE ? left + (width - w) / 2
            : line.align == ALIGN_RIGHT     ? left + width - w
                                            : left;
        for (const Run &run : line.runs) {
            SetSoftStyle(rp, run.style, 0xFF);
            Move(rp, x, y);
            Text(rp, run.text.c_str(), (ULONG)run.text.size());
            // The next run starts where Text left the pen.
            x = rp->cp_x;
        }
        y += rp->Font->tf_YSize;
    }
    struct Region *clip = rp->ClipRegion;
    *rp = saved;
    // Everything else returns to its earlier state, but the clip region stays as it is now, so
    // that an outdated pointer is not put back.
    rp->ClipRegion = clip;
}

IPTR muiTextDraw(Object *obj, struct MUIP_Text *msg)
{
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    if (!mri || !mri->mri_RastPort || !_font(obj))
        return 0;
    // The casts go through SIPTR so that negative values, such as a length of -1, keep their sign.
    muiTextRender(mri->mri_RastPort, _font(obj), mri->mri_Pens[MPEN_TEXT], (LONG)(SIPTR)msg->left,
        (LONG)(SIPTR)msg->top, (LONG)(SIPTR)msg->width, msg->text, (LONG)(SIPTR)msg->len,
        msg->preparse);
    return 0;
}
