// albumd's parsers of request bodies: a multipart upload as the client sends it, the Atom entries
// in it (and the whole input read as an entry), and the picture headers of every part.
#include "albumd/albumd.h"

#include <cstdlib>
#include <string>

using namespace albumd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    AtomEntry entry;
    std::string error;
    if (!parseAtomEntry(input, entry, error) && (entry.hasTitle || error.empty()))
        abort();
    ImageInfo info;
    if (readImageInfo(input, info) && (info.width == 0 || info.height == 0))
        abort();

    std::vector<MultipartPart> parts;
    if (parseMultipart(input, "END_OF_PART", parts, error)) {
        for (const MultipartPart &part : parts) {
            // Every part lies inside the body.
            if (part.content.data() < input.data()
                || part.content.data() + part.content.size() > input.data() + input.size())
                abort();
            parseAtomEntry(part.content, entry, error);
            readImageInfo(part.content, info);
        }
    } else if (!parts.empty()) {
        abort();
    }
    return 0;
}
