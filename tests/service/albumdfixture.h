// A running albumd for a test of the client, with PROGDIR: holding its CA as the program's
// bundle and the two endpoint settings pointing at it.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/dos/dos.h"
#include "tests/support/albumd_server.h"
#include "tests/support/httpclient.h"
#include "tests/support/tempdir.h"

class AlbumdTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.ok()) << server_.error();
        std::string bundle = readHostFile(server_.caFile());
        ASSERT_FALSE(bundle.empty());
        progdir_.write("curl-ca-bundle.crt", bundle);
        AssignPath("PROGDIR", progdir_.path().c_str());
        setenv("KORVANEST_LOGIN_URL", server_.httpsBase().c_str(), 1);
        setenv("KORVANEST_FEED_URL", server_.httpsBase().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KORVANEST_LOGIN_URL");
        unsetenv("KORVANEST_FEED_URL");
    }

    // Makes an album straight through the protocol, independent of the client under test.
    void createAlbum(const std::string &token, const std::string &title, const char *access)
    {
        std::string entry = "<entry xmlns='http://www.w3.org/2005/Atom' "
                            "xmlns:gphoto='http://schemas.google.com/photos/2007'>"
                            "<title type='text'>"
            + title + "</title><gphoto:access>" + access
            + "</gphoto:access><category scheme='http://schemas.google.com/g/2005#kind' "
              "term='http://schemas.google.com/photos/2007#album'/></entry>";
        std::vector<std::string> headers = AlbumdServer::feedHeaders(token);
        headers.push_back("Content-Type: application/atom+xml");
        HttpReply reply = httpPost(
            server_.httpsBase() + "/data/feed/api/user/default", entry, headers, server_.caFile());
        ASSERT_EQ(reply.status, 201) << reply.body;
    }

    AlbumdServer server_;
    TempDir progdir_;
};
