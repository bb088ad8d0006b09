// The duplicate filter's look-ups find the photos of real photo tiles in a group, through the
// attribute the service layer knows them by.
#include <gtest/gtest.h>

#include "service/service.h"
#include "tests/views/tiles.h"
#include "views/photo.h"

namespace {

class PhotoFilterTest : public PhotoFixture { };

TEST_F(PhotoFilterTest, TheLookUpsSeeTheTilesPhotos)
{
    struct Entity *first = photoEntity("Zdj\xc4\x99"
                                       "cie.jpg",
        "/photos/Zdj\xc4\x99"
        "cie.jpg");
    struct Entity *second = photoEntity("IMG_2.JPG", "/photos/IMG_2.JPG");
    second->exifDate = 1311877321;
    Object *group = MUI_NewObject(
        MUIC_Group, MUIA_Group_Child, newTile(first), MUIA_Group_Child, newTile(second), TAG_DONE);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(serviceFindPhotoByName(group,
                  "Zdj\xc4\x99"
                  "cie.jpg"),
        first);
    EXPECT_EQ(serviceFindPhotoByName(group, "img_2.jpg"), second);
    EXPECT_EQ(serviceFindPhotoByTime(group, "1311877321"), second);
    EXPECT_EQ(serviceFindPhotoByTime(group, "0"), first);
    DisposeObject(group);
}

} // namespace
