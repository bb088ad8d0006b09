// PhotoClass: the photo tile. Captions are built into one buffer shared by every tile, which
// only the GUI task uses, one tile at a time, right before it draws them. The loader sets the
// picture information from its own task; those are plain word stores read at the next draw.
#include "views/photo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "platform/locale/locale.h"
#include "platform/utility/utility.h"
#include "service/service.h"
#include "views/customclass.h"
#include "views/photodrag.h"
#include "views/thumbnail.h"

namespace {

const size_t kCaptionBufferSize = 512;
const size_t kHelpSize = 512;
const LONG kSizeTextSize = 32;

struct Locale *photoLocale = nullptr;
char photoCaptionBuffer[kCaptionBufferSize];
char *photoCaptionLines[4];

// The locale opens before any other start-up code of the program runs and closes after it: 101
// is the earliest priority the compiler leaves to programs.
__attribute__((constructor(101))) void photoInitModule(void)
{
    photoLocale = OpenLocale(nullptr);
}

__attribute__((destructor(101))) void photoExitModule(void)
{
    CloseLocale(photoLocale);
    photoLocale = nullptr;
}

struct PhotoData *photoData(struct IClass *cl, Object *obj)
{
    return (struct PhotoData *)INST_DATA(cl, obj);
}

// The picture information as the loader last stored it. Its task stores each word on its own
// (relaxed atomics: plain word stores, and no race for the thread checker), so the GUI task
// takes one copy of all five before it uses them.
struct PictureFacts {
    LONG width, height, days, minute, tick;
};

PictureFacts readFacts(const struct PhotoData *data)
{
    return {__atomic_load_n(&data->pictureWidth, __ATOMIC_RELAXED),
        __atomic_load_n(&data->pictureHeight, __ATOMIC_RELAXED),
        __atomic_load_n(&data->dateDays, __ATOMIC_RELAXED),
        __atomic_load_n(&data->dateMinute, __ATOMIC_RELAXED),
        __atomic_load_n(&data->dateTick, __ATOMIC_RELAXED)};
}

void storeFacts(struct PhotoData *data, const struct PictureInfo *info)
{
    __atomic_store_n(&data->dateDays, info->days, __ATOMIC_RELAXED);
    __atomic_store_n(&data->dateMinute, info->minute, __ATOMIC_RELAXED);
    __atomic_store_n(&data->dateTick, info->tick, __ATOMIC_RELAXED);
    __atomic_store_n(&data->pictureWidth, info->width, __ATOMIC_RELAXED);
    __atomic_store_n(&data->pictureHeight, info->height, __ATOMIC_RELAXED);
}

// Counts the flags, not the lines: a date flag keeps its line free before the date is known.
void photoCaptionHeight(Object *obj, struct PhotoData *data)
{
    struct TextFont *font = _font(obj);
    data->lineHeight = font ? font->tf_YSize : 0;
    LONG lines = 0;
    for (LONG flag : {PHOTO_CAPTION_NAME, PHOTO_CAPTION_DIMENSIONS, PHOTO_CAPTION_DATE})
        if (data->captions & flag)
            lines++;
    data->captionHeight = 2 + data->lineHeight * lines;
}

// The thumbnail keeps the caption block free below its picture box.
void updateCaptionHeight(Object *obj, struct PhotoData *data)
{
    LONG old = data->captionHeight;
    photoCaptionHeight(obj, data);
    if (data->captionHeight != old)
        SetAttrs(
            obj, MUIA_NoNotify, TRUE, MUIA_Thumbnail_BottomSpace, data->captionHeight, TAG_DONE);
}

// The date as "12-Dec-09 9:05" into out; empty when dos cannot write the stamp.
void formatDate(const PictureFacts &facts, char *out, size_t size)
{
    char date[LEN_DATSTRING] = "";
    struct DateTime dt = {};
    dt.dat_Stamp.ds_Days = facts.days;
    dt.dat_Stamp.ds_Minute = facts.minute;
    dt.dat_Stamp.ds_Tick = facts.tick;
    dt.dat_Format = FORMAT_DOS;
    dt.dat_StrDate = date;
    if (!DateToStr(&dt)) {
        *out = '\0';
        return;
    }
    snprintf(out, size, "%s %d:%.2d", date, (int)(facts.minute / 60), (int)(facts.minute % 60));
}

// Appends one line to photoCaptionBuffer, bounded by what is left of it.
void addCaptionLine(size_t *used, int *count, const char *text, size_t most)
{
    size_t left = kCaptionBufferSize - *used;
    size_t length = strnlen(text, most);
    if (length >= left)
        length = left - 1;
    char *line = photoCaptionBuffer + *used;
    memcpy(line, text, length);
    line[length] = '\0';
    *used += length + 1;
    photoCaptionLines[(*count)++] = line;
}

// Fills photoCaptionBuffer and photoCaptionLines. The size and date lines are short; a name
// longer than what they leave of the buffer is cut there (it is drawn cut far shorter anyway),
// so that they still show below it.
void photoBuildCaptions(const struct PhotoData *data)
{
    PictureFacts facts = readFacts(data);
    char size[32] = "";
    if (facts.width && facts.height)
        snprintf(size, sizeof(size), "%d x %d", (int)facts.width, (int)facts.height);
    bool dated = (data->captions & PHOTO_CAPTION_DATE) && facts.days > 0;
    char date[48] = "";
    if (dated)
        formatDate(facts, date, sizeof(date));

    size_t after = 0;
    if (data->captions & PHOTO_CAPTION_DIMENSIONS)
        after += strlen(size) + 1;
    if (dated)
        after += strlen(date) + 1;
    size_t nameMost = kCaptionBufferSize - 1 - after;
    if (nameMost > 511)
        nameMost = 511;

    size_t used = 0;
    int count = 0;
    if (data->captions & PHOTO_CAPTION_NAME)
        addCaptionLine(&used, &count, data->entity->name ? data->entity->name : "", nameMost);
    if (data->captions & PHOTO_CAPTION_DIMENSIONS)
        addCaptionLine(&used, &count, size, sizeof(size));
    if (dated)
        addCaptionLine(&used, &count, date, sizeof(date));
    photoCaptionLines[count] = nullptr;
}

LONG textWidth(Object *obj, const char *text, LONG length)
{
    return (LONG)(DoMethod(obj, MUIM_TextDim, (IPTR)text, (IPTR)length, (IPTR)0, 0) & 0xFFFF);
}

bool continuationByte(char c)
{
    return ((UBYTE)c & 0xC0) == 0x80;
}

// Cuts fall between characters. File names here are UTF-8, and half a character would turn the
// line into ISO-8859-1 when drawn; in 8-bit text a cut may step over a few more bytes, which only
// shortens the line further.
LONG characterStart(const char *text, LONG at)
{
    while (at > 0 && continuationByte(text[at]))
        at--;
    return at;
}

LONG nextCharacter(const char *text, LONG at, LONG length)
{
    at++;
    while (at < length && continuationByte(text[at]))
        at++;
    return at;
}

// Shortens the line in place to its longest start that fits maxWidth, ending it in three dots
// when more than three characters are left. Answers the length and stores the drawn width.
LONG fitLine(Object *obj, char *line, LONG maxWidth, LONG *width)
{
    LONG length = (LONG)strlen(line);
    *width = textWidth(obj, line, length);
    if (*width <= maxWidth)
        return length;
    // A longer start is never narrower, so halving finds the same cut as taking one character
    // off at a time, with a few measures instead of one per character of a long name.
    LONG fits = 0, tooWide = length;
    for (;;) {
        LONG middle = characterStart(line, fits + (tooWide - fits) / 2);
        if (middle <= fits)
            middle = nextCharacter(line, fits, length);
        if (middle >= tooWide)
            break;
        if (textWidth(obj, line, middle) <= maxWidth)
            fits = middle;
        else
            tooWide = middle;
    }
    length = fits;
    // The last three kept characters become dots when a fourth stays before them.
    LONG cut = length;
    for (int i = 0; i < 3 && cut > 0; i++)
        cut = characterStart(line, cut - 1);
    if (cut > 0) {
        memcpy(line + cut, "...", 3);
        length = cut + 3;
    }
    *width = textWidth(obj, line, length);
    return length;
}

void drawCaptions(Object *obj, struct PhotoData *data)
{
    photoBuildCaptions(data);
    LONG maxWidth = _mwidth(obj) + data->spacing;
    for (LONG i = 0; photoCaptionLines[i]; i++) {
        char *line = photoCaptionLines[i];
        LONG width = 0;
        LONG length = fitLine(obj, line, maxWidth, &width);
        LONG left = _left(obj) + ((_width(obj) - width) >> 1);
        LONG top = _mtop(obj) + _mheight(obj) - data->captionHeight + 1 + i * data->lineHeight;
        DoMethod(obj, MUIM_Text, (IPTR)(SIPTR)left, (IPTR)(SIPTR)top, (IPTR)(SIPTR)_mwidth(obj),
            (IPTR)(SIPTR)data->captionHeight, (IPTR)line, (IPTR)(SIPTR)length, (IPTR)0, 0);
    }
}

IPTR photoNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    struct Entity *entity = (struct Entity *)GetTagData(MUIA_Photo_Entity, 0, given);
    LONG width = (LONG)(SIPTR)GetTagData(MUIA_Photo_Width, 128, given);
    LONG height = (LONG)(SIPTR)GetTagData(MUIA_Photo_Height, 128, given);
    LONG scale = (LONG)(SIPTR)GetTagData(MUIA_Photo_Scale, 100, given);
    LONG spacing = (LONG)(SIPTR)GetTagData(MUIA_Photo_Spacing, 10, given);
    IPTR storeYUV = GetTagData(MUIA_Thumbnail_StoreYUV, TRUE, given);
    IPTR ownsEntity = GetTagData(MUIA_Photo_OwnsEntity, FALSE, given);
    LONG captions = (LONG)(SIPTR)GetTagData(MUIA_Photo_Captions, 7, given);
    if (!entity)
        return 0;

