// velkar ephem: the ephemeris-file commands of the velkar program.
//
//   velkar ephem info [FILE]        describe an ephemeris file (the bundled
//                                   default when FILE is absent)
//   velkar ephem check [FILE]       read every record and check the date
//                                   grid, finiteness, every join of every
//                                   row and the Earth-Moon system (see
//                                   EPHEM_HELP: the checks and tolerance)
//   velkar ephem convert IN OUT     write IN (ASCII form, SPK, binary) as a
//                                   JPL DE binary file, through a temporary
//                                   file renamed into place
//
// Exit status: 0 success, 1 the file is refused or unsound (the message on
// standard error, nothing on standard output), 2 wrong usage.
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace velkar::cli {

// Carries out the info, check and convert commands on ephemeris files, starting from a plain argc
// and argv instead of the program's parser. run_ephem_command calls dispatch, which matches the
// subcommand and its argument count and calls the function for it. Those functions open the file,
// ask the ephemeris library for facts or work, and gather a report in one string that is printed
// at the end. Refused files and wrong usage travel as Failure exceptions that become an exit
// status in run_ephem_command, while an unsound file is an ordinary return of 1 from cmd_check.
const char *const EPHEM_HELP =
    "velkar ephem info [FILE]\n"
    "  Describes an ephemeris file (JPL DE binary, JPL ASCII header or data file,\n"
    "  SPK); the bundled DE405 when FILE is absent.  A small-body SPK file (comets\n"
    "  and asteroids) is described by its segments: target, centre, frame, type,\n"
    "  span and name.\n"
    "\n"
    "velkar ephem check [FILE]\n"
    "  Reads every record of FILE once (memory stays bounded) and checks that:\n"
    "  - the record dates form one unbroken grid (to 1e-6 day);\n"
    "  - every double of every record is finite;\n"
    "  - every row (bodies, nutations, librations, lunar mantle angular velocity,\n"
    "    TT-TDB) joins in value and rate at every record and sub-interval\n"
    "    boundary, each component with its own tolerance, from the file's own\n"
    "    precision: 64 units of double rounding (2^-52) of the summed magnitudes\n"
    "    of the coefficients of the two series that meet; for rates 1024 units of\n"
    "    that sum weighted by k^2.  Sound JPL files join in value to a few such\n"
    "    units (DE200's Sun and Uranus rates to about 300); for DE405 the value\n"
    "    tolerance is below 0.2 m for every planet;\n"
    "  - EMRAT lies in [81.0, 81.6]; at each record start the Moon is 340000 to\n"
    "    420000 km from the Earth (semi-major axis 360000 to 410000 km) and the\n"
    "    Earth-Moon barycentre 0.95 to 1.05 AU from the Sun (semi-major axis 0.99\n"
    "    to 1.01 AU).\n"
    "  Sound: a report on standard output, exit 0.  Unsound: nothing on standard\n"
    "  output; \"unsound\", the number of faults and the worst of them (record\n"
    "  numbers counted from 1, row, size, tolerance) on standard error, exit 1.\n"
    "  A progress bar is drawn on standard error for files above 64 MiB when it\n"
    "  is a terminal.\n"
    "\n"
    "velkar ephem convert IN OUT\n"
    "  Writes IN as a JPL DE binary file OUT in this machine's byte order: to a\n"
    "  temporary file beside OUT, flushed, read back and compared, then renamed\n"
    "  into place.  Refuses an OUT that is IN itself (a hard link included) or\n"
    "  not a regular file; on failure OUT is left as it was.\n"
    "\n"
    "Exit status: 0 success, 1 the file is refused or unsound (message on\n"
    "standard error, nothing on standard output), 2 wrong usage.\n";

namespace {

// The Moon's group of a JPL file is relative to the Earth, every other body
// to the solar-system barycentre: the reports say so beside its name.
constexpr int MOON_GROUP = 9;

// Used by both info and check, so a group carries the same label in the two reports; their tables
// reserve 30 columns for it.
std::string group_label(int g) {
    return std::string(velkar_ephem_group_name(g)) + (g == MOON_GROUP ? " (geocentric)" : "");
}

// An open ephemeris file, closed when the command ends (or fails).
class EphemFile {
   public:
    // Opens path; data_error when the file is refused.
    explicit EphemFile(const char *path) {
        char msg[1024];
        // data_error leaves by exception from inside the constructor, so no half-made EphemFile
        // exists and the destructor does not run for a refused file.
        if (velkar_ephem_open(path, &e_, msg, sizeof msg) != 0) data_error(msg);
    }
    // Runs on every way out of the owning scope, including a Failure thrown while a command is at
    // work.
    ~EphemFile() { velkar_ephem_close(e_); }
    // Not copyable: two objects holding the same handle would both close it.
    EphemFile(const EphemFile &) = delete;
    EphemFile &operator=(const EphemFile &) = delete;
    // Lends the handle without giving it up; it is valid only while this object lives.
    velkar_ephem *get() const { return e_; }

   private:
    velkar_ephem *e_ = nullptr;
};

// Turns a Julian date into date, hour and minute. The fraction of the hour is rounded to minutes:
// an hour of 12.5 prints as 12:30.
std::string calendar(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    return fmt::format("{}-{:02d}-{:02d} {:02d}:{:02d}", y, m, d, static_cast<int>(h),
                       static_cast<int>(std::lround((h - std::floor(h)) * 60.0)) % 60);
}

// A small-body SPK file (comets, asteroids): its segments, one a line.
int info_bodies(const char *path, const velkar_ephem_bodies *b) {
    std::string o = fmt::format("file:             {}\n", path);
    o += "format:           SPK (DAF), small bodies\n";
    // An empty title gets no line at all.
    if (*velkar_ephem_bodies_title(b))
        o += fmt::format("title:            {}\n", velkar_ephem_bodies_title(b));
    // The targets call gets a null buffer of size 0 because only the number it returns is wanted;
    // the segments are counted separately, as one body may have several.
    o += fmt::format("bodies:           {} in {} segments\n",
                     velkar_ephem_bodies_targets(b, nullptr, 0), velkar_ephem_bodies_count(b));
    o += "segments:         target   centre  frame  type  span (TDB)                          "
         "  name\n";
    for (size_t i = 0; i < velkar_ephem_bodies_count(b); ++i) {
        velkar_ephem_segment s;
        velkar_ephem_bodies_segment(b, i, &s);
        // Frame 1 is the SPICE code for J2000 and is shown by name; other frames appear as their
        // number.
        o += fmt::format("                  {:<8} {:<7} {:<6} {:<5} {} to {}  {}\n", s.target,
                         s.centre, s.frame == 1 ? "J2000" : std::to_string(s.frame), s.type,
                         calendar(s.start_jd), calendar(s.end_jd), s.name);
    }
    std::fputs(o.c_str(), stdout);
    return 0;
}

// A file the planetary reader refuses may be a small-body SPK file: it is
// described as one when the small-body reader takes it.  Otherwise the
// message is the planetary reader's, or, for an SPK file, the small-body
// reader's (which names the damaged segment).
bool try_info_bodies(const char *path, int &status) {
    // Returns true only when the report was printed, and status is set only then. A file the
    // planetary reader accepts gives false, and a file neither reader accepts leaves through
    // data_error.
    velkar_ephem *e = nullptr;
    char msg[1024];
    // This open is only a test: the handle is closed at once and cmd_info opens the file again for
    // its own use.
    if (velkar_ephem_open(path, &e, msg, sizeof msg) == 0) {
        velkar_ephem_close(e);
        return false;
    }
    velkar_ephem_bodies *b = nullptr;
    char bmsg[1024];
    const int rc = velkar_ephem_open_bodies(path, &b, bmsg, sizeof bmsg);
    // The choice rests on the wording "not an SPK" in the small-body reader's message, so the two
    // must change together. With that wording or an input/output error the planetary reader's
    // message is given; any other failure means an SPK file with a fault, and the small-body
    // reader's message is more exact.
    if (rc) data_error(std::strstr(bmsg, "not an SPK") || rc == VELKAR_EPHEM_E_IO ? msg : bmsg);
    status = info_bodies(path, b);
    velkar_ephem_close_bodies(b);
    return true;
}

// The output is collected and written only when the command succeeds.
int cmd_info(const char *path) {
    int status = 0;
    // Must come before the EphemFile below, whose constructor would end the command with an error
    // on a small-body file.
    if (try_info_bodies(path, status)) return status;
    const EphemFile file(path);
    velkar_ephem_info in;
    velkar_ephem_get_info(file.get(), &in);
    const char *kind = in.format == VELKAR_EPHEM_DE_BINARY  ? "JPL DE binary"
                       : in.format == VELKAR_EPHEM_DE_ASCII ? "JPL DE ASCII"
                                                            : "SPK (DAF)";
    std::string o = fmt::format("file:             {}\n", path);
    // Byte order is given for the binary kinds only, as it means nothing for ASCII text.
    o += fmt::format("format:           {}{}\n", kind,
                     in.format == VELKAR_EPHEM_DE_ASCII
                         ? ""
                         : (in.big_endian ? ", big-endian" : ", little-endian"));
    // A number of 0 means the file does not tell its DE number.
    o += in.de_number ? fmt::format("DE number:        {}\n", in.de_number)
                      : std::string("DE number:        unknown\n");
    std::string title = in.title;
    // Indents the later lines of the title under the first. The replacement is a newline and 18
    // spaces, so stepping 19 characters passes it; a smaller step of 0 would find the same newline
    // forever.
    for (size_t p = 0; (p = title.find('\n', p)) != std::string::npos; p += 19)
        title.replace(p, 1, "\n                  ");
    if (!title.empty()) o += fmt::format("title:            {}\n", title);
    o += fmt::format("span (TDB):       JD {:.1f} to {:.1f} ({} to {})\n", in.start_jd, in.end_jd,
                     calendar(in.start_jd), calendar(in.end_jd));
    o += fmt::format("days per record:  {:g}\n", in.record_days);
    o += fmt::format("records:          {} of {} doubles\n", in.num_records, in.num_coeffs);
    o += fmt::format("constants:        {}\n", in.num_constants);
    o += fmt::format("AU:               {:.6f} km{}\n", in.km_per_au,
                     in.au_assumed ? " (assumed: the file does not state it)" : "");
    o += fmt::format("EMRAT:            {:.10g}\n", in.earth_moon_ratio);
    o += "layout:           group                           first     N    S   in image\n";
    for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) {
        // A count of 0 in the N column marks a group the file lacks. Groups up to 12 are then
        // listed as absent, and those from 13 on are passed over in silence.
        if (in.layout[g][1] == 0) {
            if (g <= 12) o += fmt::format("                  {:<30}      absent\n", group_label(g));
            continue;
        }
        // For a group outside the image the reason follows from its number: from 13 on there is no
        // image row for it, below that there was no room.
        o += fmt::format("                  {:<30} {:6} {:5} {:4}   {}\n", group_label(g),
                         in.layout[g][0], in.layout[g][1], in.layout[g][2],
                         in.in_image[g] ? "yes" : (g >= 13 ? "no (no image row)" : "no (no room)"));
    }
    o += fmt::format("image:            windows of up to {} records ({:g} days)\n", JPL_MAX_RECORDS,
                     JPL_MAX_RECORDS * in.record_days);
    std::fputs(o.c_str(), stdout);
    return 0;
}

// Progress on standard error while a large file is checked, when standard
// error is a terminal.
struct Progress {
    // Set by cmd_check before the check starts; clear does nothing while it is false.
    bool on = false;
    // Percentage last drawn; -1 means nothing has been drawn yet.
    int last = -1;
    // Static so that it can serve as the library's plain function callback; self is the Progress
    // object cmd_check passes along with it.
    static int step(int64_t done, int64_t total, void *self) {
        auto *p = static_cast<Progress *>(self);
        // A total of 0 counts as finished, which also avoids a division by zero.
        const int pct = total > 0 ? static_cast<int>(100 * done / total) : 100;
        // Draws only when the whole percentage changes. With 2290 records that is about once in 23
        // calls if each call advances one record, so the terminal does not slow the check.
        if (pct == p->last) return 0;
        p->last = pct;
        // Integer arithmetic: 37 percent fills 37 * 40 / 100 = 14 marks, and the remaining 26
        // places are padded with blanks, so the bar keeps its width.
        const int width = 40, fill = pct * width / 100;
        std::fprintf(stderr, "\rchecking [%.*s%*s] %3d%%", fill,
                     "########################################", width - fill, "", pct);
        std::fflush(stderr);
        return 0;
    }
    void clear() const {
        // Overwrites the line with 60 blanks, enough for the 56 characters step draws, and returns
        // the cursor to the start.
        if (on && last >= 0) std::fprintf(stderr, "\r%60s\r", "");
    }
};

// Files above this many bytes of records get a progress bar.
constexpr double PROGRESS_BYTES = 64.0 * 1024 * 1024;

int cmd_check(const char *path) {
    const EphemFile file(path);
    velkar_ephem *e = file.get();
    velkar_ephem_info in;
    velkar_ephem_get_info(e, &in);
    Progress bar;
    // The size is records times doubles times 8 bytes, worked out in double so that no integer
    // product can overflow. With 1018 doubles a record is 8144 bytes, and the bar appears from
    // 8241 records on.
    bar.on =
        ::isatty(2) && static_cast<double>(in.num_records) * in.num_coeffs * 8.0 > PROGRESS_BYTES;
    velkar_ephem_check_result res;
    char msg[1024];
    // Without a bar the callback is null. The return value tells only whether the check could be
    // carried out; the verdict on the file is in res.sound.
    const int rc = velkar_ephem_check(e, &res, bar.on ? Progress::step : nullptr, nullptr, &bar,
                                      msg, sizeof msg);
    // Has to come before any message, which would otherwise be written onto the line of the bar.
    bar.clear();
    if (rc) data_error(msg);
    // An unsound file is a result, not a Failure: the report goes to standard error in one piece
    // and the function returns 1 itself, leaving standard output empty.
    if (!res.sound) {
        std::string err =
            std::string("velkar: ") + path + ": unsound: " + std::to_string(res.faults) + " fault" +
            (res.faults == 1 ? "" : "s") + " in " + std::to_string(res.records) + " records";
        // Indexed by the library's fault kind, so the order must follow its numbering. Entry 0 is
        // a filler, as the loop below starts from 1.
        static const char *const kinds[6] = {"",
                                             "dates off the grid",
                                             "not finite",
                                             "values that do not join",
                                             "rates that do not join",
                                             "physical bounds"};
        // Lists only kinds that occurred: 3 faults of kind 1 and 2 of kind 5 read "3 dates off the
        // grid, 2 physical bounds".
        std::string by;
        for (int k = 1; k < 6; ++k)
            if (res.faults_by_kind[k])
                by += (by.empty() ? "" : ", ") + std::to_string(res.faults_by_kind[k]) + " " +
                      kinds[k];
        err += " (" + by + "); the worst:\n";
        for (int i = 0; i < res.num_worst; ++i) {
            char d[512];
            // The description is made from the open file as well as the fault, so e must not be
            // closed before this loop ends.
            velkar_ephem_describe_fault(e, &res.worst[i], d, sizeof d);
            err += std::string("  ") + d + "\n";
        }
        err += "result: unsound\n";
        std::fputs(err.c_str(), stderr);
        return 1;
    }
    std::string o = fmt::format("file:      {}\n", path);
    o += fmt::format(
        "records:   {} read, JD {:.1f} to {:.1f}, one unbroken grid of {:g}-day records\n",
        res.records, in.start_jd, in.end_jd, in.record_days);
    o += fmt::format(
        "joins:     {} compared (every row at every record and sub-interval boundary)\n",
        res.joins);
    o += fmt::format(
        "tolerance: {:g} units of 2^-52 of the summed coefficient magnitudes of the two series at "
        "a join ({:g} for rates), for each component\n",
        res.ulps, VELKAR_EPHEM_CHECK_RATE_ULPS);
    o += "largest difference at a join (value, rate per day), largest value tolerance, and the\n"
         "largest share of its tolerance a join used:\n";
    for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) {
        // Groups the file lacks have no joins to report and get no row.
        if (in.layout[g][1] == 0) continue;
        const std::string u = velkar_ephem_group_unit(g);
        // The last number is a share of the tolerance: 0.25 means the worst join of the group used
        // a quarter of what is allowed.
        o += fmt::format("  {:<30} {:9.2e} {:<7} {:9.2e} {:<11} tol {:9.2e} {:<7} {:5.2f}\n",
                         group_label(g), res.max_jump[g], u, res.max_rate_jump[g], u + "/day",
                         res.max_tolerance[g], u, res.max_ratio[g]);
    }
    o += fmt::format("Moon:      geocentric distance {:.0f} to {:.0f} km\n", res.moon_distance[0],
                     res.moon_distance[1]);
    o += fmt::format("Earth-Moon barycentre: {:.5f} to {:.5f} AU from the Sun; EMRAT {:.10g}\n",
                     res.emb_distance[0], res.emb_distance[1], in.earth_moon_ratio);
    o += "result:    sound\n";
    std::fputs(o.c_str(), stdout);
    return 0;
}

