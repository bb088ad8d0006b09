// Shared pieces of the photo grid tests: the view classes made once, photo tiles of made-up
// entities, containers of given children, and a thumbnail that records the drags it is asked
// to start.
#pragma once

#include <string>
#include <vector>

#include "platform/mui/mui.h"
#include "views/container.h"

struct Entity;

// Makes the image library, ThumbnailClass, PhotoClass, LayClass and PhotoContainerClass once.
void makeViewClasses();

struct TileSpec {
    std::string name;
    std::string location; // empty: none
    bool drawer;
    LONG fileDate;
    LONG exifDate;
};
// A photo tile owning a new entity of the spec, with a 80 x 60 picture box and no captions
// unless given.
Object *newTile(const TileSpec &spec, LONG captions = 0);
std::vector<Object *> newTiles(const std::vector<TileSpec> &specs, LONG captions = 0);
struct Entity *tileEntity(Object *tile);

// ThumbnailClass children of 80 x 60 (no entity).
std::vector<Object *> newThumbs(int count, LONG width = 80, LONG height = 60);

// A container of the children, with further tags, made of the class given (the container class
// when NULL).
Object *newContainer(const std::vector<Object *> &children, std::vector<struct TagItem> tags = {},
    struct IClass *cl = nullptr);
struct PhotoContainerData *containerOf(Object *container);
std::vector<Object *> childrenOf(Object *group);
// The selected state of every child, in list order, as a string of '1' and '0'.
std::string selection(Object *group);
// Sets each child's MUIA_Selected from such a string, quietly.
void setSelection(Object *group, const std::string &pattern);

// A ThumbnailClass that answers MUIM_DoDrag by recording it (and starts no drag).
struct DragSpy {
    int drags;
    LONG touchX, touchY;
    ULONG flags;
};
struct IClass *dragSpyClass();
Object *newDragSpy();
DragSpy *dragSpy(Object *obj);
