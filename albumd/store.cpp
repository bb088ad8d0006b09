// Albums and photos on disk (the layout is in albumd.h), mirrored in memory.
#include "albumd/albumd.h"
#include "albumd/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace albumd {

namespace fs = std::filesystem;

namespace {

// Records are "key=value" lines; bytes that would break a line are written as %XX.
std::string escapeValue(std::string_view s)
{
    // Escaping the percent sign itself keeps decoding unambiguous: a title of 50% is stored as
    // 50%25, and a newline can't end the record line early.
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char byte = static_cast<char>(c);
            out += "%" + hexEncode(std::string_view(&byte, 1));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string unescapeValue(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // The bound makes sure both digits exist before they are read. A percent sign that isn't
        // followed by two hex digits is kept as it stands, so 50% at the end of a value comes back
        // unchanged.
        int hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
        if (s[i] == '%' && hi >= 0 && lo >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

using Record = std::map<std::string, std::string>;

std::string formatRecord(const Record &record)
{
    std::string out;
    // Keys go out unescaped, so they must hold no equals sign or line break; the fixed names in
    // albumRecord and photoRecord meet that.
    for (const auto &field : record)
        out += field.first + "=" + escapeValue(field.second) + "\n";
    return out;
}

bool readRecord(const std::string &path, Record &record)
{
    record.clear();
    std::string text;
    if (!readWholeFile(path, text))
        return false;
    for (std::string_view line : splitLines(text)) {
        // The split is at the first equals sign, so a value may contain more of them: title=a=b
        // gives the value a=b. A line without one fails the whole record, and a repeated key keeps
        // its last value.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return false;
        record[std::string(line.substr(0, eq))] = unescapeValue(line.substr(eq + 1));
    }
    return true;
}

// Parses an optional minus sign followed by decimal digits. A missing key, an empty value, a lone
// minus or a stray character gives false and leaves out untouched, so callers must check the
// result before using the number.
bool toNumber(const Record &record, const char *key, int64_t &out)
{
    auto it = record.find(key);
    if (it == record.end() || it->second.empty() || it->second.size() > 19)
        return false;
    size_t i = 0;
    bool negative = it->second[0] == '-';
    if (negative)
        i = 1;
    if (i == it->second.size())
        return false;
    int64_t v = 0;
    for (; i < it->second.size(); i++) {
        char c = it->second[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return true;
}

// A missing key reads as an empty string, so callers that require a field test for emptiness. The
// reference points into the record or at the static string, and must not outlive the record.
const std::string &text(const Record &record, const char *key)
{
    static const std::string empty;
    auto it = record.find(key);
    return it == record.end() ? empty : it->second;
}

// The extension is part of the picture's path on disk and isn't stored in the record. Loading,
// uploading and reading all derive it here, so changing a mapping would make existing pictures of
// that type impossible to find. Types other than PNG and GIF get .jpg.
const char *extensionOf(const std::string &mimeType)
{
    if (mimeType == "image/png")
        return ".png";
    if (mimeType == "image/gif")
        return ".gif";
    return ".jpg";
}

bool isLeftover(const std::string &name)
{
    return name.rfind(".tmp-", 0) == 0;
}

// Borrows the router's own rules: a folder name counts as valid when it parses as the user part of
// a feed path. Loading applies this to user and album folders alike and skips those that fail.
bool validName(const std::string &name)
{
    return parseRoute("/data/feed/api/user/" + name).kind == RouteKind::UserFeed
        && name != "default";
}

// These keys must match the ones loadAlbum reads. The photo count and byte total are left out
// because finishAlbum works them out from the photos.
Record albumRecord(const Album &a)
{
    return Record {
        {"id", a.id},
        {"title", a.title},
        {"summary", a.summary},
        {"access", a.access},
        {"etag", a.etag},
        {"published", std::to_string(a.published)},
        {"updated", std::to_string(a.updated)},
        {"version", std::to_string(a.version)},
        {"seq", std::to_string(a.seq)},
    };
}

// An empty exiftime stands for a photo without one, which keeps it apart from a real time of 0.
// The album id isn't written; loading takes it from the album that holds the photo.
Record photoRecord(const Photo &p)
{
    return Record {
        {"id", p.id},
        {"title", p.title},
        {"summary", p.summary},
        {"type", p.mimeType},
        {"etag", p.etag},
        {"width", std::to_string(p.width)},
        {"height", std::to_string(p.height)},
        {"size", std::to_string(p.size)},
        {"exiftime", p.hasExifTime ? std::to_string(p.exifTimeMs) : std::string()},
        {"published", std::to_string(p.published)},
        {"seq", std::to_string(p.seq)},
    };
}

// The result differs from the old etag, so a client still holding that one fails the match in
// updateAlbum. After eight unusable draws it gives an empty string, which callers must treat as a
// failure.
std::string freshEtag(const std::string &old)
{
    for (int attempt = 0; attempt < 8; attempt++) {
        std::string etag = randomEtag();
        if (!etag.empty() && etag != old)
            return etag;
    }
    return std::string();
}

// Sets the totals from scratch instead of adjusting them, so it can be run on any photo list,
// including an empty one.
void finishAlbum(Album &album, const std::vector<Photo> &photos)
{
    album.numPhotos = static_cast<uint32_t>(photos.size());
    album.bytesUsed = 0;
    for (const Photo &p : photos)
        album.bytesUsed += p.size;
}

// Moves a broken record out of the store's way, to the same place below DIR/set-aside, so that
// the service starts with the rest and nothing is lost; says so on standard error.
void setAside(const std::string &dir, const std::string &path, const std::string &what)
{
    std::error_code ec;
    fs::path relative = fs::path(path).lexically_relative(dir);
    fs::path target = fs::path(dir) / "set-aside" / relative;
    fs::create_directories(target.parent_path(), ec);
    fs::rename(path, target, ec);
    if (ec)
        fprintf(stderr, "albumd: ignoring the %s %s (cannot move it aside: %s)\n", what.c_str(),
            path.c_str(), ec.message().c_str());
    else
        fprintf(stderr, "albumd: set aside the %s %s in %s\n", what.c_str(), path.c_str(),
            target.string().c_str());
}

} // namespace

bool Store::open(const std::string &dir, std::string &error)
{
    // The lock is held for the whole load. loadUser and loadAlbum rely on it and take no lock
    // themselves, since std::mutex can't be locked twice by one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    dir_ = dir;
    users_.clear();
    // Starts at the lowest number; loadAlbum raises it past each album it finds.
    nextSeq_ = 1;
    if (!makeFolders(dir_ + "/users")) {
        error = "cannot make the data folder " + dir_;
        return false;
    }
    std::error_code ec;
    for (const auto &user : fs::directory_iterator(dir_ + "/users", ec)) {
        std::string name = user.path().filename().string();
        if (!user.is_directory() || !validName(name))
            continue;
        if (!loadUser(name, error))
            return false;
    }
    // When the folder can't be opened, the iterator starts at its end and the loop body doesn't
    // run, so the failure has to be picked up here.
    if (ec) {
        error = "cannot read the data folder " + dir_;
        return false;
    }
    return true;
}

bool Store::loadUser(const std::string &userId, std::string &error)
{
    std::error_code ec;
    std::string albums = dir_ + "/users/" + userId + "/albums";
    if (!fs::exists(albums, ec))
        return true;
    for (const auto &entry : fs::directory_iterator(albums, ec)) {
        std::string name = entry.path().filename().string();
        if (isLeftover(name)) {
            fs::remove_all(entry.path(), ec);
            continue;
        }
        if (entry.is_directory() && validName(name))
            loadAlbum(userId, entry.path().string());
    }
    if (ec) {
        error = "cannot read " + albums;
        return false;
    }
    return true;
}

void Store::loadAlbum(const std::string &userId, const std::string &folder)
{
    Record record;
    // A folder without its record is an album whose creation did not finish.
    if (!readRecord(folder + "/album.meta", record))
        return;
    AlbumRecord entry;
    Album &a = entry.album;
    int64_t published, updated, version, seq;
    a.id = text(record, "id");
    a.title = text(record, "title");
    a.summary = text(record, "summary");
    a.access = text(record, "access");
    a.etag = text(record, "etag");
    if (a.id != fs::path(folder).filename().string() || a.etag.empty()
        || !toNumber(record, "published", published) || !toNumber(record, "updated", updated)
        || !toNumber(record, "version", version) || !toNumber(record, "seq", seq)) {
        setAside(dir_, folder, "album with a broken record");
        return;
    }
    a.published = published;
    a.updated = updated;
    a.version = static_cast<uint64_t>(version);
    a.seq = static_cast<uint64_t>(seq);
    nextSeq_ = std::max(nextSeq_, a.seq + 1);

    std::error_code ec;
    std::string photos = folder + "/photos";
    std::vector<std::string> names;
    for (const auto &file : fs::directory_iterator(photos, ec))
        names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = photos + "/" + name;
        if (isLeftover(name)) {
            fs::remove(path, ec);
            continue;
        }
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".meta") != 0)
            continue;
        Record pr;
        Photo p;
        int64_t width, height, size, pub, pseq, exif = 0;
        bool ok = readRecord(path, pr) && toNumber(pr, "width", width)
            && toNumber(pr, "height", height) && toNumber(pr, "size", size)
            && toNumber(pr, "published", pub) && toNumber(pr, "seq", pseq);
        if (ok) {
            p.id = text(pr, "id");
            p.albumId = a.id;
            p.title = text(pr, "title");
            p.summary = text(pr, "summary");
            p.mimeType = text(pr, "type");
            p.etag = text(pr, "etag");
            p.width = static_cast<uint32_t>(width);
            p.height = static_cast<uint32_t>(height);
            p.size = static_cast<uint64_t>(size);
            p.hasExifTime = !text(pr, "exiftime").empty() && toNumber(pr, "exiftime", exif);
            p.exifTimeMs = exif;
            p.published = pub;
            p.seq = static_cast<uint64_t>(pseq);
            ok = photoBase(userId, p) + ".meta" == path;
        }
        std::string data = ok ? photoBase(userId, p) + extensionOf(p.mimeType) : std::string();
        if (!ok || fs::file_size(data, ec) != p.size || ec) {
            // The record and whatever picture shares its name.
            std::string stem = name.substr(0, name.size() - 5);
            for (const std::string &other : names) {
                if (other != name && other.compare(0, stem.size() + 1, stem + ".") == 0)
                    setAside(dir_, photos + "/" + other, "picture of a broken photo record");
            }
            setAside(dir_, path, "broken photo record");
            ec.clear();
            continue;
        }
        entry.photos.push_back(std::move(p));
    }
    // A picture without its record is an upload that did not finish.
    for (const std::string &name : names) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".meta") == 0)
            continue;
        if (!fs::exists(photos + "/" + name.substr(0, dot) + ".meta", ec))
            fs::remove(photos + "/" + name, ec);
    }
    finishAlbum(a, entry.photos);
    users_[userId][a.id] = std::move(entry);
    return;
}

