// The HTTP side of albumd on cpp-httplib: admission of each request (route, method, token, size,
// content type), the handlers of the protocol, the admin endpoint and the injected faults.
//
// Sections: request state and replies; admission; body reading; handlers; start and stop.
#include "albumd/albumd.h"
#include "albumd/atom.h"
#include "albumd/connection.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace albumd {

namespace {

// ---- Request state and replies -----------------------------------------------------------------

// What the admission found out about the request in hand, and the faults it is to suffer. One
// request runs on one thread from its admission to its reply, so the state is per thread.
struct RequestState {
    // preRoute fills this once the framing is accepted. The handlers and replyStoreFailure read it
    // instead of parsing the path again.
    Route route;
    std::string userId; // the token's user, for the data routes
    // At most one fault is taken per request. With a body to read, readBody acts on the cut
    // halfway through it; otherwise the flag survives until reply, which sends half of the answer.
    bool cut = false;
    // Good for one pause: whichever of readBody and reply sleeps first clears the flag, so a
    // request does not stall on the way in and again on the way out.
    bool stall = false;
    // Unlike a cut, this gives a reply that is correctly framed but holds only the first half of
    // its content.
    bool malformed = false;
    uint32_t stallMs = 0;
    bool closeAfter = false; // a body is left unread: the connection must not carry on
};
// A thread serves many requests in turn, so both preRoute and the 100-continue handler reset this
// before they use it. Without the reset, a fault or user id of the previous request would carry
// over.
thread_local RequestState tRequest;

std::mutex gStopMutex;
std::condition_variable gStopChanged;
// Guarded by gStopMutex. runServer sets it once and nothing clears it, so a wait that begins after
// the stop returns at once.
bool gStopping = false;

// Sleeps up to `ms`, less when the server stops meanwhile.
void waitUnlessStopping(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(gStopMutex);
    // The predicate is tested before sleeping and after each wake-up, so spurious wake-ups do not
    // shorten the pause and a stop that came earlier is not missed.
    gStopChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return gStopping; });
}

const char *const kTextPlain = "text/plain; charset=UTF-8";
const char *const kTextHtml = "text/html; charset=UTF-8";
const char *const kAtomEntry = "application/atom+xml; charset=UTF-8; type=entry";
const char *const kAtomFeed = "application/atom+xml; charset=UTF-8; type=feed";

// Sends `body` through a content provider so that the connection can be dropped on purpose:
// `sent` bytes go out (after a pause of `pauseMs` at half of them when asked), then the
// connection closes when `close` is set, however many bytes the headers announced.
void provide(httplib::Response &res, const std::string &type, std::string body, size_t sent,
    bool close, uint32_t pauseMs)
{
    // httplib runs the provider after the handler has returned, so the bytes need an owner that
    // lives in the lambda. The shared pointer also lets the lambda be copied without copying the
    // body.
    auto data = std::make_shared<std::string>(std::move(body));
    // The full size is what the headers announce, even when `sent` is smaller. That gap is what
    // the client sees as a broken transfer.
    size_t length = data->size();
    size_t half = sent / 2;
    res.set_content_provider(length, type,
        [data, sent, close, pauseMs, half](size_t offset, size_t, httplib::DataSink &sink) {
            // With sent = 10 and a pause, the first call has offset 0 and writes bytes 0 to 4,
            // then sleeps; the second has offset 5 and writes 5 to 9. Without a pause a single
            // call writes everything. When `sent` is 0 or 1, half is 0 and the pause is skipped.
            size_t end = sent;
            if (pauseMs && offset < half)
                end = half;
            if (offset < end && !sink.write(data->data() + offset, end - offset))
                return false;
            // Returning false tells httplib that the provider gave up, and it drops the
            // connection. This is used on purpose, even after the last byte has gone out.
            if (end == sent)
                return !close;
            // The first half is already written, so the client is left waiting in the middle of
            // the body. httplib then calls again with the offset moved on.
            waitUnlessStopping(pauseMs);
            return true;
        });
}

// The one way every reply leaves: applies the faults of the request to it.
void reply(httplib::Response &res, int status, std::string body, const std::string &type,
    bool closeAfter = false)
{
    res.status = status;
    RequestState &st = tRequest;
    // Either the caller or the admission can ask for the close; neither can take back what the
    // other asked for.
    closeAfter = closeAfter || st.closeAfter;
    // Done before any length is computed, so Content-Length matches the shortened body: 800 bytes
    // of XML leave as a complete reply of 400.
    if (st.malformed)
        body.resize(body.size() / 2);
    // A cut needs at least one announced byte that is never sent, so an empty body gets a filler
    // text. Its 15 characters are announced and 7 of them go out.
    if (st.cut) {
        if (body.empty())
            body = "Connection cut.";
        size_t half = body.size() / 2;
        res.set_header("Connection", "close");
        provide(res, type, std::move(body), half, true, 0);
        return;
    }
    // A stall without a close keeps the connection usable, because all announced bytes are sent. A
    // close without a stall sends everything at once and then drops the connection.
    if (st.stall || closeAfter) {
        if (closeAfter)
            res.set_header("Connection", "close");
        // Taken before the call: arguments are evaluated in no fixed order, so body.size() beside
        // std::move(body) could see the string already emptied.
        size_t n = body.size();
        provide(res, type, std::move(body), n, closeAfter, st.stall ? st.stallMs : 0);
        st.stall = false;
        return;
    }
    res.set_content(body, type);
}

// POST and PUT count as carrying a body even with no length header. For the other methods the
// headers decide, since a GET may announce a body too.
bool carriesBody(const httplib::Request &req)
{
    return req.method == "POST" || req.method == "PUT" || req.has_header("Content-Length")
        || req.has_header("Transfer-Encoding");
}

// A refusal before the body is read: the connection closes after the reply, so an unread body
// can never be taken for the next request.
void refuse(const httplib::Request &req, httplib::Response &res, int status,
    const std::string &body, const char *type = kTextHtml)
{
    reply(res, status, body, type, carriesBody(req));
}

// ---- Admission ---------------------------------------------------------------------------------

