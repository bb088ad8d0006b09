// What every request shares: the per-task libcurl handle with its base options, the callbacks,
// the standard headers, the endpoints, the reply status, the leveled log and the filtered
// verbose trace.
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>
#include <unistd.h>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "service/service.h"

namespace {

const char *const WRONG_TASK = "Error: wrong task for network connection!\n";
const char *const HIDDEN = "[hidden]";
enum { LOG_AREA_SIZE = 65536 };
enum { REPLY_LINE_SIZE = 120 }; // of a refusal's text shown in the log

// Read when a request sets up its handle, possibly on another task than the one that set them.
std::atomic<long> g_connectSeconds {SERVICE_CONNECT_SECONDS};
std::atomic<long> g_stallSeconds {SERVICE_STALL_SECONDS};

// Replaces every occurrence of the token in text, so that no output carries it.
void maskToken(std::string &text, CONST_STRPTR token)
{
    if (!token || !*token)
        return;
    size_t length = strlen(token);
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, length, HIDDEN);
        at += strlen(HIDDEN);
    }
}

bool startsWithNoCase(const char *text, size_t length, const char *prefix)
{
    size_t n = strlen(prefix);
    return length >= n && strncasecmp(text, prefix, n) == 0;
}

// One line of the verbose trace, with the value of an authorization header hidden.
void traceLine(struct ServiceContext *context, const char *prefix, const char *line, size_t length)
{
    std::string text(line, length);
    if (startsWithNoCase(line, length, "Authorization:"))
        text = std::string("Authorization: ") + HIDDEN;
    else if (startsWithNoCase(line, length, "Proxy-Authorization:"))
        text = std::string("Proxy-Authorization: ") + HIDDEN;
    maskToken(text, context->authToken);
    fprintf(stderr, "%s%s\n", prefix, text.c_str());
}

void traceBlock(struct ServiceContext *context, curl_infotype type, const char *data, size_t size);

// libcurl's verbose trace goes through here. Bodies are never shown (the log-in form carries
// the password); headers and libcurl's own notes are, line by line, with secrets hidden.
int traceCallback(CURL *handle, curl_infotype type, char *data, size_t size, void *userData)
{
    (void)handle;
    struct ServiceContext *context = (struct ServiceContext *)userData;
    try {
        traceBlock(context, type, data, size);
    } catch (...) {
        // No memory for a trace line: the line is dropped, the transfer goes on.
    }
    return 0;
}

void traceBlock(struct ServiceContext *context, curl_infotype type, const char *data, size_t size)
{
    const char *prefix;
    switch (type) {
    case CURLINFO_TEXT:
        prefix = "* ";
        break;
    case CURLINFO_HEADER_IN:
        prefix = "< ";
        break;
    case CURLINFO_HEADER_OUT:
        prefix = "> ";
        break;
    default:
        return;
    }
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            end++;
        size_t length = end - start;
        if (length > 0 && data[start + length - 1] == '\r')
            length--;
        if (length > 0)
            traceLine(context, prefix, data + start, length);
        start = end + 1;
    }
}

// The authority that KORVANEST_CA_FILE names is trusted besides the bundle or the system's
// store that libcurl has loaded (the local album service's own, which scripts/run.sh makes for
// 127.0.0.1 only). A file that cannot be read fails the connection rather than quietly
// trusting less than the user asked for.
CURLcode addNamedAuthority(CURL *handle, void *sslContext, void *userData)
{
    (void)handle;
    (void)userData;
    const char *file = getenv("KORVANEST_CA_FILE");
    if (!file || !*file)
        return CURLE_OK;
    X509_STORE *store = SSL_CTX_get_cert_store((SSL_CTX *)sslContext);
    if (!store || X509_STORE_load_file(store, file) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

void applyBaseOptions(struct ServiceContext *context)
{
    CURL *curl = context->curl;
    curl_easy_setopt(curl, CURLOPT_VERBOSE, context->debugLevel == 2 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, serviceProgressCallback);
    curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, context);
    // The trace is filtered so it never shows a secret.
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, context);
    // Peers are always verified: against the program's own bundle when it ships one, else
    // against the system's store. Only the web protocols are spoken.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    try {
        std::string bundle = HostPath("PROGDIR:curl-ca-bundle.crt");
        if (access(bundle.c_str(), R_OK) == 0) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, (char *)nullptr);
        }
    } catch (...) {
        // Without memory for the path the system's store verifies the peer.
    }
    const char *extra = getenv("KORVANEST_CA_FILE");
    if (extra && *extra)
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addNamedAuthority);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Several tasks make transfers; libcurl must not use signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A peer that never completes the handshake, or stops sending or taking bytes, would hold
    // the task for ever; a stall is any rate under one byte a second.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, g_connectSeconds.load());
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load());
    // A reply that says it is too long is refused before its body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)SERVICE_REPLY_LIMIT);
}

