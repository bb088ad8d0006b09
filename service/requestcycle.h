// The request cycle every request to the service runs: its options set in the request's own
// order, the reply cleared, the transfer, the headers freed, the error text and the reply
// logged, the status checked. A request states its options as a table; the values every
// request shares (error area, write callback, context, headers, URL) are filled in here.
#pragma once

#include <curl/curl.h>

#include "service/service.h"

// Where the value of one option comes from.
enum RequestValue {
    REQUEST_NUMBER,     // the option's own number
    REQUEST_POINTER,    // the option's own pointer (NULL allowed)
    REQUEST_ERROR_AREA, // the cycle's error-text area
    REQUEST_WRITER,     // serviceWriteCallback
    REQUEST_CONTEXT,    // the service context
    REQUEST_HEADERS,    // the request's headers
    REQUEST_URL,        // the request's URL
    REQUEST_READER,     // serviceReadCallback
    REQUEST_NO_READER   // no read callback
};

struct RequestOption {
    CURLoption option;
    enum RequestValue value;
    long number;
    const void *pointer;
};

// What the cycle logs after the transfer.
enum : ULONG {
    REQUEST_LOG_ERROR = 1, // the error text at level 1 with the error format, also when empty
    REQUEST_LOG_REPLY = 2  // the reply at level 2 with "result:%s\n"
};

// The options of a plain read of a feed, as the album feed and the photo feed set them: a GET,
// the error area, the headers, the writer and its context, the URL.
extern const struct RequestOption REQUEST_FEED_READ[];
extern const size_t REQUEST_FEED_READ_COUNT;

struct ServiceRequest {
    const struct RequestOption *options; // set in this order
    size_t optionCount;
    CONST_STRPTR url;
    struct curl_slist *headers; // taken by the cycle, which frees it; NULL for none
    CONST_STRPTR errorFormat;   // logs the error text and a refused status
    ULONG logs;                 // REQUEST_LOG_* bits
};

// Runs one request on the held handle (serviceAcquireHandle and serviceResetHandle come
// first) and frees its headers. TRUE when the transfer worked and the status was 2xx; a refused
// status is logged with the error format (serviceReplyOk). The reply stays in
// context->response. The owning task.
BOOL serviceRunRequest(struct ServiceContext *context, const struct ServiceRequest *request);
