// velkar ephem: the ephemeris-file commands of the velkar program.
//
//   velkar ephem info [FILE]        describe an ephemeris file (the bundled
//                                   default when FILE is absent)
//   velkar ephem check [FILE]       load it, build images at a few dates and
//                                   verify that the positions are continuous
//                                   across record boundaries
//   velkar ephem convert IN OUT     write IN (ASCII form, SPK, binary) as a
//                                   JPL DE binary file
//
// Exit status: 0 success, 1 the file is refused or unsound (the message on
// standard error, nothing on standard output), 2 wrong usage.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velkar.h"
#include "velkar_ephem.h"
#include "commands.h"

// Describes, verifies or converts an ephemeris file. run_ephem_command picks one of three commands
// by name and argument count; each opens the file through open_file and closes it before it
// reports success. info and check gather their report in an Out and print it only at the end, so a
// refused file leaves standard output empty. check also loads images at several dates, evaluates
// the bodies and compares neighbouring records through image_jumps.
const char *const kEphemUsage =
    "usage: velkar ephem info [FILE]\n"
    "       velkar ephem check [FILE]\n"
    "       velkar ephem convert IN OUT\n";

namespace {

// The index is the group number used for layout, in_image and the jump arrays. The first 13 groups
// have a row in the image; the last two do not.
const char *const kGroupNames[VELKAR_EPHEM_GROUPS] = {
    "Mercury", "Venus", "Earth-Moon barycentre", "Mars", "Jupiter", "Saturn",
    "Uranus", "Neptune", "Pluto", "Moon (geocentric)", "Sun", "nutations",
    "librations", "lunar mantle angular velocity", "TT-TDB"};
const int kComponents[VELKAR_EPHEM_GROUPS] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 1};

// Output is collected and written only when the command succeeds.
struct Out {
    std::string text;
    // The format attribute counts the hidden object argument as 1, so the format string is 2 and
    // its values start at 3. One call adds at most 1023 characters; longer text is cut.
    void operator()(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        text += buf;
    }
};

// Returns the status so that a caller can print the message and leave in one statement.
int refuse(const char *msg) {
    std::fprintf(stderr, "velkar: %s\n", msg);
    return 1;
}

std::string calendar(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d", y, m, d, static_cast<int>(h),
                  static_cast<int>(std::lround((h - std::floor(h)) * 60.0)) % 60);
    return buf;
}

// On success the caller owns the handle and must close it. On failure the message is already
// printed and the caller only passes the status on.
int open_file(const char *path, velkar_ephem **e) {
    char msg[1024];
    if (velkar_ephem_open(path, e, msg, sizeof msg) != 0) return refuse(msg);
    return 0;
}

int cmd_info(const char *path) {
    velkar_ephem *e = nullptr;
    if (int rc = open_file(path, &e)) return rc;
    velkar_ephem_info in;
    velkar_ephem_get_info(e, &in);
    Out o;
    const char *fmt = in.format == VELKAR_EPHEM_DE_BINARY ? "JPL DE binary"
                    : in.format == VELKAR_EPHEM_DE_ASCII  ? "JPL DE ASCII"
                                                          : "SPK (DAF)";
    o("file:             %s\n", path);
    // Byte order means nothing for the ASCII form, so it is left out there.
    o("format:           %s%s\n", fmt,
      in.format == VELKAR_EPHEM_DE_ASCII ? "" : (in.big_endian ? ", big-endian" : ", little-endian"));
    if (in.de_number) o("DE number:        %d\n", in.de_number);
    else o("DE number:        unknown\n");
    std::string title = in.title;
    // Each newline becomes a newline and 18 spaces, which lines the next title line up with the
    // first. Stepping 19 characters on skips the newline just inserted; without that the loop
    // would find it again and never end.
    for (size_t p = 0; (p = title.find('\n', p)) != std::string::npos; p += 19)
        title.replace(p, 1, "\n                  ");
    if (!title.empty()) o("title:            %s\n", title.c_str());
    o("span (TDB):       JD %.1f to %.1f (%s to %s)\n", in.start_jd, in.end_jd,
      calendar(in.start_jd).c_str(), calendar(in.end_jd).c_str());
    o("days per record:  %g\n", in.record_days);
    o("records:          %lld of %d doubles\n", static_cast<long long>(in.num_records),
      in.num_coeffs);
    o("constants:        %d\n", in.num_constants);
    o("AU:               %.6f km%s\n", in.km_per_au, in.au_assumed ? " (assumed: the file does not state it)" : "");
    o("EMRAT:            %.10g\n", in.earth_moon_ratio);
    o("layout:           group                           first     N    S   in image\n");
    for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) {
        if (in.layout[g][1] == 0) {
            // Groups 0 to 12 are listed even when the file lacks them; the two later ones are
            // passed over silently.
            if (g <= 12) o("                  %-30s      absent\n", kGroupNames[g]);
            continue;
        }
        // A group can be in the file and still not in the image: groups 13 and 14 have no row
        // there, and others may not fit.
        o("                  %-30s %6d %5d %4d   %s\n", kGroupNames[g], in.layout[g][0],
          in.layout[g][1], in.layout[g][2],
          in.in_image[g] ? "yes" : (g >= 13 ? "no (no image row)" : "no (no room)"));
    }
    o("image:            windows of up to %d records (%g days)\n", JPL_MAX_RECORDS,
      JPL_MAX_RECORDS * in.record_days);
    velkar_ephem_close(e);
    std::fputs(o.text.c_str(), stdout);
    return 0;
}

