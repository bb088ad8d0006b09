// Writing the service's Atom documents. Feeds are indented with tabs like the recorded feeds;
// single entries are one line, like the recorded creation reply.
#include "albumd/atom.h"

#include <openssl/sha.h>

namespace albumd {

namespace {

const char *const kXmlDecl = "<?xml version='1.0' encoding='UTF-8'?>";
const char *const kAtomType = "application/atom+xml";

// Element output with optional line breaks and tab indentation.
struct Writer {
    std::string out;
    // Set for feeds only. Single entries leave it false, so line() adds no breaks and the whole
    // document stays on one line.
    bool pretty = false;
    // Set by the feed builders themselves, 1 for the feed's children and 2 for an entry's; line()
    // only reads it.
    int depth = 0;

    // The break goes in front of the text, not after it, so the first call also separates the XML
    // declaration from the root element. The text is appended as it is: callers must escape any
    // value they put into it.
    void line(const std::string &s)
    {
        if (pretty) {
            out.push_back('\n');
            out.append(static_cast<size_t>(depth), '\t');
        }
        out += s;
    }
    // Escapes the text but not the name, so names must be constants. Empty text gives a
    // self-closing element, which is how the location and subtitle elements are written.
    void element(const char *name, const std::string &text)
    {
        if (text.empty())
            line(std::string("<") + name + "/>");
        else
            line(std::string("<") + name + ">" + xmlEscapeText(text) + "</" + name + ">");
    }
    // Only the href is escaped; rel and type go in unchanged and must be constants without single
    // quotes.
    void link(const char *rel, const char *type, const std::string &href)
    {
        line(std::string("<link rel='") + rel + "' type='" + type + "' href='" + xmlEscapeAttr(href)
            + "'/>");
    }
};

std::string category(const char *kind)
{
    return std::string("<category scheme='") + kKindScheme + "' term='" + kGphotoNs + "#" + kind
        + "'/>";
}

std::string etagAttr(const std::string &etag)
{
    // The tag carries its own double quotes, so the attribute is delimited with single quotes.
    return "gd:etag='" + xmlEscapeAttr(etag) + "'";
}

// gphoto:name is the title's letters and digits, as the service makes it.
std::string albumName(const std::string &title)
{
    std::string out;
    for (char c : title) {
        // Plain ASCII ranges, independent of the locale: "Trip 2012!" becomes "Trip2012", and a
        // title without any such character falls back to "Album".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out.push_back(c);
    }
    return out.empty() ? "Album" : out;
}

std::string author(const FeedContext &ctx)
{
    return "<author><name>" + xmlEscapeText(ctx.nickname) + "</name><uri>"
        + xmlEscapeText(ctx.base + "/" + ctx.userId) + "</uri></author>";
}

std::string userPath(const FeedContext &ctx)
{
    // Used for the links and the media address, which contain "/api"; the Atom ids are built
    // separately as ".../data/entry/user/..." without it, so an entry's id is not the address it
    // is fetched from.
    return "/api/user/" + ctx.userId;
}

std::string albumFeedUrl(const FeedContext &ctx, const Album &album)
{
    return ctx.base + "/data/feed" + userPath(ctx) + "/albumid/" + album.id;
}

std::string photoMediaUrl(const FeedContext &ctx, const Photo &photo)
{
    return ctx.base + "/data/media" + userPath(ctx) + "/albumid/" + photo.albumId + "/photoid/"
        + photo.id;
}

// The elements every entry begins with, up to its summary.
void entryHead(Writer &w, const std::string &id, int64_t published, int64_t updated, bool edited,
    const char *kind, const std::string &title, const std::string &summary)
{
    w.element("id", id);
    w.element("published", isoTime(published));
    w.element("updated", isoTime(updated));
    // The app prefix is declared only by the single-entry documents, so edited may be true only
    // where namespaces() was called with app set.
    if (edited)
        w.element("app:edited", isoTime(updated));
    w.line(category(kind));
    w.element("title", title);
    w.element("summary", summary);
}

void albumChildren(Writer &w, const FeedContext &ctx, const Album &a, bool edited)
{
    entryHead(w, ctx.base + "/data/entry/user/" + ctx.userId + "/albumid/" + a.id, a.published,
        a.updated, edited, "album", a.title, a.summary);
    w.element("rights", a.access);
    w.link("http://schemas.google.com/g/2005#feed", kAtomType, albumFeedUrl(ctx, a));
    w.link("self", kAtomType, albumEntryUrl(ctx, a));
    w.link("edit", kAtomType, albumEntryUrl(ctx, a));
    w.line(author(ctx));
    w.element("gphoto:id", a.id);
    w.element("gphoto:name", albumName(a.title));
    w.element("gphoto:location", "");
    w.element("gphoto:access", a.access);
    w.element("gphoto:timestamp", std::to_string(a.published));
    w.element("gphoto:numphotos", std::to_string(a.numPhotos));
    // The test keeps the unsigned subtraction from wrapping when an album holds more photos than
    // the limit: with a limit of 1000, 3 photos leave 997 and 1200 leave 0.
    uint32_t remaining = a.numPhotos < ctx.photoLimit ? ctx.photoLimit - a.numPhotos : 0;
    w.element("gphoto:numphotosremaining", std::to_string(remaining));
    w.element("gphoto:bytesUsed", std::to_string(a.bytesUsed));
    w.element("gphoto:user", ctx.userId);
    w.element("gphoto:nickname", ctx.nickname);
    // Built by hand and passed to line(), so each value is escaped here; the group stays on one
    // line in feeds too.
    w.line("<media:group><media:credit>" + xmlEscapeText(ctx.nickname)
        + "</media:credit><media:description type='plain'>" + xmlEscapeText(a.summary)
        + "</media:description><media:keywords/><media:title type='plain'>" + xmlEscapeText(a.title)
        + "</media:title></media:group>");
}

void photoChildren(Writer &w, const FeedContext &ctx, const Album &a, const Photo &p, bool edited)
{
    std::string media = photoMediaUrl(ctx, p);
    // The time the picture was taken, in milliseconds, or the upload time when the picture carried
    // no Exif time.
    int64_t timestamp = p.hasExifTime ? p.exifTimeMs : p.published;
    // A photo has no separate time of change, so its upload time serves as both published and
    // updated.
    entryHead(w,
        ctx.base + "/data/entry/user/" + ctx.userId + "/albumid/" + a.id + "/photoid/" + p.id,
        p.published, p.published, edited, "photo", p.title, p.summary);
    w.line(
        "<content type='" + xmlEscapeAttr(p.mimeType) + "' src='" + xmlEscapeAttr(media) + "'/>");
    w.link("self", kAtomType, photoEntryUrl(ctx, p));
    w.line(author(ctx));
    w.element("gphoto:id", p.id);
    w.element("gphoto:albumid", a.id);
    w.element("gphoto:access", a.access);
    w.element("gphoto:width", std::to_string(p.width));
    w.element("gphoto:height", std::to_string(p.height));
    w.element("gphoto:size", std::to_string(p.size));
    w.element("gphoto:timestamp", std::to_string(timestamp));
    // The exif prefix must be declared by the root, so both callers of photoChildren pass exif as
    // true to namespaces().
    if (p.hasExifTime)
        w.line(
            "<exif:tags><exif:time>" + std::to_string(p.exifTimeMs) + "</exif:time></exif:tags>");
    w.line("<media:group><media:content url='" + xmlEscapeAttr(media) + "' height='"
        + std::to_string(p.height) + "' width='" + std::to_string(p.width) + "' type='"
        + xmlEscapeAttr(p.mimeType) + "' medium='image'/><media:credit>"
        + xmlEscapeText(ctx.nickname) + "</media:credit><media:description type='plain'>"
        + xmlEscapeText(p.summary) + "</media:description><media:keywords/>"
        + "<media:title type='plain'>" + xmlEscapeText(p.title) + "</media:title></media:group>");
    w.element("gphoto:albumtitle", a.title);
}

std::string shortDigest(const std::string &text)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(text.data()), text.size(), out);
    // Keeps the first 6 of the 32 digest bytes, which gives 12 hex digits.
    return hexEncode(std::string_view(reinterpret_cast<const char *>(out), 6));
}