std::string Store::albumDir(const std::string &userId, const std::string &albumId) const
{
    return dir_ + "/users/" + userId + "/albums/" + albumId;
}

// Gives the path without an extension, shared by the picture and its record. A seq of 7 and an id
// of 123 end in /photos/000007-123. The buffer has room for the 20 digits of the largest 64-bit
// number.
std::string Store::photoBase(const std::string &userId, const Photo &photo) const
{
    char seq[24];
    snprintf(seq, sizeof seq, "%06llu", static_cast<unsigned long long>(photo.seq));
    return albumDir(userId, photo.albumId) + "/photos/" + seq + "-" + photo.id;
}

bool Store::writeAlbum(const std::string &userId, const Album &album) const
{
    return writeFileAtomically(
        albumDir(userId, album.id) + "/album.meta", formatRecord(albumRecord(album)));
}

// The caller must hold mutex_ and use the pointer only while holding it, because it points into
// users_. An unknown user or album gives null, and looking one up doesn't create an entry.
Store::AlbumRecord *Store::find(const std::string &userId, const std::string &albumId)
{
    auto user = users_.find(userId);
    if (user == users_.end())
        return nullptr;
    auto album = user->second.find(albumId);
    return album == user->second.end() ? nullptr : &album->second;
}

const Store::AlbumRecord *Store::find(const std::string &userId, const std::string &albumId) const
{
    // Casting away const is harmless here because the other overload changes nothing.
    return const_cast<Store *>(this)->find(userId, albumId);
}

