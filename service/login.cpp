// The account log-in: the ClientLogin form and the token in its reply.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <netinet/in.h>
#include <strings.h>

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

bool isLoopbackHost(const char *host)
{
    if (strcasecmp(host, "localhost") == 0)
        return true;
    struct in_addr v4;
    if (inet_pton(AF_INET, host, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    // The URL writes an IPv6 address in brackets.
    size_t length = strlen(host);
    if (length < 3 || host[0] != '[' || host[length - 1] != ']' || length > INET6_ADDRSTRLEN + 2)
        return false;
    char inner[INET6_ADDRSTRLEN + 1];
    memcpy(inner, host + 1, length - 2);
    inner[length - 2] = '\0';
    struct in6_addr v6;
    if (inet_pton(AF_INET6, inner, &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// The password goes in the form: over plain HTTP only to this machine (a local test service).
// A URL libcurl cannot read is left to fail in the transfer.
bool sendsPasswordInClear(CONST_STRPTR url)
{
    CURLU *parts = curl_url();
    char *scheme = nullptr, *host = nullptr;
    bool clear = parts && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK
        && curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && strcasecmp(scheme, "http") == 0 && !isLoopbackHost(host);
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parts);
    return clear;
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

namespace {

// The log-in request on the held handle; true when a token came.
bool requestToken(struct ServiceContext *context, CONST_STRPTR user, CONST_STRPTR password)
{
    serviceResetHandle(context);

    struct curl_httppost *form = nullptr, *last = nullptr;
    bool formOk = addField(&form, &last, "Email", user)
        && addField(&form, &last, "Passwd", password)
        && addField(&form, &last, "accountType", "GOOGLE")
        && addField(&form, &last, "source", "Google-cURL-Example")
        && addField(&form, &last, "service", "lh2");
    STRPTR url = serviceEndpointUrl(SERVICE_LOGIN_ENDPOINT, "/accounts/ClientLogin");
    bool loggedIn = false;
    if (url && sendsPasswordInClear(url)) {
        // Shown at every debug level: otherwise the log-in would just fail without a word.
        serviceLog(context, 0, LOGIN_ERROR,
            "plain HTTP would carry the password in the clear; log-in refused (use https://)");
    } else if (formOk && url) {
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
            loggedIn = true;
        // The reply carries the token; it is not kept beyond the parse.
        bufferClear(context->response);
    }
    // The form goes now: the handle must not keep pointing at it.
    serviceResetHandle(context);
    curl_formfree(form);
    free(url);
    return loggedIn;
}

void forgetSecret(STRPTR &secret)
{
    if (!secret)
        return;
    explicit_bzero(secret, strlen(secret));
    free(secret);
    secret = nullptr;
}

// Keeps copies of the account that just logged in; without memory for them none is kept (a
// refused token then needs a new log-in by the user, as before).
void keepAccount(struct ServiceContext *context, CONST_STRPTR user, CONST_STRPTR password)
{
    serviceForgetAccount(context);
    context->loginUser = strdup(user);
    context->loginPassword = strdup(password);
    if (!context->loginUser || !context->loginPassword)
        serviceForgetAccount(context);
}

} // namespace

BOOL serviceLogin(struct ServiceContext *context, CONST_STRPTR user, CONST_STRPTR password)
{
    if (!context || !user || !password || !serviceAcquireHandle(context))
        return FALSE;
    bool loggedIn = requestToken(context, user, password);
    if (loggedIn)
        keepAccount(context, user, password);
    serviceReleaseHandle(context);
    return loggedIn ? TRUE : FALSE;
}

BOOL serviceLoginAgain(struct ServiceContext *context)
{
    if (!context || !context->curl || context->ownerTask != FindTask(nullptr) || !context->loginUser
        || !context->loginPassword)
        return FALSE;
    long status = 0;
    curl_easy_getinfo(context->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 401)
        return FALSE;
    return requestToken(context, context->loginUser, context->loginPassword) ? TRUE : FALSE;
}

void serviceForgetAccount(struct ServiceContext *context)
{
    if (!context)
        return;
    forgetSecret(context->loginUser);
    forgetSecret(context->loginPassword);
}
