// The Exif reader on files built byte by byte: the segment scanner and its limits, the TIFF
// parser's tag rules in both byte orders, the malformed cases with their messages, the entry
// points' outputs and the section-level operations.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "imagelib/internal.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/debugcapture.h"
#include "tests/support/tempdir.h"

namespace {

// Tag numbers as they stand in the directory entries. The three pointer tags hold the offset of
// another directory instead of a value.
enum : unsigned {
    MAKE = 0x010F,
    MODEL = 0x0110,
    ORIENTATION = 0x0112,
    DATETIME = 0x0132,
    THUMB_OFFSET = 0x0201,
    THUMB_LENGTH = 0x0202,
    EXPOSURE_TIME = 0x829A,
    FNUMBER = 0x829D,
    EXIF_POINTER = 0x8769,
    EXPOSURE_PROGRAM = 0x8822,
    GPS_POINTER = 0x8825,
    ISO = 0x8827,
    DATETIME_ORIGINAL = 0x9003,
    DATETIME_DIGITIZED = 0x9004,
    SHUTTER = 0x9201,
    APERTURE = 0x9202,
    BIAS = 0x9204,
    MAX_APERTURE = 0x9205,
    DISTANCE = 0x9206,
    METERING = 0x9207,
    LIGHT = 0x9208,
    FLASH = 0x9209,
    FOCAL = 0x920A,
    USER_COMMENT = 0x9286,
    PIXEL_X = 0xA002,
    PIXEL_Y = 0xA003,
    INTEROP_POINTER = 0xA005,
    FOCAL_XRES = 0xA20E,
    FOCAL_UNIT = 0xA210,
    EXPOSURE_INDEX = 0xA215,
    EXPOSURE_MODE = 0xA402,
    WHITE_BALANCE = 0xA403,
    ZOOM = 0xA404,
    FOCAL_35 = 0xA405
};

// Starts each nonfatal message on the debug channel. Some messages end in a newline and others do
// not, so the expected texts spell the difference out.
const std::string kNonfatal = "exif: nonfatal\n";

// What one read gave: the record (when there was one) and what went to the two channels.
struct ReadResult {
    // A failed read leaves this zeroed record, so the tests can look at its fields without
    // undefined values.
    ReadResult() { memset(&info, 0, sizeof(info)); }
    bool ok = false;
    ExifInfo info;
    std::string out;
    std::string debug;
};

// read() writes the bytes to a file, runs ReadExifInfo with both output channels captured and
// returns a copy of the record. readTags() builds the file first from a TIFF block that the test
// fills in. The default file name is the same for each read, so a later file replaces the earlier
// one.
class ExifFiles : public ::testing::Test {
protected:
    std::string put(const std::string &bytes, const std::string &name = "photo.jpg")
    {
        return dir_.write(name, bytes);
    }

    ReadResult read(const std::string &bytes)
    {
        std::string path = put(bytes);
        ReadResult result;
        // Both captures must be running before the call, or its messages would be lost. The debug
        // text is fetched while the capture object still exists.
        DebugCapture debug;
        testing::internal::CaptureStdout();
        ExifInfo *info = ReadExifInfo(path.c_str());
        // Ends the capture before the result is looked at, so a failed read cannot leave standard
        // output captured for the next one.
        result.out = testing::internal::GetCapturedStdout();
        result.debug = debug.text();
        if (info) {
            result.ok = true;
            // Byte for byte, padding included, so that records compare with memcmp.
            memcpy(&result.info, info, sizeof(ExifInfo));
            FreeExifInfo(info);
        }
        return result;
    }

    // A file whose Exif block is made by build (IFD0 and an Exif sub-directory are given).
    ReadResult readTags(bool bigEndian, const std::function<void(TiffBuilder &, int, int)> &build)
    {
        // The build function gets the numbers of both directories and need not link them. If it
        // adds a bad Exif pointer of its own, the good one that follows still leads to the
        // sub-directory.
        TiffBuilder tiff(bigEndian);
        int ifd0 = tiff.directory();
        int exif = tiff.directory();
        build(tiff, ifd0, exif);
        // After IFD0's own tags, as the ascending tag order of real files puts it.
        tiff.pointer(ifd0, EXIF_POINTER, exif);
        return read(syntheticJpeg(exifSegment(tiff.build())));
    }

    TempDir dir_;
};

// A well-formed Exif segment with a single tag, for tests where the Exif data only has to be
// present and must cause no message.
std::string simpleExif()
{
    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    tiff.ascii(ifd0, MAKE, "Maker");
    return exifSegment(tiff.build());
}

std::string fill(size_t n)
{
    return std::string(n, '\xFF');
}

// ---- Segments --------------------------------------------------------------------------------

TEST_F(ExifFiles, ReadsFrameHeaderExifAndComment)
{
    std::string file = syntheticJpeg(simpleExif() + segment(0xFE, "hello"), 640, 480);
    ReadResult r = read(file);
    ASSERT_TRUE(r.ok);
    EXPECT_STREQ(r.info.make, "Maker");
    EXPECT_EQ(r.info.width, 640);
    EXPECT_EQ(r.info.height, 480);
    EXPECT_EQ(r.info.threeComponents, 1);
    EXPECT_EQ(r.info.sofMarker, 0xC0);
    EXPECT_STREQ(r.info.comment, "hello");
    // An absent flash or metering tag reads as -1, so that a stored 0 can be told from no value.
    EXPECT_EQ(r.info.flash, -1);
    EXPECT_EQ(r.info.meteringMode, -1);
    EXPECT_EQ(std::string(r.info.fileName), dir_.file("photo.jpg"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.debug, "");
}

TEST_F(ExifFiles, FillBytesBeforeAMarkerCode)
{
    // The count is the number of 0xFF bytes in front of the marker code. One is the usual form,
    // none is accepted as well, six still pass and the seventh fails the read. The message goes to
    // standard output and not to the debug channel.
    struct Case {
        size_t fill;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {6, true}, {7, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fill);
        // The Exif segment's own 0xFF is replaced by the fill bytes.
        std::string exif = simpleExif().substr(1);
        ReadResult r = read(syntheticJpeg(fill(c.fill) + exif));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.out, c.ok ? "" : "too many padding bytes\n");
    }
}

TEST_F(ExifFiles, FiftySectionsAtMost)
{
    // Exif APP1, the frame header and SOS are kept; so are n APP2 segments. APP0 and the
    // dropped second COM do not count.
    auto file = [](int app2) {
        std::string segments = simpleExif() + segment(0xFE, "first") + segment(0xFE, "dropped");
        for (int i = 0; i < app2; i++)
            segments += segment(0xE2, "x") + segment(0xE0, "JFIF");
        return syntheticJpeg(segments);
    };
    ReadResult fits = read(file(46)); // APP1 + COM + 46 + SOF = 49, SOS the 50th
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(fits.debug, "");
    // With 47, the frame header takes the 50th place and SOS finds none, so the whole read fails.
    ReadResult over = read(file(47));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.debug, kNonfatal + "Too many sections in jpg file\n");
}

