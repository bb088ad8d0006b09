// Argument templates. The words come from the program's own argument vector (already split by
// the shell) or from a command line in the caller's CSource, split here with the system's
// quoting rules ("..." with *" for a quote, *N for a new line and ** for a star).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "dos_private.h"
#include "platform/utility/utility.h"

namespace {

// Fills a caller's array from command words according to a template such as "FROM/M,TO/A".
// ReadArgs parses the template, gathers the words from the caller's source or the program's
// arguments, and lets parseWords first take out the keywords and then hand the remaining words to
// the free items. Converted values belong to an ArgStorage hung on the RDArgs record, so pointers
// in the array are valid until FreeArgs or until the record is used for another successful
// ReadArgs. The program's argument list is shared and guarded by a lock.
struct Word {
    std::string text;
    bool quoted; // a quoted word is never a keyword
};

struct TemplateItem {
    std::vector<std::string> names; // the keyword and its aliases
    bool required = false, keyword = false, toggle = false, number = false, multiple = false,
         rest = false;
};

// Values live here until FreeArgs.
struct ArgStorage {
    // Set when ReadArgs allocated the record itself, which tells FreeArgs to free it as well.
    bool ownsRecord = false;
    std::vector<char *> strings;
    std::vector<LONG *> numbers;
    std::vector<STRPTR *> arrays;
};

std::mutex g_programArgsLock;
// Tells an empty argument list that was set from one that was never set; only the latter falls
// back to systemArguments.
bool g_programArgsSet = false;
std::vector<std::string> g_programArgs;

std::vector<std::string> systemArguments()
{
    std::vector<std::string> words;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string word;
    bool first = true;
    // The entries are separated by zero bytes, so spaces and empty arguments survive. The first
    // entry is the program's name and is dropped; if the file cannot be opened, the list is empty.
    while (std::getline(in, word, '\0')) {
        if (!first)
            words.push_back(word);
        first = false;
    }
    return words;
}

bool parseTemplate(const char *text, std::vector<TemplateItem> &items)
{
    std::string all = text;
    size_t start = 0;
    // The test is <= so that an empty entry at the end is still seen and refused: "A," fails at
    // its second entry, and an empty template fails at its first.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        std::string spec = all.substr(start, end - start);
        start = end + 1;
        TemplateItem item;
        size_t slash = spec.find('/');
        std::string names = spec.substr(0, slash);
        if (names.empty())
            return false;
        size_t nameStart = 0;
        // Splits the aliases at '=': "FROM=F/A" gives the names FROM and F. An empty alias can get
        // into the list, and keywordOf passes over it.
        while (nameStart <= names.size()) {
            size_t eq = names.find('=', nameStart);
            if (eq == std::string::npos)
                eq = names.size();
            item.names.push_back(names.substr(nameStart, eq - nameStart));
            nameStart = eq + 1;
        }
        while (slash != std::string::npos && slash + 1 < spec.size()) {
            switch (ToUpper((UBYTE)spec[slash + 1])) {
            case 'A':
                item.required = true;
                break;
            case 'K':
                item.keyword = true;
                break;
            case 'S':
            case 'T':
                item.toggle = true;
                break;
            case 'N':
                item.number = true;
                break;
            case 'M':
                item.multiple = true;
                break;
            case 'F':
                item.rest = true;
                break;
            default:
                return false;
            }
            slash = spec.find('/', slash + 1);
        }
        items.push_back(item);
    }
    return !items.empty();
}

