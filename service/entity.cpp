// The entity model: groups, albums and photos on exec lists.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "service/service.h"

namespace {

// Builds and takes apart a tree of entities: the root holds groups, a group holds albums, an album
// holds photos. entityAttach links a child and marks it attached, entityDetach undoes that, and
// entityFree expects a detached entity and frees its children through freeChildren. Casts between
// list nodes and entities rely on the node being the first member of Entity. A photo's file date
// and signature are worked out on request and kept in it, while serviceParseExifTime is a separate
// conversion from text to seconds.
struct List *asList(struct MinList *list)
{
    return (struct List *)list;
}

struct Entity *newEntity(UBYTE type)
{
    struct Entity *entity = (struct Entity *)calloc(1, sizeof(struct Entity));
    if (!entity)
        return nullptr;
    entity->entityType = type;
    // A zeroed header is not an empty list: its mlh_Head would be null, and the walks here read
    // mln_Succ through it.
    NewList(asList(&entity->photos));
    NewList(asList(&entity->albums));
    NewList(asList(&entity->groups));
    return entity;
}

LONG countList(struct MinList *list)
{
    LONG count = 0;
    for (struct MinNode *n = list->mlh_Head; n->mln_Succ; n = n->mln_Succ)
        count++;
    return count;
}

void linkTail(struct MinList *list, struct Entity *child)
{
    AddTail(asList(list), &child->node);
    child->attached = 1;
}

// Leaves the parent's counts alone; a caller that knows the parent has to adjust them.
void unlink(struct Entity *child)
{
    Remove(&child->node);
    child->attached = 0;
}

// The field a selector names for the entity's type; NULL where the type has none.
STRPTR *fieldOf(struct Entity *entity, ULONG selector)
{
    UBYTE type = entity->entityType;
    bool named = type == ENTITY_PHOTO || type == ENTITY_ALBUM || type == ENTITY_GROUP;
    switch (selector) {
    case ENTITY_ATTR_NAME:
        return named ? &entity->name : nullptr;
    case ENTITY_ATTR_COMMENT:
        return named ? &entity->comment : nullptr;
    case ENTITY_ATTR_LOCATION:
        return type == ENTITY_PHOTO ? &entity->location : nullptr;
    case ENTITY_ATTR_DIRECTORY:
        return type == ENTITY_ALBUM ? &entity->directory : nullptr;
    default:
        return nullptr;
    }
}

// Detaches and frees every entity of a child list.
void freeChildren(struct Entity *parent, struct MinList *list)
{
    struct MinNode *node;
    // The head is read again on each pass because each pass removes it; the tail marker, with its
    // null mln_Succ, ends the loop.
    while ((node = list->mlh_Head)->mln_Succ) {
        struct Entity *child = (struct Entity *)node;
        entityDetach(parent, child);
        // A child linked by hand rather than attached is still here: unlink it all the same.
        if (list->mlh_Head == node)
            unlink(child);
        entityFree(child);
    }
}

} // namespace

struct Entity *entityNewRoot(void)
{
    return newEntity(ENTITY_ROOT);
}

struct Entity *entityNewGroup(void)
{
    return newEntity(ENTITY_GROUP);
}

struct Entity *entityNewAlbum(void)
{
    return newEntity(ENTITY_ALBUM);
}

struct Entity *entityNewPhoto(void)
{
    return newEntity(ENTITY_PHOTO);
}

struct Entity *entityNewValue(LONG value)
{
    struct Entity *entity = newEntity(ENTITY_VALUE);
    if (entity)
        entity->value = value;
    return entity;
}

// An attached child is not moved; detach it first. A child whose type does not fit an album, group
// or root is left unattached without a message, so child->attached tells whether the call worked.
void entityAttach(struct Entity *parent, struct Entity *child)
{
    if (!parent || !child || child->attached)
        return;
    switch (parent->entityType) {
    case ENTITY_ALBUM:
        if (child->entityType == ENTITY_PHOTO) {
            linkTail(&parent->photos, child);
            parent->photoCount++;
        }
        break;
    case ENTITY_GROUP:
        if (child->entityType == ENTITY_ALBUM) {
            linkTail(&parent->albums, child);
            // Recounts instead of adding one, so albums put on the list by other means are
            // included.
            parent->albumCount = countList(&parent->albums);
        }
        break;
    case ENTITY_ROOT:
        if (child->entityType == ENTITY_GROUP)
            linkTail(&parent->groups, child);
        break;
    default:
        printf("unknown entity type:%d\n", parent->entityType);
        break;
    }
}

// The parent serves only for its type and count. A photo stays linked unless an album is passed,
// whereas an album or group is unlinked even with a null parent. Whether the child is on this
// parent's list is not checked, so a wrong parent gets its count lowered.
void entityDetach(struct Entity *parent, struct Entity *child)
{
    if (!child || !child->attached)
        return;
    switch (child->entityType) {
    case ENTITY_PHOTO:
        if (!parent) {
            printf("can not detach photo from null parent\n");
            return;
        }
        if (parent->entityType != ENTITY_ALBUM)
            return;
        unlink(child);
        parent->photoCount--;
        break;
    case ENTITY_ALBUM:
        unlink(child);
        if (parent)
            parent->albumCount--;
        break;
    case ENTITY_GROUP:
        unlink(child);
        break;
    default:
        printf("unknown entity type:%d\n", child->entityType);
        break;
    }
}

