// Shared pieces of the photo tile and photo grid tests: the view classes made once and an
// 8-pixel tiny font, photo entities and tiles (from a spec or with tags of their own), solid
// pictures, a caption line compared with the same text drawn apart, containers of given
// children with their selection, and a thumbnail that records the drags it is asked to start.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"
#include "views/container.h"

struct Entity;
struct Image;
struct PhotoData;
struct ThumbnailData;

// ---- Classes and font ------------------------------------------------------------------------

// Makes the image library, ThumbnailClass, PhotoClass, LayClass and PhotoContainerClass once.
void makeViewClasses();

// The view classes, with the test font as the tiny font while the suite runs.
class PhotoFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
};

// A font whose line is 8 pixels high, open for the whole program; the tiny font while a
// PhotoFixture suite runs.
struct TextFont *testFont();

// ---- Entities and tiles ----------------------------------------------------------------------

// A photo entity of that name and path (NULL: none).
struct Entity *photoEntity(const char *name, const char *location = nullptr);
// A tile that owns the entity, made with the extra tags after it.
Object *newTile(struct Entity *entity, std::initializer_list<struct TagItem> extra = {});

struct TileSpec {
    std::string name;
    std::string location; // empty: none
    bool drawer;
    LONG fileDate;
    LONG exifDate;
};
// A photo tile owning a new entity of the spec, with a 80 x 60 picture box and no captions
// unless given.
Object *newTile(const TileSpec &spec, LONG captions = 0);
std::vector<Object *> newTiles(const std::vector<TileSpec> &specs, LONG captions = 0);
struct Entity *tileEntity(Object *tile);
struct PhotoData *photoData(Object *tile);
struct ThumbnailData *thumbData(Object *tile);

// ThumbnailClass children of 80 x 60 (no entity).
std::vector<Object *> newThumbs(int count, LONG width = 80, LONG height = 60);

struct Rgb {
    int r, g, b;
};
// A width x height image of one colour (alpha 255 where the format has one).
struct Image *solidImage(LONG width, LONG height, ULONG format, Rgb colour);

// ---- Captions --------------------------------------------------------------------------------

// The name as a tile of that caption width shows it: cut by characters until it fits, the last
// three kept characters made dots when a fourth is left before them.
std::string cutToWidth(struct TextFont *font, const std::string &name, LONG maxWidth);
// Checks that caption line i of the tile shows exactly text, centred over the tile, as it
// looks within the inner box ("" : nothing drawn).
void expectCaptionLine(const MuiApp &ui, Object *tile, LONG line, const std::string &text);

// ---- Containers ------------------------------------------------------------------------------

// A container of the children, with further tags, made of the class given (the container class
// when NULL).
Object *newContainer(const std::vector<Object *> &children, std::vector<struct TagItem> tags = {},
    struct IClass *cl = nullptr);
struct PhotoContainerData *containerOf(Object *container);
// The selected state of every child, in list order, as a string of '1' and '0'.
std::string selection(Object *group);
// Sets each child's MUIA_Selected from such a string, quietly.
void setSelection(Object *group, const std::string &pattern);

// A ThumbnailClass that answers MUIM_DoDrag by recording it (and starts no drag).
struct DragSpy {
    int drags;
    LONG touchX, touchY;
    ULONG flags;
};
struct IClass *dragSpyClass();
Object *newDragSpy();
DragSpy *dragSpy(Object *obj);
