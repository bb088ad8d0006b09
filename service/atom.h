// The Atom entries of the web-album protocol: the names they carry (namespaces and kinds) and
// the pieces that the album and photo entries share. Internal to the service layer.
#pragma once

#include "service/requestcycle.h"
#include "service/service.h"
#include "service/xmltree.h"

#define SERVICE_ATOM_NAMESPACE "http://www.w3.org/2005/Atom"
#define SERVICE_MEDIA_NAMESPACE "http://search.yahoo.com/mrss/"
#define SERVICE_PHOTOS_NAMESPACE "http://schemas.google.com/photos/2007"
#define SERVICE_KIND_SCHEME "http://schemas.google.com/g/2005#kind"
#define SERVICE_ALBUM_KIND SERVICE_PHOTOS_NAMESPACE "#album"
#define SERVICE_PHOTO_KIND SERVICE_PHOTOS_NAMESPACE "#photo"

// Sets the element's text to a text of the local character set, converted to UTF-8. FALSE
// when memory runs out.
BOOL atomSetLocalText(struct XmlElement *element, CONST_STRPTR local);

// A summary's text: the comment in UTF-8, or the empty text for a NULL or empty comment.
BOOL atomSetSummary(struct XmlElement *summary, CONST_STRPTR comment);

// Adds the kind category ("scheme" the kind scheme, "term" the kind given) as the entry's last
// child. FALSE when memory runs out.
BOOL atomAddCategory(struct XmlElement *entry, CONST_STRPTR term);

// The URL of the album's photo feed on the feed endpoint (uploads go there too), the album id
// escaped as one path segment; NULL when memory runs out. The task that holds the handle.
STRPTR atomAlbumFeedUrl(struct ServiceContext *context, CONST_STRPTR albumId);
