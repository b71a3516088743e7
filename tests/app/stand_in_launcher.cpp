// A stand-in for the launcher that keeps running, whatever its arguments,
// until it is ended: a process whose command line has become the launcher's.

#include <unistd.h>

int main()
{
    for (;;)
        ::pause();
}
