// albumd: the local web-album service. This header is the interface of the albumd_core library
// that main.cpp, the tests and the fuzz targets link: the parsers of outside input, the account
// file, the album store, the fault table and the server itself.
//
// albumd shares no code with the client (service/, imagelib/, views/, app/): it is the peer the
// client's tests talk to, so a fault in one cannot hide the same fault in the other.
//
// Sections: hex text and random values; forms and header fields; multipart bodies; Atom entries;
// pictures; routes; Atom output; accounts; tokens; album store; faults; server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace albumd {

// ---- Hex text and random values (OpenSSL RAND_bytes) ------------------------------------------

// Bytes as lower-case hex.
std::string hexEncode(std::string_view raw);
// The value of a hex digit of either case, or -1.
int hexDigit(char c);
// Hex text (either case) back to bytes; false, with `out` empty, for an odd length or a non-digit.
bool hexDecode(std::string_view hex, std::string &out);

// `bytes` random bytes as lower-case hex; empty when the generator fails.
std::string randomHex(size_t bytes);
// A decimal number of `digits` digits whose first digit is not 0 (ids like the service's);
// empty when the generator fails.
std::string randomDecimal(size_t digits);
// An entity tag in the service's shape: eight characters in double quotes; empty on failure.
std::string randomEtag();

// ---- Forms and header fields -------------------------------------------------------------------

using Fields = std::vector<std::pair<std::string, std::string>>;

// Decodes an application/x-www-form-urlencoded body ("+" is a blank, %XX a byte). False when an
// escape is broken; `fields` then holds what came before it.
bool parseUrlEncoded(std::string_view body, Fields &fields);
// The first value of `name` (compared exactly), or NULL.
const std::string *fieldValue(const Fields &fields, std::string_view name);
// The first value of `name` compared without ASCII case, or NULL (for header and parameter names).
const std::string *fieldValueNoCase(const Fields &fields, std::string_view name);

// A media type: `type` is "type/subtype" in lower case; parameter names are lower case, values
// unquoted. False when the value is not "token/token *(; token=(token|quoted-string))".
struct MediaType {
    std::string type;
    Fields params;
};
bool parseMediaType(std::string_view value, MediaType &out);

// Reads "GoogleLogin auth=TOKEN" (scheme and key without case, the token optionally quoted).
// False for another scheme or an empty token.
bool parseGoogleLoginAuth(std::string_view header, std::string &token);

// The items of a comma-separated header value ("a, b,c"), each without its blanks; an empty
// item stays, empty.
std::vector<std::string_view> headerListItems(std::string_view value);

// True when an If-Match value ("*", or a comma-separated list of entity tags) names `current`.
// Weak tags (W/"...") never match: an update needs the strong comparison.
bool ifMatchAccepts(std::string_view ifMatch, std::string_view current);
// True when an If-None-Match value ("*", or a list of entity tags) names `current`, so that the
// request's precondition fails. Weak tags match by the weak comparison, as RFC 7232 has it.
bool ifNoneMatchNames(std::string_view ifNoneMatch, std::string_view current);

// True when `a` and `b` are equal, in time independent of where they differ.
bool equalConstantTime(std::string_view a, std::string_view b);

// ---- Multipart bodies (RFC 2046) ---------------------------------------------------------------

struct MultipartPart {
    Fields headers;           // in order, names as sent
    std::string_view content; // points into the parsed body
};

// Splits a multipart body at `boundary`. Line breaks may be CR LF or a bare LF. The line break in
// front of each delimiter belongs to the delimiter (RFC 2046). When that is a bare LF, one
// further LF there (the empty line our client writes before each delimiter) is framing too. So a
// part's content is exactly the bytes the sender put between its header block and the framing,
// in both forms, whatever line breaks the content itself ends with. False, with a reason in
// `error`, for a body without a closing delimiter, a part without a header block end, more than
// 16 parts or an invalid boundary.
bool parseMultipart(std::string_view body, std::string_view boundary,
    std::vector<MultipartPart> &parts, std::string &error);

// ---- Atom entries ------------------------------------------------------------------------------

inline constexpr const char *kAtomNs = "http://www.w3.org/2005/Atom";
inline constexpr const char *kAppNs = "http://www.w3.org/2007/app";
inline constexpr const char *kGphotoNs = "http://schemas.google.com/photos/2007";
inline constexpr const char *kMediaNs = "http://search.yahoo.com/mrss/";
inline constexpr const char *kGdNs = "http://schemas.google.com/g/2005";
inline constexpr const char *kExifNs = "http://schemas.google.com/photos/exif/2007";
inline constexpr const char *kOpenSearchNs = "http://a9.com/-/spec/opensearch/1.1/";
inline constexpr const char *kKindScheme = "http://schemas.google.com/g/2005#kind";

