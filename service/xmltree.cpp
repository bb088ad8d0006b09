// XML element trees: an expat parse into elements, lookups, building and printing.
#include "service/xmltree.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <vector>

namespace {

// Passed to the expat handlers as user data. The two vectors grow and shrink together, so the back
// of each belongs to the innermost open element. The open elements all hang below root, so freeing
// root releases them too.
struct ParseState {
    XML_Parser parser;
    struct XmlElement *root;
    std::vector<struct XmlElement *> open; // the elements started and not yet ended
    std::vector<size_t> textLength;        // the text length of each open element
    bool failed;
};

// XML_FALSE makes the stop final, so XML_Parse reports an error. Expat may still deliver a
// callback after this, which is why the handlers test the flag first.
void stop(ParseState *state)
{
    state->failed = true;
    XML_StopParser(state->parser, XML_FALSE);
}

bool onlyWhiteSpace(const char *text)
{
    for (; *text; text++) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    }
    return true;
}

void XMLCALL startElement(void *data, const XML_Char *name, const XML_Char **attributes)
{
    ParseState *state = (ParseState *)data;
    if (state->failed)
        return;
    // Keeps both vectors within the capacity reserved in xmlParse, and bounds the recursion of
    // freeTree and printElement for a parsed tree.
    if (state->open.size() >= XML_MAX_DEPTH) {
        stop(state);
        return;
    }
    struct XmlElement *element
        = state->open.empty() ? xmlNewElement(name) : xmlAddElement(state->open.back(), name);
    if (!element) {
        stop(state);
        return;
    }
    // Set before the attributes are copied, so that a failure there still leaves xmlParse a root
    // to free.
    if (!state->root)
        state->root = element;
    state->open.push_back(element);
    state->textLength.push_back(0);
    // Expat passes names and values alternately, with a null pointer after the last pair.
    for (int i = 0; attributes[i]; i += 2) {
        if (!xmlSetAttribute(element, attributes[i], attributes[i + 1])) {
            stop(state);
            return;
        }
    }
}

void XMLCALL endElement(void *data, const XML_Char *name)
{
    (void)name; // expat has already checked that it matches
    ParseState *state = (ParseState *)data;
    if (state->failed || state->open.empty())
        return;
    struct XmlElement *element = state->open.back();
    // Can only be judged here, when all the pieces have arrived. In "<a>\n <b/>\n</a>" the element
    // a gathers "\n \n" around its child and ends with no text.
    if (element->text && onlyWhiteSpace(element->text)) {
        free(element->text);
        element->text = nullptr;
    }
    state->open.pop_back();
    state->textLength.pop_back();
}

// Expat may split one text into several calls, and the pieces are not null-terminated. "ab" and
// then "cde" take held from 0 to 2 to 5, with blocks of 3 and 6 bytes.
void XMLCALL characterData(void *data, const XML_Char *text, int length)
{
    ParseState *state = (ParseState *)data;
    if (state->failed || state->open.empty() || length <= 0)
        return;
    struct XmlElement *element = state->open.back();
    size_t &held = state->textLength.back();
    // When this fails the old block still belongs to the element and is freed with the tree.
    char *grown = (char *)realloc(element->text, held + (size_t)length + 1);
    if (!grown) {
        stop(state);
        return;
    }
    memcpy(grown + held, text, (size_t)length);
    held += (size_t)length;
    grown[held] = '\0';
    element->text = grown;
}

void freeAttributes(struct XmlAttribute *attribute)
{
    while (attribute) {
        struct XmlAttribute *next = attribute->next;
        free(attribute->name);
        free(attribute->value);
        free(attribute);
        attribute = next;
    }
}

// Frees the element and everything below it but leaves its parent and siblings alone, so an
// element inside a tree must be detached first. Children need no detaching, as their parent goes
// too.
void freeTree(struct XmlElement *element)
{
    struct XmlElement *child = element->firstChild;
    while (child) {
        struct XmlElement *next = child->next;
        freeTree(child);
        child = next;
    }
    freeAttributes(element->firstAttribute);
    free(element->name);
    free(element->text);
    free(element);
}

// Siblings are linked forwards only, so the one before the element is found by walking from the
// first child. An element without a parent is left as it is.
void detach(struct XmlElement *element)
{
    struct XmlElement *parent = element->parent;
    if (!parent)
        return;
    struct XmlElement *previous = nullptr;
    for (struct XmlElement *c = parent->firstChild; c; previous = c, c = c->next) {
        if (c != element)
            continue;
        if (previous)
            previous->next = c->next;
        else
            parent->firstChild = c->next;
        // Becomes null when the only child is removed, as xmlAddElement expects of an empty
        // parent.
        if (parent->lastChild == c)
            parent->lastChild = previous;
        break;
    }
    element->parent = nullptr;
    element->next = nullptr;
}