int cmd_convert(const char *in_path, const char *out_path) {
    char msg[1024];
    {
        // The inner block closes the input before success is announced; a failed write leaves
        // through data_error, and the "wrote" line is not printed.
        const EphemFile file(in_path);
        if (velkar_ephem_write_binary(file.get(), out_path, 0, 0, msg, sizeof msg)) data_error(msg);
    }
    std::fputs(fmt::format("wrote {}\n", out_path).c_str(), stdout);
    return 0;
}

// What is wrong with a command line that names no form of the command.
std::string usage_fault(int argc, char **argv) {
    // Called once dispatch has found no match, and only picks the message. argc counts "ephem" and
    // the subcommand, so argc - 2 is the number given after them: "ephem check a b" has argc 4 and
    // reports 2.
    if (argc < 2) return "ephem needs a subcommand: info, check or convert";
    const char *cmd = argv[1];
    if (std::strcmp(cmd, "info") == 0 || std::strcmp(cmd, "check") == 0)
        return fmt::format("ephem {} takes at most one FILE (got {} arguments)", cmd, argc - 2);
    if (std::strcmp(cmd, "convert") == 0)
        return fmt::format("ephem convert takes IN and OUT (got {} arguments)", argc - 2);
    return fmt::format("unknown ephem subcommand '{}'; accepted: info, check, convert", cmd);
}

