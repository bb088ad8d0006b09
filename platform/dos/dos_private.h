// What the dos modules share: the objects behind file and lock handles, and errno mapping.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos.h"

struct DosLock {
    std::string path; // absolute host path
    bool exclusive;
    std::vector<std::string> entries; // directory snapshot taken by Examine
};

struct DosFile {
    int fd;
    std::string path;
    bool exclusive;
};

// Sets IoErr from errno and returns the dos code.
LONG dosSetErrno(int error);

// Fills the date of a FileInfoBlock from a host time stamp.
void dosStampFromTime(time_t seconds, long nanoseconds, struct DateStamp *ds);

// Lock bookkeeping shared by Lock and Open: TRUE when the path may be taken in that mode.
bool dosAcquire(const std::string &path, bool exclusive);
void dosRelease(const std::string &path, bool exclusive);

// The path with links resolved, so that two names of one object give one path (locks, SameFile):
// every folder on the way, and the last component too when followLast is set and it exists.
std::string dosResolvedPath(CONST_STRPTR name, bool followLast);
