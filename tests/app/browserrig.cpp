/*
 * Puts the browser window into a test application and drives it with injected input followed by
 * passes of the input loop. open() sets app, window and d, which the click, key, tile and search
 * helpers read, so it has to come before them; close() clears all three. Injected events take
 * effect only when the loop runs, which is why each input helper ends with a pass. Requesters are
 * recorded and answered by an observer installed in SetUp(), so they need no help from the test
 * body.
 */
#include "tests/app/browserrig.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "imagelib/imagelib.h"
#include "platform/display/headless.h"
#include "platform/mui/testing.h"
#include "tests/support/picturefiles.h"
#include "tests/support/process.h"
#include "tests/views/tiles.h"
#include "views/views.h"

namespace {

// MUIM_CallHook passes the address of the parameters that follow the hook, so message points to
// the string pointer, not to the string. A NULL text is logged as an empty entry, keeping one
// entry per notification.
IPTR copyText(struct Hook *hook, APTR, APTR message)
{
    CONST_STRPTR text = *(CONST_STRPTR *)message;
    ((TextLog *)hook->h_Data)->texts.push_back(text ? text : "");
    return 0;
}

// The text a label shows: escape sequences and the key's underscore left out.
std::string plainLabel(CONST_STRPTR text)
{
    std::string plain;
    for (const char *p = text; p && *p; p++) {
        // An escape is dropped together with the one character after it: "\33c_Upload" gives
        // "Upload". The p[1] test stops an escape at the very end from carrying p past the
        // terminating NUL.
        if (*p == '\33') {
            if (p[1])
                p++;
            continue;
        }
        if (*p != '_')
            plain += *p;
    }
    return plain;
}

// Depth-first search: an object's own text is compared before its children, and the first match in
// child order wins when labels repeat.
Object *findIn(Object *obj, const std::string &label)
{
    if (!obj)
        return nullptr;
    // A directory list is passed over with everything below it, so nothing inside it can be taken
    // for a button.
    if (dirlistGetClass() && OCLASS(obj) == dirlistGetClass())
        return nullptr;
    CONST_STRPTR text = (CONST_STRPTR)xget(obj, MUIA_Text_Contents);
    if (text && plainLabel(text) == label)
        return obj;
    struct List *children = (struct List *)xget(obj, MUIA_Group_ChildList);
    if (!children)
        return nullptr;
    APTR state = children->lh_Head;
    Object *child;
    while ((child = NextObject(&state)) != nullptr)
        if (Object *found = findIn(child, label))
            return found;
    return nullptr;
}

} // namespace

void makeAppClasses()
{
    // Set only at the end: a failing ASSERT leaves the function early, and the next call tries
    // again.
    static bool made = false;
    if (made)
        return;
    makeViewClasses();
    ASSERT_TRUE(dirlistCreateClass());
    ASSERT_TRUE(listcycleCreateClass());
    ASSERT_TRUE(browserCreateClass());
    made = true;
}

void writePhoto(const std::string &path, int width, int height, bool exif)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(makePicture(path, PictureKind::Jpeg, rampColours(width, height))) << path;
    if (exif) {
        // -overwrite_original keeps exiftool from leaving a backup copy of the photo in the same
        // directory.
        ASSERT_EQ(runProcess({"exiftool", "-q", "-overwrite_original", "-Make=Korvanest",
                      "-Model=Test Camera", "-DateTimeOriginal=2011:07:28 18:22:01",
                      "-Artist=Tester", path}),
            0);
    }
}

// The notification keeps the address of this log's hook and is not removed here, so the log must
// outlive the last change of the attribute. The 3 counts the parameters after it: method, hook and
// trigger value.
TextLog::TextLog(Object *obj, Tag attribute)
    : hook()
{
    hook.h_Entry = copyText;
    hook.h_Data = this;
    DoMethod(obj, MUIM_Notify, attribute, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook, &hook,
        MUIV_TriggerValue);
}

void BrowserRig::observeRequester(
    Object *window, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR body, APTR data)
{
    BrowserRig *rig = (BrowserRig *)data;
    struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
    CONST_STRPTR shownTitle = HeadlessWindowTitle(w->Display);
    rig->requesters.push_back({title ? title : "", gadgets ? gadgets : "", body ? body : "",
        shownTitle ? shownTitle : ""});
    // Answers are used up from the front: with two queued, the third requester gets Return. The
    // stroke goes to the requester's own window, which must already be open.
    std::pair<UWORD, ULONG> key = {RAWKEY_RETURN, 0};
    if (!rig->answers.empty()) {
        key = rig->answers.front();
        rig->answers.erase(rig->answers.begin());
    }
    HeadlessInjectKeyStroke(w->Display, key.first, 0, key.second);
}

