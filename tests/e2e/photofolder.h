// Folders of photos as a user has them, made at test time with the reference tools (netpbm,
// cjpeg, exiftool, heif-enc, cwebp): JPEGs from several cameras with Exif and Exif thumbnails,
// other picture formats, and the files that are no pictures at all.
#pragma once

#include <string>
#include <vector>

enum class FileRole {
    CameraJpeg,   // a JPEG with Make, Model, DateTimeOriginal and an Exif thumbnail
    PlainJpeg,    // a JPEG without Exif
    OtherPicture, // PNG (with alpha), GIF, TIFF, WebP, HEIC
    NoPicture,    // a text file, a broken JPEG, an empty file
    Folder        // a sub-folder
};

struct FolderFile {
    std::string name; // file name, UTF-8
    FileRole role = FileRole::CameraJpeg;
    int width = 0, height = 0;                 // of the picture; 0 for no picture
    std::string make, model, dateTimeOriginal; // "YYYY:MM:DD HH:MM:SS" for camera JPEGs
};

// The 30 entries of the mixed folder, in name order (the browser's default order, folders among
// them by name).
const std::vector<FolderFile> &mixedFolderFiles();

// Writes the mixed folder's files into dir (which exists); false when a tool failed (why goes
// to standard error).
bool makeMixedFolder(const std::string &dir);

// A camera JPEG of w x h with its Exif (make, model, time) and thumbnail; seed varies the
// pixels, so that no two files are alike.
bool makeCameraJpeg(const std::string &path, int w, int h, int seed, const std::string &make,
    const std::string &model, const std::string &dateTimeOriginal, int quality = 92);

// count camera JPEGs named "photo-0001.jpg" ... in dir, each w x h; the first `distinct` are
// made by the tools, the rest are copies of them with their own Exif time (fast for thousands).
bool makeNumberedPhotos(const std::string &dir, int count, int w, int h, int distinct);
// The name makeNumberedPhotos gives photo number i (1-based).
std::string numberedName(int i);