// The malformed corpus: each file gives its result and its message on its channel.
TEST_F(ExifFiles, MalformedStreams)
{
    std::string exif = simpleExif();
    // A segment's length counts its own two bytes, so 0 and 1 are impossible, and -1 stands for a
    // length that the file ended before giving. In the cut segment 0x40 declares 64, and the
    // message sets the 10 bytes found against that 64. A file without Exif data fails silently,
    // even if it has a comment. Strings with NUL bytes need an explicit length, or they would end
    // at the first NUL.
    struct Case {
        const char *name;
        std::string bytes;
        bool ok;
        std::string out;
        std::string debug;
    } cases[] = {
        {"no SOI", std::string("\x00\x00", 2) + exif, false, "", ""},
        {"empty", "", false, "", ""},
        {"segment cut short", std::string("\xFF\xD8\xFF\xE1\x00\x40", 6) + std::string(10, 'x'),
            false, "", kNonfatal + "Premature end of file?(10 vs 64)\n"},
        {"length 1", std::string("\xFF\xD8", 2) + exif + std::string("\xFF\xE2\x00\x01", 4), false,
            "", kNonfatal + "invalid marker(1)\n"},
        {"length 0", std::string("\xFF\xD8", 2) + exif + std::string("\xFF\xE2\x00\x00", 4), false,
            "", kNonfatal + "invalid marker(0)\n"},
        {"end at a marker", std::string("\xFF\xD8", 2) + exif, false, "",
            kNonfatal + "invalid marker(-1)\n"},
        {"end inside a length", std::string("\xFF\xD8", 2) + exif + std::string("\xFF\xE2\x00", 3),
            false, "", kNonfatal + "invalid marker(-1)\n"},
        {"EOI before SOS", std::string("\xFF\xD8", 2) + exif + std::string("\xFF\xD9\x00\x02", 4),
            false, "No image in jpeg!\n", ""},
        {"no APP1", syntheticJpeg(segment(0xFE, "only a comment")), false, "", ""},
        {"APP1 not Exif", syntheticJpeg(segment(0xE1, "http://ns.adobe.com/xap/1.0/")), false, "",
            ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = read(c.bytes);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.debug, c.debug);
    }
}

TEST_F(ExifFiles, UnopenableFileIsReportedOnStandardError)
{
    // This message takes a third channel, standard error. The reader is called directly because
    // read() would create the file first.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadExifInfo(dir_.file("missing.jpg").c_str()), nullptr);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(), "can't open '" + dir_.file("missing.jpg") + "'\n");
    EXPECT_EQ(ReadExifInfo(nullptr), nullptr);
}

// An Exif APP1 whose TIFF header is bad is kept but not parsed: the read still succeeds.
TEST_F(ExifFiles, BadTiffHeadersKeepTheSegment)
{
    TiffBuilder good(true);
    good.ascii(good.directory(), MAKE, "Maker");
    // The bare TIFF block, without "Exif" and its two NULs, lets each case put its own start in
    // front. Bytes 0 and 1 are the byte order, 2 and 3 the number 42, and 4 to 7 the offset of the
    // first directory. Keeping 6 bytes therefore cuts that offset in half, and 43 spoils the
    // number.
    std::string block = good.build();
    struct Case {
        const char *name;
        std::string payload;
        std::string message;
    } cases[] = {
        {"no NUL bytes", "ExifXX" + block, "Incorrect Exif header"},
        {"byte order", std::string("Exif\0\0", 6) + "IM" + block.substr(2),
            "Invalid Exif alignment marker."},
        {"block too short for a byte order", std::string("Exif\0\0M", 7),
            "Invalid Exif alignment marker."},
        {"magic", std::string("Exif\0\0", 6) + "MM" + bigEndian16(43) + block.substr(4),
            "Invalid Exif start (1)"},
        {"header cut short", std::string("Exif\0\0", 6) + block.substr(0, 6),
            "Invalid Exif start (1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r
            = read(syntheticJpeg(segment(0xE1, c.payload) + segment(0xFE, "note"), 32, 16));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.debug, kNonfatal + c.message);
        EXPECT_STREQ(r.info.make, "");
        EXPECT_EQ(r.info.width, 32);
        EXPECT_EQ(r.info.height, 16);
        EXPECT_STREQ(r.info.comment, "note");
        EXPECT_EQ(r.info.flash, -1);
        EXPECT_EQ(r.info.meteringMode, -1);

        // ReadExifSegment does not need a parsable block: it returns the payload as stored, from
        // "Exif" on. Even "ExifXX" counts as an Exif segment here, as the two NULs matter only to
        // the parser.
        std::string path = put(syntheticJpeg(segment(0xE1, c.payload)));
        UBYTE *data = nullptr;
        LONG size = 0;
        ASSERT_EQ(ReadExifSegment(path.c_str(), &data, &size), 1);
        EXPECT_EQ(std::string((char *)data, (size_t)size), c.payload);
        FreeExifSegment(data);
    }
}

