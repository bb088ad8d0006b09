// BrowserClass: the gadget tree and its notifications, the directory kept in the settings, and
// the methods that edit albums and mark photos. The upload control and the job have modules of
// their own (uploadcontrol.cpp, uploadjob.cpp).
//
// Sections: tiles and markers; creation and disposal; settings; album methods; photo methods;
// the class.
#include "app/browser.h"

#include <cstdlib>
#include <cstring>

#include "app/albumcopy.h"
#include "app/settingsitem.h"
#include "app/uploadcontrol.h"
#include "app/uploadjob.h"
#include "imagelib/imagelib.h"
#include "service/service.h"
#include "views/customclass.h"
#include "views/views.h"

namespace {

// UTF-8, shown through LocalText.
#define ERROR_TITLE "Korvanest · Error..."
#define FILTER_TITLE "Korvanest · Filter Duplicates..."
// Room for the longer title: FILTER_TITLE takes 33 bytes in UTF-8, two of them for the dot, and 34
// with the closing zero. A longer title needs a larger value here.
enum { TITLE_SIZE = 64 };
#define MARKER_PATH "PROGDIR:gfx/upload.png"
#define MARKER_MISSING                                                                             \
    "Unable to load gfx/upload.png file. Check Your installation. No upload marker will be "       \
    "visible"
#define FILTER_QUESTION                                                                            \
    "\nThis function will try to filter photos which are already present in selected\nalbum. "     \
    "Only way it can do it is by checking file names (unreliable) and EXIF\ninformation (quite "   \
    "reliable). Continue?\n"

// MUI remembers a window's position and size under this ID, so a changed value loses what the user
// had stored.
const ULONG WINDOW_ID = 0x42525352; // "BRSR"
// In pixels. The preview gadget and the box that showCover fits a picture into share this size and
// have to stay equal.
const LONG COVER_SIZE = 160;

// The cycle gadget works on this array itself, so it is static and ends with nullptr. The
// positions are the values of BROWSER_TYPE_PRIVATE and BROWSER_TYPE_PUBLIC; swapping the entries
// would show the opposite of the access that is saved.
CONST_STRPTR g_typeEntries[] = {"Private", "Public", nullptr};

struct BrowserData *dataOf(struct IClass *cl, Object *obj)
{
    return (struct BrowserData *)INST_DATA(cl, obj);
}

// ---- Tiles and markers -----------------------------------------------------------------------

struct Image *markerImage(struct BrowserData *data)
{
    // NULL also when the picture came without an image. markSelected and browserUseAsThumbnail
    // then leave out the marker but still write the photo's selected word.
    return data->uploadMarker ? data->uploadMarker->image : nullptr;
}

// Calls visit(tile, photo) for the children of a view that carry a Photo entity, in list order;
// other children are passed over, so a visitor need not test photo for NULL.
template <typename Visit> void forEachPhotoTile(Object *view, Visit visit)
{
    struct List *children = (struct List *)xget(view, MUIA_Group_ChildList);
    if (!children)
        return;
    // NextObject keeps its place in state and moves it on before it answers, so the walk must
    // start at the list's head node and state must not be touched in the loop.
    APTR state = children->lh_Head;
    Object *tile;
    while ((tile = NextObject(&state)) != nullptr) {
        struct Entity *photo = browserTileEntity(tile);
        if (photo)
            visit(tile, photo);
    }
}

// The selected tiles get the mark and the marker, or lose both.
void markSelected(struct BrowserData *data, bool mark)
{
    // Two states meet here: MUIA_Selected is the tile's selection in the grid, photo->selected the
    // mark for the upload. The selection decides which tiles are changed and is itself left alone.
    forEachPhotoTile(data->photoView, [&](Object *tile, struct Entity *photo) {
        if (!xget(tile, MUIA_Selected))
            return;
        browserWriteWord(&photo->selected, mark ? 1 : 0);
        if (!mark)
            SetAttrs(tile, MUIA_Thumbnail_Marker, (IPTR)0);
        else if (markerImage(data))
            SetAttrs(tile, MUIA_Thumbnail_Marker, markerImage(data));
    });
    // One redraw of the grid after the loop shows the new markers.
    MUI_Redraw(data->photoView, MADF_DRAWOBJECT);
}

// ---- Creation and disposal -------------------------------------------------------------------

Object *label(CONST_STRPTR text, bool framed)
{
    // MUIO_Label_SingleFrame shifts the text so that it lines up with a neighbour that has a
    // frame; a label beside a plain text object goes without it.
    return MUI_MakeObject(MUIO_Label, text, framed ? (IPTR)MUIO_Label_SingleFrame : (IPTR)0);
}

Object *button(CONST_STRPTR text)
{
    // An underscore in the text names the shortcut key: "_New Album" answers to N, "Use as
    // _thumbnail" to T. Two buttons of the window should not claim the same letter.
    return MUI_MakeObject(MUIO_Button, text);
}

Object *hspace(LONG width)
{
    return MUI_MakeObject(MUIO_HSpace, width);
}

// The gadgets that do not go into BrowserData, needed only for their notifications.
struct Buttons {
    // The window's tree owns these objects; this record merely carries the pointers from makeTree
    // to makeNotifications and ends with browserNew.
    Object *selectAll, *unselectAll, *markExport, *markSkip, *useAsThumbnail, *start, *abort;
};

// Builds the gadgets from the inside out, leaves their pointers in d and b, and answers the root
// group. A MUI group that is handed a NULL child fails in turn, so a gadget that could not be made
// shows up as a NULL root, and browserNew tests just that. A new gadget has to be hung into a
// group here, or nothing will dispose of it.
Object *makeTree(struct BrowserData *d, struct Buttons *b)
{
    d->directoryString = MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String,
        MUIA_String_MaxLen, 1024, MUIA_String_Contents, "", MUIA_CycleChain, TRUE);
    d->directoryPopasl = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, d->directoryString,
        MUIA_Popstring_Button, MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer), ASLFR_TitleText,
        "Please select a drawer...", ASLFR_DrawersOnly, TRUE);
    d->sourceAlbumText = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "");
    // Only the photo grid grows with the window; the rows around it keep their height.
    d->sourcePages
        = MUI_NewObject(MUIC_Group, MUIA_Group_PageMode, TRUE, MUIA_VertWeight, 0, MUIA_Group_Child,
            MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, d->directoryPopasl),
            MUIA_Group_Child,
            MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
                label("Source album: ", false), MUIA_Group_Child, d->sourceAlbumText));

    // Still without a list: browserNew hands over the service's albums once the window exists.
    d->albumCycle = NewObject(listcycleGetClass(), nullptr);
    d->newAlbumButton = button("_New Album");
    Object *albumRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_VertWeight, 0,
        MUIA_Group_Child, d->albumCycle, MUIA_Group_Child, d->newAlbumButton);

    d->coverPreview = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Width, COVER_SIZE,
        MUIA_Thumbnail_Height, COVER_SIZE);
    d->titleString = MUI_NewObject(MUIC_String, MUIA_String_Contents, "", MUIA_Frame,
        MUIV_Frame_String, MUIA_CycleChain, TRUE);
    d->descriptionInput = MUI_NewObject(MUIC_Textinput, MUIA_String_Contents, "", MUIA_Frame,
        MUIV_Frame_String, MUIA_Textinput_Multiline, TRUE, MUIA_CycleChain, TRUE);
    // The weight of 1000 against the usual 100 gives nearly the whole row to the cycle and leaves
    // the Save button narrow. Entry 0 is "Private", so that is the access until an album is shown.
    d->typeCycle = MUI_NewObject(
        MUIC_Cycle, MUIA_Cycle_Entries, g_typeEntries, MUIA_Cycle_Active, 0, MUIA_Weight, 1000);
    d->saveButton = button("Save");
    Object *albumFields = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
        label("Title:", true), MUIA_Group_Child, d->titleString, MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Child, label("Description:", true), MUIA_Group_Child,
            MUI_MakeObject(MUIO_VSpace, 0)),
        MUIA_Group_Child, d->descriptionInput, MUIA_Group_Child, label("Type:", true),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, d->typeCycle,
            MUIA_Group_Child, d->saveButton));
    d->sizeString
        = MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String, MUIA_String_Integer, 1600);
    d->qualitySlider = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, 50, MUIA_Numeric_Max, 98,
        MUIA_Numeric_Value, 85, MUIA_Numeric_Default, 85);
    Object *jobFields = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
        label("Maximum image size:", true), MUIA_Group_Child, d->sizeString, MUIA_Group_Child,
        label("JPEG Quality:", true), MUIA_Group_Child, d->qualitySlider);
    Object *detailsRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_VertWeight, 0,
        MUIA_Group_Child, d->coverPreview, MUIA_Group_Child, hspace(15), MUIA_Group_Child,
        albumFields, MUIA_Group_Child, hspace(15), MUIA_Group_Child, jobFields);

    d->photoView = NewObject(dirlistGetClass(), nullptr, MUIA_ThumbDirlist_TileWidth, 120,
        MUIA_ThumbDirlist_TileHeight, 90, MUIA_ThumbDirlist_TileSpacing, 2,
        MUIA_ThumbDirlist_StoreYUV, FALSE, MUIA_ThumbDirlist_ShowIcons, FALSE,
        MUIA_ThumbDirlist_Lazy, FALSE, MUIA_PhotoContainer_Captions, 7, MUIA_CycleChain, TRUE,
        MUIA_PhotoContainer_Scale, 100);
    // With FreeHoriz off the grid scrolls up and down but not sideways, and its tiles have to fit
    // the window's width.
    Object *photoRow = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE,
        MUIA_Scrollgroup_Contents, d->photoView);

    b->selectAll = button("Select all");
    b->unselectAll = button("Unselect all");
    b->markExport = button("_Export");
    b->markSkip = button("_Skip");
    b->useAsThumbnail = button("Use as _thumbnail");
    d->filterButton = button("Filter duplicates");
    // The escape sequence \33b sets the text in bold.
    b->start = button("\33bStart");
    // With a maximum of 100 the gauge's current value reads as a percentage.
    d->gauge = MUI_NewObject(MUIC_Gauge, MUIA_Gauge_Horiz, TRUE, MUIA_Frame, MUIV_Frame_Gauge,
        MUIA_Weight, 1000, MUIA_Gauge_Max, 100, MUIA_Gauge_Current, 0, MUIA_Gauge_InfoText,
        "Waiting...");
    b->abort = button("_Abort");
    // Page 0, shown first, holds the marking buttons and Start; page 1 holds the gauge and Abort.
    // As one page is visible at a time, Start and Abort cannot be on screen together. Code that
    // turns the pages depends on this order.
    d->controlPages
        = MUI_NewObject(MUIC_Group, MUIA_Group_PageMode, TRUE, MUIA_VertWeight, 0, MUIA_Group_Child,
            MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, b->selectAll,
                MUIA_Group_Child, b->unselectAll, MUIA_Group_Child, hspace(10), MUIA_Group_Child,
                b->markExport, MUIA_Group_Child, b->markSkip, MUIA_Group_Child, b->useAsThumbnail,
                MUIA_Group_Child, d->filterButton, MUIA_Group_Child, hspace(10), MUIA_Group_Child,
                b->start),
            MUIA_Group_Child,
            MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, d->gauge,
                MUIA_Group_Child, b->abort));

    return MUI_NewObject(MUIC_Group, MUIA_Group_Child, d->sourcePages, MUIA_Group_Child, albumRow,
        MUIA_Group_Child, detailsRow, MUIA_Group_Child, photoRow, MUIA_Group_Child,
        d->controlPages);
}

