// How a file is named in the thumbnail cache, shared by the reader and its tests.
#pragma once

#include <string>

// The file's URI as the freedesktop Thumbnail Managing Standard writes it: "file://" and the
// absolute host path, every byte outside RFC 2396's unreserved characters and the path's own
// reserved ones ("/:@&=+$,") percent-encoded in upper-case hex, as GLib does for the GNOME
// file managers. hostPath must be absolute and normalised (dosAbsolutePath).
std::string thumbnailFileUri(const std::string &hostPath);

// The cache entry's file name for a URI: the lower-case hex MD5 of its bytes and ".png". Empty
// when the digest cannot be computed.
std::string thumbnailCacheName(const std::string &uri);

// The cache's root folder: $XDG_CACHE_HOME/thumbnails when that is an absolute path, else
// $HOME/.cache/thumbnails; empty when neither is known.
std::string thumbnailCacheFolder();
