// The entity model: attaching, detaching, attributes, freeing, positions and dates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "imagelib/imagelib.h"
#include "service/service.h"
#include "tests/support/tempdir.h"

namespace {

// Takes a plain function pointer, so a lambda passed here may not capture anything; what the
// action needs travels through data. The text comes back only after the action has returned, so it
// holds all that the action printed.
std::string captured(void (*action)(void *), void *data)
{
    testing::internal::CaptureStdout();
    action(data);
    return testing::internal::GetCapturedStdout();
}

TEST(Entity, ConstructorsSetTheTypeAndEmptyLists)
{
    struct Entity *root = entityNewRoot();
    struct Entity *group = entityNewGroup();
    struct Entity *album = entityNewAlbum();
    struct Entity *photo = entityNewPhoto();
    struct Entity *value = entityNewValue(42);
    EXPECT_EQ(root->entityType, ENTITY_ROOT);
    EXPECT_EQ(group->entityType, ENTITY_GROUP);
    EXPECT_EQ(album->entityType, ENTITY_ALBUM);
    EXPECT_EQ(photo->entityType, ENTITY_PHOTO);
    EXPECT_EQ(value->entityType, ENTITY_VALUE);
    EXPECT_EQ(value->value, 42);
    EXPECT_TRUE(IsMinListEmpty(&root->groups));
    EXPECT_TRUE(IsMinListEmpty(&group->albums));
    EXPECT_TRUE(IsMinListEmpty(&album->photos));
    EXPECT_EQ(photo->name, nullptr);
    EXPECT_EQ(photo->attached, 0);
    entityFree(value);
    entityFree(photo);
    entityFree(album);
    entityFree(group);
    // A root is released with plain free in these tests, not with entityFree. That is enough only
    // because its list of groups is empty.
    free(root);
}

TEST(Entity, APhotoDoesNotFitAGroupButFitsAnAlbum)
{
    struct Entity *group = entityNewGroup();
    struct Entity *album = entityNewAlbum();
    struct Entity *photo = entityNewPhoto();
    // A group holds albums, so this call must leave no trace: the flag, the list and the count all
    // stay as they were. The photo is then still free to go into the album.
    entityAttach(group, photo);
    EXPECT_EQ(photo->attached, 0);
    EXPECT_TRUE(IsMinListEmpty(&group->albums));
    EXPECT_EQ(group->albumCount, 0);
    entityAttach(album, photo);
    EXPECT_EQ(photo->attached, 1);
    EXPECT_EQ(album->photoCount, 1);
    EXPECT_EQ(entityNth(&album->photos, 0), photo);
    // The photo is attached by now and goes with its album, so freeing it here as well would free
    // it twice.
    entityFree(album);
    entityFree(group);
}

TEST(Entity, AttachingTwiceLinksOnce)
{
    struct Entity *album = entityNewAlbum();
    struct Entity *photo = entityNewPhoto();
    entityAttach(album, photo);
    // Linking a node that is already in the list would overwrite its own successor and predecessor
    // pointers, so the second call must change neither the list nor the count.
    entityAttach(album, photo);
    EXPECT_EQ(album->photoCount, 1);
    EXPECT_EQ(entityNth(&album->photos, 1), nullptr);
    entityFree(album);
}

TEST(Entity, GroupCountsItsAlbums)
{
    struct Entity *group = entityNewGroup();
    struct Entity *albums[3];
    for (struct Entity *&a : albums) {
        a = entityNewAlbum();
        entityAttach(group, a);
    }
    EXPECT_EQ(group->albumCount, 3);
    // Taking out the middle album closes the gap: albums[2] moves from index 2 to index 1, and the
    // count drops from 3 to 2.
    entityDetach(group, albums[1]);
    EXPECT_EQ(group->albumCount, 2);
    EXPECT_EQ(albums[1]->attached, 0);
    EXPECT_EQ(entityNth(&group->albums, 1), albums[2]);
    // A detached album belongs to the caller again, so freeing the group does not reach it and it
    // needs its own entityFree.
    entityFree(albums[1]);
    entityFree(group);
}

TEST(Entity, MismatchedAndUnknownTypesAreReported)
{
    struct Entity *photo = entityNewPhoto();
    struct Entity *other = entityNewPhoto();
    struct Entity *album = entityNewAlbum();
    // The action gets a single pointer, so parent and child travel together in this array.
    struct Entity *pair[2] = {photo, other};
    std::string out = captured(
        [](void *d) {
            struct Entity **p = (struct Entity **)d;
            entityAttach(p[0], p[1]);
        },
        pair);
    // The 2 is the type number of the parent, a photo, which can hold no children. The same number
    // stands in the message about freeing an attached photo further down.
    EXPECT_EQ(out, "unknown entity type:2\n");
    EXPECT_EQ(other->attached, 0);

    entityAttach(album, photo);
    // With a null parent there is no list or count to correct, so the photo must stay attached to
    // its album.
    out = captured([](void *d) { entityDetach(nullptr, (struct Entity *)d); }, photo);
    EXPECT_EQ(out, "can not detach photo from null parent\n");
    EXPECT_EQ(photo->attached, 1);
    EXPECT_EQ(album->photoCount, 1);

    // Detaching from a parent of the wrong type changes nothing either.
    struct Entity *group = entityNewGroup();
    entityDetach(group, photo);
    EXPECT_EQ(photo->attached, 1);
    // Only the group and the second photo stand alone here. The first photo is still attached and
    // goes with the album.
    entityFree(group);
    entityFree(other);
    entityFree(album);
}

TEST(Entity, AttributesFollowTheTypeTable)
{
    struct Entity *photo = entityNewPhoto();
    struct Entity *album = entityNewAlbum();
    struct Entity *group = entityNewGroup();
    struct Entity *root = entityNewRoot();

    entitySetAttr(photo, ENTITY_ATTR_LOCATION, "/pictures/a.jpg");
    EXPECT_STREQ(entityGetAttr(photo, ENTITY_ATTR_LOCATION), "/pictures/a.jpg");
    // The entity keeps text of its own, so this call has to release the first path before it
    // stores the second.
    entitySetAttr(photo, ENTITY_ATTR_LOCATION, "/pictures/b.jpg"); // replaces, frees the old
    EXPECT_STREQ(photo->location, "/pictures/b.jpg");

    entitySetAttr(album, ENTITY_ATTR_DIRECTORY, "/pictures");
    EXPECT_STREQ(album->directory, "/pictures");
    // The directory can be set through the attribute call but not read back through it: the getter
    // gives null although the field holds "/pictures". Code that needs the directory reads the
    // field.
    EXPECT_EQ(entityGetAttr(album, ENTITY_ATTR_DIRECTORY), nullptr);
    EXPECT_EQ(entityGetAttr(album, ENTITY_ATTR_LOCATION), nullptr);

    // An attribute that the type does not have is dropped without an error, so the field stays
    // null. A root does the same with a name further down.
    entitySetAttr(group, ENTITY_ATTR_LOCATION, "/nowhere");
    EXPECT_EQ(group->location, nullptr);
    entitySetAttr(group, ENTITY_ATTR_NAME, "Trips");
    entitySetAttr(group, ENTITY_ATTR_COMMENT, "all of them");
    EXPECT_STREQ(entityGetAttr(group, ENTITY_ATTR_NAME), "Trips");
    EXPECT_STREQ(entityGetAttr(group, ENTITY_ATTR_COMMENT), "all of them");

    entitySetAttr(root, ENTITY_ATTR_NAME, "root");
    EXPECT_EQ(root->name, nullptr);
    EXPECT_EQ(entityGetAttr(root, ENTITY_ATTR_NAME), nullptr);
    EXPECT_EQ(entityGetAttr(nullptr, ENTITY_ATTR_NAME), nullptr);
    // There is nothing to compare after this call; the test passes if setting an attribute on a
    // null entity simply returns.
    entitySetAttr(nullptr, ENTITY_ATTR_NAME, "x");

    entityFree(photo);
    entityFree(album);
    entityFree(group);
    free(root);
}

TEST(Entity, FreeingAnAlbumFreesItsPhotosSilently)
{
    // AddressSanitizer's leak check tells whether all three records went.
    struct Entity *album = entityNewAlbum();
    entitySetAttr(album, ENTITY_ATTR_NAME, "Holiday");
    for (int i = 0; i < 2; i++) {
        struct Entity *photo = entityNewPhoto();
        entitySetAttr(photo, ENTITY_ATTR_NAME, "p.jpg");
        entityAttach(album, photo);
    }
    // The node's label is a separate heap string beside the album's name. The album owns both, so
    // entityFree must release both.
    album->node.ln_Name = strdup("Holiday (2010-03-07)");
    std::string out = captured([](void *d) { entityFree((struct Entity *)d); }, album);
    // Freeing an entity that is still attached prints a line, as the next test shows. Empty output
    // therefore means that the album does not send its photos down that path.
    EXPECT_EQ(out, "");
}

TEST(Entity, FreeingAnAttachedEntityReportsItAndLeavesTheListSound)
{
    struct Entity *album = entityNewAlbum();
    struct Entity *first = entityNewPhoto();
    struct Entity *second = entityNewPhoto();
    entityAttach(album, first);
    entityAttach(album, second);
    // The photo is freed while its neighbour still links to it. The message reports the mistake,
    // but the node must also leave the list, or the album would go on pointing at freed memory.
    std::string out = captured([](void *d) { entityFree((struct Entity *)d); }, first);
    EXPECT_EQ(out, "entry still attached. type:2!\n");
    EXPECT_EQ(entityNth(&album->photos, 0), second);
    EXPECT_EQ(entityNth(&album->photos, 1), nullptr);
    // Detaching first makes the second photo the caller's, so it is freed here once and not again
    // with the album.
    entityDetach(album, second);
    entityFree(second);
    entityFree(album);
}

TEST(Entity, NthCountsFromTheFirstNode)
{
    struct Entity *album = entityNewAlbum();
    EXPECT_EQ(entityNth(&album->photos, 0), nullptr);
    struct Entity *photos[3];
    for (struct Entity *&p : photos) {
        p = entityNewPhoto();
        entityAttach(album, p);
    }
    EXPECT_EQ(entityNth(&album->photos, 0), photos[0]);
    EXPECT_EQ(entityNth(&album->photos, 2), photos[2]);
    // With three photos the valid indexes are 0 to 2. The index just past the end, a negative one
    // and a null list all give null, so callers can walk a list by index until null comes back.
    EXPECT_EQ(entityNth(&album->photos, 3), nullptr);
    EXPECT_EQ(entityNth(&album->photos, -1), nullptr);
    EXPECT_EQ(entityNth(nullptr, 0), nullptr);
    entityFree(album);
}

TEST(Entity, ListToArrayTakesTheNodesOff)
{
    struct Entity *album = entityNewAlbum();
    struct Entity *photos[3];
    for (struct Entity *&p : photos) {
        p = entityNewPhoto();
        entityAttach(album, p);
    }
    // Any pointer that is not null marks the photo as shown; the address of the local array merely
    // serves as one.
    photos[1]->object = (APTR)photos; // shown by some object: stays
    // TRUE leaves out the entities whose object is set. Photos 0 and 2 move into the array, which
    // ends with a null entry, and photo 1 stays behind as the only node in the list.
    struct Entity **array = entityListToArray(&album->photos, TRUE);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], photos[0]);
    EXPECT_EQ(array[1], photos[2]);
    EXPECT_EQ(array[2], nullptr);
    EXPECT_EQ(photos[0]->attached, 0);
    EXPECT_EQ(entityNth(&album->photos, 0), photos[1]);
    EXPECT_EQ(entityNth(&album->photos, 1), nullptr);
    // Nodes taken off the list belong to the caller, and so does the array. The entities go
    // through entityFree and the array through free.
    entityFree(array[0]);
    entityFree(array[1]);
    free(array);

    // With FALSE the object pointer no longer matters, so the photo that stayed behind comes off
    // too and the list ends up empty.
    array = entityListToArray(&album->photos, FALSE);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], photos[1]);
    EXPECT_EQ(array[1], nullptr);
    EXPECT_TRUE(IsMinListEmpty(&album->photos));
    entityFree(array[0]);
    free(array);
    // The conversion is handed only the list and not the album, so the test brings the album's
    // count into line with the empty list.
    album->photoCount = 0;
    entityFree(album);
}

