// The Exif reader and writer against independent tools: cjpeg makes the photos, exiftool writes
// their Exif blocks (in both byte orders) and reports what it reads in them and in the files we
// write; djpeg decodes what we write.
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "imagelib/imagelib.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

// Builds one photo per byte order with cjpeg and exiftool, once for the whole suite, then holds
// the library's Exif reading, thumbnail loading and Exif-keeping save against what exiftool
// reports. The suite set-up fills the shared dir_, thumb_ and photos_; the tests read those photos
// and add only their own output files to the folder. exiftoolTags turns exiftool's printed lines
// into a map, and expectSameAsExiftool parses that map into numbers beside the fields of an
// ExifInfo. The order of photos_ counts: index 0 must be the MM file and index 1 the II file.
const char kCredit[] = "Written with Lanternix (MorphOS) by Tovendi";

// The Exif tags themselves, not exiftool's composites of the same name (Flash is one).
const char *const kTags[] = {"Make", "Model", "DateTimeOriginal", "ExposureTime", "FNumber", "ISO",
    "Flash", "FocalLength", "Orientation", "MeteringMode", "WhiteBalance", "ExposureProgram",
    "ExposureCompensation", "FocalLengthIn35mmFormat", "ExposureMode", "LightSource",
    "DigitalZoomRatio", "SubjectDistance"};

using TagMap = std::map<std::string, std::string>;

// exiftool's numeric values of the tags (its "-n -S" form: "Name: value" lines).
TagMap exiftoolTags(const std::string &path, const std::vector<std::string> &extra = {})
{
    // Without -n, tags such as Flash would come as words, and stoi would throw on them.
    std::vector<std::string> args = {"exiftool", "-n", "-S"};
    for (const char *tag : kTags)
        args.push_back(std::string("-EXIF:") + tag);
    // The extra names go in as written, without the EXIF: prefix, since values like Comment and
    // ExifByteOrder lie outside that group.
    for (const std::string &e : extra)
        args.push_back(e);
    args.push_back(path);
    std::string out;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
    EXPECT_EQ(runProcess(args, &out), 0);
    // A tag the file lacks gets no entry: at() then throws, while operator[] gives an empty
    // string.
    TagMap tags;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Cuts at the first ": " only, so a value with colons stays whole: "DateTimeOriginal:
        // 2005:06:07 08:09:10" splits at 16 and its value starts at 18.
        size_t colon = line.find(": ");
        if (colon != std::string::npos)
            tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
}

// One flat colour, so that JPEG loss stays small and a single pixel can stand for the whole
// picture.
std::string ppmOf(int width, int height, int r, int g, int b)
{
    Pnm image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    for (int i = 0; i < width * height; i++)
        image.pixels += std::string {(char)r, (char)g, (char)b};
    return makePnm(image);
}

// Making the files takes several runs of outside tools, so they belong to the suite and not to
// each test. A test must not change them, as the next one reads the same files.
class ExiftoolFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitImageLibrary(0, nullptr);
        dir_ = new TempDir();
        std::string mainPpm = dir_->write("main.ppm", ppmOf(320, 240, 200, 150, 100));
        std::string thumbPpm = dir_->write("thumb.ppm", ppmOf(160, 120, 30, 60, 220));
        thumb_ = dir_->file("thumb.jpg");
        // The thumbnail has to exist before the loop, because exiftool embeds it from this file.
        ASSERT_EQ(runProcess({"cjpeg", "-quality", "95", "-outfile", thumb_, thumbPpm}), 0);
        for (const char *order : {"MM", "II"}) {
            std::string photo = dir_->file(std::string("photo-") + order + ".jpg");
            ASSERT_EQ(runProcess({"cjpeg", "-quality", "90", "-outfile", photo, mainPpm}), 0);
            // A # after a tag name hands exiftool the raw number, and "<=" takes the value from a
            // file. The three dates all differ, so a reader that picks the wrong one is caught.
            ASSERT_EQ(
                runProcess({"exiftool", "-q", "-overwrite_original",
                    std::string("-ExifByteOrder#=") + order, "-Make=Canon", "-Model=PowerShot S70",
                    "-ModifyDate=2001:01:01 10:00:00", "-DateTimeOriginal=2005:06:07 08:09:10",
                    "-CreateDate=2005:06:07 08:09:11", "-ExposureTime=1/125", "-FNumber=5.6",
                    "-ISO=200", "-EXIF:Flash#=16", "-FocalLength=7.1", "-Orientation#=6",
                    "-MeteringMode#=5", "-WhiteBalance#=1", "-ExposureProgram#=2",
                    "-ExposureCompensation=-0.7", "-FocalLengthIn35mmFormat=34", "-ExposureMode#=1",
                    "-LightSource#=4", "-DigitalZoomRatio=1.5", "-SubjectDistance=3.25",
                    "-ThumbnailImage<=" + thumb_, photo}),
                0);
            photos_.push_back(photo);
        }
    }
    // The statics outlive the suite. A repeated run in the same process would otherwise append to
    // the old list, and photos_[0] would name a file of the previous folder.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        photos_.clear();
    }

    static TempDir *dir_;
    static std::string thumb_;
    static std::vector<std::string> photos_;
};