struct Refusal {
    // admit and checkToken only describe the refusal; the caller sends it. That lets the normal
    // path and the 100-continue path share the same checks.
    int status = 0;
    std::string body;
    const char *type = kTextHtml;
    bool unauthorized = false;
};

// The challenge header has to be set before the other overload hands the response to reply. Only
// the 401 answers of checkToken ask for it.
void refuse(const httplib::Request &req, httplib::Response &res, const Refusal &refusal)
{
    if (refusal.unauthorized)
        res.set_header("WWW-Authenticate",
            "GoogleLogin realm=\"http://www.google.com/accounts/ClientLogin\", service=\"lh2\"");
    refuse(req, res, refusal.status, refusal.body, refusal.type);
}

// HEAD is accepted wherever GET is. A kind missing from the switch falls through to false, so a
// new route refuses every method until it is listed here.
bool methodAllowed(RouteKind kind, const std::string &method)
{
    bool get = method == "GET" || method == "HEAD";
    switch (kind) {
    case RouteKind::Login:
    case RouteKind::AdminFaults:
    case RouteKind::AdminClear:
        return method == "POST";
    case RouteKind::UserFeed:
    case RouteKind::AlbumFeed:
        return get || method == "POST";
    case RouteKind::AlbumEntry:
        return get || method == "PUT";
    case RouteKind::PhotoEntry:
    case RouteKind::PhotoMedia:
        return get;
    case RouteKind::NotFound:
        break;
    }
    return false;
}

// The framing of the body, which must be beyond doubt: two lengths that differ, a length that is
// no number, or a length beside Transfer-Encoding could each make a body (or a part of it) be
// read as the next request. Empty when the framing is sound.
std::string framingProblem(const httplib::Request &req)
{
    size_t count = req.get_header_value_count("Content-Length");
    // A request with only Transfer-Encoding, or with no body headers at all, has a single possible
    // reading and passes.
    if (count == 0)
        return std::string();
    if (req.has_header("Transfer-Encoding"))
        return "Content-Length and Transfer-Encoding together.";
    std::string first;
    for (size_t i = 0; i < count; i++) {
        std::string value = req.get_header_value("Content-Length", i);
        // A list ("5, 5") is as good as the same header sent twice.
        for (std::string_view item : headerListItems(value)) {
            // Eighteen digits fit in 64 bits with room to spare, so a value accepted here cannot
            // overflow when declaredLength adds it up.
            if (item.empty() || item.size() > 18
                || item.find_first_not_of("0123456789") != std::string_view::npos)
                return "Invalid Content-Length.";
            // Items are compared as text, so "5, 5" passes while "5, 05" conflicts although the
            // numbers are equal. An empty `first` can mean "none seen yet" because empty items
            // were refused just above.
            if (first.empty())
                first = item;
            else if (item != first)
                return "Conflicting Content-Length.";
        }
    }
    return std::string();
}

// False means there is no usable number, and `length` must then be ignored, since it may hold the
// digits read so far. A list such as "5, 5" passes framingProblem but gives false here, so its
// size is only checked while readBody counts the bytes.
bool declaredLength(const httplib::Request &req, size_t &length)
{
    if (!req.has_header("Content-Length"))
        return false;
    std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.size() > 18)
        return false;
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // "120" builds up as 1, 12, 120.
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

// One Service stands behind both the TLS and the plain listener, and its handlers run on several
// threads at once. The lambdas that install registers keep a pointer to it, so it must outlive all
// serving; runServer joins the listener threads before it goes.
class Service {
public:
    Service(const ServerConfig &config, AccountBook &accounts, Store &store)
        : config_(config)
        , accounts_(accounts)
        , store_(store)
    { }

    void install(httplib::Server &server, bool https);

private:
    // On true, userId holds the token's user for the data routes and stays empty for a login. On
    // false, refusal holds the answer to send.
    bool admit(const httplib::Request &req, const Route &route, bool https, Refusal &refusal,
        std::string &userId);
    bool checkToken(
        const httplib::Request &req, const Route &route, Refusal &refusal, std::string &userId);
    httplib::Server::HandlerResponse preRoute(
        const httplib::Request &req, httplib::Response &res, bool https);

