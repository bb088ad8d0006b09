// Requests the albumd tests make again and again.
#pragma once

#include "tests/albumd/xmltree.h"
#include "tests/support/albumd_server.h"
#include "tests/support/httpclient.h"

#include <cstdint>
#include <set>
#include <string>

// The Atom entry the client posts to create an album.
std::string albumEntryXml(const std::string &title, const std::string &access,
    const std::string &summary = std::string());
// POSTs a new album over plain HTTP; the reply as received.
HttpReply postAlbum(const AlbumdServer &server, const std::string &token, const std::string &xml);
// Creates an album and returns its id; empty when albumd refused.
std::string createAlbum(const AlbumdServer &server, const std::string &token,
    const std::string &title, const std::string &access = "private");
// GETs a feed path (with its query) over plain HTTP with the token.
HttpReply getFeed(const AlbumdServer &server, const std::string &token, const std::string &path);

// True when `text` has the shape given: in `shape`, '#' stands for a decimal digit, '?' for a
// lower-case hex digit, '*' for a character of an entity tag ([A-Za-z0-9+/]); every other
// character stands for itself.
bool hasShape(const std::string &text, const std::string &shape);

// Whole pictures of grey pixels that decode to the size given, for the uploads albumd checks.
// A JPEG with an Exif block holding DateTimeOriginal ("YYYY:MM:DD HH:MM:SS"), in either byte order.
std::string jpegWithExif(
    uint16_t width, uint16_t height, const std::string &dateTime, bool bigEndian = false);
// With a comment, the PNG carries it in a tEXt chunk, as it stands.
std::string pngPicture(uint32_t width, uint32_t height, const std::string &comment = "");
std::string gifPicture(uint16_t width, uint16_t height);
// Only a PNG's signature, header and end chunk: enough for its size, no pixels.
std::string pngHeader(uint32_t width, uint32_t height);

// The upload body exactly as the client builds it: boundary END_OF_PART, LF line ends, the
// entry, then the picture, each followed by an empty line before the next delimiter.
std::string clientUploadBody(const std::string &title, const std::string &summary,
    const std::string &pictureType, const std::string &picture);
// The entry part the client sends with a photo.
std::string photoEntryXml(const std::string &title, const std::string &summary);
// POSTs an upload body to an album over plain HTTP.
HttpReply postPhoto(const AlbumdServer &server, const std::string &token,
    const std::string &albumId, const std::string &body,
    const std::string &contentType = "multipart/related; boundary=\"END_OF_PART\"");

// Sends `request` as it stands over a new TCP connection to 127.0.0.1:port and returns what came
// back until the server closed the connection or `timeoutMs` passed. With `hangUp` the
// connection is closed right after sending, as a client that dies would.
std::string rawExchange(
    int port, const std::string &request, int timeoutMs = 5000, bool hangUp = false);

// The names of an element's direct children.
std::set<std::string> childNames(const XmlNode &node);
// How many files lie below a folder, temporary ones included.
size_t filesBelow(const std::string &dir);
