// The upload control: Start hands a job to the network process, Stop asks it to end and brings
// the controls back once it has, and the tick shows the job's progress.
#include "app/uploadcontrol.h"

#include <cstring>

#include "app/albumcopy.h"
#include "app/browser.h"
#include "app/uploadjob.h"
#include "service/service.h"
#include "views/views.h"

namespace {

const char ABORTING[] = " Aborting...";

// The gadgets that could change the album list, the directory or the tiles under a job.
void disableControls(struct BrowserData *d, BOOL disabled)
{
    Object *controls[]
        = {d->directoryPopasl, d->saveButton, d->newAlbumButton, d->filterButton, d->albumCycle};
    for (Object *control : controls)
        SetAttrs(control, MUIA_Disabled, disabled);
}

// Photos sent by the job, or unmarked during it, lose their markers.
void clearUnmarkedMarkers(struct BrowserData *d)
{
    struct List *children = (struct List *)xget(d->photoView, MUIA_Group_ChildList);
    if (children) {
        APTR state = children->lh_Head;
        Object *tile;
        while ((tile = NextObject(&state)) != nullptr) {
            struct Entity *photo = browserTileEntity(tile);
            if (photo && !browserReadWord(&photo->selected))
                SetAttrs(tile, MUIA_Thumbnail_Marker, (IPTR)0);
        }
    }
    MUI_Redraw(d->photoView, MADF_DRAWOBJECT);
}

} // namespace

void uploadControlMakeProcess(struct IClass *cl, Object *window, struct BrowserData *data)
{
    data->networkProcess = MUI_NewObject(MUIC_Process, MUIA_Process_SourceClass, cl,
        MUIA_Process_SourceObject, window, MUIA_Process_Name, "[Korvanest]: Network process",
        MUIA_Process_Priority, -1, MUIA_Process_AutoLaunch, FALSE, MUIA_Process_StackSize, 512000);
}

IPTR uploadControlStart(Object *window, struct BrowserData *d)
{
    // A job record left means a job is still running or its end has not been shown yet.
    if (!d->networkProcess || d->job)
        return 0;
    struct UploadJob *job = uploadJobMake(d);
    if (!job)
        return 0;
    browserWriteWord(&d->abortRequested, 0);
    d->job = job;
    SetAttrs(d->controlPages, MUIA_Group_ActivePage, 1);
    disableControls(d, TRUE);
    // The process makes a handle of its own for the job.
    serviceReleaseHandle(d->service);
    browserWriteWord(&d->busy, 1);
    DoMethod(d->networkProcess, MUIM_Process_Launch);
    DoMethod(d->networkProcess, MUIM_Process_Signal, SIGBREAKF_CTRL_D);
    d->tickHandler.ihn_Object = window;
    d->tickHandler.ihn_Millis = 100;
    d->tickHandler.ihn_Flags = MUIIHNF_TIMER;
    d->tickHandler.ihn_Method = MUIM_Browser_Tick;
    if (_app(window))
        DoMethod(_app(window), MUIM_Application_AddInputHandler, &d->tickHandler);
    return 0;
}

void uploadControlRemoveTick(struct BrowserData *d)
{
    if (!d->tickHandler.ihn_Object)
        return;
    Object *app = _app(d->tickHandler.ihn_Object);
    if (app)
        DoMethod(app, MUIM_Application_RemInputHandler, &d->tickHandler);
    d->tickHandler.ihn_Object = nullptr;
}

IPTR uploadControlStop(Object *window, struct BrowserData *d, struct MUIP_Browser_Stop *msg)
{
    bool finished = msg->finished != 0;
    bool quit = msg->quit != 0;
    // The job's own stop push leaves the word clear, as the job left it.
    if (!finished)
        browserWriteWord(&d->abortRequested, 1);
    // Until the job's own stop push the job record stays: only then is the job over for the
    // window, also when the process has already cleared its busy word.
    bool over = finished || !d->job;
    if (over)
        disableControls(d, FALSE);
    clearUnmarkedMarkers(d);
    bool quitNow = false;
    if (over) {
        SetAttrs(d->controlPages, MUIA_Group_ActivePage, 0);
        uploadControlRemoveTick(d);
        if (finished && d->job) {
            // The album update was made on a copy; the cycle's label changes only here.
            albumApplyUpdate(d->job->target, d->job->album, d->albumCycle);
            uploadJobFree(d->job);
            d->job = nullptr;
        }
        quitNow = (!browserReadWord(&d->busy) && quit) || d->quitRequested;
    } else if (quit) {
        // Closing the window does not wait for the transfer: the application's disposal sets
        // the process's kill word, on which the transfer lets go and the photo stays marked.
        quitNow = true;
    }
    if (quit)
        d->quitRequested = 1;
    if (quitNow && _app(window))
        DoMethod(_app(window), MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    return 0;
}

IPTR uploadControlTick(struct BrowserData *d)
{
    if (browserReadWord(&d->abortRequested)) {
        CONST_STRPTR shown = (CONST_STRPTR)xget(d->gauge, MUIA_Gauge_InfoText);
        size_t length = shown ? strlen(shown) : 0;
        if (length == 0 || shown[length - 1] != '.') {
            char text[BROWSER_PROGRESS_SIZE];
            snprintf(text, sizeof(text), "%s%s", shown ? shown : "", ABORTING);
            memcpy(d->progressText, text, sizeof(text));
            SetAttrs(d->gauge, MUIA_Gauge_InfoText, d->progressText);
        }
    }
    LONG percent = d->service ? __atomic_load_n(&d->service->uploadPercent, __ATOMIC_RELAXED) : 0;
    SetAttrs(d->gauge, MUIA_Gauge_Current, percent);
    return 0;
}
