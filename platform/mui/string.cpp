// String: a text field edited with the keyboard and the mouse (the editing itself is
// StringEdit's), its clipboard, acknowledge and advance on Return, secret and integer forms, and
// Textinput.mcc, the same gadget with several lines.
//
// Sections: instance and geometry; attributes; drawing; input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "gadgets_private.h"
#include "platform/mui/stringedit.h"

namespace {

// ---- Instance and geometry -----------------------------------------------------------------

const LONG kDefaultMaxLen = 1024; // every album title and path fits; longer texts are cut
const char kSecretMark = '*';

// Positions in the text are offsets into edit.text(); the drawn text differs from it when secret,
// and shownOffset converts. The edit member needs real construction and destruction, which
// stringNew and OM_DISPOSE do by hand in the instance memory.
struct StringInstance {
    StringEdit edit;
    bool secret = false;
    bool advance = false;
    LONG scrollX = 0;       // pixels the text is moved left to keep the cursor in view
    LONG firstLine = 0;     // the first line shown (several lines)
    bool selecting = false; // the left button went down in the field and is held
    bool dragged = false;   // ... and the pointer moved since: no click for a double click
    // The time of the last press, for DoubleClick. Both are zeroed to make the next press count as
    // a first one.
    ULONG clickSeconds = 0, clickMicros = 0;
    bool handlerAdded = false;
    struct MUI_EventHandlerNode handler = {};
};

StringInstance *stringData(struct IClass *cl, Object *obj)
{
    return (StringInstance *)INST_DATA(cl, obj);
}

// The text as it is drawn: the text itself, or one mark per character.
std::string shown(const StringInstance *s)
{
    if (!s->secret)
        return s->edit.text();
    size_t count = 0;
    // Steps by characters and not bytes, so a character of several bytes gets one mark. A line end
    // gets a mark as well, which keeps these offsets in step with shownOffset.
    for (size_t pos = 0; pos < s->edit.text().size(); pos = s->edit.nextChar(pos))
        count++;
    return std::string(count, kSecretMark);
}

// A text position as a position in the drawn text.
size_t shownOffset(const StringInstance *s, size_t pos)
{
    if (!s->secret)
        return pos;
    // Counts the characters before pos. The walk stops at the end of the text, so a position
    // beyond it gives the number of marks in the whole drawn text.
    size_t count = 0;
    for (size_t p = 0; p < pos && p < s->edit.text().size(); p = s->edit.nextChar(p))
        count++;
    return count;
}

// The lines of the text: each one's start and end (the end before its line end).
std::vector<std::pair<size_t, size_t>> linesOf(const StringInstance *s)
{
    // There is at least one line, even for an empty text: {0, 0}. "ab", a line end and "cd" give
    // {0, 2} and {3, 5}; a line end as the last character adds an empty line after it.
    std::vector<std::pair<size_t, size_t>> lines;
    const std::string &text = s->edit.text();
    size_t start = 0;
    for (;;) {
        size_t end = s->edit.lineEnd(start);
        lines.push_back({start, end});
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return lines;
}

size_t lineIndexOf(const std::vector<std::pair<size_t, size_t>> &lines, size_t pos)
{
    for (size_t i = 0; i < lines.size(); i++)
        if (pos <= lines[i].second)
            return i;
    return lines.size() - 1;
}

// Measures with the object's font on its rastport, putting the rastport's font back after.
struct Measure {
    struct RastPort *rp;
    struct TextFont *old;
    explicit Measure(Object *obj)
        : rp(_rp(obj))
        , old(rp->Font)
    {
        SetFont(rp, _font(obj));
        // Widths are those of plain text, whatever style the rastport was left with.
        SetSoftStyle(rp, FS_NORMAL, 0xFF);
    }
    ~Measure() { rp->Font = old; }
    LONG width(const std::string &text, size_t from, size_t to) const
    {
        // Also guards the unsigned subtraction below, which would wrap for a reversed range.
        if (to <= from)
            return 0;
        return TextLength(rp, text.c_str() + from, (ULONG)(to - from));
    }
};

LONG lineHeight(Object *obj)
{
    return _font(obj) ? _font(obj)->tf_YSize : 13;
}

// Whole rows only, and at least one: 70 pixels with a 13 pixel font show 5 rows.
LONG visibleLines(Object *obj)
{
    return std::max<LONG>(1, _mheight(obj) / std::max<LONG>(1, lineHeight(obj)));
}

// The x of a text position within its line, from the line's start, in drawn pixels.
LONG xOf(const StringInstance *s, const Measure &m, const std::string &drawn, size_t lineStart,
    size_t pos)
{
    // lineStart and pos are text positions, converted here; drawn must be the result of shown for
    // the same text, or the offsets don't fit.
    return m.width(drawn, shownOffset(s, lineStart), shownOffset(s, pos));
}

// Scrolls so that the cursor is in view.
void keepCursorVisible(Object *obj, StringInstance *s)
{
    // Before setup there is nothing to measure with. The scroll is then left as it is, and
    // stringDraw calls this again when the field is drawn.
    if (!_renderinfo(obj) || !_font(obj))
        return;
    Measure m(obj);
    std::string drawn = shown(s);
    auto lines = linesOf(s);
    size_t line = lineIndexOf(lines, s->edit.cursor());
    LONG cx = xOf(s, m, drawn, lines[line].first, s->edit.cursor());
    LONG width = _mwidth(obj);
    // Leaves 2 pixels at the right for the cursor line. With width 100 and the cursor at 150,
    // scrollX becomes 52 and the cursor appears at 98.
    if (cx - s->scrollX > width - 2)
        s->scrollX = cx - width + 2;
    // Going left jumps a quarter of the width further, so that some text before the cursor shows.
    // With width 100, scrollX 52 and the cursor at 40, scrollX becomes 15.
    if (cx < s->scrollX)
        s->scrollX = std::max<LONG>(0, cx - width / 4);
    if (s->edit.multiline()) {
        LONG rows = visibleLines(obj);
        if ((LONG)line < s->firstLine)
            s->firstLine = (LONG)line;
        if ((LONG)line >= s->firstLine + rows)
            s->firstLine = (LONG)line - rows + 1;
    } else {
        s->firstLine = 0;
    }
}

// The position in a line whose x (from the line's start) is nearest to want.
size_t nearestIn(const StringInstance *s, const Measure &m, const std::string &drawn,
    const std::pair<size_t, size_t> &line, LONG want)
{
    // Walks the characters until want lies left of one's middle. For a character drawn from 10 to
    // 18 the middle is 14: 13 gives the position before it, 14 goes on past it. A want left of the
    // line gives its start, one right of it its end.
    size_t pos = line.first;
    while (pos < line.second) {
        size_t next = s->edit.nextChar(pos);
        LONG left = xOf(s, m, drawn, line.first, pos);
        LONG right = xOf(s, m, drawn, line.first, next);
        if (want < (left + right) / 2)
            break;
        pos = next;
    }
    return pos;
}

// The text position nearest to a window point.
size_t positionAt(Object *obj, StringInstance *s, LONG x, LONG y)
{
    Measure m(obj);
    auto lines = linesOf(s);
    // A point above the field counts as the first row shown. One below it may reach lines not yet
    // in view, up to the last, and the redraw then scrolls to them.
    LONG row = s->edit.multiline() ? (y - _mtop(obj)) / std::max<LONG>(1, lineHeight(obj)) : 0;
    size_t line = (size_t)std::max<LONG>(
        0, std::min<LONG>((LONG)lines.size() - 1, s->firstLine + std::max<LONG>(0, row)));
    // Drawing shifts the text left by scrollX, so it is added back here.
    return nearestIn(s, m, shown(s), lines[line], x - _mleft(obj) + s->scrollX);
}

// ---- Attributes ----------------------------------------------------------------------------

void notifyContents(Object *obj, StringInstance *s)
{
    // The tag carries a pointer to the live text of the editor, not a copy made for the listeners.
    struct TagItem tags[] = {{MUIA_String_Contents, (IPTR)s->edit.text().c_str()}, {TAG_DONE, 0}};
    muiNotifyTags(obj, tags);
}

// The scroll is brought up to date even when the field is not on screen; drawing waits until it
// is.
void redraw(Object *obj, StringInstance *s)
{
    keepCursorVisible(obj, s);
    if (muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWUPDATE);
}

// Cut to a LONG first, so that an IPTR holding 0xFFFFFFFF prints as "-1". The longest result,
// "-2147483648", fits the buffer.
std::string decimal(IPTR value)
{
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%ld", (long)(LONG)value);
    return buffer;
}

IPTR stringNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    // The look of a text field unless the creator chose another.
    struct TagItem tags[] = {{MUIA_Frame, GetTagData(MUIA_Frame, (IPTR)MUIV_Frame_String, given)},
        {MUIA_Background, GetTagData(MUIA_Background, (IPTR)MUII_TextBack, given)},
        {TAG_MORE, (IPTR)given}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    // In OM_NEW the instance exists once the superclass has made the object, so the data comes
    // from made and not from obj.
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
    if (!made)
        return 0;
    // Constructs the instance in place; nothing may use s->edit before this.
    StringInstance *s = new (stringData(cl, made)) StringInstance();
    bool multiline = GetTagData(MUIA_Textinput_Multiline, FALSE, given) != 0;
    bool textinput = muiIsInstance(made, g_muiTextinputClass);
    // A plain String gets the default limit, a Textinput none unless the creator gives one.
    LONG maxLen = (LONG)GetTagData(MUIA_String_MaxLen, textinput ? 0 : kDefaultMaxLen, given);
    s->edit.setMultiline(multiline);
    // MUIA_String_MaxLen counts the closing null byte: 1024 allows 1023. A value of 1 still allows
    // 1, and zero or less means no limit. Mode and limit are set before the first text goes in.
    s->edit.setLimit(maxLen > 0 ? (size_t)std::max<LONG>(1, maxLen - 1) : 0);
    s->secret = GetTagData(MUIA_String_Secret, FALSE, given) != 0;
    s->advance = GetTagData(MUIA_String_AdvanceOnCR, FALSE, given) != 0;
    if (struct TagItem *integer = FindTagItem(MUIA_String_Integer, given))
        s->edit.setText(decimal(integer->ti_Data));
    // Comes after the integer, so the contents win when the creator gives both. A null pointer
    // leaves the text alone.
    if (CONST_STRPTR contents = (CONST_STRPTR)GetTagData(MUIA_String_Contents, 0, given))
        s->edit.setText(contents);
    return (IPTR)made;
}

// Takes the tags in their order, so the last of several texts stands, then hands the whole list to
// the superclass. By then the editor holds the new text, and a MUIA_String_Contents read during
// that call gets it.
IPTR stringSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    StringInstance *s = stringData(cl, obj);
    bool changed = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_String_Contents:
            s->edit.setText(tag->ti_Data ? (CONST_STRPTR)tag->ti_Data : "");
            // A new text starts from its beginning; the redraw below scrolls on if the cursor is
            // out of view.
            s->scrollX = 0;
            s->firstLine = 0;
            changed = true;
            break;
        case MUIA_String_Integer:
            s->edit.setText(decimal(tag->ti_Data));
            changed = true;
            break;
        case MUIA_String_BufferPos:
            // A negative position becomes 0. The false drops any selection instead of extending
            // it.
            s->edit.place((size_t)std::max<LONG>(0, (LONG)tag->ti_Data), false);
            changed = true;
            break;
        case MUIA_String_AdvanceOnCR:
            s->advance = tag->ti_Data != 0;
            break;
        default:
            break;
        }
    }
    // One redraw for all the tags together.
    if (changed)
        redraw(obj, s);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR stringGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    StringInstance *s = stringData(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_String_Contents:
    // Both attributes give the editor's own text, without a copy: the pointer is good until the
    // text changes. A secret field answers with the real text, not the marks.
    case MUIA_String_Acknowledge:
        *store = (IPTR)s->edit.text().c_str();
        return TRUE;
    // Reads the leading number: "12ab" gives 12, and a text that starts with no number gives 0.
    case MUIA_String_Integer:
        *store = (IPTR)(SIPTR)(LONG)strtol(s->edit.text().c_str(), nullptr, 10);
        return TRUE;
    case MUIA_String_BufferPos:
        *store = (IPTR)s->edit.cursor();
        return TRUE;
    case MUIA_String_Secret:
        *store = s->secret;
        return TRUE;
    case MUIA_String_AdvanceOnCR:
        *store = s->advance;
        return TRUE;
    case MUIA_Textinput_Multiline:
        *store = s->edit.multiline();
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

IPTR stringSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    StringInstance *s = stringData(cl, obj);
    // The handler is asked for mouse and key events alike, whether or not the field has the focus;
    // stringHandleEvent checks the focus for keys.
    s->handlerAdded = muiAddEventHandler(obj, cl, &s->handler,
        IDCMP_RAWKEY | IDCMP_VANILLAKEY | IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE);
    return TRUE;
}

