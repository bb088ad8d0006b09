#include "tests/albumd/helpers.h"

std::string albumEntryXml(
    const std::string &title, const std::string &access, const std::string &summary)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><entry "
           "xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
           "xmlns:gphoto=\"http://schemas.google.com/photos/2007\">\n    <title type=\"text\">"
        + title + "</title>\n    <summary type=\"text\">" + summary
        + "</summary>\n    <gphoto:access>" + access
        + "</gphoto:access>\n    <category scheme=\"http://schemas.google.com/g/2005#kind\" "
          "term=\"http://schemas.google.com/photos/2007#album\"/>\n</entry>\n";
}

HttpReply postAlbum(const AlbumdServer &server, const std::string &token, const std::string &xml)
{
    std::vector<std::string> headers = AlbumdServer::feedHeaders(token);
    headers.push_back("Content-Type: application/atom+xml");
    return httpPost(server.httpBase() + "/data/feed/api/user/default", xml, headers);
}

std::string createAlbum(const AlbumdServer &server, const std::string &token,
    const std::string &title, const std::string &access)
{
    HttpReply reply = postAlbum(server, token, albumEntryXml(title, access));
    auto entry = parseXml(reply.body);
    if (reply.status != 201 || !entry)
        return std::string();
    return entry->childText("gphoto:id");
}

HttpReply getFeed(const AlbumdServer &server, const std::string &token, const std::string &path)
{
    return httpGet(server.httpBase() + path, AlbumdServer::feedHeaders(token));
}

bool hasShape(const std::string &text, const std::string &shape)
{
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        bool ok;
        switch (shape[i]) {
        case '#':
            ok = digit;
            break;
        case '?':
            ok = digit || (c >= 'a' && c <= 'f');
            break;
        case '*':
            ok = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/';
            break;
        default:
            ok = c == shape[i];
        }
        if (!ok)
            return false;
    }
    return true;
}
