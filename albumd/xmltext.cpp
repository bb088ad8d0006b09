// Escaping of text for the Atom documents albumd writes, and their time stamps.
#include "albumd/albumd.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace albumd {

namespace {

// Appends one UTF-8 sequence starting at s[i] when it is one XML 1.0 allows; returns its length
// (at least 1, so a broken byte is skipped).
size_t appendChar(std::string_view s, size_t i, std::string &out)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            out.push_back(static_cast<char>(c));
        return 1;
    }
    // The lead byte gives the length. A continuation byte on its own gives 0 and is skipped, as is
    // a sequence cut off by the end of the text.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size())
        return 1;
    // Keeps the payload bits of the lead byte. For C3 A9 that is 3, and the loop adds six bits
    // more: 3 * 64 + 0x29 = 0xE9.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; k++) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 1;
        cp = cp << 6 | (cc & 0x3F);
    }
    // The smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0,
    // below 0x80.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    bool allowed = cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)
        && cp != 0xFFFE && cp != 0xFFFF;
    if (allowed)
        out.append(s.substr(i, n));
    return allowed ? n : 1;
}

std::string escape(std::string_view s, bool attr)
{
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        switch (s[i]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += attr ? "&apos;" : "'";
            break;
        case '"':
            out += attr ? "&quot;" : "\"";
            break;
        default:
            i += appendChar(s, i, out);
            // Skips the i++ below, because appendChar has already given the number of bytes to
            // advance.
            continue;
        }
        i++;
    }
    return out;
}

} // namespace

std::string xmlEscapeText(std::string_view text)
{
    return escape(text, false);
}

std::string xmlEscapeAttr(std::string_view text)
{
    return escape(text, true);
}

std::string isoTime(int64_t ms)
{
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms becomes second -1 and
    // 999 ms, printed as 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += 1000;
        seconds--;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm tm { };
    gmtime_r(&t, &tm);
    char text[96];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(rest));
    return text;
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace albumd
