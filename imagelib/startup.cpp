// Library start-up and exit: the library bases, the kept arguments, the timer, the vector unit,
// the memory pool and the clip table, in that order.
#include <cstdlib>

#include "imagelib/internal.h"

struct Library *CyberGfxBase = nullptr;
struct Library *DataTypesBase = nullptr;

void InitImageLibrary(int argc, char **argv)
{
    // Any version will do; a missing library leaves its base NULL for its users to notice.
    CyberGfxBase = OpenLibrary("cybergraphics.library", 0);
    DataTypesBase = OpenLibrary("datatypes.library", 0);
    KeepArguments(argc, argv);
    InitTimer();
    DetectAltiVec();
    InitMemoryPool();
    BuildClipTable();
    // Exit handlers run last-registered first: this one, then the pool's, then the timer's.
    atexit(ExitImageLibrary);
}

void ExitImageLibrary(void)
{
    if (CyberGfxBase)
        CloseLibrary(CyberGfxBase);
    if (DataTypesBase)
        CloseLibrary(DataTypesBase);
    CyberGfxBase = nullptr;
    DataTypesBase = nullptr;
}