struct AtomEntry {
    bool hasTitle = false;
    std::string title;
    bool hasSummary = false;
    std::string summary;
    bool hasAccess = false;
    std::string access; // gphoto:access
    bool hasEtag = false;
    std::string etag;               // the root's gd:etag, unescaped
    std::vector<std::string> kinds; // terms of the categories in the kind scheme
};

// Reads an Atom entry with namespaces resolved (the prefixes are the sender's choice). Only the
// root's direct children count. False, with a reason, when the text is not well-formed XML in
// UTF-8, holds a document type declaration, nests deeper than 64 levels or its root is not an Atom
// entry.
bool parseAtomEntry(std::string_view xml, AtomEntry &entry, std::string &error);
// True when the entry carries the kind category of `kind` ("album" or "photo").
bool entryHasKind(const AtomEntry &entry, std::string_view kind);

// ---- Pictures ----------------------------------------------------------------------------------

struct ImageInfo {
    std::string mimeType; // "image/jpeg", "image/png" or "image/gif"
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasExifTime = false;
    int64_t exifTimeMs = 0; // DateTimeOriginal, counted as UTC, in milliseconds since 1970
};

// True when the picture that `info` describes (read by readImageInfo) decodes whole, to that size,
// with its decoder (libjpeg, libpng, giflib): false for data that is cut, corrupt or of another
// size, and for sides over 65535. Bytes after the picture's end are not looked at. Any thread.
bool pictureDecodesWhole(std::string_view data, const ImageInfo &info);
// Reads the type and size of a JPEG, PNG or GIF, and a JPEG's Exif DateTimeOriginal, from the
// headers only; every read is bounded by `data`. False when the bytes are none of these pictures
// or their size is missing or zero. A broken Exif block only leaves the time out.
bool readImageInfo(std::string_view data, ImageInfo &info);
// "YYYY:MM:DD HH:MM:SS" (the Exif form; a camera's local time, counted as UTC) to milliseconds
// since 1970. False for another form or a value out of range (also the "0000:00:00" of cameras
// without a clock).
bool parseExifDateTime(std::string_view text, int64_t &ms);

// ---- Routes ------------------------------------------------------------------------------------

enum class RouteKind {
    NotFound,
    Login,       // /accounts/ClientLogin
    UserFeed,    // /data/feed/api/user/U            GET: album feed, POST: create an album
    AlbumEntry,  // /data/entry/api/user/U/albumid/A  GET: the entry, PUT: update it
    AlbumFeed,   // /data/feed/api/user/U/albumid/A   GET: photo feed, POST: upload a photo
    PhotoEntry,  // /data/entry/api/user/U/albumid/A/photoid/P
    PhotoMedia,  // /data/media/api/user/U/albumid/A/photoid/P: the picture's bytes
    AdminFaults, // /admin/faults        POST: add a fault
    AdminClear,  // /admin/faults/clear  POST: remove all faults
};

struct Route {
    RouteKind kind = RouteKind::NotFound;
    std::string user; // "default" or a user id
    std::string albumId;
    std::string photoId;
};

// Maps a request path (without its query) to a route. Ids are 1 to 32 characters of
// [A-Za-z0-9_-], the user "default" or such an id; anything else is NotFound.
Route parseRoute(std::string_view path);

// ---- Atom output -------------------------------------------------------------------------------

// Text escaped for XML content, and for an attribute value in single quotes. Characters XML 1.0
// cannot carry are left out.
std::string xmlEscapeText(std::string_view text);
std::string xmlEscapeAttr(std::string_view text);
// Milliseconds since 1970 as "2012-09-01T14:25:36.447Z".
std::string isoTime(int64_t ms);
// The current time in milliseconds since 1970.
int64_t nowMs();

// ---- Accounts ----------------------------------------------------------------------------------

// One account of the accounts file: a line "user:userid:pbkdf2-sha256:iterations:salt:hash" (salt
// and hash in hex). The password itself is never stored.
struct Account {
    std::string user;
    std::string userId; // the numeric id the service's links carry
    uint32_t iterations = 0;
    std::string salt; // raw bytes
    std::string hash; // raw bytes, 32
};

inline constexpr uint32_t kPbkdf2Iterations = 600000;

