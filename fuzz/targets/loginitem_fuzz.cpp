// The log-in window's settings items: any bytes as an item are either refused or give data that
// fits the item, and a password form made of them opens to nothing or to a whole text. The same
// bytes as a password come back unchanged through their protected form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/passwordseal.h"
#include "app/settingsitem.h"
#include "platform/dos/dos.h"
#include "platform/mui/mui.h"

namespace {
Object *g_dataspace;
const ULONG ITEM_ID = 4096130;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A key of the run's own, in a private folder; no desktop keyring is asked.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    char folder[] = "login-item-key-XXXXXX";
    char *made = mkdtemp(folder);
    char *full = made ? realpath(made, nullptr) : nullptr;
    if (!full)
        abort();
    AssignPath("ENVARC", full);
    free(full);
    g_dataspace = MUI_NewObject(MUIC_Dataspace);
    return g_dataspace ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DoMethod(g_dataspace, MUIM_Dataspace_Add, data, size, ITEM_ID);
    ULONG length = 0;
    if (CONST_STRPTR found = settingsItemFind(g_dataspace, ITEM_ID, &length)) {
        if (length + 5 != size || found[length] != '\0')
            __builtin_trap();
        STRPTR password = passwordUnseal(found, length);
        if (password && strlen(password) > length)
            __builtin_trap();
        passwordFree(password);
    }

    std::string typed((const char *)data, strnlen((const char *)data, size < 1024 ? size : 1024));
    STRPTR sealed = passwordSeal(typed.c_str());
    if (!sealed)
        __builtin_trap();
    STRPTR back = passwordUnseal(sealed, (ULONG)strlen(sealed));
    if (!back || typed != back)
        __builtin_trap();
    passwordFree(back);
    free(sealed);
    return 0;
}
