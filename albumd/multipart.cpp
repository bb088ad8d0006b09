// Multipart bodies (RFC 2046) as the client sends its photo uploads: an Atom entry part and a
// picture part, with line breaks that may be bare LFs.
#include "albumd/albumd.h"

namespace albumd {

namespace {

constexpr size_t kMaxParts = 16;

struct Delimiter {
    size_t contentEnd = 0; // where the content before it ends (its leading line break)
    size_t next = 0;       // first byte after the delimiter line
    bool close = false;
    bool bareLf = false; // its leading line break is a LF without CR, as our client writes
};

// Finds the next delimiter line at or after `from`. A delimiter is the dash-boundary at the
// start of the body or right after a LF, followed by "--" (the close delimiter), or by optional
// blanks and a line break. The dash-boundary followed by anything else is content.
bool findDelimiter(std::string_view body, size_t from, const std::string &dash, Delimiter &out)
{
    for (size_t m = body.find(dash, from); m != std::string_view::npos;
         m = body.find(dash, m + 1)) {
        if (m != 0 && body[m - 1] != '\n')
            continue;
        size_t rest = m + dash.size();
        out.contentEnd = m;
        out.bareLf = false;
        if (m != 0) {
            out.contentEnd = m - 1;
            out.bareLf = true;
            if (out.contentEnd > 0 && body[out.contentEnd - 1] == '\r') {
                out.contentEnd--;
                out.bareLf = false;
            }
        }
        if (body.substr(rest, 2) == "--") {
            out.close = true;
            out.next = rest + 2;
            return true;
        }
        while (rest < body.size() && (body[rest] == ' ' || body[rest] == '\t'))
            rest++;
        if (body.substr(rest, 2) == "\r\n") {
            out.close = false;
            out.next = rest + 2;
            return true;
        }
        if (body.substr(rest, 1) == "\n") {
            out.close = false;
            out.next = rest + 1;
            return true;
        }
    }
    return false;
}

bool validBoundary(std::string_view boundary)
{
    if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ')
        return false;
    for (char c : boundary) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    return true;
}

// Reads the header block at the start of `part`; `contentStart` is set past its empty line.
bool parseHeaders(std::string_view part, Fields &headers, size_t &contentStart)
{
    size_t pos = 0;
    while (pos < part.size()) {
        size_t eol = part.find('\n', pos);
        if (eol == std::string_view::npos)
            return false;
        std::string_view line = part.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = eol + 1;
        if (line.empty()) {
            contentStart = pos;
            return true;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (headers.empty())
                return false;
            headers.back().second.append(" ").append(line.substr(1));
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return false;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return false;
}

} // namespace

bool parseMultipart(std::string_view body, std::string_view boundary,
    std::vector<MultipartPart> &parts, std::string &error)
{
    parts.clear();
    if (!validBoundary(boundary)) {
        error = "Invalid multipart boundary.";
        return false;
    }
    const std::string dash = "--" + std::string(boundary);
    Delimiter delimiter;
    if (!findDelimiter(body, 0, dash, delimiter) || delimiter.close) {
        error = "Multipart body without parts.";
        return false;
    }
    size_t start = delimiter.next;
    for (;;) {
        if (!findDelimiter(body, start, dash, delimiter)) {
            error = "Multipart body without closing delimiter.";
            parts.clear();
            return false;
        }
        if (parts.size() == kMaxParts) {
            error = "Too many parts in multipart body.";
            parts.clear();
            return false;
        }
        // A delimiter right behind the previous one has no room for a header block.
        size_t end = delimiter.contentEnd < start ? start : delimiter.contentEnd;
        std::string_view part = body.substr(start, end - start);
        MultipartPart out;
        size_t contentStart = 0;
        if (!parseHeaders(part, out.headers, contentStart)) {
            error = "Multipart part without end of headers.";
            parts.clear();
            return false;
        }
        std::string_view content = part.substr(contentStart);
        // Our client's framing, all bare LFs, puts an empty line in front of each delimiter: that
        // LF is framing too. A CR LF before the delimiter is RFC 2046's framing, which has no
        // such line: the bytes in front of it are content, line breaks of the picture included.
        if (delimiter.bareLf && !content.empty() && content.back() == '\n')
            content.remove_suffix(1);
        out.content = content;
        parts.push_back(std::move(out));
        if (delimiter.close)
            return true;
        start = delimiter.next;
    }
}

} // namespace albumd
