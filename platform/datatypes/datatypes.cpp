// Picture objects over the decoder table, and the type of a file from its first bytes.
#include "platform/datatypes/datatypes.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "decoders_private.h"
#include "platform/clipboard/clipboard.h"

namespace {

// One type record per decoder, handed out by ObtainDataTypeA and DTA_DataType alike.
struct TypeRecord {
    const struct PictureDecoder *decoder;
    // The type entry points at this header in the same record, so a record must stay at its
    // address once typeOf has filled it.
    struct DataTypeHeader header;
    struct DataType type;
};

TypeRecord g_types[] = {
    {&g_pngDecoder, {}, {}},
    {&g_jpegDecoder, {}, {}},
    {&g_gifDecoder, {}, {}},
    {&g_tiffDecoder, {}, {}},
    {&g_webpDecoder, {}, {}},
};

// Matches by the decoder's address, so a null or unlisted decoder gives null. The records are
// completed under call_once, because the first callers may be on different threads.
struct DataType *typeOf(const struct PictureDecoder *decoder)
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (TypeRecord &record : g_types) {
            record.header = {record.decoder->name, GID_PICTURE};
            record.type.dtn_Header = &record.header;
        }
    });
    for (TypeRecord &record : g_types) {
        if (record.decoder == decoder)
            return &record.type;
    }
    return nullptr;
}

// The instance: the file's bytes until the pixels are decoded, then the decoded picture with
// its colour registers and its bitmap around the picture's own words.
struct PictureData {
    const struct PictureDecoder *decoder;
    // Owned by the object from creation until decodePixels frees it and sets it to null.
    OwnedBytes *source;
    // Filled from the file's header at creation, so size and depth can be answered without
    // decoding.
    struct BitMapHeader header;
    // Set on the first attempt whatever its result, while decoded is set only on full success.
    // Tried but not decoded therefore means a permanent failure.
    bool decodeTried;
    bool decoded;
    struct DecodedPicture *picture;
    // Three 32-bit values per colour, in the order red, green, blue.
    ULONG colourRegisters[3 * 256];
    struct BitMap bitmap;
};

struct IClass *g_class = nullptr;

// Decodes at most once per object and returns the remembered result after that. The instance's
// other pixel-related fields may be used only after this has returned true.
bool decodePixels(PictureData *data)
{
    if (data->decodeTried)
        return data->decoded;
    // Set before anything can fail: a second attempt would find the source already freed.
    data->decodeTried = true;
    data->picture = new (std::nothrow) DecodedPicture {};
    if (!data->picture)
        return false;
    struct DecodedPicture *picture = data->picture;
    bool ok;
    try {
        ok = data->decoder->decode(data->source->view(), picture);
    } catch (const std::exception &) {
        ok = false;
    }
    // The file's bytes are not needed any more, whatever the outcome.
    delete data->source;
    data->source = nullptr;
    // The header promised the size and depth that the callers already read.
    if (!ok || picture->header.width != data->header.bmh_Width
        || picture->header.height != data->header.bmh_Height
        || picture->header.depth != data->header.bmh_Depth)
        return false;
    for (ULONG i = 0; i < 256; i++) {
        ULONG rgb = i < picture->numColors ? picture->palette[i] : 0;
        // The multiplication copies the 8-bit value into all four bytes, so full intensity fills
        // the register: 0x80 becomes 0x80808080 and 0xFF becomes 0xFFFFFFFF. Colours past
        // numColors are black.
        data->colourRegisters[3 * i] = ((rgb >> 16) & 0xFF) * 0x01010101u;
        data->colourRegisters[3 * i + 1] = ((rgb >> 8) & 0xFF) * 0x01010101u;
        data->colourRegisters[3 * i + 2] = (rgb & 0xFF) * 0x01010101u;
    }
    data->bitmap.bm_Width = picture->header.width;
    data->bitmap.bm_Height = picture->header.height;
    // Each pixel takes one 32-bit word whatever the header's depth, so a width of 100 gives 400
    // bytes per row.
    data->bitmap.bm_BytesPerRow = picture->header.width * 4;
    data->bitmap.bm_Depth = 32;
    data->bitmap.bm_Pixels = picture->pixels.get();
    data->decoded = true;
    return true;
}