// Runs the command argv names; usage_error when it names none.
int dispatch(int argc, char **argv) {
    if (argc >= 2) {
        const char *cmd = argv[1];
        // Tested before the subcommands, so that "ephem info --help" prints the help instead of
        // opening a file named --help. After a subcommand the flag counts only as its sole
        // argument.
        const bool help_asked =
            std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0 ||
            std::strcmp(cmd, "help") == 0 ||
            (argc == 3 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0));
        if (help_asked) {
            std::fputs(EPHEM_HELP, stdout);
            return 0;
        }
        // One argument at most: argc 3 carries a FILE, argc 2 falls back to the default path. More
        // arguments fall through to the usage error below.
        if (std::strcmp(cmd, "info") == 0 && argc <= 3)
            return cmd_info(argc == 3 ? argv[2] : velkar_ephem_default_path());
        if (std::strcmp(cmd, "check") == 0 && argc <= 3)
            return cmd_check(argc == 3 ? argv[2] : velkar_ephem_default_path());
        if (std::strcmp(cmd, "convert") == 0 && argc == 4) return cmd_convert(argv[2], argv[3]);
    }
    // Reached by every command line not matched above. usage_error throws, which is why no return
    // follows.
    usage_error(usage_fault(argc, argv) + " (velkar ephem --help describes the forms)");
}

}  // namespace

// argv[0] is "ephem"; the subcommand and its arguments follow.
int run_ephem_command(int argc, char **argv) {
    // These commands do their own argument handling, so the Failure raised by usage_error or
    // data_error is turned into the message and exit status here. Other exception types pass
    // through.
    try {
        return dispatch(argc, argv);
    } catch (const Failure &f) {
        return report_failure(f);
    }
}

}  // namespace velkar::cli
