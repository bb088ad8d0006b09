/*
 * Builds the objects that the photo tile and grid tests work on, and reads back what those objects
 * hold or show. The view classes and the test font are made once and kept in static variables, so
 * makeViewClasses must have run before a tile, thumbnail, container or drag spy is created. Tiles
 * are built from an entity that passes into their ownership, and containers from finished
 * children. Captions are checked by drawing the expected text into a separate bitmap and comparing
 * it with the window pixel by pixel.
 */
#include "tests/views/tiles.h"

#include <gtest/gtest.h>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/graphics/graphics.h"
#include "platform/mui/testing.h"
#include "service/service.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/thumbnail.h"

// The flag is set only when all four classes exist, so a call after a failure tries again. A
// failed assertion returns from this function alone, and the caller carries on.
void makeViewClasses()
{
    static bool made = false;
    if (made)
        return;
    InitImageLibrary(0, nullptr);
    ASSERT_TRUE(thumbCreateClass());
    ASSERT_TRUE(photoCreateClass());
    ASSERT_TRUE(layCreateClass());
    ASSERT_TRUE(containerCreateClass());
    made = true;
}

// Asks for sizes 4 to 15 and keeps the first font whose real height is 8, since the height
// received need not be the size asked for. The search runs once; its result is kept even when it
// is NULL, which the fixture's setup checks.
struct TextFont *testFont()
{
    static struct TextFont *font = [] {
        for (UWORD size = 4; size < 16; size++) {
            struct TextAttr ta = {nullptr, size, 0, 0};
            struct TextFont *f = OpenFont(&ta);
            if (f && f->tf_YSize == 8)
                return f;
            CloseFont(f);
        }
        return (struct TextFont *)nullptr;
    }();
    return font;
}

void PhotoFixture::SetUpTestSuite()
{
    makeViewClasses();
    ASSERT_NE(testFont(), nullptr);
    muiSetClassFont(MUIV_Font_Tiny, testFont());
}

void PhotoFixture::TearDownTestSuite()
{
    // The font is only taken out of use here and stays open, because testFont hands out the same
    // pointer again.
    muiSetClassFont(MUIV_Font_Tiny, nullptr);
}

struct Entity *photoEntity(const char *name, const char *location)
{
    struct Entity *entity = entityNewPhoto();
    entitySetAttr(entity, ENTITY_ATTR_NAME, name);
    // With no location the attribute is left unset, which is not the same as an empty one.
    if (location)
        entitySetAttr(entity, ENTITY_ATTR_LOCATION, location);
    return entity;
}

// The entity belongs to the tile from here on, so the caller must not free it.
Object *newTile(struct Entity *entity, std::initializer_list<struct TagItem> extra)
{
    std::vector<struct TagItem> tags
        = {{MUIA_Photo_Entity, (IPTR)entity}, {MUIA_Photo_OwnsEntity, TRUE}};
    // The extra tags follow the two fixed ones, and TAG_DONE must come last because the list is
    // read up to it.
    tags.insert(tags.end(), extra.begin(), extra.end());
    tags.push_back({TAG_DONE, 0});
    return NewObjectA(photoGetClass(), nullptr, tags.data());
}

Object *newTile(const TileSpec &spec, LONG captions)
{
    // An empty location in the spec is turned into NULL, so that photoEntity sets none.
    struct Entity *entity
        = photoEntity(spec.name.c_str(), spec.location.empty() ? nullptr : spec.location.c_str());
    if (spec.drawer)
        entity->flags |= ENTITY_DRAWER;
    // The dates are written before the tile is made, so it sees the finished entity.
    entity->fileDate = spec.fileDate;
    entity->exifDate = spec.exifDate;
    return newTile(entity,
        {{MUIA_Photo_Width, 80}, {MUIA_Photo_Height, 60}, {MUIA_Photo_Captions, (IPTR)captions}});
}

