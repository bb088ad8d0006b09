// The upload job in the network process: the process body's wait loop, the record the GUI task
// fills at Start, and one job's steps. Everything the GUI must change goes through pushed
// methods, which run in the GUI task in push order.
#include "app/uploadjob.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/albumcopy.h"
#include "app/browser.h"
#include "service/service.h"
#include "views/views.h"

namespace {

enum : IPTR { PUSH_UNIQUE = 0x40000000 };

struct Entity *chosenAlbum(struct BrowserData *d)
{
    if (!d->service)
        return nullptr;
    return entityNth(&d->service->albums, (LONG)xget(d->albumCycle, MUIA_Cycle_Active));
}

bool collectTiles(struct BrowserData *d, struct UploadJob *job)
{
    struct List *children = (struct List *)xget(d->photoView, MUIA_Group_ChildList);
    if (!children)
        return true;
    ULONG count = 0;
    APTR state = children->lh_Head;
    Object *tile;
    while ((tile = NextObject(&state)) != nullptr)
        count++;
    job->tiles = (struct UploadTile *)calloc(count + 1, sizeof(struct UploadTile));
    if (!job->tiles)
        return false;
    state = children->lh_Head;
    while ((tile = NextObject(&state)) != nullptr) {
        struct Entity *photo = browserTileEntity(tile);
        if (!photo)
            continue;
        job->tiles[job->tileCount++] = {tile, photo};
        if (photo == job->cover)
            job->coverTile = tile;
    }
    return true;
}

// ---- One job ---------------------------------------------------------------------------------

bool killed(struct MUIP_Process_Process *msg)
{
    return msg->kill->load() != 0;
}

void push(struct UploadJob *job, Object *target, IPTR count, IPTR method, IPTR a = 0, IPTR b = 0)
{
    DoMethod(job->app, MUIM_Application_PushMethod, target, count, method, a, b);
}

// Shows a new message: each is kept whole until the job is freed, so the pushed address stays
// valid and nobody writes it again.
void showMessage(struct UploadJob *job, STRPTR text)
{
    if (!text)
        return;
    if (job->messageCount == job->messageCapacity) {
        free(text);
        return;
    }
    job->messages[job->messageCount++] = text;
    push(job, job->gauge, 3, MUIM_Set, MUIA_Gauge_InfoText, (IPTR)text);
}

// Uploads one photo: on success it is unmarked and its tile loses the marker.
void sendPhoto(struct BrowserData *d, struct UploadJob *job, struct Entity *photo, Object *tile,
    LONG number, LONG total)
{
    showMessage(job,
        serviceFormat("Processing file: %s (%d of %d)", photo->name ? photo->name : "", (int)number,
            (int)total));
    if (!serviceUploadPhoto(d->service, job->album, photo, job->maxSize, job->quality))
        return;
    browserWriteWord(&photo->selected, 0);
    if (tile) {
        push(job, tile, PUSH_UNIQUE | 3, MUIM_Set, MUIA_Thumbnail_Marker, 0);
        push(job, tile, PUSH_UNIQUE | 1, MUIM_Thumbnail_Redraw);
    }
}

void runJob(struct BrowserData *d, struct UploadJob *job, struct MUIP_Process_Process *msg)
{
    // A transfer lets go as soon as the process is asked to end.
    d->service->cancel = msg->kill;
    if (job && job->album) {
        LONG total = 0;
        for (ULONG i = 0; i < job->tileCount; i++)
            if (browserReadWord(&job->tiles[i].photo->selected))
                total++;
        // A cover unmarked since it was chosen is still sent first; it is counted, so that the
        // numbers never run past the total.
        if (job->cover && !browserReadWord(&job->cover->selected))
            total++;

        showMessage(job, strdup("Updating album information..."));
        serviceUpdateAlbum(d->service, job->album, job->access);

        LONG counter = 0;
        if (job->cover) {
            sendPhoto(d, job, job->cover, job->coverTile, 1, total);
            counter = 1;
        }
        for (ULONG i = 0; i < job->tileCount; i++) {
            if (browserReadWord(&d->abortRequested) || killed(msg))
                break;
            struct Entity *photo = job->tiles[i].photo;
            if (photo == job->cover || !browserReadWord(&photo->selected))
                continue;
            counter++;
            sendPhoto(d, job, photo, job->tiles[i].tile, counter, total);
        }
    }
    d->service->cancel = nullptr;
    serviceReleaseHandle(d->service);
    // The words are cleared before the stop push: once it has run, the window may start the
    // next job at once, and nothing here may undo that.
    browserWriteWord(&d->abortRequested, 0);
    browserWriteWord(&d->busy, 0);
    if (job)
        push(job, job->window, PUSH_UNIQUE | 3, MUIM_Browser_Stop, 1, 0);
}

} // namespace

