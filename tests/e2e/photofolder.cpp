/*
 * Draws synthetic scenes and turns them into folders of photos by running cjpeg and exiftool or
 * calling makePicture. makeCameraJpeg is the common step: it writes a scene as a PPM, encodes it,
 * and adds Exif unless the make is empty. makeMixedFolder walks the fixed list from
 * mixedFolderFiles and makes its entries in parallel, with the position in the list as the seed.
 * makeNumberedPhotos runs the tools for the first few photos and patches copies of those for the
 * rest, so the originals have to be on disk before the first copy is made.
 */
#include "tests/e2e/photofolder.h"

#include "tests/support/picturefiles.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Smooth shapes with some fine detail, different for every seed: the kind of picture that a
// resampling filter's differences show up in.
TestPixels scene(int w, int h, int seed)
{
    TestPixels p;
    p.width = w;
    p.height = h;
    p.rgb.resize((size_t)w * (size_t)h * 3);
    // The seed counts only through its remainders by 7, 5, 11 and 2, which gives 770 different
    // combinations. Seed 1 at 1600 x 1200 puts the centre of the rings at x = 560, y = 528.
    double cx = w * (0.3 + 0.05 * (seed % 7)), cy = h * (0.4 + 0.04 * (seed % 5));
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double dx = x - cx, dy = y - cy;
            double r = std::sqrt(dx * dx + dy * dy);
            size_t i = ((size_t)y * (size_t)w + (size_t)x) * 3;
            // Red stays between 7 and 247, so the cast can't overflow. The divisor runs from 9 to
            // 19 with the seed and sets how far apart the rings lie.
            p.rgb[i] = (uint8_t)(127 + 120 * std::sin(r / (9.0 + seed % 11)));
            p.rgb[i + 1] = (uint8_t)(255.0 * x / w);
            // Tiles of 37 x 29 pixels give hard edges; an odd seed swaps the light and dark ones.
            p.rgb[i + 2] = (uint8_t)(((x / 37 + y / 29 + seed) % 2) ? 200 : 60);
        }
    }
    return p;
}

// Without -overwrite_original exiftool would leave a "_original" backup beside each picture, an
// extra file in the folder under test. What the tool prints is dropped; only its exit status
// counts.
bool exiftool(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"exiftool", "-q", "-q", "-overwrite_original"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    return runProcess(argv, &out) == 0;
}

// Replaces what the file held. Empty bytes still create the file, which the zero-length entry of
// the mixed folder relies on.
bool writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return (bool)out;
}

FolderFile camera(
    const char *name, int w, int h, const char *make, const char *model, const char *time)
{
    FolderFile f;
    f.name = name;
    f.role = FileRole::CameraJpeg;
    f.width = w;
    f.height = h;
    f.make = make;
    f.model = model;
    f.dateTimeOriginal = time;
    return f;
}

FolderFile other(const char *name, FileRole role, int w, int h)
{
    FolderFile f;
    f.name = name;
    f.role = role;
    f.width = w;
    f.height = h;
    return f;
}

} // namespace

// The scene, the thumbnail and the PPM live in a temporary folder that has to last until exiftool
// has read the thumbnail. The first step that fails ends the work with false.
bool makeCameraJpeg(const std::string &path, int w, int h, int seed, const std::string &make,
    const std::string &model, const std::string &dateTimeOriginal, int quality)
{
    TempDir work;
    std::string ppm = work.file("scene.ppm");
    TestPixels pixels = scene(w, h, seed);
    // Exactly one newline may follow the 255: the next byte is already the first red sample.
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    bytes.append(pixels.rgb.begin(), pixels.rgb.end());
    if (!writeBytes(ppm, bytes))
        return false;
    std::string out;
    if (runProcess({"cjpeg", "-quality", std::to_string(quality), "-outfile", path, ppm}, &out)
        != 0)
        return false;
    // An empty make means a JPEG without Exif; model and time are then ignored.
    if (make.empty())
        return true;
    // The Exif thumbnail: the same scene at 160 px, as cameras store one.
    int tw = w >= h ? 160 : 160 * w / h, th = w >= h ? 160 * h / w : 160;
    // Integer division rounds the short side down: 1200 x 1600 gives 120 x 160, and 3000 x 800
    // gives 160 x 42. Rings and tiles are measured in pixels, so the thumbnail shows fewer of them
    // than the photo does and is not an exact reduction of it.
    TestPixels small = scene(tw, th, seed);
    std::string thumb = work.file("thumb.jpg");
    if (!makePicture(thumb, PictureKind::Jpeg, small))
        return false;
    // "<=" makes exiftool take the value from a file, which is why the thumbnail is written out
    // first. The time goes into two tags, and code that patches it later has to change both.
    return exiftool({"-Make=" + make, "-Model=" + model, "-DateTimeOriginal=" + dateTimeOriginal,
        "-CreateDate=" + dateTimeOriginal, "-ExposureTime=1/125", "-FNumber=5.6", "-ISO=200",
        "-ThumbnailImage<=" + thumb, path});
}

