// Photo upload: the prepared picture and its Atom entry posted to the album's feed as one
// multipart/related body.
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

#include "imagelib/imagelib.h"
#include "service/atom.h"

namespace {

const char *const UPLOAD_ERROR = "UploadPhotoError:%s\n";
const char *const NOT_LOADED = "Failed to load image";
const char *const DEFAULT_BOUNDARY = "END_OF_PART";
enum { BODY_RESERVE = 65536 };

bool hasText(CONST_STRPTR text)
{
    return text && text[0];
}

// The photo's entry: its own file name as the title (also when the temporary file is sent),
// its comment as the summary.
struct XmlElement *newPhotoEntry(struct Entity *photo)
{
    struct XmlElement *entry = xmlNewElement("entry");
    bool ok = entry && xmlSetAttribute(entry, "xmlns", SERVICE_ATOM_NAMESPACE);
    struct XmlElement *title = ok ? xmlAddElement(entry, "title") : nullptr;
    ok = title && atomSetLocalText(title, GetFilePart(photo->location));
    struct XmlElement *summary = ok ? xmlAddElement(entry, "summary") : nullptr;
    ok = summary && atomSetSummary(summary, photo->comment);
    if (!ok || !atomAddCategory(entry, SERVICE_PHOTO_KIND)) {
        xmlFree(entry);
        return nullptr;
    }
    return entry;
}

// Every file sent is a JPEG but a PNG that goes unchanged; the part is labelled by what the
// bytes are.
CONST_STRPTR pictureType(const char *data, ULONG length)
{
    static const char PNG_SIGNATURE[] = "\x89PNG\r\n\x1a\n";
    if (length >= 8 && memcmp(data, PNG_SIGNATURE, 8) == 0)
        return "Content-Type: image/png\n\n";
    return "Content-Type: image/jpeg\n\n";
}

enum { BOUNDARY_SIZE = 40 };

bool holdsDelimiter(const char *data, ULONG length, const char *boundary)
{
    char delimiter[BOUNDARY_SIZE + 2];
    int n = snprintf(delimiter, sizeof(delimiter), "--%s", boundary);
    return data && memmem(data, length, delimiter, (size_t)n) != nullptr;
}

// END_OF_PART, unless a part holds its delimiter (a picture's text chunk may): then one with
// random digits that neither part holds, so that no part is ever cut short.
void chooseBoundary(
    const struct ByteBuffer *entry, const char *data, ULONG length, char boundary[BOUNDARY_SIZE])
{
    snprintf(boundary, BOUNDARY_SIZE, "%s", DEFAULT_BOUNDARY);
    while (holdsDelimiter(entry->data, entry->length, boundary)
        || holdsDelimiter(data, length, boundary))
        snprintf(
            boundary, BOUNDARY_SIZE, "%s_%08x%08x", DEFAULT_BOUNDARY, arc4random(), arc4random());
}

bool appendDelimiter(
    struct ByteBuffer *body, const char *before, const char *boundary, const char *after)
{
    return bufferAppendString(body, before) && bufferAppendString(body, "--")
        && bufferAppendString(body, boundary) && bufferAppendString(body, after);
}

// The two parts, byte for byte as the service reads them, delimited by the boundary chosen
// here; NULL when memory runs out.
struct ByteBuffer *newUploadBody(
    struct Entity *photo, const char *data, ULONG length, char boundary[BOUNDARY_SIZE])
{
    struct XmlElement *element = newPhotoEntry(photo);
    struct ByteBuffer *entry = element ? bufferNew() : nullptr;
    bool ok = entry && xmlPrint(element, entry, TRUE);
    xmlFree(element);
    struct ByteBuffer *body = ok ? bufferNew() : nullptr;
    if (body) {
        chooseBoundary(entry, data, length, boundary);
        ok = bufferReserve(body, BODY_RESERVE) && appendDelimiter(body, "", boundary, "\n")
            && bufferAppendString(body, "Content-Type: application/atom+xml\n\n")
            && bufferAppend(body, entry->data, entry->length)
            && appendDelimiter(body, "\n\n", boundary, "\n")
            && bufferAppendString(body, pictureType(data, length))
            && bufferAppend(body, data, length) && appendDelimiter(body, "\n\n", boundary, "--\n");
    }
    bufferFree(entry);
    if (!ok) {
        bufferFree(body);
        return nullptr;
    }
    return body;
}

BOOL post(
    struct ServiceContext *context, struct ByteBuffer *body, const char *boundary, CONST_STRPTR url)
{
    // The protocol lets the boundary be named in the header, quoted.
    STRPTR type = serviceFormat("multipart/related; boundary=\"%s\"", boundary);
    struct curl_slist *headers = type ? serviceMakeHeaders(context, type) : nullptr;
    free(type);
    if (!headers)
        return FALSE;
    const struct RequestOption options[] = {
        {CURLOPT_PUT, REQUEST_NUMBER, 0, nullptr},
        {CURLOPT_HTTPGET, REQUEST_NUMBER, 0, nullptr},
        {CURLOPT_POSTFIELDS, REQUEST_POINTER, 0, body->data},
        {CURLOPT_POSTFIELDSIZE, REQUEST_NUMBER, (long)body->length, nullptr},
        {CURLOPT_ERRORBUFFER, REQUEST_ERROR_AREA, 0, nullptr},
        {CURLOPT_WRITEFUNCTION, REQUEST_WRITER, 0, nullptr},
        {CURLOPT_READFUNCTION, REQUEST_NO_READER, 0, nullptr},
        {CURLOPT_READDATA, REQUEST_POINTER, 0, nullptr},
        {CURLOPT_HTTPHEADER, REQUEST_HEADERS, 0, nullptr},
        {CURLOPT_WRITEDATA, REQUEST_CONTEXT, 0, nullptr},
        {CURLOPT_URL, REQUEST_URL, 0, nullptr},
    };
    const struct ServiceRequest request = {options, sizeof(options) / sizeof(options[0]), url,
        headers, UPLOAD_ERROR, REQUEST_LOG_ERROR | REQUEST_LOG_REPLY};
    __atomic_store_n(&context->uploadPercent, (LONG)0, __ATOMIC_RELAXED);
    return serviceRunRequest(context, &request);
}

} // namespace

BOOL serviceUploadPhoto(struct ServiceContext *context, struct Entity *album, struct Entity *photo,
    LONG maxSide, LONG quality)
{
    if (!context || !album || !hasText(album->name) || !hasText(album->albumId) || !photo
        || !hasText(photo->location) || !serviceAcquireHandle(context))
        return FALSE;
    serviceResetHandle(context);
    CONST_STRPTR prepared = servicePrepareImage(context, photo->location, maxSide, quality);
    if (!prepared)
        return FALSE;
    LONG size = 0;
    char *data = (char *)LoadFileDataSized(prepared, &size);
    if (!data) {
        serviceSetStatus(context, 2, NOT_LOADED);
        return FALSE;
    }
    char boundary[BOUNDARY_SIZE];
    struct ByteBuffer *body = newUploadBody(photo, data, (ULONG)size, boundary);
    FreeFileData(data);
    STRPTR url = body ? atomAlbumFeedUrl(context, album->albumId) : nullptr;
    BOOL sent = url ? post(context, body, boundary, url) : FALSE;
    // A token the service forgot (it restarted) costs one new log-in and one more try.
    if (url && !sent && serviceLoginAgain(context))
        sent = post(context, body, boundary, url);
    free(url);
    bufferFree(body);
    return sent;
}
