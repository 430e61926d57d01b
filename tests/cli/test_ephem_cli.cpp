// The velkar command-line program: `velkar ephem info` and `velkar ephem
// check`, their exit codes and output streams.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "ephem_direct.h"

namespace {

using velkar::test::source_path;

using velkar::test::CliRun;

// Runs the velkar program as a command and judges it by exit status, standard output and standard
// error. The tests all go through this helper, whose scratch path holds the process id so that
// test processes running at once keep apart. Sound files must give status 0 and an empty error
// stream; the refusals damage two copies of a good file in /tmp and run a table of commands over
// them. Phrases are matched as substrings, so output may gain lines, but the spacing inside a
// phrase counts.
CliRun velkar(const std::string &args) {
    return velkar::test::run_program("", args, "/tmp/velkar_cli_" + std::to_string(::getpid()));
}

TEST(EphemCli, InfoDescribesTheBundledFile) {
    ::unsetenv("VELKAR_EPHEMERIS");
    // No environment prefix goes to run_program here, so the variable had to be cleared in this
    // process, whose environment the command inherits. Left set, it could point the command at a
    // file other than the bundled one.
    CliRun r = velkar("ephem info");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char *s :
         {"JPL DE binary, little-endian", "DE number:        405", "JD 2436912.5 to 2473488.5",
          "days per record:  32", "149597870.691000 km", "EMRAT:            81.30056",
          "nutations                         819    10    4   no (no room)",
          "Sun                               753    11    2   yes"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    CliRun s = velkar("ephem info " + source_path("tests/data/de405_excerpt.bsp"));
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("SPK (DAF)"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("(assumed"), std::string::npos) << s.out;
}

TEST(EphemCli, CheckPassesSoundFiles) {
    for (const char *f : {"data/de405.bin", "tests/data/de200_excerpt_be.bin",
                          "tests/data/de405_excerpt.bsp", "tests/data/ascii405/header.405"}) {
        CliRun r = velkar("ephem check " + source_path(f));
        EXPECT_EQ(r.status, 0) << f << ": " << r.err;
        EXPECT_EQ(r.err, "") << f;
        EXPECT_NE(r.out.find("result:    sound"), std::string::npos) << f << "\n" << r.out;
    }
    // With no FILE the bundled ephemeris is checked. Its record count follows from the span and
    // record length that info prints: (2473488.5 - 2436912.5) / 32 = 36576 / 32 = 1143.
    CliRun r = velkar("ephem check");
    for (const char *s :
         {"records:   1143 read", "tolerance: 64 units of 2^-52", "Earth-Moon barycentre: 0.9832"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    CliRun h = velkar("ephem check --help");
    EXPECT_EQ(h.status, 0);
    for (const char *s : {"64 units of double rounding (2^-52)", "for rates 1024 units"})
        EXPECT_NE(h.out.find(s), std::string::npos) << s << "\n" << h.out;
}

// Refusals: exit status 1, the message on standard error, nothing on
// standard output.
TEST(EphemCli, RefusedFilesExitOneWithTheMessageOnStderr) {
    std::vector<char> b;
    {
        std::ifstream f(source_path("tests/data/de200_excerpt.bin"), std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Mercury's constant x coefficient of the third data record moved by a
    // kilometre: the records no longer meet.
    std::vector<char> jumped = b;
    double v;
    // Two blocks of 6608 bytes precede the data, so the third data record starts at 4 * 6608 =
    // 26432, and skipping its two leading doubles lands on 26448. memcpy is needed because a char
    // buffer can't portably be read as a double in place; the bytes are taken in host order.
    std::memcpy(&v, &jumped[4 * 6608 + 2 * 8], 8);
    v += 1.0;
    std::memcpy(&jumped[4 * 6608 + 2 * 8], &v, 8);
    const std::string jp = "/tmp/velkar_cli_jump_" + std::to_string(::getpid());
    std::ofstream(jp, std::ios::binary)
        .write(jumped.data(), static_cast<std::streamsize>(jumped.size()));
    const std::string tp = "/tmp/velkar_cli_trunc_" + std::to_string(::getpid());
    // 20000 bytes are three whole blocks (19824) and 176 bytes of the fourth, so the cut falls
    // inside a data record. The temporary stream closes at the end of the statement, so the file
    // is written out before a command reads it.
    std::ofstream(tp, std::ios::binary).write(b.data(), 20000);
    struct Case {
        std::string args, phrase;
        int status;
    };
    const std::vector<Case> cases = {
        {"ephem check /nonexistent/de.bin", "velkar: /nonexistent/de.bin: cannot open", 1},
        {"ephem info /nonexistent/de.bin", "velkar: /nonexistent/de.bin: cannot open", 1},
        {"ephem check " + tp, "velkar: " + tp + ": truncated", 1},
        {"ephem info " + tp, "velkar: " + tp + ": truncated", 1},
        {"ephem check " + jp,
         "record 3 (JD 2451536.5 to 2451568.5): Mercury: values jump by 1.000e+00 km at its "
         "boundary with record 2",
         1},
        {"ephem check " + jp, "result: unsound", 1},
        {"ephem convert " + tp + " /tmp/velkar_cli_never_written", "truncated", 1},
        {"ephem convert " + jp + " " + jp, "the same file as the input", 1},
        {"ephem convert " + jp + " /dev/null", "not a regular file: it is a character device", 1},
        {"ephem check /dev/null", "/dev/null: not a regular file: it is a character device", 1},
        {"ephem", "velkar: ephem needs a subcommand: info, check or convert (velkar ephem --help",
         2},
        {"ephem frobnicate", "unknown ephem subcommand 'frobnicate'; accepted: info, check", 2},
        {"ephem info a b", "ephem info takes at most one FILE (got 2 arguments)", 2},
        {"ephem convert a", "ephem convert takes IN and OUT (got 1 arguments)", 2},
    };
    for (const Case &c : cases) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // This holds for the verdict of check too: "result:    sound" goes to standard output, but
        // "result: unsound" to standard error.
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.phrase), std::string::npos) << c.args << ": " << r.err;
        // Wrong usage is one line, as for the other commands.
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    std::remove(jp.c_str());
    std::remove(tp.c_str());
}

}  // namespace
