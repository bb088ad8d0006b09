// Album creation and update: a new album entry posted to the feed, and an album's own entry
// read, changed and put back.
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <strings.h>

#include "service/atom.h"

namespace {

const char *const CREATE_ERROR = "CreateAlbumError:%s\n";
const char *const READ_ERROR = "UpdateAlbumError:%s\n";
const char *const PUT_ERROR = "UpdateAlbumError::%s\n";
const char *const XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Sent in place of the entry's own tag; the service goes by "If-Match: *".
const char *const FIXED_ETAG = "\"Korvnest\"";
enum { BODY_RESERVE = 65536 };

CONST_STRPTR accessText(LONG access)
{
    if (access == SERVICE_ACCESS_PRIVATE)
        return "private";
    if (access == SERVICE_ACCESS_PUBLIC)
        return "public";
    return "";
}

bool hasName(struct Entity *album)
{
    return album && album->name && album->name[0];
}

struct XmlElement *newAlbumEntry(struct Entity *album, LONG access)
{
    struct XmlElement *entry = xmlNewElement("entry");
    bool ok = entry && xmlSetAttribute(entry, "xmlns", SERVICE_ATOM_NAMESPACE)
        && xmlSetAttribute(entry, "xmlns:media", SERVICE_MEDIA_NAMESPACE)
        && xmlSetAttribute(entry, "xmlns:gphoto", SERVICE_PHOTOS_NAMESPACE);
    struct XmlElement *title = ok ? xmlAddElement(entry, "title") : nullptr;
    ok = title && xmlSetAttribute(title, "type", "text") && atomSetLocalText(title, album->name);
    struct XmlElement *summary = ok ? xmlAddElement(entry, "summary") : nullptr;
    ok = summary && xmlSetAttribute(summary, "type", "text")
        && atomSetSummary(summary, album->comment);
    struct XmlElement *accessElement = ok ? xmlAddElement(entry, "gphoto:access") : nullptr;
    ok = accessElement && xmlSetText(accessElement, accessText(access));
    if (!ok || !atomAddCategory(entry, SERVICE_ALBUM_KIND)) {
        xmlFree(entry);
        return nullptr;
    }
    return entry;
}

// The declaration directly followed by the indented entry; NULL when memory runs out.
struct ByteBuffer *newCreateBody(struct Entity *album, LONG access)
{
    struct XmlElement *entry = newAlbumEntry(album, access);
    struct ByteBuffer *body = entry ? bufferNew() : nullptr;
    bool ok = body && bufferReserve(body, BODY_RESERVE) && bufferAppendString(body, XML_DECLARATION)
        && xmlPrint(entry, body, TRUE);
    xmlFree(entry);
    if (!ok) {
        bufferFree(body);
        return nullptr;
    }
    return body;
}

// The token goes with every request, so a link named by a reply is followed only when it lies
// on the feed endpoint the user set (same scheme, host and port).
bool onFeedEndpoint(CONST_STRPTR link)
{
    STRPTR base = link ? serviceEndpointUrl(SERVICE_FEED_ENDPOINT, "/") : nullptr;
    bool inside = base && strncasecmp(link, base, strlen(base)) == 0;
    free(base);
    return inside;
}

// Reads the album's entry at its self link into context->response; TRUE for a 2xx reply.
bool readEntry(struct ServiceContext *context, struct Entity *album)
{
    serviceResetHandle(context);
    struct curl_slist *headers = serviceMakeHeaders(context, nullptr);
    if (!headers)
        return false;
    const struct RequestOption options[] = {
        {CURLOPT_HTTPGET, REQUEST_NUMBER, 1, nullptr},
        {CURLOPT_ERRORBUFFER, REQUEST_ERROR_AREA, 0, nullptr},
        {CURLOPT_WRITEFUNCTION, REQUEST_WRITER, 0, nullptr},
        {CURLOPT_HTTPHEADER, REQUEST_HEADERS, 0, nullptr},
        {CURLOPT_WRITEDATA, REQUEST_CONTEXT, 0, nullptr},
        {CURLOPT_URL, REQUEST_URL, 0, nullptr},
    };
    const struct ServiceRequest request = {options, sizeof(options) / sizeof(options[0]),
        album->selfLink, headers, READ_ERROR, REQUEST_LOG_ERROR | REQUEST_LOG_REPLY};
    return serviceRunRequest(context, &request);
}

// True when the element's text reads as local in the local character set. That set may lack
// letters of the text (it then shows '?'), so a field the user left as it was is sent back as
// the service wrote it, not as the local text that would put a '?' in place of each such letter.
bool unchanged(struct XmlElement *element, CONST_STRPTR local)
{
    if (!xmlText(element) || !local)
        return false;
    STRPTR shown = serviceUtf8ToLocal(xmlText(element));
    bool same = shown && strcmp(shown, local) == 0;
    free(shown);
    return same;
}

// Replaces what the update sends in the album's entry; elements the entry lacks stay absent.
bool changeEntry(struct XmlElement *entry, struct Entity *album, LONG access)
{
    struct XmlElement *title = xmlFindChild(entry, "title");
    struct XmlElement *summary = xmlFindChild(entry, "summary");
    struct XmlElement *accessElement = xmlFindChild(entry, "gphoto:access");
    if (accessElement && !xmlSetText(accessElement, accessText(access)))
        return false;
    // Stored as the quoted tag; the printer writes each quote as &quot;.
    if (xmlAttribute(entry, "gd:etag") && !xmlSetAttribute(entry, "gd:etag", FIXED_ETAG))
        return false;
    if (title && !unchanged(title, album->name) && !atomSetLocalText(title, album->name))
        return false;
    return !summary || unchanged(summary, album->comment)
        || atomSetSummary(summary, album->comment);
}

// Puts body to the album's edit link; TRUE for a 2xx reply.
bool putEntry(struct ServiceContext *context, struct Entity *album, struct ByteBuffer *body)
{
    serviceResetHandle(context);
    struct curl_slist *headers = serviceMakeHeaders(context, "application/atom+xml");
    struct curl_slist *longer = headers ? curl_slist_append(headers, "If-Match: *") : nullptr;
    if (!longer) {
        serviceFreeHeaders(context, headers);
        return false;
    }
    headers = longer;
    body->readPos = 0;
    const struct RequestOption options[] = {
        {CURLOPT_PUT, REQUEST_NUMBER, 1, nullptr},
        {CURLOPT_ERRORBUFFER, REQUEST_ERROR_AREA, 0, nullptr},
        {CURLOPT_READFUNCTION, REQUEST_READER, 0, nullptr},
        {CURLOPT_READDATA, REQUEST_POINTER, 0, body},
        {CURLOPT_INFILESIZE, REQUEST_NUMBER, (long)body->length, nullptr},
        {CURLOPT_UPLOAD, REQUEST_NUMBER, 1, nullptr},
        {CURLOPT_WRITEFUNCTION, REQUEST_WRITER, 0, nullptr},
        {CURLOPT_HTTPHEADER, REQUEST_HEADERS, 0, nullptr},
        {CURLOPT_WRITEDATA, REQUEST_CONTEXT, 0, nullptr},
        {CURLOPT_URL, REQUEST_URL, 0, nullptr},
    };
    const struct ServiceRequest request = {options, sizeof(options) / sizeof(options[0]),
        album->editLink, headers, PUT_ERROR, REQUEST_LOG_ERROR | REQUEST_LOG_REPLY};
    return serviceRunRequest(context, &request);
}

// An album without its id takes no upload, and one without its edit link no update: such an
// answer is no creation, and the album parsed from it is dropped again.
bool keepUsable(struct ServiceContext *context)
{
    struct Entity *made = (struct Entity *)context->albums.mlh_TailPred;
    const char *missing = !made->albumId || !made->albumId[0] ? "id"
        : !made->editLink || !made->editLink[0]               ? "edit link"
                                                              : nullptr;
    if (!missing)
        return true;
    Remove(&made->node);
    entityFree(made);
    STRPTR text = serviceFormat("the created album has no %s", missing);
    serviceLog(context, 1, CREATE_ERROR, text ? text : "the created album is not usable");
    free(text);
    return false;
}

} // namespace

