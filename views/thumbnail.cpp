// ThumbnailClass: one picture in a fixed box. The loader subtask replaces pictures while the GUI
// task draws, so every stored picture, every scaled copy and the row buffer that all objects
// share are touched only under thumbSemaphore.
#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "platform/exec/exec.h"
#include "platform/graphics/cybergraphics.h"
#include "platform/mui/mui.h"
#include "views/customclass.h"
#include "views/thumbnail.h"

namespace {

const ULONG kRowBufferSize = 65536;
// Five rows of four-byte pixels fit the buffer up to this width.
const LONG kRowBufferPixels = (LONG)(kRowBufferSize / (5 * 4));
// The divisor of kRowBufferPixels and the strips of drawRows rest on the same count: 65536 / 20
// gives 3276 pixels, and five such rows of four bytes take 65520 bytes. A larger count here needs
// a larger divisor there.
const LONG kStripRows = 5;

struct SignalSemaphore thumbSemaphore;
UBYTE *thumbRowBuffer = nullptr;
LONG thumbRowBufferUsers = 0;

__attribute__((constructor)) void thumbInitModule(void)
{
    InitSemaphore(&thumbSemaphore);
}

__attribute__((destructor)) void thumbExitModule(void) { }

// The record as the image library sees it; the Image borrows the pixels.
struct Image asImage(const struct ThumbPicture *picture)
{
    struct Image image;
    image.width = picture->width;
    image.height = picture->height;
    image.data = picture->data;
    image.format = picture->isYUV ? PIXFMT_YUV422
        : picture->hasAlpha       ? PIXFMT_ARGB32
                                  : PIXFMT_RGB24;
    return image;
}

// The two parts come from different allocators: the pixels were taken over from an image library
// result in makeScaled and go back through FreeMemory, while the record came from calloc. The
// cleared pointer lets the next makeScaled build a new copy.
void dropScaled(struct ThumbnailData *data)
{
    if (data->scaledPicture) {
        FreeMemory(data->scaledPicture->data);
        free(data->scaledPicture);
        data->scaledPicture = nullptr;
    }
}

// Replaces the stored pixels with a copy of src. The caller holds thumbSemaphore.
void storePicture(struct ThumbnailData *data, const struct Image *src)
{
    // The fitted copy shows the old picture; left in place, thumbDraw would go on drawing it
    // whenever its size still matched.
    dropScaled(data);
    if (data->picture) {
        free(data->picture->data);
        data->picture->data = nullptr;
    } else {
        data->picture = (struct ThumbPicture *)calloc(1, sizeof(struct ThumbPicture));
        if (!data->picture)
            return;
    }
    struct ThumbPicture *picture = data->picture;
    picture->width = (WORD)src->width;
    picture->height = (WORD)src->height;
    picture->hasAlpha = src->format == PIXFMT_RGBA32 || src->format == PIXFMT_ARGB32;
    picture->isYUV = src->format == PIXFMT_YUV422;

    // Going through UWORD keeps a stored WORD that has turned negative from being sign-extended
    // into a huge size_t: 40000 is held as -25536 and counts as 40000 again.
    size_t pixels = (size_t)(UWORD)picture->width * (size_t)(UWORD)picture->height;
    // Opaque RGB24 shrinks from three bytes a pixel to two when storeYUV is set. In 4:2:2 two
    // neighbouring pixels share their colour samples, so a picture one pixel wide stays RGB24.
    if (!picture->hasAlpha && !picture->isYUV && data->storeYUV && src->width > 1) {
        // Cleared: an odd width leaves the last pixel of each row unwritten.
        picture->data = (UBYTE *)calloc(pixels, 2);
        if (picture->data)
            ConvertRGB24ToYUV422(src->data, picture->data, src->width, src->height);
        picture->isYUV = data->storeYUV;
    } else if (picture->hasAlpha && !picture->isYUV && !HasTransparency(src)) {
        // An alpha channel with no transparency in it is dropped: the pixels take a quarter less
        // memory, and thumbDraw can copy them without blending.
        picture->data = (UBYTE *)malloc(pixels * 3);
        if (picture->data && src->format == PIXFMT_RGBA32)
            ConvertRGBA32ToRGB24(src->data, picture->data, src->width, src->height);
        else if (picture->data)
            ConvertARGB32ToRGB24(src->data, picture->data, src->width, src->height);
        picture->hasAlpha = 0;
        picture->isYUV = 0;
    } else {
        size_t size = pixels * GetBytesPerPixel(src);
        // malloc(0) may return a non-null pointer, so an empty picture is given NULL here, which
        // thumbDraw and thumbGetScaled take as no picture.
        picture->data = size ? (UBYTE *)malloc(size) : nullptr;
        if (picture->data)
            memcpy(picture->data, src->data, size);
    }
}

// At creation an RGB24 picture is taken as it is; any other format goes the way of a set, since
// three bytes a pixel would misread it or read past its end.
void storeInitialPicture(struct ThumbnailData *data, const struct Image *src)
{
    if (src->format != PIXFMT_RGB24) {
        storePicture(data, src);
        return;
    }
    struct ThumbPicture *picture = (struct ThumbPicture *)calloc(1, sizeof(struct ThumbPicture));
    if (!picture)
        return;
    picture->width = (WORD)src->width;
    picture->height = (WORD)src->height;
    size_t size = (size_t)(UWORD)picture->width * (size_t)(UWORD)picture->height * 3;
    picture->data = size ? (UBYTE *)malloc(size) : nullptr;
    if (!picture->data) {
        free(picture);
        return;
    }
    memcpy(picture->data, src->data, size);
    ObtainSemaphore(&thumbSemaphore);
    dropScaled(data);
    if (data->picture) {
        free(data->picture->data);
        free(data->picture);
    }
    data->picture = picture;
    ReleaseSemaphore(&thumbSemaphore);
}

// Works from the default size, not the current one, so repeated scalings do not add up: 80 x 60 at
// 150 gives 120 x 90, and a following 50 gives 40 x 30. The division drops the fraction, so 33
// percent gives 26 x 19.
void applyScale(struct ThumbnailData *data, LONG percent)
{
    data->width = (WORD)((LONG)data->defaultWidth * percent / 100);
    data->height = (WORD)((LONG)data->defaultHeight * percent / 100);
}

// The attributes that creation and a set store alike.
void storeDrawingAttribute(struct ThumbnailData *data, const struct TagItem *tag)
{
    switch (tag->ti_Tag) {
    case MUIA_Thumbnail_ScaleToFit:
        // The loader sets it together with the picture, from its own task, and the drawing
        // reads it under the lock.
        ObtainSemaphore(&thumbSemaphore);
        data->scaleToFit = tag->ti_Data ? 1 : 0;
        ReleaseSemaphore(&thumbSemaphore);
        break;
    case MUIA_Thumbnail_BottomSpace:
        data->bottomSpace = (UBYTE)tag->ti_Data;
        break;
    case MUIA_Thumbnail_Marker:
        data->marker = (struct Image *)tag->ti_Data;
        break;
    default:
        break;
    }
}

// Multiplies by 1.25 and adds 40, so 0 becomes 40 and 100 becomes 165. The limit is where the sum
// would leave a byte: 172 gives 215 + 40 = 255, while 173 would give 256 and wrap to 0.
UBYTE brighten(UBYTE v)
{
    return v < 173 ? (UBYTE)(((v * 5) >> 2) + 40) : 255;
}

void brightenRGB(const UBYTE *src, UBYTE *dst, LONG width)
{
    for (LONG i = 0; i < width * 3; i++)
        dst[i] = brighten(src[i]);
}

void brightenARGB(const UBYTE *src, UBYTE *dst, LONG width)
{
    for (LONG i = 0; i < width; i++) {
        dst[i * 4] = src[i * 4];
        dst[i * 4 + 1] = brighten(src[i * 4 + 1]);
        dst[i * 4 + 2] = brighten(src[i * 4 + 2]);
        dst[i * 4 + 3] = brighten(src[i * 4 + 3]);
    }
}

void drawBackground(Object *obj, LONG left, LONG top, LONG width, LONG height)
{
    DoMethod(obj, MUIM_DrawBackground, left, top, width, height, 0, 0, 0);
}

IPTR thumbNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // With MUIA_FillArea off the Area superclass leaves the background alone; thumbDraw paints the
    // parts that the picture does not cover, or everything beneath a picture with alpha. The
    // caller's own tags follow through TAG_MORE.
    struct TagItem tags[] = {{MUIA_FillArea, FALSE}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made)
        return 0;
    thumbRowBufferUsers++;
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, made);
    memset(data, 0, sizeof(*data));
    data->width = data->defaultWidth = 80;
    data->height = data->defaultHeight = 60;

    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Thumbnail_Width:
            data->width = data->defaultWidth = (WORD)tag->ti_Data;
            break;
        case MUIA_Thumbnail_Height:
            data->height = data->defaultHeight = (WORD)tag->ti_Data;
            break;
        case MUIA_Thumbnail_StoreYUV:
            data->storeYUV = tag->ti_Data ? 1 : 0;
            break;
        case MUIA_Thumbnail_Scale:
            // The order in the tag list counts: the percentage applies to the defaults known so
            // far, and a width or height tag that comes later sets that side back to 100 percent.
            applyScale(data, (LONG)(SIPTR)tag->ti_Data);
            break;
        case MUIA_Thumbnail_Image:
            if (tag->ti_Data)
                storeInitialPicture(data, (const struct Image *)tag->ti_Data);
            break;
        default:
            storeDrawingAttribute(data, tag);
            break;
        }
    }
    ObtainSemaphore(&thumbSemaphore);
    if (thumbRowBufferUsers == 1 && !thumbRowBuffer)
        thumbRowBuffer = (UBYTE *)AllocMemory(kRowBufferSize);
    ReleaseSemaphore(&thumbSemaphore);
    return (IPTR)made;
}

