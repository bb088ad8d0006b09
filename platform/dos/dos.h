// dos: files, locks and directory scans, paths with the system's assigns, errors, dates,
// argument templates, wildcard patterns and process creation.
//
// Paths are POSIX paths, plus assigns written "NAME:rest" (names compared without regard to
// case): PROGDIR: (the program's folder), T: (a per-user temporary folder), ENV: (a per-user
// runtime folder, filled from ENVARC: when it is empty) and ENVARC: ($XDG_CONFIG_HOME/korvanest).
// A name before a colon that is no assign is part of an ordinary file name.
//
// Every call may be made from any task; the dos error code (IoErr) belongs to the calling task.
#pragma once

#include <cstdio>
#include <string>

#include "platform/exec/exec.h"
#include "platform/utility/tagitem.h"

// ---- Files ---------------------------------------------------------------------------------

enum : LONG {
    MODE_OLDFILE = 1005,  // an existing file, positioned at its start
    MODE_NEWFILE = 1006,  // a new, empty file (an existing one is truncated)
    MODE_READWRITE = 1004 // an existing file, or a new one when there is none
};

enum : LONG { OFFSET_BEGINNING = -1, OFFSET_CURRENT = 0, OFFSET_END = 1 };

// A file handle, or 0 with IoErr set.
BPTR Open(CONST_STRPTR name, LONG mode);
// TRUE when the handle was closed; a 0 handle gives TRUE as well.
BOOL Close(BPTR file);
// Reads up to length bytes; returns the count read (0 at the end), or -1 with IoErr set.
LONG Read(BPTR file, APTR buffer, LONG length);
// Writes length bytes; returns length, or -1 with IoErr set.
LONG Write(BPTR file, CONST_APTR buffer, LONG length);
// Moves the file position; returns the position before the move, or -1 with IoErr set.
LONG Seek(BPTR file, LONG position, LONG mode);
// Sets the file's size relative to the mode's origin; returns the new size, or -1 with IoErr set.
LONG SetFileSize(BPTR file, LONG offset, LONG mode);
// Reads one line: at most length - 1 bytes, up to and including a newline, NUL-terminated.
// Returns buffer, or NULL at the end of the file (IoErr 0) or on an error (IoErr set). A line
// longer than the buffer comes in pieces, the rest with the next call.
STRPTR FGets(BPTR file, STRPTR buffer, ULONG length);

// ---- Locks and directories -----------------------------------------------------------------

enum : LONG { SHARED_LOCK = -2, ACCESS_READ = -2, EXCLUSIVE_LOCK = -1, ACCESS_WRITE = -1 };

// Directory entry types: positive for directories, negative for files.
enum : LONG { ST_ROOT = 1, ST_USERDIR = 2, ST_SOFTLINK = 3, ST_FILE = -3 };

struct DateStamp {
    LONG ds_Days;   // days since 1 January 1978, local time
    LONG ds_Minute; // minutes since midnight
    LONG ds_Tick;   // ticks (1/50 s) since the minute began
};

enum { TICKS_PER_SECOND = 50 };

// Names of this system's files may be longer than the classic 107 characters.
enum { FIB_NAME_LENGTH = 256, FIB_COMMENT_LENGTH = 80 };

struct FileInfoBlock {
    LONG fib_DiskKey;      // position of an ExNext scan
    LONG fib_DirEntryType; // > 0 directory, < 0 file
    char fib_FileName[FIB_NAME_LENGTH];
    LONG fib_Protection;
    LONG fib_EntryType;
    LONG fib_Size; // bytes; sizes beyond 2 GiB read as 0x7FFFFFFF
    LONG fib_NumBlocks;
    struct DateStamp fib_Date;
    char fib_Comment[FIB_COMMENT_LENGTH];
};

// A lock on a file or directory, or 0 with IoErr set (205 when it does not exist, 202 when an
// exclusive lock collides with another lock).
BPTR Lock(CONST_STRPTR name, LONG mode);
void UnLock(BPTR lock); // 0 is allowed
BPTR DupLock(BPTR lock);
// Creates a directory and returns an exclusive lock on it, or 0 with IoErr set.
BPTR CreateDir(CONST_STRPTR name);
// Fills fib for the locked object and starts a directory scan. FALSE with IoErr set.
BOOL Examine(BPTR lock, struct FileInfoBlock *fib);
// The next entry of the directory that Examine started on; FALSE with IoErr 232 at the end.
BOOL ExNext(BPTR lock, struct FileInfoBlock *fib);
// Writes the full name of the locked object; FALSE with IoErr 120 when it does not fit.
BOOL NameFromLock(BPTR lock, STRPTR buffer, LONG length);
// Deletes a file or an empty directory; FALSE with IoErr set.
BOOL DeleteFile(CONST_STRPTR name);

