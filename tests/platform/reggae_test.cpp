// multimedia.class over HEIF files made by heif-enc: the constructor's tags, recognition, the
// port's attributes and pulls in pieces, and files cut short.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/reggae/reggae.h"
#include "tests/support/picturefiles.h"
#include "tests/support/tempdir.h"

namespace {

// Drives multimedia.class through its library calls: newPicture opens a file as a picture stream,
// GetAttr and MMM_GetPort ask about it, and MMM_Pull reads the decoded bytes. The fixture writes a
// small HEIF file into a temporary directory and keeps the pixels it was made from, so that output
// can be compared with input. An object that was made has to be disposed of by its test, while a
// refused constructor gives null and leaves nothing to release.
Object *newPicture(const std::string &path)
{
    return MediaNewObjectTags(
        MMA_StreamName, path.c_str(), MMA_StreamType, "file.stream", MMA_MediaType, MMT_PICTURE);
}

// A refused query is only recorded as a failure, and the function still returns. Starting from
// zero keeps the result defined in that case.
IPTR portValue(Object *obj, Tag attribute, IPTR port = 0)
{
    IPTR value = 0;
    EXPECT_EQ(DoMethod(obj, MMM_GetPort, port, attribute, &value), (IPTR)TRUE);
    return value;
}

class Reggae : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Width and height differ, so swapping them would show both in the attributes and in the
        // order of the pixels.
        pixels = withAlpha(distinctColours(6, 5));
        path = temp.file("photo.heic");
        ASSERT_TRUE(makePicture(path, PictureKind::Heif, pixels));
    }
    TempDir temp;
    TestPixels pixels;
    std::string path;
};

TEST_F(Reggae, DeliversThePictureAsARGBInAnyPieces)
{
    Object *obj = newPicture(path);
    ASSERT_NE(obj, nullptr);
    IPTR recognised = 0;
    ASSERT_TRUE(GetAttr(MMA_Recognised, obj, &recognised));
    EXPECT_NE(recognised, 0u);
    EXPECT_EQ(portValue(obj, MMA_Video_Width), 6u);
    EXPECT_EQ(portValue(obj, MMA_Video_Height), 5u);
    EXPECT_STREQ((CONST_STRPTR)portValue(obj, MMA_FormatName), "HEIC");
    IPTR none = 0;
    // The port has no number 1, and the stream's name is no port attribute. Both are refused
    // through the return value.
    EXPECT_FALSE(DoMethod(obj, MMM_GetPort, 1, MMA_Video_Width, &none));
    EXPECT_FALSE(DoMethod(obj, MMM_GetPort, 0, MMA_StreamName, &none));
    // 3, then 1, then the rest and more than is left: the stream is 120 bytes long.
    std::vector<UBYTE> argb(6 * 5 * 4 + 16, 0xEE);
    EXPECT_EQ(DoMethod(obj, MMM_Pull, 0, argb.data(), 3), 3u);
    EXPECT_EQ(DoMethod(obj, MMM_Pull, 0, argb.data() + 3, 1), 1u);
    // Four of the 120 bytes are gone, so 116 come back. The 200 asked for exceed the 132 bytes
    // left in the buffer, which relies on the pull stopping at the stream's end.
    EXPECT_EQ(DoMethod(obj, MMM_Pull, 0, argb.data() + 4, 200), 116u);
    EXPECT_EQ(DoMethod(obj, MMM_Pull, 0, argb.data() + 120, 4), 0u);
    // Byte 120 is the first past the picture, and it must still hold the filler.
    EXPECT_EQ(argb[120], 0xEE);
    // heif-enc's lossless mode still rounds through YCbCr: colours may be 1 off, alpha not.
    for (int i = 0; i < 30; i++) {
        uint32_t want = pixels.argb(i % 6, i / 6);
        const UBYTE *p = &argb[(size_t)i * 4];
        EXPECT_EQ(p[0], want >> 24) << i;
        for (int c = 1; c < 4; c++)
            EXPECT_NEAR(p[c], (int)(want >> (24 - 8 * c) & 0xFF), 2) << i << " channel " << c;
    }
    DisposeObject(obj);
}

TEST_F(Reggae, TheConstructorWantsAFilePictureStreamOfAKnownFormat)
{
    std::string png = temp.file("p.png");
    ASSERT_TRUE(makePicture(png, PictureKind::PngRGB, pixels));
    std::string text = temp.write("notes.txt", "some text that is long enough to be looked at\n");
    EXPECT_EQ(newPicture(png), nullptr);
    EXPECT_EQ(newPicture(text), nullptr);
    EXPECT_EQ(newPicture(temp.file("missing.heic")), nullptr);
    EXPECT_EQ(MediaNewObjectTags(MMA_StreamName, path.c_str(), MMA_StreamType, "memory.stream",
                  MMA_MediaType, MMT_PICTURE),
        nullptr);
    EXPECT_EQ(MediaNewObjectTags(
                  MMA_StreamName, path.c_str(), MMA_StreamType, "file.stream", MMA_MediaType, 1),
        nullptr);
    EXPECT_EQ(
        MediaNewObjectTags(MMA_StreamType, "file.stream", MMA_MediaType, MMT_PICTURE), nullptr);
    EXPECT_EQ(MediaNewObjectTagList(nullptr), nullptr);
}

TEST_F(Reggae, AFileCutShortIsMadeButNotRecognised)
{
    std::string whole = readHostFile(path);
    // The first half keeps the start of the file, so the constructor still accepts it, unlike the
    // text file above.
    std::string cut = temp.write("cut.heic", whole.substr(0, whole.size() / 2));
    Object *obj = newPicture(cut);
    ASSERT_NE(obj, nullptr);
    // Set to 1 beforehand, so that the zero below must come from GetAttr.
    IPTR recognised = 1;
    ASSERT_TRUE(GetAttr(MMA_Recognised, obj, &recognised));
    EXPECT_EQ(recognised, 0u);
    IPTR width = 99;
    EXPECT_FALSE(DoMethod(obj, MMM_GetPort, 0, MMA_Video_Width, &width));
    UBYTE buffer[16];
    EXPECT_EQ(DoMethod(obj, MMM_Pull, 0, buffer, sizeof(buffer)), 0u);
    DisposeObject(obj);
}

TEST(ReggaeLibrary, OpensAtVersion52)
{
    struct Library *base = OpenLibrary("multimedia/multimedia.class", 52);
    ASSERT_NE(base, nullptr);
    EXPECT_GE(base->lib_Version, 52);
    CloseLibrary(base);
    // The version asked for is a minimum, so 53 is refused where 52 opens.
    EXPECT_EQ(OpenLibrary("multimedia/multimedia.class", 53), nullptr);
}

} // namespace
