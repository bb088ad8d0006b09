// The text of a string gadget and the editing done on it: the cursor and the selection, moves
// by characters, words and lines, typed characters, pasted text and deletions. No drawing and no
// input here: the String class maps keys and clicks onto these calls.
//
// Text is bytes in the local character set (keymap.h). A text that is valid UTF-8 and holds
// other than ASCII (a file name) is treated as UTF-8: the cursor moves by its characters and
// typed characters are stored as UTF-8; so are typed characters in any text when the local set
// is UTF-8. Positions are byte offsets at a character's start. Typed characters come as UCS-4
// codes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/exec/types.h"

class StringEdit {
public:
    enum Move {
        MOVE_LEFT,
        MOVE_RIGHT,
        MOVE_WORD_LEFT,
        MOVE_WORD_RIGHT,
        MOVE_LINE_START,
        MOVE_LINE_END,
        MOVE_TEXT_START,
        MOVE_TEXT_END
    };

    // The most bytes the text may hold (0: no limit), and whether it may hold line ends. Set
    // before the text.
    void setLimit(size_t maxBytes) { limit_ = maxBytes; }
    void setMultiline(bool multiline) { multiline_ = multiline; }
    bool multiline() const { return multiline_; }

    const std::string &text() const { return text_; }
    // Replaces the text, cut to the limit at a character's start (line ends become spaces in a
    // one-line text); the cursor goes to the end, the selection away.
    void setText(const std::string &text);

    size_t cursor() const { return cursor_; }
    size_t anchor() const { return anchor_; }
    bool hasSelection() const { return anchor_ != cursor_; }
    size_t selectionStart() const { return anchor_ < cursor_ ? anchor_ : cursor_; }
    size_t selectionEnd() const { return anchor_ < cursor_ ? cursor_ : anchor_; }
    // The selected bytes as they are stored, and as UTF-8 for the clipboard.
    std::string selection() const;
    std::string selectionUtf8() const;

    // Puts the cursor at pos (moved back to a character's start, held within the text); with
    // extend the selection runs from the anchor to it, else there is none.
    void place(size_t pos, bool extend);
    // Moves the cursor. Without extend, LEFT and RIGHT over a selection go to its start or end.
    void move(Move how, bool extend);
    void selectAll();
    // Selects the word at pos (or the spaces there).
    void selectWord(size_t pos);

    // Types one character (a UCS-4 code) in place of the selection; FALSE for a control
    // character, one the local set lacks, or when it does not fit.
    bool type(ULONG code);
    // A line end (multi-line texts only); FALSE otherwise or when it does not fit.
    bool newline();
    // Pastes UTF-8 (or, when it is not valid UTF-8, 8-bit) text in place of the selection,
    // in the text's own character set; control characters are dropped, line ends become spaces
    // in a one-line text (trailing ones go). As much as fits. FALSE when nothing changed.
    bool paste(const std::string &text);
    // Backspace (forward FALSE) or Delete: the selection, else the character before or at the
    // cursor. FALSE when nothing changed.
    bool erase(bool forward);

    // TRUE when the text is UTF-8 holding other than ASCII.
    bool isUtf8() const;
    // Character and line positions.
    size_t charStart(size_t pos) const;
    size_t nextChar(size_t pos) const;
    size_t prevChar(size_t pos) const;
    size_t lineStart(size_t pos) const;
    size_t lineEnd(size_t pos) const;

private:
    bool replaceSelection(const std::string &bytes);
    bool wordAt(size_t pos) const;

    // Sets the text and what it is; every change of the text goes through here, so that
    // character steps need not look at the whole text again.
    void store(std::string text);

    std::string text_;
    bool utf8_ = false; // isUtf8() of text_
    size_t cursor_ = 0, anchor_ = 0;
    size_t limit_ = 0;
    bool multiline_ = false;
};

// Whether bytes are valid UTF-8.
bool stringIsUtf8(const std::string &bytes);
