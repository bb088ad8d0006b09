// Prints its first argument (local text) converted to UTF-8 and its second (UTF-8) converted to
// local text, one per line, under the locale it was started with.
#include <cstdio>

#include "platform/keymap/keymap.h"

// glibc keeps the locale names it reads from LOCPATH for the life of the process; that is not
// ours to free, so the leak checker of the sanitizer builds is told to pass over it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    printf("%s\n%s\n", LocalToUTF8(argv[1]).c_str(), UTF8ToLocal(argv[2]).c_str());
    return 0;
}