std::vector<Album> Store::albums(const std::string &userId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Album> out;
    auto user = users_.find(userId);
    if (user != users_.end()) {
        for (const auto &entry : user->second)
            out.push_back(entry.second.album);
    }
    // Puts the albums in order of creation instead of the order of the container.
    std::sort(out.begin(), out.end(), [](const Album &a, const Album &b) { return a.seq < b.seq; });
    return out;
}

bool Store::album(const std::string &userId, const std::string &albumId, Album &out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const AlbumRecord *record = find(userId, albumId);
    if (record)
        out = record->album;
    return record != nullptr;
}

Store::Result Store::createAlbum(const std::string &userId, const std::string &title,
    const std::string &summary, const std::string &access, Album &out, uint32_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto user = users_.find(userId);
    if (user != users_.end() && user->second.size() >= limit)
        return Result::LimitReached;
    Album a;
    for (int attempt = 0; attempt < 8 && a.id.empty(); attempt++) {
        a.id = randomDecimal(19);
        if (find(userId, a.id))
            a.id.clear();
    }
    a.etag = freshEtag(std::string());
    if (a.id.empty() || a.etag.empty())
        return Result::IoError;
    a.title = title;
    a.summary = summary;
    a.access = access;
    a.published = a.updated = nowMs();
    a.version = 1;
    a.seq = nextSeq_;
    std::string folder = albumDir(userId, a.id);
    if (!makeFolders(folder + "/photos") || !writeAlbum(userId, a)) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        return Result::IoError;
    }
    nextSeq_++;
    users_[userId][a.id].album = a;
    out = a;
    return Result::Ok;
}