    void handleGet(const httplib::Request &req, httplib::Response &res, bool https);
    void handleBody(const httplib::Request &req, httplib::Response &res,
        const httplib::ContentReader &reader, bool https);
    void login(
        const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    void createAlbum(
        const httplib::Request &req, httplib::Response &res, const std::string &body, bool https);
    void updateAlbum(
        const httplib::Request &req, httplib::Response &res, const std::string &body, bool https);
    void uploadPhoto(
        const httplib::Request &req, httplib::Response &res, const std::string &body, bool https);
    void admin(
        const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);

    FeedContext context(const httplib::Request &req, bool https) const;
    // The user name of an account, or empty.
    std::string userName(const std::string &userId) const;

    // These three are borrowed, not owned: runServer declares the objects before the Service, so
    // they are destroyed after it.
    const ServerConfig &config_;
    AccountBook &accounts_;
    Store &store_;
    // Shared by both listeners. Login is refused without HTTPS, so this sharing is what lets a
    // token fetched over TLS be used on the plain port.
    TokenTable tokens_;
    // Also shared: a fault added through one port can strike a request on the other.
    FaultTable faults_;
};

const char *const kService = "lh2";

// The order decides the answer: no header or an unusable token gives 401 with a challenge, while a
// valid token used on another user's path gives 403.
bool Service::checkToken(
    const httplib::Request &req, const Route &route, Refusal &refusal, std::string &userId)
{
    std::string token;
    if (!req.has_header("Authorization")) {
        refusal = Refusal {401, "Authorization required", kTextHtml, true};
        return false;
    }
    // The look-up runs only if the header parses, and its result goes straight into userId; an
    // empty id means that the token was not accepted.
    if (!parseGoogleLoginAuth(req.get_header_value("Authorization"), token)
        || (userId = tokens_.lookup(token, kService)).empty()) {
        refusal = Refusal {401, "Token invalid", kTextHtml, true};
        return false;
    }
    // "default" in the path stands for whoever owns the token; any other name must be that user's
    // id.
    if (route.user != "default" && route.user != userId) {
        refusal = Refusal {403, "Not authorized to access this feed", kTextHtml, false};
        return false;
    }
    return true;
}

// Everything that can be decided from the request line and the headers, before a byte of the
// body is read: a refused request changes nothing.
bool Service::admit(const httplib::Request &req, const Route &route, bool https, Refusal &refusal,
    std::string &userId)
{
    // The checks run from the general to the particular: path, method, size, token, version,
    // entity, limits, content type. The first that fails decides the status, so moving one changes
    // what clients see for a request with several faults.
    if (route.kind == RouteKind::NotFound) {
        refusal = Refusal {404, "Invalid request URI"};
        return false;
    }
    if (!methodAllowed(route.kind, req.method)) {
        refusal = Refusal {405, "Method not allowed"};
        return false;
    }
    // Only a declared length can be refused this early. A chunked body passes here and meets the
    // same limit in readBody.
    size_t length = 0;
    bool hasLength = declaredLength(req, length);
    size_t limit = route.kind == RouteKind::AlbumFeed ? kMaxUploadBytes : kMaxEntryBytes;
    if (hasLength && length > limit) {
        refusal = Refusal {413, "Request too large."};
        return false;
    }
    // Login needs no token since it hands them out, and it skips the checks below: login judges
    // the content type itself and answers in its own plain-text form.
    if (route.kind == RouteKind::Login) {
        if (!https) {
            refusal = Refusal {403, "HTTPS is required\n", kTextPlain};
            return false;
        }
        return true;
    }
    if (route.kind == RouteKind::AdminFaults || route.kind == RouteKind::AdminClear)
        return true; // checked by its handler
    if (!checkToken(req, route, refusal, userId))
        return false;
    // Picture bytes still need the token, but a request for them may leave out the version header.
    if (route.kind != RouteKind::PhotoMedia) {
        std::string version = req.get_header_value("GData-Version");
        if (version != "2" && version != "2.0") {
            refusal = Refusal {400, "GData-Version 2 required."};
            return false;
        }
    }
    // Looking the entities up now means that an upload to a missing album is refused before its
    // body is sent or read. The copies are dropped here; the handlers fetch again, as things may
    // have changed by then.
    if (!route.albumId.empty()) {
        Album album;
        Photo photo;
        if (!store_.album(userId, route.albumId, album)) {
            refusal = Refusal {404, "Invalid entity id: " + route.albumId};
            return false;
        }
        if (!route.photoId.empty() && !store_.photo(userId, route.albumId, route.photoId, photo)) {
            refusal = Refusal {404, "Invalid entity id: " + route.photoId};
            return false;
        }
        // An early answer only. addPhoto receives the limit again, because other uploads may fill
        // the album while this body is still arriving.
        if (route.kind == RouteKind::AlbumFeed && req.method == "POST"
            && album.numPhotos >= config_.photoLimit) {
            refusal = Refusal {403, "Photo limit reached."};
            return false;
        }
    }
    if (route.kind == RouteKind::UserFeed && req.method == "POST"
        && store_.albums(userId).size() >= config_.albumLimit) {
        refusal = Refusal {403, "Album limit reached."};
        return false;
    }
    // By now the method fits the route, so this covers three cases: an album POST and an album PUT
    // want Atom, a photo POST wants multipart with a boundary. uploadPhoto relies on that boundary
    // being present and uses it without a check.
    if (req.method == "POST" || req.method == "PUT") {
        MediaType type;
        bool parsed = parseMediaType(req.get_header_value("Content-Type"), type);
        bool multipart = route.kind == RouteKind::AlbumFeed;
        const char *want = multipart ? "multipart/related" : "application/atom+xml";
        if (!parsed || type.type != want || (multipart && !fieldValue(type.params, "boundary"))) {
            // The client's header is echoed into an HTML reply, hence the escaping.
            refusal = Refusal {400,
                "Content-Type " + xmlEscapeText(req.get_header_value("Content-Type"))
                    + " is not a valid input type."};
            return false;
        }
    }
    return true;
}

httplib::Server::HandlerResponse Service::preRoute(
    const httplib::Request &req, httplib::Response &res, bool https)
{
    using HR = httplib::Server::HandlerResponse;
    requestHeadRead();
    // Also clears what the 100-continue handler left behind for this same request.
    tRequest = RequestState();
    // Comes before routing and faults: when the framing is in doubt, nobody can tell where the
    // request ends, so the connection is closed whatever the path.
    std::string framing = framingProblem(req);
    if (!framing.empty()) {
        reply(res, 400, framing, kTextHtml, true);
        return HR::Handled;
    }
    // A GET's body is never read: whatever follows it must not pass for the next request.
    tRequest.closeAfter = !(req.method == "POST" || req.method == "PUT") && carriesBody(req);
    tRequest.route = parseRoute(req.path);
    RouteKind kind = tRequest.route.kind;
    // Requests that manage faults do not suffer them: they branch off before a fault is taken, so
    // a broad fault cannot block the call that clears it. They skip admit as well, which is why
    // the method is checked here.
    if (kind == RouteKind::AdminFaults || kind == RouteKind::AdminClear) {
        if (!methodAllowed(kind, req.method)) {
            refuse(req, res, 405, "Method not allowed");
            return HR::Handled;
        }
        return HR::Unhandled;
    }
    Fault fault;
    // Faults apply before admission, so even a request that would be refused can be delayed, cut
    // or answered with an injected status.
    if (faults_.take(req.path, fault)) {
        switch (fault.kind) {
        // After the pause the request goes on through the normal admission, unlike the injected
        // status below, which answers at once and never reaches a handler.
        case FaultKind::Delay:
            waitUnlessStopping(fault.ms);
            break;
        case FaultKind::Status:
            refuse(req, res, fault.status,
                fault.status == 503 ? "Service unavailable" : "Internal error");
            return HR::Handled;
        // Cut, malformed and stall only leave a mark here; readBody and reply carry them out
        // later. If admission refuses the request, the refusal suffers them.
        case FaultKind::Cut:
            tRequest.cut = true;
            break;
        case FaultKind::Malformed:
            tRequest.malformed = true;
            break;
        case FaultKind::Stall:
            tRequest.stall = true;
            tRequest.stallMs = fault.ms;
            break;
        }
    }
    Refusal refusal;
    // userId is written straight into the thread's state, where the handlers pick it up.
    if (!admit(req, tRequest.route, https, refusal, tRequest.userId)) {
        refuse(req, res, refusal);
        return HR::Handled;
    }
    // Unhandled lets httplib go on to the handler registered for the method.
    return HR::Unhandled;
}

// ---- Body reading ------------------------------------------------------------------------------

// Reads the body up to `limit` bytes, suffering the request's cut or stall. False when the body
// is too large (the reply is made) or was cut (the connection is being dropped).
bool readBody(const httplib::Request &req, httplib::Response &res,
    const httplib::ContentReader &reader, size_t limit, std::string &body)
{
    RequestState &st = tRequest;
    size_t length = 0;
    bool hasLength = declaredLength(req, length);
    // The point where a cut or stall strikes. Without a declared length the middle is unknown, so
    // the first data to arrive sets it off.
    size_t half = hasLength ? length / 2 : 1;
    bool tooLarge = false, cut = false;
    bool ok = reader([&](const char *data, size_t n) {
        // Written as a subtraction so that the sum cannot overflow; body.size() stays at or below
        // the limit because an oversized piece is never appended. With a limit of 100 and 90 bytes
        // held, a piece of 10 fits and one of 11 is refused whole.
        if (n > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, n);
        // For a declared length of 1000 arriving in pieces of 400, the second piece brings the
        // total to 800, past 500, and reading stops there.
        if (st.cut && body.size() >= half) {
            cut = true;
            return false;
        }
        // The flag is cleared before the wait so that reply does not pause a second time.
        if (st.stall && body.size() >= half) {
            st.stall = false;
            waitUnlessStopping(st.stallMs);
        }
        return true;
    });
    if (cut) {
        // Nothing of what arrived is kept; the reply's headers go out and the connection drops.
        body.clear();
        // st.cut is still set, so reply sends only half of this text and drops the connection. The
        // caller gets false and must not touch the store.
        reply(res, 500, "Connection cut.", kTextPlain);
        return false;
    }
    // With an empty body the callback never got to act, so the cut is left for the reply. If some
    // bytes came but reading ended before the middle, the cut is dropped and the refusal below
    // goes out whole.
    st.cut = st.cut && body.empty();
    // Tested before `ok`, because stopping the reader for size makes it fail too and would
    // otherwise be reported as an incomplete body.
    if (tooLarge) {
        refuse(req, res, 413, "Request too large.");
        return false;
    }
    if (!ok) {
        refuse(req, res, 400, "Incomplete request body.");
        return false;
    }
    return true;
}

// ---- Handlers ----------------------------------------------------------------------------------

std::string Service::userName(const std::string &userId) const
{
    // Keeps this version of the list alive during the loop, even if the accounts are reloaded
    // meanwhile. An id that is no longer in it gives an empty name.
    auto accounts = accounts_.current();
    for (const Account &a : *accounts) {
        if (a.userId == userId)
            return a.user;
    }
    return std::string();
}

// The links point back at the port the request came in on, under the host name it used.
FeedContext Service::context(const httplib::Request &req, bool https) const
{
    FeedContext ctx;
    // The header is the client's own text and ends up in every link of the reply, so only
    // characters that occur in host names, ports and bracketed IPv6 addresses are let through.
    // Anything else, or a missing or overlong value, falls back to the loopback address and the
    // arrival port.
    std::string host = req.get_header_value("Host");
    bool safe = !host.empty() && host.size() < 256;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        safe = safe && ok;
    }
    if (!safe)
        host = "127.0.0.1:" + std::to_string(req.local_port);
    ctx.base = std::string(https ? "https://" : "http://") + host;
    ctx.userId = tRequest.userId;
    std::string user = userName(ctx.userId);
    // "user@host" gives "user". Without an "@", find returns npos and substr keeps the whole name;
    // without an account the user id serves as the nickname.
    ctx.nickname = !user.empty() ? user.substr(0, user.find('@')) : ctx.userId;
    ctx.photoLimit = config_.photoLimit;
    return ctx;
}