IPTR thumbDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, obj);
    // Everything is freed before the superclass disposes of the object, because the instance data
    // goes with it.
    ObtainSemaphore(&thumbSemaphore);
    if (data->picture) {
        free(data->picture->data);
        free(data->picture);
        data->picture = nullptr;
    }
    dropScaled(data);
    if (--thumbRowBufferUsers == 0) {
        FreeMemory(thumbRowBuffer);
        thumbRowBuffer = nullptr;
    }
    ReleaseSemaphore(&thumbSemaphore);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR thumbSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Thumbnail_Image:
            // NULL has no picture to copy; the stored one stays.
            if (tag->ti_Data) {
                ObtainSemaphore(&thumbSemaphore);
                storePicture(data, (const struct Image *)tag->ti_Data);
                ReleaseSemaphore(&thumbSemaphore);
            }
            break;
        case MUIA_Thumbnail_Top:
            data->top = (LONG)(SIPTR)tag->ti_Data;
            break;
        case MUIA_Thumbnail_Scale:
            applyScale(data, (LONG)(SIPTR)tag->ti_Data);
            // Ends the set at once: tags after this one are not read, and the superclass sees none
            // of the list.
            return 0;
        default:
            storeDrawingAttribute(data, tag);
            break;
        }
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR thumbGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Thumbnail_Width:
        *msg->opg_Storage = (IPTR)(SIPTR)data->width;
        return 1;
    case MUIA_Thumbnail_Height:
        *msg->opg_Storage = (IPTR)(SIPTR)data->height;
        return 1;
    case MUIA_Thumbnail_Image:
        ObtainSemaphore(&thumbSemaphore);
        *msg->opg_Storage = (IPTR)data->picture;
        ReleaseSemaphore(&thumbSemaphore);
        return 1;
    case MUIA_Thumbnail_Top:
        *msg->opg_Storage = (IPTR)(SIPTR)data->top;
        return 1;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// The superclass fills in its share first and the box is added to it. Maximum equals default, so