TEST_F(ExifFiles, SuspiciousFirstOffsetStillWalks)
{
    TiffBuilder tiff(false);
    tiff.ascii(tiff.directory(), MODEL, "Far"); // 4 bytes with the NUL: inside the entry
    // Because the value lies in the entry, the directory can move without any offset inside it
    // having to change. The new offset is 8 bytes of header plus the 12 spare ones.
    std::string block = tiff.build();
    // Twelve spare bytes in front of IFD0 move it to offset 20.
    std::string moved = block.substr(0, 4) + tiff.u32(20) + std::string(12, '\0') + block.substr(8);
    ReadResult r = read(syntheticJpeg(exifSegment(moved)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.debug, kNonfatal + "Suspicious offset of first IFD value");
    EXPECT_STREQ(r.info.model, "Far");
}

TEST_F(ExifFiles, MalformedDirectoriesAndEntries)
{
    // rawEntry takes the directory, tag, format, count and value word unchecked. The value past
    // the block is chosen to wrap: 0xFFFFFFF8 plus 10 is 2 in 32 bits, so a plain sum would look
    // valid. The oversized directory claims 65535 entries of 12 bytes. A next link past the block
    // is dropped without a message, unlike a bad Exif, interop or GPS pointer.
    struct Case {
        const char *name;
        std::function<void(TiffBuilder &, int, int)> build;
        std::string debug;
    } cases[] = {
        {"number format 13",
            [](TiffBuilder &t, int ifd0, int) { t.rawEntry(ifd0, MAKE, 13, 1, 0); },
            kNonfatal + "Illegal number format 13 for tag 010f"},
        {"65537 components",
            [](TiffBuilder &t, int ifd0, int) { t.rawEntry(ifd0, MAKE, 2, 65537, 8); },
            kNonfatal + "Illegal number of components 65537 for tag 010f"},
        {"value past the block",
            [](TiffBuilder &t, int ifd0, int) { t.rawEntry(ifd0, MAKE, 2, 10, 0xFFFFFFF8); },
            kNonfatal + "Illegal value pointer for tag 010f"},
        {"exif link outside",
            [](TiffBuilder &t, int ifd0, int) { t.rawEntry(ifd0, EXIF_POINTER, 4, 1, 100000); },
            kNonfatal + "Illegal exif or interop ofset directory link"},
        {"interop link outside",
            [](TiffBuilder &t, int, int exif) { t.rawEntry(exif, INTEROP_POINTER, 4, 1, 70000); },
            kNonfatal + "Illegal exif or interop ofset directory link"},
        {"GPS link outside",
            [](TiffBuilder &t, int ifd0, int) { t.rawEntry(ifd0, GPS_POINTER, 4, 1, 100000); },
            kNonfatal + "Illegal GPS directory link"},
        {"linked directory larger than the block",
            [](TiffBuilder &t, int, int exif) { t.nextRaw(exif, t.append(t.u16(65535))); },
            kNonfatal + "Illegally sized directory"},
        {"next link past the block is not followed",
            [](TiffBuilder &t, int, int exif) { t.nextRaw(exif, 0x7FF0); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readTags(true, [&](TiffBuilder &t, int ifd0, int exif) {
            // The fault goes in first and the date after it, so a fault in the Exif directory must
            // be stepped over to reach the date. For a fault in IFD0, the good Exif pointer that
            // readTags() adds last has to be reached.
            c.build(t, ifd0, exif);
            t.ascii(exif, DATETIME_ORIGINAL, "2003:03:03 03:03:03");
        });
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.debug, c.debug);
        // The rest of the block is read all the same.
        EXPECT_STREQ(r.info.dateTime, "2003:03:03 03:03:03");
    }
}

TEST_F(ExifFiles, DirectoryLargerThanTheBlock)
{
    // A count of 5000 entries in a tiny block.
    TiffBuilder tiff(true);
    tiff.directory();
    std::string block = tiff.build();
    // IFD0 starts at offset 8 with its two-byte entry count. 5000 entries would take 60000 bytes.
    block.replace(8, 2, tiff.u16(5000));
    ReadResult r = read(syntheticJpeg(exifSegment(block)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.debug, kNonfatal + "Illegally sized directory");
}

// A directory that ends exactly at the block's end, or 2 bytes before it, has no link but is
// read.
TEST_F(ExifFiles, DirectoryAtTheBlockEnd)
{
    for (size_t cut : {4, 2}) {
        SCOPED_TRACE(cut);
        TiffBuilder tiff(false);
        // The SHORT value lies in the entry, so only the four-byte next link follows it. Cutting 4
        // bytes removes the whole link and cutting 2 leaves half of it. Neither may cost the entry
        // or cause a message.
        tiff.entry(tiff.directory(), ORIENTATION, 3, 1, tiff.u16(6));
        std::string block = tiff.build();
        block.resize(block.size() - cut);
        ReadResult r = read(syntheticJpeg(exifSegment(block)));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info.orientation, 6);
        EXPECT_EQ(r.debug, "");
    }
}

TEST_F(ExifFiles, NestingStopsAtLevelFive)
{
    // IFD0 -> d1 -> ... -> d5 by next links: six levels, 0 to 5.
    TiffBuilder tiff(true);
    int dirs[6];
    for (int &d : dirs)
        d = tiff.directory();
    const char *makes[6] = {"L0", "L1", "L2", "L3", "L4", "L5"};
    // Levels 0 to 4 each write the model, and a later directory overwrites an earlier one, so "L4"
    // shows how far the walk came. Only level 5 would set the make to "L5".
    for (int i = 0; i < 6; i++) {
        tiff.ascii(dirs[i], i == 5 ? MAKE : MODEL, makes[i]);
        if (i < 5)
            tiff.next(dirs[i], dirs[i + 1]);
    }
    // Gives the make a value from the deepest level allowed. If level 5 were walked, it would
    // become "L5".
    tiff.ascii(dirs[4], MAKE, "L4");
    ReadResult r = read(syntheticJpeg(exifSegment(tiff.build())));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.debug, kNonfatal + "Maximum directory nesting exceeded (corrupt exif header)");
    EXPECT_STREQ(r.info.make, "L4");
    EXPECT_STREQ(r.info.model, "L4");
}

// Link loops and directories named many times: each directory is walked once per read.
TEST_F(ExifFiles, DirectoryLoopsAreWalkedOnce)
{
    // IFD0 links to itself, and the Exif directory points to IFD0 and twice to itself. The single
    // date in IFD0 works as a counter: each further walk would add a date position. Repeats are
    // skipped without a message.
    ReadResult r = readTags(false, [](TiffBuilder &t, int ifd0, int exif) {
        t.ascii(ifd0, DATETIME, "2001:01:01 10:00:00");
        t.next(ifd0, ifd0);
        t.pointer(exif, EXIF_POINTER, ifd0);
        t.pointer(exif, INTEROP_POINTER, exif);
        t.next(exif, exif);
    });
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.debug, "");
    EXPECT_EQ(r.info.dateTimeCount, 1);
}

TEST_F(ExifFiles, ManyPointersToOneDirectoryStayFast)
{
    // 2000 pointer entries in one directory, each to that directory: without the once rule the
    // walk would be 2000^5 directories long.
    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    // At 12 bytes each, the entries take 24000 bytes, which still fits one segment. The check is
    // that the read ends at all.
    for (int i = 0; i < 2000; i++)
        tiff.pointer(ifd0, EXIF_POINTER, ifd0);
    ReadResult r = read(syntheticJpeg(exifSegment(tiff.build())));
    EXPECT_TRUE(r.ok);
}

// ---- Tag rules -----------------------------------------------------------------------------

struct TagCase {
    const char *name;
    // Fills in IFD0 and the Exif directory, in that order of arguments, before the block is built.
    std::function<void(TiffBuilder &, int, int)> build;
    std::function<void(const ExifInfo &)> check;
    // The whole debug output expected, so a case that leaves it out also demands that nothing is
    // reported.
    std::string debug = "";
};

