// The program's start-up and shut-down around the input loop, in the order main runs them:
// programStart (system check, service context, arguments, classes, the application object, the
// icon, the storage album, the log-in window, the saved settings), programRun (MUI's input loop)
// and programEnd (settings saved, application and classes taken down). main.cpp holds only
// the calls; tests run the same steps one by one. GUI task only, one program at a time.
#pragma once

#include "platform/mui/mui.h"

struct ServiceContext;
struct DiskObject;
struct Entity;

// Makes one custom class; TRUE when it did.
typedef BOOL (*ClassCreator)(void);
// The class creators in the order the classes build on each other, ended by NULL: index 0
// ListcycleClass ... 8 KorvanestClass.
extern ClassCreator appClassCreators[];

// Calls the creators in order; FALSE at the first that fails, after the error requester
// "Failed to initialize class (N)" with its index; the ones after it are not called.
BOOL appInitClasses(void);

// What main keeps for the whole run.
struct ProgramState {
    struct ServiceContext *service; // never freed: the runtime's pool goes at the end
    STRPTR directory;               // the four arguments, heap copies or NULL
    STRPTR storageFile;
    STRPTR groupName;
    STRPTR albumName;
    STRPTR programPath;         // the first word of the command line; only for the icon
    struct Entity *storageRoot; // the storage file's groups, kept for the whole run; or NULL
    Object *application;
    struct DiskObject *icon;
    ULONG signals; // of the input loop
};

// The error requester of start-up: no application, the one button "OK"; text is shown as it
// is (it is the requester's format, with no parameters).
void programError(CONST_STRPTR text);

// Start-up; 0 when the log-in window is open and the input loop may run, else the program's
// return code (10: system too old, a class or the application object could not be made), with
// everything it opened closed again.
LONG programStart(struct ProgramState *state, int argc, char **argv);

// MUI's input loop: until the application returns the quit ID or Ctrl-C arrives.
void programRun(struct ProgramState *state);

// Shut-down after the loop: the settings saved to ENV: and then ENVARC:, the application
// disposed (its windows end their subtasks and network process first), the optional classes
// closed, the icon freed, the service's handle cleaned up and its kept account forgotten.
// Returns 0.
LONG programEnd(struct ProgramState *state);