// Largest jump of every row across the record boundaries of an image, in
// the row's unit (km for bodies, radians for angles), position and rate.
bool image_jumps(const JPLEphemType *im, double jump[13], double rate_jump[13], int *bad_row,
                 int *bad_record) {
    // The span divided by the record length should be whole, and rounding absorbs floating-point
    // error: a span of 128 days with 32-day records gives 4.
    const int count = static_cast<int>(std::lround((im->endJD - im->startJD) / im->recordDays));
    // Each pair is the fraction of a record and its length in days. Fraction 1 of record k and
    // fraction 0 of record k + 1 are the same instant, so both must give the same position.
    const double rt[2][2] = {{1.0, im->recordDays}, {0.0, im->recordDays}};
    // n records have n - 1 inner boundaries; an image of one record has none and passes.
    for (int k = 0; k + 1 < count; ++k)
        for (int r = 0; r < 13; ++r) {
            const int32_t *l = im->layout[r];
            if (l[1] == 0) continue;
            // Nutations have two angles, every other row three components.
            const int c = r == 11 ? 2 : 3;
            double a[6], b[6];
            // The layout offset counts from 1, the coefficient array from 0.
            interp(im->records[k], l[0] - 1, rt[0], l[1], c, l[2], 2, a);
            interp(im->records[k + 1], l[0] - 1, rt[1], l[1], c, l[2], 2, b);
            double d = 0, dv = 0, mag = 0, vmag = 0;
            for (int i = 0; i < c; ++i) {
                d += (a[i] - b[i]) * (a[i] - b[i]);
                dv += (a[3 + i] - b[3 + i]) * (a[3 + i] - b[3 + i]);
                mag += a[i] * a[i];
                vmag += a[3 + i] * a[3 + i];
            }
            d = std::sqrt(d);
            dv = std::sqrt(dv);
            // The maxima add to what the caller passes in, so over several images they cover the
            // whole check.
            jump[r] = std::max(jump[r], d);
            rate_jump[r] = std::max(rate_jump[r], dv);
            // Sound fits meet to rounding (about 1e-15 of the value); a
            // damaged record leaves far more.
            const double floor_pos = r >= 11 ? 1e-12 : 1e-6;   // rad, km
            const double floor_rate = r >= 11 ? 1e-12 : 1e-6;  // per day
            // Written as "not within the limit" so that a NaN counts as a jump. The row and record
            // are set only in this case.
            if (!(d <= 1e-11 * std::sqrt(mag) + floor_pos) ||
                !(dv <= 1e-8 * std::sqrt(vmag) + floor_rate)) {
                *bad_row = r;
                *bad_record = k;
                return false;
            }
        }
    return true;
}