    IPTR inner = (IPTR)(SIPTR)(spacing / 2);
    struct TagItem tags[] = {{MUIA_FillArea, FALSE}, {MUIA_InnerLeft, inner},
        {MUIA_InnerRight, inner}, {MUIA_InnerTop, inner}, {MUIA_InnerBottom, inner},
        {MUIA_Area_Reserved1, 0}, {MUIA_Font, (IPTR)(SIPTR)MUIV_Font_Tiny},
        {MUIA_Thumbnail_Width, (IPTR)(SIPTR)width}, {MUIA_Thumbnail_Height, (IPTR)(SIPTR)height},
        {MUIA_Thumbnail_StoreYUV, storeYUV}, {MUIA_Thumbnail_Scale, (IPTR)(SIPTR)scale},
        {MUIA_CycleChain, 0}, {MUIA_Frame, (IPTR)(SIPTR)MUIV_Frame_Button},
        {MUIA_Background, (IPTR)(SIPTR)MUII_ButtonBack}, {TAG_MORE, (IPTR)given}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made)
        return 0;
    struct PhotoData *data = photoData(cl, made);
    memset(data, 0, sizeof(*data));
    data->entity = entity;
    data->spacing = spacing;
    data->captions = captions;
    data->ownsEntity = ownsEntity ? 1 : 0;
    entity->object = made;
    return (IPTR)made;
}

