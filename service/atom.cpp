// What the album and photo entries share: texts in UTF-8 and the kind category.
#include "service/atom.h"

#include <cstdlib>
#include <curl/curl.h>

BOOL atomSetLocalText(struct XmlElement *element, CONST_STRPTR local)
{
    STRPTR utf8 = serviceLocalToUtf8(local);
    BOOL ok = utf8 && xmlSetText(element, utf8);
    free(utf8);
    return ok;
}

BOOL atomSetSummary(struct XmlElement *summary, CONST_STRPTR comment)
{
    if (comment && comment[0])
        return atomSetLocalText(summary, comment);
    return xmlSetText(summary, "");
}

BOOL atomAddCategory(struct XmlElement *entry, CONST_STRPTR term)
{
    struct XmlElement *category = xmlAddElement(entry, "category");
    return category && xmlSetAttribute(category, "scheme", SERVICE_KIND_SCHEME)
        && xmlSetAttribute(category, "term", term);
}

STRPTR atomAlbumFeedUrl(struct ServiceContext *context, CONST_STRPTR albumId)
{
    // The id comes from a reply, so it is escaped to stay one path segment.
    char *escaped = curl_easy_escape(context->curl, albumId, 0);
    STRPTR path
        = escaped ? serviceFormat("/data/feed/api/user/default/albumid/%s", escaped) : nullptr;
    curl_free(escaped);
    STRPTR url = path ? serviceEndpointUrl(SERVICE_FEED_ENDPOINT, path) : nullptr;
    free(path);
    return url;
}