// the layout cannot stretch the object beyond its box.
IPTR thumbAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, obj);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += data->width;
    mmi->DefWidth += data->width;
    mmi->MaxWidth = mmi->DefWidth;
    mmi->MinHeight += data->height;
    mmi->DefHeight += data->height;
    mmi->MaxHeight = mmi->DefHeight;
    return 0;
}

// Makes the fitted copy when it is wanted and missing. The caller holds thumbSemaphore.
void makeScaled(struct ThumbnailData *data, LONG fw, LONG fh)
{
    struct ThumbPicture *picture = data->picture;
    if (!data->scaleToFit || data->scaledPicture || (picture->width == fw && picture->height == fh))
        return;
    struct Image source = asImage(picture);
    // An enlarged YUV picture is widened only; its rows are repeated while drawing.
    LONG newHeight = picture->isYUV && picture->height < fh ? picture->height : fh;
    // A 40 x 30 YUV picture to be fitted to 80 x 60 is resized to 80 x 30. The record made below
    // still says 60 rows, the height to be drawn, although its data holds 30; drawRows maps the
    // one to the other.
    struct Image *resized = ResizeImage(&source, fw, newHeight, 0);
    if (!resized)
        return;
    struct ThumbPicture *scaled = (struct ThumbPicture *)calloc(1, sizeof(struct ThumbPicture));
    if (!scaled) {
        FreeImage(resized);
        return;
    }
    scaled->data = resized->data;
    scaled->width = (WORD)fw;
    scaled->height = (WORD)fh;
    scaled->hasAlpha = picture->hasAlpha;
    scaled->isYUV = picture->isYUV;
    // Without this FreeImage would free the pixels that the scaled record has just taken over.
    resized->data = nullptr;
    FreeImage(resized);
    data->scaledPicture = scaled;
}