// Serves HEAD as well, since httplib sends it to the GET handlers. Each case looks its entity up
// again; one that has vanished since admission breaks out of the switch to the 404 at the end.
void Service::handleGet(const httplib::Request &req, httplib::Response &res, bool https)
{
    const Route &route = tRequest.route;
    const std::string &user = tRequest.userId;
    FeedContext ctx = context(req, https);
    res.set_header("GData-Version", "2.0");
    Album album;
    Photo photo;
    switch (route.kind) {
    case RouteKind::UserFeed: {
        std::string kind = req.get_param_value("kind");
        if (!kind.empty() && kind != "album") {
            reply(res, 400, "Invalid value for kind parameter: " + xmlEscapeText(kind), kTextHtml);
            return;
        }
        // The tag and the feed are made from this one list, so the ETag describes exactly the
        // albums that are sent.
        std::vector<Album> albums = store_.albums(user);
        res.set_header("ETag", feedEtag(albums));
        reply(res, 200, albumFeedXml(ctx, albums), kAtomFeed);
        return;
    }
    case RouteKind::AlbumEntry:
        if (store_.album(user, route.albumId, album)) {
            res.set_header("ETag", album.etag);
            reply(res, 200, albumEntryXml(ctx, album), kAtomEntry);
            return;
        }
        break;
    case RouteKind::AlbumFeed:
        if (store_.album(user, route.albumId, album)) {
            // The feed borrows the album's own tag and marks it as weak, so it differs from the
            // strong tag of the album entry: \"x.\" becomes W/\"x.\".
            res.set_header("ETag", "W/" + album.etag);
            reply(
                res, 200, photoFeedXml(ctx, album, store_.photos(user, route.albumId)), kAtomFeed);
            return;
        }
        break;
    case RouteKind::PhotoEntry:
        if (store_.album(user, route.albumId, album)
            && store_.photo(user, route.albumId, route.photoId, photo)) {
            res.set_header("ETag", photo.etag);
            reply(res, 200, photoEntryXml(ctx, album, photo), kAtomEntry);
            return;
        }
        break;
    case RouteKind::PhotoMedia: {
        std::string bytes;
        if (store_.photo(user, route.albumId, route.photoId, photo)
            && store_.photoBytes(user, route.albumId, route.photoId, bytes)) {
            // Moved rather than copied, since a picture can be large. The type comes from the
            // stored photo.
            reply(res, 200, std::move(bytes), photo.mimeType);
            return;
        }
        break;
    }
    default:
        break;
    }
    // Gone between the admission and now.
    reply(res, 404, "Invalid entity id: " + route.albumId, kTextHtml);
}