IPTR stringCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    StringInstance *s = stringData(cl, obj);
    muiRemEventHandler(obj, &s->handler, &s->handlerAdded);
    // A release after this would not be seen, so a held selection ends here.
    s->selecting = false;
    return DoSuperMethodA(cl, obj, msg);
}

// The widths count the font's nominal character width: at 8 pixels, 32 at least and 192 by
// default. With several lines a 13 pixel font asks for 39 and 65 in height and may grow; a single
// line is held to its default height.
IPTR stringAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    StringInstance *s = stringData(cl, obj);
    struct TextFont *font = _font(obj);
    LONG line = font ? font->tf_YSize : 13;
    LONG glyph = font ? std::max<LONG>(1, font->tf_XSize) : 7;
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += 4 * glyph;
    mmi->DefWidth += 24 * glyph;
    if (s->edit.multiline()) {
        mmi->MinHeight += 3 * line;
        mmi->DefHeight += 5 * line;
    } else {
        mmi->MinHeight += line;
        mmi->DefHeight += line;
        mmi->MaxHeight = mmi->DefHeight;
    }
    return 0;
}

// ---- Drawing -------------------------------------------------------------------------------

IPTR stringDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)) || !_font(obj))
        return 0;
    StringInstance *s = stringData(cl, obj);
    // An update alone still has the old text and cursor on screen, so they are wiped first.
    if (!(msg->flags & MADF_DRAWOBJECT))
        DoMethod(obj, MUIM_DrawBackground, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj), 0,
            0, 0);
    keepCursorVisible(obj, s);
    struct RastPort *rp = _rp(obj);
    // A scrolled line starts left of the field and can run past its right edge; the clipping cuts
    // both. It must be removed again below, so the loop has no early return.
    APTR clip
        = MUI_AddClipping(_renderinfo(obj), _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
    Measure m(obj);
    std::string drawn = shown(s);
    auto lines = linesOf(s);
    LONG height = lineHeight(obj);
    bool active = _win(obj) && muiWindowActiveObject(_win(obj)) == obj;
    LONG rows = s->edit.multiline() ? visibleLines(obj) : 1;
    // A single line is centred: a 13 pixel font in a 21 pixel field starts 4 pixels down.
    LONG top = s->edit.multiline() ? _mtop(obj) : _mtop(obj) + (_mheight(obj) - height) / 2;
    size_t selStart = s->edit.selectionStart(), selEnd = s->edit.selectionEnd();
    for (LONG row = 0; row < rows && s->firstLine + row < (LONG)lines.size(); row++) {
        size_t start = lines[(size_t)(s->firstLine + row)].first;
        size_t end = lines[(size_t)(s->firstLine + row)].second;
        LONG y = top + row * height;
        LONG x = _mleft(obj) - s->scrollX;
        size_t from = shownOffset(s, start), to = shownOffset(s, end);
        // Set again for each row, as the selection and the cursor of the row before may have
        // changed the pen.
        SetRPAttrs(
            rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiPenColour(MPEN_TEXT));
        SetFont(rp, _font(obj));
        // Text draws from the baseline, not from the top of the row.
        Move(rp, x, y + _font(obj)->tf_Baseline);
        Text(rp, drawn.c_str() + from, (ULONG)(to - from));
        // The selection of this line, in the fill colour with light text on it.
        size_t a = std::max(selStart, start), b = std::min(selEnd, end);
        if (s->edit.hasSelection() && a < b) {
            LONG xa = x + xOf(s, m, drawn, start, a), xb = x + xOf(s, m, drawn, start, b);
            SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_FILL));
            // RectFill includes its last column and row, hence the - 1. The selected part is then
            // written a second time over the fill.
            RectFill(rp, xa, y, xb - 1, y + height - 1);
            SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHINE));
            Move(rp, xa, y + _font(obj)->tf_Baseline);
            Text(rp, drawn.c_str() + shownOffset(s, a),
                (ULONG)(shownOffset(s, b) - shownOffset(s, a)));
        }
        size_t cursor = s->edit.cursor();
        // Both ends count, so the cursor shows after the last character. The line end between two
        // lines keeps their ranges apart, so one row at most draws it.
        if (active && cursor >= start && cursor <= end) {
            LONG cx = x + xOf(s, m, drawn, start, cursor);
            SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_TEXT));
            RectFill(rp, cx, y, cx, y + height - 1);
        }
    }
    if (clip)
        MUI_RemoveClipping(_renderinfo(obj), clip);
    return 0;
}

