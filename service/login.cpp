// The account log-in: the ClientLogin form and the token in its reply.
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

#include "service/service.h"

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
        char errorText[SERVICE_ERROR_SIZE];
        errorText[0] = '\0';
        CURL *curl = context->curl;
        curl_easy_setopt(curl, CURLOPT_HTTPPOST, form);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, serviceWriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, context);
        curl_easy_setopt(curl, CURLOPT_URL, url);
        bufferClear(context->response);
        servicePerform(context, errorText);
        serviceLog(context, 1, LOGIN_ERROR, errorText);
        // A refused log-in is an HTTP error: its body is not searched for a token.
        if (!errorText[0] && serviceReplyOk(context, LOGIN_ERROR)
            && serviceParseLoginReply(context))
            loggedIn = TRUE;
        // The reply carries the token; it is not kept beyond the parse.
        bufferClear(context->response);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, (char *)nullptr);
    }
    curl_formfree(form);
    free(url);
    serviceReleaseHandle(context);
    return loggedIn;
}
