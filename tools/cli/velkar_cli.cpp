// velkar: the command-line program.  Each command group lives in a file of
// its own (see commands.h); this file dispatches to them.
//
// Exit status: 0 success, 1 the file is refused or unsound (the message on
// standard error, nothing on standard output), 2 wrong usage.
#include <cstdio>
#include <cstring>

#include "commands.h"

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "ephem") == 0) return run_ephem_command(argc - 1, argv + 1);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kEphemUsage, stdout);
        return 0;
    }
    std::fputs(kEphemUsage, stderr);
    return 2;
}