enum { DOS_FIB = 2, DOS_RDARGS = 5 };
// Allocates a cleared FileInfoBlock (DOS_FIB) or RDArgs (DOS_RDARGS); NULL for other types.
APTR AllocDosObject(ULONG type, const struct TagItem *tags);
void FreeDosObject(ULONG type, APTR object);

// ---- Paths ---------------------------------------------------------------------------------

// The last component of a path (after the last '/' or ':').
STRPTR FilePart(CONST_STRPTR path);
// Where the directory part of a path ends: the position a new last component would replace.
STRPTR PathPart(CONST_STRPTR path);
// Appends a component to the path in dir (a buffer of size bytes), adding '/' where needed. A
// component that is itself absolute (a leading '/' or a volume or assign) replaces the path.
// FALSE with IoErr 120 when the result does not fit; dir is then unchanged.
BOOL AddPart(STRPTR dir, CONST_STRPTR component, ULONG size);

// Points an assign at a host folder, or adds a new one (name without the colon). Tests use it to
// move PROGDIR:, T:, ENV: or ENVARC: into a folder of their own. FALSE for an empty name.
BOOL AssignPath(CONST_STRPTR name, CONST_STRPTR hostPath);

// The host path that a dos path names: assigns replaced by their folders.
std::string HostPath(CONST_STRPTR name);
// The same made absolute (from the current folder) and normalised by its text alone: "." and
// empty components dropped, ".." taking the folder before it; links are not followed. Any task.
std::string dosAbsolutePath(CONST_STRPTR name);
// The host file opened for reading (stdio "rb") when it is a regular file; NULL with errno set
// when it cannot be opened or is a pipe, a device, a socket or a folder. The open does not wait
// for a pipe's writer, and the type is checked on the descriptor that is then read, so a file
// swapped after a check cannot make a reader block. Any task.
FILE *OpenRegularHostFile(const char *hostPath);

// ---- Errors --------------------------------------------------------------------------------

enum : LONG {
    ERROR_NO_FREE_STORE = 103,
    ERROR_BAD_TEMPLATE = 114,
    ERROR_BAD_NUMBER = 115,
    ERROR_REQUIRED_ARG_MISSING = 116,
    ERROR_KEY_NEEDS_ARG = 117,
    ERROR_TOO_MANY_ARGS = 118,
    ERROR_LINE_TOO_LONG = 120,
    ERROR_OBJECT_IN_USE = 202,
    ERROR_OBJECT_EXISTS = 203,
    ERROR_DIR_NOT_FOUND = 204,
    ERROR_OBJECT_NOT_FOUND = 205,
    ERROR_BAD_STREAM_NAME = 206,
    ERROR_OBJECT_TOO_LARGE = 207,
    ERROR_ACTION_NOT_KNOWN = 209,
    ERROR_INVALID_COMPONENT_NAME = 210,
    ERROR_INVALID_LOCK = 211,
    ERROR_OBJECT_WRONG_TYPE = 212,
    ERROR_DISK_WRITE_PROTECTED = 214,
    ERROR_RENAME_ACROSS_DEVICES = 215,
    ERROR_DIRECTORY_NOT_EMPTY = 216,
    ERROR_TOO_MANY_LEVELS = 217,
    ERROR_SEEK_ERROR = 219,
    ERROR_DISK_FULL = 221,
    ERROR_DELETE_PROTECTED = 222,
    ERROR_WRITE_PROTECTED = 223,
    ERROR_READ_PROTECTED = 224,
    ERROR_NO_MORE_ENTRIES = 232,
    ERROR_IS_SOFT_LINK = 233,
    ERROR_NOT_IMPLEMENTED = 237,
    ERROR_BUFFER_OVERFLOW = 303,
    ERROR_BREAK = 304
};

// The calling task's last dos error code.
LONG IoErr(void);
// Sets it and returns the previous one.
LONG SetIoErr(LONG code);
// Writes "header: text" (or only the text when header is NULL or empty) for an error code into a
// buffer of length bytes; returns the number of characters written.
LONG Fault(LONG code, CONST_STRPTR header, STRPTR buffer, LONG length);