// Built once, at the first call, and shared by reference afterwards. An entry's place decides its
// seed, so inserting one in the middle changes the pixels of those behind it. Names matter too:
// makeFolderFile reads the format, "alpha" and "broken" out of them.
const std::vector<FolderFile> &mixedFolderFiles()
{
    static const std::vector<FolderFile> files = {
        camera("01-canon-landscape.jpg", 1600, 1200, "Canon", "Canon EOS 5D Mark II",
            "2023:05:01 10:00:01"),
        camera("02-canon-portrait.jpg", 1200, 1600, "Canon", "Canon EOS 5D Mark II",
            "2023:05:01 10:05:02"),
        camera("03-nikon-landscape.jpg", 2048, 1365, "NIKON CORPORATION", "NIKON D700",
            "2023:06:11 08:30:03"),
        camera("04-nikon-portrait.jpg", 1365, 2048, "NIKON CORPORATION", "NIKON D700",
            "2023:06:11 08:31:04"),
        camera("05-Łódź rynek.jpg", 1800, 1200, "FUJIFILM", "X-T3", "2023:07:21 17:45:05"),
        camera("06-Straße in München.jpg", 1200, 1800, "Apple", "iPhone 12", "2023:08:02 12:00:06"),
        camera("07-東京タワー.jpg", 1600, 900, "SONY", "ILCE-7M3", "2023:09:15 19:20:07"),
        camera("08-small-phone.jpg", 800, 600, "Apple", "iPhone 12", "2023:09:16 09:00:08"),
        camera("09-olympus.jpg", 1280, 960, "OLYMPUS CORPORATION", "E-M10", "2023:10:01 11:11:09"),
        camera(
            "10-panorama.jpg", 3000, 800, "Canon", "Canon EOS 5D Mark II", "2023:10:02 13:13:10"),
        camera("11-square.jpg", 1024, 1024, "PENTAX", "PENTAX K-5", "2023:10:03 14:14:11"),
        camera("12-pentax.jpg", 1500, 1000, "PENTAX", "PENTAX K-5", "2023:10:04 15:15:12"),
        camera("13-canon-2.jpg", 1400, 1050, "Canon", "Canon EOS 80D", "2023:11:05 16:16:13"),
        camera(
            "14-nikon-2.jpg", 1100, 1650, "NIKON CORPORATION", "NIKON Z 6", "2023:11:06 17:17:14"),
        other("15-no-exif.jpg", FileRole::PlainJpeg, 1300, 975),
        camera("16-fuji-2.jpg", 1700, 1133, "FUJIFILM", "X100V", "2023:12:07 18:18:16"),
        other("17-alpha.png", FileRole::OtherPicture, 1300, 900),
        other("18-small.png", FileRole::OtherPicture, 400, 300),
        other("19-drawing.gif", FileRole::OtherPicture, 640, 480),
        other("20-scan.tif", FileRole::OtherPicture, 1200, 900),
        other("21-web.webp", FileRole::OtherPicture, 1100, 800),
        other("22-phone.heic", FileRole::OtherPicture, 800, 600),
        other("23-alpha.webp", FileRole::OtherPicture, 500, 500),
        other("24-alpha.tif", FileRole::OtherPicture, 600, 400),
        other("25-notes.txt", FileRole::NoPicture, 0, 0),
        other("26-broken.jpg", FileRole::NoPicture, 0, 0),
        other("27-empty.jpg", FileRole::NoPicture, 0, 0),
        camera("28-olympus-2.jpg", 1200, 900, "OLYMPUS CORPORATION", "E-M5", "2024:01:08 08:08:28"),
        camera("29-sony-portrait.jpg", 900, 1350, "SONY", "ILCE-6400", "2024:01:09 09:09:29"),
        other("sub-folder", FileRole::Folder, 0, 0),
    };
    return files;
}