TEST_F(ExifFiles, TagRules)
{
    // The cases test limits and precedence between tags. An ISO value below 50 is multiplied, so
    // 40 becomes 8000, while 50 is the first to be left alone.
    const TagCase cases[] = {
        {"ISO below 50 is times 200", [](TiffBuilder &t, int, int e) { t.shortValue(e, ISO, 40); },
            [](const ExifInfo &i) { EXPECT_EQ(i.isoSpeed, 8000); }},
        {"ISO 50", [](TiffBuilder &t, int, int e) { t.shortValue(e, ISO, 50); },
            [](const ExifInfo &i) { EXPECT_EQ(i.isoSpeed, 50); }},
        {"ExposureIndex after ISO ignored",
            [](TiffBuilder &t, int, int e) {
                // The exposure index only fills in for a missing ISO value, as the next case shows
                // with 200.
                t.shortValue(e, ISO, 100);
                t.shortValue(e, EXPOSURE_INDEX, 400);
            },
            [](const ExifInfo &i) { EXPECT_EQ(i.isoSpeed, 100); }},
        {"ExposureIndex alone",
            [](TiffBuilder &t, int, int e) { t.rational(e, EXPOSURE_INDEX, 200, 1); },
            [](const ExifInfo &i) { EXPECT_EQ(i.isoSpeed, 200); }},
        {"shutter speed without exposure time",
            [](TiffBuilder &t, int, int e) { t.srational(e, SHUTTER, 8, 1); },
            [](const ExifInfo &i) { EXPECT_FLOAT_EQ(i.exposureTime, 0.00390625f); }},
        {"exposure time wins over shutter speed",
            [](TiffBuilder &t, int, int e) {
                // A shutter value of 8 means 2^-8 = 0.00390625 seconds and is used only while no
                // exposure time is known. Here 1/125 = 0.008 has already been read and stays.
                t.rational(e, EXPOSURE_TIME, 1, 125);
                t.srational(e, SHUTTER, 8, 1);
            },
            [](const ExifInfo &i) { EXPECT_FLOAT_EQ(i.exposureTime, 0.008f); }},
        {"aperture without f-number",
            [](TiffBuilder &t, int, int e) { t.rational(e, APERTURE, 4, 1); },
            [](const ExifInfo &i) { EXPECT_FLOAT_EQ(i.fNumber, 4.0f); }},
        {"max aperture without f-number",
            [](TiffBuilder &t, int, int e) { t.rational(e, MAX_APERTURE, 6, 1); },
            [](const ExifInfo &i) { EXPECT_FLOAT_EQ(i.fNumber, 8.0f); }},
        {"f-number wins",
            [](TiffBuilder &t, int, int e) {
                // An aperture value A means an f-number of 2^(A/2), so 4 gives 4.0 and 6 gives
                // 8.0. It must not replace the f-number 28/10 read before it.
                t.rational(e, FNUMBER, 28, 10);
                t.rational(e, APERTURE, 4, 1);
            },
            [](const ExifInfo &i) { EXPECT_FLOAT_EQ(i.fNumber, 2.8f); }},
        {"orientation 9", [](TiffBuilder &t, int ifd0, int) { t.shortValue(ifd0, ORIENTATION, 9); },
            [](const ExifInfo &i) { EXPECT_EQ(i.orientation, 0); },
            kNonfatal + "Undefined rotation value 9"},
        {"second orientation ignored",
            [](TiffBuilder &t, int ifd0, int) {
                // The directory linked from IFD0 has its own orientation, 3. The first one found
                // holds, or the main image would be turned by the wrong value.
                t.shortValue(ifd0, ORIENTATION, 6);
                int ifd1 = t.directory();
                t.next(ifd0, ifd1);
                t.shortValue(ifd1, ORIENTATION, 3);
            },
            [](const ExifInfo &i) { EXPECT_EQ(i.orientation, 6); }},
        {"negative orientation",
            [](TiffBuilder &t, int ifd0, int) { t.entry(ifd0, ORIENTATION, 8, 1, t.u16(0xFFFF)); },
            [](const ExifInfo &i) { EXPECT_EQ(i.orientation, 0); },
            kNonfatal + "Undefined rotation value -1"},
        {"dates",
            [](TiffBuilder &t, int ifd0, int e) {
                // The original date replaces the plain one, yet both places are counted.
                t.ascii(ifd0, DATETIME, "2001:01:01 10:00:00");
                t.ascii(e, DATETIME_ORIGINAL, "2002:02:02 12:00:00");
            },
            [](const ExifInfo &i) {
                EXPECT_STREQ(i.dateTime, "2002:02:02 12:00:00");
                EXPECT_EQ(i.dateTimeCount, 2);
            }},
        {"digitized after them adds a position",
            [](TiffBuilder &t, int ifd0, int e) {
                // The digitized date comes last and replaces nothing, but its place is still
                // counted.
                t.ascii(ifd0, DATETIME, "2001:01:01 10:00:00");
                t.ascii(e, DATETIME_ORIGINAL, "2002:02:02 12:00:00");
                t.ascii(e, DATETIME_DIGITIZED, "2004:04:04 14:00:00");
            },
            [](const ExifInfo &i) {
                EXPECT_STREQ(i.dateTime, "2002:02:02 12:00:00");
                EXPECT_EQ(i.dateTimeCount, 3);
            }},
        {"first date that starts with a digit",
            [](TiffBuilder &t, int ifd0, int e) {
                // A date field of blanks and colons does not start with a digit, so it gives way
                // to the next usable date.
                t.ascii(ifd0, DATETIME, "    :  :     :  :  ");
                t.ascii(e, DATETIME_DIGITIZED, "2004:04:04 14:00:00");
            },
            [](const ExifInfo &i) { EXPECT_STREQ(i.dateTime, "2004:04:04 14:00:00"); }},
        {"eleventh date",
            [](TiffBuilder &t, int ifd0, int) {
                // Ten positions are kept. The eleventh date is reported and dropped, and the read
                // still succeeds.
                for (int n = 0; n < 11; n++)
                    t.ascii(ifd0, DATETIME, "2001:01:01 10:00:00");
            },
            [](const ExifInfo &i) { EXPECT_EQ(i.dateTimeCount, 10); },
            kNonfatal + "More than allowed date fields (10)!  This is nuts"},
        {"make and model limits",
            [](TiffBuilder &t, int ifd0, int) {
                // The texts are cut to 31 and 39 characters and still end in a NUL.
                t.ascii(ifd0, MAKE, std::string(50, 'M'));
                t.ascii(ifd0, MODEL, std::string(50, 'm'));
            },
            [](const ExifInfo &i) {
                EXPECT_EQ(std::string(i.make), std::string(31, 'M'));
                EXPECT_EQ(std::string(i.model), std::string(39, 'm'));
            }},
        {"text without its NUL stops at its count",
            [](TiffBuilder &t, int ifd0, int) { t.entry(ifd0, MAKE, 2, 3, "ABC"); },
            [](const ExifInfo &i) { EXPECT_STREQ(i.make, "ABC"); }},
        {"sensor width and 35 mm focal length",
            [](TiffBuilder &t, int, int e) {
                // Unit 4 makes the resolution count per millimetre: 2048 x 527 / 204800 = 5.27 mm
                // of sensor width. Against a 36 mm frame the focal length becomes 5.8 / 5.27 x 36
                // = 39.6, expected as 40.
                t.rational(e, FOCAL, 58, 10);
                t.longValue(e, PIXEL_X, 2048);
                t.shortValue(e, PIXEL_Y, 1536);
                t.rational(e, FOCAL_XRES, 204800, 527);
                t.shortValue(e, FOCAL_UNIT, 4);
            },
            [](const ExifInfo &i) {
                EXPECT_NEAR(i.sensorWidth, 5.27f, 1e-5);
                EXPECT_EQ(i.focalLength35mm, 40);
            }},
        {"35 mm tag wins",
            [](TiffBuilder &t, int, int e) {
                // The other tags would give 40 as in the case before, so 28 can come only from the
                // tag itself.
                t.shortValue(e, FOCAL_35, 28);
                t.rational(e, FOCAL, 58, 10);
                t.longValue(e, PIXEL_X, 2048);
                t.rational(e, FOCAL_XRES, 204800, 527);
                t.shortValue(e, FOCAL_UNIT, 4);
            },
            [](const ExifInfo &i) { EXPECT_EQ(i.focalLength35mm, 28); }},
        {"inch units",
            [](TiffBuilder &t, int, int e) {
                // 1000 pixels at 1000 to the inch make one inch, or 25.4 mm.
                t.longValue(e, PIXEL_X, 1000);
                t.rational(e, FOCAL_XRES, 1000, 1);
                t.shortValue(e, FOCAL_UNIT, 2);
            },
            [](const ExifInfo &i) { EXPECT_FLOAT_EQ(i.sensorWidth, 25.4f); }},
        {"numbers",
            [](TiffBuilder &t, int, int e) {
                t.shortValue(e, FLASH, 0x19);
                t.shortValue(e, METERING, 5);
                t.shortValue(e, EXPOSURE_PROGRAM, 2);
                t.shortValue(e, LIGHT, 4);
                t.shortValue(e, EXPOSURE_MODE, 1);
                t.shortValue(e, WHITE_BALANCE, 1);
                // A signed rational keeps its sign: -2 over 3.
                t.srational(e, BIAS, -2, 3);
                t.rational(e, DISTANCE, 35, 10);
                t.rational(e, ZOOM, 3, 2);
            },
            [](const ExifInfo &i) {
                EXPECT_EQ(i.flash, 0x19);
                EXPECT_EQ(i.meteringMode, 5);
                EXPECT_EQ(i.exposureProgram, 2);
                EXPECT_EQ(i.lightSource, 4);
                EXPECT_EQ(i.exposureMode, 1);
                EXPECT_EQ(i.whiteBalance, 1);
                EXPECT_FLOAT_EQ(i.exposureBias, -2.0f / 3);
                EXPECT_FLOAT_EQ(i.subjectDistance, 3.5f);
                EXPECT_FLOAT_EQ(i.digitalZoomRatio, 1.5f);
            }},
        {"number formats",
            [](TiffBuilder &t, int, int e) {
                // Each value has a format that its tag does not normally use, as the reader goes
                // by the format in the entry. 0xFFFFFFFE as a signed long and 0xFE as a signed
                // byte both read as -2, and a rational with a zero denominator reads as 0 instead
                // of dividing.
                t.entry(e, FLASH, 1, 1, "\x07");
                t.entry(e, METERING, 9, 1, t.u32(0xFFFFFFFE));
                t.entry(e, FOCAL, 11, 1, t.u32(0x40A00000)); // 5.0f
                // 0.1 as a double: the high word first in Motorola order.
                t.entry(e, EXPOSURE_TIME, 12, 1,
                    t.bigEndian() ? t.u32(0x3FB99999) + t.u32(0x9999999A)
                                  : t.u32(0x9999999A) + t.u32(0x3FB99999));
                t.entry(e, BIAS, 6, 1, "\xFE");
                t.rational(e, DISTANCE, 1, 0);
            },
            [](const ExifInfo &i) {
                EXPECT_EQ(i.flash, 7);
                EXPECT_EQ(i.meteringMode, -2);
                EXPECT_FLOAT_EQ(i.focalLength, 5.0f);
                EXPECT_FLOAT_EQ(i.exposureTime, 0.1f);
                EXPECT_FLOAT_EQ(i.exposureBias, -2.0f);
                EXPECT_FLOAT_EQ(i.subjectDistance, 0.0f);
            }},
        {"a value without components reads as 0",
            [](TiffBuilder &t, int, int e) { t.rawEntry(e, FLASH, 5, 0, 0x12345678); },
            [](const ExifInfo &i) { EXPECT_EQ(i.flash, 0); }},
        {"thumbnail",
            [](TiffBuilder &t, int ifd0, int) {
                // The thumbnail tags lie in a second directory that IFD0 links to. append() puts
                // the bytes into the block and returns their offset, which the offset tag then
                // stores.
                int ifd1 = t.directory();
                t.next(ifd0, ifd1);
                uint32_t at = t.append(std::string(100, 'T'));
                t.longValue(ifd1, THUMB_OFFSET, at);
                t.longValue(ifd1, THUMB_LENGTH, 100);
            },
            [](const ExifInfo &i) {
                EXPECT_NE(i.thumbnailOffset, 0u);
                EXPECT_EQ(i.thumbnailSize, 100u);
                EXPECT_GT(i.thumbnailSizePosition, 0);
                EXPECT_GE(i.largestOffset, 8u);
            }},
        {"thumbnail length past the block is cut",
            [](TiffBuilder &t, int ifd0, int) {
                // Only 10 bytes lie between the offset and the end of the block, so the length of
                // 5000 is cut to 10.
                uint32_t at = t.append(std::string(10, 'T'));
                t.longValue(ifd0, THUMB_OFFSET, at);
                t.longValue(ifd0, THUMB_LENGTH, 5000);
            },
            [](const ExifInfo &i) { EXPECT_EQ(i.thumbnailSize, 10u); }},
        {"thumbnail offset past the block",
            [](TiffBuilder &t, int ifd0, int) {
                // With the offset outside the block there is nothing to cut to, so offset and
                // length both stay 0.
                t.longValue(ifd0, THUMB_OFFSET, 60000);
                t.longValue(ifd0, THUMB_LENGTH, 10);
            },
            [](const ExifInfo &i) {
                EXPECT_EQ(i.thumbnailOffset, 0u);
                EXPECT_EQ(i.thumbnailSize, 0u);
            }},
    };
    for (const TagCase &c : cases) {
        // Each case is built anew in both byte orders and must give the same values and messages.
        for (bool bigEndian : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? " MM" : " II"));
            ReadResult r = readTags(bigEndian, c.build);
            ASSERT_TRUE(r.ok);
            c.check(r.info);
            EXPECT_EQ(r.debug, c.debug);
        }
    }
}

