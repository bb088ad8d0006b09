// The account log-in: the ClientLogin form and the token in its reply.
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

#include "service/requestcycle.h"

namespace {

const char *const LOGIN_ERROR = "AuthenticateError:%s\n";

bool addField(struct curl_httppost **form, struct curl_httppost **last, const char *name,
    const char *contents)
{
    return curl_formadd(
               form, last, CURLFORM_COPYNAME, name, CURLFORM_COPYCONTENTS, contents, CURLFORM_END)
        == CURL_FORMADD_OK;
}

} // namespace

LONG serviceParseLoginReply(struct ServiceContext *context)
{
    struct ByteBuffer *reply = context ? context->response : nullptr;
    const char *found
        = reply && reply->data && reply->length ? strstr(reply->data, "Auth=") : nullptr;
    if (!found) {
        serviceLog(context, 1, "No euthentication code found\n");
        return 0;
    }
    // The token runs to the end of its line: it goes into a header line of every request, so a
    // line break must never become part of it.
    const char *token = found + strlen("Auth=");
    size_t length = strcspn(token, "\r\n");
    if (length == 0)
        return 0;
    STRPTR copy = strndup(token, length);
    if (!copy)
        return 0;
    free(context->authToken);
    context->authToken = copy;
    return 1;
}

BOOL serviceLogin(struct ServiceContext *context, CONST_STRPTR user, CONST_STRPTR password)
{
    if (!context || !user || !password || !serviceAcquireHandle(context))
        return FALSE;
    serviceResetHandle(context);

    struct curl_httppost *form = nullptr, *last = nullptr;
    bool formOk = addField(&form, &last, "Email", user)
        && addField(&form, &last, "Passwd", password)
        && addField(&form, &last, "accountType", "GOOGLE")
        && addField(&form, &last, "source", "Google-cURL-Example")
        && addField(&form, &last, "service", "lh2");
    STRPTR url = serviceEndpointUrl(SERVICE_LOGIN_ENDPOINT, "/accounts/ClientLogin");
    BOOL loggedIn = FALSE;
    if (formOk && url) {
        const struct RequestOption options[] = {
            {CURLOPT_HTTPPOST, REQUEST_POINTER, 0, form},
            {CURLOPT_ERRORBUFFER, REQUEST_ERROR_AREA, 0, nullptr},
            {CURLOPT_WRITEFUNCTION, REQUEST_WRITER, 0, nullptr},
            {CURLOPT_WRITEDATA, REQUEST_CONTEXT, 0, nullptr},
            {CURLOPT_URL, REQUEST_URL, 0, nullptr},
        };
        // The reply carries the token, so it is never logged.
        const struct ServiceRequest request = {options, sizeof(options) / sizeof(options[0]), url,
            nullptr, LOGIN_ERROR, REQUEST_LOG_ERROR};
        // A refused log-in is an HTTP error: its body is not searched for a token.
        if (serviceRunRequest(context, &request) && serviceParseLoginReply(context))
            loggedIn = TRUE;
        // The reply carries the token; it is not kept beyond the parse.
        bufferClear(context->response);
    }
    curl_formfree(form);
    free(url);
    serviceReleaseHandle(context);
    return loggedIn;
}
