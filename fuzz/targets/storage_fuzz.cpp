// Storage files: any bytes, read through a real file as the program does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "service/service.h"

namespace {

// Writable because mkstemp replaces the X's in place; removeScratch later unlinks the resulting
// name.
char g_scratch[] = "/tmp/korvanest-fuzz-storage-XXXXXX";

void removeScratch()
{
    unlink(g_scratch);
}

std::string scratchFile()
{
    int fd = mkstemp(g_scratch);
    if (fd < 0)
        abort();
    close(fd);
    atexit(removeScratch);
    return g_scratch;
}

void freeRoot(struct Entity *root)
{
    struct MinNode *g;
    // The head is read afresh each round, since the body frees it; an empty list's head is the
    // tail marker, whose mln_Succ is null.
    while ((g = root->groups.mlh_Head)->mln_Succ) {
        entityDetach(root, (struct Entity *)g);
        entityFree((struct Entity *)g);
    }
    free(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = scratchFile();
    // The path is made once and reused, so "wb" must cut off what a longer earlier input left.
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    fwrite(data, 1, size, file);
    fclose(file);
    struct Entity *root = storageLoad(nullptr, path.c_str());
    if (root)
        freeRoot(root);
    return 0;
}
