// Doubly linked exec lists. A list header is a pair of overlapping dummy nodes: an empty list has
// lh_Head pointing at its own lh_Tail word and lh_TailPred pointing at the header itself.
// No function here takes a lock: the list's owner guards it.
#pragma once

#include "platform/exec/types.h"

struct Node {
    struct Node *ln_Succ;
    struct Node *ln_Pred;
    UBYTE ln_Type;
    BYTE ln_Pri;
    char *ln_Name;
};

struct MinNode {
    struct MinNode *mln_Succ;
    struct MinNode *mln_Pred;
};

struct List {
    struct Node *lh_Head;
    struct Node *lh_Tail; // always NULL
    struct Node *lh_TailPred;
    UBYTE lh_Type;
    UBYTE l_pad;
};

struct MinList {
    struct MinNode *mlh_Head;
    struct MinNode *mlh_Tail; // always NULL
    struct MinNode *mlh_TailPred;
};

// Node types used by this layer.
enum {
    NT_UNKNOWN = 0,
    NT_TASK = 1,
    NT_DEVICE = 3,
    NT_MSGPORT = 4,
    NT_MESSAGE = 5,
    NT_FREEMSG = 6,
    NT_REPLYMSG = 7,
    NT_RESOURCE = 8,
    NT_LIBRARY = 9,
    NT_SEMAPHORE = 14,
    NT_PROCESS = 13,
    NT_SIGNALSEM = 15
};

// Makes the list empty.
void NewList(struct List *list);

// Links node in as the first or the last node.
void AddHead(struct List *list, struct Node *node);
void AddTail(struct List *list, struct Node *node);

// Links node after pred; a NULL pred puts it first.
void Insert(struct List *list, struct Node *node, struct Node *pred);

// Inserts node in front of the first node of lower priority (ln_Pri), after those of equal one.
void Enqueue(struct List *list, struct Node *node);

// Unlinks node from whatever list holds it.
void Remove(struct Node *node);

// Unlink and return the first or last node; NULL when the list is empty.
struct Node *RemHead(struct List *list);
struct Node *RemTail(struct List *list);

// The first node whose ln_Name equals name (case-sensitive), searching after start (a list header
// or a node); NULL when there is none.
struct Node *FindName(struct List *start, CONST_STRPTR name);

// TRUE when the list holds no node.
inline bool IsListEmpty(const struct List *list)
{
    return list->lh_TailPred == (const struct Node *)list;
}
inline bool IsMinListEmpty(const struct MinList *list)
{
    return list->mlh_TailPred == (const struct MinNode *)list;
}