// MUIA_Pressed falls back to FALSE when the button is let go, so the method runs on release. The
// count 1 covers the method ID alone: a method with parameters, such as MUIM_Browser_Stop, needs
// its own MUIM_Notify call with a larger count.
void onRelease(Object *source, Object *target, IPTR method)
{
    DoMethod(source, MUIM_Notify, MUIA_Pressed, FALSE, target, 1, method);
}

// Ties the gadgets to the window's methods. In each MUIM_Notify the number after the target counts
// the values that follow it, method ID included; a wrong count would cut off parameters or read
// past them.
void makeNotifications(Object *obj, struct BrowserData *d, const struct Buttons *b)
{
    onRelease(d->newAlbumButton, obj, MUIM_Browser_NewAlbum);
    onRelease(b->markExport, obj, MUIM_Browser_MarkExport);
    onRelease(b->markSkip, obj, MUIM_Browser_MarkSkip);
    onRelease(b->start, obj, MUIM_Browser_Start);
    onRelease(b->useAsThumbnail, obj, MUIM_Browser_UseAsThumbnail);
    // The two selection buttons speak to the photo grid directly and change the selection of its
    // tiles, not the upload marks.
    DoMethod(b->selectAll, MUIM_Notify, MUIA_Pressed, FALSE, d->photoView, 4,
        MUIM_PhotoContainer_Select, CONTAINER_SELECT_ONLY, 0, 0);
    DoMethod(b->unselectAll, MUIM_Notify, MUIA_Pressed, FALSE, d->photoView, 4,
        MUIM_PhotoContainer_Select, CONTAINER_SELECT_REMOVE, 0, 0);
    DoMethod(d->albumCycle, MUIM_Notify, MUIA_Cycle_Active, MUIV_EveryTime, obj, 1,
        MUIM_Browser_AlbumChanged);
    DoMethod(d->directoryString, MUIM_Notify, MUIA_String_Acknowledge, MUIV_EveryTime, obj, 1,
        MUIM_Browser_DirectoryChanged);
    onRelease(d->saveButton, obj, MUIM_Browser_SaveAlbum);
    onRelease(d->filterButton, obj, MUIM_Browser_FilterDuplicates);
    // The three values fill struct MUIP_Browser_Stop: the method ID, finished 0, quit 0. The close
    // gadget below sends the same with quit 1, which is how the method tells an abort from a wish
    // to leave.
    DoMethod(b->abort, MUIM_Notify, MUIA_Pressed, FALSE, obj, 3, MUIM_Browser_Stop, 0, 0);
    DoMethod(obj, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, obj, 3, MUIM_Browser_Stop, 0, 1);
}