IPTR photoDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct PhotoData *data = photoData(cl, obj);
    if (data->ownsEntity) {
        entityFree(data->entity);
        data->entity = nullptr;
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR photoSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct PhotoData *data = photoData(cl, obj);
    BOOL captionsSet = FALSE;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Photo_Captions:
            data->captions = (LONG)(SIPTR)tag->ti_Data;
            captionsSet = TRUE;
            break;
        case MUIA_Photo_PictureInfo:
            if (const struct PictureInfo *info = (const struct PictureInfo *)tag->ti_Data) {
                storeFacts(data, info);
            }
            break;
        case MUIA_Photo_OwnsEntity:
            data->ownsEntity = tag->ti_Data ? 1 : 0;
            break;
        case MUIA_Thumbnail_Scale:
            DoSuperMethodA(cl, obj, (Msg)msg);
            return 0;
        default:
            break;
        }
    }
    if (captionsSet)
        MUI_Redraw(obj, MADF_DRAWUPDATE);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR photoGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct PhotoData *data = photoData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Photo_FileName:
        *msg->opg_Storage = (IPTR)data->entity->name;
        return 1;
    case MUIA_Photo_Location:
        *msg->opg_Storage = (IPTR)data->entity->location;
        return 1;
    case MUIA_Photo_Entity:
        *msg->opg_Storage = (IPTR)data->entity;
        return 1;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

IPTR photoSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    updateCaptionHeight(obj, photoData(cl, obj));
    return TRUE;
}