// Appends text with the characters that would end it or start markup escaped. In an attribute
// value the quote is escaped too, and tabs and line breaks as character references, so that a
// parser reads the value back as it was (it would turn them into blanks).
bool appendEscaped(struct ByteBuffer *buffer, const char *text, bool attribute)
{
    // Start of the stretch not yet written. For "a<b" the loop writes "a" at the '<', then "&lt;",
    // and moves run to "b", which is written at the terminator.
    const char *run = text;
    for (const char *p = text;; p++) {
        const char *entity = nullptr;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = attribute ? "&quot;" : nullptr;
            break;
        case '\t':
            entity = attribute ? "&#9;" : nullptr;
            break;
        case '\n':
            entity = attribute ? "&#10;" : nullptr;
            break;
        case '\r':
            entity = "&#13;"; // a parser would drop it from a line end
            break;
        default:
            break;
        }
        // The terminator gets past this test without an entity, so that the last stretch is
        // written before the return.
        if (!entity && *p)
            continue;
        if (!bufferAppend(buffer, run, (ULONG)(p - run)))
            return false;
        if (!*p)
            return true;
        if (!bufferAppendString(buffer, entity))
            return false;
        run = p + 1;
    }
}

bool appendIndent(struct ByteBuffer *buffer, int depth)
{
    for (int i = 0; i < depth; i++) {
        if (!bufferAppend(buffer, "  ", 2))
            return false;
    }
    return true;
}

// Stops at the first append that fails and returns false; what was written before stays in the
// buffer.
bool printElement(
    const struct XmlElement *element, struct ByteBuffer *buffer, bool indent, int depth)
{
    bool ok = (!indent || appendIndent(buffer, depth)) && bufferAppend(buffer, "<", 1)
        && bufferAppendString(buffer, element->name);
    for (struct XmlAttribute *a = element->firstAttribute; ok && a; a = a->next) {
        ok = bufferAppend(buffer, " ", 1) && bufferAppendString(buffer, a->name)
            && bufferAppend(buffer, "=\"", 2) && appendEscaped(buffer, a->value, true)
            && bufferAppend(buffer, "\"", 1);
    }
    if (!ok)
        return false;
    // An element with neither text nor children is written as a single self-closing tag.
    if (!element->text && !element->firstChild)
        return bufferAppendString(buffer, indent ? "/>\n" : "/>");
    if (!bufferAppend(buffer, ">", 1))
        return false;
    // Text is held as one string per element, so it is printed ahead of the children even if it
    // stood between them in the parsed document.
    if (element->text && !appendEscaped(buffer, element->text, false))
        return false;
    // Without children the closing tag follows the text directly, so indenting adds no white space
    // to that text.
    if (element->firstChild) {
        if (indent && !bufferAppend(buffer, "\n", 1))
            return false;
        for (const struct XmlElement *c = element->firstChild; c; c = c->next) {
            if (!printElement(c, buffer, indent, depth + 1))
                return false;
        }
        if (indent && !appendIndent(buffer, depth))
            return false;
    }
    return bufferAppend(buffer, "</", 2) && bufferAppendString(buffer, element->name)
        && bufferAppendString(buffer, indent ? ">\n" : ">");
}

} // namespace

// Returns a tree the caller must release with xmlFree, or null on any failure; a partial tree is
// never handed out.
struct XmlElement *xmlParse(const char *data, ULONG length)
{
    // XML_Parse takes its length as an int.
    if (!data || length > INT_MAX)
        return nullptr;
    ParseState state;
    state.parser = XML_ParserCreate(nullptr);
    state.root = nullptr;
    state.failed = false;
    if (!state.parser)
        return nullptr;
    // Room for the deepest document taken, so the handlers never allocate here (and never
    // throw through expat).
    try {
        state.open.reserve(XML_MAX_DEPTH);
        state.textLength.reserve(XML_MAX_DEPTH);
    } catch (...) {
        XML_ParserFree(state.parser);
        return nullptr;
    }
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, startElement, endElement);
    XML_SetCharacterDataHandler(state.parser, characterData);
    // XML_TRUE marks this as the whole input, so a document cut short is an error.
    bool parsed = XML_Parse(state.parser, data, (int)length, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(state.parser);
    if (!parsed || state.failed || !state.root) {
        if (state.root)
            xmlFree(state.root);
        return nullptr;
    }
    return state.root;
}

