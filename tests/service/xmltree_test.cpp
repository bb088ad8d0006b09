// The XML element tree: parsing, lookups, building and printing.
#include <gtest/gtest.h>
#include <string>

#include "service/service.h"
#include "service/xmltree.h"

namespace {

// The length is passed along with the pointer, so the parser is told where the text ends. The
// caller owns the returned tree and releases it with xmlFree; malformed text gives null.
struct XmlElement *parse(const std::string &text)
{
    return xmlParse(text.data(), (ULONG)text.size());
}

// Each call prints into a buffer of its own, so the result holds this element alone. A failed
// print is recorded without ending the test, and a buffer that still has no data becomes an empty
// string.
std::string print(const struct XmlElement *element, BOOL indent)
{
    struct ByteBuffer *b = bufferNew();
    EXPECT_TRUE(xmlPrint(element, b, indent));
    std::string out = b->data ? std::string(b->data, b->length) : std::string();
    bufferFree(b);
    return out;
}

TEST(XmlTree, ParsesNamesWithPrefixesTextAndAttributes)
{
    struct XmlElement *root = parse("<?xml version='1.0' encoding='UTF-8'?>\n"
                                    "<feed xmlns='http://www.w3.org/2005/Atom' "
                                    "xmlns:gphoto='http://schemas.google.com/photos/2007'>\n"
                                    "  <gphoto:id>123</gphoto:id>\n"
                                    "  <title type='text'>A &amp; B &lt;c&gt;</title>\n"
                                    "  <summary/>\n"
                                    "  <link rel='self' href='http://h/x?a=1&amp;b=2'/>\n"
                                    "</feed>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(xmlName(root), "feed");
    EXPECT_EQ(xmlText(root), nullptr); // only white space between the children
    EXPECT_STREQ(xmlAttribute(root, "xmlns:gphoto"), "http://schemas.google.com/photos/2007");
    EXPECT_STREQ(xmlText(xmlFindChild(root, "gphoto:id")), "123");
    EXPECT_EQ(xmlFindChild(root, "id"), nullptr); // no namespace resolution
    struct XmlElement *title = xmlFindChild(root, "title");
    // Entities are decoded while parsing: "A &amp; B &lt;c&gt;" is stored as "A & B <c>".
    EXPECT_STREQ(xmlText(title), "A & B <c>");
    EXPECT_STREQ(xmlAttribute(title, "type"), "text");
    EXPECT_EQ(xmlAttribute(title, "missing"), nullptr);
    // An element without content has null text, not an empty string.
    EXPECT_EQ(xmlText(xmlFindChild(root, "summary")), nullptr);
    EXPECT_STREQ(xmlAttribute(xmlFindChild(root, "link"), "href"), "http://h/x?a=1&b=2");
    // Freeing the root releases the whole tree, so title and the other child pointers are dead
    // from here on.
    xmlFree(root);
}

TEST(XmlTree, LooksOnlyAtDirectChildren)
{
    // The nested c comes first in document order, so a search that descended into b would answer
    // "deep" instead of "near".
    struct XmlElement *root = parse("<a><b><c>deep</c></b><c>near</c><c>second</c></a>");
    ASSERT_NE(root, nullptr);
    struct XmlElement *c = xmlFindChild(root, "c");
    EXPECT_STREQ(xmlText(c), "near");
    struct XmlElement *next = xmlFindNext(c, "c");
    EXPECT_STREQ(xmlText(next), "second");
    // The search goes forward from the given element and does not wrap round, so the last c has no
    // successor.
    EXPECT_EQ(xmlFindNext(next, "c"), nullptr);
    EXPECT_EQ(xmlFindChild(nullptr, "c"), nullptr);
    EXPECT_EQ(xmlFindNext(nullptr, "c"), nullptr);
    xmlFree(root);
}

TEST(XmlTree, KeepsTextThatIsNotOnlyWhiteSpace)
{
    // White space beside real text is kept on both sides of "padded", while c holds nothing but
    // tab, newline, carriage return and space and so counts as having no text.
    struct XmlElement *root = parse("<a> <b>  padded  </b><c>\n\t \r\n</c></a>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(xmlText(xmlFindChild(root, "b")), "  padded  ");
    EXPECT_EQ(xmlText(xmlFindChild(root, "c")), nullptr);
    xmlFree(root);
}

TEST(XmlTree, MalformedInputFailsCleanly)
{
    // In order: empty input, no markup, a mismatched end tag, an unclosed element, a second root,
    // a repeated attribute, an HTML reply cut short and an entity nobody declared.
    const char *bad[] = {
        "",
        "not xml at all",
        "<a><b></a>",
        "<a>",
        "<a></a><b></b>",
        "<a x='1' x='2'/>",
        "<html><body>Invalid entity id: non-existing</body>",
        "<a>&undefined;</a>",
    };
    for (const char *text : bad)
        EXPECT_EQ(parse(text), nullptr) << text;
    EXPECT_EQ(xmlParse(nullptr, 0), nullptr);
    std::string deep;
    // The tags are balanced, so depth is the one reason to refuse this input. The root counts as a
    // level: XML_MAX_DEPTH nested elements parse and one more does not.
    for (int i = 0; i < XML_MAX_DEPTH + 1; i++)
        deep += "<e>";
    for (int i = 0; i < XML_MAX_DEPTH + 1; i++)
        deep += "</e>";
    EXPECT_EQ(parse(deep), nullptr);
    // As deep as allowed is fine.
    std::string allowed;
    for (int i = 0; i < XML_MAX_DEPTH; i++)
        allowed += "<e>";
    for (int i = 0; i < XML_MAX_DEPTH; i++)
        allowed += "</e>";
    struct XmlElement *root = parse(allowed);
    // A plain expectation is enough here, because xmlFree accepts null.
    EXPECT_NE(root, nullptr);
    xmlFree(root);
}

TEST(XmlTree, BuildsAndPrintsIndentedOrFlat)
{
    struct XmlElement *entry = xmlNewElement("entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(xmlSetAttribute(entry, "xmlns", "http://www.w3.org/2005/Atom"));
    EXPECT_TRUE(xmlSetAttribute(entry, "gd:etag", "\"12345678\""));
    // The new child belongs to entry, which is why the test can free it either alone or along with
    // its parent.
    struct XmlElement *title = xmlAddElement(entry, "title");
    xmlSetAttribute(title, "type", "text");
    xmlSetText(title, "Tom & Jerry <3");
    // This element gets an attribute but no text, so it must print in the self-closing form with
    // the attribute kept.
    struct XmlElement *summary = xmlAddElement(entry, "summary");
    xmlSetAttribute(summary, "type", "text");
    struct XmlElement *access = xmlAddElement(entry, "gphoto:access");
    xmlSetText(access, "private");

    // Flat output adds no white space at all; attributes appear in the order they were set and
    // children in the order they were added.
    EXPECT_EQ(print(entry, FALSE),
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" gd:etag=\"&quot;12345678&quot;\">"
        "<title type=\"text\">Tom &amp; Jerry &lt;3</title><summary type=\"text\"/>"
        "<gphoto:access>private</gphoto:access></entry>");
    // Each level is indented by two spaces and the root ends with a newline. Elements with text
    // stay on one line, since a break inside them would become part of the text.
    EXPECT_EQ(print(entry, TRUE),
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" gd:etag=\"&quot;12345678&quot;\">\n"
        "  <title type=\"text\">Tom &amp; Jerry &lt;3</title>\n"
        "  <summary type=\"text\"/>\n"
        "  <gphoto:access>private</gphoto:access>\n"
        "</entry>\n");

    // Replacing keeps the attribute's place; clearing the text makes the element empty.
    EXPECT_TRUE(xmlSetAttribute(entry, "xmlns", "urn:other"));
    EXPECT_TRUE(xmlSetText(access, nullptr));
    EXPECT_EQ(print(entry, FALSE),
        "<entry xmlns=\"urn:other\" gd:etag=\"&quot;12345678&quot;\">"
        "<title type=\"text\">Tom &amp; Jerry &lt;3</title><summary type=\"text\"/>"
        "<gphoto:access/></entry>");

    // Freeing a child takes it out of its parent.
    xmlFree(title);
    EXPECT_EQ(xmlFindChild(entry, "title"), nullptr);
    // title was the first child, so the parent's firstChild has to move on to summary; freeing
    // access below tests the same for lastChild.
    EXPECT_EQ(entry->firstChild, summary);
    xmlFree(access);
    EXPECT_EQ(entry->lastChild, summary);
    xmlFree(entry);
    xmlFree(nullptr);
}

TEST(XmlTree, PrintedTreesParseBackTheSame)
{
    // The text is already in the printer's own flat form, with double quotes, self-closed empty
    // elements and no gaps, so it can be compared as a string.
    const std::string text
        = "<entry a=\"1\"><title>x &amp; y</title><group><item>1</item><item>2</item></group>"
          "<empty/></entry>";
    struct XmlElement *root = parse(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(print(root, FALSE), text);
    // Indenting puts white space between the elements. The parser drops it again, so the second
    // tree prints flat exactly like the first.
    std::string indented = print(root, TRUE);
    struct XmlElement *again = parse(indented);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(print(again, FALSE), text);
    xmlFree(again);
    xmlFree(root);
}

// The values a reply carries come back out as the same values: the entity tag in its quotes,
// links with ampersands, and the characters a parser would otherwise change.
TEST(XmlTree, AttributeValuesPrintBackAsParsed)
{
    const std::string text = "<entry xmlns:gd='http://schemas.google.com/g/2005' "
                             "gd:etag='&quot;YD0qeyI.&quot;'>"
                             "<link rel='self' href='https://h/x?a=1&amp;b=&lt;2&gt;'/>"
                             "<x v='it&apos;s' w='tab&#9;line&#10;cr&#13;'>a&#13;b</x></entry>";
    struct XmlElement *root = parse(text);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(xmlAttribute(root, "gd:etag"), "\"YD0qeyI.\"");
    std::string flat = print(root, FALSE);
    // The spelling changes but the values do not: single quotes become double, so the apostrophe
    // needs no escape. Tab, newline and carriage return stay numeric references, because an XML
    // parser turns literal ones in an attribute into spaces and a literal carriage return in text
    // into a newline.
    EXPECT_EQ(flat,
        "<entry xmlns:gd=\"http://schemas.google.com/g/2005\" gd:etag=\"&quot;YD0qeyI.&quot;\">"
        "<link rel=\"self\" href=\"https://h/x?a=1&amp;b=&lt;2&gt;\"/>"
        "<x v=\"it's\" w=\"tab&#9;line&#10;cr&#13;\">a&#13;b</x></entry>");
    struct XmlElement *again = parse(flat);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(xmlAttribute(again, "gd:etag"), "\"YD0qeyI.\"");
    EXPECT_STREQ(xmlAttribute(xmlFindChild(again, "link"), "href"), "https://h/x?a=1&b=<2>");
    struct XmlElement *x = xmlFindChild(again, "x");
    EXPECT_STREQ(xmlAttribute(x, "v"), "it's");
    EXPECT_STREQ(xmlAttribute(x, "w"), "tab\tline\ncr\r");
    EXPECT_STREQ(xmlText(x), "a\rb");
    xmlFree(again);
    xmlFree(root);
}

TEST(XmlTree, PrintAppendsToWhatTheBufferHolds)
{
    struct XmlElement *e = xmlNewElement("entry");
    struct ByteBuffer *b = bufferNew();
    // The declaration has no newline of its own, so the expected string shows that printing starts
    // right behind it and puts nothing in between.
    bufferAppendString(b, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    EXPECT_TRUE(xmlPrint(e, b, TRUE));
    EXPECT_STREQ(b->data, "<?xml version=\"1.0\" encoding=\"utf-8\"?><entry/>\n");
    // A missing element or a missing buffer is reported as FALSE.
    EXPECT_FALSE(xmlPrint(nullptr, b, TRUE));
    EXPECT_FALSE(xmlPrint(e, nullptr, TRUE));
    bufferFree(b);
    xmlFree(e);
}

} // namespace
