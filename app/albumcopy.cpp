#include "app/albumcopy.h"

#include <cstdlib>
#include <cstring>

#include "service/service.h"
#include "views/listcycle.h"

namespace {

// A heap copy of text; true when it was NULL or copied.
bool copyText(STRPTR *to, CONST_STRPTR text)
{
    *to = text ? strdup(text) : nullptr;
    return !text || *to;
}

// Moves a heap text from one field to another, freeing what the target held.
void moveText(STRPTR *to, STRPTR *from)
{
    if (!*from)
        return;
    free(*to);
    *to = *from;
    *from = nullptr;
}

} // namespace

struct Entity *albumCopyForUpdate(struct Entity *album)
{
    if (!album)
        return nullptr;
    struct Entity *copy = entityNewAlbum();
    if (!copy)
        return nullptr;
    bool ok = copyText(&copy->name, album->name) && copyText(&copy->comment, album->comment)
        && copyText(&copy->node.ln_Name, album->node.ln_Name)
        && copyText(&copy->albumId, album->albumId) && copyText(&copy->selfLink, album->selfLink)
        && copyText(&copy->editLink, album->editLink)
        && copyText(&copy->published, album->published);
    if (!ok) {
        entityFree(copy);
        return nullptr;
    }
    copy->isPrivate = album->isPrivate;
    return copy;
}

void albumApplyUpdate(struct Entity *album, struct Entity *copy, Object *albumCycle)
{
    if (!album || !copy)
        return;
    moveText(&album->name, &copy->name);
    moveText(&album->comment, &copy->comment);
    album->isPrivate = copy->isPrivate;
    STRPTR oldLabel = album->node.ln_Name;
    if (copy->node.ln_Name) {
        album->node.ln_Name = copy->node.ln_Name;
        copy->node.ln_Name = nullptr;
    }
    if (albumCycle)
        DoMethod(albumCycle, MUIM_Listcycle_Rebuild);
    // The cycle shows the new label now; the old one may go.
    if (oldLabel != album->node.ln_Name)
        free(oldLabel);
}