Store::Result Store::updateAlbum(const std::string &userId, const std::string &albumId,
    const Preconditions &given, const AtomEntry &changes, Album &out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AlbumRecord *record = find(userId, albumId);
    if (!record)
        return Result::NotFound;
    Album a = record->album;
    bool accepted;
    if (given.ifMatch || given.ifNoneMatch) {
        // Both headers must hold when both are sent (RFC 7232, section 6).
        accepted = (!given.ifMatch || ifMatchAccepts(*given.ifMatch, a.etag))
            && (!given.ifNoneMatch || !ifNoneMatchNames(*given.ifNoneMatch, a.etag));
    } else {
        accepted = given.entryEtag && equalConstantTime(*given.entryEtag, a.etag);
    }
    if (!accepted) {
        out = a;
        return Result::Mismatch;
    }
    if (changes.hasTitle)
        a.title = changes.title;
    if (changes.hasSummary)
        a.summary = changes.summary;
    if (changes.hasAccess)
        a.access = changes.access;
    a.etag = freshEtag(a.etag);
    if (a.etag.empty())
        return Result::IoError;
    a.version++;
    a.updated = nowMs();
    if (!writeAlbum(userId, a))
        return Result::IoError;
    record->album = a;
    out = a;
    return Result::Ok;
}