// Copies a rectangle out as packed RGB or ARGB bytes and returns the number of pixels written, not
// bytes; 0 also covers a failed decode or another pixel format.
IPTR readPixelArray(PictureData *data, const struct pdtBlitPixelArray *msg)
{
    if (!msg->pbpa_PixelData || !decodePixels(data))
        return 0;
    if (msg->pbpa_PixelFormat != PBPAFMT_RGB && msg->pbpa_PixelFormat != PBPAFMT_ARGB)
        return 0;
    const struct DecodedPicture *picture = data->picture;
    ULONG width = picture->header.width, height = picture->header.height;
    // Up to depth 8 the words hold palette indexes; above that they hold the colour itself, with
    // alpha in the top byte.
    bool pens = picture->header.depth <= 8;
    bool argb = msg->pbpa_PixelFormat == PBPAFMT_ARGB;
    IPTR count = 0;
    for (IPTR row = 0; row < msg->pbpa_Height; row++) {
        IPTR y = msg->pbpa_Top + row;
        if (y >= height)
            break;
        // Computed afresh from the row number, so a row cut short at the right edge does not shift
        // the next one.
        UBYTE *out = (UBYTE *)msg->pbpa_PixelData + row * msg->pbpa_PixelArrayMod;
        const ULONG *in = picture->pixels.get() + (size_t)y * width;
        for (IPTR col = 0; col < msg->pbpa_Width; col++) {
            IPTR x = msg->pbpa_Left + col;
            // Parts outside the picture are left untouched in the caller's buffer. With a picture
            // 100 wide, Left 90 and Width 20, each row writes 10 pixels.
            if (x >= width)
                break;
            // Palette colours are made opaque, and the mask keeps the index within 0 to 255.
            ULONG word = pens ? 0xFF000000u | picture->palette[in[x] & 0xFF] : in[x];
            if (argb)
                *out++ = (UBYTE)(word >> 24);
            *out++ = (UBYTE)(word >> 16);
            *out++ = (UBYTE)(word >> 8);
            *out++ = (UBYTE)word;
            count++;
        }
    }
    return count;
}

// False means not answered, and the dispatcher then passes the request to the superclass. The
// header, bitmap and colour register pointers lead into the instance itself, so they die with the
// object.
bool getAttribute(PictureData *data, IPTR attribute, IPTR *storage)
{
    switch (attribute) {
    case DTA_DataType:
        *storage = (IPTR)typeOf(data->decoder);
        return true;
    case PDTA_BitMapHeader:
        *storage = (IPTR)&data->header;
        return true;
    case PDTA_BitMap:
        if (!decodePixels(data))
            return false;
        *storage = (IPTR)&data->bitmap;
        return true;
    case PDTA_CRegs:
        if (!decodePixels(data))
            return false;
        *storage = (IPTR)data->colourRegisters;
        return true;
    case PDTA_NumColors:
        if (!decodePixels(data))
            return false;
        *storage = data->picture->numColors;
        return true;
    case PDTA_AlphaChannel:
        if (!decodePixels(data))
            return false;
        *storage = data->picture->header.depth == 32;
        return true;
    default:
        return false;
    }
}

