// korvanest-e2e-fit: the image library's own Lanczos3 fit of a picture, as the reference the
// whole-program tests compare the uploaded photos with. Decodes the whole picture, fits it into
// MAXSIDE x MAXSIDE (never enlarging) with ResampleImage and FILTER_LANCZOS3, and writes the
// pixels as a binary PPM.
//
//   korvanest-e2e-fit INPUT MAXSIDE OUTPUT.ppm
#include <cstdio>
#include <cstdlib>

#include "imagelib/imagelib.h"
#include "platform/exec/exec.h"
#include "platform/reggae/reggae.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s INPUT MAXSIDE OUTPUT.ppm\n", argv[0]);
        return 2;
    }
    InitImageLibrary(argc, argv);
    // As the program does: the stream decoders (HEIC) come with multimedia.class.
    MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
    LONG box = atol(argv[2]);
    // Pictures that only the stream decoders read (HEIC) come in the ARGB way.
    struct Picture *picture = LoadPictureRGB(argv[1]);
    if (!picture)
        picture = LoadPicture(argv[1]);
    if (!picture || !picture->image) {
        fprintf(stderr, "%s: cannot load %s\n", argv[0], argv[1]);
        return 1;
    }
    struct Image *image = picture->image;
    struct Image *fitted = nullptr;
    if (image->width > box || image->height > box) {
        LONG w = 0, h = 0;
        FitIntoBox(image->width, image->height, box, box, &w, &h);
        fitted = ResampleImage(image, w, h, FILTER_LANCZOS3);
        if (!fitted) {
            fprintf(stderr, "%s: cannot resample\n", argv[0]);
            return 1;
        }
        image = fitted;
    }
    FILE *out = fopen(argv[3], "wb");
    if (!out)
        return 1;
    fprintf(out, "P6\n%d %d\n255\n", (int)image->width, (int)image->height);
    ULONG bpp = GetBytesPerPixel(image);
    for (LONG y = 0; y < image->height; y++) {
        for (LONG x = 0; x < image->width; x++) {
            const UBYTE *p = image->data + ((size_t)y * (size_t)image->width + (size_t)x) * bpp;
            // RGB24 is R, G, B; ARGB32 carries alpha first.
            const UBYTE *rgb = bpp == 4 ? p + 1 : p;
            fwrite(rgb, 1, 3, out);
        }
    }
    FreeImage(fitted);
    FreePicture(picture);
    return fclose(out) == 0 ? 0 : 1;
}
