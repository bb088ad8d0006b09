// Albums and web service: the entity model of groups, albums and photos, the storage-file reader,
// the growable byte buffer, the one service context with its per-task libcurl handle and leveled
// log, and the requests to the web-album service.
//
// Sections: entities, storage file, byte buffer, service context and requests, log-in and album
// feed, album creation and update, photo preparation and upload, duplicate filter, character
// conversions.
//
// Memory: every record and text these functions return comes from malloc; texts are freed by
// the caller with free(), records by the functions named for them. Functions fail by returning 0,
// FALSE or NULL; none throws.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/exec/exec.h"
#include "platform/exec/lists.h"
#include "platform/intuition/intuition.h"

// libcurl's own declarations, so that callers need not see curl.h.
typedef void CURL;
struct curl_slist;

struct XmlElement; // service/xmltree.h

// ---- Entities --------------------------------------------------------------------------------

enum : UBYTE {
    ENTITY_PHOTO = 2,
    ENTITY_ALBUM = 3,
    ENTITY_GROUP = 4,
    ENTITY_ROOT = 5,
    ENTITY_VALUE = 6 // carries one LONG in value
};

enum : UWORD {
    ENTITY_HAS_DIRECTORY = 0x2, // an album with a local directory
    ENTITY_DRAWER = 0x4         // a photo entry that stands for a drawer in a browser
};

enum : ULONG {
    ENTITY_ATTR_NAME = 1,
    ENTITY_ATTR_COMMENT = 2,
    ENTITY_ATTR_LOCATION = 3, // photos only
    ENTITY_ATTR_DIRECTORY = 4 // albums only, and only for setting
};

// One record serves every type, so that all callers reach a field the same way
// (entity->name); each type uses the fields its section names. Strings are heap strings owned by
// the entity, NULL when unset. Lists are exec lists of entities linked by their node.
struct Entity {
    struct Node node; // ln_Name: a service album's label "title (date)", else NULL
    UBYTE entityType;
    UBYTE attached; // 1 while entityAttach has linked it into its parent
    UWORD flags;
    APTR object; // the MUI object that shows the entity (a photo's tile)

    // Photo, album and group.
    STRPTR name;    // photo: file name; album: title (local character set); group: name
    STRPTR comment; // photo: description sent with the upload; album: description

    // Photo.
    STRPTR location; // full path of the file
    LONG fileDate;   // modification time, seconds since 1970; 0 until read
    LONG exifDate;   // Exif date as seconds since 1970 (camera time counted as UTC); 0 until set
    LONG signature;  // cached hash of location and fileDate; 0 until computed
    LONG selected;   // non-zero: marked for upload (a single aligned word; see the upload job)

    // Album.
    struct MinList photos;
    LONG photoCount;
    STRPTR directory; // local directory of a storage album
    STRPTR albumId;   // the service's album id
    STRPTR selfLink;  // URL of the album's entry
    STRPTR editLink;  // URL that takes the album's update
    STRPTR published; // publication date as received: "yyyy-mm-dd"
    LONG isPrivate;   // 1 when the service marks the album private

    // Group.
    struct MinList albums;
    LONG albumCount;

    // Root.
    struct MinList groups;

    // ENTITY_VALUE.
    LONG value;
};

// Constructors: a zeroed record of that type with its lists empty; NULL when memory runs out.
// Any task.
struct Entity *entityNewRoot(void);
struct Entity *entityNewGroup(void);
struct Entity *entityNewAlbum(void);
struct Entity *entityNewPhoto(void);
struct Entity *entityNewValue(LONG value);

// Links child at the tail of the parent's list when the pair fits (photo in album, album in
// group, group in root) and child is not attached; a parent of another type prints "unknown
// entity type:%d\n". NULL arguments do nothing. The task that owns the lists.
void entityAttach(struct Entity *parent, struct Entity *child);

// Unlinks an attached child; parent may be NULL except for photos ("can not detach photo from
// null parent\n"). Counts of the parent follow. The task that owns the lists.
void entityDetach(struct Entity *parent, struct Entity *child);

// The string field a selector names for the entity's type; NULL for a NULL entity or where the
// type has none (ENTITY_ATTR_DIRECTORY always reads NULL). Any task.
STRPTR entityGetAttr(struct Entity *entity, ULONG selector);

// Replaces that string field with a heap copy of text (never NULL); nothing where the type has
// no such field, for a NULL entity, or when memory runs out (the old value stays).
void entitySetAttr(struct Entity *entity, ULONG selector, CONST_STRPTR text);

