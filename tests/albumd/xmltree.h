// A small element tree for checking albumd's replies in tests: names as written (prefixes
// included), attributes, text. Built on expat, independent of albumd's and the client's XML code.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // character data directly inside, whitespace kept
    std::vector<std::unique_ptr<XmlNode>> children;

    // The first direct child named `name`, or NULL.
    const XmlNode *child(const std::string &name) const;
    // Every direct child named `name`.
    std::vector<const XmlNode *> all(const std::string &name) const;
    // The value of an attribute, or NULL.
    const std::string *attr(const std::string &name) const;
    // The text of the first child named `name`; empty when there is none.
    std::string childText(const std::string &name) const;
    // The href of the first "link" child whose rel is `rel`; empty when there is none.
    std::string link(const std::string &rel) const;
};

// Parses a whole document; NULL when it is not well-formed.
std::unique_ptr<XmlNode> parseXml(const std::string &text);

// The body of a recorded reply in tests/data/gdata (everything after the header block).
std::string fixtureBody(const std::string &name);
// The status line of a recorded reply.
std::string fixtureStatusLine(const std::string &name);