std::vector<Object *> newTiles(const std::vector<TileSpec> &specs, LONG captions)
{
    std::vector<Object *> tiles;
    for (const TileSpec &spec : specs)
        tiles.push_back(newTile(spec, captions));
    return tiles;
}

struct Entity *tileEntity(Object *tile)
{
    // The tile keeps ownership; the pointer is good only as long as the tile has this entity.
    return (struct Entity *)xget(tile, MUIA_Photo_Entity);
}

std::vector<Object *> newThumbs(int count, LONG width, LONG height)
{
    std::vector<Object *> thumbs;
    for (int i = 0; i < count; i++)
        thumbs.push_back(NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Width, width,
            MUIA_Thumbnail_Height, height, TAG_DONE));
    return thumbs;
}

struct PhotoData *photoData(Object *tile)
{
    // INST_DATA only adds the class's offset to the object and checks nothing, so the tile must be
    // of PhotoClass or a class derived from it.
    return (struct PhotoData *)INST_DATA(photoGetClass(), tile);
}

struct ThumbnailData *thumbData(Object *tile)
{
    return (struct ThumbnailData *)INST_DATA(thumbGetClass(), tile);
}

struct Image *solidImage(LONG width, LONG height, ULONG format, Rgb colour)
{
    struct Image *image = NewImage(width, height, format, 0);
    if (image)
        FillImage(image, colour.r, colour.g, colour.b, 255);
    return image;
}

namespace {

// The text's characters, each as its bytes (the names here are UTF-8).
std::vector<std::string> characters(const std::string &text)
{
    std::vector<std::string> out;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and join the character before them: C3
        // A9 becomes one entry of two bytes. One at the very start has nothing to join and becomes
        // an entry itself.
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back() += (char)c;
        else
            out.push_back(std::string(1, (char)c));
    }
    return out;
}

// Measuring needs just the font, so the RastPort has no bitmap. The length passed is in bytes, not
// characters.
LONG widthOf(struct TextFont *font, const std::string &text)
{
    struct RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, font);
    return TextLength(&rp, text.c_str(), (ULONG)text.size());
}

} // namespace

std::string cutToWidth(struct TextFont *font, const std::string &name, LONG maxWidth)
{
    if (widthOf(font, name) <= maxWidth)
        return name;
    std::vector<std::string> chars = characters(name);
    size_t kept = 0;
    std::string prefix;
    // Measures the whole prefix with the next character each time, rather than adding up single
    // widths.
    while (kept < chars.size() && widthOf(font, prefix + chars[kept]) <= maxWidth)
        prefix += chars[kept++];
    // With three or fewer kept there is no character left to stand before the dots. This return
    // also keeps the unsigned kept - 3 below from wrapping round.
    if (kept <= 3)
        return prefix;
    std::string out;
    // With characters and dots 5 pixels wide and room for 30, six of ten characters fit; the first
    // three stay and the dots take the place of the other three.
    for (size_t i = 0; i < kept - 3; i++)
        out += chars[i];
    return out + "...";
}

