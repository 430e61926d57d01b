// velkar: the command-line program.  Each command group lives in a file of
// its own (see commands.h); this file parses the command line and
// dispatches to them.
//
// Exit status: 0 success, 1 refused data (a file that is missing or
// unsound, a date outside the data), 2 wrong usage.  Messages go to
// standard error, on one line; nothing is written to standard output
// after a failure.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "suggest.h"

int main(int argc, char **argv) {
    // The ephemeris-file commands keep their own parser.
    if (argc >= 2 && std::strcmp(argv[1], "ephem") == 0)
        return velkar::cli::run_ephem_command(argc - 1, argv + 1);

    CLI::App app(
        "velkar: where the Sun, the Moon, the planets and the stars are, from a JPL "
        "ephemeris (the bundled DE405 by default)",
        "velkar");
    app.set_version_flag("--version", std::string("velkar ") + velkar_version());
    app.require_subcommand(0, 1);
    app.footer(
        "The ephemeris-file commands:\n"
        "  ephem      ephemeris files: info, check, convert (velkar ephem --help)\n"
        "Places and times follow --model: iau2006 (the default: IAU 2006 precession, IAU 2000A\n"
        "nutation, frame bias) or iau1980 (IAU 1976/1980); every output names the one used.\n"
        "'velkar COMMAND --help' describes each command and its options.");
    velkar::cli::add_place_commands(app);
    velkar::cli::add_time_command(app);
    velkar::cli::add_rise_set_command(app);
    velkar::cli::add_batch_command(app);
    velkar::cli::add_data_command(app);
    velkar::cli::add_events_command(app);
    velkar::cli::add_tonight_command(app);
    velkar::cli::add_minor_command(app);
    if (argc < 2) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        }
    } catch (const CLI::CallForHelp &) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForAllHelp &) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion &) {
        std::printf("velkar %s\n", velkar_version());
        return 0;
    } catch (const CLI::ParseError &e) {
        velkar::cli::print_message(velkar::cli::parse_error_text(app, e, argc, argv, "ephem"));
        return 2;
    } catch (const velkar::cli::Failure &f) {
        return velkar::cli::report_failure(f);
    } catch (const std::exception &e) {
        velkar::cli::print_message(e.what());
        return 1;
    }
    return 0;
}
