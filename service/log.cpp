// The reply status and the leveled log of a service context, and the masking of the session
// token in whatever the log or the trace shows. Apart from the requests, so that what only
// prepares photos or reports a status needs no HTTP client.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service/log.h"
#include "service/service.h"

namespace {

enum { LOG_AREA_SIZE = 65536 };

} // namespace

const char SERVICE_HIDDEN[] = "[hidden]";

void serviceMaskToken(std::string &text, CONST_STRPTR token)
{
    if (!token || !*token)
        return;
    size_t length = strlen(token);
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, length, SERVICE_HIDDEN);
        at += strlen(SERVICE_HIDDEN);
    }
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
        serviceMaskToken(text, context->authToken);
        printf("[LOG]:%s", text.c_str());
    } catch (...) {
        // No memory for the masked copy: the entry is dropped.
    }
    free(area);
}
