// The text field's editing with outside text: clipboard contents pasted between moves, typing
// and deletions. Whatever the bytes, the text stays within its limit, a one-line text holds no
// line end, and the cursor and the selection stay on character starts within the text.
#include <cstdlib>
#include <string>

#include "platform/mui/stringedit.h"

namespace {

// Far more than a description holds.
const size_t kMaxText = 1 << 16;

void check(const StringEdit &edit, size_t limit)
{
    const std::string &text = edit.text();
    if (limit && text.size() > limit)
        abort();
    if (!edit.multiline() && text.find('\n') != std::string::npos)
        abort();
    if (edit.cursor() > text.size() || edit.anchor() > text.size())
        abort();
    if (edit.charStart(edit.cursor()) != edit.cursor()
        || edit.charStart(edit.anchor()) != edit.anchor())
        abort();
}

} // namespace

// The first two bytes choose the limit and the lines; then each byte is an operation, and a
// paste takes the text up to the next NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    size_t limit = data[0] % 40;
    StringEdit edit;
    edit.setLimit(limit);
    edit.setMultiline(data[1] & 1);
    size_t i = 2;
    while (i < size) {
        uint8_t op = data[i++];
        switch (op % 8) {
        case 0: {
            std::string text;
            while (i < size && data[i])
                text += (char)data[i++];
            i++;
            edit.paste(text);
            break;
        }
        case 1:
            edit.type(op);
            break;
        case 2:
            edit.move((StringEdit::Move)((op >> 3) % 8), (op & 0x80) != 0);
            break;
        case 3:
            edit.erase((op & 0x80) != 0);
            break;
        case 4:
            edit.place((size_t)(op >> 3), (op & 0x80) != 0);
            break;
        case 5:
            edit.selectWord((size_t)(op >> 3));
            break;
        case 6:
            edit.newline();
            break;
        default: {
            // Set back with the selection added; a text that doubled at every step would only
            // measure memory.
            std::string kept = edit.selection();
            if (edit.text().size() + kept.size() <= kMaxText)
                edit.setText(edit.text() + kept);
            break;
        }
        }
        check(edit, limit);
    }
    return 0;
}