TEST_F(ExifFiles, UserCommentForms)
{
    const std::string kBefore = "from COM";
    // The COM segment comes first, so "from COM" in the result means that the user comment gave no
    // text. After the "ASCII" code the NULs are skipped and trailing spaces dropped, but a text
    // starting beyond ten bytes is missed. Text after "UNICODE" is not decoded: the code itself
    // becomes the comment, up to its NUL. A null comment marks the length case, where 199 of 300
    // characters remain.
    struct Case {
        const char *name;
        std::string value;
        const char *comment;
    } cases[] = {
        {"ASCII with text", std::string("ASCII\0\0\0Hello   ", 16), "Hello"},
        {"ASCII with only NUL bytes and spaces", std::string("ASCII\0\0\0   ", 11), "from COM"},
        {"ASCII code alone", "ASCII", "from COM"},
        {"text after the tenth byte is not looked for", std::string("ASCII\0\0\0\0\0Late", 14),
            "from COM"},
        {"UNICODE", std::string("UNICODE\0text", 12), "UNICODE"},
        {"plain text", "plain words", "plain words"},
        {"199 characters at most", std::string(300, 'c'), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder tiff(true);
        tiff.undefined(tiff.directory(), USER_COMMENT, c.value);
        ReadResult r = read(syntheticJpeg(segment(0xFE, kBefore) + exifSegment(tiff.build())));
        ASSERT_TRUE(r.ok);
        if (c.comment)
            EXPECT_STREQ(r.info.comment, c.comment);
        else
            EXPECT_EQ(std::string(r.info.comment), std::string(199, 'c'));
    }
}

TEST_F(ExifFiles, CommentSegment)
{
    // A CR before LF is dropped, while a lone CR, a NUL or another control byte becomes a question
    // mark. Tabs and bytes above 0x7F pass unchanged. Of 3000 bytes the first 1998 are kept.
    struct Case {
        const char *name;
        std::string text;
        std::string comment;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"BEL and lone CR",
            "a\x07"
            "b\rc",
            "a?b?c"},
        {"CR at the end", "end\r", "end?"},
        {"tabs and high bytes", "t\tu\xE9", "t\tu\xE9"},
        {"NUL", std::string("a\0b", 3), "a?b"},
        {"3000 bytes", std::string(3000, 'x'), std::string(1998, 'x')},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = read(syntheticJpeg(simpleExif() + segment(0xFE, c.text)));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(std::string(r.info.comment), c.comment);
    }
}