// The buffered path: rows converted (and brightened) into the shared buffer, five at a time.
void drawRows(struct RastPort *rp, const struct ThumbnailData *data, const struct ThumbPicture *d,
    BOOL selected, LONG fh, LONG x, LONG y, LONG w, LONG h)
{
    if (!thumbRowBuffer)
        return;
    // The buffer holds five rows of this many pixels; a wider box is cut there.
    if (w > kRowBufferPixels)
        w = kRowBufferPixels;
    const struct ThumbPicture *picture = data->picture;
    LONG outBytes = d->hasAlpha ? 4 : 3;
    LONG srcBytes = d->isYUV ? 2 : outBytes;
    BOOL widenedYUV = picture->isYUV && picture->height < fh;
    LONG j0 = 0;
    for (LONG j = 0; j < h; j++) {
        // Repeats rows for a YUV copy that was only widened: with 30 stored rows and h = 60, j =
        // 0, 1, 2, 3 read rows 0, 0, 1, 1. A smaller YUV picture drawn unscaled has h equal to its
        // own height, which gives r = j.
        LONG r = widenedYUV ? (LONG)picture->height * j / h : j;
        const UBYTE *row = d->data + (size_t)r * (size_t)(UWORD)d->width * (size_t)srcBytes;
        UBYTE *out = thumbRowBuffer + (size_t)(j - j0) * (size_t)w * (size_t)outBytes;
        if (d->isYUV) {
            ConvertYUV422ToRGB24(row, out, w, 1);
            if (selected)
                brightenRGB(out, out, w);
        } else if (d->hasAlpha) {
            // No test of selected is needed for alpha and RGB rows: thumbDraw sends such pictures
            // here only when they are selected and writes them directly otherwise.
            brightenARGB(row, out, w);
        } else {
            brightenRGB(row, out, w);
        }
        LONG n = j - j0 + 1;
        // A strip goes out when it has five rows or the last row is reached. With h = 12 that is
        // after j = 4, 9 and 11, as strips of 5, 5 and 2 rows at y, y + 5 and y + 10.
        if (n == kStripRows || j == h - 1) {
            if (d->hasAlpha)
                WritePixelArrayAlpha(
                    thumbRowBuffer, 0, 0, (ULONG)(w * 4), rp, x, y + j0, w, n, 0xFFFF0000);
            else
                WritePixelArray(
                    thumbRowBuffer, 0, 0, (ULONG)(w * 3), rp, x, y + j0, w, n, RECTFMT_RGB);
            j0 = j + 1;
        }
    }
}

IPTR thumbDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    IPTR result = DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)) || !_win(obj))
        return result;
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, obj);
    struct RastPort *rp = _rp(obj);
    IPTR selected = 0;
    GetAttr(MUIA_Selected, obj, &selected);

    // The picture is centred in the area above bottomSpace, but the background calls below work
    // with the full height, so that space is painted too.
    LONG x = _mleft(obj), y = _mtop(obj), w = _mwidth(obj), h = _mheight(obj) - data->bottomSpace;

    ObtainSemaphore(&thumbSemaphore);
    struct ThumbPicture *picture = data->picture;
    if (!picture || !picture->data) {
        ReleaseSemaphore(&thumbSemaphore);
        drawBackground(obj, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
    } else {
        LONG fw = 0, fh = 0;
        FitIntoBox(picture->width, picture->height, w, h, &fw, &fh);
        // After a change of box size the cached copy no longer matches, and makeScaled keeps any
        // copy it finds, so the stale one has to go first.
        if (data->scaledPicture
            && (data->scaledPicture->width != fw || data->scaledPicture->height != fh))
            dropScaled(data);
        makeScaled(data, fw, fh);
        const struct ThumbPicture *d = data->scaledPicture ? data->scaledPicture : picture;

        if (d->height < h) {
            y += (h - d->height) / 2;
            h = d->height;
        }
        if (d->width < w) {
            x += (w - d->width) / 2;
            w = d->width;
        }
        // Blending mixes the picture with what is already on the screen, so the whole background
        // must be painted first; otherwise the previous drawing would shine through.
        if (d->hasAlpha)
            drawBackground(obj, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));

        // YUV has to be converted and a selected picture brightened, and both need drawRows. The
        // rest is written straight from the stored pixels, with the stored width as the row
        // length, since w may have been cut to the box.
        if (!d->isYUV && !selected) {
            if (d->hasAlpha)
                WritePixelArrayAlpha(
                    d->data, 0, 0, (ULONG)(d->width * 4), rp, x, y, w, h, 0xFFFF0000);
            else
                WritePixelArray(d->data, 0, 0, (ULONG)(d->width * 3), rp, x, y, w, h, RECTFMT_RGB);
        } else {
            drawRows(rp, data, d, selected ? TRUE : FALSE, fh, x, y, w, h);
        }

        if (!d->hasAlpha && (d->width < _mwidth(obj) || d->height < _mheight(obj))) {
            // Four strips surround an opaque picture without overlapping. A 40 x 30 picture in an
            // 80 x 60 object sits at 20, 15: left and right are 20 wide over the full height, top
            // and bottom 15 high and only across = 40 wide. With a bottomSpace of 10, top becomes
            // 10 and bottom 20. A picture wider than the object makes right negative, which counts
            // as 0 in across.
            LONG left = x - _mleft(obj);
            LONG top = y - _mtop(obj);
            LONG right = _mwidth(obj) - d->width - left;
            LONG bottom = _mheight(obj) - d->height - top;
            LONG across = _mwidth(obj) - (left > 0 ? left : 0) - (right > 0 ? right : 0);
            if (left > 0)
                drawBackground(obj, _mleft(obj), _mtop(obj), left, _mheight(obj));
            if (right > 0)
                drawBackground(
                    obj, _mleft(obj) + _mwidth(obj) - right, _mtop(obj), right, _mheight(obj));
            if (top > 0)
                drawBackground(obj, _mleft(obj) + left, _mtop(obj), across, top);
            if (bottom > 0)
                drawBackground(
                    obj, _mleft(obj) + left, _mtop(obj) + _mheight(obj) - bottom, across, bottom);
        }
        ReleaseSemaphore(&thumbSemaphore);
    }

    struct Image *marker = data->marker;
    // By now x, y, w and h describe the drawn picture, so the marker keeps 5 pixels from its
    // corner; without a picture they are still those of the box. A 40 x 30 picture at 20, 15 puts
    // a 10 x 8 marker at 45, 32.
    if (marker)
        WritePixelArrayAlpha(marker->data, 0, 0, (ULONG)(marker->width * 4), rp,
            x + w - marker->width - 5, y + h - marker->height - 5, marker->width, marker->height,
            0xFFFFFFFF);
    return result;
}

