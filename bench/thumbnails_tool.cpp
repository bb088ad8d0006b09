// Our side of bench/thumbnails.sh: the folders of pictures, the thumbnail browser shown over one
// on the headless display, and the loader's way per file.
//
//   korvanest-thumbnails photos FOLDER JPEGS PNGS
//       JPEGS camera-like 6000 x 4000 JPEGs (quality 92, about 9 MB, Exif with a maker), every
//       other one with a 160 x 120 Exif thumbnail as cameras write it (the picture fitted in,
//       black bars above and below), and PNGS 2000 x 1333 PNGs of the same picture, named
//       img-NNNN-KIND.EXT (KIND exif, plain or png) so that the kinds alternate in name order.
//   korvanest-thumbnails small FOLDER COUNT
//       COUNT 320 x 240 JPEGs, each a flat colour of its own.
//   korvanest-thumbnails browse FOLDER [SCROLL_MS]
//       A 1920 x 1080 window with the browser (120 x 90 tiles) in a scroll group over the
//       folder. Prints, in milliseconds from the moment the folder is chosen: the reading, the
//       first screen of tiles presented, the first screen with every thumbnail drawn, "Ready..."
//       (without SCROLL_MS); and the longest gap between two passes of the GUI task's input loop
//       while the loader works, the longest pass, and the longest time within one pass that the
//       GUI task spent not running (waiting for a lock or the processor). With SCROLL_MS the run
//       ends that long after the first screen, scrolling one screen down every 100 ms meanwhile.
//   korvanest-thumbnails each FOLDER
//       The loader's work per file (picture information and the way it takes to the fitted
//       thumbnail) and our full decode of each JPEG: "KIND FILES LOADER_MS FULL_MS" per kind,
//       milliseconds per file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <png.h>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/display/display.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "platform/mui/mui.h"
#include "platform/reggae/reggae.h"
#include "tests/imagelib/jpegfixtures.h"
#include "views/container.h"
#include "views/dirlist.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/thumbnail.h"
#include "views/thumbsource.h"

namespace {

typedef std::chrono::steady_clock Clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double threadCpuMs()
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// ---- Making the folders --------------------------------------------------------------------

const int kPhotoWidth = 6000, kPhotoHeight = 4000;

// A photo-like picture at (x, y) of a width x height frame: smooth gradients, a wave texture and
// sensor-like noise, so that it compresses like a camera's photo.
Pixel photoPixel(int x, int y, int width, int height)
{
    double u = (double)x / width, v = (double)y / height;
    unsigned hash = (unsigned)x * 2654435761u ^ (unsigned)y * 40503u * 2246822519u;
    hash ^= hash >> 15;
    int noise = (int)(hash % 21) - 10;
    double wave = 40 * sin(u * 37 + 9 * sin(v * 11)) * cos(v * 23);
    auto channel = [&](double value) { return std::max(0, std::min(255, (int)value + noise)); };
    return Pixel {channel(60 + 150 * u + wave), channel(40 + 170 * v - wave / 2),
        channel(200 - 120 * u * v + wave), 0};
}

// The camera's thumbnail: the picture fitted into 160 x 120 on black.
std::string cameraThumbnail()
{
    const int width = 160, height = 120;
    int fitted = width * kPhotoHeight / kPhotoWidth, bar = (height - fitted) / 2;
    return encodeJpeg(
        width, height,
        [&](int x, int y) {
            if (y < bar || y >= bar + fitted)
                return Pixel {0, 0, 0, 0};
            return photoPixel(x * kPhotoWidth / width, (y - bar) * kPhotoHeight / fitted,
                kPhotoWidth, kPhotoHeight);
        },
        JpegKind::Colour, 90);
}

// IFD0 with a maker and a model, as every camera writes it.
std::string cameraTags()
{
    TiffBuilder tiff(false);
    int ifd0 = tiff.directory();
    tiff.ascii(ifd0, 0x010F, "Maker");
    tiff.ascii(ifd0, 0x0110, "Bench Camera");
    return tiff.build();
}

bool writePng(const std::string &path, int width, int height)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row((size_t)width * 3);
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                Pixel p = photoPixel(x, y, width, height);
                row[x * 3] = (png_byte)p.r;
                row[x * 3 + 1] = (png_byte)p.g;
                row[x * 3 + 2] = (png_byte)p.b;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0 && ok;
}