TEST_F(ExifFiles, CommentAndUserCommentLaterWins)
{
    // Both kinds of comment write the same field, so the order of the segments in the file decides
    // which one remains.
    TiffBuilder tiff(false);
    tiff.undefined(tiff.directory(), USER_COMMENT, "from Exif");
    std::string exif = exifSegment(tiff.build());
    EXPECT_STREQ(read(syntheticJpeg(segment(0xFE, "from COM") + exif)).info.comment, "from Exif");
    EXPECT_STREQ(read(syntheticJpeg(exif + segment(0xFE, "from COM"))).info.comment, "from COM");
    // Only the first COM segment is read.
    EXPECT_STREQ(
        read(syntheticJpeg(exif + segment(0xFE, "one") + segment(0xFE, "two"))).info.comment,
        "one");
}

TEST_F(ExifFiles, ShortFrameHeaderSetsOnlyTheMarker)
{
    // Built by hand because syntheticJpeg() adds a full frame header of its own. The two bytes of
    // payload end before height and width, so these stay 0, but the marker is recorded and the
    // read succeeds.
    std::string file = std::string("\xFF\xD8", 2) + simpleExif() + segment(0xC2, "\x08\x01")
        + segment(0xDA, std::string(10, '\0')) + "\xFF\xD9";
    ReadResult r = read(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info.sofMarker, 0xC2);
    EXPECT_EQ(r.info.width, 0);
    EXPECT_EQ(r.info.height, 0);
}

// The same tags in Motorola and Intel order give the same record.
TEST_F(ExifFiles, ByteOrdersGiveTheSameRecord)
{
    // Run once for each byte order. It mixes texts, shorts, longs, rationals and a thumbnail, so
    // each kind of value has to be converted properly for the records to match.
    auto build = [](TiffBuilder &t, int ifd0, int e) {
        t.ascii(ifd0, MAKE, "Canon");
        t.ascii(ifd0, MODEL, "PowerShot");
        t.shortValue(ifd0, ORIENTATION, 8);
        t.ascii(ifd0, DATETIME, "2001:01:01 10:00:00");
        t.ascii(e, DATETIME_ORIGINAL, "2002:02:02 12:00:00");
        t.rational(e, EXPOSURE_TIME, 1, 60);
        t.rational(e, FNUMBER, 56, 10);
        t.shortValue(e, ISO, 200);
        t.shortValue(e, FLASH, 1);
        t.rational(e, FOCAL, 58, 10);
        t.longValue(e, PIXEL_X, 2048);
        t.rational(e, FOCAL_XRES, 204800, 527);
        t.shortValue(e, FOCAL_UNIT, 4);
        t.srational(e, BIAS, -1, 3);
        t.undefined(e, USER_COMMENT, std::string("ASCII\0\0\0Hi", 10));
        int ifd1 = t.directory();
        t.next(ifd0, ifd1);
        uint32_t at = t.append(std::string(64, 'T'));
        t.longValue(ifd1, THUMB_OFFSET, at);
        t.longValue(ifd1, THUMB_LENGTH, 64);
    };
    ReadResult mm = readTags(true, build);
    // Written over the same path as the first file, so the file names in the two records match as
    // well and the whole records can be compared.
    ReadResult ii = readTags(false, build);
    ASSERT_TRUE(mm.ok);
    ASSERT_TRUE(ii.ok);
    EXPECT_EQ(memcmp(&mm.info, &ii.info, sizeof(ExifInfo)), 0);
    EXPECT_STREQ(mm.info.make, "Canon");
    EXPECT_EQ(mm.info.orientation, 8);
    EXPECT_EQ(mm.info.thumbnailSize, 64u);
}

// ---- Entry points --------------------------------------------------------------------------

TEST_F(ExifFiles, ThumbnailBytesAndMainSize)
{
    TiffBuilder tiff(false);
    int ifd0 = tiff.directory();
    int ifd1 = tiff.directory();
    tiff.next(ifd0, ifd1);
    // The thumbnail's content is arbitrary, as it is only copied out. Width and height below are
    // those of the main image's frame header.
    std::string thumb = "\xFF\xD8 thumbnail bytes \xFF\xD9";
    uint32_t at = tiff.append(thumb);
    tiff.longValue(ifd1, THUMB_OFFSET, at);
    tiff.longValue(ifd1, THUMB_LENGTH, (uint32_t)thumb.size());
    std::string path = put(syntheticJpeg(exifSegment(tiff.build()), 320, 200));

    UBYTE *data = nullptr;
    LONG size = -1, w = -1, h = -1;
    ASSERT_EQ(ReadExifThumbnail(path.c_str(), &data, &size, &w, &h), 1);
    EXPECT_EQ(std::string((char *)data, (size_t)size), thumb);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    FreeExifThumbnail(data);

    // This form returns the same bytes without the image size. The buffer is again the caller's to
    // free, which is why the first one was released before.
    ASSERT_EQ(ReadExifThumbnailData(path.c_str(), &data, &size), 1);
    EXPECT_EQ(size, (LONG)thumb.size());
    FreeExifThumbnail(data);
}

TEST_F(ExifFiles, ThumbnailOffsetWithoutLength)
{
    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    // A missing length counts as 0. The call still succeeds with a buffer that must be freed, so
    // callers have to check the size and not only the pointer.
    tiff.longValue(ifd0, THUMB_OFFSET, tiff.append("xyz"));
    std::string path = put(syntheticJpeg(exifSegment(tiff.build())));
    UBYTE *data = nullptr;
    LONG size = -1;
    ASSERT_EQ(ReadExifThumbnailData(path.c_str(), &data, &size), 1);
    EXPECT_EQ(size, 0);
    EXPECT_NE(data, nullptr);
    FreeExifThumbnail(data);
}

