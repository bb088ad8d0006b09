// Prints the host folder of T: and leaves a file in it, as a program's prepared upload stays
// there until the program ends.
#include <cstdio>

#include "platform/dos/dos.h"

int main()
{
    BPTR f = Open("T:Korvanest-tmp.jpg", MODE_NEWFILE);
    if (!f)
        return 1;
    Write(f, "jpeg", 4);
    Close(f);
    printf("%s\n", HostPath("T:").c_str());
    return 0;
}
