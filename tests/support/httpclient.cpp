/*
 * Turns an HttpRequest into one blocking libcurl transfer and gathers the outcome in an HttpReply.
 * httpRequest() sets the options, then readBody() feeds the request body from an Upload while
 * append() collects header and body bytes; the shorthands only fill in a request for it. The
 * option data lives in local variables, which works because the transfer is over before they go.
 * After a failure the reply keeps what had already arrived, with error set.
 */
#include "tests/support/httpclient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>

namespace {

// Read position in a borrowed body. A negative abortAfter means the body is sent whole.
struct Upload {
    const std::string *body;
    size_t pos = 0;
    long abortAfter = -1;
};

size_t readBody(char *out, size_t size, size_t count, void *data)
{
    auto *up = static_cast<Upload *>(data);
    size_t room = size * count;
    size_t end = up->body->size();
    // With abortAfter 10 and a body of 25 bytes, the calls hand out 10 bytes in total and the next
    // one aborts the transfer, although 25 were announced. A limit beyond the body's end has no
    // effect.
    if (up->abortAfter >= 0) {
        if (up->pos >= static_cast<size_t>(up->abortAfter))
            return CURL_READFUNC_ABORT;
        end = std::min(end, static_cast<size_t>(up->abortAfter));
    }
    size_t n = std::min(room, end - up->pos);
    memcpy(out, up->body->data() + up->pos, n);
    up->pos += n;
    return n;
}

size_t append(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

std::string lower(std::string s)
{
    // tolower() is undefined for negative values, hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::string HttpReply::header(const std::string &name) const
{
    // The colon makes the whole name count. The scan runs on to the last match, as the block can
    // also hold the headers of an interim reply before the final ones.
    std::string want = lower(name) + ":";
    std::string found;
    size_t pos = 0;
    while (pos < headers.size()) {
        size_t end = headers.find('\n', pos);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lower(line.substr(0, want.size())) == want) {
            found = line.substr(want.size());
            found.erase(0, found.find_first_not_of(" \t"));
        }
    }
    return found;
}

HttpReply httpRequest(const HttpRequest &request)
{
    HttpReply reply;
    CURL *curl = curl_easy_init();
    if (!curl) {
        reply.error = "curl_easy_init failed";
        return reply;
    }
    char error[CURL_ERROR_SIZE] = {0};
    curl_slist *headers = nullptr;
    for (const std::string &line : request.headers)
        headers = curl_slist_append(headers, line.c_str());
    Upload upload {&request.body, 0, request.abortAfterBytes};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a test with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!request.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    curl_mime *form = nullptr;
    bool withBody = request.sendBody || request.method == "POST" || request.method == "PUT";
    if (!request.formFields.empty()) {
        form = curl_mime_init(curl);
        for (const auto &field : request.formFields) {
            curl_mimepart *part = curl_mime_addpart(form);
            curl_mime_name(part, field.first.c_str());
            curl_mime_data(part, field.second.data(), field.second.size());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        // A form replaces request.body, and abortAfterBytes does not apply to it because
        // readBody() is not installed.
        withBody = false;
    } else if (withBody) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(
            curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // NOBODY tells libcurl not to wait for a reply body after HEAD. UPLOAD on its own would send
    // PUT, so the method has to be named for a POST with a body.
    if (request.method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (!form && (request.method != "GET" || withBody))
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    CURLcode code = curl_easy_perform(curl);
    // libcurl may fail without filling the buffer, so the general text for the code stands in.
    if (code != CURLE_OK)
        reply.error = error[0] ? error : curl_easy_strerror(code);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_mime_free(form);
    return reply;
}

HttpReply httpGet(
    const std::string &url, const std::vector<std::string> &headers, const std::string &caFile)
{
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.caFile = caFile;
    return httpRequest(request);
}

HttpReply httpPost(const std::string &url, const std::string &body,
    const std::vector<std::string> &headers, const std::string &caFile)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.headers = headers;
    request.caFile = caFile;
    return httpRequest(request);
}
