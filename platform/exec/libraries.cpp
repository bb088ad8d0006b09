// Library bases, the system resident record and system information. The bases carry no
// functions: the layer's calls are plain functions, and a base only tells that a library is
// there and which version it has.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/exec/exec.h"

namespace {

// Answers lookups by name from a fixed table, environment settings and CPU checks. OpenLibrary
// fills in a table entry's base and counts the open, and CloseLibrary takes the count down again,
// both under one lock; the entry itself stays in place throughout. FindResident and
// NewGetSystemAttrsA work out their answers afresh on each call and do not take that lock.
struct LibraryEntry {
    const char *name;
    UWORD version;
    struct Library base;
};

// Every library and class that this layer stands in for, with the version it reports.
LibraryEntry g_libraries[] = {
    {"exec.library", 51, {}},
    {"dos.library", 51, {}},
    {"utility.library", 51, {}},
    {"intuition.library", 51, {}},
    {"graphics.library", 51, {}},
    {"cybergraphics.library", 50, {}},
    {"datatypes.library", 50, {}},
    {"icon.library", 51, {}},
    {"keymap.library", 51, {}},
    {"locale.library", 51, {}},
    {"muimaster.library", 21, {}},
    {"jfif.library", 51, {}},
    {"png.library", 51, {}},
    {"z.library", 51, {}},
    {"usergroup.library", 51, {}},
    {"bsdsocket.library", 51, {}},
    {"random.library", 51, {}},
    {"multimedia/multimedia.class", 52, {}},
    {"thumbnails.class", 51, {}},
};

std::mutex g_libraryLock;

bool hiddenByTests(const char *name)
{
    const char *hidden = getenv("KORVANEST_HIDE_LIBRARIES");
    if (!hidden || !*hidden)
        return false;
    std::string list = std::string(",") + hidden + ",";
    // Commas around both the list and the name let only whole entries match: with
    // "jfif.library,png.library" set, ",png.library," is found but ",library," is not. A space
    // after a comma would become part of the entry and prevent a match.
    return list.find(std::string(",") + name + ",") != std::string::npos;
}

bool envIsSet(const char *name)
{
    // Unset, empty and exactly "0" count as off; other text, even "no", counts as on.
    const char *value = getenv(name);
    return value && *value && strcmp(value, "0") != 0;
}

} // namespace

struct Library *OpenLibrary(CONST_STRPTR name, ULONG version)
{
    if (!name || hiddenByTests(name))
        return nullptr;
    std::lock_guard<std::mutex> guard(g_libraryLock);
    for (LibraryEntry &entry : g_libraries) {
        if (strcmp(entry.name, name) != 0)
            continue;
        // Checked before the base is touched, so a refused open leaves the count alone: version 51
        // of "cybergraphics.library" (50) gives NULL.
        if (entry.version < version)
            return nullptr;
        entry.base.lib_Node.ln_Name = (char *)entry.name;
        entry.base.lib_Node.ln_Type = NT_LIBRARY;
        entry.base.lib_Version = entry.version;
        entry.base.lib_OpenCnt++;
        // Openers of the same name share this one static base, so it must never be freed.
        return &entry.base;
    }
    return nullptr;
}

void CloseLibrary(struct Library *library)
{
    if (!library)
        return;
    std::lock_guard<std::mutex> guard(g_libraryLock);
    // Stopping at zero keeps a surplus close from wrapping the unsigned count to 65535.
    if (library->lib_OpenCnt > 0)
        library->lib_OpenCnt--;
}

struct Resident *FindResident(CONST_STRPTR name)
{
    if (!name || strcmp(name, "MorphOS") != 0)
        return nullptr;
    // Read on every call, so that a test can change the setting between calls.
    thread_local struct Resident record;
    thread_local char idString[64];
    const char *setting = getenv("KORVANEST_SYSTEM_VERSION");
    unsigned version = 3, revision = 0;
    bool extended = true;
    if (setting && *setting) {
        if (strcmp(setting, "none") == 0)
            return nullptr;
        const char *dot = strchr(setting, '.');
        version = (unsigned)strtoul(setting, nullptr, 10);
        // The revision is a whole number, not a decimal fraction: "3.10" gives 3 and 10, while "3"
        // gives revision 0 and drops the extended flag.
        if (dot)
            revision = (unsigned)strtoul(dot + 1, nullptr, 10);
        else
            extended = false;
    }
    // The record and its text belong to the calling thread and are rewritten by its next
    // successful lookup, so values needed later must be copied.
    memset((void *)&record, 0, sizeof(record));
    snprintf(
        idString, sizeof(idString), "MorphOS %u.%u (Korvanest platform layer)", version, revision);
    record.rt_MatchWord = 0x4AFC;
    record.rt_MatchTag = &record;
    record.rt_Flags = extended ? RTF_EXTENDED : 0;
    record.rt_Version = (UBYTE)version;
    record.rt_Name = (char *)"MorphOS";
    record.rt_IdString = idString;
    record.rt_Revision = extended ? (UWORD)revision : 0;
    return &record;
}

ULONG NewGetSystemAttrsA(APTR data, ULONG dataSize, ULONG type, struct TagItem *tags)
{
    (void)tags;
    if (!data || dataSize < sizeof(ULONG))
        return 0;
    ULONG answer;
    switch (type) {
    case SYSTEMINFOTYPE_PPC_ALTIVEC:
        answer = !envIsSet("KORVANEST_NO_VECTOR") && __builtin_cpu_supports("sse4.1");
        break;
    case SYSTEMINFOTYPE_X86_AVX2:
        // KORVANEST_NO_VECTOR switches off this answer too, so AVX2 is not reported when vector
        // use is disabled as a whole.
        answer = !envIsSet("KORVANEST_NO_VECTOR") && !envIsSet("KORVANEST_NO_AVX2")
            && __builtin_cpu_supports("avx2");
        break;
    default:
        return 0;
    }
    // Reached only for a known type; otherwise the caller's buffer stays untouched.
    memcpy(data, &answer, sizeof(answer));
    return sizeof(answer);
}