TEST_F(ExifFiles, NoThumbnailLeavesTheOutputsAlone)
{
    std::string path = put(syntheticJpeg(simpleExif()));
    // Preset values show that a failed call writes nothing. The pointer refers to a literal here,
    // so it must not be freed afterwards.
    UBYTE *data = (UBYTE *)"untouched";
    LONG size = 7, w = 8, h = 9;
    EXPECT_EQ(ReadExifThumbnail(path.c_str(), &data, &size, &w, &h), 0);
    EXPECT_STREQ((char *)data, "untouched");
    EXPECT_EQ(size, 7);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 9);
    std::string plain = put(syntheticJpeg(segment(0xFE, "no exif")), "plain.jpg");
    EXPECT_EQ(ReadExifThumbnail(plain.c_str(), &data, &size, &w, &h), 0);
    EXPECT_EQ(ReadExifSegment(plain.c_str(), &data, &size), 0);
    EXPECT_EQ(size, 7);
}

// A second Exif segment's thumbnail is taken from that segment, not from the first one.
TEST_F(ExifFiles, ThumbnailOfASecondExifSegment)
{
    TiffBuilder second(true);
    int ifd0 = second.directory();
    // 3000 bytes are far more than the whole first segment holds, so using the offset in the wrong
    // segment could not give this result.
    std::string thumb(3000, 'Q');
    second.longValue(ifd0, THUMB_OFFSET, second.append(thumb));
    second.longValue(ifd0, THUMB_LENGTH, (uint32_t)thumb.size());
    std::string path = put(syntheticJpeg(simpleExif() + exifSegment(second.build())));
    UBYTE *data = nullptr;
    LONG size = 0;
    ASSERT_EQ(ReadExifThumbnailData(path.c_str(), &data, &size), 1);
    EXPECT_EQ(std::string((char *)data, (size_t)size), thumb);
    FreeExifThumbnail(data);
}

TEST_F(ExifFiles, SegmentPayloadWithCommentSpacesAsNul)
{
    TiffBuilder tiff(false);
    tiff.undefined(tiff.directory(), USER_COMMENT, std::string("ASCII\0\0\0Hello   ", 16));
    std::string app1 = exifSegment(tiff.build());
    std::string path = put(syntheticJpeg(app1));
    UBYTE *data = nullptr;
    LONG size = 0;
    ASSERT_EQ(ReadExifSegment(path.c_str(), &data, &size), 1);
    // The payload begins after the two-byte marker and the two-byte length.
    std::string expected = app1.substr(4);
    // Finds the first of the three spaces after "Hello". Reading the comment turns trailing spaces
    // into NULs in the kept segment itself, and the returned copy shows that change while its
    // length stays the same.
    size_t spaces = expected.find("Hello   ") + 5;
    expected.replace(spaces, 3, std::string(3, '\0'));
    EXPECT_EQ(size, (LONG)app1.size() - 4);
    EXPECT_EQ(std::string((char *)data, (size_t)size), expected);
    FreeExifSegment(data);
}

// ---- Section operations --------------------------------------------------------------------

// Holds the Exif semaphore and loads a file's sections, as the entry points do.
class SectionRead {
public:
    // The section list and ExifData are shared by all reads, so the semaphore is taken before
    // either is touched. Both are cleared before loading, so that nothing from an earlier read
    // remains. Pointers into the list are good only while this object lives.
    SectionRead(const std::string &path, LONG mode)
    {
        ObtainSemaphore(&ExifSemaphore);
        ResetJpegSections();
        memset(&ExifData, 0, sizeof(ExifData));
        ok = LoadJpegSections(path.c_str(), mode);
    }
    ~SectionRead()
    {
        // Frees the sections while the semaphore is still held. In the other order another task
        // could fill the list before it is freed.
        FreeJpegSections();
        ReleaseSemaphore(&ExifSemaphore);
    }
    LONG ok;
};

TEST_F(ExifFiles, ReadModes)
{
    std::string file = syntheticJpeg(
        segment(0xE0, "JFIF") + simpleExif() + segment(0xFE, "c") + segment(0xDB, "tables"));
    std::string path = put(file);
    {
        // The inner blocks release each load before the next one begins. APP0 is dropped in this
        // mode too, so the Exif segment comes first.
        SectionRead read(path, JPEG_SECTIONS_EXIF);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(JpegSectionCount, 5); // APP1, COM, DQT, SOF0, SOS
        EXPECT_EQ(JpegSections[0].marker, 0xE1);
        EXPECT_EQ(JpegSections[1].marker, 0xFE);
        EXPECT_EQ(JpegSections[4].marker, 0xDA);
        // Section data starts with the segment's two length bytes: 2 plus the 6 of "tables" make
        // 8.
        EXPECT_EQ(JpegSections[2].size, 8);
        EXPECT_EQ(std::string((char *)JpegSections[2].data, 8), segment(0xDB, "tables").substr(2));
        EXPECT_EQ(ExifSegmentMissing(), 0);
        EXPECT_EQ(GetJpegSection(0xDB), &JpegSections[2]);
        // The last entry is not searched.
        EXPECT_EQ(GetJpegSection(0xDA), nullptr);
    }
    {
        // Without the Exif flag neither APP1 nor COM is kept, and the comment is not read into
        // ExifData.
        SectionRead read(path, 0);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(JpegSectionCount, 3); // DQT, SOF0, SOS
        EXPECT_EQ(ExifSegmentMissing(), 1);
        EXPECT_STREQ(ExifData.comment, "");
    }
    {
        // The scan flag adds one more entry after SOS that holds the rest of the file, here its
        // last 6 bytes.
        SectionRead read(path, JPEG_SECTIONS_EXIF | JPEG_SECTIONS_SCAN);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(JpegSectionCount, 6);
        EXPECT_EQ(JpegSections[5].marker, SECTION_SCAN_DATA);
        EXPECT_EQ(JpegSections[5].size, 6);
        EXPECT_EQ(std::string((char *)JpegSections[5].data, 6), file.substr(file.size() - 6));
    }
}

TEST_F(ExifFiles, ScanDataNeedsAnEntry)
{
    std::string segments = simpleExif();
    for (int i = 0; i < 47; i++)
        segments += segment(0xE2, "x");
    std::string path = put(syntheticJpeg(segments)); // APP1 + 47 + SOF + SOS = 50
    // Must exist before the SectionRead, whose constructor does the loading. The 50 sections fit
    // by themselves, so it is the scan data that fails, and a failed load leaves the list empty.
    DebugCapture debug;
    SectionRead read(path, JPEG_SECTIONS_EXIF | JPEG_SECTIONS_SCAN);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(debug.text(), kNonfatal + "Too many sections in jpg file\n");
    EXPECT_EQ(JpegSectionCount, 0);
}