// Frees a photo, album, group or value entity with its strings and children; NULL is ignored,
// a root is left alone (it lives until the end; free() releases it once its groups are gone).
// An attached entity is reported with "entry still attached. type:%d!\n" and unlinked first.
void entityFree(struct Entity *entity);

// The entity at a zero-based position of the list; NULL when the list is shorter or the index
// is negative. Any task that may read the list.
struct Entity *entityNth(struct MinList *list, LONG index);

// Takes the entities off the list (only those whose object is NULL when onlyWithoutObject) into
// a new NULL-terminated array freed with free(); they are no longer attached, and a parent's
// count is the caller's to mend. NULL when memory runs out (the list is unchanged).
struct Entity **entityListToArray(struct MinList *list, BOOL onlyWithoutObject);

// A hash of the photo's location and file date (HashStringNoCaseByte), computed once and
// cached in signature; 0 for NULL. Any task.
LONG entityPhotoSignature(struct Entity *photo);

// The photo's file modification time in seconds since 1970, read once and cached in fileDate;
// 0 for NULL or a file that cannot be examined (tried again next time). Any task.
LONG entityPhotoFileDate(struct Entity *photo);

// Seconds since 1970 of an Exif date "yyyy:mm:dd hh:mm:ss", the camera's time counted as UTC;
// 0 when the text does not hold six numbers. Any task.
LONG serviceParseExifTime(CONST_STRPTR text);

// ---- Storage file ----------------------------------------------------------------------------

// A storage file being read: the dos file and its current line, split into keyword and value.
enum { STORAGE_LINE_SIZE = 1024 };
struct StorageFile {
    BPTR file;
    char line[STORAGE_LINE_SIZE]; // one read: at most 1,023 characters, newline removed
    STRPTR keyword;               // the line's first word (a NUL-terminated copy), NULL if none
    STRPTR value;                 // the rest after the keyword and one more character
    char keywordBuffer[STORAGE_LINE_SIZE];
};

// Reads the storage file at path (a dos path) into root (made when NULL). NULL when the file
// cannot be opened; the caller's root (NULL when none was given) when its header is not
// "LXST" then "1". GUI task, at start-up.
struct Entity *storageLoad(struct Entity *root, CONST_STRPTR path);

// As storageLoad on a file open for reading.
struct Entity *storageReadFile(struct Entity *root, BPTR file);

// Reads the next line that is not a comment into storage: 0 at the end of the file, else 1.
LONG storageReadLine(struct StorageFile *storage);

// Read a block after its opening line; the entity when the block is valid, else NULL.
struct Entity *storageReadGroup(struct StorageFile *storage);
struct Entity *storageReadAlbum(struct StorageFile *storage);
struct Entity *storageReadPhoto(struct StorageFile *storage);

// Turns the ASCII letters a to z of word into capitals, in place.
void storageUpperKeyword(STRPTR word);

// ---- Byte buffer -----------------------------------------------------------------------------

// Growable bytes; whenever data is set, data[length] is a NUL byte. Owned by whoever made it.
struct ByteBuffer {
    ULONG length;
    ULONG capacity; // the data block holds capacity + 1 bytes
    char *data;     // NULL exactly when nothing is allocated
    ULONG readPos;  // bytes handed out by serviceReadCallback
};

enum : ULONG { BUFFER_GROWTH = 0x10000 }; // a buffer grows by at least this much

// A new empty buffer, or NULL. Any task; one task uses a buffer at a time.
struct ByteBuffer *bufferNew(void);
void bufferFree(struct ByteBuffer *buffer); // NULL is ignored
// Frees the data; length and capacity 0, readPos kept. NULL is ignored.
void bufferClear(struct ByteBuffer *buffer);
// Clears, then allocates room for n bytes (capacity n, an empty text); FALSE (and cleared) when
// memory runs out.
BOOL bufferReserve(struct ByteBuffer *buffer, ULONG n);
// Appends n bytes (growing by at least BUFFER_GROWTH and at least doubling the capacity); 1, or
// 0 for a NULL buffer or no memory (the buffer unchanged). Zero bytes to a buffer without data
// change nothing and give 1.
LONG bufferAppend(struct ByteBuffer *buffer, const void *bytes, ULONG n);
LONG bufferAppendString(struct ByteBuffer *buffer, CONST_STRPTR text);

// ---- Service context and requests ------------------------------------------------------------

