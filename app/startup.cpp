// Start-up and shut-down of the program, step by step in main's order.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>

#include "app/browser.h"
#include "app/korvanest.h"
#include "app/login.h"
#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/icon/icon.h"
#include "platform/reggae/reggae.h"
#include "platform/thumbnails/thumbnails.h"
#include "platform/utility/utility.h"
#include "service/service.h"
#include "views/container.h"
#include "views/dirlist.h"
#include "views/lay.h"
#include "views/listcycle.h"
#include "views/photo.h"
#include "views/thumbnail.h"

// appInitClasses runs these in order up to the NULL and reports a failure by position, so
// loginCreateClass is class 2. The application class stays behind the two window classes.
ClassCreator appClassCreators[] = {
    listcycleCreateClass,
    layCreateClass,
    loginCreateClass,
    thumbCreateClass,
    photoCreateClass,
    containerCreateClass,
    dirlistCreateClass,
    browserCreateClass,
    appCreateClass,
    nullptr,
};

namespace {

// Program texts are UTF-8 here; what the windows show is local text (see LocalText).
const char *const ERROR_TITLE = "Korvanest · Error...";
const char *const COPYRIGHT = "© 2009 the Korvanest authors";
const char *const TEMPLATE = "DIRECTORY,STORAGEFILE,GROUP,ALBUM";
// These indices follow the order of TEMPLATE, and the into array in readShellArguments follows it
// too; a new argument has to be added at the same place in all three.
enum { ARG_DIRECTORY, ARG_STORAGEFILE, ARG_GROUP, ARG_ALBUM, ARG_COUNT };
enum { MESSAGE_SIZE = 512, TITLE_SIZE = 64 };

// MorphOS 2.4 or later: version 3 and up, or version 2 with an extended record at revision 4+.
bool systemIsRecentEnough()
{
    // rt_Revision is part of the extended record only, so the flag is tested before it is read.
    // Version 2 revision 4 passes, revision 3 does not.
    struct Resident *system = FindResident("MorphOS");
    if (!system)
        return false;
    if (system->rt_Version > 2)
        return true;
    return system->rt_Version == 2 && (system->rt_Flags & RTF_EXTENDED) && system->rt_Revision > 3;
}

// The results point into memory owned by the RDArgs, so they are copied before FreeArgs. When
// parsing fails, the fields keep their values and start-up goes on without arguments.
void readShellArguments(struct ProgramState *state)
{
    IPTR results[ARG_COUNT] = {0, 0, 0, 0};
    struct RDArgs *args = ReadArgs(TEMPLATE, results, nullptr);
    if (!args)
        return;
    STRPTR *into[ARG_COUNT]
        = {&state->directory, &state->storageFile, &state->groupName, &state->albumName};
    for (int i = 0; i < ARG_COUNT; i++) {
        if (results[i])
            *into[i] = CopyString((CONST_STRPTR)results[i]);
    }
    FreeArgs(args);
}

// Clearing the bases makes a second call harmless.
void closeOptionalClasses()
{
    if (MultimediaBase)
        CloseLibrary(MultimediaBase);
    if (ThumbnailsBase)
        CloseLibrary(ThumbnailsBase);
    MultimediaBase = nullptr;
    ThumbnailsBase = nullptr;
}

// The first entity of the list, or the first whose name equals name with ASCII letters folded.
struct Entity *findByName(struct MinList *list, CONST_STRPTR name)
{
    // The loop stops at the list's tail node, the one without a successor, so an empty list gives
    // NULL even when no name is asked for.
    for (struct MinNode *node = list->mlh_Head; node->mln_Succ; node = node->mln_Succ) {
        struct Entity *entity = (struct Entity *)node;
        if (!name || Stricmp(entity->name, name) == 0)
            return entity;
    }
    return nullptr;
}

// Each failure is reported and then start-up continues without a storage album. Without a group or
// album name findByName takes the first entry.
void takeStorageAlbum(struct ProgramState *state)
{
    struct Entity *root = storageLoad(nullptr, state->storageFile);
    // The tree is kept in the state because the album given to the application is a part of it and
    // the application does not own it.
    state->storageRoot = root;
    char message[MESSAGE_SIZE];
    if (!root) {
        snprintf(
            message, sizeof(message), "\nFailed to load storage file:%s\n", state->storageFile);
        programError(message);
        return;
    }
    struct Entity *group = findByName(&root->groups, state->groupName);
    if (!group) {
        programError("\nNo album group found in storage file.\n");
        return;
    }
    struct Entity *album = findByName(&group->albums, state->albumName);
    if (!album) {
        programError("\nNo album found in storage file.\n");
        return;
    }
    SetAttrs(state->application, MUIA_Korvanest_StorageAlbum, album);
}

} // namespace

// The requester gets neither application nor window, so it can be shown before the application
// exists.
void programError(CONST_STRPTR text)
{
    char title[TITLE_SIZE];
    MUI_RequestA(
        nullptr, nullptr, 0, LocalText(ERROR_TITLE, title, sizeof(title)), "OK", text, nullptr);
}