// The directory can be set through entitySetAttr but reads as null here. Other texts come back as
// the entity's own pointer, which is valid until that field is set again or the entity is freed.
STRPTR entityGetAttr(struct Entity *entity, ULONG selector)
{
    if (!entity || selector == ENTITY_ATTR_DIRECTORY)
        return nullptr;
    STRPTR *field = fieldOf(entity, selector);
    return field ? *field : nullptr;
}

void entitySetAttr(struct Entity *entity, ULONG selector, CONST_STRPTR text)
{
    if (!entity || !text)
        return;
    STRPTR *field = fieldOf(entity, selector);
    if (!field)
        return;
    // Copying before the free keeps the old text when memory runs out, and allows text to be the
    // field's current string.
    STRPTR copy = strdup(text);
    if (!copy)
        return;
    free(*field);
    *field = copy;
}

void entityFree(struct Entity *entity)
{
    if (!entity || entity->entityType == ENTITY_ROOT)
        return;
    if (entity->attached) {
        printf("entry still attached. type:%d!\n", entity->entityType);
        // The parent is unknown here; unlinking keeps a freed node off its list (its count is
        // then one too high, which the report above points at).
        unlink(entity);
    }
    switch (entity->entityType) {
    case ENTITY_ALBUM:
        freeChildren(entity, &entity->photos);
        free(entity->directory);
        free(entity->albumId);
        free(entity->selfLink);
        free(entity->editLink);
        free(entity->published);
        free(entity->node.ln_Name);
        break;
    case ENTITY_GROUP:
        freeChildren(entity, &entity->albums);
        break;
    default:
        break;
    }
    free(entity->name);
    free(entity->comment);
    free(entity->location);
    free(entity);
}

struct Entity *entityNth(struct MinList *list, LONG index)
{
    if (!list || index < 0)
        return nullptr;
    LONG position = 0;
    for (struct MinNode *n = list->mlh_Head; n->mln_Succ; n = n->mln_Succ, position++) {
        if (position == index)
            return (struct Entity *)n;
    }
    return nullptr;
}

// Moves the chosen entities off the list into a null-terminated array that the caller frees; the
// entities are then the caller's too. With onlyWithoutObject, those whose object is set stay on
// the list. The parent's counts are not changed.
struct Entity **entityListToArray(struct MinList *list, BOOL onlyWithoutObject)
{
    if (!list)
        return nullptr;
    LONG count = 0;
    for (struct MinNode *n = list->mlh_Head; n->mln_Succ; n = n->mln_Succ) {
        if (!onlyWithoutObject || !((struct Entity *)n)->object)
            count++;
    }
    struct Entity **array = (struct Entity **)calloc((size_t)count + 1, sizeof(struct Entity *));
    if (!array)
        return nullptr;
    LONG i = 0;
    struct MinNode *next;
    // The successor is read before unlinking, while the node's links still belong to this list.
    for (struct MinNode *n = list->mlh_Head; (next = n->mln_Succ) != nullptr; n = next) {
        struct Entity *entity = (struct Entity *)n;
        if (onlyWithoutObject && entity->object)
            continue;
        unlink(entity);
        array[i++] = entity;
    }
    return array;
}

LONG entityPhotoFileDate(struct Entity *photo)
{
    if (!photo)
        return 0;
    // Zero stands for not yet known, so a failed stat is tried again on the next call.
    if (photo->fileDate == 0 && photo->location) {
        struct stat st;
        if (stat(HostPath(photo->location).c_str(), &st) == 0)
            photo->fileDate = (LONG)st.st_mtime;
    }
    return photo->fileDate;
}

LONG entityPhotoSignature(struct Entity *photo)
{
    if (!photo)
        return 0;
    // A non-zero signature is kept even if the location is changed later.
    if (photo->signature == 0)
        photo->signature
            = (LONG)HashStringNoCaseByte(photo->location, (ULONG)entityPhotoFileDate(photo));
    return photo->signature;
}

// "1970:01:02 00:00:10" gives 86410. No time zone is applied, and text with fewer than six numbers
// gives 0, the same as the epoch itself.
LONG serviceParseExifTime(CONST_STRPTR text)
{
    int year, month, day, hour, minute, second;
    if (!text
        || sscanf(text, "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 6)
        return 0;
    // Days from the civil date (proleptic Gregorian), months outside 1..12 carried into the
    // year as the C runtime's calendar conversion does; all in 64 bits so no input overflows.
    int64_t months = (int64_t)year * 12 + (month - 1);
    // Rounds down for negative values too, which keeps m within 1 to 12. Month 13 of 2010 makes
    // months 24132, hence year 2011 and m 1.
    int64_t y = months >= 0 ? months / 12 : -((-months + 11) / 12);
    int64_t m = months - y * 12 + 1; // 1..12
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    // Days from 1 March to the start of the month: March gives 2 / 5 = 0, April gives 155 / 5 =
    // 31.
    int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970. The day is added last and unchecked, so day 0 becomes the last day of the month
    // before.
    int64_t days = era * 146097 + dayOfEra - 719468 + (day - 1);
    int64_t seconds = days * 86400 + (int64_t)hour * 3600 + (int64_t)minute * 60 + second;
    return (LONG)(uint32_t)(uint64_t)seconds; // the record's field is 32 bits wide
}
