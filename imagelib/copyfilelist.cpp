// Copying or moving a list of files into a folder, asking through requesters what to do with a
// file that is already there and showing each failure.
#include <cstdlib>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "platform/mui/mui.h"

LONG CopyFileList(
    Object *app, CONST_STRPTR title, CONST_STRPTR *sources, CONST_STRPTR destDir, LONG move)
{
    if (!sources)
        return 0;
    LONG count = 0;
    while (sources[count])
        count++;
    enum { ASK, REPLACE_ALL, SKIP_ALL, ABORT } state = ASK;
    LONG failed = 0;
    for (LONG i = 0; i < count; i++) {
        if (state == ABORT)
            continue;
        CONST_STRPTR source = sources[i];
        STRPTR target = JoinPath(destDir, FilePart(source));
        if (!target)
            continue;
        bool copy = true;
        // A missing or empty target is overwritten without a question.
        if (FileSize(target) != 0) {
            if (state == SKIP_ALL) {
                copy = false;
            } else if (state == ASK && count > 1) {
                switch (MUI_Request(app, nullptr, 0, title,
                    "*_Replace|Replace _All|_Skip|S_kip All|Abort ",
                    "Destination file \33b%s \33nalready exists", FilePart(source))) {
                case 2:
                    state = REPLACE_ALL;
                    break;
                case 3:
                    copy = false;
                    break;
                case 4:
                    state = SKIP_ALL;
                    copy = false;
                    break;
                case 0:
                    state = ABORT;
                    copy = false;
                    break;
                default: // 1, Replace
                    break;
                }
            } else if (state == ASK) {
                if (MUI_Request(app, nullptr, 0, title, "*_Replace|Abort ",
                        "Destination file \33b%s \33nalready exists", FilePart(source))
                    == 0) {
                    state = ABORT;
                    copy = false;
                } else {
                    state = REPLACE_ALL;
                }
            }
        }
        if (copy) {
            if (CopyFile(source, target)) {
                // A file moved into its own folder is already the target: deleting the
                // "source" would delete the only copy.
                if (move && !SameFile(source, target))
                    DeleteFile(source);
            } else {
                failed = 1;
                char reason[128];
                Fault(IoErr(), "", reason, sizeof(reason));
                char title[64];
                MUI_Request(app, nullptr, 0,
                    LocalText("Lanternix · Error...", title, sizeof(title)), "OK",
                    "Failed to copy file:\n\n\33b%s\33n to\n\33b%s\33n\n\nError message %s", source,
                    destDir, reason);
            }
        }
        free(target);
    }
    return failed;
}
