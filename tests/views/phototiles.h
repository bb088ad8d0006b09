// Shared pieces of the photo tile tests: the classes and an 8-pixel tiny font, photo entities
// and tiles, solid pictures, and a caption line compared with the same text drawn apart.
#pragma once

#include <initializer_list>
#include <string>

#include "tests/platform/mui/muitest.h"

struct Entity;
struct Image;
struct PhotoData;
struct ThumbnailData;

class PhotoFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
};

// A font whose line is 8 pixels high, open for the whole program; the tiny font while the
// fixture runs.
struct TextFont *testFont();

// A photo entity of that name and path (NULL: none).
struct Entity *photoEntity(const char *name, const char *location = nullptr);
// A tile that owns the entity, made with the extra tags after it.
Object *newTile(struct Entity *entity, std::initializer_list<struct TagItem> extra = {});
struct PhotoData *photoData(Object *tile);
struct ThumbnailData *thumbData(Object *tile);

struct Rgb {
    int r, g, b;
};
// A width x height image of one colour (alpha 255 where the format has one).
struct Image *solidImage(LONG width, LONG height, ULONG format, Rgb colour);

// The name as a tile of that caption width shows it: cut by characters until it fits, the last
// three kept characters made dots when a fourth is left before them.
std::string cutToWidth(struct TextFont *font, const std::string &name, LONG maxWidth);
// Checks that caption line i of the tile shows exactly text, centred over the tile, as it
// looks within the inner box ("" : nothing drawn).
void expectCaptionLine(const MuiApp &ui, Object *tile, LONG line, const std::string &text);