// The window needs its root object at creation, but the instance data exists only after the
// superclass has made the object. The gadget pointers are therefore collected in a scratch record
// and copied over afterwards.
IPTR browserNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct BrowserData scratch = {};
    struct Buttons buttons = {};
    Object *root = makeTree(&scratch, &buttons);
    if (!root)
        return 0;
    // TAG_MORE chains the caller's own tags behind these, so that attributes such as MUIA_ObjectID
    // still reach the superclass; the settings depend on that ID.
    struct TagItem tags[] = {{MUIA_Window_Title, (IPTR) "Korvanest"},
        {MUIA_Window_ScreenTitle, (IPTR) "Korvanesk"}, {MUIA_Window_ID, WINDOW_ID},
        {MUIA_Window_RootObject, (IPTR)root}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made)
        return 0;

    // From here on obj is of no use: the new window is made. Copying scratch also sets every field
    // that makeTree did not fill to zero.
    struct BrowserData *d = dataOf(cl, made);
    *d = scratch;
    d->self = made;
    d->service = (struct ServiceContext *)GetTagData(MUIA_Korvanest_Service, 0, msg->ops_AttrList);
    d->storageAlbum
        = (struct Entity *)GetTagData(MUIA_Korvanest_StorageAlbum, 0, msg->ops_AttrList);
    d->initialDirectory = (STRPTR)GetTagData(MUIA_Korvanest_Directory, 0, msg->ops_AttrList);

    // A missing marker is not fatal. The user is told, uploadMarker stays NULL, and photos can
    // still be marked without a visible sign.
    d->uploadMarker = LoadPicture(MARKER_PATH);
    if (!d->uploadMarker) {
        char title[TITLE_SIZE];
        MUI_Request(nullptr, nullptr, 0, LocalText(ERROR_TITLE, title, sizeof(title)), "OK",
            MARKER_MISSING);
    }

    // The notifications are in place before the album list is set, so a change of the active entry
    // is already heard.
    makeNotifications(made, d, &buttons);
    if (d->service)
        SetAttrs(d->albumCycle, MUIA_Listcycle_List, (struct List *)&d->service->albums);
    // Fills the fields for the first album without relying on the cycle to report a change. With
    // no service or no album it leaves them empty.
    DoMethod(made, MUIM_Browser_AlbumChanged);

    // The outcome does not decide the return value: the window is answered even when
    // networkProcess stays NULL.
    uploadControlMakeProcess(cl, made, d);
    return (IPTR)made;
}

