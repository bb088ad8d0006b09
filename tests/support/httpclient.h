// A plain HTTP(S) request for tests, on libcurl: the request as given, the reply as received.
// It is deliberately independent of the client's own request code in service/.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // whole lines, "Name: value"; "Name:" removes a default
    std::string body;
    bool sendBody = false; // true also sends an empty body (POST and PUT set it themselves)
    std::string caFile;    // PEM file of the CA to trust for https; empty: the system store
    long timeoutMs = 20000;
    // When set, the request body is cut after this many bytes: the connection is dropped
    // in the middle of the upload, as a client that dies would do.
    long abortAfterBytes = -1;
    // When not empty, the body is a multipart/form-data form of these fields, made by libcurl.
    std::vector<std::pair<std::string, std::string>> formFields;
};

struct HttpReply {
    long status = 0;     // 0 when no reply came
    std::string headers; // the reply's header block as received
    std::string body;
    std::string error; // libcurl's error text; empty when the transfer itself worked
    // The value of the last header `name` (without case), or empty.
    std::string header(const std::string &name) const;
};

HttpReply httpRequest(const HttpRequest &request);

// Shorthands.
HttpReply httpGet(const std::string &url, const std::vector<std::string> &headers = {},
    const std::string &caFile = std::string());
HttpReply httpPost(const std::string &url, const std::string &body,
    const std::vector<std::string> &headers = {}, const std::string &caFile = std::string());
