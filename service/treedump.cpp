// A readable print of an element tree on standard output, for diagnosis.
#include <cstdio>

#include "service/service.h"
#include "service/xmltree.h"

namespace {

// Children recurse one level deeper. Names, values and text go out as stored, without escaping, so
// the output is for reading and not for parsing back.
void printElement(const struct XmlElement *element, int depth)
{
    // The empty string padded to depth * 4 makes the indent: depth 2 gives eight blanks.
    printf("%*s<%s", depth * 4, "", element->name);
    for (const struct XmlAttribute *a = element->firstAttribute; a; a = a->next)
        printf(" %s=\"%s\"", a->name, a->value);
    printf(">");
    if (element->text)
        printf("%s", element->text);
    if (element->firstChild) {
        printf("\n");
        for (const struct XmlElement *c = element->firstChild; c; c = c->next)
            printElement(c, depth + 1);
        printf("%*s", depth * 4, "");
    }
    printf("</%s>\n", element->name);
}

} // namespace

void servicePrintTree(struct XmlElement *element)
{
    if (element)
        printElement(element, 0);
}
