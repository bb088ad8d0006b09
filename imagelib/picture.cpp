// The Picture record that the loaders return, and the library's current format name.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imagelib/imagelib.h"
#include "platform/utility/utility.h"

namespace {

// Loaders in the GUI task, the loader subtasks and the network process set and copy the one
// current name; the lock guards nothing else.
std::mutex g_formatNameLock;
// Heap copy owned by this variable, or null until a name is set; SetFormatName swaps it and frees
// the one before.
STRPTR g_formatName = nullptr;

} // namespace

struct Picture *NewPicture(LONG width, LONG height, ULONG format)
{
    // Zeroed, so the string fields start null and FreePicture can free a record whose names were
    // never set.
    struct Picture *picture = (struct Picture *)calloc(1, sizeof(struct Picture));
    if (!picture)
        return nullptr;
    picture->image = NewImage(width, height, format, 0);
    if (!picture->image) {
        free(picture);
        return nullptr;
    }
    return picture;
}

struct Picture *NewPictureClear(LONG width, LONG height, ULONG format)
{
    struct Picture *picture = NewPicture(width, height, format);
    if (picture) {
        struct Image *image = picture->image;
        // The casts make the product size_t: 40000 x 40000 pixels of 4 bytes are 6,400,000,000
        // bytes, more than 32 bits hold.
        memset(
            image->data, 0, (size_t)image->width * (size_t)image->height * GetBytesPerPixel(image));
    }
    return picture;
}

struct Picture *NewPictureClearRaw8(LONG width, LONG height)
{
    return NewPictureClear(width, height, PIXFMT_RAW8);
}

struct Picture *NewPictureClearRGB(LONG width, LONG height)
{
    return NewPictureClear(width, height, PIXFMT_RGB24);
}

struct Picture *NewPictureClearARGB(LONG width, LONG height)
{
    return NewPictureClear(width, height, PIXFMT_ARGB32);
}

// On success the picture takes over the image, and FreePicture will free it; on null the image
// still belongs to the caller.
struct Picture *NewPictureFromImage(struct Image *image)
{
    struct Picture *picture = AllocPictureRecord();
    if (picture)
        picture->image = image;
    return picture;
}

struct Picture *AllocPictureRecord(void)
{
    return (struct Picture *)calloc(1, sizeof(struct Picture));
}

// The three strings go to free(), so whoever sets them must store malloc or strdup memory, not
// literals or pool blocks.
void FreePicture(struct Picture *picture)
{
    if (!picture)
        return;
    FreeImage(picture->image);
    free(picture->fileName);
    free(picture->auxString);
    free(picture->formatName);
    free(picture);
}

// The name is copied, so the caller keeps its own string; null clears the current name, which then
// reads as "".
void SetFormatName(CONST_STRPTR name)
{
    STRPTR copy = name ? strdup(name) : nullptr;
    if (copy && Stricmp(copy, "JFIF") == 0)
        strcpy(copy, "JPEG");
    STRPTR previous;
    {
        // Only the pointer swap needs the lock; copying the new name and freeing the old one
        // happen outside it.
        std::lock_guard<std::mutex> guard(g_formatNameLock);
        previous = g_formatName;
        g_formatName = copy;
    }
    free(previous);
}

CONST_STRPTR GetFormatName(void)
{
    std::lock_guard<std::mutex> guard(g_formatNameLock);
    return g_formatName ? g_formatName : "";
}

// Duplicates under the lock, so a SetFormatName in another task cannot free the string halfway
// through. The caller frees the result; with no name set it is an allocated empty string.
STRPTR CopyFormatName(void)
{
    std::lock_guard<std::mutex> guard(g_formatNameLock);
    return strdup(g_formatName ? g_formatName : "");
}
