// Shared pieces of the browser window tests: a real albumd on 127.0.0.1 with the program's
// PROGDIR: holding its CA and the upload marker, the application's classes, a logged-in service
// context, the browser window in an application on the headless display, the window's buttons
// found by their labels, requesters answered by keys, and the gauge's texts as they were shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/browser.h"
#include "app/uploadjob.h"
#include "service/service.h"
#include "tests/service/albumdfixture.h"
#include "tests/service/testcontext.h"
#include "tests/support/setting.h"

// Makes the image library, the view classes and BrowserClass once.
void makeAppClasses();

// Writes a photo of width x height with smooth colours (cjpeg, quality 95) at path; with exif,
// exiftool gives it camera tags and a capture time.
void writePhoto(const std::string &path, int width, int height, bool exif);

// The texts an object's attribute was set to, copied as they came.
struct TextLog {
    TextLog(Object *obj, Tag attribute);
    TextLog(const TextLog &) = delete;
    TextLog &operator=(const TextLog &) = delete;
    struct Hook hook;
    std::vector<std::string> texts;
};

class BrowserRig : public AlbumdTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in as the test account and fetches the albums; false when either fails.
    bool login();
    // Makes the browser window with the directory argument (NULL for none), the storage album
    // and the settings given (an empty dataspace when NULL), imports them and opens the window.
    void open(const char *directory, struct Entity *storageAlbum = nullptr,
        Object *settings = nullptr, ULONG objectId = 64001);
    // Disposes of the application with its windows (waits for their tasks).
    void close();

    // One pass of the input loop; its return ID.
    IPTR run();
    // Passes until done answers true or millis pass; done's last answer.
    bool runUntil(const std::function<bool()> &done, int millis = 20000);
    // The window's gadget whose text (escapes and the key's underscore left out) is label.
    Object *findButton(const char *label);
    // A click in the middle of the object, then one pass.
    void click(Object *obj, UWORD qualifier = 0);
    // Typed text and a key stroke, each followed by one pass.
    void type(const char *text);
    void key(UWORD rawCode, UWORD qualifier = 0, ULONG keyChar = 0);
    // Replaces a string gadget's text as a user would: click, select all, type.
    void retype(Object *gadget, const char *text);
    struct DisplayWindow *display() const;
    static void observeRequester(
        Object *window, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR body, APTR data);

    // The photo tiles in display order.
    std::vector<Object *> tiles();
    struct Entity *photoOf(Object *tile) { return browserTileEntity(tile); }
    // The marker a tile shows (NULL for none).
    struct Image *markerOf(Object *tile);
    // TRUE while the window runs a job (the job record is not yet handed back).
    bool jobRunning() const { return d && d->job; }

    // The keys that answer the next requesters (one requester each); Return when none is left.
    std::vector<std::pair<UWORD, ULONG>> answers;
    struct Shown {
        std::string title, gadgets, body;
        std::string windowTitle; // as the display shows it
    };
    std::vector<Shown> requesters;
    Setting charset {"KORVANEST_CHARSET", "UTF-8"}; // a test may change it for a while

    TestContext context;
    TempDir photos;
    // The size open() asks for; 0 lets the window open at its default size.
    LONG openWidth = 900, openHeight = 640;
    Object *app = nullptr;
    Object *window = nullptr;
    struct BrowserData *d = nullptr;
};
