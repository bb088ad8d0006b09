// Forms and header fields: urlencoded bodies, media types with parameters, the GoogleLogin
// Authorization scheme and If-Match lists.
#include "albumd/albumd.h"

#include <openssl/crypto.h>

namespace albumd {

namespace {

// Undoes the urlencoding of one name or value: "a+b%2Fc" gives "a b/c". A bad escape ends the
// decode with false, and `out` then holds only the part in front of it.
bool decodeComponent(std::string_view in, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the view: "%4" at the end has i + 2 equal to the size
            // and is refused, while "%41" just fits.
            if (i + 2 >= in.size())
                return false;
            int hi = hexDigit(in[i + 1]);
            int lo = hexDigit(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Skips the two digits; the loop's own step takes the "%".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

// ASCII letters only and independent of the locale, so bytes above 0x7f compare as they are.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// RFC 7230 token characters.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// May leave `pos` at the end of `s`, so callers test it before they index.
void skipBlanks(std::string_view s, size_t &pos)
{
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
        pos++;
}

// Takes the longest run of token characters and leaves `pos` on the first other one. False, with
// `out` empty, when there is no such run.
bool readToken(std::string_view s, size_t &pos, std::string &out)
{
    size_t start = pos;
    while (pos < s.size() && isTokenChar(s[pos]))
        pos++;
    out.assign(s.substr(start, pos - start));
    return pos > start;
}

// Expects `pos` on the opening quote and leaves it behind the closing one. A backslash makes the
// next character literal, so "a\"b" yields a"b. False when the closing quote is missing.
bool readQuoted(std::string_view s, size_t &pos, std::string &out)
{
    out.clear();
    if (pos >= s.size() || s[pos] != '"')
        return false;
    for (pos++; pos < s.size(); pos++) {
        char c = s[pos];
        if (c == '"') {
            pos++;
            return true;
        }
        if (c == '\\') {
            if (++pos >= s.size())
                return false;
            c = s[pos];
        }
        out.push_back(c);
    }
    return false;
}

std::string toLower(std::string s)
{
    for (char &c : s)
        c = lower(c);
    return s;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Splits at "&" and "=" before decoding, so escaped separators stay data: "a=1%262&b" gives a with
// "1&2" and b with an empty value. Repeated names are all kept, in their order. On false, `fields`
// may still hold the pairs read before the bad one.
bool parseUrlEncoded(std::string_view body, Fields &fields)
{
    fields.clear();
    size_t pos = 0;
    // `pos` may equal the size: an empty body makes one round with an empty pair, which is
    // skipped. After the last pair `pos` is size + 1, which ends the loop.
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view pair = body.substr(pos, end - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name, value;
            // Without a "=", `eq` is npos and the whole pair is the name.
            if (!decodeComponent(pair.substr(0, eq), name))
                return false;
            if (eq != std::string_view::npos && !decodeComponent(pair.substr(eq + 1), value))
                return false;
            fields.emplace_back(std::move(name), std::move(value));
        }
        pos = end + 1;
    }
    return true;
}

// The first field of that name wins. The pointer leads into `fields` and holds only until that
// changes; null means absent, which differs from a field with an empty value.
const std::string *fieldValue(const Fields &fields, std::string_view name)
{
    for (const auto &field : fields) {
        if (field.first == name)
            return &field.second;
    }
    return nullptr;
}

const std::string *fieldValueNoCase(const Fields &fields, std::string_view name)
{
    for (const auto &field : fields) {
        if (equalNoCase(field.first, name))
            return &field.second;
    }
    return nullptr;
}

// The type and the parameter names come out in lower case, the values as sent, since a multipart
// boundary is case-sensitive: Multipart/Related; Boundary=aB gives multipart/related and boundary
// with aB. Use `out` only on true, as a failure can leave it half filled.
bool parseMediaType(std::string_view value, MediaType &out)
{
    out = MediaType();
    size_t pos = 0;
    std::string type, subtype;
    skipBlanks(value, pos);
    if (!readToken(value, pos, type) || pos >= value.size() || value[pos] != '/')
        return false;
    pos++;
    if (!readToken(value, pos, subtype))
        return false;
    out.type = toLower(type + "/" + subtype);
    for (;;) {
        skipBlanks(value, pos);
        if (pos == value.size())
            return true;
        if (value[pos] != ';')
            return false;
        pos++;
        skipBlanks(value, pos);
        if (pos == value.size())
            return true; // a trailing ";" is common and harmless
        std::string name, param;
        if (!readToken(value, pos, name))
            return false;
        skipBlanks(value, pos);
        if (pos >= value.size() || value[pos] != '=')
            return false;
        pos++;
        skipBlanks(value, pos);
        if (pos < value.size() && value[pos] == '"') {
            if (!readQuoted(value, pos, param))
                return false;
        } else if (!readToken(value, pos, param)) {
            return false;
        }
        out.params.emplace_back(toLower(name), std::move(param));
    }
}

// Takes GoogleLogin auth=abc, with or without quotes around abc, and yields abc. `token` is set
// only at the very end, so it is empty on false.
bool parseGoogleLoginAuth(std::string_view header, std::string &token)
{
    token.clear();
    std::string_view s = trim(header);
    static constexpr std::string_view scheme = "GoogleLogin";
    // Equal sizes are refused too, which leaves at least one character for the front() below.
    if (s.size() <= scheme.size() || !equalNoCase(s.substr(0, scheme.size()), scheme))
        return false;
    s.remove_prefix(scheme.size());
    // A blank must end the scheme, or a longer word such as GoogleLoginX would pass.
    if (s.front() != ' ' && s.front() != '\t')
        return false;
    s = trim(s);
    static constexpr std::string_view key = "auth=";
    if (s.size() < key.size() || !equalNoCase(s.substr(0, key.size()), key))
        return false;
    s.remove_prefix(key.size());
    if (!s.empty() && s.front() == '"') {
        // A single quote mark is both front and back, so the size is tested as well.
        if (s.size() < 2 || s.back() != '"')
            return false;
        s = s.substr(1, s.size() - 2);
    }
    // Blanks, commas and inner quotes are refused, so nothing can follow the token in the header.
    // "/" and "=" are allowed beyond the token characters.
    for (char c : s) {
        if (!isTokenChar(c) && c != '/' && c != '=')
            return false;
    }
    token.assign(s);
    return !token.empty();
}

namespace {

// True when the value of an If-Match or If-None-Match header is "*" (for an existing entity) or
// a comma-separated list naming `current`. The strong comparison takes no weak tag (W/"..."), the
// weak one compares the tags without their W/.
bool tagListNames(std::string_view list, std::string_view current, bool weak)
{
    std::string_view s = trim(list);
    if (s == "*")
        return !current.empty();
    auto opaque
        = [](std::string_view tag) { return tag.substr(0, 2) == "W/" ? tag.substr(2) : tag; };
    for (std::string_view tag : headerListItems(s)) {
        bool same
            = weak ? opaque(tag) == opaque(current) : tag.substr(0, 2) != "W/" && tag == current;
        // An empty item, as between two commas, names nothing, even when `current` is empty.
        if (!tag.empty() && same)
            return true;
    }
    return false;
}

} // namespace

// The items are views into `value`, which must outlive them. Empty items are kept: "a,,b" gives
// three, and an empty value gives one.
std::vector<std::string_view> headerListItems(std::string_view value)
{
    std::vector<std::string_view> items;
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t end = value.find(',', pos);
        if (end == std::string_view::npos)
            end = value.size();
        items.push_back(trim(value.substr(pos, end - pos)));
        pos = end + 1;
    }
    return items;
}

// Strong comparison: W/"x" does not match "x", nor even itself.
bool ifMatchAccepts(std::string_view ifMatch, std::string_view current)
{
    return tagListNames(ifMatch, current, false);
}

// Weak comparison: W/"x" and "x" name each other.
bool ifNoneMatchNames(std::string_view ifNoneMatch, std::string_view current)
{
    return tagListNames(ifNoneMatch, current, true);
}

bool equalConstantTime(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The time of CRYPTO_memcmp does not tell where the bytes differ, as == would. It takes one
    // length for both buffers, hence the size test first; empty views, whose data() may be null,
    // never reach it.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace albumd
