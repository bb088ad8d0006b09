// The one request cycle: each request's option table, set in its order, and the shared steps
// around the transfer.
#include <cstdio>

#include "service/requestcycle.h"

const struct RequestOption REQUEST_FEED_READ[] = {
    {CURLOPT_HTTPGET, REQUEST_NUMBER, 1, nullptr},
    {CURLOPT_ERRORBUFFER, REQUEST_ERROR_AREA, 0, nullptr},
    {CURLOPT_HTTPHEADER, REQUEST_HEADERS, 0, nullptr},
    {CURLOPT_WRITEFUNCTION, REQUEST_WRITER, 0, nullptr},
    {CURLOPT_WRITEDATA, REQUEST_CONTEXT, 0, nullptr},
    {CURLOPT_URL, REQUEST_URL, 0, nullptr},
};
const size_t REQUEST_FEED_READ_COUNT = sizeof(REQUEST_FEED_READ) / sizeof(REQUEST_FEED_READ[0]);

namespace {

void setOption(struct ServiceContext *context, const struct ServiceRequest *request,
    const struct RequestOption *entry, char *errorText)
{
    CURL *curl = context->curl;
    switch (entry->value) {
    case REQUEST_NUMBER:
        curl_easy_setopt(curl, entry->option, entry->number);
        break;
    case REQUEST_POINTER:
        curl_easy_setopt(curl, entry->option, (void *)entry->pointer);
        break;
    case REQUEST_ERROR_AREA:
        curl_easy_setopt(curl, entry->option, errorText);
        break;
    case REQUEST_WRITER:
        curl_easy_setopt(curl, entry->option, (curl_write_callback)serviceWriteCallback);
        break;
    case REQUEST_CONTEXT:
        curl_easy_setopt(curl, entry->option, (void *)context);
        break;
    case REQUEST_HEADERS:
        curl_easy_setopt(curl, entry->option, request->headers);
        break;
    case REQUEST_URL:
        curl_easy_setopt(curl, entry->option, request->url);
        break;
    case REQUEST_READER:
        curl_easy_setopt(curl, entry->option, (curl_read_callback)serviceReadCallback);
        break;
    case REQUEST_NO_READER:
        curl_easy_setopt(curl, entry->option, (curl_read_callback) nullptr);
        break;
    }
}

void perform(struct ServiceContext *context, char *errorText)
{
    CURLcode code = curl_easy_perform(context->curl);
    // A transfer that went through is a success even when libcurl left a message behind: it
    // writes one when a kept-alive connection turns out dead, then retries on a fresh one.
    if (code == CURLE_OK)
        errorText[0] = '\0';
    // The write callback refuses only a reply past the limit.
    else if (code == CURLE_WRITE_ERROR)
        snprintf(errorText, SERVICE_ERROR_SIZE, "the reply is longer than %lu bytes",
            (unsigned long)SERVICE_REPLY_LIMIT);
    // libcurl may fail without writing a message; the code's own text then stands in for it.
    else if (!errorText[0])
        snprintf(errorText, SERVICE_ERROR_SIZE, "%s", curl_easy_strerror(code));
}

} // namespace

BOOL serviceRunRequest(struct ServiceContext *context, const struct ServiceRequest *request)
{
    char errorText[SERVICE_ERROR_SIZE];
    errorText[0] = '\0';
    for (size_t i = 0; i < request->optionCount; i++)
        setOption(context, request, &request->options[i], errorText);
    bufferClear(context->response);
    perform(context, errorText);
    serviceFreeHeaders(context, request->headers);
    // The error area belongs to this frame; the handle must not keep pointing at it.
    curl_easy_setopt(context->curl, CURLOPT_ERRORBUFFER, (char *)nullptr);
    if (request->logs & REQUEST_LOG_ERROR)
        serviceLog(context, 1, request->errorFormat, errorText);
    if (request->logs & REQUEST_LOG_REPLY) {
        const struct ByteBuffer *reply = context->response;
        serviceLog(context, 2, "result:%s\n", reply && reply->data ? reply->data : "");
    }
    if (errorText[0])
        return FALSE;
    return serviceReplyOk(context, request->errorFormat);
}
