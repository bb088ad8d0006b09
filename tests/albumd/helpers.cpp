#include "tests/albumd/helpers.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// title, access and summary go in unescaped, so a caller passes them as XML text and can also
// produce malformed entries. The tests cut and replace parts by text search and rely on the
// category coming last.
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
    // An empty string stands for any failure, be it the status or the XML, so callers test the id
    // for being empty.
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
        // '#' takes a digit, '?' a lower-case hex digit, '*' a base64 character other than '=';
        // anything else stands for itself. "a7" fits "?#", but "g7" does not.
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

std::string photoEntryXml(const std::string &title, const std::string &summary)
{
    return "<entry xmlns=\"http://www.w3.org/2005/Atom\">\n    <title>" + title
        + "</title>\n    <summary>" + summary
        + "</summary>\n    <category scheme=\"http://schemas.google.com/g/2005#kind\" "
          "term=\"http://schemas.google.com/photos/2007#photo\"/>\n</entry>\n";
}

std::string clientUploadBody(const std::string &title, const std::string &summary,
    const std::string &pictureType, const std::string &picture)
{
    return "--END_OF_PART\nContent-Type: application/atom+xml\n\n" + photoEntryXml(title, summary)
        + "\n\n--END_OF_PART\nContent-Type: " + pictureType + "\n\n" + picture
        + "\n\n--END_OF_PART--\n";
}

HttpReply postPhoto(const AlbumdServer &server, const std::string &token,
    const std::string &albumId, const std::string &body, const std::string &contentType)
{
    std::vector<std::string> headers = AlbumdServer::feedHeaders(token);
    headers.push_back("Content-Type: " + contentType);
    return httpPost(
        server.httpBase() + "/data/feed/api/user/default/albumid/" + albumId, body, headers);
}

std::string rawExchange(int port, const std::string &request, int timeoutMs, bool hangUp)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string();
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // A short send counts as failure. MSG_NOSIGNAL keeps a connection closed by the peer from
    // ending the test process with SIGPIPE.
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && send(fd, request.data(), request.size(), MSG_NOSIGNAL)
            == static_cast<ssize_t>(request.size())
        && !hangUp) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())
                            .count();
            pollfd p {fd, POLLIN, 0};
            // left has to be checked first, since poll waits without limit on a negative timeout.
            // The deadline covers the whole exchange, not each read.
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            char buffer[4096];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

std::set<std::string> childNames(const XmlNode &node)
{
    std::set<std::string> names;
    for (const auto &c : node.children)
        names.insert(c->name);
    return names;
}

size_t filesBelow(const std::string &dir)
{
    size_t n = 0;
    // Only regular files add 1; folders are walked but not counted.
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        n += e.is_regular_file();
    return n;
}