// ---- Input ---------------------------------------------------------------------------------

bool isActive(Object *obj)
{
    return _win(obj) && muiWindowActiveObject(_win(obj)) == obj;
}

// The end of every change the user makes to the text. stringSet does not come here, since it
// passes its tags to the superclass instead.
void edited(Object *obj, StringInstance *s)
{
    notifyContents(obj, s);
    redraw(obj, s);
}

void copySelection(StringInstance *s)
{
    // A secret never leaves its field.
    const struct DisplayBackend *display = DisplayCurrent();
    if (s->secret || !s->edit.hasSelection() || !display)
        return;
    display->writeClipboard(s->edit.selectionUtf8().c_str());
}

void pasteClipboard(Object *obj, StringInstance *s)
{
    const struct DisplayBackend *display = DisplayCurrent();
    STRPTR text = display ? display->readClipboard() : nullptr;
    if (!text)
        return;
    // The editor reports whether anything went in; listeners hear nothing if not. The clipboard
    // text is the caller's to free, whatever the outcome.
    bool changed = s->edit.paste(text);
    free(text);
    if (changed)
        edited(obj, s);
}

void acknowledge(Object *obj, StringInstance *s)
{
    // stringSet has no case for this attribute, so it passes through to the superclass without
    // touching the text.
    SetAttrs(obj, MUIA_String_Acknowledge, (IPTR)s->edit.text().c_str());
    // The acknowledgement may have closed the window or moved the focus itself.
    if (!muiOpenWindowOf(obj) || !isActive(obj))
        return;
    // Either way the field gives up the focus: to the next object with MUIA_String_AdvanceOnCR,
    // otherwise to none.
    SetAttrs(_win(obj), MUIA_Window_ActiveObject,
        s->advance ? (IPTR)(SIPTR)MUIV_Window_ActiveObject_Next
                   : (IPTR)MUIV_Window_ActiveObject_None);
}

