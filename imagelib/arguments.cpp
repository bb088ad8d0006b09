// The command line as main received it, kept for the switch tests.
#include "imagelib/imagelib.h"
#include "platform/utility/utility.h"

namespace {
// Written once by the start-up before any other task exists; read-only afterwards.
int g_argc = 0;
char **g_argv = nullptr;
} // namespace

void KeepArguments(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
}

LONG HasArgument(CONST_STRPTR word)
{
    if (!word || !g_argv)
        return 0;
    for (int i = 1; i < g_argc; i++) {
        if (g_argv[i] && Stricmp(g_argv[i], word) == 0)
            return 1;
    }
    return 0;
}
