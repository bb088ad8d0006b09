// XML element trees over expat: parsing replies from memory, finding elements and attributes,
// building entries and printing them into a ByteBuffer.
//
// Names are kept and matched as written, prefixes included ("gphoto:id"): namespaces are not
// resolved. Text that is only white space is dropped while parsing. Every tree has one owner, who
// frees its root with xmlFree. Calls may come from any task; one task uses a tree at a time.
#pragma once

#include "service/service.h"

struct XmlAttribute {
    struct XmlAttribute *next;
    STRPTR name;
    STRPTR value;
};

struct XmlElement {
    struct XmlElement *parent;
    struct XmlElement *next; // the next sibling
    struct XmlElement *firstChild;
    struct XmlElement *lastChild;
    struct XmlAttribute *firstAttribute;
    STRPTR name;
    STRPTR text; // the element's own character data, NULL when it has none
};

// Documents nested deeper than this are refused, so that no walk of a tree runs out of stack.
enum { XML_MAX_DEPTH = 256 };

// Parses length bytes of XML into a tree and returns its root; NULL for input that is not
// well-formed XML, is nested too deeply, or when memory runs out.
struct XmlElement *xmlParse(const char *data, ULONG length);

// A new element without parent; NULL when memory runs out.
struct XmlElement *xmlNewElement(CONST_STRPTR name);

// A new element added as the parent's last child; NULL when memory runs out.
struct XmlElement *xmlAddElement(struct XmlElement *parent, CONST_STRPTR name);

// Frees an element with everything below it; one with a parent is first taken out of it.
// NULL is ignored.
void xmlFree(struct XmlElement *element);

// Replaces the element's text with a copy (NULL removes it); FALSE when memory runs out (the
// old text stays).
BOOL xmlSetText(struct XmlElement *element, CONST_STRPTR text);

// Sets an attribute: replaces the value of one of that name, or adds it after the others. The
// value is stored as the text it stands for (a quote as a quote); the printer escapes it. FALSE
// when memory runs out (the old value stays).
BOOL xmlSetAttribute(struct XmlElement *element, CONST_STRPTR name, CONST_STRPTR value);

// The element's name, its text (NULL when none) and an attribute's value (NULL when absent).
CONST_STRPTR xmlName(const struct XmlElement *element);
CONST_STRPTR xmlText(const struct XmlElement *element);
CONST_STRPTR xmlAttribute(const struct XmlElement *element, CONST_STRPTR name);

// The first direct child of that name, or the next sibling of that name after element; NULL
// when there is none or an argument is NULL.
struct XmlElement *xmlFindChild(const struct XmlElement *parent, CONST_STRPTR name);
struct XmlElement *xmlFindNext(const struct XmlElement *element, CONST_STRPTR name);

// Appends the element and everything below it to buffer as XML, without a declaration: indented
// (each element on a line of its own, two blanks per level) or flat (no white space added).
// Text and attribute values are escaped, so what a parse read prints back as the same values.
// FALSE when memory runs out.
BOOL xmlPrint(const struct XmlElement *element, struct ByteBuffer *buffer, BOOL indent);