// Stops at a newline, a zero byte or the given length, whichever comes first. A quote is special
// only at the start of a word, and an empty pair of quotes still yields a word.
std::vector<Word> splitLine(const char *buffer, LONG length)
{
    std::vector<Word> words;
    LONG i = 0;
    while (i < length && buffer[i] && buffer[i] != '\n') {
        char c = buffer[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        Word word {"", false};
        if (c == '"') {
            word.quoted = true;
            i++;
            while (i < length && buffer[i] && buffer[i] != '"' && buffer[i] != '\n') {
                // Escapes are read only inside quotes: "a*nb" in quotes becomes a, a newline and
                // b, and *" adds a quote without ending the word.
                if (buffer[i] == '*' && i + 1 < length) {
                    char e = buffer[i + 1];
                    word.text += (e == 'N' || e == 'n') ? '\n'
                        : (e == 'E' || e == 'e')        ? '\033'
                                                        : e;
                    i += 2;
                } else {
                    word.text += buffer[i++];
                }
            }
            if (i < length && buffer[i] == '"')
                i++;
        } else {
            while (i < length && buffer[i] && buffer[i] != ' ' && buffer[i] != '\t'
                && buffer[i] != '\n' && buffer[i] != '\r')
                word.text += buffer[i++];
        }
        words.push_back(word);
    }
    return words;
}

// Index of the item whose keyword the word names; with an "=value" the value is returned too.
int keywordOf(
    const std::vector<TemplateItem> &items, const Word &word, std::string &value, bool &hasValue)
{
    // Quoting lets a user pass a value that is spelled like a keyword, such as a file named "to".
    if (word.quoted)
        return -1;
    size_t eq = word.text.find('=');
    std::string key = eq == std::string::npos ? word.text : word.text.substr(0, eq);
    for (size_t i = 0; i < items.size(); i++) {
        for (const std::string &name : items[i].names) {
            if (!name.empty() && Stricmp(name.c_str(), key.c_str()) == 0) {
                hasValue = eq != std::string::npos;
                value = hasValue ? word.text.substr(eq + 1) : "";
                return (int)i;
            }
        }
    }
    return -1;
}

// The copy belongs to storage and is released by freeStorage. Returns null when memory runs out,
// without setting the error code; the callers do that.
char *keep(ArgStorage *storage, const std::string &text)
{
    char *copy = strdup(text.c_str());
    if (copy)
        storage->strings.push_back(copy);
    return copy;
}

// Each list is released by the counterpart of its allocation: free for strdup, delete for single
// numbers, delete[] for the lists. The storage object itself remains and is deleted by the caller.
void freeStorage(ArgStorage *storage)
{
    for (char *s : storage->strings)
        free(s);
    for (LONG *n : storage->numbers)
        delete n;
    for (STRPTR *a : storage->arrays)
        delete[] a;
    storage->strings.clear();
    storage->numbers.clear();
    storage->arrays.clear();
}

// Puts a pointer into the slot, for a number too: the slot then points to a LONG and does not hold
// the value. On failure the error code is set and the slot is unchanged.
bool storeValue(ArgStorage *storage, const TemplateItem &item, const std::string &text, IPTR *slot)
{
    if (item.number) {
        char *end = nullptr;
        long value = strtol(text.c_str(), &end, 10);
        // The empty text needs its own test, since strtol would leave end at the terminator as if
        // all had been read. "12x" stops at x and is refused.
        if (text.empty() || *end) {
            SetIoErr(ERROR_BAD_NUMBER);
            return false;
        }
        LONG *number = new LONG((LONG)value);
        storage->numbers.push_back(number);
        *slot = (IPTR)number;
        return true;
    }
    char *copy = keep(storage, text);
    if (!copy) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return false;
    }
    *slot = (IPTR)copy;
    return true;
}

// Works in three steps: keywords, then positional words, then building the lists and checking
// required items. Slots of items that got no word keep what the caller put there. On failure some
// slots may already be written, so ReadArgs passes a copy of the array.
bool parseWords(const std::vector<TemplateItem> &items, const std::vector<Word> &words, IPTR *array,
    ArgStorage *storage)
{
    std::vector<bool> filled(items.size(), false);
    std::vector<std::vector<std::string>> many(items.size());
    std::vector<std::string> positional;

    for (size_t w = 0; w < words.size(); w++) {
        std::string value;
        bool hasValue = false;
        int k = keywordOf(items, words[w], value, hasValue);
        if (k < 0) {
            positional.push_back(words[w].text);
            continue;
        }
        const TemplateItem &item = items[(size_t)k];
        if (item.toggle) {
            array[k] = TRUE;
            filled[(size_t)k] = true;
            continue;
        }
        // Takes all the words that follow, even those that name keywords, and so ends the keyword
        // pass. Positional words found before it are still handed out below.
        if (item.rest) {
            std::string line = hasValue ? value : "";
            for (size_t r = w + 1; r < words.size(); r++)
                line += (line.empty() ? "" : " ") + words[r].text;
            if (!storeValue(storage, item, line, &array[k]))
                return false;
            filled[(size_t)k] = true;
            break;
        }
        if (!hasValue) {
            if (w + 1 >= words.size()) {
                SetIoErr(ERROR_KEY_NEEDS_ARG);
                return false;
            }
            // Advancing w keeps the value from being read again as a word of its own. The next
            // word is taken as it is, even if it names a keyword.
            value = words[++w].text;
        }
        if (item.multiple) {
            many[(size_t)k].push_back(value);
        } else if (!storeValue(storage, item, value, &array[k])) {
            return false;
        }
        filled[(size_t)k] = true;
    }

    // Positional words go to the free items in template order; a /M item takes what the
    // positional items after it do not need.
    size_t next = 0;
    for (size_t i = 0; i < items.size() && next < positional.size(); i++) {
        const TemplateItem &item = items[i];
        // A /M item already given by keyword stays open, so positional words are added after its
        // keyword values.
        if (item.keyword || item.toggle || (filled[i] && !item.multiple))
            continue;
        if (item.rest) {
            std::string line;
            for (; next < positional.size(); next++)
                line += (line.empty() ? "" : " ") + positional[next];
            if (!storeValue(storage, item, line, &array[i]))
                return false;
            filled[i] = true;
            continue;
        }
        if (item.multiple) {
            // Counts the required items further on that can still take a positional word. With
            // "FROM/M,TO/A" and the words a b c, later is 1, so FROM takes a and b, and c is left
            // for TO.
            size_t later = 0;
            for (size_t j = i + 1; j < items.size(); j++) {
                if (items[j].required && !filled[j] && !items[j].keyword && !items[j].toggle)
                    later++;
            }
            while (next < positional.size() && positional.size() - next > later)
                many[i].push_back(positional[next++]);
            filled[i] = !many[i].empty();
            continue;
        }
        if (!storeValue(storage, item, positional[next++], &array[i]))
            return false;
        filled[i] = true;
    }
    if (next < positional.size()) {
        SetIoErr(ERROR_TOO_MANY_ARGS);
        return false;
    }
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i].multiple && !many[i].empty()) {
            STRPTR *list = new STRPTR[many[i].size() + 1];
            // Registered before it is filled, so that the list is released if a copy fails
            // halfway.
            storage->arrays.push_back(list);
            for (size_t j = 0; j < many[i].size(); j++) {
                list[j] = keep(storage, many[i][j]);
                if (!list[j]) {
                    SetIoErr(ERROR_NO_FREE_STORE);
                    return false;
                }
            }
            // The caller gets no count, so a null pointer marks the end of the list.
            list[many[i].size()] = nullptr;
            array[i] = (IPTR)list;
        }
        if (items[i].required && !filled[i]) {
            SetIoErr(ERROR_REQUIRED_ARG_MISSING);
            return false;
        }
    }
    return true;
}

} // namespace