TEST_F(ExifFiles, KeepExifAndComment)
{
    TiffBuilder second(true);
    second.ascii(second.directory(), MODEL, "second");
    std::string path = put(syntheticJpeg(
        segment(0xFE, "note") + segment(0xDB, "t") + simpleExif() + exifSegment(second.build())));
    SectionRead read(path, JPEG_SECTIONS_EXIF);
    ASSERT_TRUE(read.ok);
    // Remembered so that the check below can tell the first Exif segment from the second. Its
    // buffer is kept and not copied, and it moves ahead of the comment although the comment came
    // first in the file.
    const UBYTE *firstApp1 = GetJpegSection(0xE1)->data;
    KeepExifAndComment();
    ASSERT_EQ(JpegSectionCount, 2);
    EXPECT_EQ(JpegSections[0].marker, 0xE1);
    EXPECT_EQ(JpegSections[0].data, firstApp1);
    EXPECT_EQ(JpegSections[1].marker, 0xFE);
    EXPECT_EQ(std::string((char *)JpegSections[1].data + 2, 4), "note");
}

TEST_F(ExifFiles, ResetOrientationRewritesTheKeptCopy)
{
    // value makes the stored bytes of orientation 6, and reset those expected afterwards. The
    // integer formats are rewritten to 1 in their own width and byte order, so a SHORT in Intel
    // order goes from 06 00 to 01 00. A rational is left as it is.
    struct Case {
        const char *name;
        bool bigEndian;
        unsigned format;
        int count;
        std::function<std::string(TiffBuilder &)> value;
        std::function<std::string(TiffBuilder &)> reset;
    } cases[] = {
        {"SHORT MM", true, 3, 1, [](TiffBuilder &t) { return t.u16(6); },
            [](TiffBuilder &t) { return t.u16(1); }},
        {"SHORT II", false, 3, 1, [](TiffBuilder &t) { return t.u16(6); },
            [](TiffBuilder &t) { return t.u16(1); }},
        {"LONG II", false, 4, 1, [](TiffBuilder &t) { return t.u32(6); },
            [](TiffBuilder &t) { return t.u32(1); }},
        {"SLONG MM", true, 9, 1, [](TiffBuilder &t) { return t.u32(6); },
            [](TiffBuilder &t) { return t.u32(1); }},
        {"BYTE", true, 1, 1, [](TiffBuilder &) { return std::string("\x06"); },
            [](TiffBuilder &) { return std::string("\x01"); }},
        {"SSHORT II", false, 8, 1, [](TiffBuilder &t) { return t.u16(6); },
            [](TiffBuilder &t) { return t.u16(1); }},
        {"RATIONAL unchanged", true, 5, 1, [](TiffBuilder &t) { return t.u32(6) + t.u32(1); },
            [](TiffBuilder &t) { return t.u32(6) + t.u32(1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder tiff(c.bigEndian);
        int ifd0 = tiff.directory();
        std::string value = c.value(tiff);
        tiff.entry(ifd0, ORIENTATION, c.format, 1, value);
        std::string block = tiff.build();
        // Where the value lies in the segment (the TIFF block starts at 8): inside the first
        // entry, or after IFD0.
        size_t at = 8 + (value.size() > 4 ? 8 + 2 + 12 + 4 : 8 + 2 + 8);
        // The segment data has 2 length bytes and 6 of "Exif" and NULs before the block. Then come
        // 8 bytes of header, 2 of entry count and 8 of tag, format and count, so a value in the
        // entry lies at 26. The 8-byte rational follows the directory, at 34.
        std::string path = put(syntheticJpeg(exifSegment(block)));
        SectionRead read(path, JPEG_SECTIONS_EXIF);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(ExifData.orientation, 6);
        // Returns 0 in each case, even for the rational that stays unchanged, so the result does
        // not tell whether anything was rewritten.
        EXPECT_EQ(ResetExifOrientation(), 0);
        struct JpegSection *app1 = GetJpegSection(0xE1);
        EXPECT_EQ(std::string((char *)app1->data + at, value.size()), c.reset(tiff));
    }
}

// ---- Diagnostics ---------------------------------------------------------------------------

TEST_F(ExifFiles, ListSections)
{
    std::string file = syntheticJpeg(segment(0xE0, "JFIF") + segment(0xFE, "c"));
    // Removes the 6 bytes after the SOS segment and its last 2, leaving 8 of the 12 bytes that its
    // length declares. The listing reports this and counts only the three whole sections.
    std::string path = put(file.substr(0, file.size() - 8)); // cut inside the SOS segment
    // PrintJpegSections is called directly, so the test has to take the semaphore that guards the
    // section list. The list must be empty again before it is released.
    ObtainSemaphore(&ExifSemaphore);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintJpegSections(path.c_str()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(JpegSectionCount, 0);
    ReleaseSemaphore(&ExifSemaphore);
    EXPECT_EQ(out,
        "Section:0xe0, length:6\n"
        "Section:0xfe, length:3\n"
        "Section:0xc0, length:17\n"
        "Premature end of file?(8 vs 12)\n"
        "Sections in file:3, bytes:34\n");
}

TEST_F(ExifFiles, PrintHexBytesAndTextValues)
{
    const UBYTE bytes[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xAB, 12, 13};
    testing::internal::CaptureStdout();
    // Short runs are printed whole. Of the 14 bytes below only the first 11 appear, followed by
    // dots and the full count.
    PrintHexBytes(bytes, 3);
    PrintHexBytes(bytes, 14);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        " 00 01 02 (3 bytes)\n"
        " 00 01 02 03 04 05 06 07 08 09 0a... (14 bytes)\n");

    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    tiff.ascii(ifd0, MAKE, "Long maker name");
    tiff.shortValue(ifd0, ORIENTATION, 1);
    // The control byte is left out of the printed text, giving "az". The orientation above is a
    // number and is not printed at all.
    tiff.undefined(ifd0, USER_COMMENT, std::string("a\x01z", 3));
    tiff.rawEntry(ifd0, MODEL, 2, 100, 60000);
    std::string block = tiff.build();
    std::string app1 = exifSegment(block);
    std::string path = put(syntheticJpeg(app1));
    DebugCapture debug;
    SectionRead read(path, JPEG_SECTIONS_EXIF);
    ASSERT_TRUE(read.ok);
    // Skips the two length bytes and the six of "Exif" and its NULs. Offsets in the block count
    // from here, and IFD0 lies 8 bytes further on.
    UBYTE *tiffStart = GetJpegSection(0xE1)->data + 8;
    testing::internal::CaptureStdout();
    PrintExifTextValues(tiffStart + 8, tiffStart, (ULONG)block.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"Long maker name\"\n\"az\"\n");
    // The bad model entry is reported twice, once while the file is loaded and once more by the
    // printing.
    EXPECT_EQ(debug.text(),
        kNonfatal + "Illegal value pointer for tag 0110" + kNonfatal
            + "Illegal value pointer for tag 0110");
}

TEST(ExifMessages, ErrorGoesToStandardOutput)
{
    testing::internal::CaptureStdout();
    // The function adds the "Error : " prefix and the newline itself, so callers pass the bare
    // message.
    ExifError("could not read the rest of the image");
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(), "Error : could not read the rest of the image\n");
}

} // namespace
