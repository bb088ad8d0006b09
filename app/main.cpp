// Program entry. The application shell is not built yet: the program only says what it is.
#include <cstdio>

int main()
{
    printf("Korvanest 1.0: a photo uploader for web albums (the application is not built yet)\n");
    return 0;
}