bool callerOwnsHandle(struct ServiceContext *context)
{
    if (context->ownerTask == FindTask(nullptr))
        return true;
    printf("%s", WRONG_TASK);
    return false;
}

} // namespace

void serviceSetTimeLimits(LONG connectSeconds, LONG stallSeconds)
{
    g_connectSeconds = connectSeconds;
    g_stallSeconds = stallSeconds;
}

STRPTR serviceFormat(CONST_STRPTR format, ...)
{
    va_list args;
    va_start(args, format);
    STRPTR text = VAllocPrintf(format, args);
    va_end(args);
    return text;
}

STRPTR serviceEndpointUrl(LONG endpoint, CONST_STRPTR path)
{
    const char *setting
        = getenv(endpoint == SERVICE_LOGIN_ENDPOINT ? "KORVANEST_LOGIN_URL" : "KORVANEST_FEED_URL");
    const char *base = setting && *setting ? setting : SERVICE_DEFAULT_BASE;
    size_t length = strlen(base);
    while (length > 0 && base[length - 1] == '/')
        length--;
    // A bare host means HTTPS; plain HTTP only where the setting says so.
    const char *scheme = strstr(base, "://") ? "" : "https://";
    return serviceFormat("%s%.*s%s", scheme, (int)length, base, path ? path : "");
}

size_t serviceWriteCallback(char *bytes, size_t size, size_t count, void *context)
{
    size_t total = size * count;
    struct ServiceContext *service = (struct ServiceContext *)context;
    if (count != 0 && total / count != size)
        return 0;
    // A peer that sends without end must not take the memory with it.
    ULONG held = service && service->response ? service->response->length : 0;
    if (total > SERVICE_REPLY_LIMIT - held)
        return 0;
    // A chunk that does not fit in memory is dropped, but reported as taken so the transfer
    // goes on.
    if (service)
        bufferAppend(service->response, bytes, (ULONG)total);
    return total;
}

size_t serviceReadCallback(char *destination, size_t size, size_t count, void *buffer)
{
    struct ByteBuffer *source = (struct ByteBuffer *)buffer;
    if (!source || !source->data || source->readPos >= source->length)
        return 0;
    size_t room = size * count;
    size_t left = source->length - source->readPos;
    size_t n = room < left ? room : left;
    memcpy(destination, source->data + source->readPos, n);
    source->readPos += (ULONG)n;
    return n;
}

int serviceProgressCallback(
    void *context, double downloadTotal, double downloadNow, double uploadTotal, double uploadNow)
{
    (void)downloadTotal;
    (void)downloadNow;
    struct ServiceContext *service = (struct ServiceContext *)context;
    // Before the size of an upload is known (and during downloads) the percent stays.
    if (service && uploadTotal > 0) {
        double percent = uploadNow * 100.0 / uploadTotal;
        if (percent < 0)
            percent = 0;
        if (percent > 100)
            percent = 100;
        // Read by the GUI's timer without a lock: one relaxed atomic word.
        __atomic_store_n(&service->uploadPercent, (LONG)percent, __ATOMIC_RELAXED);
    }
    // libcurl calls this at least once a second, also while a peer sends nothing.
    if (service && service->cancel && service->cancel->load() != 0)
        return 1;
    return 0;
}

