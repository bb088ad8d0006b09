/*
 * Cuts a recorded HTTP reply at its first blank line, preferring CRLF line ends over plain ones,
 * and returns the rest.
 */
#include "tests/service/testcontext.h"

#include "tests/support/tempdir.h"

std::string fixtureBody(const std::string &name)
{
    std::string whole = readHostFile(std::string(KORVANEST_GDATA_FIXTURES) + "/" + name);
    size_t blank = whole.find("\r\n\r\n");
    size_t skip = 4;
    if (blank == std::string::npos) {
        blank = whole.find("\n\n");
        skip = 2;
    }
    return blank == std::string::npos ? std::string() : whole.substr(blank + skip);
}