std::string feedEnd(Writer &w)
{
    // Back to the left margin for the closing tag; since line() only breaks before its text, the
    // document's last line break is added separately.
    w.depth = 0;
    w.line("</feed>");
    w.out.push_back('\n');
    return w.out;
}

// The flags must cover each optional prefix the document uses, or the XML is not
// namespace-well-formed. The gd prefix is always declared because etagAttr puts gd:etag on every
// root.
std::string namespaces(bool app, bool exif, bool openSearch)
{
    std::string s = std::string("xmlns='") + kAtomNs + "'";
    if (app)
        s += std::string(" xmlns:app='") + kAppNs + "'";
    if (exif)
        s += std::string(" xmlns:exif='") + kExifNs + "'";
    s += std::string(" xmlns:gphoto='") + kGphotoNs + "' xmlns:media='" + kMediaNs + "'";
    if (openSearch)
        s += std::string(" xmlns:openSearch='") + kOpenSearchNs + "'";
    s += std::string(" xmlns:gd='") + kGdNs + "'";
    return s;
}

// Elements shared by both feeds. The total is the number of entries that follow, as the builders
// write out the whole list they are given and start at index 1.
void feedTail(Writer &w, const FeedContext &ctx, size_t total)
{
    w.line(author(ctx));
    w.line(
        "<generator version='1.00' uri='" + xmlEscapeAttr(ctx.base + "/") + "'>albumd</generator>");
    w.element("openSearch:totalResults", std::to_string(total));
    w.element("openSearch:startIndex", "1");
    w.element("openSearch:itemsPerPage", "1000");
}

} // namespace

