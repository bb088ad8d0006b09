// The thumbnail loader: the process that every thumbnail browser starts through the subtask
// module. It owns the browser's two work queues, makes one thumbnail at a time, sets it on the
// tile (which copies it and does not draw) and hands the entry to the GUI task through the
// finished list, where the browser's tick redraws the tile. Commands are served between two
// thumbnails, so once FLUSH or FORGET has been answered no thumbnail of the browser is being
// made and the browser may free entries and tiles.
#pragma once

#include "views/dirlist.h"

// The process's entry is dirlistLoaderMain (views/dirlist.h). It ends at once when subtaskInit
// fails and frees nothing at its end: the browser FLUSHes before it sends QUIT.

// Queue routines of the loader's process (the queues are its own; the finished list is changed
// under the browser's lock).

// A new node for the entry at the head (atHead) or the tail of the pending queue, the entry
// becoming QUEUED; NULL, and nothing changed, for a NULL entry, one that is not NONE, or short
// memory.
struct DirlistQueueNode *dirlistQueueEntry(
    struct ThumbDirlistData *data, struct DirlistEntry *entry, BOOL atHead);
// Moves a node of the pending queue to the tail of the visible queue, remembering the node it
// followed.
void dirlistMoveVisible(struct ThumbDirlistData *data, struct DirlistQueueNode *node);
// Puts every node of the visible queue back where it stood in the pending queue.
void dirlistReturnVisible(struct ThumbDirlistData *data);
// Frees every node of the finished list; the caller holds the lock or the GUI task waits for a
// command's answer.
void dirlistFreeFinished(struct ThumbDirlistData *data);