// The program's one service context, made by main (zeroed, albums a new list, response from
// bufferNew) and never freed. The handle belongs to ownerTask; response, albums and the status
// are touched only by the task running a request.
struct ServiceContext {
    CURL *curl;
    struct Task *ownerTask;
    struct ByteBuffer *response; // body of the last reply
    STRPTR authToken;            // the log-in token, sent with every later request
    // The account of the last successful log-in, kept in memory only so that a request whose
    // token the service no longer knows can log in again; never logged or written anywhere.
    // Cleared by serviceForgetAccount.
    STRPTR loginUser;
    STRPTR loginPassword;
    struct MinList albums;      // the service's albums in the order received
    CONST_STRPTR statusMessage; // message of the last preparation or upload failure
    LONG statusCode;            // 1: picture not decoded or scaled; 2: see statusMessage
    // Written by the transfer's task, read by the GUI's timer, both as a relaxed atomic word
    // (__atomic_store_n, __atomic_load_n).
    LONG uploadPercent;
    LONG debugLevel; // 0 quiet, 1 "-debug", 2 "-fulldebug"
    // A word that ends the running transfer once it reads non-zero (the network process's kill
    // word, so that a stalled upload does not hold up the program's end); NULL for none. Set
    // and cleared by the task that holds the handle, around its requests.
    const std::atomic<ULONG> *cancel;
};

enum { SERVICE_ERROR_SIZE = 1024 }; // the error-text area given to libcurl
// The most a reply may carry: far above any real feed or entry. A longer reply fails its request.
enum : ULONG { SERVICE_REPLY_LIMIT = 64u << 20 };

// The two endpoints: bases taken from the settings KORVANEST_LOGIN_URL and KORVANEST_FEED_URL
// (scheme, host and port; HTTPS unless the setting names "http://"). Unset, both are the local
// album service that scripts/run.sh starts (which uses the same port).
enum { SERVICE_LOGIN_ENDPOINT = 0, SERVICE_FEED_ENDPOINT = 1 };
#define SERVICE_DEFAULT_BASE "https://127.0.0.1:18443"

// The endpoint's base followed by path, as a new heap text; NULL when memory runs out.
STRPTR serviceEndpointUrl(LONG endpoint, CONST_STRPTR path);

// Time limits of every transfer: one whose connection (with its TLS handshake) is not made
// within connectSeconds fails, and so does one that moves less than a byte a second for
// stallSeconds; the failure is the request's like any other. The defaults below hold until this
// is called (tests set short limits). Any task; it governs the requests set up after it.
enum { SERVICE_CONNECT_SECONDS = 30, SERVICE_STALL_SECONDS = 60 };
void serviceSetTimeLimits(LONG connectSeconds, LONG stallSeconds);

// printf into a new heap text (never cut short); NULL when memory runs out. Any task.
STRPTR serviceFormat(CONST_STRPTR format, ...) __attribute__((format(printf, 1, 2)));

// libcurl callbacks. Write: appends to context->response, taking all size * count bytes (also
// when memory runs out), but none of a chunk that would take the reply past SERVICE_REPLY_LIMIT,
// which ends the transfer with CURLE_WRITE_ERROR.
// Read: hands out the buffer's bytes from readPos on. Progress: uploadPercent = upload now × 100
// ÷ upload total (truncated; unchanged while the total is 0); returns 0, or 1 (the transfer
// fails) once the context's cancel word reads non-zero.
size_t serviceWriteCallback(char *bytes, size_t size, size_t count, void *context);
size_t serviceReadCallback(char *destination, size_t size, size_t count, void *buffer);
int serviceProgressCallback(
    void *context, double downloadTotal, double downloadNow, double uploadTotal, double uploadNow);

// The request headers: "Authorization: GoogleLogin auth=<token>", "Content-Type: <type>" (only
// when contentType is given), "GData-Version: 2". NULL when memory runs out. Freed with
// serviceFreeHeaders, which also takes them off the context's handle.
struct curl_slist *serviceMakeHeaders(struct ServiceContext *context, CONST_STRPTR contentType);
void serviceFreeHeaders(struct ServiceContext *context, struct curl_slist *headers);

// Makes the calling task's handle when there is none, with the base options; TRUE when the
// calling task holds a ready handle. FALSE after printing "Error: wrong task for network
// connection!\n" when another task holds it, or when libcurl cannot make one.
BOOL serviceAcquireHandle(struct ServiceContext *context);

// Frees the calling task's handle and libcurl's global state; TRUE, also without a handle.
// FALSE with the wrong-task message when another task holds it.
BOOL serviceReleaseHandle(struct ServiceContext *context);