IPTR photoAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    struct PhotoData *data = photoData(cl, obj);
    updateCaptionHeight(obj, data);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinHeight += data->captionHeight;
    mmi->DefHeight += data->captionHeight;
    mmi->MaxHeight = mmi->DefHeight;
    return 0;
}

IPTR photoDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    IPTR result = DoSuperMethodA(cl, obj, (Msg)msg);
    if ((msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)) && _win(obj) && _renderinfo(obj))
        drawCaptions(obj, photoData(cl, obj));
    return result;
}

// The file's type and size as the help shows them; "Unknown" and a size of 0 without a file.
void describeFile(
    const struct Entity *entity, char *sizeText, STRPTR *typeName, struct PictureInfo **info)
{
    *info = entity->location ? GetPictureInfo(entity->location, PICINFO_USE_DATATYPES) : nullptr;
    FormatFileSize(sizeText, kSizeTextSize, *info ? (*info)->fileSize : 0);
    *typeName = *info && (*info)->typeName ? (*info)->typeName : (STRPTR) "Unknown";
}

IPTR photoCreateShortHelp(struct IClass *cl, Object *obj, Msg msg)
{
    struct PhotoData *data = photoData(cl, obj);
    struct Entity *entity = data->entity;
    char help[kHelpSize];
    char sizeText[kSizeTextSize];
    STRPTR typeName = nullptr;
    struct PictureInfo *info = nullptr;
    PictureFacts facts = readFacts(data);
    if (entity && facts.width && facts.height) {
        describeFile(entity, sizeText, &typeName, &info);
        snprintf(help, sizeof(help),
            "\33bFilename: \33n%s\n\33bWidth: \33n%d\n\33bHeight: \33n%d\n\33bType: \33n%s\n"
            "\33bSize: \33n%s%s \33n%s",
            entity->location ? entity->location : "", (int)facts.width, (int)facts.height, typeName,
            sizeText, entity->comment ? "\n\33bComment" : "",
            entity->comment ? entity->comment : "");
    } else {
        IPTR own = DoSuperMethodA(cl, obj, msg);
        if (own > 1000)
            return (IPTR)strdup((const char *)own);
        if (!entity)
            return 0;
        describeFile(entity, sizeText, &typeName, &info);
        snprintf(help, sizeof(help), "\33bFilename: \33n%s\n\33bType: \33n%s\n\33bSize: \33n%s",
            entity->location ? entity->location : "", typeName, sizeText);
    }
    FreePictureInfo(info);
    return (IPTR)strdup(help);
}

// Drawers go first and sort by name whatever the mode; answers FALSE when neither is a drawer.
BOOL photoCompareDrawers(const struct Entity *a, const struct Entity *b, LONG *result)
{
    BOOL drawerA = (a->flags & ENTITY_DRAWER) != 0, drawerB = (b->flags & ENTITY_DRAWER) != 0;
    if (drawerA && drawerB)
        *result = Stricmp(a->name, b->name);
    else if (drawerA)
        *result = -1;
    else if (drawerB)
        *result = 1;
    else
        return FALSE;
    return TRUE;
}

struct Entity *tileEntity(Object *tile)
{
    IPTR entity = 0;
    if (tile)
        GetAttr(MUIA_Photo_Entity, tile, &entity);
    return (struct Entity *)entity;
}

// a - b, held within a LONG: dates before 1970 are negative and a plain difference could wrap.
LONG difference(LONG a, LONG b)
{
    int64_t d = (int64_t)a - (int64_t)b;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : (LONG)d;
}

// The tile without an entity (none of ours) goes last, so the sort stays an ordering.
typedef LONG (*EntityKey)(struct Entity *a, struct Entity *b);
LONG compareEntities(struct Entity *ea, struct Entity *eb, EntityKey key)
{
    if (!ea || !eb)
        return ea ? -1 : eb ? 1 : 0;
    LONG result = 0;
    if (photoCompareDrawers(ea, eb, &result))
        return result;
    return key(ea, eb);
}

LONG fileDateKey(struct Entity *a, struct Entity *b)
{
    return difference(entityPhotoFileDate(a), entityPhotoFileDate(b));
}

// Read once per entity; a file without Exif takes its file date, and a date that stays 0 is
// read again at the next comparison.
void readExifDate(struct Entity *entity)
{
    if (entity->exifDate != 0)
        return;
    struct ExifInfo *exif = entity->location ? ReadExifInfo(entity->location) : nullptr;
    if (exif) {
        entity->exifDate = serviceParseExifTime(exif->dateTime);
        FreeExifInfo(exif);
    } else {
        entity->exifDate = entityPhotoFileDate(entity);
    }
}

