// korvanest-resample: our side of the peer comparison, one whole process like the peers' tools.
// A JPEG input goes the way of an upload's preparation: decoded to ARGB32 by the library's JPEG
// loader, fitted into the box with ResampleImage and Lanczos3, written with SaveJpegCopyExif at
// the quality (optimised tables, the source's Exif block). A binary PPM input (P6, maxval 255)
// is resampled as RGB24 and written as PPM, which leaves little but the resampling to measure.
//
//   korvanest-resample INPUT OUTPUT BOX [--quality Q] [--workers N] [--no-vector]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/resampling.h"

namespace {

// Skips white space and comments between header fields.
int nextField(FILE *f)
{
    int c = fgetc(f);
    while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = fgetc(f);
        c = fgetc(f);
    }
    return c;
}

bool readNumber(FILE *f, long *value)
{
    int c = nextField(f);
    if (c < '0' || c > '9')
        return false;
    *value = 0;
    while (c >= '0' && c <= '9') {
        *value = *value * 10 + (c - '0');
        if (*value > 1000000)
            return false;
        c = fgetc(f);
    }
    return true; // the single white-space byte after the number has been read
}

struct Image *loadPpm(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return nullptr;
    long w = 0, h = 0, maxval = 0;
    struct Image *image = nullptr;
    if (fgetc(f) == 'P' && fgetc(f) == '6' && readNumber(f, &w) && readNumber(f, &h)
        && readNumber(f, &maxval) && maxval == 255)
        image = NewImage((LONG)w, (LONG)h, PIXFMT_RGB24, 0);
    if (image && fread(image->data, 3, (size_t)w * h, f) != (size_t)w * h) {
        FreeImage(image);
        image = nullptr;
    }
    fclose(f);
    return image;
}

bool savePpm(const char *path, const struct Image *image)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    size_t n = (size_t)image->width * image->height;
    bool ok = fprintf(f, "P6\n%d %d\n255\n", (int)image->width, (int)image->height) > 0
        && fwrite(image->data, 3, n, f) == n;
    return fclose(f) == 0 && ok;
}

// The decoded JPEG's image, taken out of its Picture; NULL when the file is no JPEG.
struct Image *loadJpeg(const char *path)
{
    struct Picture *picture = LoadJpegARGB(path);
    if (!picture)
        return nullptr;
    struct Image *image = picture->image;
    picture->image = nullptr;
    FreePicture(picture);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s INPUT OUTPUT BOX [--quality Q] [--workers N] [--no-vector]\n",
            argv[0]);
        return 2;
    }
    long workers = 0, quality = 90;
    for (int i = 4; i < argc; i++) {
        if (strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            workers = atol(argv[++i]);
        else if (strcmp(argv[i], "--quality") == 0 && i + 1 < argc)
            quality = atol(argv[++i]);
        else if (strcmp(argv[i], "--no-vector") == 0)
            setenv("KORVANEST_NO_VECTOR", "1", 1);
        else {
            fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    InitImageLibrary(argc, argv);
    SetRowWorkers((LONG)workers, 2.0e6);
    LONG width = 0, height = 0;
    bool jpeg = ReadJpegSize(argv[1], &width, &height);
    struct Image *photo = jpeg ? loadJpeg(argv[1]) : loadPpm(argv[1]);
    if (!photo) {
        fprintf(stderr, "%s: cannot read %s as a JPEG or binary PPM\n", argv[0], argv[1]);
        return 1;
    }
    LONG box = atoi(argv[3]), nw = 0, nh = 0;
    FitIntoBox(photo->width, photo->height, box, box, &nw, &nh);
    struct Image *fitted = ResampleImage(photo, nw, nh, FILTER_LANCZOS3);
    FreeImage(photo);
    bool written = fitted
        && (jpeg ? SaveJpegCopyExif(fitted, argv[2], (LONG)quality, 1, 0, argv[1]) != 0
                 : savePpm(argv[2], fitted));
    FreeImage(fitted);
    if (!written) {
        fprintf(stderr, "%s: resampling or writing failed\n", argv[0]);
        return 1;
    }
    return 0;
}