void SetProgramArguments(int argc, char **argv)
{
    // Replaces the whole list under the lock, so a concurrent ReadArgs copies either the old list
    // or the new one. argv[0] is left out, and a null entry is kept as an empty word.
    std::lock_guard<std::mutex> guard(g_programArgsLock);
    g_programArgs.clear();
    for (int i = 1; i < argc; i++)
        g_programArgs.push_back(argv[i] ? argv[i] : "");
    g_programArgsSet = true;
}

// The array needs one slot per template item, set by the caller beforehand to the defaults it
// wants. Returns null with the error code set on failure; otherwise the result goes to FreeArgs.
struct RDArgs *ReadArgs(CONST_STRPTR argTemplate, IPTR *array, struct RDArgs *rdargs)
{
    std::vector<TemplateItem> items;
    if (!argTemplate || !array || !parseTemplate(argTemplate, items)) {
        SetIoErr(ERROR_BAD_TEMPLATE);
        return nullptr;
    }
    std::vector<Word> words;
    if (rdargs && rdargs->RDA_Source.CS_Buffer) {
        const struct CSource &source = rdargs->RDA_Source;
        // A negative position counts as 0, and a position at or past the length gives no words,
        // which still succeeds if no item is required.
        LONG from = source.CS_CurChr < 0 ? 0 : source.CS_CurChr;
        if (from < source.CS_Length)
            words = splitLine(source.CS_Buffer + from, source.CS_Length - from);
    } else {
        std::vector<std::string> args;
        {
            std::lock_guard<std::mutex> guard(g_programArgsLock);
            args = g_programArgsSet ? g_programArgs : systemArguments();
        }
        // Marked as unquoted, because the shell has already removed its quotes and nothing tells
        // which words had them; any of them may therefore be a keyword.
        for (const std::string &arg : args)
            words.push_back(Word {arg, false});
    }

    ArgStorage *storage = new ArgStorage();
    storage->ownsRecord = rdargs == nullptr;
    // Values are written to a copy first, so that a failed parse leaves the caller's array alone.
    std::vector<IPTR> values(array, array + items.size());
    if (!parseWords(items, words, values.data(), storage)) {
        // Saved before the cleanup and set again after it, so the caller sees the reason the parse
        // failed.
        LONG error = IoErr();
        freeStorage(storage);
        delete storage;
        SetIoErr(error);
        return nullptr;
    }
    if (!rdargs) {
        rdargs = (struct RDArgs *)AllocVec(sizeof(struct RDArgs), MEMF_CLEAR);
        if (!rdargs) {
            freeStorage(storage);
            delete storage;
            SetIoErr(ERROR_NO_FREE_STORE);
            return nullptr;
        }
    } else if (rdargs->RDA_DAList) {
        // A record used before: drop its earlier values.
        ArgStorage *old = (ArgStorage *)rdargs->RDA_DAList;
        // Reached only after a successful parse, so a failed call leaves the record's earlier
        // values in place.
        freeStorage(old);
        delete old;
    }
    std::copy(values.begin(), values.end(), array);
    rdargs->RDA_DAList = (IPTR)storage;
    return rdargs;
}

// Accepts null. For a caller's own record only the values are released, and the cleared field lets
// the record be used or passed here again.
void FreeArgs(struct RDArgs *rdargs)
{
    if (!rdargs)
        return;
    ArgStorage *storage = (ArgStorage *)rdargs->RDA_DAList;
    // Read before the storage is deleted, since the flag lives in it and the record is freed last.
    bool ownsRecord = storage && storage->ownsRecord;
    if (storage) {
        freeStorage(storage);
        delete storage;
        rdargs->RDA_DAList = 0;
    }
    if (ownsRecord)
        FreeVec(rdargs);
}
