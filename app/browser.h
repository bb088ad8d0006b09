// BrowserClass: the program's main window. It lists the account's albums, shows and edits the
// chosen album's title, description and access, shows a local directory (or the album of a
// storage file) as a grid of photo tiles, lets the user mark photos for upload and choose the
// album's cover, keeps the last directory in the settings, and starts and stops the upload job
// that its network process runs (app/uploadcontrol.h, app/uploadjob.h).
//
// Every method runs in the GUI task except MUIM_Process_Process, the network process's body.
#pragma once

#include "app/appids.h"
#include "platform/mui/mui.h"

struct ServiceContext;
struct Entity;
struct Picture;
struct UploadJob;

enum : IPTR {
    MUIM_Browser_NewAlbum = 0x2101,
    MUIM_Browser_MarkSkip = 0x2102,
    MUIM_Browser_MarkExport = 0x2103,
    MUIM_Browser_Start = 0x2104,
    MUIM_Browser_AlbumChanged = 0x2106,
    MUIM_Browser_DirectoryChanged = 0x2107,
    MUIM_Browser_UseAsThumbnail = 0x2108,
    MUIM_Browser_Stop = 0x2109, // struct MUIP_Browser_Stop
    MUIM_Browser_Tick = 0x210a,
    MUIM_Browser_SaveAlbum = 0x210b,
    MUIM_Browser_FilterDuplicates = 0x210c
};

struct MUIP_Browser_Stop {
    IPTR MethodID;
    IPTR finished; // LONG: the network process ends its job
    IPTR quit;     // LONG: the window's close gadget
};

// The access choices of the type cycle.
enum : LONG { BROWSER_TYPE_PRIVATE = 0, BROWSER_TYPE_PUBLIC = 1 };

enum { BROWSER_PROGRESS_SIZE = 1024 };

// Instance data of BrowserClass; starts zeroed. The gadgets are the window's children unless
// said otherwise. While a job runs the network process reads only its own job record and the
// words marked "shared" (through browserReadWord / browserWriteWord).
struct BrowserData {
    struct ServiceContext *service; // MUIA_Korvanest_Service
    Object *albumCycle;             // ListcycleClass over the service's albums
    Object *newAlbumButton;
    Object *saveButton;
    Object *filterButton;
    Object *directoryString;
    Object *titleString;
    Object *descriptionInput;
    Object *directoryPopasl;
    Object *photoView; // ThumbDirlistClass
    Object *sizeString;
    Object *qualitySlider;
    Object *typeCycle;
    Object *coverPreview; // ThumbnailClass
    Object *sourceAlbumText;
    struct Entity *coverPhoto; // owned by its tile; NULL for none
    Object *networkProcess;    // Process.mui, not a child; NULL when it could not be made
    Object *gauge;
    Object *controlPages;
    Object *self;
    struct Entity *storageAlbum;              // MUIA_Korvanest_StorageAlbum, not owned
    STRPTR initialDirectory;                  // MUIA_Korvanest_Directory, not copied
    LONG busy;                                // shared: 1 while a job runs
    LONG abortRequested;                      // shared: the user asked the job to stop
    LONG quitRequested;                       // the window was closed during a job
    char progressText[BROWSER_PROGRESS_SIZE]; // the gauge's text as the tick extends it; GUI only
    struct Picture *uploadMarker;             // "PROGDIR:gfx/upload.png", or NULL
    struct MUI_InputHandlerNode tickHandler;  // the 100 ms timer of a running job
    // The running or just finished job: made by Start, read by the network process while busy
    // is set, freed by the GUI task when the job's stop push has arrived (or at disposal).
    struct UploadJob *job;
    Object *sourcePages;
};

// The words both tasks write, read and stored whole. Any task.
inline LONG browserReadWord(const LONG *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}
inline void browserWriteWord(LONG *word, LONG value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

// Makes the class on Window.mui; FALSE when MUI refuses. Called once, at start-up, after the
// view classes exist.
BOOL browserCreateClass(void);
// Frees the class; FALSE (and the class kept) while windows of it live.
BOOL browserDeleteClass(void);
// The class to make windows of (NewObject(browserGetClass(), NULL, ...)), and its MCC; NULL
// before browserCreateClass.
struct IClass *browserGetClass(void);
struct MUI_CustomClass *browserGetMcc(void);

// TRUE when the type cycle shows "Public".
BOOL browserIsPublic(struct BrowserData *data);

// The window's instance data (for the upload modules and tests).
struct BrowserData *browserData(Object *window);

// The Photo entity of a tile, NULL for none.
struct Entity *browserTileEntity(Object *tile);