TEST(Entity, PhotoFileDateIsReadOnceAndRetriedWhenMissing)
{
    TempDir dir;
    std::string path = dir.write("a.jpg", "x");
    // utimensat takes the access time first and the modification time second; both are set to the
    // same second so that the expected date is exact.
    struct timespec times[2] = {{1267956000, 0}, {1267956000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    struct Entity *photo = entityNewPhoto();
    entitySetAttr(photo, ENTITY_ATTR_LOCATION, dir.file("missing.jpg").c_str());
    // A missing file gives 0, and that 0 is not kept as an answer: as soon as the location names a
    // real file, the next call reads its date.
    EXPECT_EQ(entityPhotoFileDate(photo), 0);
    EXPECT_EQ(entityPhotoFileDate(photo), 0);

    entitySetAttr(photo, ENTITY_ATTR_LOCATION, path.c_str());
    EXPECT_EQ(entityPhotoFileDate(photo), 1267956000);
    // Cached: a later change of the file is not seen.
    struct timespec later[2] = {{1300000000, 0}, {1300000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(entityPhotoFileDate(photo), 1267956000);
    EXPECT_EQ(entityPhotoFileDate(nullptr), 0);
    entityFree(photo);
}

TEST(Entity, SignatureHashesLocationAndFileDateOnce)
{
    TempDir dir;
    std::string path = dir.write("a.jpg", "x");
    struct timespec times[2] = {{1267956000, 0}, {1267956000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct Entity *photo = entityNewPhoto();
    entitySetAttr(photo, ENTITY_ATTR_LOCATION, path.c_str());
    // The signature is a hash of the path that ignores case, with the file date as the second
    // argument. The cast keeps the 32 bits and only reads them as signed.
    LONG expected = (LONG)HashStringNoCaseByte(path.c_str(), 1267956000u);
    EXPECT_EQ(entityPhotoSignature(photo), expected);
    EXPECT_EQ(photo->signature, expected);
    // Nobody asked for the date in this test, so working out the signature must have read and
    // stored it on the way.
    EXPECT_EQ(photo->fileDate, 1267956000);
    // Cached: a new location does not change it.
    entitySetAttr(photo, ENTITY_ATTR_LOCATION, "/elsewhere.jpg");
    EXPECT_EQ(entityPhotoSignature(photo), expected);
    EXPECT_EQ(entityPhotoSignature(nullptr), 0);
    entityFree(photo);
}

TEST(Entity, ExifTimeCountsTheCameraTimeAsUtc)
{
    // Exif text carries no time zone, so it is counted as UTC. For 2010:03:07 10:00:00 that is
    // 14675 days of 86400 seconds plus 36000 seconds, 1267956000. A result of 0 is ambiguous: it
    // stands for the first second of 1970 and also for text that is incomplete or unreadable, such
    // as a time without seconds.
    struct Case {
        const char *text;
        LONG seconds;
    } cases[] = {
        {"2010:03:07 10:00:00", 1267956000},
        {"1970:01:01 00:00:00", 0},
        {"2000:02:29 23:59:59", 951868799},         // a leap day of a year divisible by 400
        {"2100:03:01 00:00:00", (LONG)4107542400u}, // 2100 is no leap year; wraps in 32 bits
        {"2010:03:07", 0},
        {"", 0},
        {"garbage", 0},
        {"2010:03:07 10:00", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(serviceParseExifTime(c.text), c.seconds) << c.text;
    EXPECT_EQ(serviceParseExifTime(nullptr), 0);
}

} // namespace
