// The system's wildcard patterns. The compiled form is the checked pattern text itself behind a
// marker byte; matching parses it into a small tree and walks it with remembered end sets.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos_private.h"
#include "platform/utility/utility.h"

namespace {

// Checks wildcard patterns and tests names against them without regard to case. ParsePatternNoCase
// runs the parser only to reject malformed text, drops the tree and stores the marker and the
// text. MatchPatternNoCase refuses a buffer without the marker, builds the tree again and asks the
// matcher, for each top-level alternative, whether the end of the name can be reached from
// position 0. The matcher keys its remembered sets by addresses inside the tree, so the tree must
// stay unchanged while a matcher uses it.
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

    // On success out holds at least one sequence, because an empty alternative is stored as well:
    // "a|" gives one sequence with a literal and one with nothing, which matches the empty name. A
    // group has to end at its ')', while the top level has to end at the terminator, so a stray
    // ')' and an unclosed '(' both fail.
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
                // The recursive call stops in front of '|' or ')' and leaves it for
                // parseAlternatives, so "~a|b" means "not a, or b".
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

    // The first character is consumed without a check, so *p must not be the terminator on entry;
    // the loop in parseSequence and the test after '#' both see to that.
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
            // Negation is built in parseSequence and is no item of its own, so "#~a" is refused
            // while "#(~a)" parses.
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
                // A '-' forms a range only with a character after it other than ']'. In "[a-]" it
                // is left for the next round and becomes a single-character range.
                if (*p == '-' && p[1] && p[1] != ']') {
                    p++;
                    high = (UBYTE)*p++;
                    if (high == '\'' && *p)
                        high = (UBYTE)*p++;
                }
                // Both ends are folded like the name's character in classMatches, so "[a-f]" is
                // stored as A to F and accepts 'c' and 'C' alike.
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

// Matching computes, for a piece of the pattern and a start position, the set of positions where
// that piece can end. Sets are remembered per (piece, position), so nested repeats and negations
// stay polynomial in the name's length.
typedef std::vector<char> Ends; // Ends[e] != 0: the piece can end at e

class Matcher {
public:
    explicit Matcher(const std::string &name)
        : name_(name)
    { }

    // Combines the pieces from k onward: each end of piece k becomes a start for the rest. For
    // "a#b" on "abb" the literal ends at 1, the repeat from 1 ends at 1, 2 or 3, and the result is
    // {1, 2, 3}.
    Ends sequenceEnds(const Sequence &seq, size_t k, size_t pos)
    {
        // Nothing left to match, so the only end is the start itself. This must come before the
        // key is made, since seq[k] does not exist here.
        if (k >= seq.size())
            return single(pos);
        auto key = std::make_pair((const void *)&seq[k], pos);
        auto found = sequenceMemo_.find(key);
        if (found != sequenceMemo_.end())
            return found->second;
        Ends result(name_.size() + 1, 0);
        Ends first = nodeEnds(*seq[k], pos);
        for (size_t e = 0; e < first.size(); e++) {
            if (!first[e])
                continue;
            Ends rest = sequenceEnds(seq, k + 1, e);
            merge(result, rest);
        }
        sequenceMemo_[key] = result;
        return result;
    }

private:
    // Held by reference, so the string must outlive the matcher; its length also fixes the size of
    // each set.
    const std::string &name_;
    std::map<std::pair<const void *, size_t>, Ends> sequenceMemo_;
    std::map<std::pair<const void *, size_t>, Ends> nodeMemo_;

    Ends single(size_t pos) const
    {
        Ends ends(name_.size() + 1, 0);
        ends[pos] = 1;
        return ends;
    }

    // Both sets need the same size, which holds because they are built with one slot per position
    // plus one for the end of the name.
    static void merge(Ends &into, const Ends &from)
    {
        for (size_t i = 0; i < into.size(); i++)
            into[i] |= from[i];
    }

    Ends nodeEnds(const PatternNode &node, size_t pos)
    {
        auto key = std::make_pair((const void *)&node, pos);
        auto found = nodeMemo_.find(key);
        if (found != nodeMemo_.end())
            return found->second;
        Ends result(name_.size() + 1, 0);
        bool inName = pos < name_.size();
        switch (node.kind) {
        case PatternNode::Literal:
            if (inName && ToUpper((UBYTE)name_[pos]) == ToUpper((UBYTE)node.literal))
                result[pos + 1] = 1;
            break;
        case PatternNode::Any:
            if (inName)
                result[pos + 1] = 1;
            break;
        case PatternNode::Class:
            if (inName && classMatches(node, (UBYTE)name_[pos]))
                result[pos + 1] = 1;
            break;
        case PatternNode::Empty:
            result[pos] = 1;
            break;
        case PatternNode::Group:
            for (const Sequence &alt : node.alternatives)
                merge(result, sequenceEnds(alt, 0, pos));
            break;
        case PatternNode::Repeat: {
            // Every position reachable by zero or more matches of the child.
            result[pos] = 1;
            // A position enters the frontier only when it is first marked, so the loop ends even
            // if the child matches nothing, as in "#%". For "#?" on "ab" from 0 it adds 1, then 2,
            // and stops there.
            std::vector<size_t> frontier {pos};
            while (!frontier.empty()) {
                size_t at = frontier.back();
                frontier.pop_back();
                Ends step = nodeEnds(*node.child, at);
                for (size_t e = 0; e < step.size(); e++) {
                    if (step[e] && !result[e]) {
                        result[e] = 1;
                        frontier.push_back(e);
                    }
                }
            }
            break;
        }
        case PatternNode::Not: {
            Ends negated = sequenceEnds(node.alternatives[0], 0, pos);
            // Positions before pos stay 0, as a piece cannot end before it starts. For "~a" on
            // "ab" the inner set is {1}, which leaves {0, 2}; 2 is the end of the name, so "ab"
            // matches.
            for (size_t e = pos; e < result.size(); e++)
                result[e] = !negated[e];
            break;
        }
        }
        nodeMemo_[key] = result;
        return result;
    }

    static bool classMatches(const PatternNode &node, UBYTE c)
    {
        UBYTE u = ToUpper(c);
        bool in = false;
        for (const auto &range : node.ranges) {
            if (u >= range.first && u <= range.second)
                in = true;
        }
        // An empty class has no ranges, so "[]" accepts no character and "[~]" accepts any one
        // character.
        return in != node.negated;
    }
};

bool hasWildcards(const char *pattern)
{
    return strpbrk(pattern, "?#()|~[]%'") != nullptr;
}

} // namespace

// Returns -1 for bad arguments or a malformed pattern, with the buffer untouched, 1 if the text
// holds a special character and 0 for plain text. An escaped character counts as special too,
// because of its quote.
LONG ParsePatternNoCase(CONST_STRPTR pattern, STRPTR buffer, LONG bufferLength)
{
    if (!pattern || !buffer)
        return -1;
    size_t length = strlen(pattern);
    // Twice the length plus 2 is demanded, though only length + 2 bytes are written: a pattern of
    // 3 characters needs a buffer of 8 and fills 5.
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
    Matcher matcher(text);
    for (const Sequence &alt : tree) {
        // The slot at text.size() stands for the whole name being consumed; a match that can only
        // stop earlier does not count.
        if (matcher.sequenceEnds(alt, 0, 0)[text.size()])
            return TRUE;
    }
    return FALSE;
}