namespace {

// Makes one entry; for pictures that aren't JPEGs and for files that are no pictures, the name
// decides the content. It runs on several threads at once, so it must not touch shared state that
// can change.
bool makeFolderFile(const std::string &dir, const FolderFile &f, int seed)
{
    {
        std::string path = dir + "/" + f.name;
        bool ok = true;
        const std::string &n = f.name;
        auto ends = [&](const char *suffix) {
            std::string s(suffix);
            return n.size() >= s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0;
        };
        switch (f.role) {
        case FileRole::CameraJpeg:
            ok = makeCameraJpeg(path, f.width, f.height, seed, f.make, f.model, f.dateTimeOriginal);
            break;
        case FileRole::PlainJpeg:
            ok = makeCameraJpeg(path, f.width, f.height, seed, "", "", "");
            break;
        case FileRole::OtherPicture: {
            TestPixels p = scene(f.width, f.height, seed);
            bool alpha = n.find("alpha") != std::string::npos;
            if (alpha)
                p = withAlpha(p);
            // Keeping the top two bits leaves 4 levels per channel, so at most 4 x 4 x 4 = 64
            // colours: 200 becomes 192 and 60 becomes 0.
            if (ends(".gif"))
                for (uint8_t &c : p.rgb)
                    c &= 0xC0; // a GIF holds at most 256 colours

            // Any ending not listed falls through to HEIF, so a new format needs its own branch
            // before that. Only PNG, TIFF and WebP have a kind with alpha.
            PictureKind kind = ends(".png") ? (alpha ? PictureKind::PngRGBA : PictureKind::PngRGB)
                : ends(".gif")              ? PictureKind::Gif
                : ends(".tif")              ? (alpha ? PictureKind::TiffAlpha : PictureKind::Tiff)
                : ends(".webp")             ? (alpha ? PictureKind::WebPAlpha : PictureKind::WebP)
                                            : PictureKind::Heif;
            ok = makePicture(path, kind, p);
            break;
        }
        case FileRole::NoPicture:
            if (ends(".txt")) {
                ok = writeBytes(path, "Shopping list: film, batteries, a tripod.\n");
            } else if (n.find("broken") != std::string::npos) {
                // The first part of a real JPEG: the markers start well, the data ends early.
                TempDir work;
                std::string whole = work.file("whole.jpg");
                ok = makeCameraJpeg(
                    whole, 900, 600, seed, "Canon", "Canon EOS 80D", "2023:01:01 00:00:00");
                std::string bytes = readHostFile(whole);
                ok = ok && writeBytes(path, bytes.substr(0, bytes.size() / 3));
            } else {
                ok = writeBytes(path, "");
            }
            break;
        case FileRole::Folder:
            // create_directory returns false when the folder is already there, so making the mixed
            // folder twice in one place counts as a failure.
            ok = fs::create_directory(path)
                && makeCameraJpeg(path + "/inside.jpg", 640, 480, seed, "Canon", "Canon EOS 80D",
                    "2023:02:02 02:02:02");
            break;
        }
        if (!ok)
            std::cerr << "could not make " << path << "\n";
        return ok;
    }
}

} // namespace

bool makeMixedFolder(const std::string &dir)
{
    // One thread per file: the tools are separate processes, and the folder is made for every
    // test that needs it.
    const std::vector<FolderFile> &files = mixedFolderFiles();
    // The launch policy forces a thread for each entry; a deferred call would only run inside
    // get(), one after the other. std::async copies dir and the entry for its thread.
    std::vector<std::future<bool>> made;
    for (size_t i = 0; i < files.size(); i++)
        made.push_back(std::async(std::launch::async, makeFolderFile, dir, files[i], (int)i + 1));
    bool ok = true;
    // get() stands before ok so that it is called even after a failure; the other way round, &&
    // would skip the remaining results.
    for (auto &m : made)
        ok = m.get() && ok;
    return ok;
}

// Four digits are a minimum: 10000 gives "photo-10000.jpg", which sorts by name before
// "photo-9999.jpg".
std::string numberedName(int i)
{
    char name[32];
    snprintf(name, sizeof name, "photo-%04d.jpg", i);
    return name;
}

// When count is larger than distinct, distinct must be at least 1, because the copies take a
// remainder by it.
bool makeNumberedPhotos(const std::string &dir, int count, int w, int h, int distinct)
{
    for (int i = 1; i <= count; i++) {
        std::string path = dir + "/" + numberedName(i);
        // The hour moves with each photo, the day every 24 and the month every 672. Days stop at
        // 28, so the date exists in every month. Photo 100 gets "2022:01:05 04:40:40".
        char time[32];
        snprintf(time, sizeof time, "2022:%02d:%02d %02d:%02d:%02d", 1 + (i / 28 / 24) % 12,
            1 + (i / 24) % 28, i % 24, i % 60, (i * 7) % 60);
        if (i <= distinct) {
            if (!makeCameraJpeg(path, w, h, i, "Canon", "Canon EOS 5D Mark II", time))
                return false;
            continue;
        }
        // A copy of one of the distinct ones; its Exif time is patched in place (same length),
        // so each copy is still a photo of its own for the duplicate filter.
        std::string bytes = readHostFile(dir + "/" + numberedName(1 + (i - 1) % distinct));
        // This is the formula for time with the source's number in place of i, and the two must
        // change together, or the search below finds nothing. With distinct = 5, photo 7 copies
        // photo 2: "2022:01:01 02:02:14" becomes "2022:01:01 07:07:49".
        char original[32];
        snprintf(original, sizeof original, "2022:%02d:%02d %02d:%02d:%02d",
            1 + (((i - 1) % distinct + 1) / 28 / 24) % 12, 1 + (((i - 1) % distinct + 1) / 24) % 28,
            ((i - 1) % distinct + 1) % 24, ((i - 1) % distinct + 1) % 60,
            (((i - 1) % distinct + 1) * 7) % 60);
        for (size_t at = bytes.find(original); at != std::string::npos;
             at = bytes.find(original, at + 1))
            bytes.replace(at, strlen(time), time);
        if (!writeBytes(path, bytes))
            return false;
    }
    return true;
}