// Puts the held handle back to its base options, so that nothing an earlier request set stays
// in force; every request calls it after serviceAcquireHandle. The owning task.
void serviceResetHandle(struct ServiceContext *context);

// TRUE when the last transfer on the handle got a 2xx status; otherwise logs errorFormat at
// level 1 with the text "HTTP <n>" followed by a blank and the first line of the reply (at most
// 120 characters, control characters as '?') when it has one, and gives FALSE. The owning task.
BOOL serviceReplyOk(struct ServiceContext *context, CONST_STRPTR errorFormat);

void serviceSetStatus(struct ServiceContext *context, LONG code, CONST_STRPTR message);
void serviceSetDebugLevel(struct ServiceContext *context, LONG level); // NULL is ignored

// Prints "[LOG]:" and the formatted entry (at most 65,535 bytes) on standard output when level
// is at most the context's debugLevel; the token never appears (it is masked). Any task.
void serviceLog(struct ServiceContext *context, LONG level, CONST_STRPTR format, ...)
    __attribute__((format(printf, 3, 4)));

// Prints an element tree on standard output for diagnosis: tags with their attributes, the
// text, children indented four columns per level. Any task.
void servicePrintTree(struct XmlElement *element);

// ---- Log-in and album feed -------------------------------------------------------------------

// Logs in with the ClientLogin form; TRUE when the reply was a 2xx carrying an "Auth=" token,
// which authToken then holds, and the account is kept for serviceLoginAgain. The handle is made
// and released again. FALSE without a request, logged at every level, when the endpoint is plain
// HTTP to a host that is not a loopback address (the password would travel in the clear); a
// failed log-in keeps the account of the last one that worked. GUI task.
BOOL serviceLogin(struct ServiceContext *context, CONST_STRPTR user, CONST_STRPTR password);

// After a request of the calling task was refused with HTTP 401 (a token the service no longer
// knows, as after its restart): logs in once more with the kept account on the held handle,
// which is then back at its base options; TRUE when a new token came, so the caller may send
// its request once more. FALSE without a request when the last status was not 401, no account
// is kept or another task holds the handle; FALSE when the log-in fails (logged as serviceLogin
// logs it; the old token stays). The task that holds the handle.
BOOL serviceLoginAgain(struct ServiceContext *context);

// Overwrites and frees the kept account; at the context's end. NULL is ignored. Any task that
// owns the context while no request runs.
void serviceForgetAccount(struct ServiceContext *context);

// Takes the token from response into authToken: 1 when one was found, else 0.
LONG serviceParseLoginReply(struct ServiceContext *context);

// Requests the album feed and appends its albums to context->albums; TRUE when the transfer
// succeeded with a 2xx status. The handle stays with the calling task. GUI task.
BOOL serviceFetchAlbums(struct ServiceContext *context);

// Parses response as a feed (every "entry" child of the root) or as one entry (the root);
// 0 for an empty reply, else 1 (also when it is not XML: then nothing is appended).
LONG serviceParseAlbumFeed(struct ServiceContext *context);

// Appends one Album entity made from an Atom entry to context->albums (not attached); 1.
LONG serviceParseAlbumEntry(struct ServiceContext *context, struct XmlElement *entry);

// The element's text up to its first "T" (the date of an Atom time stamp) as a new heap text;
// the empty text for NULL, no text or no "T". NULL only when memory runs out.
STRPTR serviceDatePart(struct XmlElement *element);

// "name (published)" cut to 511 characters, as a new heap text.
STRPTR serviceAlbumLabel(struct Entity *album);

// ---- Album creation and update --------------------------------------------------------------

// Access of an album as the two requests below take it.
enum { SERVICE_ACCESS_PRIVATE = 0, SERVICE_ACCESS_PUBLIC = 1 };

// Posts a new album entry with the album's name and comment and the access (0 private, 1
// public) and appends the created album, as the service answers it, to context->albums; the
// given album is not changed and stays the caller's. FALSE without a request for a NULL context
// or album or an empty name; FALSE, with nothing appended, when the transfer fails, the reply is
// not 2xx or holds no album entry, or that entry lacks its gphoto:id or its edit link. The task
// that holds (or may make) the handle.
BOOL serviceCreateAlbum(struct ServiceContext *context, struct Entity *album, LONG access);