void expectCaptionLine(const MuiApp &ui, Object *tile, LONG line, const std::string &text)
{
    struct PhotoData *data = photoData(tile);
    struct TextFont *font = _font(tile);
    ASSERT_NE(font, nullptr);
    LONG lineHeight = data->lineHeight;
    LONG top = _mtop(tile) + _mheight(tile) - data->captionHeight + 1 + line * lineHeight;
    // The caption block's last row has no line of its own: it shows the background.
    ULONG background = ui.pixel(_mleft(tile), _mtop(tile) + _mheight(tile) - 1);
    LONG width = _width(tile);
    struct BitMap *bm = AllocBitMap((ULONG)width, (ULONG)lineHeight, 32, BMF_CLEAR, nullptr);
    ASSERT_NE(bm, nullptr);
    struct RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bm;
    // With pen mode off, FgColor is taken as a colour value, so the sampled background can be used
    // directly. SetAPen below goes back to a pen for the text.
    SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, background, TAG_DONE);
    RectFill(&rp, 0, 0, width - 1, lineHeight - 1);
    SetFont(&rp, font);
    SetAPen(&rp, _pens(tile)[MPEN_TEXT]);
    SetDrMd(&rp, JAM1);
    // Text is placed by its baseline, so the font's baseline puts its top on row 0. The centring
    // uses the tile's full width, while the comparison covers just the columns of the inner box.
    Move(&rp, (width - widthOf(font, text)) >> 1, font->tf_Baseline);
    Text(&rp, text.c_str(), (ULONG)text.size());
    // Differences are counted so that a wrong line gives one failure and not one for each pixel.
    LONG differ = 0;
    for (LONG y = 0; y < lineHeight; y++)
        for (LONG x = _mleft(tile) - _left(tile); x <= _mright(tile) - _left(tile); x++)
            if ((ui.pixel(_left(tile) + x, top + y) & 0xFFFFFF)
                != (bm->bm_Pixels[y * (bm->bm_BytesPerRow / 4) + x] & 0xFFFFFF))
                differ++;
    EXPECT_EQ(differ, 0) << "line " << line << " is not \"" << text << "\"";
    FreeBitMap(bm);
}

Object *newContainer(
    const std::vector<Object *> &children, std::vector<struct TagItem> tags, struct IClass *cl)
{
    // tags is a copy of the caller's list, so adding to it changes nothing outside. The children
    // come after the given tags, in list order.
    for (Object *child : children)
        tags.push_back({MUIA_Group_Child, (IPTR)child});
    tags.push_back({TAG_DONE, 0});
    return (Object *)NewObjectA(cl ? cl : containerGetClass(), nullptr, tags.data());
}

struct PhotoContainerData *containerOf(Object *container)
{
    return (struct PhotoContainerData *)INST_DATA(containerGetClass(), container);
}

std::string selection(Object *group)
{
    std::string pattern;
    for (Object *child : childrenOf(group))
        pattern += xget(child, MUIA_Selected) ? '1' : '0';
    return pattern;
}

void setSelection(Object *group, const std::string &pattern)
{
    std::vector<Object *> children = childrenOf(group);
    // Stops at the shorter of the two, leaving further children as they are. Every character other
    // than '1' deselects, and MUIA_NoNotify keeps notifications from firing.
    for (size_t i = 0; i < children.size() && i < pattern.size(); i++)
        SetAttrs(children[i], MUIA_NoNotify, TRUE, MUIA_Selected, pattern[i] == '1', TAG_DONE);
}

namespace {

IPTR dragSpyDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // Returns without calling the superclass, so the request is recorded and no drag begins.
    if (msg->MethodID == MUIM_DoDrag) {
        DragSpy *spy = (DragSpy *)INST_DATA(cl, obj);
        struct MUIP_DoDrag *drag = (struct MUIP_DoDrag *)msg;
        spy->drags++;
        // The cast through the signed SIPTR keeps negative touch offsets negative.
        spy->touchX = (LONG)(SIPTR)drag->touchx;
        spy->touchY = (LONG)(SIPTR)drag->touchy;
        spy->flags = (ULONG)drag->flags;
        return 0;
    }
    return DoSuperMethodA(cl, obj, msg);
}

} // namespace

struct IClass *dragSpyClass()
{
    // Made at the first call as a subclass of the thumbnail class, which must therefore exist
    // already. A failure is kept as well, and later calls give NULL again.
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, nullptr, thumbGetMcc(), sizeof(DragSpy), dragSpyDispatcher);
    return mcc ? mcc->mcc_Class : nullptr;
}

Object *newDragSpy()
{
    return NewObject(
        dragSpyClass(), nullptr, MUIA_Thumbnail_Width, 80, MUIA_Thumbnail_Height, 60, TAG_DONE);
}

DragSpy *dragSpy(Object *obj)
{
    // The object must come from newDragSpy, since the offset used is that of the spy class.
    return (DragSpy *)INST_DATA(dragSpyClass(), obj);
}
