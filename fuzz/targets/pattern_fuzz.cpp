// Wildcard patterns and names: the first line is the pattern, the rest the name.
#include <string>
#include <vector>

#include "platform/dos/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0; // backtracking is exponential by nature; names and patterns are short
    std::string input((const char *)data, size);
    size_t cut = input.find('\n');
    std::string pattern = input.substr(0, cut);
    std::string name = cut == std::string::npos ? "" : input.substr(cut + 1);
    std::vector<char> tokens(2 * pattern.size() + 2);
    if (ParsePatternNoCase(pattern.c_str(), tokens.data(), (LONG)tokens.size()) >= 0)
        MatchPatternNoCase(tokens.data(), name.c_str());
    return 0;
}