int photos(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    std::string folder = argv[2];
    int jpegs = atoi(argv[3]), pngs = atoi(argv[4]);
    std::string photo = encodeJpeg(
        kPhotoWidth, kPhotoHeight,
        [](int x, int y) { return photoPixel(x, y, kPhotoWidth, kPhotoHeight); }, JpegKind::Colour,
        92);
    std::string plain = withSegments(photo, exifSegment(cameraTags()));
    std::string exif = withSegments(photo, exifSegment(exifThumbnailBlock(cameraThumbnail())));
    std::string picture = folder + "/.picture.png";
    if (!writePng(picture, 2000, 1333))
        return 1;
    std::string pngBytes = readFile(picture);
    remove(picture.c_str());
    // Each kind spread evenly over the name order.
    struct File {
        double key;
        const char *kind;
    };
    std::vector<File> files;
    for (int i = 0; i < jpegs; i++)
        files.push_back({(i / 2 + 0.5) / ((jpegs + 1) / 2), i % 2 ? "plain" : "exif"});
    for (int i = 0; i < pngs; i++)
        files.push_back({(i + 0.25) / pngs, "png"});
    std::stable_sort(
        files.begin(), files.end(), [](const File &a, const File &b) { return a.key < b.key; });
    for (size_t i = 0; i < files.size(); i++) {
        char name[64];
        bool isPng = strcmp(files[i].kind, "png") == 0;
        snprintf(name, sizeof(name), "/img-%04zu-%s.%s", i, files[i].kind, isPng ? "png" : "jpg");
        writeFile(folder + name,
            isPng                                    ? pngBytes
                : strcmp(files[i].kind, "exif") == 0 ? exif
                                                     : plain);
    }
    return 0;
}

int small(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    std::string folder = argv[2];
    int count = atoi(argv[3]);
    for (int i = 0; i < count; i++) {
        char name[64];
        snprintf(name, sizeof(name), "/small-%05d.jpg", i);
        Pixel colour = {(i * 53) % 256, (i * 97 + 80) % 256, (i * 31 + 160) % 256, 0};
        writeFile(folder + name, flatJpeg(320, 240, colour));
    }
    return 0;
}

// ---- browse --------------------------------------------------------------------------------

bool g_ready = false;

IPTR statusChanged(struct Hook *, APTR, APTR message)
{
    const char *text = (const char *)*(IPTR *)message;
    if (text && strcmp(text, DIRLIST_STATUS_READY) == 0)
        g_ready = true;
    return 0;
}

void startLibraries()
{
    DisplayUseBackend("headless");
    InitImageLibrary(0, nullptr);
    MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
    if (!thumbCreateClass() || !photoCreateClass() || !layCreateClass() || !containerCreateClass()
        || !dirlistCreateClass()) {
        fprintf(stderr, "korvanest-thumbnails: the classes could not be made\n");
        exit(1);
    }
}

// The tiles whose tops lie above the bottom of the view.
LONG firstScreenTiles(Object *browser)
{
    LONG bottom = (LONG)xget(browser, MUIA_TopEdge) + (LONG)xget(browser, MUIA_Virtgroup_Top)
        + (LONG)xget(browser, MUIA_Height);
    LONG count = 0;
    struct List *list = (struct List *)xget(browser, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        if ((LONG)xget(tile, MUIA_Thumbnail_Top) >= bottom)
            break;
        count++;
    }
    return count;
}

// Every tile of the first screen has its thumbnail and the tick has redrawn it.
bool thumbnailsDrawn(Object *browser, struct ThumbDirlistData *data)
{
    LONG top = (LONG)xget(browser, MUIA_TopEdge) + (LONG)xget(browser, MUIA_Virtgroup_Top);
    LONG bottom = top + (LONG)xget(browser, MUIA_Height);
    bool drawn = true;
    ObtainSemaphore(&data->lock);
    struct List *list = (struct List *)xget(browser, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        if ((LONG)xget(tile, MUIA_Thumbnail_Top) >= bottom)
            break;
        if (!xget(tile, MUIA_Thumbnail_Image)) {
            drawn = false;
            break;
        }
    }
    for (struct MinNode *n = data->finishedList.mlh_Head; drawn && n->mln_Succ; n = n->mln_Succ) {
        struct DirlistEntry *entry = ((struct DirlistQueueNode *)n)->entry;
        if (entry && (LONG)xget(entry->tile, MUIA_Thumbnail_Top) < bottom)
            drawn = false;
    }
    ReleaseSemaphore(&data->lock);
    return drawn;
}