TempDir *ExiftoolFiles::dir_ = nullptr;
std::string ExiftoolFiles::thumb_;
std::vector<std::string> ExiftoolFiles::photos_;

// Our record, as exiftool would print it.
void expectSameAsExiftool(const ExifInfo &info, const TagMap &tags)
{
    // The map holds std::string values, so == compares text and not addresses.
    EXPECT_EQ(info.make, tags.at("Make"));
    EXPECT_EQ(info.model, tags.at("Model"));
    EXPECT_EQ(info.dateTime, tags.at("DateTimeOriginal"));
    EXPECT_FLOAT_EQ(info.exposureTime, std::stof(tags.at("ExposureTime")));
    EXPECT_FLOAT_EQ(info.fNumber, std::stof(tags.at("FNumber")));
    EXPECT_EQ(info.isoSpeed, std::stoi(tags.at("ISO")));
    EXPECT_EQ(info.flash, std::stoi(tags.at("Flash")));
    EXPECT_FLOAT_EQ(info.focalLength, std::stof(tags.at("FocalLength")));
    EXPECT_EQ(info.orientation, std::stoi(tags.at("Orientation")));
    EXPECT_EQ(info.meteringMode, std::stoi(tags.at("MeteringMode")));
    EXPECT_EQ(info.whiteBalance, std::stoi(tags.at("WhiteBalance")));
    EXPECT_EQ(info.exposureProgram, std::stoi(tags.at("ExposureProgram")));
    EXPECT_EQ(info.exposureMode, std::stoi(tags.at("ExposureMode")));
    EXPECT_EQ(info.lightSource, std::stoi(tags.at("LightSource")));
    // The one value compared with a margin of 0.01. It is negative (-0.7), so it also shows that
    // the sign survives.
    EXPECT_NEAR(info.exposureBias, std::stof(tags.at("ExposureCompensation")), 0.01);
    EXPECT_EQ(info.focalLength35mm, std::stoi(tags.at("FocalLengthIn35mmFormat")));
    EXPECT_FLOAT_EQ(info.digitalZoomRatio, std::stof(tags.at("DigitalZoomRatio")));
    EXPECT_FLOAT_EQ(info.subjectDistance, std::stof(tags.at("SubjectDistance")));
}

TEST_F(ExiftoolFiles, RecordMatchesExiftool)
{
    ExifInfo records[2];
    for (size_t i = 0; i < photos_.size(); i++) {
        const std::string &photo = photos_[i];
        SCOPED_TRACE(photo);
        TagMap tags = exiftoolTags(photo, {"-ImageWidth", "-ImageHeight", "-ExifByteOrder"});
        // Ties the index to the byte order, so both orders are known to have been read.
        EXPECT_EQ(tags.at("ExifByteOrder"), i == 0 ? "MM" : "II");
        ExifInfo *info = ReadExifInfo(photo.c_str());
        ASSERT_NE(info, nullptr);
        expectSameAsExiftool(*info, tags);
        EXPECT_EQ(info->width, std::stoi(tags.at("ImageWidth")));
        EXPECT_EQ(info->height, std::stoi(tags.at("ImageHeight")));
        // Three dates were written: ModifyDate, DateTimeOriginal and CreateDate.
        EXPECT_EQ(info->dateTimeCount, 3);
        EXPECT_NE(info->thumbnailOffset, 0u);
        // Copied out before the record is freed, so that the two can be compared after the loop.
        records[i] = *info;
        FreeExifInfo(info);
    }
    // Positions differ with the writer's layout; every value read is the same.
    EXPECT_STREQ(records[0].make, records[1].make);
    EXPECT_EQ(records[0].thumbnailSize, records[1].thumbnailSize);
}

