// korvanest-prepare: our side of bench/prepare.sh, one whole process like the peers' tools.
// Prepares a photo for upload exactly as the upload does (servicePrepareImage: decode, fit with
// Lanczos3, JPEG at the quality with the source's Exif block) and copies the temporary JPEG to
// OUTPUT.
//
//   korvanest-prepare INPUT OUTPUT MAXSIDE QUALITY [--workers N]
//   korvanest-prepare --start-up-only   (ends at once: what loading the program costs)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imagelib/imagelib.h"
#include "imagelib/resampling.h"
#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/reggae/reggae.h"
#include "service/service.h"

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--start-up-only") == 0)
        return 0;
    if (argc < 5) {
        fprintf(stderr, "usage: %s INPUT OUTPUT MAXSIDE QUALITY [--workers N]\n", argv[0]);
        return 2;
    }
    long workers = 0;
    for (int i = 5; i < argc; i++) {
        if (strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
            workers = atol(argv[++i]);
        } else {
            fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    InitImageLibrary(argc, argv);
    // As the program does: the stream decoders (HEIC) come with multimedia.class.
    MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
    SetRowWorkers((LONG)workers, 2.0e6);
    // The temporary file goes beside the output, so runs never share one.
    std::string output = argv[2];
    size_t slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? "." : output.substr(0, slash);
    AssignPath("T", folder.c_str());

    struct ServiceContext context;
    memset(&context, 0, sizeof(context));
    NewList((struct List *)&context.albums);
    CONST_STRPTR prepared = servicePrepareImage(&context, argv[1], atoi(argv[3]), atoi(argv[4]));
    if (!prepared) {
        fprintf(stderr, "%s: preparation failed (status %d%s%s)\n", argv[0],
            (int)context.statusCode, context.statusMessage ? ": " : "",
            context.statusMessage ? context.statusMessage : "");
        return 1;
    }
    // The temporary file is moved; a file sent as it is (it already fitted) is copied.
    bool temporary = strcmp(prepared, SERVICE_TEMP_IMAGE) == 0;
    std::string from = HostPath(prepared);
    if (temporary ? rename(from.c_str(), output.c_str()) != 0
                  : !CopyFile(prepared, output.c_str())) {
        fprintf(stderr, "%s: cannot move %s to %s\n", argv[0], from.c_str(), output.c_str());
        return 1;
    }
    return 0;
}
