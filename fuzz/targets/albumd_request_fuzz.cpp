// albumd's parsers of request lines and header fields: the first byte picks one, the rest is its
// input. Each must end cleanly on anything, and what it accepts must hold what it promises.
#include "albumd/albumd.h"

#include <cstdlib>
#include <string>

using namespace albumd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte there is no selector to read, and size - 1 below would wrap round to a
    // huge length.
    if (size == 0)
        return 0;
    std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    // The remainder maps all 256 byte values onto the seven cases: byte 9 gives 2 and goes to the
    // login reply parser.
    switch (data[0] % 7) {
    case 0: {
        Fields fields;
        parseUrlEncoded(input, fields);
        Fault fault;
        std::string error;
        // A fault that parses must apply at least once and name a prefix.
        if (parseFault(fields, fault, error) && (fault.count == 0 || fault.prefix.empty()))
            abort();
        break;
    }
    case 1: {
        MediaType type;
        if (parseMediaType(input, type) && type.type.find('/') == std::string::npos)
            abort();
        break;
    }
    case 2: {
        std::string token;
        if (parseGoogleLoginAuth(input, token) && token.empty())
            abort();
        break;
    }
    case 3: {
        // The first newline ends the current tag and the rest is the header, so "a\nb\nc" gives
        // "a" and "b\nc". With no newline the whole input is the tag and the header is empty.
        size_t split = input.find('\n');
        std::string current = input.substr(0, split);
        std::string header = split == std::string::npos ? std::string() : input.substr(split + 1);
        ifMatchAccepts(header, current);
        break;
    }
    case 4: {
        Route route = parseRoute(input);
        // Only these four kinds may come without a user; a route of another kind must carry one.
        if (route.kind != RouteKind::NotFound && route.kind != RouteKind::Login
            && route.kind != RouteKind::AdminFaults && route.kind != RouteKind::AdminClear
            && route.user.empty())
            abort();
        // Checked for every kind, NotFound included: an album id holds neither a slash nor a dot.
        if (route.albumId.find('/') != std::string::npos
            || route.albumId.find('.') != std::string::npos)
            abort();
        break;
    }
    case 5: {
        Account account;
        // An accepted line must survive formatting and a second parse. The fields are compared,
        // not the text, so the formatted line may differ from the input.
        if (parseAccountLine(input, account)) {
            Account again;
            if (!parseAccountLine(formatAccountLine(account), again) || again.user != account.user
                || again.hash != account.hash || again.salt != account.salt)
                abort();
        }
        break;
    }
    case 6: {
        std::string text = xmlEscapeText(input), attr = xmlEscapeAttr(input);
        if (text.find('<') != std::string::npos || attr.find('\'') != std::string::npos)
            abort();
        break;
    }
    }
    return 0;
}
