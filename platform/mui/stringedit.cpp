// The editing of a string gadget's text (see stringedit.h).
#include "platform/mui/stringedit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/keymap/keymap.h"
#include "platform/locale/locale.h"

namespace {

// Holds a string gadget's bytes with a cursor and an anchor; the selection is the stretch between
// those two. Typing, newlines, pastes and deletions end in replaceSelection, which checks the byte
// limit, splices the text and hands it to store; setText calls store directly. store also works
// out whether the text counts as UTF-8, and the character steps read that flag to move by whole
// characters or single bytes. Since store leaves cursor and anchor alone, its callers set both
// afterwards.
bool isContinuation(UBYTE byte)
{
    return (byte & 0xC0) == 0x80;
}

bool hasNonAscii(const std::string &bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return true;
    return false;
}

// A character takes at least one byte, so one code per byte plus one spare is room enough; the
// vector is then cut to the count the conversion returns.
std::vector<ULONG> codesOf(const std::string &utf8)
{
    std::vector<ULONG> codes(utf8.size() + 1, 0);
    LONG n = ConvertUTF8ToUCS4(utf8.c_str(), codes.data(), (LONG)codes.size());
    codes.resize((size_t)n);
    return codes;
}

std::string utf8Of(ULONG code)
{
    ULONG codes[2] = {code, 0};
    char buffer[8];
    ConvertUCS4ToUTF8(codes, buffer, sizeof(buffer));
    return buffer;
}

// Whether every character of UTF-8 text has a place in the local set.
bool fitsLocal(const std::string &utf8)
{
    for (ULONG code : codesOf(utf8))
        if (code >= 0x80 && UCS4ToChar(code, nullptr) == KEYMAP_MISSING_CHAR)
            return false;
    return true;
}

bool isControl(ULONG code)
{
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
}

} // namespace

// Takes the length from the lead byte, then wants that many continuation bytes less one. C3 A9
// passes as one character of two bytes; a lone E9 announces three bytes, runs past the end and
// fails. Empty text passes.
bool stringIsUtf8(const std::string &bytes)
{
    size_t i = 0, n = bytes.size();
    while (i < n) {
        UBYTE c = (UBYTE)bytes[i];
        size_t length = c < 0x80 ? 1
            : (c & 0xE0) == 0xC0 ? 2
            : (c & 0xF0) == 0xE0 ? 3
            : (c & 0xF8) == 0xF0 ? 4
                                 : 0;
        // C0 and C1 could only encode values below 0x80, which have a one-byte form, so two-byte
        // leads start at C2.
        if (length == 0 || i + length > n || (length == 2 && c < 0xC2))
            return false;
        for (size_t k = 1; k < length; k++)
            if (!isContinuation((UBYTE)bytes[i + k]))
                return false;
        i += length;
    }
    return true;
}

bool StringEdit::isUtf8() const
{
    return utf8_;
}

// Pure ASCII leaves the flag false, which costs nothing: there a byte step and a character step
// are the same.
void StringEdit::store(std::string text)
{
    text_ = std::move(text);
    utf8_ = hasNonAscii(text_) && stringIsUtf8(text_);
}

// In 61 C3 A9, position 2 is inside the second character and comes back as 1. Positions at or past
// the end give the size, which is a valid cursor place.
size_t StringEdit::charStart(size_t pos) const
{
    if (pos >= text_.size())
        return text_.size();
    if (!isUtf8())
        return pos;
    while (pos > 0 && isContinuation((UBYTE)text_[pos]))
        pos--;
    return pos;
}

size_t StringEdit::nextChar(size_t pos) const
{
    if (pos >= text_.size())
        return text_.size();
    pos++;
    if (isUtf8())
        while (pos < text_.size() && isContinuation((UBYTE)text_[pos]))
            pos++;
    return pos;
}

size_t StringEdit::prevChar(size_t pos) const
{
    if (pos == 0)
        return 0;
    return charStart(pos - 1);
}