TEST_F(ExiftoolFiles, ThumbnailMatchesExiftool)
{
    for (const std::string &photo : photos_) {
        SCOPED_TRACE(photo);
        std::string expected;
        ASSERT_EQ(runProcess({"exiftool", "-b", "-ThumbnailImage", photo}, &expected), 0);
        // First shows that exiftool embedded the file unchanged; a mismatch further down then
        // points at the library.
        EXPECT_EQ(expected, readFile(thumb_));
        UBYTE *data = nullptr;
        LONG size = 0, w = 0, h = 0;
        ASSERT_EQ(ReadExifThumbnail(photo.c_str(), &data, &size, &w, &h), 1);
        // Built with an explicit length, because JPEG data contains zero bytes.
        EXPECT_EQ(std::string((char *)data, (size_t)size), expected);
        // The reported size is that of the main photo, 320 x 240, not of the 160 x 120 thumbnail.
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        FreeExifThumbnail(data);

        // Minimum of a 160 x 120 box x 8/10.
        struct Picture *picture = LoadExifThumbnail(photo.c_str(), &w, &h, 128, 96);
        ASSERT_NE(picture, nullptr);
        // The thumbnail comes at its own size; the 128 x 96 passed in is a lower limit and not a
        // size to scale to.
        EXPECT_EQ(picture->image->width, 160);
        EXPECT_EQ(picture->image->height, 120);
        EXPECT_NEAR(picture->image->data[0], 30, 3);
        EXPECT_NEAR(picture->image->data[1], 60, 3);
        EXPECT_NEAR(picture->image->data[2], 220, 3);
        FreePicture(picture);
    }
}

// A photo rewritten by the library keeps its Exif tags as exiftool reads them, carries the
// comment marker and decodes with djpeg.
TEST_F(ExiftoolFiles, RewrittenPhotoKeepsItsExif)
{
    for (const std::string &photo : photos_) {
        SCOPED_TRACE(photo);
        struct Picture *picture = LoadJpegARGB(photo.c_str());
        ASSERT_NE(picture, nullptr);
        // Both rounds use the same name, so the second save also has to replace an existing file.
        std::string out = dir_->file("rewritten.jpg");
        // The decoded picture supplies the pixels, the original photo's path the Exif data.
        ASSERT_EQ(SaveJpegCopyExif(picture->image, out.c_str(), 85, 1, 0, photo.c_str()), 1);
        FreePicture(picture);

        TagMap source = exiftoolTags(photo);
        TagMap written = exiftoolTags(out, {"-Comment", "-ThumbnailLength", "-ExifByteOrder"});
        // operator[] makes a lost tag show up as an empty string against the source's value, named
        // by the message, instead of throwing.
        for (const char *tag : kTags)
            EXPECT_EQ(written[tag], source[tag]) << tag;
        EXPECT_EQ(written["Comment"], kCredit);
        // The rewritten block keeps the byte order of its source and is not converted to one fixed
        // order.
        EXPECT_EQ(written["ExifByteOrder"], photo == photos_[0] ? "MM" : "II");
        EXPECT_EQ(written["ThumbnailLength"], std::to_string(readFile(thumb_).size()));

        std::vector<Marker> markers = listMarkers(readFile(out));
        // Must stop the test when it fails, since markers[2] is read next.
        ASSERT_GE(markers.size(), 3u);
        EXPECT_EQ(markers[2].marker, 0xFE);
        EXPECT_EQ(markers[2].payload, kCredit);
        EXPECT_NE(markers[2].payload.back(), '\0');

        std::string ppm = dir_->file("rewritten.ppm");
        ASSERT_EQ(runProcess({"djpeg", "-pnm", "-outfile", ppm, out}), 0);
        Pnm decoded;
        ASSERT_TRUE(parsePnm(readFile(ppm), &decoded));
        EXPECT_EQ(decoded.width, 320);
        EXPECT_EQ(decoded.height, 240);
        // The cast matters where char is signed: 200 would read as -56. The margin of 4 covers two
        // lossy passes, cjpeg's and the library's.
        EXPECT_NEAR((unsigned char)decoded.pixels[0], 200, 4);

        ExifInfo *before = ReadExifInfo(photo.c_str());
        ExifInfo *after = ReadExifInfo(out.c_str());
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        // Reads the new file with the library but compares with exiftool's values from the source,
        // so a mistake shared by our writer and reader would still show.
        expectSameAsExiftool(*after, source);
        EXPECT_EQ(after->thumbnailSize, before->thumbnailSize);
        FreeExifInfo(before);
        FreeExifInfo(after);
    }
}

} // namespace