// The name is copied. The zeroed block leaves the links, text and attribute list empty.
struct XmlElement *xmlNewElement(CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    struct XmlElement *element = (struct XmlElement *)calloc(1, sizeof(struct XmlElement));
    if (!element)
        return nullptr;
    element->name = strdup(name);
    if (!element->name) {
        free(element);
        return nullptr;
    }
    return element;
}

// The new element goes after the last child, which keeps document order without a walk. It belongs
// to the parent and is freed with it.
struct XmlElement *xmlAddElement(struct XmlElement *parent, CONST_STRPTR name)
{
    if (!parent)
        return nullptr;
    struct XmlElement *element = xmlNewElement(name);
    if (!element)
        return nullptr;
    element->parent = parent;
    if (parent->lastChild)
        parent->lastChild->next = element;
    else
        parent->firstChild = element;
    parent->lastChild = element;
    return element;
}

// May be given a root or an element inside a tree; detaching first keeps the parent from pointing
// at freed memory.
void xmlFree(struct XmlElement *element)
{
    if (!element)
        return;
    detach(element);
    freeTree(element);
}

BOOL xmlSetText(struct XmlElement *element, CONST_STRPTR text)
{
    if (!element)
        return FALSE;
    char *copy = nullptr;
    // Copied before the old text is freed, so a failure changes nothing and the element's own text
    // may be passed in. A null text clears it.
    if (text && !(copy = strdup(text)))
        return FALSE;
    free(element->text);
    element->text = copy;
    return TRUE;
}

BOOL xmlSetAttribute(struct XmlElement *element, CONST_STRPTR name, CONST_STRPTR value)
{
    if (!element || !name || !value)
        return FALSE;
    char *copy = strdup(value);
    if (!copy)
        return FALSE;
    // Points at the link to follow, not at the attribute. After a search without a match it is the
    // empty link at the end of the list, so a new attribute is appended there.
    struct XmlAttribute **link = &element->firstAttribute;
    for (; *link; link = &(*link)->next) {
        if (strcmp((*link)->name, name) == 0) {
            free((*link)->value);
            (*link)->value = copy;
            return TRUE;
        }
    }
    struct XmlAttribute *attribute = (struct XmlAttribute *)calloc(1, sizeof(struct XmlAttribute));
    // If only the name copy failed, the attribute owns nothing yet and freeing the block is
    // enough.
    if (!attribute || !(attribute->name = strdup(name))) {
        free(attribute);
        free(copy);
        return FALSE;
    }
    attribute->value = copy;
    *link = attribute;
    return TRUE;
}

CONST_STRPTR xmlName(const struct XmlElement *element)
{
    return element ? element->name : nullptr;
}

// The string still belongs to the element and lasts until its text is replaced or it is freed.
// Null means no element or no text.
CONST_STRPTR xmlText(const struct XmlElement *element)
{
    return element ? element->text : nullptr;
}

// Null means the attribute is missing; one that is present but empty gives an empty string.
CONST_STRPTR xmlAttribute(const struct XmlElement *element, CONST_STRPTR name)
{
    if (!element || !name)
        return nullptr;
    for (struct XmlAttribute *a = element->firstAttribute; a; a = a->next) {
        if (strcmp(a->name, name) == 0)
            return a->value;
    }
    return nullptr;
}

// Looks at direct children only and returns the first match.
struct XmlElement *xmlFindChild(const struct XmlElement *parent, CONST_STRPTR name)
{
    if (!parent || !name)
        return nullptr;
    for (struct XmlElement *c = parent->firstChild; c; c = c->next) {
        if (strcmp(c->name, name) == 0)
            return c;
    }
    return nullptr;
}

// Starts after the given element, so xmlFindChild followed by repeated calls visits the same-named
// children in order. With children a, b, a, it goes from the first a to the third child, then
// returns null.
struct XmlElement *xmlFindNext(const struct XmlElement *element, CONST_STRPTR name)
{
    if (!element || !name)
        return nullptr;
    for (struct XmlElement *c = element->next; c; c = c->next) {
        if (strcmp(c->name, name) == 0)
            return c;
    }
    return nullptr;
}

BOOL xmlPrint(const struct XmlElement *element, struct ByteBuffer *buffer, BOOL indent)
{
    if (!element || !buffer)
        return FALSE;
    return printElement(element, buffer, indent != FALSE, 0) ? TRUE : FALSE;
}
