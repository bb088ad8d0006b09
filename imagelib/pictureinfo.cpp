// Picture information: type, group, date stamp, file size and pixel size of a file without its
// pixels; the type name alone; whether a file is a picture; removing a file.
#include <cstdlib>
#include <cstring>

#include "imagelib/internal.h"
#include "platform/datatypes/datatypes.h"
#include "platform/dos/dos.h"
#include "platform/reggae/reggae.h"
#include "platform/utility/utility.h"

namespace {

// The datatypes call JPEG files "JFIF"; the library calls them "JPEG".
void renameJfif(STRPTR name)
{
    // Both names have four letters, so the replacement fits the buffer in place.
    if (name && Stricmp(name, "JFIF") == 0)
        strcpy(name, "JPEG");
}

// Width and height through the readers in their order; false when none found them.
bool findSize(CONST_STRPTR path, Object *reggae, struct PictureInfo *info)
{
    // The short circuit keeps the order: the JPEG reader runs only when the PNG reader fails, and
    // a datatype object is built only when both do.
    if (ReadPngSize(path, &info->width, &info->height)
        || ReadJpegSize(path, &info->width, &info->height))
        return true;
    if (Object *obj = NewPictureDatatypeObject(path)) {
        IPTR header = 0;
        // The header belongs to the object, so its fields must be copied out before
        // DisposeDTObject.
        bool found = GetDTAttrs(obj, PDTA_BitMapHeader, &header) == 1 && header;
        if (found) {
            info->width = (LONG)((const struct BitMapHeader *)header)->bmh_Width;
            info->height = (LONG)((const struct BitMapHeader *)header)->bmh_Height;
        }
        DisposeDTObject(obj);
        if (found)
            return true;
    }
    // Null whenever the datatypes already named the type, so for those files the search ends here.
    if (!reggae)
        return false;
    IPTR width = 0, height = 0;
    DoMethod(reggae, MMM_GetPort, 0, MMA_Video_Width, &width);
    DoMethod(reggae, MMM_GetPort, 0, MMA_Video_Height, &height);
    info->width = (LONG)width;
    info->height = (LONG)height;
    return true;
}

// The type from Reggae: the object is kept for the size when Reggae recognised the file.
Object *typeFromReggae(CONST_STRPTR path, struct PictureInfo *info)
{
    Object *obj = NewReggaePictureObject(path);
    if (!obj)
        return nullptr;
    IPTR recognised = 0;
    GetAttr(MMA_Recognised, obj, &recognised);
    if (!recognised) {
        DisposeObject(obj);
        return nullptr;
    }
    // Set before the name is asked for: a recognised file without a format name still gets the
    // picture group, and GetPictureInfo then names it "Unknown".
    info->groupId = GID_PICTURE;
    IPTR name = 0;
    // Duplicated because the record outlives the object, which is disposed of before
    // GetPictureInfo returns.
    if (DoMethod(obj, MMM_GetPort, 0, MMA_FormatName, &name) && name)
        info->typeName = strdup((CONST_STRPTR)name);
    return obj;
}

} // namespace

// Tries the datatypes first if the flags ask for them, then Reggae, and falls back to the name
// "Unknown", so an unrecognised file still yields a record. Null means the file could not be
// locked or memory ran out. The caller releases the record with FreePictureInfo.
struct PictureInfo *GetPictureInfo(CONST_STRPTR path, ULONG flags)
{
    struct PictureInfo *info = (struct PictureInfo *)calloc(1, sizeof(struct PictureInfo));
    if (!info)
        return nullptr;
    // Held until after Examine, since both the type lookup and the date and size query work on
    // this lock.
    BPTR lock = path ? Lock(path, SHARED_LOCK) : 0;
    if (!lock) {
        free(info);
        return nullptr;
    }
    struct DataType *dataType = nullptr;
    if (flags & PICINFO_USE_DATATYPES) {
        dataType = ObtainDataTypeA(DTST_FILE, (APTR)lock, nullptr);
        if (dataType) {
            info->typeName = strdup(dataType->dtn_Header->dth_Name);
            renameJfif(info->typeName);
            info->groupId = dataType->dtn_Header->dth_GroupID;
            ReleaseDataType(dataType);
        }
    }
    Object *reggae = nullptr;
    // The datatype has been released by now; the pointer serves only as a flag that the type was
    // found.
    if (!dataType)
        reggae = typeFromReggae(path, info);
    if (!info->typeName)
        info->typeName = strdup("Unknown");
    // A null name here means strdup failed. The size and Examine steps are then skipped, but the
    // object and the lock are still released before the record is freed.
    if (info->typeName && (flags & PICINFO_GET_SIZE))
        findSize(path, reggae, info);
    if (reggae)
        DisposeObject(reggae);
    struct FileInfoBlock fib;
    if (info->typeName && Examine(lock, &fib)) {
        info->days = fib.fib_Date.ds_Days;
        info->minute = fib.fib_Date.ds_Minute;
        info->tick = fib.fib_Date.ds_Tick;
        info->fileSize = (ULONG)fib.fib_Size;
    }
    UnLock(lock);
    if (!info->typeName) {
        free(info);
        return nullptr;
    }
    return info;
}

void FreePictureInfo(struct PictureInfo *info)
{
    if (!info)
        return;
    free(info->typeName);
    free(info);
}

// Writes the type name without a length check, so the buffer must hold the longest datatype name
// and its terminator. Returns 0, with the buffer untouched, when the path is null or cannot be
// locked; an unknown type still returns 1.
LONG GetPictureTypeName(CONST_STRPTR path, STRPTR buffer)
{
    BPTR lock = path ? Lock(path, SHARED_LOCK) : 0;
    if (!lock)
        return 0;
    struct DataType *dataType = ObtainDataTypeA(DTST_FILE, (APTR)lock, nullptr);
    strcpy(buffer, dataType ? dataType->dtn_Header->dth_Name : "Unknown");
    renameJfif(buffer);
    ReleaseDataType(dataType);
    UnLock(lock);
    return 1;
}

LONG IsPictureFile(CONST_STRPTR path)
{
    if (!path)
        return 0;
    bool picture = false;
    if (BPTR lock = Lock(path, SHARED_LOCK)) {
        // The group tag narrows the lookup to picture types, and the group is compared again on
        // the result.
        struct DataType *dataType = ObtainDataType(DTST_FILE, (APTR)lock, DTA_GroupID, GID_PICTURE);
        picture = dataType && dataType->dtn_Header->dth_GroupID == GID_PICTURE;
        ReleaseDataType(dataType);
        UnLock(lock);
        // Reggae is asked only when the datatypes did not claim the file, which saves building an
        // object for the others.
        if (!picture) {
            Object *obj = NewReggaePictureObject(path);
            picture = obj != nullptr;
            DisposeObject(obj);
        }
    }
    // Outside the lock block, so a path with one of these suffixes counts as a picture even when
    // the file cannot be locked.
    return picture || HasSuffix(path, ".ras") || HasSuffix(path, ".ras32")
        || HasSuffix(path, ".ras24");
}

LONG RemoveFile(CONST_STRPTR path)
{
    return DeleteFile(path);
}