// Parses one line of the file; false when it is not an account line.
bool parseAccountLine(std::string_view line, Account &account);
std::string formatAccountLine(const Account &account);
// Reads the whole file; false with a reason when it cannot be read or a line is broken.
bool loadAccounts(const std::string &path, std::vector<Account> &accounts, std::string &error);
// Adds the user, or gives an existing one a new password (keeping its id), with a fresh salt, and
// rewrites the file atomically with mode 0600. User names are 1 to 254 printable ASCII characters
// without ':' and blanks; passwords are not empty.
bool addAccount(const std::string &path, const std::string &user, const std::string &password,
    std::string &error);
// The account whose user and password match, or NULL. Runs the key derivation also for unknown
// users and compares in constant time, so the answer time tells nothing.
const Account *verifyAccount(
    const std::vector<Account> &accounts, std::string_view user, std::string_view password);

// The accounts file as the service sees it: read again when it has changed (an
// "albumd --add-account" while the service runs), so that new accounts and passwords count at
// once. Safe from any thread.
class AccountBook {
public:
    // Reads the file; false with a reason when it cannot be read or a line is broken.
    bool load(const std::string &path, std::string &error);
    // The accounts as of now. The file is read again when its inode, size or time changed; when
    // it is broken then, the accounts read before stay (with a line on standard error).
    std::shared_ptr<const std::vector<Account>> current();

private:
    struct Stamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const Stamp &o) const
        {
            return device == o.device && inode == o.inode && size == o.size
                && modifiedNs == o.modifiedNs;
        }
    };
    bool stampOf(Stamp &out) const;

    std::mutex mutex_;
    std::string path_;
    Stamp stamp_;
    std::shared_ptr<const std::vector<Account>> accounts_;
};

// ---- Tokens ------------------------------------------------------------------------------------

// The log-in tokens handed out, in memory only (a restart logs everybody out). Tokens are kept as
// their SHA-256 digests, so a lookup compares no secret. Safe from any thread.
class TokenTable {
public:
    // A fresh token for the user and service; empty when the generator fails.
    std::string issue(const std::string &userId, const std::string &service);
    // The user id of a token issued for `service`, or empty.
    std::string lookup(std::string_view token, std::string_view service) const;

private:
    struct Grant {
        std::string userId;
        std::string service;
        uint64_t serial;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Grant> grants_; // by digest
    uint64_t serial_ = 0;
};

// ---- Album store -------------------------------------------------------------------------------

struct Album {
    std::string id;
    std::string title;
    std::string summary;
    std::string access;    // "public", "private" or "protected"
    std::string etag;      // with its double quotes
    int64_t published = 0; // ms since 1970
    int64_t updated = 0;
    uint64_t version = 1;
    uint64_t seq = 0; // creation order
    uint32_t numPhotos = 0;
    uint64_t bytesUsed = 0;
};

struct Photo {
    std::string id;
    std::string albumId;
    std::string title; // the file name the client gave
    std::string summary;
    std::string mimeType;
    std::string etag;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t size = 0;
    bool hasExifTime = false;
    int64_t exifTimeMs = 0;
    int64_t published = 0;
    uint64_t seq = 0; // upload order within the album
};

// Albums and photos of every user, in memory and on disk below one folder:
//   DIR/users/USERID/albums/ALBUMID/album.meta
//   DIR/users/USERID/albums/ALBUMID/photos/NNNNNN-PHOTOID.meta and NNNNNN-PHOTOID.jpg|png|gif
// (NNNNNN: the upload order). Every file is written to a temporary name and renamed into place,
// the picture before its .meta, so a photo exists only when both are whole; leftovers of an
// interrupted write are removed when the store opens. Safe from any thread.
class Store {
public:
    enum class Result { Ok, NotFound, Mismatch, LimitReached, IoError };

    // Loads everything below `dir` (made when missing). A broken record (an album record that
    // cannot be read, a photo whose record is broken or whose picture is missing or of another
    // size) is moved to the same place below DIR/set-aside, with a line on standard error, and
    // the rest is served. False with a reason when the folder cannot be read.
    bool open(const std::string &dir, std::string &error);

