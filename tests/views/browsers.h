// Shared pieces of the thumbnail browser tests: the classes, folders of real picture files,
// a browser in a scrolled window, running the input loop until something holds, and the
// status texts the browser announced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/mui/muitest.h"
#include "views/dirlist.h"

// Makes the view classes and ThumbDirlistClass once.
void makeBrowserClasses();

// Writes count baseline JPEG files of width x height named prefix0000.jpg, prefix0001.jpg ...
// in folder, each a flat colour of its own; answers their names in order.
std::vector<std::string> writeJpegs(const std::string &folder, int count, int width = 64,
    int height = 48, const std::string &prefix = "photo");

// Writes count copies of one file's bytes named p0000.jpg, p0001.jpg ... in folder.
void writeCopies(const std::string &folder, int count, const std::string &bytes);

// A browser with the tags given (TAG_DONE-terminated array not needed: a vector).
Object *newBrowser(std::vector<struct TagItem> tags = {});
struct ThumbDirlistData *browserData(Object *browser);

// A browser in a scroll group in an open window whose root is width x height.
struct BrowserWindow {
    explicit BrowserWindow(Object *browser, LONG width = 420, LONG height = 300);
    Object *browser;
    Object *scroll;
    MuiApp ui;
};

// Runs the input loop (waiting a little between passes, so that timers come due) until done
// answers true or millis pass; answers done's last answer.
bool runUntil(MuiApp &ui, const std::function<bool()> &done, int millis = 10000);

// Records the status texts and MUIA_Dirlist_Status values the browser notifies.
struct StatusLog {
    explicit StatusLog(Object *browser);
    std::vector<std::string> texts() const;
    std::string last() const;
    NotifyLog text;
    NotifyLog status;
};

// The entries of the browser's tiles in child order.
std::vector<struct DirlistEntry *> entriesOf(Object *browser);
// The entry names in child order.
std::vector<std::string> entryNames(Object *browser);
// TRUE once the tile was given a picture.
bool hasPicture(Object *tile);
// The tiles whose boxes lie at least partly inside the browser's inner box.
std::vector<Object *> tilesInView(Object *browser);