LONG uploadParseSize(CONST_STRPTR text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    if (value > INT_MAX)
        value = INT_MAX;
    return (LONG)(negative ? -value : value);
}

struct UploadJob *uploadJobMake(struct BrowserData *d)
{
    struct UploadJob *job = (struct UploadJob *)calloc(1, sizeof(struct UploadJob));
    if (!job)
        return nullptr;
    job->app = _app(d->self);
    job->window = d->self;
    job->gauge = d->gauge;
    job->target = chosenAlbum(d);
    job->maxSize = uploadParseSize((CONST_STRPTR)xget(d->sizeString, MUIA_String_Contents));
    job->quality = (LONG)xget(d->qualitySlider, MUIA_Numeric_Value);
    job->access = browserIsPublic(d) ? SERVICE_ACCESS_PUBLIC : SERVICE_ACCESS_PRIVATE;
    job->cover = d->coverPhoto;
    bool ok = collectTiles(d, job);
    if (ok && job->target) {
        job->album = albumCopyForUpdate(job->target);
        ok = job->album != nullptr;
        if (ok) {
            entitySetAttr(job->album, ENTITY_ATTR_NAME,
                (CONST_STRPTR)xget(d->titleString, MUIA_String_Contents));
            entitySetAttr(job->album, ENTITY_ATTR_COMMENT,
                (CONST_STRPTR)xget(d->descriptionInput, MUIA_String_Contents));
        }
    }
    // The update's message, the cover's and one for every other tile.
    job->messageCapacity = job->tileCount + 2;
    job->messages = ok ? (STRPTR *)calloc(job->messageCapacity, sizeof(STRPTR)) : nullptr;
    if (!job->messages) {
        uploadJobFree(job);
        return nullptr;
    }
    // The cover goes first with this job only: a later job would store it in the album again.
    // Should its upload fail it stays marked, and the next job sends it with the others.
    d->coverPhoto = nullptr;
    return job;
}

void uploadJobFree(struct UploadJob *job)
{
    if (!job)
        return;
    for (ULONG i = 0; i < job->messageCount; i++)
        free(job->messages[i]);
    free(job->messages);
    free(job->tiles);
    entityFree(job->album);
    free(job);
}

IPTR uploadProcessBody(struct BrowserData *d, struct MUIP_Process_Process *msg)
{
    struct Process *self = (struct Process *)FindTask(nullptr);
    APTR windowPtr = self->pr_WindowPtr;
    self->pr_WindowPtr = (APTR)-1;
    struct SignalSemaphore *lock = (struct SignalSemaphore *)msg->proc;
    if (!killed(msg)) {
        for (;;) {
            ObtainSemaphore(lock);
            if (browserReadWord(&d->busy))
                runJob(d, d->job, msg);
            ReleaseSemaphore(lock);
            if (killed(msg))
                break;
            Wait(SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D);
            if (killed(msg))
                break;
        }
    }
    self->pr_WindowPtr = windowPtr;
    return 0;
}