IPTR browserDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct BrowserData *d = dataOf(cl, obj);
    // The network process ends first (the object waits for it), so nothing it still holds
    // (its job, the tiles, the marker) goes away under it; the thumbnail browser's loader ends
    // with the children below.
    MUI_DisposeObject(d->networkProcess);
    d->networkProcess = nullptr;
    // The timer's handler node lies inside the instance data, so it must be off MUI's list before
    // the superclass frees that memory.
    uploadControlRemoveTick(d);
    uploadJobFree(d->job);
    d->job = nullptr;
    // The tiles show the marker until they are gone with the window (and its instance data).
    struct Picture *marker = d->uploadMarker;
    IPTR result = DoSuperMethodA(cl, obj, msg);
    FreePicture(marker);
    return result;
}

// ---- Settings --------------------------------------------------------------------------------

ULONG settingsId(Object *obj)
{
    // Gives the window's settings a number range of their own, derived from its object ID: ID 2
    // leads to 2 * 64 + 1 = 129. A changed formula would no longer find directories saved earlier.
    return (ULONG)xget(obj, MUIA_ObjectID) * 64 + 1;
}

// Stores the text of the directory string, whether or not it was confirmed with Return. A window
// without an object ID has no number to save under and skips this; the superclass gets the method
// in both cases.
IPTR browserExport(struct IClass *cl, Object *obj, struct MUIP_Export *msg)
{
    struct BrowserData *d = dataOf(cl, obj);
    if (xget(obj, MUIA_ObjectID) != 0) {
        CONST_STRPTR path = (CONST_STRPTR)xget(d->directoryString, MUIA_String_Contents);
        settingsItemAdd(msg->dataspace, settingsId(obj), path);
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// Decides what the window shows at the start. A saved directory takes the place of the initial one
// unless a storage album was given. If a directory results, it is loaded; otherwise the storage
// album is shown, and with neither the grid stays as it is.
IPTR browserImport(struct IClass *cl, Object *obj, struct MUIP_Import *msg)
{
    struct BrowserData *d = dataOf(cl, obj);
    CONST_STRPTR directory = d->initialDirectory;
    if (xget(obj, MUIA_ObjectID) != 0) {
        CONST_STRPTR saved = settingsItemFind(msg->dataspace, settingsId(obj), nullptr);
        if (!d->storageAlbum && saved)
            directory = saved;
    }
    if (directory) {
        SetAttrs(d->directoryString, MUIA_String_Contents, directory);
        // Setting the contents is not the same as the user's Return. The acknowledge attribute is
        // set by hand so that its notification runs browserDirectoryChanged, which loads the tiles
        // and picks the cover.
        SetAttrs(d->directoryString, MUIA_String_Acknowledge, TRUE);
    } else if (d->storageAlbum) {
        SetAttrs(d->sourceAlbumText, MUIA_Text_Contents,
            d->storageAlbum->name ? d->storageAlbum->name : "");
        // Page 1 of the source pages shows the album's name in place of the directory gadget.
        SetAttrs(d->sourcePages, MUIA_Group_ActivePage, 1);
        SetAttrs(d->photoView, MUIA_ThumbDirlist_Album, d->storageAlbum);
        if (markerImage(d)) {
            // Photos from a storage file can arrive already marked. Their tiles get the marker and
            // are selected as well, so the call below takes the first marked photo as the cover.
            forEachPhotoTile(d->photoView, [&](Object *tile, struct Entity *photo) {
                if (browserReadWord(&photo->selected))
                    SetAttrs(tile, MUIA_Thumbnail_Marker, markerImage(d), MUIA_Selected, TRUE);
            });
        }
        // This branch does not pass through browserDirectoryChanged, so the cover has to be chosen
        // here.
        DoMethod(obj, MUIM_Browser_UseAsThumbnail);
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// ---- Album methods ---------------------------------------------------------------------------

struct Entity *chosenAlbum(struct BrowserData *d)
{
    if (!d->service)
        return nullptr;
    // The active entry's number is used as a position in the service's list, so the cycle must
    // have been given the list again after albums were added. The callers treat NULL as nothing to
    // do.
    return entityNth(&d->service->albums, (LONG)xget(d->albumCycle, MUIA_Cycle_Active));
}

// Copies the chosen album into the edit fields and overwrites what was typed there without saving.
// NULL texts are shown as empty strings.
IPTR browserAlbumChanged(struct BrowserData *d)
{
    struct Entity *album = chosenAlbum(d);
    if (!album)
        return 0;
    SetAttrs(d->titleString, MUIA_String_Contents, album->name ? album->name : "");
    SetAttrs(d->descriptionInput, MUIA_String_Contents, album->comment ? album->comment : "");
    SetAttrs(d->typeCycle, MUIA_Cycle_Active, album->isPrivate ? 0 : 1);
    return 0;
}

// Creates an album called "Unnamed" with the access that the type cycle shows at that moment.
// Nothing happens while a job is running.
IPTR browserNewAlbum(struct BrowserData *d)
{
    if (browserReadWord(&d->busy) || !d->service)
        return 0;
    struct Entity *album = entityNewAlbum();
    if (!album)
        return 0;
    entitySetAttr(album, ENTITY_ATTR_NAME, "Unnamed");
    entitySetAttr(album, ENTITY_ATTR_COMMENT, "");
    if (serviceCreateAlbum(d->service, album, browserIsPublic(d))) {
        // Hands the list over again so that the cycle takes in the new album.
        SetAttrs(d->albumCycle, MUIA_Listcycle_List, (struct List *)&d->service->albums);
        SetAttrs(d->albumCycle, MUIA_Cycle_Active, -1);
    }
    // The local entity just carries the values to the service and is freed on success and failure
    // alike, so nothing may keep a pointer to it.
    entityFree(album);
    return 0;
}

// Sends the typed title, description and access to the service. The new values go into a copy,
// because the cycle still displays the album's old label while the update runs; albumApplyUpdate
// then moves them over.
IPTR browserSaveAlbum(Object *obj, struct BrowserData *d)
{
    struct Entity *album = chosenAlbum(d);
    if (!album)
        return 0;
    struct Entity *copy = albumCopyForUpdate(album);
    if (!copy)
        return 0;
    entitySetAttr(copy, ENTITY_ATTR_NAME, (CONST_STRPTR)xget(d->titleString, MUIA_String_Contents));
    entitySetAttr(
        copy, ENTITY_ATTR_COMMENT, (CONST_STRPTR)xget(d->descriptionInput, MUIA_String_Contents));
    Object *app = _app(obj);
    // The service call holds up the GUI task, so the application sleeps and takes no input
    // meanwhile. MUI counts these calls: a return added between the two would leave the program
    // asleep.
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, TRUE);
    serviceUpdateAlbum(d->service, copy, browserIsPublic(d));
    // Has to come before entityFree, as it takes its values from the copy.
    albumApplyUpdate(album, copy, d->albumCycle);
    entityFree(copy);
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, FALSE);
    return 1;
}

IPTR browserFilterDuplicates(Object *obj, struct BrowserData *d)
{
    struct Entity *album = chosenAlbum(d);
    if (!album)
        return 0;
    char title[TITLE_SIZE];
    // The rightmost button answers 0, so Cancel ends the method here and OK, which answers 1, goes
    // on.
    if (MUI_RequestA(nullptr, nullptr, 0, LocalText(FILTER_TITLE, title, sizeof(title)),
            "*_OK|_Cancel", FILTER_QUESTION, nullptr)
        == 0)
        return 0;
    Object *app = _app(obj);
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, TRUE);
    // chosenAlbum answers NULL when there is no service, so d->service is set at this point.
    serviceFilterDuplicates(d->service, album, d->photoView);
    // Brings the markers into line with the marks after the filter: photos whose word is 0 lose
    // theirs, while those still marked keep what they have.
    forEachPhotoTile(d->photoView, [&](Object *tile, struct Entity *photo) {
        if (!browserReadWord(&photo->selected))
            SetAttrs(tile, MUIA_Thumbnail_Marker, (IPTR)0);
    });
    MUI_Redraw(d->photoView, MADF_DRAWOBJECT);
    if (app)
        SetAttrs(app, MUIA_Application_Sleep, FALSE);
    return 1;
}

// ---- Photo methods ---------------------------------------------------------------------------

IPTR browserDirectoryChanged(Object *obj, struct BrowserData *d)
{
    SetAttrs(d->photoView, MUIA_Dirlist_Directory, xget(d->directoryString, MUIA_String_Contents));
    // The cover photo belongs to a tile of the previous directory. It is cleared before a new one
    // is chosen, because with an empty directory browserUseAsThumbnail returns early and would
    // leave the old pointer behind.
    d->coverPhoto = nullptr;
    DoMethod(obj, MUIM_Browser_UseAsThumbnail);
    return 0;
}

// Shows a photo file in the preview, scaled to fit the cover box. If there is no path or the file
// cannot be loaded, the previous preview stays.
void showCover(struct BrowserData *d, CONST_STRPTR location)
{
    if (!location)
        return;
    struct Picture *picture = LoadPictureRGB(location);
    if (!picture)
        return;
    struct Image *image = picture->image;
    if (image) {
        LONG width = 0, height = 0;
        FitIntoBox(image->width, image->height, COVER_SIZE, COVER_SIZE, &width, &height);
        // Scaling in place is possible because the picture was loaded just for this preview; the
        // file and the tile are not touched.
        ResizeImageInPlace(image, width, height, TRUE);
        SetAttrs(d->coverPreview, MUIA_Thumbnail_Image, image);
        DoMethod(d->coverPreview, MUIM_Thumbnail_Redraw);
    }
    FreePicture(picture);
}

// Makes the first selected tile the cover, or the first tile of all when none is selected. With
// tiles 3 and 5 selected, tile 3 is taken. With no tile, or one without an entity, coverPhoto
// keeps its value.
IPTR browserUseAsThumbnail(struct BrowserData *d)
{
    Object *chosen = nullptr;
    struct List *children = (struct List *)xget(d->photoView, MUIA_Group_ChildList);
    if (children) {
        APTR state = children->lh_Head;
        Object *tile;
        while (!chosen && (tile = NextObject(&state)) != nullptr)
            if (xget(tile, MUIA_Selected))
                chosen = tile;
    }
    if (!chosen)
        chosen = (Object *)DoMethod(d->photoView, MUIM_Family_GetChild, 0, 0);
    if (!chosen)
        return 0;
    struct Entity *photo = browserTileEntity(chosen);
    if (!photo)
        return 0;
    showCover(d, photo->location);
    // The cover is marked for upload too, even if the user had not marked it.
    browserWriteWord(&photo->selected, 1);
    if (markerImage(d))
        SetAttrs(chosen, MUIA_Thumbnail_Marker, markerImage(d));
    DoMethod(chosen, MUIM_Thumbnail_Redraw);
    d->coverPhoto = photo;
    return 0;
}

// ---- The class -------------------------------------------------------------------------------

IPTR browserDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // During OM_NEW there is no instance yet, so browserNew gets cl and obj where most other
    // methods get the instance data. Creation, disposal, import and export call the superclass
    // themselves; the window's own methods end here.
    switch (msg->MethodID) {
    case OM_NEW:
        return browserNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return browserDispose(cl, obj, msg);
    case MUIM_Export:
        return browserExport(cl, obj, (struct MUIP_Export *)msg);
    case MUIM_Import:
        return browserImport(cl, obj, (struct MUIP_Import *)msg);
    case MUIM_Browser_NewAlbum:
        return browserNewAlbum(dataOf(cl, obj));
    case MUIM_Browser_MarkSkip:
        markSelected(dataOf(cl, obj), false);
        return 0;
    case MUIM_Browser_MarkExport:
        markSelected(dataOf(cl, obj), true);
        return 0;
    case MUIM_Browser_Start:
        return uploadControlStart(obj, dataOf(cl, obj));
    case MUIM_Browser_AlbumChanged:
        return browserAlbumChanged(dataOf(cl, obj));
    case MUIM_Browser_DirectoryChanged:
        return browserDirectoryChanged(obj, dataOf(cl, obj));
    case MUIM_Browser_UseAsThumbnail:
        return browserUseAsThumbnail(dataOf(cl, obj));
    case MUIM_Browser_Stop:
        return uploadControlStop(obj, dataOf(cl, obj), (struct MUIP_Browser_Stop *)msg);
    case MUIM_Browser_Tick:
        return uploadControlTick(dataOf(cl, obj));
    case MUIM_Browser_SaveAlbum:
        return browserSaveAlbum(obj, dataOf(cl, obj));
    case MUIM_Browser_FilterDuplicates:
        return browserFilterDuplicates(obj, dataOf(cl, obj));
    // This one runs in the network process, not in the GUI task, so it may touch no gadgets
    // directly and reads shared words through browserReadWord.
    case MUIM_Process_Process:
        return uploadProcessBody(dataOf(cl, obj), (struct MUIP_Process_Process *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The instance size must be that of BrowserData, since dataOf treats the memory as that struct.
struct ViewClass g_browserClass = {
    "BrowserClass", MUIC_Window, nullptr, sizeof(struct BrowserData), browserDispatcher, nullptr};

} // namespace

BOOL browserCreateClass(void)
{
    return viewClassCreate(&g_browserClass);
}

BOOL browserDeleteClass(void)
{
    return viewClassDelete(&g_browserClass);
}

struct IClass *browserGetClass(void)
{
    return viewClassGet(&g_browserClass);
}

struct MUI_CustomClass *browserGetMcc(void)
{
    return g_browserClass.mcc;
}

BOOL browserIsPublic(struct BrowserData *data)
{
    // Tells what the gadget shows now, which can differ from the access of the chosen album until
    // it is saved.
    return xget(data->typeCycle, MUIA_Cycle_Active) != 0;
}

struct BrowserData *browserData(Object *window)
{
    // INST_DATA merely adds the class's offset and checks nothing: the class must exist and window
    // must be an object of it.
    return (struct BrowserData *)INST_DATA(browserGetClass(), window);
}

struct Entity *browserTileEntity(Object *tile)
{
    return tile ? (struct Entity *)xget(tile, MUIA_Photo_Entity) : nullptr;
}
