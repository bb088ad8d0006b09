// An album's update made on a copy. The service's update rebuilds the album's label, the text
// that the album cycle shows without copying it; made on a copy, the label the gadget points at
// is replaced only when the GUI task puts the result back, and freed only after the gadget has
// let go of it.
#pragma once

#include "platform/mui/mui.h"

struct Entity;

// A new album entity with the album's name, comment, label, id, links, date and access, not
// attached; NULL for a NULL album or when memory runs out. Any task that may read the album.
struct Entity *albumCopyForUpdate(struct Entity *album);

// Puts what an update made of the copy (name, comment, label, access) into the album, rebuilds
// the cycle over the new label and only then frees the old one; the copy stays the caller's.
// NULL arguments do nothing (a NULL cycle is not rebuilt). GUI task.
void albumApplyUpdate(struct Entity *album, struct Entity *copy, Object *albumCycle);
