// Subtask: a piece of work run in a child process and driven by synchronous commands. The parent
// sends one command at a time and waits for the child's answer; it may also wake the child
// without a command (Ctrl-D). Used by the thumbnail browsers for their loaders.
//
// The one command message is embedded in the record and handed between the two tasks by PutMsg
// and ReplyMsg, so it belongs to one side at a time and the record needs no lock. Only the task
// that made a Subtask may send commands to it or destroy it (its reply port's signal is that
// task's), and never while it holds Forbid.
#pragma once

#include "platform/exec/exec.h"

// The module's own commands are negative; the others are the loader's.
enum : WORD {
    SUBTASK_CMD_STARTUP = -2,   // argument: the Subtask; result 1 when the child is ready
    SUBTASK_CMD_QUIT = -1,      // argument: the Subtask; the child ends, result 0
    SUBTASK_CMD_START = 0,      // start working when anything is queued
    SUBTASK_CMD_FLUSH = 1,      // empty the queues and the finished list, go idle
    SUBTASK_CMD_QUEUE_TAIL = 2, // argument: an entry, queued at the tail
    SUBTASK_CMD_FORGET = 3,     // argument: an entry, dropped from the pending and finished lists
    SUBTASK_CMD_QUEUE_HEAD = 4, // argument: an entry, queued at the head
    SUBTASK_CMD_STOP = 5,       // empty the queues, keep the finished list
    SUBTASK_CMD_RESUME = 6,     // resume when work is left
    SUBTASK_CMD_QUEUE_ALL = 7   // queue every tile of the container
};

struct SubtaskMsg {
    struct Message message; // mn_ReplyPort is the Subtask's replyPort
    WORD command;           // SUBTASK_CMD_...
    IPTR argument;          // a number or a pointer
    LONG result;            // set by the child before it answers
};

struct Subtask {
    struct Process *process;   // the child
    struct MsgPort *port;      // the child's command port: made and deleted by the child
    struct MsgPort *replyPort; // made and deleted by the parent; signals the parent
    APTR userData;             // for the child, readable after the handshake
    struct SubtaskMsg msg;     // the one command message, reused for every command
};

// The body of a child process: its first call is subtaskInit, its last subtaskExit.
typedef void (*SubtaskEntry)(void);

// ---- Parent side: the task that made the Subtask only ------------------------------------------

// Makes the record (public memory, cleared), the reply port and the process (priority as given,
// 65536-byte stack), and waits for the child's handshake. NULL, with nothing left behind and the
// child ended, when memory, the port or the process cannot be had or the child is not ready.
struct Subtask *subtaskCreate(CONST_STRPTR name, SubtaskEntry entry, APTR userData, LONG priority);

// Sends one command and waits for the answer: subtaskPutMsg, then subtaskWaitReply. Returns the
// child's result; a NULL Subtask is reported on standard output and gives 0.
LONG subtaskSendMsg(struct Subtask *subtask, WORD command, IPTR argument);

// Fills the message (result 0) and puts it on the child's process port for the handshake, else
// on the child's command port. The message is the child's until subtaskWaitReply.
void subtaskPutMsg(struct Subtask *subtask, WORD command, IPTR argument);

// Waits for the child's answer on the reply port and returns its result. There is no time-out.
LONG subtaskWaitReply(struct Subtask *subtask);

// Wakes the child with Ctrl-D, without a message; allowed also while a command is in flight.
void subtaskSignal(struct Subtask *subtask);

// Watches the calling task's signals for about 50 microseconds without sleeping. As soon as
// some of mask are set, clears and returns them as Wait would; 0 when none came. A command and
// its answer arrive within microseconds when the other side is free, so a look before Wait
// spares the two wake-ups of every command of a burst. Any task.
ULONG subtaskLookBriefly(ULONG mask);

// Sends SUBTASK_CMD_QUIT, waits until the child has answered and ended, then deletes the reply
// port and frees the record. NULL is ignored.
void subtaskDestroy(struct Subtask *subtask);

// ---- Child side: the child process only ---------------------------------------------------------

// Takes the handshake from the process port and makes the command port. Returns the Subtask, or
// NULL when the port cannot be made: the handshake is then answered 0 through subtaskExit and the
// entry function must return at once.
struct Subtask *subtaskInit(void);

// The child's last act: deletes the command port, forbids task switching and answers message with
// result 0. The entry function then returns without touching the Subtask again, which the parent
// frees; the process's end ends the Forbid.
void subtaskExit(struct Subtask *subtask, struct SubtaskMsg *message);