int cmd_check(const char *path) {
    velkar_ephem *e = nullptr;
    if (int rc = open_file(path, &e)) return rc;
    velkar_ephem_info in;
    velkar_ephem_get_info(e, &in);
    // The image goes on the heap, zeroed, and is released with free below.
    auto *im = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    if (!im) {
        velkar_ephem_close(e);
        return refuse("out of memory");
    }
    Out o;
    o("file:      %s\n", path);
    double jump[13] = {0}, rate_jump[13] = {0};
    int windows = 0;
    long long boundaries = 0;
    const int ndates = 5;
    char msg[1024];
    int status = 0;
    for (int i = 0; i < ndates && status == 0; ++i) {
        // Five dates spread evenly from the first day of the span to the last: at 0, 1/4, 1/2, 3/4
        // and all of it.
        const double jd = in.start_jd + (in.end_jd - in.start_jd) * i / (ndates - 1);
        if (velkar_ephem_use_date(e, jd, im, msg, sizeof msg) != 0) {
            status = refuse(msg);
            break;
        }
        ++windows;
        // An image of n records adds n - 1 boundaries. Where two images overlap, a shared boundary
        // is counted twice.
        boundaries += std::lround((im->endJD - im->startJD) / im->recordDays) - 1;
        // Every body through the evaluator at the date.
        for (int target = 1; target <= 13; ++target) {
            // Code 12 is the solar-system barycentre, the centre used for the other bodies, so it
            // has no position of its own to test.
            if (target == 12) continue;
            double pv[6];
            // Starts as an error, so only a call that clears it counts as success.
            int err = 1;
            // The Moon (10) is taken relative to the Earth (3), everything else relative to the
            // barycentre (12).
            jplint(jd, target, target == 10 ? 3 : 12, pv, &err);
            bool finite = err == 0;
            for (double x : pv) finite = finite && std::isfinite(x);
            if (!finite) {
                std::snprintf(msg, sizeof msg, "%s: the image does not serve body code %d at JD %.9g",
                              path, target, jd);
                status = refuse(msg);
                // Leaves only the loop over bodies; the nonzero status then skips the jump test
                // and ends the loop over dates, so one message is printed.
                break;
            }
        }
        int bad_row = -1, bad_record = -1;
        if (status == 0 && !image_jumps(im, jump, rate_jump, &bad_row, &bad_record)) {
            std::snprintf(msg, sizeof msg,
                          "%s: %s jumps at the boundary of the records beginning JD %.9g and %.9g",
                          path, kGroupNames[bad_row], im->startJD + bad_record * im->recordDays,
                          im->startJD + (bad_record + 1) * im->recordDays);
            status = refuse(msg);
        }
    }
    // The library's pointer is cleared before the image is freed, so it never refers to released
    // memory.
    setJPLPtr(nullptr);
    std::free(im);
    velkar_ephem_close(e);
    // The reason has already been printed; the report gathered so far is dropped.
    if (status) return status;
    o("windows:   %d images built (dates from JD %.1f to %.1f), %lld record boundaries\n",
      windows, in.start_jd, in.end_jd, boundaries);
    o("largest jump across a record boundary (position, rate per day):\n");
    for (int r = 0; r < 13; ++r) {
        // Rows without data in the image were never compared, and their zeros would look like a
        // perfect result.
        if (in.in_image[r] == 0) continue;
        if (r >= 11)
            o("  %-24s %10.2e rad  %10.2e rad/day\n", kGroupNames[r], jump[r], rate_jump[r]);
        else
            o("  %-24s %10.2e km   %10.2e km/day\n", kGroupNames[r], jump[r], rate_jump[r]);
    }
    o("result:    sound\n");
    std::fputs(o.text.c_str(), stdout);
    return 0;
}

int cmd_convert(const char *in_path, const char *out_path) {
    velkar_ephem *e = nullptr;
    if (int rc = open_file(in_path, &e)) return rc;
    char msg[1024];
    int rc = velkar_ephem_write_binary(e, out_path, 0, 0, msg, sizeof msg);
    // Closed before the result is looked at, so both outcomes release the file; msg is a local
    // buffer and remains valid.
    velkar_ephem_close(e);
    if (rc) return refuse(msg);
    std::printf("wrote %s\n", out_path);
    return 0;
}

}  // namespace

// argv[0] is "ephem"; the subcommand and its arguments follow.
int run_ephem_command(int argc, char **argv) {
    // A known command with a wrong number of arguments falls through to the usage text and status
    // 2, just like an unknown one: "info a b" has an argc of 4, above the limit of 3.
    if (argc >= 2) {
        const char *cmd = argv[1];
        if (std::strcmp(cmd, "info") == 0 && argc <= 3)
            return cmd_info(argc == 3 ? argv[2] : velkar_ephem_default_path());
        if (std::strcmp(cmd, "check") == 0 && argc <= 3)
            return cmd_check(argc == 3 ? argv[2] : velkar_ephem_default_path());
        if (std::strcmp(cmd, "convert") == 0 && argc == 4) return cmd_convert(argv[2], argv[3]);
    }
    std::fputs(kEphemUsage, stderr);
    return 2;
}

