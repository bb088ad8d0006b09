// Settings files of applications: the file format, and MUIM_Application_Load and _Save, which
// move settings between the files and the objects through a dataspace.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "application_private.h"
#include "platform/dos/dos.h"
#include "platform/mui/settings.h"
#include "platform/utility/bigendian.h"

namespace {

const ULONG kMagic = 0x4B564D55; // "KVMU"
const ULONG kVersion = 1;
const ULONG kKindItem = 0x4954454D; // "ITEM"
const ULONG kKindBox = 0x57424F58;  // "WBOX"
const ULONG kKindEnd = 0x454E4420;  // "END "
// Checked twice: while reading, so that a huge file is not taken into memory whole, and again in
// the parser, which may get its bytes from elsewhere.
const size_t kMaxFile = 16u << 20;
// One item above this size, 1 MiB, makes the whole file count as damaged.
const ULONG kMaxItem = 1u << 20;
// Limits a stored window's width and height. Left and top have no limit, since a window may stand
// at a negative position.
const LONG kMaxSide = 16384;

void writeBE(std::vector<UBYTE> &out, ULONG value)
{
    out.push_back((UBYTE)(value >> 24));
    out.push_back((UBYTE)(value >> 16));
    out.push_back((UBYTE)(value >> 8));
    out.push_back((UBYTE)value);
}

// The dos path of the settings file for a load or save name.
std::string settingsPath(ApplicationInstance *a, IPTR name)
{
    // name is either one of two special values or a string pointer, so the special values must be
    // ruled out before it is read as text. Load names pass through here too, which needs each Load
    // constant to equal its Save counterpart. An empty result means that there is no file to use.
    if (name == MUIV_Application_Save_ENV || name == MUIV_Application_Save_ENVARC) {
        if (a->base.empty())
            return std::string();
        std::string prefix = name == MUIV_Application_Save_ENV ? "ENV:" : "ENVARC:";
        return prefix + "MUI/" + a->base + ".settings";
    }
    return name ? std::string((CONST_STRPTR)name) : std::string();
}

// Reads in blocks of 64 KiB. On false, data may hold part of the file and must not be used. An
// empty file counts as read, and the parser then refuses it.
bool readFile(const std::string &path, std::vector<UBYTE> &data)
{
    BPTR file = Open(path.c_str(), MODE_OLDFILE);
    if (!file)
        return false;
    data.clear();
    UBYTE buffer[65536];
    LONG got;
    bool ok = true;
    while ((got = Read(file, buffer, sizeof(buffer))) > 0) {
        data.insert(data.end(), buffer, buffer + got);
        // Tested after each block, so data exceeds the limit by less than one block before reading
        // stops.
        if (data.size() > kMaxFile) {
            ok = false;
            break;
        }
    }
    if (got < 0)
        ok = false;
    Close(file);
    return ok;
}

// Writes beside the file and renames it into place, so that a crash never leaves half a file.
bool writeFile(const std::string &path, const std::vector<UBYTE> &data)
{
    std::string host = HostPath(path.c_str());
    size_t slash = host.rfind('/');
    // Makes only the last directory of the path. Its result is ignored because the directory
    // usually exists, and a real failure shows when the file is opened.
    if (slash != std::string::npos)
        mkdir(host.substr(0, slash).c_str(), 0700);
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and replaces the old file in one step.
    std::string temporary = host + ".new";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
    // Each call stands before "&& ok", so it runs even after an earlier failure; the file must be
    // closed in every case. fsync comes before the rename so that the new name never points at
    // data not yet on the disk.
    ok = fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (!ok || rename(temporary.c_str(), host.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool muiParseSettings(const UBYTE *data, size_t size, MuiSettings *out)
{
    out->items.clear();
    out->windows.clear();
    if (!data || size < 8 || size > kMaxFile || GetBigEndian32(data) != kMagic
        || GetBigEndian32(data + 4) != kVersion)
        return false;
    size_t at = 8;
    while (size - at >= 12) {
        ULONG kind = GetBigEndian32(data + at), id = GetBigEndian32(data + at + 4),
              length = GetBigEndian32(data + at + 8);
        at += 12;
        if (length > size - at)
            break;
        const UBYTE *body = data + at;
        at += length;
        if (kind == kKindEnd) {
            if (id == 0 && length == 0 && at == size)
                return true;
            break;
        }
        if (kind == kKindItem && length <= kMaxItem) {
            out->items.push_back({id, std::vector<UBYTE>(body, body + length)});
        } else if (kind == kKindBox && length == 16) {
            struct MuiWindowBox box = {(LONG)GetBigEndian32(body), (LONG)GetBigEndian32(body + 4),
                (LONG)GetBigEndian32(body + 8), (LONG)GetBigEndian32(body + 12)};
            if (box.width <= 0 || box.height <= 0 || box.width > kMaxSide || box.height > kMaxSide)
                break;
            out->windows.push_back({id, box});
        } else {
            break;
        }
    }
    out->items.clear();
    out->windows.clear();
    return false;
}

// Writes the layout that muiParseSettings reads, items before windows. An item of 5 bytes takes 17
// with its header, so a file holding just that item has 8 + 17 + 12 = 37 bytes.
std::vector<UBYTE> muiWriteSettings(const MuiSettings &settings)
{
    std::vector<UBYTE> out;
    writeBE(out, kMagic);
    writeBE(out, kVersion);
    for (const auto &item : settings.items) {
        writeBE(out, kKindItem);
        writeBE(out, item.first);
        writeBE(out, (ULONG)item.second.size());
        out.insert(out.end(), item.second.begin(), item.second.end());
    }
    for (const auto &window : settings.windows) {
        writeBE(out, kKindBox);
        writeBE(out, window.first);
        writeBE(out, 16);
        writeBE(out, (ULONG)window.second.left);
        writeBE(out, (ULONG)window.second.top);
        writeBE(out, (ULONG)window.second.width);
        writeBE(out, (ULONG)window.second.height);
    }
    writeBE(out, kKindEnd);
    writeBE(out, 0);
    writeBE(out, 0);
    return out;
}

IPTR muiAppLoad(Object *app, IPTR name)
{
    ApplicationInstance *a = appData(app);
    std::string path = settingsPath(a, name);
    if (path.empty())
        return FALSE;
    std::vector<UBYTE> data;
    bool found = readFile(path, data);
    if (!found && name == MUIV_Application_Load_ENV) {
        // ENV: holds this session's copy; a file saved only to ENVARC: is still the user's.
        found = readFile(settingsPath(a, MUIV_Application_Load_ENVARC), data);
    }
    if (!found)
        return FALSE;
    MuiSettings settings;
    if (!muiParseSettings(data.data(), data.size(), &settings)) {
        kprintf("[MUI] the settings file %s is damaged and was ignored\n", path.c_str());
        return FALSE;
    }
    Object *dataspace = MUI_NewObject(MUIC_Dataspace);
    if (!dataspace)
        return FALSE;
    for (const auto &item : settings.items)
        DoMethod(dataspace, MUIM_Dataspace_Add, item.second.data(), item.second.size(), item.first);
    for (const auto &window : settings.windows)
        a->windowBoxes[window.first] = window.second;
    DoMethod(app, MUIM_Import, dataspace);
    MUI_DisposeObject(dataspace);
    // A window may have opened before the settings were read (a log-in window that the program
    // shows first): it takes the box the file kept for it now, after the import, whose contents
    // may have changed its limits. Boxes kept from windows closed since the start are not the
    // file's and move nothing.
    for (const auto &kept : settings.windows) {
        APTR state = a->windows.lh_Head;
        Object *window;
        while ((window = NextObject(&state)) != nullptr)
            if (kept.first && (ULONG)xget(window, MUIA_Window_ID) == kept.first)
                muiWindowTakeBox(window, kept.second);
    }
    return TRUE;
}

IPTR muiAppSave(Object *app, IPTR name)
{
    ApplicationInstance *a = appData(app);
    std::string path = settingsPath(a, name);
    if (path.empty())
        return FALSE;
    Object *dataspace = MUI_NewObject(MUIC_Dataspace);
    if (!dataspace)
        return FALSE;
    DoMethod(app, MUIM_Export, dataspace);
    MuiSettings settings;
    // The items are returned as vectors of their own, so the dataspace can be disposed of before
    // they are written.
    settings.items = muiDataspaceItems(dataspace);
    MUI_DisposeObject(dataspace);
    // Open windows tell where they are now; closed ones were kept when they closed.
    APTR state = a->windows.lh_Head;
    Object *window;
    while ((window = NextObject(&state)) != nullptr) {
        ULONG id = (ULONG)xget(window, MUIA_Window_ID);
        struct DisplayWindow *shown = muiWindowDisplay(window);
        // A window without an ID has no key to be found by at the next load, and one without a
        // display window has no present box to ask for.
        if (id && shown) {
            struct MuiWindowBox box = {};
            a->display->windowBox(shown, &box.left, &box.top, &box.width, &box.height);
            muiAppSetWindowBox(app, id, box);
        }
    }
    // Runs after the loop over the open windows, so that their present boxes are the ones written.
    for (const auto &box : a->windowBoxes)
        settings.windows.push_back(box);
    return writeFile(path, muiWriteSettings(settings)) ? TRUE : FALSE;
}
