/*
 * Turns XML text into a tree of XmlNode through expat's callbacks, answers simple lookups on that
 * tree, and cuts recorded replies into status line and body. parseXml drives the parse: onStart,
 * onEnd and onText share one Builder through expat's user data. Each node owns its children, so
 * the pointers the lookups return last only as long as the root that parseXml hands over.
 */
#include "tests/albumd/xmltree.h"

#include "tests/support/tempdir.h"

#include <expat.h>

const XmlNode *XmlNode::child(const std::string &n) const
{
    for (const auto &c : children) {
        if (c->name == n)
            return c.get();
    }
    return nullptr;
}

std::vector<const XmlNode *> XmlNode::all(const std::string &n) const
{
    std::vector<const XmlNode *> out;
    for (const auto &c : children) {
        if (c->name == n)
            out.push_back(c.get());
    }
    return out;
}

const std::string *XmlNode::attr(const std::string &n) const
{
    for (const auto &a : attributes) {
        if (a.first == n)
            return &a.second;
    }
    return nullptr;
}

std::string XmlNode::childText(const std::string &n) const
{
    const XmlNode *c = child(n);
    return c ? c->text : std::string();
}

std::string XmlNode::link(const std::string &rel) const
{
    for (const XmlNode *l : all("link")) {
        const std::string *r = l->attr("rel");
        const std::string *href = l->attr("href");
        if (r && href && *r == rel)
            return *href;
    }
    return std::string();
}

namespace {

// The stack holds the open elements, innermost last, as plain pointers. They stay valid while the
// owning pointers move, since the nodes themselves never move.
struct Builder {
    std::unique_ptr<XmlNode> root;
    std::vector<XmlNode *> stack;
};

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts)
{
    auto *b = static_cast<Builder *>(data);
    auto node = std::make_unique<XmlNode>();
    node->name = name;
    // Expat passes names and values alternately and ends the list with a null, hence steps of two.
    for (int i = 0; atts[i]; i += 2)
        node->attributes.emplace_back(atts[i], atts[i + 1]);
    // Taken before the move, which leaves node empty.
    XmlNode *raw = node.get();
    if (b->stack.empty())
        b->root = std::move(node);
    else
        b->stack.back()->children.push_back(std::move(node));
    b->stack.push_back(raw);
}

void XMLCALL onEnd(void *data, const XML_Char *)
{
    static_cast<Builder *>(data)->stack.pop_back();
}

void XMLCALL onText(void *data, const XML_Char *text, int length)
{
    auto *b = static_cast<Builder *>(data);
    if (!b->stack.empty())
        b->stack.back()->text.append(text, static_cast<size_t>(length));
}

std::string fixtureText(const std::string &name)
{
    return readHostFile(std::string(KORVANEST_GDATA_FIXTURES) + "/" + name);
}

} // namespace

std::unique_ptr<XmlNode> parseXml(const std::string &text)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    Builder builder;
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    // XML_TRUE marks the text as complete, so an element left open is an error too.
    bool ok
        = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!ok)
        return nullptr;
    return std::move(builder.root);
}

std::string fixtureBody(const std::string &name)
{
    std::string text = fixtureText(name);
    size_t end = text.find("\r\n\r\n");
    size_t skip = 4;
    size_t lf = text.find("\n\n");
    // The earlier blank line ends the header, so a later CR LF pair inside an LF-only reply's body
    // is not mistaken for it.
    if (end == std::string::npos || (lf != std::string::npos && lf < end)) {
        end = lf;
        skip = 2;
    }
    return end == std::string::npos ? std::string() : text.substr(end + skip);
}

std::string fixtureStatusLine(const std::string &name)
{
    std::string text = fixtureText(name);
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
