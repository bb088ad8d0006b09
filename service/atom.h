// The names the web-album protocol's Atom entries carry: namespaces and kinds. Internal to the
// service layer.
#pragma once

#define SERVICE_ATOM_NAMESPACE "http://www.w3.org/2005/Atom"
#define SERVICE_MEDIA_NAMESPACE "http://search.yahoo.com/mrss/"
#define SERVICE_PHOTOS_NAMESPACE "http://schemas.google.com/photos/2007"
#define SERVICE_KIND_SCHEME "http://schemas.google.com/g/2005#kind"
#define SERVICE_ALBUM_KIND SERVICE_PHOTOS_NAMESPACE "#album"
#define SERVICE_PHOTO_KIND SERVICE_PHOTOS_NAMESPACE "#photo"