Store::Result Store::addPhoto(const std::string &userId, const std::string &albumId,
    const std::string &title, const std::string &summary, const ImageInfo &info,
    std::string_view bytes, uint32_t limit, Photo &out, Album &albumOut)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AlbumRecord *record = find(userId, albumId);
    if (!record)
        return Result::NotFound;
    // The limit is compared before adding: with a limit of 3, an album holding 3 photos refuses
    // the next.
    if (record->photos.size() >= limit)
        return Result::LimitReached;
    Photo p;
    for (int attempt = 0; attempt < 8 && p.id.empty(); attempt++) {
        p.id = randomDecimal(19);
        // Photo ids are checked for duplicates within this album alone. A match clears the id and
        // the outer loop draws another.
        for (const Photo &other : record->photos) {
            if (other.id == p.id)
                p.id.clear();
        }
    }
    p.etag = freshEtag(std::string());
    if (p.id.empty() || p.etag.empty())
        return Result::IoError;
    p.albumId = albumId;
    p.title = title;
    p.summary = summary;
    p.mimeType = info.mimeType;
    p.width = info.width;
    p.height = info.height;
    p.size = bytes.size();
    p.hasExifTime = info.hasExifTime;
    p.exifTimeMs = info.exifTimeMs;
    p.published = nowMs();
    // Photo numbers run per album, apart from nextSeq_: the first is 1, and after a last photo
    // with seq 4 comes 5.
    p.seq = record->photos.empty() ? 1 : record->photos.back().seq + 1;

    Album a = record->album;
    a.etag = freshEtag(a.etag);
    a.version++;
    a.updated = p.published;
    // The new list is built beside the old one so the totals can be worked out and written before
    // memory changes.
    std::vector<Photo> photos = record->photos;
    photos.push_back(p);
    finishAlbum(a, photos);

    // The picture first, then its record, then the album: each step is undone when a later one
    // fails, so a refused or failed upload leaves nothing behind.
    std::string base = photoBase(userId, p);
    std::string data = base + extensionOf(p.mimeType);
    // An empty etag is tested first, so that failure happens before any file exists.
    bool ok = !a.etag.empty() && writeFileAtomically(data, bytes);
    bool haveData = ok;
    ok = ok && writeFileAtomically(base + ".meta", formatRecord(photoRecord(p)));
    bool haveMeta = ok;
    ok = ok && writeAlbum(userId, a);
    if (!ok) {
        if (haveMeta)
            unlink((base + ".meta").c_str());
        if (haveData)
            unlink(data.c_str());
        return Result::IoError;
    }
    // Memory follows once all three files are written, so readers don't see a photo whose upload
    // failed.
    record->album = a;
    record->photos = std::move(photos);
    out = p;
    albumOut = a;
    return Result::Ok;
}

std::vector<Photo> Store::photos(const std::string &userId, const std::string &albumId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const AlbumRecord *record = find(userId, albumId);
    return record ? record->photos : std::vector<Photo>();
}

bool Store::photo(const std::string &userId, const std::string &albumId, const std::string &photoId,
    Photo &out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const AlbumRecord *record = find(userId, albumId);
    if (!record)
        return false;
    for (const Photo &p : record->photos) {
        if (p.id == photoId) {
            out = p;
            return true;
        }
    }
    return false;
}

bool Store::photoBytes(const std::string &userId, const std::string &albumId,
    const std::string &photoId, std::string &bytes) const
{
    Photo p;
    // photo takes the lock itself, so it must be called before the lock below, not under it.
    if (!photo(userId, albumId, photoId, p))
        return false;
    std::string path;
    {
        // photoBase reads dir_, which open can change, so the path is built under the lock. The
        // file is read after releasing it, so a large picture doesn't hold up other calls.
        std::lock_guard<std::mutex> lock(mutex_);
        path = photoBase(userId, p) + extensionOf(p.mimeType);
    }
    // A file whose length differs from the recorded size counts as a failure, though bytes may
    // already have been filled.
    return readWholeFile(path, bytes) && bytes.size() == p.size;
}

} // namespace albumd