// ---- Dates ---------------------------------------------------------------------------------

// The current local date and time.
struct DateStamp *DateStamp(struct DateStamp *ds);

enum { FORMAT_DOS = 0, FORMAT_INT = 1, FORMAT_USA = 2, FORMAT_CDN = 3 };
enum { DTF_SUBST = 1, DTF_FUTURE = 2 };
enum { LEN_DATSTRING = 16 };

struct DateTime {
    struct DateStamp dat_Stamp;
    UBYTE dat_Format;
    UBYTE dat_Flags;
    STRPTR dat_StrDay; // each string, when not NULL, is a buffer of LEN_DATSTRING bytes
    STRPTR dat_StrDate;
    STRPTR dat_StrTime;
};

// Writes the day name, the date ("12-Dec-09" in FORMAT_DOS) and the time ("hh:mm:ss") of
// dat_Stamp; with DTF_SUBST, "Today", "Yesterday", "Tomorrow" or a weekday name of the last week
// replace the date. FALSE for an invalid stamp.
BOOL DateToStr(struct DateTime *dt);

// Waits ticks fiftieths of a second.
void Delay(ULONG ticks);

// ---- Argument templates --------------------------------------------------------------------

struct CSource {
    STRPTR CS_Buffer;
    LONG CS_Length;
    LONG CS_CurChr;
};

struct RDArgs {
    struct CSource RDA_Source; // a command line to parse instead of the program's arguments
    IPTR RDA_DAList;           // the layer's storage for the values
    STRPTR RDA_Buffer;
    LONG RDA_BufSiz;
    STRPTR RDA_ExtHelp;
    LONG RDA_Flags;
};

// Parses the program's arguments (or, when rdargs is given and its RDA_Source has a buffer, that
// command line) against a template such as "DIRECTORY,STORAGEFILE,GROUP,ALBUM". Items are
// separated by commas; "NAME=ALIAS" gives aliases; /A required, /K keyword only, /S switch, /N
// number, /M many words, /F the rest of the line. A word fills the item whose keyword it names,
// else the first free positional item; a word left over fails the parse (IoErr 118). Values are
// stored in array (strings as STRPTR, /N as a pointer to a LONG, /S as TRUE, /M as a
// NULL-terminated STRPTR array). Returns the RDArgs that owns the values (rdargs itself when it
// was given), or NULL with IoErr set; FreeArgs releases them.
struct RDArgs *ReadArgs(CONST_STRPTR argTemplate, IPTR *array, struct RDArgs *rdargs);
void FreeArgs(struct RDArgs *rdargs);

// The words after the program name, as the program received them; ReadArgs without a source of
// its own parses these. The program records them at start; until then they are read from the
// system.
void SetProgramArguments(int argc, char **argv);

// ---- Wildcard patterns ---------------------------------------------------------------------

// The system's wildcards: ? any character, #x any number of x (#? anything), (a|b) either, ~x
// anything but x, [a-z] a class ([~...] its complement), % nothing, 'x the character x itself.
// ParsePatternNoCase compiles a pattern into a buffer of at least 2 * strlen(pattern) + 2 bytes;
// returns 1 when it holds wildcards, 0 when it is a plain name, -1 on a bad pattern or a too
// small buffer. MatchPatternNoCase tells whether a name matches, without regard to case.
LONG ParsePatternNoCase(CONST_STRPTR pattern, STRPTR buffer, LONG bufferLength);
BOOL MatchPatternNoCase(CONST_STRPTR compiled, CONST_STRPTR name);

// ---- Processes -----------------------------------------------------------------------------

enum : Tag {
    NP_Dummy = TAG_USER + 1000,
    NP_Entry = NP_Dummy + 3,      // void (*)(void): the process's body; it ends when this returns
    NP_StackSize = NP_Dummy + 11, // at least this many bytes of stack
    NP_Name = NP_Dummy + 12,
    NP_Priority = NP_Dummy + 13, // below 0: scheduled after the GUI task
    NP_UserData = NP_Dummy + 40, // becomes tc_UserData
    NP_CodeType = NP_Dummy + 100 // accepted and ignored: there is one kind of code here
};

enum { CODETYPE_PPC = 1 };

// Starts a process; returns its record, or NULL when no NP_Entry was given or no thread could be
// made. The record is valid until the body returns.
struct Process *CreateNewProc(const struct TagItem *tags);

template <typename... Args> struct Process *CreateNewProcTags(Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return CreateNewProc((const struct TagItem *)tags);
}
