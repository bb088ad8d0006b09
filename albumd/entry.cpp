// Atom entries sent by the client (album creation and update, the metadata part of an upload),
// read with expat and namespaces resolved: the client's prefixes are its own business.
#include "albumd/albumd.h"

#include <climits>
#include <cstring>
#include <expat.h>

namespace albumd {

namespace {

// The root element counts as depth 1, so 64 open elements pass and the start of a 65th ends the
// parse.
constexpr int kMaxDepth = 64;
// Expat joins a namespace URI and a local name with this character. The same value must go to
// XML_ParserCreateNS and into each name comparison, or no element would be recognised.
constexpr char kSep = ' ';

enum class Capture { None, Title, Summary, Access };

// The state shared by the expat callbacks during one parse. depth counts the open elements, and
// text belongs to the element opened at captureDepth for as long as capture is not None.
struct ReadState {
    XML_Parser parser = nullptr;
    AtomEntry *entry = nullptr;
    std::string error;
    int depth = 0;
    Capture capture = Capture::None;
    int captureDepth = 0;
    std::string text;
};

// Matches names of the form URI, separator, local name. Reading name[n] stays inside the string
// because the first n characters have already matched.
bool isName(const XML_Char *name, const char *ns, const char *local)
{
    size_t n = strlen(ns);
    return strncmp(name, ns, n) == 0 && name[n] == kSep && strcmp(name + n + 1, local) == 0;
}

// atts alternates names and values and ends with a null pointer, hence the step of two. The result
// points into expat's memory and must be copied before the callback returns.
const XML_Char *attribute(const XML_Char **atts, const char *name)
{
    for (int i = 0; atts[i]; i += 2) {
        if (strcmp(atts[i], name) == 0)
            return atts[i + 1];
    }
    return nullptr;
}

// Keeps the first message, since a callback may still run after the stop. XML_FALSE makes the stop
// final, so XML_Parse returns an error status.
void fail(ReadState *state, const char *message)
{
    if (state->error.empty())
        state->error = message;
    XML_StopParser(state->parser, XML_FALSE);
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts)
{
    auto *state = static_cast<ReadState *>(data);
    state->depth++;
    if (state->depth > kMaxDepth) {
        fail(state, "Entry nested too deeply.");
        return;
    }
    AtomEntry &entry = *state->entry;
    if (state->depth == 1) {
        if (!isName(name, kAtomNs, "entry")) {
            fail(state, "The document is not an Atom entry.");
            return;
        }
        // Namespaced attributes arrive with their URI joined on like elements, so the full name
        // has to be built for the lookup.
        std::string etagName = std::string(kGdNs) + kSep + "etag";
        if (const XML_Char *etag = attribute(atts, etagName.c_str())) {
            entry.hasEtag = true;
            entry.etag = etag;
        }
        return;
    }
    // Only direct children of the entry are read; a title nested inside another child is left
    // alone.
    if (state->depth != 2)
        return;
    Capture capture = Capture::None;
    // The has flags are set when an element closes, so the first title, summary or access wins and
    // later ones are ignored.
    if (isName(name, kAtomNs, "title") && !entry.hasTitle)
        capture = Capture::Title;
    else if (isName(name, kAtomNs, "summary") && !entry.hasSummary)
        capture = Capture::Summary;
    else if (isName(name, kGphotoNs, "access") && !entry.hasAccess)
        capture = Capture::Access;
    else if (isName(name, kAtomNs, "category")) {
        // These attributes carry no prefix and so arrive as bare names. Categories of another
        // scheme are skipped, while several of the right scheme are all kept.
        const XML_Char *scheme = attribute(atts, "scheme");
        const XML_Char *term = attribute(atts, "term");
        if (scheme && term && strcmp(scheme, kKindScheme) == 0)
            entry.kinds.emplace_back(term);
    }
    if (capture != Capture::None) {
        state->capture = capture;
        state->captureDepth = state->depth;
        state->text.clear();
    }
}

void XMLCALL onEnd(void *data, const XML_Char *)
{
    auto *state = static_cast<ReadState *>(data);
    // The depth test waits for the captured element itself to close. In a title holding "a", a
    // child with "b", then "c", the child's end is passed over and the title becomes "abc".
    if (state->capture != Capture::None && state->depth == state->captureDepth) {
        AtomEntry &entry = *state->entry;
        switch (state->capture) {
        case Capture::Title:
            entry.hasTitle = true;
            entry.title = state->text;
            break;
        case Capture::Summary:
            entry.hasSummary = true;
            entry.summary = state->text;
            break;
        case Capture::Access:
            entry.hasAccess = true;
            entry.access = state->text;
            break;
        case Capture::None:
            break;
        }
        state->capture = Capture::None;
    }
    state->depth--;
}

// Expat may deliver one run of text in several calls, for instance around a character reference,
// so the pieces are appended. The text is not NUL-terminated.
void XMLCALL onText(void *data, const XML_Char *text, int length)
{
    auto *state = static_cast<ReadState *>(data);
    if (state->capture != Capture::None && length > 0)
        state->text.append(text, static_cast<size_t>(length));
}

// Documents with a type declaration can define entities; an entry never needs one.
void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    fail(static_cast<ReadState *>(data), "Document type declarations are not accepted.");
}

} // namespace

bool parseAtomEntry(std::string_view xml, AtomEntry &entry, std::string &error)
{
    entry = AtomEntry();
    error.clear();
    // XML_Parse takes its length as an int, and a larger size would not survive the cast below.
    if (xml.size() > INT_MAX) {
        error = "Entry too large.";
        return false;
    }
    XML_Parser parser = XML_ParserCreateNS(nullptr, kSep);
    if (!parser) {
        error = "Out of memory.";
        return false;
    }
    ReadState state;
    state.parser = parser;
    state.entry = &entry;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    // The document is passed in one call marked as final, so one that breaks off early is reported
    // as an error.
    XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    bool ok = status == XML_STATUS_OK && state.error.empty();
    if (!ok) {
        // A message set by fail() says more than expat's own code, which would then only report an
        // aborted parse.
        if (!state.error.empty())
            error = state.error;
        else
            error = std::string("Malformed entry: ") + XML_ErrorString(XML_GetErrorCode(parser));
        // Drops the fields collected before the error, so the caller gets an empty entry with a
        // false result.
        entry = AtomEntry();
    }
    XML_ParserFree(parser);
    return ok;
}

// Compares against the whole term: the kind "photo" matches the photo namespace followed by
// "#photo", with case respected.
bool entryHasKind(const AtomEntry &entry, std::string_view kind)
{
    std::string term = std::string(kGphotoNs) + "#" + std::string(kind);
    for (const std::string &k : entry.kinds) {
        if (k == term)
            return true;
    }
    return false;
}

} // namespace albumd
