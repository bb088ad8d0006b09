// The local web-album service. Not built yet.
#include <cstdio>

int main()
{
    fprintf(stderr, "albumd: not built yet\n");
    return 1;
}
