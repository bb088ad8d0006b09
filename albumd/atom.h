// The Atom documents albumd answers with, shaped after the recorded replies of the real service:
// the same namespaces, elements, links and gd:etag attributes.
#pragma once

#include "albumd/albumd.h"

namespace albumd {

struct FeedContext {
    std::string base; // "https://127.0.0.1:PORT": scheme, host and port of the links
    std::string userId;
    std::string nickname;
    uint32_t photoLimit = 1000;
};

// Link targets of an album and a photo.
std::string albumEntryUrl(const FeedContext &ctx, const Album &album);
std::string photoEntryUrl(const FeedContext &ctx, const Photo &photo);

// The user's album feed, with one entry per album in the given order.
std::string albumFeedXml(const FeedContext &ctx, const std::vector<Album> &albums);
// One album as a document of its own (the reply of a read, a creation or an update).
std::string albumEntryXml(const FeedContext &ctx, const Album &album);
// An album's photo feed, with one entry per photo in upload order.
std::string photoFeedXml(
    const FeedContext &ctx, const Album &album, const std::vector<Photo> &photos);
// One photo as a document of its own (the reply of an upload or a read).
std::string photoEntryXml(const FeedContext &ctx, const Album &album, const Photo &photo);
// The weak entity tag of a feed ("W/\"...\"") from what its entries are.
std::string feedEtag(const std::vector<Album> &albums);

} // namespace albumd