void BrowserRig::SetUp()
{
    AlbumdTest::SetUp();
    makeAppClasses();
    std::string marker = progdir_.file("gfx/upload.png");
    progdir_.write("gfx/upload.png", "");
    ASSERT_TRUE(makePicture(marker, PictureKind::PngRGBA, withAlpha(distinctColours(16, 16))));
    muiSetRequestObserver(observeRequester, this);
}

void BrowserRig::TearDown()
{
    // The window goes first, while the observer can still answer a requester raised during
    // disposal. The observer holds this rig's address, so it is cleared before the rig ends.
    close();
    muiSetRequestObserver(nullptr, nullptr);
    AlbumdTest::TearDown();
}

bool BrowserRig::login()
{
    return serviceLogin(context.get(), "user@example.com", "secret")
        && serviceFetchAlbums(context.get());
}

void BrowserRig::open(
    const char *directory, struct Entity *storageAlbum, Object *settings, ULONG objectId)
{
    window = NewObject(browserGetClass(), nullptr, MUIA_Korvanest_Service, context.get(),
        MUIA_Korvanest_Directory, directory, MUIA_Korvanest_StorageAlbum, storageAlbum,
        MUIA_ObjectID, objectId, MUIA_Window_Width, openWidth, MUIA_Window_Height, openHeight);
    ASSERT_NE(window, nullptr);
    app = MUI_NewObject(
        MUIC_Application, MUIA_Application_Base, "KORVANESTTEST", MUIA_Application_Window, window);
    ASSERT_NE(app, nullptr);
    d = browserData(window);
    Object *empty = settings ? nullptr : MUI_NewObject(MUIC_Dataspace);
    DoMethod(window, MUIM_Import, settings ? settings : empty);
    MUI_DisposeObject(empty);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    for (int i = 0; i < 5; i++)
        run();
}

void BrowserRig::close()
{
    // The application owns the window, and d points into the window's instance data, so this one
    // call ends all three and the pointers are only reset.
    MUI_DisposeObject(app);
    app = nullptr;
    window = nullptr;
    d = nullptr;
}

IPTR BrowserRig::run()
{
    // The signals handed back are ignored and nothing waits on them, so a caller that polls has to
    // pause by itself.
    ULONG signals = 0;
    return DoMethod(app, MUIM_Application_NewInput, &signals);
}

bool BrowserRig::runUntil(const std::function<bool()> &done, int millis)
{
    // The deadline is checked only between passes, so a long pass can overrun it. A condition that
    // already holds returns true without any pass.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Object *BrowserRig::findButton(const char *label)
{
    return findIn((Object *)xget(window, MUIA_Window_RootObject), label);
}

struct DisplayWindow *BrowserRig::display() const
{
    struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
    return w ? w->Display : nullptr;
}

void BrowserRig::click(Object *obj, UWORD qualifier)
{
    ASSERT_NE(obj, nullptr);
    // The position comes from the object's current layout: left 10 and width 21 give x = 20.
    HeadlessInjectClick(
        display(), _left(obj) + _width(obj) / 2, _top(obj) + _height(obj) / 2, qualifier);
    run();
}

void BrowserRig::type(const char *text)
{
    HeadlessInjectText(display(), text);
    run();
}

void BrowserRig::key(UWORD rawCode, UWORD qualifier, ULONG keyChar)
{
    HeadlessInjectKeyStroke(display(), rawCode, qualifier, keyChar);
    run();
}

std::vector<Object *> BrowserRig::tiles()
{
    std::vector<Object *> found;
    struct List *children = (struct List *)xget(d->photoView, MUIA_Group_ChildList);
    APTR state = children->lh_Head;
    Object *tile;
    while ((tile = NextObject(&state)) != nullptr)
        found.push_back(tile);
    return found;
}

struct Image *BrowserRig::markerOf(Object *tile)
{
    // Reads the thumbnail class's instance data directly, so tile must be an object of that class
    // or a subclass.
    return ((struct ThumbnailData *)INST_DATA(thumbGetClass(), tile))->marker;
}

void BrowserRig::retype(Object *gadget, const char *text)
{
    // The click makes the gadget active, so Control-A selects its text and the typing replaces it;
    // without the selection the old text would remain.
    click(gadget);
    key(RAWKEY_A, IEQUALIFIER_CONTROL, 'a');
    type(text);
}