void Service::handleBody(const httplib::Request &req, httplib::Response &res,
    const httplib::ContentReader &reader, bool https)
{
    const Route &route = tRequest.route;
    // These routes read the body themselves: login accepts two form encodings, and admin must
    // check the secret before it reads anything.
    switch (route.kind) {
    case RouteKind::Login:
        login(req, res, reader);
        return;
    case RouteKind::AdminFaults:
    case RouteKind::AdminClear:
        admin(req, res, reader);
        return;
    default:
        break;
    }
    std::string body;
    // The same limits as in admit, enforced here on the bytes that really arrive.
    size_t limit = route.kind == RouteKind::AlbumFeed ? kMaxUploadBytes : kMaxEntryBytes;
    if (!readBody(req, res, reader, limit, body))
        return;
    res.set_header("GData-Version", "2.0");
    // The kind alone is enough to choose the handler, because admission let through only POST for
    // the two feeds and PUT for the album entry.
    if (route.kind == RouteKind::UserFeed)
        createAlbum(req, res, body, https);
    else if (route.kind == RouteKind::AlbumEntry)
        updateAlbum(req, res, body, https);
    else if (route.kind == RouteKind::AlbumFeed)
        uploadPhoto(req, res, body, https);
    else
        reply(res, 405, "Method not allowed", kTextHtml);
}

void Service::login(
    const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader)
{
    // The reply carries credentials, so caches are told not to keep it.
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_header("Pragma", "no-cache");
    const char *const badAuth = "Error=BadAuthentication\n";
    Fields fields;
    MediaType type;
    parseMediaType(req.get_header_value("Content-Type"), type);
    if (type.type == "multipart/form-data") {
        // cpp-httplib splits form data itself; it insists on reading it that way.
        size_t total = 0;
        bool tooLarge = false;
        // httplib calls the first function at the start of each part and the second for each piece
        // of its content, so a piece belongs to the last field added. This path bypasses readBody:
        // an injected cut or stall shows only in the reply.
        bool ok = reader(
            [&](const httplib::MultipartFormData &part) {
                fields.emplace_back(part.name, std::string());
                return true;
            },
            [&](const char *data, size_t n) {
                total += n;
                // The total runs over all parts together. The test for an empty list keeps back()
                // below from being called without a field.
                if (total > kMaxEntryBytes || fields.empty()) {
                    tooLarge = true;
                    return false;
                }
                fields.back().second.append(data, n);
                return true;
            });
        if (!ok) {
            refuse(req, res, tooLarge ? 413 : 400, "Error=BadRequest\n", kTextPlain);
            return;
        }
    } else if (type.type == "application/x-www-form-urlencoded") {
        std::string body;
        if (!readBody(req, res, reader, kMaxEntryBytes, body))
            return;
        if (!parseUrlEncoded(body, fields)) {
            reply(res, 400, "Error=BadRequest\n", kTextPlain);
            return;
        }
    } else {
        // The body is still unread, so this goes through refuse, which closes the connection. The
        // rejections further down come after a full read and can leave it open.
        refuse(req, res, 403, badAuth, kTextPlain);
        return;
    }
    // These point into `fields`, which must not change while they are in use; null means that the
    // field was not sent.
    const std::string *email = fieldValue(fields, "Email");
    const std::string *password = fieldValue(fields, "Passwd");
    const std::string *accountType = fieldValue(fields, "accountType");
    const std::string *service = fieldValue(fields, "service");
    // A missing account type is accepted; one that was sent must be among the three names.
    bool typeOk = !accountType || *accountType == "GOOGLE" || *accountType == "HOSTED"
        || *accountType == "HOSTED_OR_GOOGLE";
    // Held while the account is in use: a reload of the file leaves this copy alone.
    std::shared_ptr<const std::vector<Account>> accounts = accounts_.current();
    const Account *account
        = email && password && typeOk ? verifyAccount(*accounts, *email, *password) : nullptr;
    // Missing fields, a wrong account type and a failed check share one answer, so the client
    // cannot tell which it was.
    if (!account) {
        reply(res, 403, badAuth, kTextPlain);
        return;
    }
    std::string token = tokens_.issue(account->userId, service ? *service : std::string());
    // 32 random bytes become 64 hex digits. Both values go only into the reply and are not kept
    // here; Auth is the token that later requests present.
    std::string sid = randomHex(32), lsid = randomHex(32);
    // randomHex returns an empty string when the generator fails, and a login must not succeed
    // with a blank value.
    if (token.empty() || sid.empty() || lsid.empty()) {
        reply(res, 500, "Error=Unknown\n", kTextPlain);
        return;
    }
    reply(res, 200, "SID=" + sid + "\nLSID=" + lsid + "\nAuth=" + token + "\n", "text/plain");
}

// The answer to a store operation that did not succeed.
void replyStoreFailure(httplib::Response &res, Store::Result result)
{
    // Mismatch has no case here: updateAlbum answers it itself, as the message needs the tags and
    // the version. Elsewhere it would end up in the default branch as a 500.
    switch (result) {
    case Store::Result::LimitReached:
        reply(res, 403,
            tRequest.route.kind == RouteKind::UserFeed ? "Album limit reached."
                                                       : "Photo limit reached.",
            kTextHtml);
        return;
    case Store::Result::NotFound:
        // Gone between the admission and now.
        reply(res, 404, "Invalid entity id: " + tRequest.route.albumId, kTextHtml);
        return;
    default:
        reply(res, 500, "Internal error", kTextHtml);
        return;
    }
}