// A position on a line end belongs to the line it closes: in "ab\ncd", 2 gives 0 and 4 gives 3.
// Looking at single bytes is enough, as a UTF-8 sequence never contains the byte of '\n'.
size_t StringEdit::lineStart(size_t pos) const
{
    pos = std::min(pos, text_.size());
    while (pos > 0 && text_[pos - 1] != '\n')
        pos--;
    return pos;
}

size_t StringEdit::lineEnd(size_t pos) const
{
    while (pos < text_.size() && text_[pos] != '\n')
        pos++;
    return pos;
}

// Bytes from 0x80 up count as letters, so accented characters stay within words in both encodings.
// Setting bit 0x20 folds upper case onto lower for the range test.
bool StringEdit::wordAt(size_t pos) const
{
    if (pos >= text_.size())
        return false;
    unsigned char c = (unsigned char)text_[pos];
    return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

void StringEdit::setText(const std::string &text)
{
    std::string value = text;
    if (!multiline_)
        for (char &c : value)
            if (c == '\n' || c == '\r')
                c = ' ';
    // With a limit of 4, 61 62 63 C3 A9 is first cut to 61 62 63 C3, then loses the stray C3 and
    // ends as "abc".
    if (limit_ && value.size() > limit_) {
        value.resize(limit_);
        // Never half a character at the end.
        if (hasNonAscii(text) && stringIsUtf8(text))
            while (!value.empty() && !stringIsUtf8(value))
                value.pop_back();
    }
    store(std::move(value));
    cursor_ = anchor_ = text_.size();
}

std::string StringEdit::selection() const
{
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

std::string StringEdit::selectionUtf8() const
{
    std::string bytes = selection();
    return isUtf8() ? bytes : LocalToUTF8(bytes);
}

void StringEdit::place(size_t pos, bool extend)
{
    cursor_ = charStart(std::min(pos, text_.size()));
    if (!extend)
        anchor_ = cursor_;
}

void StringEdit::move(Move how, bool extend)
{
    if (hasSelection() && !extend && (how == MOVE_LEFT || how == MOVE_RIGHT)) {
        place(how == MOVE_LEFT ? selectionStart() : selectionEnd(), false);
        return;
    }
    size_t pos = cursor_;
    switch (how) {
    case MOVE_LEFT:
        pos = prevChar(pos);
        break;
    case MOVE_RIGHT:
        pos = nextChar(pos);
        break;
    case MOVE_WORD_LEFT:
        // Going left skips separators, then the word, so it stops at a word's start. Going right
        // skips the word first, then separators: in "foo bar", 0 goes to 4, the start of the next
        // word, not to 3.
        while (pos > 0 && !wordAt(prevChar(pos)))
            pos = prevChar(pos);
        while (pos > 0 && wordAt(prevChar(pos)))
            pos = prevChar(pos);
        break;
    case MOVE_WORD_RIGHT:
        while (pos < text_.size() && wordAt(pos))
            pos = nextChar(pos);
        while (pos < text_.size() && !wordAt(pos))
            pos = nextChar(pos);
        break;
    case MOVE_LINE_START:
        pos = lineStart(pos);
        break;
    case MOVE_LINE_END:
        pos = lineEnd(pos);
        break;
    case MOVE_TEXT_START:
        pos = 0;
        break;
    case MOVE_TEXT_END:
        pos = text_.size();
        break;
    }
    place(pos, extend);
}

void StringEdit::selectAll()
{
    anchor_ = 0;
    cursor_ = text_.size();
}

void StringEdit::selectWord(size_t pos)
{
    pos = charStart(std::min(pos, text_.size()));
    if (pos == text_.size() && pos > 0)
        pos = prevChar(pos);
    // The character at pos decides which kind is gathered, word or separator, and a line end stops
    // the run both ways. In an empty text neither loop runs and the selection is empty.
    bool word = wordAt(pos);
    size_t start = pos, end = pos;
    while (start > 0 && wordAt(prevChar(start)) == word && text_[prevChar(start)] != '\n')
        start = prevChar(start);
    while (end < text_.size() && wordAt(end) == word && text_[end] != '\n')
        end = nextChar(end);
    anchor_ = start;
    cursor_ = end;
}

bool StringEdit::replaceSelection(const std::string &bytes)
{
    size_t start = selectionStart(), end = selectionEnd();
    // Room is the limit less what stays once the selection is gone: limit 10, 9 bytes of text and
    // 3 selected leave 4. The inner min keeps the unsigned subtraction from wrapping when the text
    // is already longer than the limit. Too many bytes change nothing at all, so paste trims
    // beforehand.
    size_t room = limit_ ? limit_ - std::min(limit_, text_.size() - (end - start)) : bytes.size();
    if (bytes.size() > room || (bytes.empty() && start == end))
        return false;
    std::string changed = text_;
    changed.replace(start, end - start, bytes);
    store(std::move(changed));
    // 8-bit bytes may have made the whole text valid UTF-8: the cursor goes back to the start
    // of the character it may now be inside.
    cursor_ = anchor_ = charStart(start + bytes.size());
    return true;
}

bool StringEdit::type(ULONG code)
{
    if (isControl(code))
        return false;
    // UTF-8 text, or any text where the local set is UTF-8, takes the character as UTF-8.
    if (code >= 0x80 && (isUtf8() || LocalCharsetIsUTF8()))
        return replaceSelection(utf8Of(code));
    UBYTE local = code < 0x80 ? (UBYTE)code : UCS4ToChar(code, nullptr);
    // Only codes from 0x80 up are compared with the missing mark, so an ASCII character of the
    // same value can still be typed.
    if (code >= 0x80 && local == KEYMAP_MISSING_CHAR)
        return false;
    return replaceSelection(std::string(1, (char)local));
}

bool StringEdit::newline()
{
    return multiline_ && replaceSelection("\n");
}

bool StringEdit::paste(const std::string &text)
{
    // Line ends first: CR LF and CR become LF; in one line they become spaces, trailing ones go.
    std::string clean;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r') {
            // The LF that follows is added on the next pass, so CR LF yields one line end.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            c = '\n';
        }
        if (c == '\t')
            c = ' ';
        if ((UBYTE)c < 0x20 && c != '\n')
            continue;
        clean += c;
    }
    if (!multiline_) {
        while (!clean.empty() && clean.back() == '\n')
            clean.pop_back();
        for (char &c : clean)
            if (c == '\n')
                c = ' ';
    }
    // Then the character set: UTF-8 into UTF-8 text, else the local set, else as it came.
    std::string bytes;
    if (!stringIsUtf8(clean)) {
        bytes = clean;
    } else if (isUtf8() || (!hasNonAscii(text_) && !fitsLocal(clean))) {
        bytes = clean;
    } else {
        bytes = UTF8ToLocal(clean);
    }
    // As much as fits, whole characters only.
    size_t keep = text_.size() - (selectionEnd() - selectionStart());
    if (limit_ && keep + bytes.size() > limit_) {
        size_t room = limit_ > keep ? limit_ - keep : 0;
        // Judged before the cut, because a cut through a character would make the bytes look like
        // 8-bit text and the trimming would be skipped.
        bool utf8 = stringIsUtf8(bytes) && hasNonAscii(bytes);
        bytes.resize(room);
        if (utf8)
            while (!bytes.empty() && !stringIsUtf8(bytes))
                bytes.pop_back();
    }
    return replaceSelection(bytes);
}

bool StringEdit::erase(bool forward)
{
    if (hasSelection())
        return replaceSelection("");
    if (forward ? cursor_ >= text_.size() : cursor_ == 0)
        return false;
    // Without a selection cursor and anchor are equal, so moving one of them by a character
    // selects just that character for replaceSelection to remove.
    if (forward)
        cursor_ = nextChar(cursor_);
    else
        anchor_ = prevChar(anchor_);
    return replaceSelection("");
}
