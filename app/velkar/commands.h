// The command groups of the velkar program, one source file each.
#ifndef VELKAR_APP_COMMANDS_H
#define VELKAR_APP_COMMANDS_H

namespace CLI {
class App;
}

namespace velkar::cli {

// Usage text of the `ephem` group.
extern const char *const EPHEM_USAGE;

// Full help of the `ephem` group: each command, what `check` checks and its
// tolerance, exit statuses.
extern const char *const EPHEM_HELP;

// `velkar ephem ...`: argv[0] is "ephem". Returns the exit status.
int run_ephem_command(int argc, char **argv);

// The other groups register their commands (CLI11 subcommands) with the
// program's parser; each command's callback does its work or throws
// Failure.
void add_place_commands(CLI::App &app);    // sky, planet, star, mean
void add_time_command(CLI::App &app);      // time
void add_rise_set_command(CLI::App &app);  // rise-set
void add_batch_command(CLI::App &app);     // batch
void add_data_command(CLI::App &app);      // data status, data update
void add_events_command(CLI::App &app);    // events
void add_tonight_command(CLI::App &app);   // tonight
void add_minor_command(CLI::App &app);     // minor

}  // namespace velkar::cli

#endif  // VELKAR_APP_COMMANDS_H
