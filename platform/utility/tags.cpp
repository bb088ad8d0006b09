// Tag-list walking.
#include "platform/utility/tagitem.h"

// Walks tag lists that may be chained or hold items to skip. NextTagItem resolves the control tags
// and gives back only real items, keeping its place in the caller's state; FindTagItem loops over
// it, and GetTagData builds on FindTagItem.
struct TagItem *NextTagItem(struct TagItem **state)
{
    if (!state)
        return nullptr;
    struct TagItem *item = *state;
    while (item) {
        switch (item->ti_Tag) {
        case TAG_DONE:
            *state = nullptr;
            return nullptr;
        case TAG_IGNORE:
            item++;
            break;
        case TAG_MORE:
            item = (struct TagItem *)item->ti_Data;
            break;
        case TAG_SKIP:
            // With ti_Data 2 the walk moves on 3 items: this one and the two after it.
            item += 1 + item->ti_Data;
            break;
        default:
            *state = item + 1;
            return item;
        }
    }
    *state = nullptr;
    return nullptr;
}

struct TagItem *FindTagItem(Tag tag, const struct TagItem *list)
{
    struct TagItem *state = (struct TagItem *)list;
    struct TagItem *item;
    while ((item = NextTagItem(&state)) != nullptr) {
        if (item->ti_Tag == tag)
            return item;
    }
    return nullptr;
}

IPTR GetTagData(Tag tag, IPTR defaultValue, const struct TagItem *list)
{
    struct TagItem *item = FindTagItem(tag, list);
    return item ? item->ti_Data : defaultValue;
}
