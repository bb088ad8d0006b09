// Command lines against the program's template.
#include <string>

#include "platform/dos/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string line((const char *)data, size);
    struct RDArgs *rd = (struct RDArgs *)AllocDosObject(DOS_RDARGS, nullptr);
    rd->RDA_Source.CS_Buffer = &line[0];
    rd->RDA_Source.CS_Length = (LONG)line.size();
    // One slot per name in the template, zeroed because ReadArgs leaves the slot of an absent
    // argument untouched.
    IPTR array[4] = {};
    if (ReadArgs("DIRECTORY,STORAGEFILE,GROUP,ALBUM", array, rd))
        FreeArgs(rd);
    // rd came from AllocDosObject, so FreeArgs does not release it.
    FreeDosObject(DOS_RDARGS, rd);
    return 0;
}