// Writes the album's name, comment and the access back to the service: rebuilds the album's
// label, reads its entry at selfLink, replaces title, summary, access and the entity tag and
// puts the whole entry to editLink with "If-Match: *". A title or summary whose text reads as
// the album's name or comment in the local character set goes back as the service wrote it.
// After a successful update isPrivate follows the access sent. FALSE without a request for a
// NULL album or an empty name, or when a link is missing or lies outside the feed endpoint (the
// token goes only to the service); FALSE when either transfer fails, a reply is not 2xx or the
// entry does not parse (then nothing is put). Either request refused with 401 is sent once more
// after serviceLoginAgain. The new label stays in every case. The task that holds (or may make)
// the handle.
BOOL serviceUpdateAlbum(struct ServiceContext *context, struct Entity *album, LONG access);

// ---- Photo preparation and upload ------------------------------------------------------------

// The file every rewritten photo is written to (overwritten each time, left in place).
#define SERVICE_TEMP_IMAGE "T:Korvanest-tmp.jpg"

// Decides what is sent for the picture at path, fitted into maxSide x maxSide and JPEG quality
// quality: path itself (a PNG within the size; a JPEG within the size whose rewrite came out
// larger), or SERVICE_TEMP_IMAGE holding the picture written as JPEG (scaled down with Lanczos3
// when larger than maxSide, never enlarged) with the source's Exif data. NULL after setting the
// status: 2 "Failed to obtain file information", 1 (no message) when the picture cannot be
// decoded or scaled, 2 "Failed to save temporary image". The returned text is path or a
// constant; it is not freed. The upload's task.
CONST_STRPTR servicePrepareImage(
    struct ServiceContext *context, CONST_STRPTR path, LONG maxSide, LONG quality);

// Prepares the photo's location and posts it with its title (the file name) and comment to the
// album's feed as multipart/related, uploadPercent following the transfer. The boundary is
// END_OF_PART unless a part holds "--END_OF_PART"; then one of random digits that neither holds.
// TRUE when the service took it with a 2xx status. FALSE without a request for a NULL album or
// photo, an album without a name or id, or a handle of another task; FALSE with the status set when
// the preparation fails or the prepared file cannot be read (2 "Failed to load image"); FALSE when
// the transfer fails or the reply is not 2xx (logged with "UploadPhotoError:%s\n"); a post refused
// with 401 is sent once more after serviceLoginAgain. The task that holds (or may make) the
// handle: the network process.
BOOL serviceUploadPhoto(struct ServiceContext *context, struct Entity *album, struct Entity *photo,
    LONG maxSide, LONG quality);

// ---- Duplicate filter ------------------------------------------------------------------------

// The attribute by which each tile of a photo container answers its Photo entity (GetAttr; NULL
// for none). The tile class of the views layer gives its attribute this value; the filter knows
// the tiles by it alone.
enum : ULONG { SERVICE_TILE_ENTITY = 0x80004009 };

// Before an upload: sets exifDate of every tile's photo from its Exif date (a photo without
// Exif information keeps its own), reads the album's photo feed and clears selected of each
// photo the feed holds: an entry matches the first tile whose file name is the entry's title
// (ASCII case ignored) when the entry has no Exif tags, or when its Exif time (milliseconds) is
// that tile's exifDate. Only selected changes. Nothing when the context or the album is NULL,
// the album has no id or another task holds the handle; nothing is unmarked when the transfer
// fails or the reply is not 2xx (logged with "FilterPhotosError:%s\n") or not XML. Always 0. GUI
// task (it waits for the transfer).
LONG serviceFilterDuplicates(
    struct ServiceContext *context, struct Entity *album, Object *container);

// The photo of the first tile, in child order, whose location has that file-name part (ASCII
// case ignored), or NULL. Tiles without a photo are passed over. GUI task.
struct Entity *serviceFindPhotoByName(Object *container, CONST_STRPTR name);

// The photo of the first tile whose exifDate printed with "%d" is the text, or NULL. GUI task.
struct Entity *serviceFindPhotoByTime(Object *container, CONST_STRPTR text);

// ---- Character conversions -------------------------------------------------------------------

// UTF-8 to the local character set (platform/keymap) and back, as new heap texts. With an 8-bit
// set a character it lacks becomes '?'. With UTF-8 (a UTF-8 or C locale) valid text passes
// unchanged; local text that is not valid UTF-8 (an old file name) comes out with U+FFFD for each
// byte that starts no sequence, so what goes to the service is always valid UTF-8. NULL text
// gives the empty text. Any task.
STRPTR serviceUtf8ToLocal(CONST_STRPTR text);
STRPTR serviceLocalToUtf8(CONST_STRPTR text);

// Decodes UTF-8 into a scratch area and discards it; kept for completeness, nothing calls it.
void serviceDecodeUtf8(CONST_STRPTR text);
