// Takes the named lock given as argument, says "locked" on stdout and waits to be killed.
#include "platform/namedlock.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    platform::NamedLock lock(argv[1]);
    if (!lock.lock(5000))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