// The comparison is exact, so "Public" is refused.
bool validAccess(const std::string &access)
{
    return access == "public" || access == "private" || access == "protected";
}

// Characters of UTF-8 text (the parser hands out nothing else).
size_t utf8Length(const std::string &text)
{
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once
    // through its first byte. The two bytes C3 A9 count as one: C3 & C0 is C0, A9 & C0 is 80.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Checks the texts of an entry against their bounds; false after answering 400.
bool checkEntryTexts(httplib::Response &res, const AtomEntry &entry)
{
    // The bounds are in characters, not bytes, so a title in a non-Latin script may take several
    // times as many bytes as the limit.
    if (utf8Length(entry.title) > kMaxTitleChars) {
        reply(res, 400,
            "Title is too long (at most " + std::to_string(kMaxTitleChars) + " characters).",
            kTextHtml);
        return false;
    }
    if (utf8Length(entry.summary) > kMaxSummaryChars) {
        reply(res, 400,
            "Description is too long (at most " + std::to_string(kMaxSummaryChars)
                + " characters).",
            kTextHtml);
        return false;
    }
    return true;
}

// Checks what an album entry from the client says; false after answering 400.
bool checkAlbumEntry(
    httplib::Response &res, const std::string &body, AtomEntry &entry, bool creation)
{
    std::string error;
    if (!parseAtomEntry(body, entry, error)) {
        reply(res, 400, xmlEscapeText(error), kTextHtml);
        return false;
    }
    // Only a new album must state its kind; for an update the URL already says what the entry is.
    if (creation && !entryHasKind(entry, "album")) {
        reply(res, 400, "Entry does not have a kind category for an album.", kTextHtml);
        return false;
    }
    // An update may leave the title out, but one that is sent must not be empty. A new album
    // always needs one.
    if ((creation || entry.hasTitle) && entry.title.empty()) {
        reply(res, 400, "Title required.", kTextHtml);
        return false;
    }
    if (entry.hasAccess && !validAccess(entry.access)) {
        reply(res, 400, "Invalid access: " + xmlEscapeText(entry.access), kTextHtml);
        return false;
    }
    return checkEntryTexts(res, entry);
}

void Service::createAlbum(
    const httplib::Request &req, httplib::Response &res, const std::string &body, bool https)
{
    AtomEntry entry;
    if (!checkAlbumEntry(res, body, entry, true))
        return;
    Album album;
    // An album without an access of its own stays private until its owner says otherwise.
    std::string access = entry.hasAccess ? entry.access : "private";
    // The limit goes along again because admission counted the albums before the body arrived, and
    // other creations may have finished since. On success `album` holds the stored result, from
    // which the reply is built.
    Store::Result result = store_.createAlbum(
        tRequest.userId, entry.title, entry.summary, access, album, config_.albumLimit);
    if (result != Store::Result::Ok) {
        replyStoreFailure(res, result);
        return;
    }
    FeedContext ctx = context(req, https);
    std::string url = albumEntryUrl(ctx, album);
    res.set_header("Location", url);
    res.set_header("Content-Location", url);
    res.set_header("ETag", album.etag);
    reply(res, 201, albumEntryXml(ctx, album), kAtomEntry);
}

void Service::updateAlbum(
    const httplib::Request &req, httplib::Response &res, const std::string &body, bool https)
{
    AtomEntry entry;
    if (!checkAlbumEntry(res, body, entry, false))
        return;
    // Copied into locals because Preconditions only holds pointers to them; they must live until
    // updateAlbum returns.
    std::string ifMatch = req.get_header_value("If-Match");
    std::string ifNoneMatch = req.get_header_value("If-None-Match");
    // get_header_value gives an empty string both for a missing header and for an empty one, so
    // presence is asked for separately.
    bool hasIfMatch = req.has_header("If-Match");
    bool hasIfNoneMatch = req.has_header("If-None-Match");
    // A client must say which version it means to change. Without any tag the update is refused
    // rather than applied blindly over someone else's edit.
    if (!hasIfMatch && !hasIfNoneMatch && !entry.hasEtag) {
        reply(res, 403, "If-Match or If-None-Match header or entry etag attribute required",
            kTextHtml);
        return;
    }
    // A null pointer means that the condition was not given, which differs from one given with an
    // empty value.
    Store::Preconditions given;
    given.ifMatch = hasIfMatch ? &ifMatch : nullptr;
    given.ifNoneMatch = hasIfNoneMatch ? &ifNoneMatch : nullptr;
    given.entryEtag = entry.hasEtag ? &entry.etag : nullptr;
    Album album;
    Store::Result result
        = store_.updateAlbum(tRequest.userId, tRequest.route.albumId, given, entry, album);
    switch (result) {
    case Store::Result::Ok: {
        FeedContext ctx = context(req, https);
        res.set_header("ETag", album.etag);
        reply(res, 200, albumEntryXml(ctx, album), kAtomEntry);
        return;
    }
    // Reads album.version although the update failed, so the store has to fill `album` in this
    // case too. Of several tags, the message shows If-Match first, then If-None-Match, then the
    // entry's own.
    case Store::Result::Mismatch:
        reply(res, 412,
            "Mismatch: etags = ["
                + xmlEscapeText(hasIfMatch ? ifMatch
                        : hasIfNoneMatch   ? ifNoneMatch
                                           : entry.etag)
                + "], version = [" + std::to_string(album.version) + "]",
            kTextHtml);
        return;
    default:
        replyStoreFailure(res, result);
        return;
    }
}

// Every check of the entry and the picture comes before addPhoto, so a rejected upload leaves
// nothing in the store.
void Service::uploadPhoto(
    const httplib::Request &req, httplib::Response &res, const std::string &body, bool https)
{
    MediaType type;
    parseMediaType(req.get_header_value("Content-Type"), type);
    std::vector<MultipartPart> parts;
    std::string error;
    // Dereferenced without a null check: admit has already refused any upload whose Content-Type
    // has no boundary.
    if (!parseMultipart(body, *fieldValue(type.params, "boundary"), parts, error)) {
        reply(res, 400, xmlEscapeText(error), kTextHtml);
        return;
    }
    MediaType entryType, mediaType;
    auto partType = [](const MultipartPart &part, MediaType &out) {
        const std::string *value = fieldValueNoCase(part.headers, "Content-Type");
        return value && parseMediaType(*value, out);
    };
    // The count is tested first, so that the indexing after it stays within the vector. The order
    // is fixed as well: entry, then picture.
    if (parts.size() != 2 || !partType(parts[0], entryType) || !partType(parts[1], mediaType)
        || entryType.type != "application/atom+xml") {
        reply(res, 400, "Expected an Atom entry part followed by a media part.", kTextHtml);
        return;
    }
    AtomEntry entry;
    if (!parseAtomEntry(parts[0].content, entry, error)) {
        reply(res, 400, xmlEscapeText(error), kTextHtml);
        return;
    }
    if (!entryHasKind(entry, "photo")) {
        reply(res, 400, "Entry does not have a kind category for a photo.", kTextHtml);
        return;
    }
    if (entry.title.empty()) {
        reply(res, 400, "Title required.", kTextHtml);
        return;
    }
    if (!checkEntryTexts(res, entry))
        return;
    // The type is worked out from the bytes themselves. The label the client gave is only compared
    // with it, so PNG data sent as image/jpeg is refused.
    ImageInfo info;
    if (!readImageInfo(parts[1].content, info)) {
        reply(res, 400, "Not an image.", kTextHtml);
        return;
    }
    if (mediaType.type != info.mimeType) {
        reply(res, 400,
            "Content-Type " + xmlEscapeText(mediaType.type) + " does not match the picture ("
                + info.mimeType + ").",
            kTextHtml);
        return;
    }
    // The last check before storing: a picture whose type was recognised can still be cut short or
    // damaged further on.
    if (!pictureDecodesWhole(parts[1].content, info)) {
        reply(res, 400, "Image data is incomplete or corrupt.", kTextHtml);
        return;
    }
    Photo photo;
    Album album;
    Store::Result result = store_.addPhoto(tRequest.userId, tRequest.route.albumId, entry.title,
        entry.summary, info, parts[1].content, config_.photoLimit, photo, album);
    switch (result) {
    case Store::Result::Ok: {
        FeedContext ctx = context(req, https);
        std::string url = photoEntryUrl(ctx, photo);
        res.set_header("Location", url);
        res.set_header("Content-Location", url);
        res.set_header("ETag", photo.etag);
        reply(res, 201, photoEntryXml(ctx, album, photo), kAtomEntry);
        return;
    }
    default:
        replyStoreFailure(res, result);
        return;
    }
}

void Service::admin(
    const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader)
{
    // Unknown to anybody without the secret, or calling from elsewhere than this machine.
    bool local = req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
    // An empty secret switches the endpoint off. Without that test, a request lacking the header
    // would match it, since a missing header reads as an empty string. The comparison takes
    // constant time so that its duration does not show how much of a guess was right.
    if (config_.adminSecret.empty() || !local
        || !equalConstantTime(req.get_header_value("X-Albumd-Admin"), config_.adminSecret)) {
        // The same status and text as admit gives for an unknown path.
        refuse(req, res, 404, "Invalid request URI");
        return;
    }
    if (tRequest.route.kind == RouteKind::AdminClear) {
        faults_.clear();
        reply(res, 200, "ok\n", kTextPlain);
        return;
    }
    std::string body;
    if (!readBody(req, res, reader, kMaxEntryBytes, body))
        return;
    Fields form;
    Fault fault;
    std::string error;
    // A form that cannot be decoded stops before parseFault and leaves `error` empty, which
    // selects the general message.
    if (!parseUrlEncoded(body, form) || !parseFault(form, fault, error)) {
        reply(res, 400, error.empty() ? "bad form\n" : error + "\n", kTextPlain);
        return;
    }
    // From now on preRoute can hand this fault to a later request on either listener.
    faults_.add(fault);
    reply(res, 200, "ok\n", kTextPlain);
}

void Service::install(httplib::Server &server, bool https)
{
    // A ceiling for all routes, set to the largest of them. The smaller bound for entries and
    // forms is kept by admit and by the code that reads the body.
    server.set_payload_max_length(kMaxUploadBytes);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_pre_routing_handler(
        [this, https](const httplib::Request &req, httplib::Response &res) {
            return preRoute(req, res, https);
        });
    // A client that waits for "100 Continue" learns of a refusal before it sends the body.
    server.set_expect_100_continue_handler(
        [this, https](const httplib::Request &req, httplib::Response &res) {
            // Runs before the routing handler. After a 100 the request still passes through
            // preRoute, which repeats the checks and sets the state that the handlers use.
            requestHeadRead();
            tRequest = RequestState();
            std::string framing = framingProblem(req);
            if (!framing.empty()) {
                reply(res, 400, framing, kTextHtml, true);
                return 400;
            }
            // Route and user are kept in locals and no fault is taken here; both are left to
            // preRoute, so a fault is not used up twice by one request.
            Route route = parseRoute(req.path);
            Refusal refusal;
            std::string userId;
            // Admin requests are waved through, because their secret and address are checked in
            // admin.
            if (route.kind == RouteKind::AdminFaults || route.kind == RouteKind::AdminClear
                || admit(req, route, https, refusal, userId))
                return 100;
            refuse(req, res, refusal);
            // Any status other than 100 makes httplib send the prepared reply instead of asking
            // for the body.
            return refusal.status;
        });
    // The pattern matches every path: parseRoute does the routing, and preRoute has already turned
    // unknown paths away.
    server.Get(".*", [this, https](const httplib::Request &req, httplib::Response &res) {
        handleGet(req, res, https);
    });
    // The form with a content reader leaves the body on the socket until a handler asks for it.
    // This is what allows a refusal before reading and a cut or stall in the middle.
    auto body = [this, https](const httplib::Request &req, httplib::Response &res,
                    const httplib::ContentReader &reader) { handleBody(req, res, reader, https); };
    server.Post(".*", body);
    server.Put(".*", body);
}

// ---- Start and stop ----------------------------------------------------------------------------

bool bindPort(httplib::Server &server, int wanted, int &port)
{
    // Port 0 asks the system for a free port, and `port` reports the one chosen. httplib gives a
    // negative number on failure. Both branches bind to loopback only, so other machines cannot
    // connect.
    if (wanted == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        return port > 0;
    }
    port = wanted;
    return server.bind_to_port("127.0.0.1", wanted);
}

// A pipe whose reading end becomes readable, for good, when the service stops: every wait of
// every connection watches it.
struct StopPipe {
    int fds[2] = {-1, -1};
    StopPipe()
    {
        // With O_CLOEXEC a program started from this process does not inherit the ends. Two values
        // of -1 mark failure, which runServer tests and the destructor skips.
        if (pipe2(fds, O_CLOEXEC) != 0)
            fds[0] = fds[1] = -1;
    }
    ~StopPipe()
    {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    void trip()
    {
        // The byte must stay unread: as long as it is in the pipe, every poll on the reading end
        // reports it at once.
        char byte = 1;
        while (write(fds[1], &byte, 1) < 0 && errno == EINTR) { }
    }
};

} // namespace

int runServer(const ServerConfig &config)
{
    AccountBook accounts;
    std::string error;
    if (!accounts.load(config.accountsFile, error)) {
        fprintf(stderr, "albumd: %s\n", error.c_str());
        return 1;
    }
    Store store;
    if (!store.open(config.dataDir, error)) {
        fprintf(stderr, "albumd: %s\n", error.c_str());
        return 1;
    }
    StopPipe stop;
    if (stop.fds[0] < 0) {
        fprintf(stderr, "albumd: cannot make a pipe\n");
        return 1;
    }
    // Stop requests are taken by sigwait below; the servers' threads inherit the mask.
    sigset_t stopSignals;
    // The same set serves twice: first to block the two signals, later to wait for them.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before any thread is started. In a thread without this mask, a SIGTERM would take
    // its default action and end the process without an orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection that the client has closed then fails with an error instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);

    ConnectionLimits limits;
    limits.handshakeMs = config.headTimeoutMs;
    limits.headMs = config.headTimeoutMs;
    limits.requestMs = config.requestTimeoutMs;
    limits.idleMs = static_cast<int>(kKeepAliveSeconds * 1000);
    // Only lent to the servers. `stop` is declared before them and so closes its ends after they
    // are gone.
    limits.stopFd = stop.fds[0];
    limits.workers = config.workers;
    TlsServer tls(config.certFile.c_str(), config.keyFile.c_str(), limits);
    if (!tls.is_valid()) {
        fprintf(stderr, "albumd: cannot use the certificate %s with the key %s\n",
            config.certFile.c_str(), config.keyFile.c_str());
        return 1;
    }
    SSL_CTX_set_min_proto_version(tls.ssl_context(), TLS1_2_VERSION);
    PlainServer plain(limits);
    // A negative port turns the plain listener off, while 0 means any free port. The object exists
    // either way but gets no handlers and no thread when off.
    bool withPlain = config.httpPort >= 0;
    Service service(config, accounts, store);
    service.install(tls, true);
    if (withPlain)
        service.install(plain, false);
    int httpsPort = 0, httpPort = 0;
    // Both ports are bound before any thread starts, so a port in use is reported by the exit
    // status and the line printed below names ports that are already taken.
    if (!bindPort(tls, config.httpsPort, httpsPort)
        || (withPlain && !bindPort(plain, config.httpPort, httpPort))) {
        fprintf(stderr, "albumd: cannot listen on the ports asked for\n");
        return 1;
    }
    if (withPlain)
        printf("albumd https=%d http=%d\n", httpsPort, httpPort);
    else
        printf("albumd https=%d\n", httpsPort);
    // Output to a pipe or file is buffered, so a program waiting for this line to learn the ports
    // would not see it without the flush.
    fflush(stdout);

    // A listener that ends on its own ends the service too.
    std::vector<httplib::Server *> servers = {&tls};
    if (withPlain)
        servers.push_back(&plain);
    // Starts at the full count, before the threads run, so the stop loop cannot see zero while a
    // listener is still about to start.
    std::atomic<int> listening {static_cast<int>(servers.size())};
    auto listen = [&listening](httplib::Server *server) {
        // Blocks for as long as the server runs. On failure the process signals itself, and the
        // sigwait below takes that like any other stop request.
        if (!server->listen_after_bind())
            kill(getpid(), SIGTERM);
        listening--;
    };
    std::vector<std::thread> threads;
    for (httplib::Server *server : servers)
        threads.emplace_back(listen, server);
    int signalNumber = 0;
    // Both signals are blocked, so one that arrived during the start is still pending and is
    // returned here at once.
    sigwait(&stopSignals, &signalNumber);
    {
        // Changing the flag under the mutex means that a thread which has just tested it cannot go
        // to sleep after the notification has passed.
        std::lock_guard<std::mutex> lock(gStopMutex);
        gStopping = true;
    }
    // Two kinds of wait have to end: this one wakes the injected pauses, and the pipe wakes the
    // waits on connections.
    gStopChanged.notify_all();
    stop.trip();
    // A stop that comes before a listener has started would be lost: stop each server once it
    // runs, until every listener is done.
    std::vector<bool> stopped(servers.size(), false);
    while (listening > 0) {
        for (size_t i = 0; i < servers.size(); i++) {
            // A listener that failed never counts as running and is not stopped, but it still
            // lowers `listening`, so the loop ends.
            if (!stopped[i] && servers[i]->is_running()) {
                servers[i]->stop();
                stopped[i] = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The threads use `listening` and the servers, which are locals of this function, so they must
    // be finished before it returns. Destroying a thread that was not joined would also terminate
    // the process.
    for (std::thread &t : threads)
        t.join();
    return 0;
}

} // namespace albumd