BOOL serviceCreateAlbum(struct ServiceContext *context, struct Entity *album, LONG access)
{
    if (!context || !hasName(album) || !serviceAcquireHandle(context))
        return FALSE;
    serviceResetHandle(context);
    struct ByteBuffer *body = newCreateBody(album, access);
    struct curl_slist *headers
        = body ? serviceMakeHeaders(context, "application/atom+xml") : nullptr;
    STRPTR url = headers ? serviceEndpointUrl(SERVICE_FEED_ENDPOINT, "/data/feed/api/user/default")
                         : nullptr;
    BOOL created = FALSE;
    if (url) {
        serviceLog(
            context, 2, "data to be written:<%s>\n%d bytes\n", body->data, (int)body->length);
        const struct RequestOption options[] = {
            {CURLOPT_POSTFIELDS, REQUEST_POINTER, 0, body->data},
            {CURLOPT_POSTFIELDSIZE, REQUEST_NUMBER, (long)body->length, nullptr},
            {CURLOPT_ERRORBUFFER, REQUEST_ERROR_AREA, 0, nullptr},
            {CURLOPT_WRITEFUNCTION, REQUEST_WRITER, 0, nullptr},
            {CURLOPT_HTTPHEADER, REQUEST_HEADERS, 0, nullptr},
            {CURLOPT_WRITEDATA, REQUEST_CONTEXT, 0, nullptr},
            {CURLOPT_URL, REQUEST_URL, 0, nullptr},
        };
        const struct ServiceRequest request = {options, sizeof(options) / sizeof(options[0]), url,
            headers, CREATE_ERROR, REQUEST_LOG_ERROR | REQUEST_LOG_REPLY};
        headers = nullptr;
        bool accepted = serviceRunRequest(context, &request);
        // Only a reply that yields the new album is a creation: the caller takes the last
        // album of the list for the one made.
        struct MinNode *lastBefore = context->albums.mlh_TailPred;
        if (accepted) {
            serviceParseAlbumFeed(context);
            created = context->albums.mlh_TailPred != lastBefore;
            if (!created)
                serviceLog(context, 1, CREATE_ERROR, "no album entry in the reply");
            else
                created = keepUsable(context);
        }
    }
    serviceFreeHeaders(context, headers);
    free(url);
    bufferFree(body);
    return created;
}

