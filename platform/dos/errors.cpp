// Dos error codes and their texts.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos_private.h"

namespace {
// Keeps one dos error code for each task, translates errno values into dos codes and turns codes
// into readable text. The code lives in pr_Result2 of the calling task's record: IoErr reads it
// and SetIoErr exchanges it, so the tasks need no lock against each other. dosSetErrno stores its
// result through SetIoErr, so a caller that fails in a system call needs just that one call. Fault
// searches the text table and leaves the stored code as it was.
struct FaultText {
    LONG code;
    const char *text;
};

const FaultText kFaultTexts[] = {
    {ERROR_NO_FREE_STORE, "not enough memory available"},
    {ERROR_BAD_TEMPLATE, "bad template"},
    {ERROR_BAD_NUMBER, "bad number"},
    {ERROR_REQUIRED_ARG_MISSING, "required argument missing"},
    {ERROR_KEY_NEEDS_ARG, "value after keyword missing"},
    {ERROR_TOO_MANY_ARGS, "wrong number of arguments"},
    {ERROR_LINE_TOO_LONG, "argument line invalid or too long"},
    {ERROR_OBJECT_IN_USE, "object is in use"},
    {ERROR_OBJECT_EXISTS, "object already exists"},
    {ERROR_DIR_NOT_FOUND, "directory not found"},
    {ERROR_OBJECT_NOT_FOUND, "object not found"},
    {ERROR_BAD_STREAM_NAME, "invalid window description"},
    {ERROR_OBJECT_TOO_LARGE, "object too large"},
    {ERROR_ACTION_NOT_KNOWN, "packet request type unknown"},
    {ERROR_INVALID_COMPONENT_NAME, "object name invalid"},
    {ERROR_INVALID_LOCK, "invalid object lock"},
    {ERROR_OBJECT_WRONG_TYPE, "object is not of required type"},
    {ERROR_DISK_WRITE_PROTECTED, "disk is write-protected"},
    {ERROR_RENAME_ACROSS_DEVICES, "rename across devices attempted"},
    {ERROR_DIRECTORY_NOT_EMPTY, "directory not empty"},
    {ERROR_TOO_MANY_LEVELS, "too many levels"},
    {ERROR_SEEK_ERROR, "seek error"},
    {ERROR_DISK_FULL, "disk is full"},
    {ERROR_DELETE_PROTECTED, "file is protected from deletion"},
    {ERROR_WRITE_PROTECTED, "file is write protected"},
    {ERROR_READ_PROTECTED, "file is read protected"},
    {ERROR_NO_MORE_ENTRIES, "no more entries in directory"},
    {ERROR_IS_SOFT_LINK, "object is soft link"},
    {ERROR_NOT_IMPLEMENTED, "function not implemented"},
    {ERROR_BUFFER_OVERFLOW, "buffer overflow"},
    {ERROR_BREAK, "***Break"},
};
} // namespace

LONG IoErr(void)
{
    return ((struct Process *)FindTask(NULL))->pr_Result2;
}

LONG SetIoErr(LONG code)
{
    // The cast needs the calling task's record to be a whole struct Process, since pr_Result2
    // belongs to that type.
    struct Process *proc = (struct Process *)FindTask(NULL);
    LONG old = proc->pr_Result2;
    proc->pr_Result2 = code;
    return old;
}

LONG dosSetErrno(int error)
{
    LONG code;
    switch (error) {
    case ENOENT:
        code = ERROR_OBJECT_NOT_FOUND;
        break;
    case ENOTDIR:
        code = ERROR_DIR_NOT_FOUND;
        break;
    case EEXIST:
        code = ERROR_OBJECT_EXISTS;
        break;
    case ENOTEMPTY:
        code = ERROR_DIRECTORY_NOT_EMPTY;
        break;
    // These two do not tell which kind of access was refused, so the read code stands for all of
    // them. DeleteFile picks them out beforehand to report 222 instead of 224.
    case EACCES:
    case EPERM:
        code = ERROR_READ_PROTECTED;
        break;
    case EROFS:
        code = ERROR_DISK_WRITE_PROTECTED;
        break;
    case ENOSPC:
    case EDQUOT:
        code = ERROR_DISK_FULL;
        break;
    case ENOMEM:
        code = ERROR_NO_FREE_STORE;
        break;
    case EISDIR:
        code = ERROR_OBJECT_WRONG_TYPE;
        break;
    case ENAMETOOLONG:
        code = ERROR_INVALID_COMPONENT_NAME;
        break;
    case EBUSY:
        code = ERROR_OBJECT_IN_USE;
        break;
    case ELOOP:
        code = ERROR_TOO_MANY_LEVELS;
        break;
    case EXDEV:
        code = ERROR_RENAME_ACROSS_DEVICES;
        break;
    case EFBIG:
        code = ERROR_OBJECT_TOO_LARGE;
        break;
    // lseek on a pipe fails with ESPIPE, which is why both share the seek code.
    case EINVAL:
    case ESPIPE:
        code = ERROR_SEEK_ERROR;
        break;
    // An errno without a case of its own still gives a nonzero code, so a failure never reads as
    // IoErr 0.
    default:
        code = ERROR_ACTION_NOT_KNOWN;
        break;
    }
    SetIoErr(code);
    return code;
}

LONG Fault(LONG code, CONST_STRPTR header, STRPTR buffer, LONG length)
{
    // A negative length would turn into a huge size_t in the snprintf calls below.
    if (!buffer || length <= 0)
        return 0;
    const char *text = nullptr;
    for (const FaultText &entry : kFaultTexts) {
        if (entry.code == code) {
            text = entry.text;
            break;
        }
    }
    // Declared outside the if because text may point into it until the message is written; code
    // 999 gives "Error 999".
    char number[32];
    if (!text) {
        snprintf(number, sizeof(number), "Error %ld", (long)code);
        text = number;
    }
    int written;
    if (header && *header)
        written = snprintf(buffer, (size_t)length, "%s: %s", header, text);
    else
        written = snprintf(buffer, (size_t)length, "%s", text);
    if (written < 0)
        return 0;
    // snprintf returns the length the full text needs, not what fitted. Code 115 without a header
    // and a length of 8 writes "bad num" and returns 7, not 10.
    return written < length ? written : length - 1;
}
