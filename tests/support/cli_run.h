// Runs the velkar program of this build tree with a command line and
// collects its exit status, standard output and standard error.
#ifndef VELKAR_TESTS_CLI_RUN_H
#define VELKAR_TESTS_CLI_RUN_H

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace cli_run {

struct CliRun {
    int status;
    std::string out, err;
};

inline std::string read_all(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// `prefix` goes before the program's path (for example "env -u NAME ");
// the two streams pass through the files base + ".out" and base + ".err",
// removed afterwards.
inline CliRun run(const std::string &prefix, const std::string &args, const std::string &base) {
    const std::string cmd =
        prefix + "'" + VELKAR_CLI_PATH + "' " + args + " >" + base + ".out 2>" + base + ".err";
    const int w = std::system(cmd.c_str());
    CliRun r{WIFEXITED(w) ? WEXITSTATUS(w) : -1, read_all(base + ".out"), read_all(base + ".err")};
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

}  // namespace cli_run

#endif  // VELKAR_TESTS_CLI_RUN_H