// Up and Down between lines, keeping the column's pixel position.
void moveLine(Object *obj, StringInstance *s, int direction, bool extend)
{
    auto lines = linesOf(s);
    size_t line = lineIndexOf(lines, s->edit.cursor());
    // Up on the first line goes to the start of the text and Down on the last to its end, which
    // also lets Shift select that far.
    if ((direction < 0 && line == 0) || (direction > 0 && line + 1 >= lines.size())) {
        s->edit.move(
            direction < 0 ? StringEdit::MOVE_TEXT_START : StringEdit::MOVE_TEXT_END, extend);
        return;
    }
    Measure m(obj);
    std::string drawn = shown(s);
    // The wanted x is taken from the cursor at each step, so after a short line the shorter column
    // is the one kept.
    LONG want = xOf(s, m, drawn, lines[line].first, s->edit.cursor());
    size_t target = direction < 0 ? line - 1 : line + 1;
    s->edit.place(nearestIn(s, m, drawn, lines[target], want), extend);
}

// Returning 0 leaves a key to others, such as Tab to the window; Eat ends it here. Edits go
// through edited, plain cursor moves reach the comparison at the end, which redraws if something
// moved.
IPTR rawKey(Object *obj, StringInstance *s, const struct IntuiMessage *im)
{
    // Releases do nothing but are kept from other handlers, like the presses.
    if (im->Code & IECODE_UP_PREFIX)
        return MUI_EventHandlerRC_Eat;
    UWORD q = im->Qualifier;
    bool shift = (q & IEQUALIFIER_SHIFT) != 0;
    bool word = (q & (IEQUALIFIER_CONTROL | IEQUALIFIER_ALT)) != 0;
    // Control counts as a word modifier for the cursor keys and as a command modifier for letters
    // and Return.
    bool command = (q & (IEQUALIFIER_CONTROL | IEQUALIFIER_LCOMMAND | IEQUALIFIER_RCOMMAND)) != 0;
    // The anchor is compared as well, because a move can drop the selection while the cursor stays
    // where it is.
    size_t before = s->edit.cursor(), anchor = s->edit.anchor();
    switch (im->Code) {
    case RAWKEY_TAB:
        return 0; // the window moves along the cycle chain
    case RAWKEY_RETURN:
    case RAWKEY_KP_ENTER:
        // With several lines Return breaks the line, and Return with a command key acknowledges. A
        // single line acknowledges on both.
        if (s->edit.multiline() && !command) {
            if (s->edit.newline())
                edited(obj, s);
        } else {
            acknowledge(obj, s);
        }
        return MUI_EventHandlerRC_Eat;
    case RAWKEY_ESCAPE:
        SetAttrs(_win(obj), MUIA_Window_ActiveObject, (IPTR)MUIV_Window_ActiveObject_None);
        return MUI_EventHandlerRC_Eat;
    case RAWKEY_LEFT:
        s->edit.move(word ? StringEdit::MOVE_WORD_LEFT : StringEdit::MOVE_LEFT, shift);
        break;
    case RAWKEY_RIGHT:
        s->edit.move(word ? StringEdit::MOVE_WORD_RIGHT : StringEdit::MOVE_RIGHT, shift);
        break;
    case RAWKEY_HOME:
        // A single line has no line of its own to go to, so Home means the start of the text
        // there, as it does with a word modifier.
        s->edit.move(word || !s->edit.multiline() ? StringEdit::MOVE_TEXT_START
                                                  : StringEdit::MOVE_LINE_START,
            shift);
        break;
    case RAWKEY_END:
        s->edit.move(
            word || !s->edit.multiline() ? StringEdit::MOVE_TEXT_END : StringEdit::MOVE_LINE_END,
            shift);
        break;
    case RAWKEY_UP:
    case RAWKEY_DOWN:
        if (!s->edit.multiline())
            return 0;
        moveLine(obj, s, im->Code == RAWKEY_UP ? -1 : 1, shift);
        break;
    case RAWKEY_BACKSPACE:
    case RAWKEY_DELETE:
        if (s->edit.erase(im->Code == RAWKEY_DELETE))
            edited(obj, s);
        return MUI_EventHandlerRC_Eat;
    default:
        if (command) {
            switch (im->Char) {
            case 'a':
                s->edit.selectAll();
                break;
            case 'c':
                copySelection(s);
                break;
            case 'x':
                // The secret test is needed here too: copySelection would quietly copy nothing,
                // and the erase would then lose the text.
                if (!s->secret && s->edit.hasSelection()) {
                    copySelection(s);
                    if (s->edit.erase(false))
                        edited(obj, s);
                }
                break;
            case 'v':
                pasteClipboard(obj, s);
                break;
            default:
                break;
            }
            redraw(obj, s);
        }
        // Typed characters come as IDCMP_VANILLAKEY; their raw keys must not press gadgets.
        return MUI_EventHandlerRC_Eat;
    }
    if (s->edit.cursor() != before || s->edit.anchor() != anchor)
        redraw(obj, s);
    return MUI_EventHandlerRC_Eat;
}