LONG exifDateKey(struct Entity *a, struct Entity *b)
{
    readExifDate(a);
    readExifDate(b);
    return difference(a->exifDate, b->exifDate);
}

} // namespace

IPTR photoDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return photoNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return photoDispose(cl, obj, msg);
    case OM_SET:
        return photoSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return photoGet(cl, obj, (struct opGet *)msg);
    case MUIM_Draw:
        return photoDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_AskMinMax:
        return photoAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Setup:
        return photoSetup(cl, obj, msg);
    case MUIM_CreateShortHelp:
        return photoCreateShortHelp(cl, obj, msg);
    case MUIM_DeleteShortHelp:
        free(((struct MUIP_DeleteShortHelp *)msg)->help);
        return 0;
    case MUIM_CreateDragImage:
        return (IPTR)photoCreateDragImage(obj);
    case MUIM_DeleteDragImage:
        photoDeleteDragImage(((struct MUIP_DeleteDragImage *)msg)->di);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

static struct ViewClass photoClass
    = {"PhotoClass", nullptr, thumbGetMcc, sizeof(struct PhotoData), photoDispatcher, nullptr};

BOOL photoCreateClass(void)
{
    return viewClassCreate(&photoClass);
}

BOOL photoDeleteClass(void)
{
    return viewClassDelete(&photoClass);
}

struct IClass *photoGetClass(void)
{
    return viewClassGet(&photoClass);
}

struct MUI_CustomClass *photoGetMcc(void)
{
    return photoClass.mcc;
}

void photoNameKey(const struct Entity *entity, CONST_STRPTR name, struct PhotoNameKey *key)
{
    key->rank = !entity ? 2 : (entity->flags & ENTITY_DRAWER) ? 0 : 1;
    key->name = entity ? name : nullptr;
    key->head = 0;
    for (int i = 0; key->name && i < 8 && key->name[i]; i++)
        key->head |= (uint64_t)ToUpper((UBYTE)key->name[i]) << (56 - 8 * i);
}

// StrnCmp's SC_ASCII order: the first folded byte that differs decides, by its difference.
static LONG comparePhotoNames(const struct PhotoNameKey *a, const struct PhotoNameKey *b)
{
    if (!a->name || !b->name)
        return StrnCmp(photoLocale, a->name, b->name, -1, SC_ASCII);
    if (a->head != b->head) {
        int shift = 56 - (__builtin_clzll(a->head ^ b->head) & ~7);
        return (LONG)((a->head >> shift) & 0xFF) - (LONG)((b->head >> shift) & 0xFF);
    }
    // Equal heads that end early are equal names; else the rest decides.
    if ((a->head & 0xFF) == 0)
        return 0;
    return StrnCmp(photoLocale, a->name + 8, b->name + 8, -1, SC_ASCII);
}

// The name ordering itself, with the drawer and no-entity rules of compareEntities.
LONG photoCompareNameKeys(const struct PhotoNameKey *a, const struct PhotoNameKey *b)
{
    if (a->rank != b->rank)
        return a->rank < b->rank ? -1 : 1;
    switch (a->rank) {
    case 0:
        return Stricmp(a->name, b->name);
    case 1:
        return comparePhotoNames(a, b);
    default:
        return 0;
    }
}

LONG photoCompareName(Object *a, Object *b)
{
    struct Entity *ea = tileEntity(a), *eb = tileEntity(b);
    struct PhotoNameKey ka, kb;
    photoNameKey(ea, ea ? ea->name : nullptr, &ka);
    photoNameKey(eb, eb ? eb->name : nullptr, &kb);
    return photoCompareNameKeys(&ka, &kb);
}

LONG photoCompareDate(Object *a, Object *b)
{
    return compareEntities(tileEntity(a), tileEntity(b), exifDateKey);
}

LONG photoCompareFileDate(Object *a, Object *b)
{
    return compareEntities(tileEntity(a), tileEntity(b), fileDateKey);
}

LONG photoCompareEntityDate(struct Entity *a, struct Entity *b)
{
    return compareEntities(a, b, exifDateKey);
}

LONG photoCompareEntityFileDate(struct Entity *a, struct Entity *b)
{
    return compareEntities(a, b, fileDateKey);
}
