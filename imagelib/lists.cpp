// Exec-style list primitives, the bottom-up merge sort over them, and singly linked chains.
#include <cstring>

#include "imagelib/imagelib.h"

namespace {

// The header's first word doubles as the successor of the node before the first one, and its
// mlh_Tail word as the node after the last one.
struct MinNode *headerNode(struct MinList *list)
{
    return (struct MinNode *)list;
}

struct MinNode *tailNode(struct MinList *list)
{
    return (struct MinNode *)&list->mlh_Tail;
}

// Merges two NULL-terminated runs, each of which keeps its last node in its first node's
// mln_Pred. On equal keys the node of b comes first. Returns the merged run's first node,
// which again keeps the run's last node in mln_Pred.
struct MinNode *mergeRuns(struct MinNode *a, struct MinNode *b, ListCompareFunction compare)
{
    struct MinNode *lastA = a->mln_Pred;
    struct MinNode *lastB = b->mln_Pred;
    struct MinNode *head = nullptr;
    struct MinNode *tail = nullptr;
    while (a && b) {
        struct MinNode *take;
        if (compare(a, b) < 0) {
            take = a;
            a = a->mln_Succ;
        } else {
            take = b;
            b = b->mln_Succ;
        }
        if (tail) {
            tail->mln_Succ = take;
            take->mln_Pred = tail;
        } else {
            head = take;
        }
        tail = take;
    }
    struct MinNode *last = tail;
    struct MinNode *rest = a ? a : b;
    if (rest) {
        tail->mln_Succ = rest;
        rest->mln_Pred = tail;
        last = a ? lastA : lastB;
    }
    last->mln_Succ = nullptr;
    head->mln_Pred = last;
    return head;
}

} // namespace

void SortList(struct MinList *list, ListCompareFunction compare)
{
    if (!list || IsMinListEmpty(list) || list->mlh_Head == list->mlh_TailPred)
        return;
    list->mlh_TailPred->mln_Succ = nullptr;

    // Pair pass: runs of two adjacent nodes, ordered; a last single node is a run of one.
    struct MinNode *runs = nullptr;
    struct MinNode *previousLast = nullptr;
    for (struct MinNode *n = list->mlh_Head; n;) {
        struct MinNode *first = n;
        struct MinNode *second = n->mln_Succ;
        struct MinNode *next = second ? second->mln_Succ : nullptr;
        struct MinNode *last = first;
        if (second) {
            if (compare(first, second) >= 0) {
                struct MinNode *swap = first;
                first = second;
                second = swap;
            }
            first->mln_Succ = second;
            second->mln_Pred = first;
            last = second;
        }
        last->mln_Succ = next;
        first->mln_Pred = last;
        if (previousLast)
            previousLast->mln_Succ = first;
        else
            runs = first;
        previousLast = last;
        n = next;
    }

    // Merge passes, left to right, until one run is left; an odd run out waits for the next pass.
    while (runs->mln_Pred->mln_Succ) {
        struct MinNode *merged = nullptr;
        previousLast = nullptr;
        for (struct MinNode *a = runs; a;) {
            struct MinNode *b = a->mln_Pred->mln_Succ;
            struct MinNode *run = a;
            struct MinNode *next = nullptr;
            if (b) {
                next = b->mln_Pred->mln_Succ;
                a->mln_Pred->mln_Succ = nullptr;
                b->mln_Pred->mln_Succ = nullptr;
                run = mergeRuns(a, b, compare);
                run->mln_Pred->mln_Succ = next;
            }
            if (previousLast)
                previousLast->mln_Succ = run;
            else
                merged = run;
            previousLast = run->mln_Pred;
            a = next;
        }
        runs = merged;
    }

    struct MinNode *last = runs->mln_Pred;
    list->mlh_Head = runs;
    list->mlh_TailPred = last;
    last->mln_Succ = tailNode(list);
    runs->mln_Pred = headerNode(list);
}

struct MinList *InitList(struct MinList *list)
{
    list->mlh_Head = tailNode(list);
    list->mlh_Tail = nullptr;
    list->mlh_TailPred = headerNode(list);
    return list;
}

struct MinNode *InsertNodeAfter(struct MinNode *node, struct MinNode *newNode)
{
    struct MinNode *succ = node->mln_Succ;
    newNode->mln_Succ = succ;
    newNode->mln_Pred = node;
    succ->mln_Pred = newNode;
    node->mln_Succ = newNode;
    return node;
}

struct MinList *AddTailNode(struct MinList *list, struct MinNode *node)
{
    InsertNodeAfter(list->mlh_TailPred, node);
    return list;
}

struct MinList *InsertNode(struct MinList *list, struct MinNode *node, struct MinNode *pred)
{
    InsertNodeAfter(pred ? pred : headerNode(list), node);
    return list;
}

struct MinNode *RemoveHeadNode(struct MinList *list)
{
    if (IsMinListEmpty(list))
        return nullptr;
    return RemoveNode(list->mlh_Head);
}

struct MinNode *RemoveTailNode(struct MinList *list)
{
    if (IsMinListEmpty(list))
        return nullptr;
    return RemoveNode(list->mlh_TailPred);
}

struct MinNode *RemoveNode(struct MinNode *node)
{
    node->mln_Pred->mln_Succ = node->mln_Succ;
    node->mln_Succ->mln_Pred = node->mln_Pred;
    return node;
}

// Chain records are of any type whose first member is the next pointer: the word is read and
// written through memcpy so that no record type is accessed through another.
namespace {
APTR nextLink(APTR record)
{
    APTR next;
    memcpy(&next, record, sizeof(next));
    return next;
}
} // namespace

APTR LastLink(APTR first)
{
    if (!first)
        return nullptr;
    while (APTR next = nextLink(first))
        first = next;
    return first;
}

APTR NthLink(APTR first, LONG n)
{
    for (LONG i = 0; first && i < n; i++)
        first = nextLink(first);
    return first;
}

void AppendLink(APTR first, APTR record)
{
    APTR last = LastLink(first);
    if (last)
        memcpy(last, &record, sizeof(record));
}