IPTR thumbGetScaled(struct IClass *cl, Object *obj, struct MUIP_Thumbnail_GetScaled *msg)
{
    struct ThumbnailData *data = (struct ThumbnailData *)INST_DATA(cl, obj);
    struct Image *result = nullptr;
    ObtainSemaphore(&thumbSemaphore);
    if (data->picture && data->picture->data) {
        LONG fw = 0, fh = 0;
        FitIntoBox(data->picture->width, data->picture->height, (LONG)(SIPTR)msg->width,
            (LONG)(SIPTR)msg->height, &fw, &fh);
        // Resized from the stored picture, as the cached copy is fitted to the object's own box,
        // and under the lock, because the loader could free the pixels meanwhile.
        struct Image source = asImage(data->picture);
        result = ResizeImageToFormat(&source, fw, fh, PIXFMT_ARGB32);
    }
    ReleaseSemaphore(&thumbSemaphore);
    return (IPTR)result;
}

} // namespace

IPTR thumbDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return thumbNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return thumbDispose(cl, obj, msg);
    case OM_SET:
        return thumbSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return thumbGet(cl, obj, (struct opGet *)msg);
    case MUIM_AskMinMax:
        return thumbAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return thumbDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_Thumbnail_Redraw:
        MUI_Redraw(obj, MADF_DRAWUPDATE);
        return 0;
    case MUIM_Thumbnail_GetScaled:
        return thumbGetScaled(cl, obj, (struct MUIP_Thumbnail_GetScaled *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The size of ThumbnailData is what each object gets as instance data, the block that the handlers
// reach with INST_DATA.
static struct ViewClass thumbClass = {
    "ThumbnailClass", MUIC_Area, nullptr, sizeof(struct ThumbnailData), thumbDispatcher, nullptr};

BOOL thumbCreateClass(void)
{
    return viewClassCreate(&thumbClass);
}

void thumbDeleteClass(void)
{
    viewClassDelete(&thumbClass);
}

struct IClass *thumbGetClass(void)
{
    return viewClassGet(&thumbClass);
}

struct MUI_CustomClass *thumbGetMcc(void)
{
    return thumbClass.mcc;
}

APTR thumbGetRowBuffer(void)
{
    // The lock orders this read against the allocation in thumbNew and the release in
    // thumbDispose; the pointer is good only while an object lives.
    ObtainSemaphore(&thumbSemaphore);
    APTR buffer = thumbRowBuffer;
    ReleaseSemaphore(&thumbSemaphore);
    return buffer;
}