IPTR mouse(Object *obj, StringInstance *s, const struct IntuiMessage *im)
{
    LONG x = im->MouseX, y = im->MouseY;
    bool inside = muiPointOn(obj, x, y);
    if (im->Class == IDCMP_MOUSEMOVE) {
        if (!s->selecting)
            return 0;
        size_t before = s->edit.cursor();
        // Keeps the anchor from the press, so the selection grows and shrinks with the pointer.
        s->edit.place(positionAt(obj, s, x, y), true);
        // Stays set once the cursor has moved, even if the pointer comes back to where it started.
        s->dragged = s->dragged || s->edit.cursor() != before;
        redraw(obj, s);
        return MUI_EventHandlerRC_Eat;
    }
    if (im->Code == SELECTUP) {
        if (!s->selecting)
            return 0;
        s->selecting = false;
        // A press that became a drag is not the first half of a double click.
        if (s->dragged)
            s->clickSeconds = s->clickMicros = 0;
        return MUI_EventHandlerRC_Eat;
    }
    if (im->Code != SELECTDOWN)
        return 0;
    if (!inside) {
        // A press elsewhere leaves the field (the window may make another object active).
        if (isActive(obj))
            SetAttrs(_win(obj), MUIA_Window_ActiveObject, (IPTR)MUIV_Window_ActiveObject_None);
        // Not eaten, so that the object under the pointer gets the press.
        return 0;
    }
    // The focus comes first, so that the redraw at the end already shows the cursor.
    if (!isActive(obj))
        SetAttrs(_win(obj), MUIA_Window_ActiveObject, (IPTR)obj);
    size_t pos = positionAt(obj, s, x, y);
    // With Shift a quick second press extends the selection instead of taking the word.
    if (DoubleClick(s->clickSeconds, s->clickMicros, im->Seconds, im->Micros)
        && !(im->Qualifier & IEQUALIFIER_SHIFT)) {
        s->edit.selectWord(pos);
        // A third quick press starts over as a single one.
        s->clickSeconds = s->clickMicros = 0;
    } else {
        s->edit.place(pos, (im->Qualifier & IEQUALIFIER_SHIFT) != 0);
        s->clickSeconds = im->Seconds;
        s->clickMicros = im->Micros;
    }
    s->selecting = true;
    s->dragged = false;
    redraw(obj, s);
    return MUI_EventHandlerRC_Eat;
}

