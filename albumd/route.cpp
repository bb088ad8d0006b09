// Request paths of the service mapped to what they name.
#include "albumd/albumd.h"

namespace albumd {

namespace {

// An id is 1 to 32 ASCII letters, digits, '_' or '-'. An empty segment, a '.' or a '%' makes the
// whole path unknown.
bool validId(std::string_view id)
{
    if (id.empty() || id.size() > 32)
        return false;
    for (char c : id) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Cuts at each '/' from index 1, past the leading slash, and keeps empty parts: "/data/" gives
// "data" and "", so a trailing slash changes the count that parseRoute tests. The parts are views
// into `path` and must not outlive it.
std::vector<std::string_view> split(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

} // namespace

Route parseRoute(std::string_view path)
{
    Route route;
    if (path.empty() || path.front() != '/' || path.size() > 512)
        return route;
    if (path == "/accounts/ClientLogin") {
        route.kind = RouteKind::Login;
        return route;
    }
    if (path == "/admin/faults") {
        route.kind = RouteKind::AdminFaults;
        return route;
    }
    if (path == "/admin/faults/clear") {
        route.kind = RouteKind::AdminClear;
        return route;
    }
    // /data/{feed,entry,media}/api/user/U[/albumid/A[/photoid/P]]
    std::vector<std::string_view> p = split(path);
    if (p.size() < 5 || p[0] != "data" || p[2] != "api" || p[3] != "user" || !validId(p[4]))
        return route;
    std::string_view what = p[1];
    // From here on the route is partly filled, so a later mismatch returns a fresh Route() instead
    // of this one.
    route.user.assign(p[4]);
    if (p.size() == 5 && what == "feed") {
        route.kind = RouteKind::UserFeed;
        return route;
    }
    // The size is tested first because p[5] and p[6] exist only from seven parts on. A five-part
    // path under "entry" or "media" is also turned away here.
    if (p.size() < 7 || p[5] != "albumid" || !validId(p[6]))
        return Route();
    route.albumId.assign(p[6]);
    if (p.size() == 7) {
        if (what == "feed")
            route.kind = RouteKind::AlbumFeed;
        else if (what == "entry")
            route.kind = RouteKind::AlbumEntry;
        else
            return Route();
        return route;
    }
    if (p.size() != 9 || p[7] != "photoid" || !validId(p[8]))
        return Route();
    route.photoId.assign(p[8]);
    if (what == "entry")
        route.kind = RouteKind::PhotoEntry;
    else if (what == "media")
        route.kind = RouteKind::PhotoMedia;
    else
        return Route();
    return route;
}

} // namespace albumd
