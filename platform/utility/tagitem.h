// Tag lists and hooks: the calling convention of every attribute-passing interface of the system.
#pragma once

#include "platform/exec/types.h"

// A tag is as wide as a pointer so that a flat array of IPTR words is a valid tag list.
typedef IPTR Tag;

struct TagItem {
    Tag ti_Tag;
    IPTR ti_Data;
};

enum : Tag {
    TAG_DONE = 0, // ends the list
    TAG_END = 0,
    TAG_IGNORE = 1,        // this item is skipped
    TAG_MORE = 2,          // ti_Data points at the next tag list; this one ends here
    TAG_SKIP = 3,          // this item and the next ti_Data items are skipped
    TAG_USER = 0x80000000u // first tag value that belongs to applications
};

// Returns the next real item of a tag list and advances *state past it, following TAG_MORE and
// honouring TAG_IGNORE and TAG_SKIP; NULL at the end. *state starts at the list. Any task.
struct TagItem *NextTagItem(struct TagItem **state);

// The first item with the given tag, or NULL. Any task.
struct TagItem *FindTagItem(Tag tag, const struct TagItem *list);

// The data of the first item with the given tag, or defaultValue when there is none. Any task.
IPTR GetTagData(Tag tag, IPTR defaultValue, const struct TagItem *list);

// Builds a tag list from a flat argument pack: each value becomes one IPTR word. Used by the
// variadic forms of tag-list calls so that every word is pointer-sized on the way in.
#define KORVANEST_TAG_ARRAY(name, args) IPTR name[] = {(IPTR)(args)..., (IPTR)TAG_DONE, 0};