IPTR stringHandleEvent(struct IClass *cl, Object *obj, struct MUIP_HandleEvent *msg)
{
    StringInstance *s = stringData(cl, obj);
    struct IntuiMessage *im = msg->imsg;
    if (!im || !muiIsShown(obj) || muiArea(obj)->disabled)
        return 0;
    switch (im->Class) {
    // The mouse needs no focus, since a press is what brings it.
    case IDCMP_MOUSEBUTTONS:
    case IDCMP_MOUSEMOVE:
        return mouse(obj, s, im);
    case IDCMP_RAWKEY:
        // The wheel is left to others, such as a group that scrolls.
        if (!isActive(obj) || im->Code == NM_WHEEL_UP || im->Code == NM_WHEEL_DOWN)
            return 0;
        return rawKey(obj, s, im);
    case IDCMP_VANILLAKEY:
        if (!isActive(obj))
            return 0;
        // A character the editor refuses is still eaten, but tells nobody and draws nothing.
        if (s->edit.type(im->Code))
            edited(obj, s);
        return MUI_EventHandlerRC_Eat;
    default:
        return 0;
    }
}

} // namespace

const ULONG g_muiStringDataSize = sizeof(StringInstance);

IPTR muiStringDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return stringNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // Before the superclass, which frees the memory the instance lies in.
        stringData(cl, obj)->~StringInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return stringSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return stringGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return stringSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return stringCleanup(cl, obj, msg);
    case MUIM_AskMinMax:
        return stringAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return stringDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_HandleEvent:
        return stringHandleEvent(cl, obj, (struct MUIP_HandleEvent *)msg);
    case MUIM_GoInactive:
        // Losing the focus ends a held selection, so later mouse moves do not go on extending it.
        stringData(cl, obj)->selecting = false;
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR muiTextinputDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // The String gadget answers everything; Textinput only changes its defaults (no length
    // limit), which String reads from the class of the object it makes.
    return DoSuperMethodA(cl, obj, msg);
}