std::string albumEntryUrl(const FeedContext &ctx, const Album &album)
{
    return ctx.base + "/data/entry" + userPath(ctx) + "/albumid/" + album.id;
}

std::string photoEntryUrl(const FeedContext &ctx, const Photo &photo)
{
    return ctx.base + "/data/entry" + userPath(ctx) + "/albumid/" + photo.albumId + "/photoid/"
        + photo.id;
}

std::string feedEtag(const std::vector<Album> &albums)
{
    std::string key;
    // The key joins ids and tags in list order, so adding, removing, changing or reordering albums
    // changes the feed's tag.
    for (const Album &a : albums)
        key += a.id + a.etag;
    // Marked weak with W/, so ifMatchAccepts never takes it as the precondition of an update.
    return "W/\"" + shortDigest(key) + ".\"";
}

std::string albumFeedXml(const FeedContext &ctx, const std::vector<Album> &albums)
{
    Writer w;
    w.pretty = true;
    w.out = kXmlDecl;
    w.line("<feed " + namespaces(false, false, true) + " " + etagAttr(feedEtag(albums)) + ">");
    w.depth = 1;
    w.element("id", ctx.base + "/data/feed/user/" + ctx.userId);
    int64_t updated = 0;
    for (const Album &a : albums)
        updated = std::max(updated, a.updated);
    // With no albums the maximum stays 0, and the current time is used instead of 1970.
    w.element("updated", isoTime(updated ? updated : nowMs()));
    w.line(category("user"));
    w.element("title", ctx.userId);
    w.element("subtitle", "");
    w.link("http://schemas.google.com/g/2005#feed", kAtomType,
        ctx.base + "/data/feed" + userPath(ctx));
    w.link("self", kAtomType, ctx.base + "/data/feed" + userPath(ctx) + "?kind=album");
    feedTail(w, ctx, albums.size());
    w.element("gphoto:user", ctx.userId);
    w.element("gphoto:nickname", ctx.nickname);
    for (const Album &a : albums) {
        w.line("<entry " + etagAttr(a.etag) + ">");
        // Only the entry's children are indented deeper; the depth returns to 1 before the closing
        // tag so that it lines up with the opening one.
        w.depth = 2;
        albumChildren(w, ctx, a, false);
        w.depth = 1;
        w.line("</entry>");
    }
    return feedEnd(w);
}

std::string albumEntryXml(const FeedContext &ctx, const Album &album)
{
    Writer w;
    w.out = kXmlDecl;
    w.line("<entry " + namespaces(true, false, false) + " " + etagAttr(album.etag) + ">");
    // Passing edited as true adds app:edited, which is why the root above declares the app
    // namespace.
    albumChildren(w, ctx, album, true);
    w.line("</entry>");
    return w.out;
}

std::string photoFeedXml(
    const FeedContext &ctx, const Album &album, const std::vector<Photo> &photos)
{
    Writer w;
    w.pretty = true;
    w.out = kXmlDecl;
    // The album's tag already has its quotes, so the prefix alone makes it weak: "abc" becomes
    // W/"abc". The feed's tag therefore changes exactly when the album's does.
    w.line("<feed " + namespaces(false, true, true) + " " + etagAttr("W/" + album.etag) + ">");
    w.depth = 1;
    w.element("id", ctx.base + "/data/feed/user/" + ctx.userId + "/albumid/" + album.id);
    w.element("updated", isoTime(album.updated));
    w.line(category("album"));
    w.element("title", album.title);
    w.element("subtitle", album.summary);
    w.element("rights", album.access);
    w.link("http://schemas.google.com/g/2005#feed", kAtomType, albumFeedUrl(ctx, album));
    w.link("self", kAtomType, albumFeedUrl(ctx, album));
    // The total counts the photos passed in, while gphoto:numphotos below comes from the album
    // record; the caller has to supply a matching pair.
    feedTail(w, ctx, photos.size());
    w.element("gphoto:id", album.id);
    w.element("gphoto:name", albumName(album.title));
    w.element("gphoto:location", "");
    w.element("gphoto:access", album.access);
    w.element("gphoto:timestamp", std::to_string(album.published));
    w.element("gphoto:numphotos", std::to_string(album.numPhotos));
    w.element("gphoto:user", ctx.userId);
    w.element("gphoto:nickname", ctx.nickname);
    for (const Photo &p : photos) {
        w.line("<entry " + etagAttr(p.etag) + ">");
        w.depth = 2;
        photoChildren(w, ctx, album, p, false);
        w.depth = 1;
        w.line("</entry>");
    }
    return feedEnd(w);
}

std::string photoEntryXml(const FeedContext &ctx, const Album &album, const Photo &photo)
{
    Writer w;
    w.out = kXmlDecl;
    // A single photo entry may contain both app:edited and exif:time, so both namespaces are
    // declared; it has no openSearch elements.
    w.line("<entry " + namespaces(true, true, false) + " " + etagAttr(photo.etag) + ">");
    photoChildren(w, ctx, album, photo, true);
    w.line("</entry>");
    return w.out;
}

} // namespace albumd