    std::vector<Album> albums(const std::string &userId) const;
    bool album(const std::string &userId, const std::string &albumId, Album &out) const;
    // Creates an album with a fresh id and entity tag and no photos. LimitReached when the user
    // already has `limit` albums.
    Result createAlbum(const std::string &userId, const std::string &title,
        const std::string &summary, const std::string &access, Album &out,
        uint32_t limit = UINT32_MAX);
    // What an update names as the album's current state; NULL where it says nothing.
    struct Preconditions {
        const std::string *ifMatch = nullptr;
        const std::string *ifNoneMatch = nullptr;
        const std::string *entryEtag = nullptr; // the entry's gd:etag
    };
    // Applies the fields the entry carries (title, summary, access) when the preconditions accept
    // the album's current entity tag: `ifMatch` must name it when sent, `ifNoneMatch` must not;
    // without either header the entry's tag must be the current one. Mismatch otherwise (the
    // caller refuses a request with no precondition at all).
    Result updateAlbum(const std::string &userId, const std::string &albumId,
        const Preconditions &given, const AtomEntry &changes, Album &out);
    // Stores a picture as sent. LimitReached when the album already holds `limit` photos.
    Result addPhoto(const std::string &userId, const std::string &albumId, const std::string &title,
        const std::string &summary, const ImageInfo &info, std::string_view bytes, uint32_t limit,
        Photo &out, Album &albumOut);
    std::vector<Photo> photos(const std::string &userId, const std::string &albumId) const;
    bool photo(const std::string &userId, const std::string &albumId, const std::string &photoId,
        Photo &out) const;
    // The stored bytes of a photo; false when it is missing or unreadable.
    bool photoBytes(const std::string &userId, const std::string &albumId,
        const std::string &photoId, std::string &bytes) const;

private:
    struct AlbumRecord {
        Album album;
        std::vector<Photo> photos;
    };
    using UserAlbums = std::map<std::string, AlbumRecord>; // by album id

    std::string albumDir(const std::string &userId, const std::string &albumId) const;
    std::string photoBase(const std::string &userId, const Photo &photo) const;
    bool writeAlbum(const std::string &userId, const Album &album) const;
    bool loadUser(const std::string &userId, std::string &error);
    void loadAlbum(const std::string &userId, const std::string &albumDir);
    AlbumRecord *find(const std::string &userId, const std::string &albumId);
    const AlbumRecord *find(const std::string &userId, const std::string &albumId) const;

    mutable std::mutex mutex_;
    std::string dir_;
    std::map<std::string, UserAlbums> users_;
    uint64_t nextSeq_ = 1;
};

// ---- Faults ------------------------------------------------------------------------------------

// Faults a test asks for through the admin endpoint, each for the next `count` requests whose
// path starts with `prefix`.
enum class FaultKind {
    Delay,     // wait `ms` before handling the request
    Status,    // answer `status` (400..599) without handling the request
    Cut,       // drop the connection halfway through the request body, or the reply body
    Malformed, // handle the request, but send only the first half of the reply body
    Stall,     // pause `ms` halfway through the request body, or the reply body
};

struct Fault {
    FaultKind kind = FaultKind::Delay;
    std::string prefix;
    uint32_t count = 1;
    uint32_t ms = 0;
    int status = 500;
};

// Reads a fault from the admin form (kind=delay|status|cut|malformed|stall, prefix, count, ms,
// status). False with a reason for an unknown kind or a value out of range.
bool parseFault(const Fields &form, Fault &fault, std::string &error);

class FaultTable {
public:
    void add(const Fault &fault);
    void clear();
    // Takes one use of the first fault matching `path`; false when none matches.
    bool take(std::string_view path, Fault &fault);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

// ---- Server ------------------------------------------------------------------------------------

struct ServerConfig {
    std::string dataDir;
    std::string certFile;
    std::string keyFile;
    std::string accountsFile;
    std::string adminSecret; // empty: no admin endpoint
    int httpsPort = 0;
    int httpPort = -1;          // -1: no plain HTTP at all
    uint32_t photoLimit = 1000; // photos per album
    uint32_t albumLimit = 1000; // albums per account
    // How long a request may take from its first byte to the end of its headers, and to the end
    // of its body (a TLS handshake has the first bound too); a connection past them is dropped.
    int headTimeoutMs = 10000;
    int requestTimeoutMs = 120000;
    size_t workers = 0; // threads per port; 0: cpp-httplib's default
};

inline constexpr size_t kMaxUploadBytes = 64u << 20;
// Bounds of the texts an entry may carry, in characters (as the real service bounds them): a
// feed of every album stays a few megabytes at most.
inline constexpr size_t kMaxTitleChars = 255;
inline constexpr size_t kMaxSummaryChars = 1000;
// How long a kept-alive connection may lie idle before the service drops it.
inline constexpr time_t kKeepAliveSeconds = 5;
inline constexpr size_t kMaxEntryBytes = 1u << 20;

// Serves until SIGTERM or SIGINT: binds the HTTPS port (and the plain HTTP port when one is
// asked for) on 127.0.0.1, prints "albumd https=<port>" (with " http=<port>" when there is one)
// as the first line of standard output, and returns 0 after a clean stop, 1 (with a message on
// standard error) when it cannot start. Main thread only.
int runServer(const ServerConfig &config);

} // namespace albumd
