// Requests the albumd tests make again and again.
#pragma once

#include "tests/albumd/xmltree.h"
#include "tests/support/albumd_server.h"
#include "tests/support/httpclient.h"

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
