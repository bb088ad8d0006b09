// The upload job: the body of the browser window's network process. Each time the window sets
// its busy word and wakes the process, one job writes the album's title, description and access
// back to the service, uploads the cover photo and then every other marked photo in display
// order, and tells the GUI task what happened only through pushed methods.
//
// The job never reads a gadget: the GUI task takes everything it needs into an UploadJob record
// when the job starts, so the two tasks share nothing but the record's handover, the busy and
// abort words, each photo's selected word and the service's upload percent.
#pragma once

#include "platform/mui/mui.h"

struct BrowserData;
struct Entity;

// One tile of the photo view as it was when the job started.
struct UploadTile {
    Object *tile;
    struct Entity *photo; // owned by the tile
};

struct UploadJob {
    Object *app;    // receives every push (the window may already have left it)
    Object *window; // target of the stop push
    Object *gauge;  // target of the text pushes
    // The album as the job sends it: a copy of the chosen one with the title and description
    // of the gadgets; NULL when the cycle shows no album. The GUI task puts what the update
    // made of it back into the real album after the job (browserApplyAlbum).
    struct Entity *album;
    struct Entity *target; // the real album the copy was made from, not owned
    LONG maxSize;          // from the size gadget, read as a decimal number
    LONG quality;          // from the quality slider
    LONG access;           // SERVICE_ACCESS_PRIVATE or _PUBLIC
    struct Entity *cover;  // the cover photo, or NULL
    Object *coverTile;     // its tile
    ULONG tileCount;
    struct UploadTile *tiles; // every tile with a Photo entity, in display order
    // Each message shown on the gauge, kept until the job is freed: a text push carries the
    // address of its own message, which nobody writes again.
    ULONG messageCount;
    ULONG messageCapacity;
    STRPTR *messages;
};

// Takes the job's settings, album and tiles from the window's gadgets. NULL when memory runs
// out. GUI task.
struct UploadJob *uploadJobMake(struct BrowserData *data);

// Frees the record with its album copy and messages; NULL is ignored. Only once the job is over
// (its stop push arrived, or the network process has ended). GUI task.
void uploadJobFree(struct UploadJob *job);

// The maximum size as the size gadget's text reads: leading blanks and a sign allowed, digits up
// to the first other character; 0 without digits. Any task.
LONG uploadParseSize(CONST_STRPTR text);

// MUIM_Process_Process of BrowserClass: waits for jobs until the process object sets the kill
// word, running one job whenever it finds the window's busy word set. Network process only.
IPTR uploadProcessBody(struct BrowserData *data, struct MUIP_Process_Process *msg);
