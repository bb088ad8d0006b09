// A thumbnail loader driven as a browser drives it, without the browser class: the browser's
// instance data made by hand around a photo container with one tile per file in a window, the
// loader process started on it, and the queues read between its commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/platform/mui/muitest.h"
#include "views/dirlist.h"

struct ThumbPicture;

struct RigFile {
    std::string path;
    bool drawer = false;
};

class LoaderRig {
public:
    // Tiles of 120 x 90 pixels in a container of width x height; the loader's box is boxWidth x
    // boxHeight.
    explicit LoaderRig(const std::vector<RigFile> &files, LONG boxWidth = 120, LONG boxHeight = 90,
        LONG width = 400, LONG height = 300);
    ~LoaderRig();
    LoaderRig(const LoaderRig &) = delete;
    LoaderRig &operator=(const LoaderRig &) = delete;

    LONG send(WORD command, IPTR argument = 0);
    LONG send(WORD command, int entryIndex) { return send(command, (IPTR)entries[entryIndex]); }
    // What the browser does after a scroll: viewChanged set once, one Ctrl-D.
    void wake();
    // Scrolls the container, holding the lock as the browser does while it lays out.
    void scrollTo(LONG top);
    // Waits (up to a minute) until the loader's end marker is on the finished list.
    bool waitForMarker();
    // Every entry queued at the tail in order, START, and the wait for the end marker.
    bool makeAll();
    // Entry indexes of a list's nodes in order, -1 for an end marker. Read only between
    // commands or while the loader is idle.
    std::vector<int> order(struct MinList *list);
    std::vector<int> finished() { return order(&data->finishedList); }
    std::vector<int> pending() { return order(&data->pendingQueue); }
    std::vector<int> visible() { return order(&data->visibleQueue); }
    LONG state(int entryIndex) { return dirlistReadWord(&entries[entryIndex]->thumbState); }
    // The tile's stored picture (NULL when it has none) and its centre colour as 0xRRGGBB.
    const struct ThumbPicture *picture(int entryIndex);
    ULONG centreColour(int entryIndex);
    // Indexes of the tiles that lie within the container's view.
    std::vector<int> inView();

    struct ThumbDirlistData *data = nullptr;
    std::vector<struct DirlistEntry *> entries;
    Object *container = nullptr;
    std::unique_ptr<MuiApp> ui;
};

// Opens the Reggae class (HEIF) once for the program.
void openMultimedia();