BOOL serviceUpdateAlbum(struct ServiceContext *context, struct Entity *album, LONG access)
{
    if (!context || !hasName(album) || !serviceAcquireHandle(context))
        return FALSE;
    // The cycle gadget shows the new title once it rebuilds its labels, whatever follows.
    STRPTR label = serviceAlbumLabel(album);
    if (label) {
        free(album->node.ln_Name);
        album->node.ln_Name = label;
    }
    if (!onFeedEndpoint(album->selfLink) || !onFeedEndpoint(album->editLink)) {
        serviceLog(context, 1, READ_ERROR, "the album's links are not on the feed endpoint");
        return FALSE;
    }
    // A token the service forgot (it restarted) costs one new log-in and one more try.
    if (!readEntry(context, album) && !(serviceLoginAgain(context) && readEntry(context, album)))
        return FALSE;
    struct ByteBuffer *reply = context->response;
    struct XmlElement *entry = reply->data ? xmlParse(reply->data, reply->length) : nullptr;
    if (!entry) {
        serviceLog(context, 1, READ_ERROR, "the album's entry does not parse");
        return FALSE;
    }
    struct ByteBuffer *body = bufferNew();
    bool ready = body && changeEntry(entry, album, access) && bufferReserve(body, BODY_RESERVE)
        && xmlPrint(entry, body, FALSE);
    xmlFree(entry);
    BOOL updated = ready
        && (putEntry(context, album, body)
            || (serviceLoginAgain(context) && putEntry(context, album, body)));
    bufferFree(body);
    // The window shows an album's access from isPrivate when it is chosen again, and the next
    // upload job sends what it shows: it must say what the service now holds.
    if (updated && (access == SERVICE_ACCESS_PRIVATE || access == SERVICE_ACCESS_PUBLIC))
        album->isPrivate = access == SERVICE_ACCESS_PRIVATE;
    return updated;
}