int browse(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    double scrollMs = argc > 3 ? atof(argv[3]) : 0;
    startLibraries();
    Object *browser = NewObject(dirlistGetClass(), nullptr, MUIA_ThumbDirlist_TileWidth, 120,
        MUIA_ThumbDirlist_TileHeight, 90, MUIA_ThumbDirlist_TileSpacing, 2,
        MUIA_ThumbDirlist_StoreYUV, FALSE, MUIA_PhotoContainer_Captions, 7,
        MUIA_PhotoContainer_Scale, 100, TAG_DONE);
    Object *scroll = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_Contents, browser,
        MUIA_Scrollgroup_FreeHoriz, FALSE, TAG_DONE);
    Object *window
        = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Thumbnails", MUIA_Window_RootObject,
            scroll, MUIA_Window_Width, 1920, MUIA_Window_Height, 1080, TAG_DONE);
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Base, "KORVBENCH",
        MUIA_Application_Window, window, TAG_DONE);
    if (!app)
        return 1;
    SetAttrs(window, MUIA_Window_Open, TRUE, TAG_DONE);
    struct Hook hook = {};
    hook.h_Entry = statusChanged;
    DoMethod(browser, MUIM_Notify, MUIA_ThumbDirlist_StatusText, MUIV_EveryTime, MUIV_Notify_Self,
        3, MUIM_CallHook, &hook, MUIV_TriggerValue);
    ULONG signals = 0;
    for (int i = 0; i < 5; i++)
        DoMethod(app, MUIM_Application_NewInput, &signals);
    struct DisplayWindow *display = ((struct Window *)xget(window, MUIA_Window_Window))->Display;
    struct ThumbDirlistData *data
        = (struct ThumbDirlistData *)INST_DATA(dirlistGetClass(), browser);

    HeadlessPresentedPixels(display, TRUE);
    Clock::time_point start = Clock::now();
    SetAttrs(browser, MUIA_Dirlist_Directory, argv[2], TAG_DONE);
    double reading = msSince(start), tiles = -1, thumbnails = -1, longestGap = 0;
    double longestStall = 0, longestPass = 0, lastScroll = 0;
    Clock::time_point last = Clock::now();
    while (msSince(start) < 600000) {
        Clock::time_point pass = Clock::now();
        double cpu = threadCpuMs();
        DoMethod(app, MUIM_Application_NewInput, &signals);
        longestPass = std::max(longestPass, msSince(pass));
        longestStall = std::max(longestStall, msSince(pass) - (threadCpuMs() - cpu));
        longestGap = std::max(longestGap, msSince(last));
        last = Clock::now();
        if (tiles < 0 && HeadlessPresentedPixels(display, FALSE) > 0)
            tiles = msSince(start);
        if (thumbnails < 0 && thumbnailsDrawn(browser, data))
            thumbnails = msSince(start);
        if (scrollMs > 0 && thumbnails >= 0) {
            double since = msSince(start) - thumbnails;
            if (since >= scrollMs)
                break;
            if (since - lastScroll >= 100) {
                lastScroll = since;
                LONG top = (LONG)xget(browser, MUIA_Virtgroup_Top);
                SetAttrs(
                    browser, MUIA_Virtgroup_Top, top + (LONG)xget(browser, MUIA_Height), TAG_DONE);
            }
        } else if (g_ready) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double ready = g_ready ? msSince(start) : -1;
    LONG done = 0;
    struct List *list = (struct List *)xget(browser, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state))
        done += xget(tile, MUIA_Thumbnail_Image) ? 1 : 0;
    SetAttrs(browser, MUIA_Virtgroup_Top, 0, TAG_DONE);
    printf("tiles %ld\nfirst_screen_tiles %ld\nthumbnails_made %ld\nreading_ms %.0f\n"
           "first_tiles_ms %.0f\nfirst_thumbnails_ms %.0f\nready_ms %.0f\nlongest_gap_ms %.1f\n"
           "longest_pass_ms %.1f\nlongest_stall_ms %.1f\n",
        (long)xget(browser, MUIA_List_Entries), (long)firstScreenTiles(browser), (long)done,
        reading, tiles, thumbnails, ready, longestGap, longestPass, longestStall);
    MUI_DisposeObject(app);
    return thumbnails >= 0 && (scrollMs > 0 || g_ready) ? 0 : 1;
}

// ---- each ----------------------------------------------------------------------------------

int each(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    startLibraries();
    std::map<std::string, std::vector<std::string>> kinds;
    BPTR lock = Lock(argv[2], SHARED_LOCK);
    struct FileInfoBlock fib;
    if (!lock || !Examine(lock, &fib))
        return 1;
    while (ExNext(lock, &fib)) {
        std::string name = fib.fib_FileName;
        size_t dash = name.rfind('-'), dot = name.rfind('.');
        if (name[0] != '.' && dash != std::string::npos && dot != std::string::npos && dot > dash)
            kinds[name.substr(dash + 1, dot - dash - 1)].push_back(
                std::string(argv[2]) + "/" + name);
    }
    UnLock(lock);
    for (auto &kind : kinds) {
        std::sort(kind.second.begin(), kind.second.end());
        double loader = 0, full = 0;
        for (const std::string &path : kind.second) {
            Clock::time_point start = Clock::now();
            struct PictureInfo *info = GetPictureInfo(path.c_str(), PICINFO_USE_DATATYPES);
            LONG w = 0, h = 0;
            struct Picture *picture
                = info ? thumbLoadFitted(path.c_str(), info->typeName, 120, 90, &w, &h) : nullptr;
            bool made = picture != nullptr;
            FreePicture(picture);
            FreePictureInfo(info);
            loader += msSince(start);
            if (!made) {
                fprintf(stderr, "korvanest-thumbnails: no thumbnail of %s\n", path.c_str());
                return 1;
            }
            if (HasSuffix(path.c_str(), ".jpg")) {
                start = Clock::now();
                FreePicture(LoadJpegRGB(path.c_str()));
                full += msSince(start);
            }
        }
        double count = (double)kind.second.size();
        printf("%s %zu %.2f %.2f\n", kind.first.c_str(), kind.second.size(), loader / count,
            full / count);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "photos") == 0)
        return photos(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "small") == 0)
        return small(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "browse") == 0)
        return browse(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "each") == 0)
        return each(argc, argv);
    fprintf(stderr, "usage: korvanest-thumbnails photos|small|browse|each ...\n");
    return 2;
}