IPTR dispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_DISPOSE: {
        PictureData *data = (PictureData *)INST_DATA(cl, obj);
        // The object's own memory must go before the superclass call, which frees the instance
        // holding these pointers. After a decode attempt source is usually null already, and
        // deleting null does nothing.
        delete data->source;
        delete data->picture;
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        struct opGet *get = (struct opGet *)msg;
        PictureData *data = (PictureData *)INST_DATA(cl, obj);
        if (get->opg_Storage && getAttribute(data, get->opg_AttrID, get->opg_Storage))
            return TRUE;
        return DoSuperMethodA(cl, obj, msg);
    }
    case PDTM_READPIXELARRAY:
        return readPixelArray(
            (PictureData *)INST_DATA(cl, obj), (const struct pdtBlitPixelArray *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The picture class, private to this module, made on first use and kept for the whole run.
struct IClass *pictureClass()
{
    static std::once_flag once;
    // Runs once even when MakeClass fails; g_class then stays null and every later request for a
    // picture object is refused.
    std::call_once(once, [] {
        g_class = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(PictureData), 0);
        if (g_class)
            g_class->cl_Dispatcher = dispatcher;
    });
    return g_class;
}

// The file's or the clip's bytes; false when there are none.
bool readSource(APTR name, ULONG sourceType, OwnedBytes *bytes)
{
    if (sourceType == DTST_CLIPBOARD) {
        ULONG length = 0;
        APTR clip = ReadClip(PRIMARY_CLIP, &length);
        if (!clip)
            return false;
        // The clip is copied because its buffer has to be released with FreeVec, while OwnedBytes
        // manages its own memory.
        bytes->data.reset((UBYTE *)malloc(length));
        if (bytes->data)
            memcpy(bytes->data.get(), clip, length);
        bytes->length = length;
        FreeVec(clip);
        return bytes->data != nullptr;
    }
    if (sourceType != DTST_FILE || !name)
        return false;
    return ReadWholeFile(HostPath((CONST_STRPTR)name).c_str(), bytes);
}

bool wantedGroup(const struct TagItem *attrs)
{
    // A caller that names no group is taken to want pictures.
    return GetTagData(DTA_GroupID, GID_PICTURE, attrs) == GID_PICTURE;
}

bool readHeader(
    const struct PictureDecoder *decoder, const OwnedBytes &bytes, struct PictureHeader *header)
{
    try {
        return decoder->readHeader(bytes.view(), header);
    } catch (const std::exception &) {
        return false;
    }
}

Object *newPictureObject(APTR name, struct TagItem *attrs)
{
    if (!wantedGroup(attrs) || !pictureClass())
        return nullptr;
    OwnedBytes *bytes = new (std::nothrow) OwnedBytes;
    if (!bytes)
        return nullptr;
    const struct PictureDecoder *decoder = nullptr;
    struct PictureHeader header = {};
    if (readSource(name, (ULONG)GetTagData(DTA_SourceType, DTST_FILE, attrs), bytes)) {
        // Looks at no more than RECOGNISE_BYTES, the same limit ObtainDataTypeA uses, so both
        // judge a file by the same leading bytes.
        decoder = FindPictureDecoder(
            bytes->data.get(), std::min(bytes->length, (size_t)RECOGNISE_BYTES));
    }
    Object *obj = nullptr;
    // The header is read before the object is made, so a file with an unreadable header never
    // becomes an object.
    if (decoder && readHeader(decoder, *bytes, &header))
        obj = NewObjectA(g_class, nullptr, nullptr);
    if (!obj) {
        delete bytes;
        return nullptr;
    }
    PictureData *data = (PictureData *)INST_DATA(g_class, obj);
    data->decoder = decoder;
    // Ownership of the bytes passes to the object here; until this point the failure path above
    // deletes them. The decode flags and picture are not set here and must start out as zero.
    data->source = bytes;
    data->header = {header.width, header.height, header.depth};
    return obj;
}

} // namespace

Object *NewDTObjectA(APTR name, struct TagItem *attrs)
{
    // Keeps exceptions from path handling, reading or recognition from reaching the caller, who
    // sees only NULL.
    try {
        return newPictureObject(name, attrs);
    } catch (const std::exception &) {
        return nullptr;
    }
}

ULONG GetDTAttrsA(Object *obj, struct TagItem *attrs)
{
    if (!obj)
        return 0;
    ULONG count = 0;
    struct TagItem *state = attrs;
    while (struct TagItem *tag = NextTagItem(&state)) {
        // Each tag's data is the address that receives the value. Tags without an address, or that
        // the object does not answer, are not counted.
        if (tag->ti_Data && GetAttr((ULONG)tag->ti_Tag, obj, (IPTR *)tag->ti_Data))
            count++;
    }
    return count;
}

void DisposeDTObject(Object *obj)
{
    DisposeObject(obj);
}

struct DataType *ObtainDataTypeA(ULONG type, APTR handle, struct TagItem *attrs)
{
    if (type != DTST_FILE || !handle || !wantedGroup(attrs))
        return nullptr;
    char name[4096];
    // The lock serves only to find the path and is not released here; it stays the caller's.
    if (!NameFromLock((BPTR)handle, name, sizeof(name)))
        return nullptr;
    UBYTE head[RECOGNISE_BYTES];
    long length = ReadFileHead(HostPath(name).c_str(), head);
    if (length <= 0)
        return nullptr;
    // Unrecognised contents give a null decoder, for which typeOf returns null.
    return typeOf(FindPictureDecoder(head, (size_t)length));
}

void ReleaseDataType(struct DataType *dataType)
{
    // The type records are the module's own and live for the whole run.
    (void)dataType;
}
