// Log-in replies: the token search over any reply body.
#include <cstdlib>
#include <cstring>

#include "service/service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct ServiceContext context;
    memset(&context, 0, sizeof(context));
    context.response = bufferNew();
    bufferAppend(context.response, data, (ULONG)size);
    if (serviceParseLoginReply(&context)) {
        // The token goes into a header line: it must never hold a line break.
        if (strpbrk(context.authToken, "\r\n") || !*context.authToken)
            abort();
        free(context.authToken);
    }
    bufferFree(context.response);
    return 0;
}
