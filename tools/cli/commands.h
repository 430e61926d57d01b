// The command groups of the velkar program, one source file each.
#pragma once

// Usage text of the `ephem` group.
extern const char *const kEphemUsage;

// Full help of the `ephem` group: each command, what `check` checks and its
// tolerance, exit statuses.
extern const char *const kEphemHelp;

// `velkar ephem ...`: argv[0] is "ephem". Returns the exit status.
int run_ephem_command(int argc, char **argv);
