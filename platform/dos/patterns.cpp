// The system's wildcard patterns. The compiled form is the checked pattern text itself behind a
// marker byte; matching parses it into a small tree and backtracks over it.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_private.h"
#include "platform/utility/utility.h"

namespace {

const char kCompiledMarker = '\x01';

struct PatternNode;
typedef std::vector<std::unique_ptr<PatternNode>> Sequence;

struct PatternNode {
    enum Kind { Literal, Any, Class, Empty, Repeat, Group, Not } kind;
    char literal = 0;
    std::vector<std::pair<UBYTE, UBYTE>> ranges; // for Class
    bool negated = false;                        // for Class
    std::unique_ptr<PatternNode> child;          // for Repeat
    std::vector<Sequence> alternatives;          // for Group; Not holds one
};

class Parser {
public:
    explicit Parser(const char *text)
        : p(text)
    { }

    bool parseAlternatives(std::vector<Sequence> &out, bool inGroup)
    {
        for (;;) {
            Sequence seq;
            if (!parseSequence(seq))
                return false;
            out.push_back(std::move(seq));
            if (*p == '|') {
                p++;
                continue;
            }
            if (*p == ')') {
                if (!inGroup)
                    return false;
                p++;
                return true;
            }
            return !inGroup && *p == '\0';
        }
    }

private:
    const char *p;

    bool parseSequence(Sequence &seq)
    {
        while (*p && *p != '|' && *p != ')') {
            if (*p == '~') {
                // Negation covers the rest of this alternative.
                p++;
                auto node = std::make_unique<PatternNode>();
                node->kind = PatternNode::Not;
                Sequence rest;
                if (!parseSequence(rest))
                    return false;
                node->alternatives.push_back(std::move(rest));
                seq.push_back(std::move(node));
                return true;
            }
            std::unique_ptr<PatternNode> item;
            if (!parseItem(item))
                return false;
            seq.push_back(std::move(item));
        }
        return true;
    }

    bool parseItem(std::unique_ptr<PatternNode> &item)
    {
        item = std::make_unique<PatternNode>();
        char c = *p++;
        switch (c) {
        case '?':
            item->kind = PatternNode::Any;
            return true;
        case '%':
            item->kind = PatternNode::Empty;
            return true;
        case '#': {
            if (!*p || *p == '|' || *p == ')')
                return false;
            item->kind = PatternNode::Repeat;
            if (*p == '~')
                return false;
            return parseItem(item->child);
        }
        case '(':
            item->kind = PatternNode::Group;
            return parseAlternatives(item->alternatives, true);
        case '[':
            item->kind = PatternNode::Class;
            if (*p == '~') {
                item->negated = true;
                p++;
            }
            while (*p && *p != ']') {
                UBYTE low = (UBYTE)*p++;
                if (low == '\'' && *p)
                    low = (UBYTE)*p++;
                UBYTE high = low;
                if (*p == '-' && p[1] && p[1] != ']') {
                    p++;
                    high = (UBYTE)*p++;
                    if (high == '\'' && *p)
                        high = (UBYTE)*p++;
                }
                item->ranges.push_back({ToUpper(low), ToUpper(high)});
            }
            if (*p != ']')
                return false;
            p++;
            return true;
        case '\'':
            if (!*p)
                return false;
            item->kind = PatternNode::Literal;
            item->literal = *p++;
            return true;
        default:
            item->kind = PatternNode::Literal;
            item->literal = c;
            return true;
        }
    }
};

typedef std::function<bool(size_t)> Continuation;

bool matchSequence(
    const Sequence &seq, size_t k, const std::string &name, size_t pos, const Continuation &next);

bool classMatches(const PatternNode &node, UBYTE c)
{
    UBYTE u = ToUpper(c);
    bool in = false;
    for (const auto &range : node.ranges) {
        if (u >= range.first && u <= range.second)
            in = true;
    }
    return in != node.negated;
}

// Matches one node at pos and calls next with each position where it can end.
bool matchNode(
    const PatternNode &node, const std::string &name, size_t pos, const Continuation &next)
{
    switch (node.kind) {
    case PatternNode::Literal:
        return pos < name.size() && ToUpper((UBYTE)name[pos]) == ToUpper((UBYTE)node.literal)
            && next(pos + 1);
    case PatternNode::Any:
        return pos < name.size() && next(pos + 1);
    case PatternNode::Class:
        return pos < name.size() && classMatches(node, (UBYTE)name[pos]) && next(pos + 1);
    case PatternNode::Empty:
        return next(pos);
    case PatternNode::Group:
        for (const Sequence &alt : node.alternatives) {
            if (matchSequence(alt, 0, name, pos, next))
                return true;
        }
        return false;
    case PatternNode::Repeat: {
        std::function<bool(size_t)> again = [&](size_t at) -> bool {
            if (next(at))
                return true;
            return matchNode(
                *node.child, name, at, [&](size_t end) { return end > at && again(end); });
        };
        return again(pos);
    }
    case PatternNode::Not: {
        const Sequence &negated = node.alternatives[0];
        for (size_t end = pos; end <= name.size(); end++) {
            bool hit = matchSequence(negated, 0, name, pos, [&](size_t e) { return e == end; });
            if (!hit && next(end))
                return true;
        }
        return false;
    }
    }
    return false;
}

bool matchSequence(
    const Sequence &seq, size_t k, const std::string &name, size_t pos, const Continuation &next)
{
    if (k == seq.size())
        return next(pos);
    return matchNode(
        *seq[k], name, pos, [&](size_t end) { return matchSequence(seq, k + 1, name, end, next); });
}

bool hasWildcards(const char *pattern)
{
    return strpbrk(pattern, "?#()|~[]%'") != nullptr;
}

} // namespace

LONG ParsePatternNoCase(CONST_STRPTR pattern, STRPTR buffer, LONG bufferLength)
{
    if (!pattern || !buffer)
        return -1;
    size_t length = strlen(pattern);
    if (bufferLength < 0 || (size_t)bufferLength < 2 * length + 2)
        return -1;
    std::vector<Sequence> tree;
    Parser parser(pattern);
    if (!parser.parseAlternatives(tree, false))
        return -1;
    buffer[0] = kCompiledMarker;
    memcpy(buffer + 1, pattern, length + 1);
    return hasWildcards(pattern) ? 1 : 0;
}

BOOL MatchPatternNoCase(CONST_STRPTR compiled, CONST_STRPTR name)
{
    if (!compiled || !name || compiled[0] != kCompiledMarker)
        return FALSE;
    std::vector<Sequence> tree;
    Parser parser(compiled + 1);
    if (!parser.parseAlternatives(tree, false))
        return FALSE;
    std::string text = name;
    for (const Sequence &alt : tree) {
        if (matchSequence(alt, 0, text, 0, [&](size_t end) { return end == text.size(); }))
            return TRUE;
    }
    return FALSE;
}