struct curl_slist *serviceMakeHeaders(struct ServiceContext *context, CONST_STRPTR contentType)
{
    STRPTR lines[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    lines[count++] = serviceFormat("Authorization: GoogleLogin auth=%s",
        context && context->authToken ? context->authToken : "");
    if (contentType)
        lines[count++] = serviceFormat("Content-Type: %s", contentType);
    lines[count++] = serviceFormat("GData-Version: 2");
    struct curl_slist *list = nullptr;
    bool ok = true;
    for (int i = 0; i < count; i++) {
        struct curl_slist *longer = lines[i] ? curl_slist_append(list, lines[i]) : nullptr;
        if (!longer)
            ok = false;
        else
            list = longer;
        free(lines[i]);
    }
    if (!ok) {
        curl_slist_free_all(list);
        return nullptr;
    }
    return list;
}

void serviceFreeHeaders(struct ServiceContext *context, struct curl_slist *headers)
{
    if (context && context->curl)
        curl_easy_setopt(context->curl, CURLOPT_HTTPHEADER, (struct curl_slist *)nullptr);
    curl_slist_free_all(headers);
}

BOOL serviceAcquireHandle(struct ServiceContext *context)
{
    if (!context)
        return FALSE;
    if (context->curl)
        return callerOwnsHandle(context) ? TRUE : FALSE;
    context->curl = curl_easy_init();
    if (!context->curl)
        return FALSE;
    applyBaseOptions(context);
    context->ownerTask = FindTask(nullptr);
    return TRUE;
}

BOOL serviceReleaseHandle(struct ServiceContext *context)
{
    if (!context || !context->curl)
        return TRUE;
    if (!callerOwnsHandle(context))
        return FALSE;
    curl_easy_cleanup(context->curl);
    curl_global_cleanup();
    context->curl = nullptr;
    return TRUE;
}

void serviceResetHandle(struct ServiceContext *context)
{
    if (!context || !context->curl)
        return;
    curl_easy_reset(context->curl);
    applyBaseOptions(context);
}

BOOL serviceReplyOk(struct ServiceContext *context, CONST_STRPTR errorFormat)
{
    long status = 0;
    if (context && context->curl)
        curl_easy_getinfo(context->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299)
        return TRUE;
    // The status with the first line of the service's answer ("Photo limit reached."), cut
    // short and without control characters, so that an error page cannot flood or garble the log.
    char text[REPLY_LINE_SIZE + 32];
    int length = snprintf(text, sizeof(text), "HTTP %ld", status);
    const struct ByteBuffer *reply = context ? context->response : nullptr;
    const char *line = reply && reply->data ? reply->data : "";
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n')
        line++;
    size_t taken = strcspn(line, "\r\n");
    if (taken > REPLY_LINE_SIZE)
        taken = REPLY_LINE_SIZE;
    while (taken > 0 && (line[taken - 1] == ' ' || line[taken - 1] == '\t'))
        taken--;
    if (taken > 0) {
        text[length++] = ' ';
        for (size_t i = 0; i < taken; i++) {
            unsigned char c = (unsigned char)line[i];
            text[length++] = c < 0x20 || c == 0x7F ? '?' : (char)c;
        }
        text[length] = '\0';
    }
    serviceLog(context, 1, errorFormat, text);
    return FALSE;
}

void serviceSetStatus(struct ServiceContext *context, LONG code, CONST_STRPTR message)
{
    if (!context)
        return;
    context->statusCode = code;
    context->statusMessage = message;
}

void serviceSetDebugLevel(struct ServiceContext *context, LONG level)
{
    if (context)
        context->debugLevel = level;
}

void serviceLog(struct ServiceContext *context, LONG level, CONST_STRPTR format, ...)
{
    if (!context || level > context->debugLevel || !format)
        return;
    char *area = (char *)malloc(LOG_AREA_SIZE);
    if (!area)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(area, LOG_AREA_SIZE, format, args);
    va_end(args);
    try {
        std::string text(area);
        maskToken(text, context->authToken);
        printf("[LOG]:%s", text.c_str());
    } catch (...) {
        // No memory for the masked copy: the entry is dropped.
    }
    free(area);
}
