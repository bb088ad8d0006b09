// Exec list primitives.
#include "platform/exec/lists.h"

#include <cstring>

// Needed before first use: a zeroed header is not an empty list, and Insert would write through
// its null lh_Head.
void NewList(struct List *list)
{
    list->lh_Head = (struct Node *)&list->lh_Tail;
    list->lh_Tail = nullptr;
    list->lh_TailPred = (struct Node *)list;
}

void AddHead(struct List *list, struct Node *node)
{
    Insert(list, node, nullptr);
}

void AddTail(struct List *list, struct Node *node)
{
    Insert(list, node, list->lh_TailPred);
}

void Insert(struct List *list, struct Node *node, struct Node *pred)
{
    // The header doubles as the node before the first one.
    if (!pred)
        pred = (struct Node *)list;
    struct Node *succ = pred->ln_Succ;
    node->ln_Succ = succ;
    node->ln_Pred = pred;
    // At the end of the list succ is the address of lh_Tail, whose ln_Pred slot is lh_TailPred, so
    // the tail pointer is updated without a special case.
    succ->ln_Pred = node;
    pred->ln_Succ = node;
}

void Enqueue(struct List *list, struct Node *node)
{
    struct Node *n = list->lh_Head;
    // Stops at the tail dummy at the latest. With priorities 5, 0, 0 queued, a new 3 lands behind
    // the 5 and a new 0 goes last.
    while (n->ln_Succ && n->ln_Pri >= node->ln_Pri)
        n = n->ln_Succ;
    Insert(list, node, n->ln_Pred);
}

// The node must be on a list. Its own links stay as they were, so a second Remove would write
// through stale neighbours.
void Remove(struct Node *node)
{
    node->ln_Pred->ln_Succ = node->ln_Succ;
    node->ln_Succ->ln_Pred = node->ln_Pred;
}

struct Node *RemHead(struct List *list)
{
    if (IsListEmpty(list))
        return nullptr;
    struct Node *node = list->lh_Head;
    Remove(node);
    return node;
}

struct Node *RemTail(struct List *list)
{
    if (IsListEmpty(list))
        return nullptr;
    struct Node *node = list->lh_TailPred;
    Remove(node);
    return node;
}

struct Node *FindName(struct List *start, CONST_STRPTR name)
{
    // start may be a header or a node: both begin with the successor word.
    for (struct Node *n = ((struct Node *)start)->ln_Succ; n && n->ln_Succ; n = n->ln_Succ) {
        if (n->ln_Name && name && strcmp(n->ln_Name, name) == 0)
            return n;
    }
    return nullptr;
}