BOOL appInitClasses(void)
{
    for (int i = 0; appClassCreators[i]; i++) {
        if (!appClassCreators[i]()) {
            char message[MESSAGE_SIZE];
            snprintf(message, sizeof(message), "Failed to initialize class (%d)", i);
            programError(message);
            return FALSE;
        }
    }
    return TRUE;
}

// Returns 0, or 10 when the program cannot start. main calls programEnd only after 0, so the later
// failure paths here close the optional classes themselves.
LONG programStart(struct ProgramState *state, int argc, char **argv)
{
    // What the shell hands a program: ReadArgs parses these words.
    SetProgramArguments(argc, argv);
    state->service = (struct ServiceContext *)calloc(1, sizeof(struct ServiceContext));
    InitImageLibrary(argc, argv);
    if (HasArgument("-debug"))
        serviceSetDebugLevel(state->service, 1);
    if (HasArgument("-fulldebug"))
        serviceSetDebugLevel(state->service, 2);
    if (!systemIsRecentEnough()) {
        programError("\nKorvanest 1.0 require MorphOS version 2.4 to run correctly.\n\n");
        return 10;
    }
    if (!state->service)
        return 10;
    // Zeroed memory is not a valid empty Exec list; the header has to be linked up before anything
    // walks it.
    NewList((struct List *)&state->service->albums);
    state->service->response = bufferNew();

    // There is no Workbench here: a program always has a command line, whose first word is
    // its path. A start without one (argc 0) has no arguments and no icon.
    if (argc > 0) {
        readShellArguments(state);
        state->programPath = CopyString(argv[0]);
    }

    // Either class may be missing: a NULL base does not stop the start, and closeOptionalClasses
    // passes over it.
    MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
    ThumbnailsBase = OpenLibrary("thumbnails.class", 51);
    if (!appInitClasses()) {
        closeOptionalClasses();
        return 10;
    }

    char copyright[TITLE_SIZE];
    // The object ID 1000 is the root of the windows' IDs and so of their settings items; another
    // value would no longer find what earlier runs saved.
    state->application = NewObject(appGetClass(), nullptr, MUIA_Application_Title, "Korvanest",
        MUIA_Application_Version, "$VER: Korvanest 1.0 (19.12.09)", MUIA_Application_Copyright,
        LocalText(COPYRIGHT, copyright, sizeof(copyright)), MUIA_Application_Author,
        "The Korvanest authors", MUIA_Application_Description, "Uploads photos to web albums",
        MUIA_Application_Base, "KORVANEST", MUIA_ObjectID, 1000, MUIA_Korvanest_Directory,
        state->directory, TAG_DONE);
    if (!state->application) {
        closeOptionalClasses();
        return 10;
    }

    if (state->programPath) {
        state->icon = GetDiskObject(state->programPath);
        if (state->icon)
            SetAttrs(state->application, MUIA_Application_DiskObject, state->icon);
    }
    // Set before any browser window exists, since the album is handed over when that window is
    // made.
    if (state->storageFile)
        takeStorageAlbum(state);

    // The log-in window has to be in the application before the settings are loaded, or its import
    // would not run and the remembered account would not appear.
    DoMethod(state->application, MUIM_Korvanest_OpenLogin, state->service);
    DoMethod(state->application, MUIM_Application_Load, MUIV_Application_Load_ENV);
    return 0;
}

// NewInput gets the signals that arrived and answers with those to wait for. When it gives none,
// there is more to do at once and the loop goes round without waiting. Ctrl-C is added to each
// wait and ends the loop like MUI's quit ID.
void programRun(struct ProgramState *state)
{
    state->signals = 0;
    for (;;) {
        IPTR result = DoMethod(state->application, MUIM_Application_NewInput, &state->signals);
        bool interrupted = false;
        if (state->signals)
            interrupted
                = (state->signals = Wait(state->signals | SIGBREAKF_CTRL_C)) & SIGBREAKF_CTRL_C;
        if (result == MUIV_Application_ReturnID_Quit || interrupted)
            break;
    }
}

// Saving comes first because the windows export their own settings and must still exist. ENV holds
// them for the running session and ENVARC across restarts.
LONG programEnd(struct ProgramState *state)
{
    DoMethod(state->application, MUIM_Application_Save, MUIV_Application_Save_ENV);
    DoMethod(state->application, MUIM_Application_Save, MUIV_Application_Save_ENVARC);
    // The windows end their loader subtasks and network process in here, before the memory
    // pool goes with the program.
    MUI_DisposeObject(state->application);
    state->application = nullptr;
    closeOptionalClasses();
    // The icon was given to the application as its disk object, so it is freed only after the
    // application has gone.
    if (state->icon)
        FreeDiskObject(state->icon);
    state->icon = nullptr;
    // The curl handle is released after the windows, whose network process has ended by then;
    // clearing the pointer keeps a stale handle from being used.
    curl_easy_cleanup(state->service->curl);
    state->service->curl = nullptr;
    serviceForgetAccount(state->service);
    return 0;
}
