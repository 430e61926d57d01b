// The ephemeris loader on JPL DE binary files: the bundled DE405, the
// DE200 excerpt in both byte orders, and damaged copies of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ephem_direct.h"
#include "velkar.h"
#include "velkar_ephem.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

using ephem_direct::eval;
using ephem_direct::source_path;

struct EphemCloser {
    void operator()(velkar_ephem *e) const { velkar_ephem_close(e); }
};
using EphemPtr = std::unique_ptr<velkar_ephem, EphemCloser>;

struct ImageFree {
    void operator()(JPLEphemType *p) const { std::free(p); }
};
using ImagePtr = std::unique_ptr<JPLEphemType, ImageFree>;

ImagePtr new_image() {
    return ImagePtr(static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType))));
}

EphemPtr open_ok(const std::string &path) {
    velkar_ephem *e = nullptr;
    char msg[512];
    int rc = velkar_ephem_open(path.c_str(), &e, msg, sizeof msg);
    EXPECT_EQ(rc, 0) << msg;
    return EphemPtr(e);
}

std::vector<char> slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

std::string temp_file(const std::string &name, const std::vector<char> &bytes) {
    const char *dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/velkar_ephem_" +
                    std::to_string(::getpid()) + "_" + name;
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// jplint codes of the image rows 0..10 relative to the barycentre (the
// Moon, row 9, relative to the Earth).
const int TARGET[11] = {1, 2, 13, 4, 5, 6, 7, 8, 9, 10, 11};
const int CENTRE[11] = {12, 12, 12, 12, 12, 12, 12, 12, 12, 3, 12};

TEST(EphemBinary, BundledDefaultDescribesDE405) {
    ::unsetenv("VELKAR_EPHEMERIS");
    const std::string def = velkar_ephem_default_path();
    EXPECT_EQ(def, source_path("data/de405.bin"));
    EphemPtr e = open_ok(def);
    ASSERT_TRUE(e);
    velkar_ephem_info info;
    ASSERT_EQ(velkar_ephem_get_info(e.get(), &info), 0);
    EXPECT_EQ(info.format, VELKAR_EPHEM_DE_BINARY);
    EXPECT_EQ(info.big_endian, 0);
    EXPECT_EQ(info.de_number, 405);
    EXPECT_EQ(info.start_jd, 2436912.5);
    EXPECT_EQ(info.end_jd, 2473488.5);
    EXPECT_EQ(info.record_days, 32.0);
    EXPECT_EQ(info.num_records, 1143);
    EXPECT_EQ(info.num_coeffs, 1018);
    EXPECT_EQ(info.num_constants, 156);
    EXPECT_EQ(info.km_per_au, 149597870.691);
    EXPECT_EQ(info.earth_moon_ratio, 81.30056);
    for (int g = 0; g <= 10; ++g) EXPECT_EQ(info.in_image[g], 1) << g;
    // 816 doubles of body coefficients leave 8 of an 826-double record:
    // neither the nutations (80) nor the librations (120) fit.
    EXPECT_EQ(info.in_image[11], 0);
    EXPECT_EQ(info.in_image[12], 0);
    double v = 0.0;
    EXPECT_EQ(velkar_ephem_constant(e.get(), "CLIGHT", &v), 0);
    EXPECT_EQ(v, 299792.458);
    EXPECT_NE(velkar_ephem_constant(e.get(), "NOSUCH", &v), 0);

    ::setenv("VELKAR_EPHEMERIS", "/somewhere/else.bin", 1);
    EXPECT_STREQ(velkar_ephem_default_path(), "/somewhere/else.bin");
    ::unsetenv("VELKAR_EPHEMERIS");
    EXPECT_EQ(velkar_ephem_default_path(), def);
}

// The first calls from several threads at once all get the one path, and
// every pointer stays valid (run under ThreadSanitizer in CI).
TEST(EphemBinary, DefaultPathFromManyThreads) {
    ::unsetenv("VELKAR_EPHEMERIS");
    std::vector<const char *> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = velkar_ephem_default_path(); });
    for (std::thread &t : threads) t.join();
    for (const char *p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(std::string(got[0]), source_path("data/de405.bin"));
}

// The span message: JD 2436912.5 and 2473488.5 are 1959 December 10 and
// 2060 January 30, 0h; a short buffer gets the message cut, not overrun.
TEST(EphemBinary, SpanTextNamesTheCoveredDates) {
    EphemPtr e = open_ok(source_path("data/de405.bin"));
    ASSERT_TRUE(e);
    char buf[200];
    ASSERT_EQ(velkar_ephem_span_text(e.get(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf,
                 "date outside the ephemeris: it covers 1959-12-10 to 2060-01-30 "
                 "(TDB JD 2436912.5 to 2473488.5)");
    char small[12] = "untouched!!";
    ASSERT_EQ(velkar_ephem_span_text(e.get(), small, 5), 0);
    EXPECT_STREQ(small, "date");
    EXPECT_STREQ(small + 5, "ched!!");
    EXPECT_EQ(velkar_ephem_span_text(nullptr, buf, sizeof buf), VELKAR_EPHEM_E_ARGUMENT);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(velkar_ephem_span_text(e.get(), nullptr, 0), 0);
}

// Positions and velocities through jplint on a loaded image equal a direct
// Chebyshev evaluation of the file's own records.  Measured: at most
// 5.6e-16 relative (position) and 6.2e-16 (velocity) over 800 dates of the
// window, rounding of the two orders of summation.
TEST(EphemBinary, ImageEqualsDirectEvaluationOfFileRecords) {
    EphemPtr e = open_ok(velkar_ephem_default_path());
    ASSERT_TRUE(e);
    ImagePtr im = new_image();
    char msg[512];
    ASSERT_EQ(velkar_ephem_use_date(e.get(), 2451545.0, im.get(), msg, sizeof msg), 0) << msg;
    EXPECT_NE(std::string(msg).find("nutations, librations"), std::string::npos) << msg;
    EXPECT_LE(im->startJD, 2451545.0);
    EXPECT_GE(im->endJD, 2451545.0);
    EXPECT_EQ((im->endJD - im->startJD) / im->recordDays, 460.0);
    EXPECT_EQ(im->layout[11][1], 0);
    EXPECT_EQ(im->layout[12][1], 0);

    velkar_ephem_info info;
    velkar_ephem_get_info(e.get(), &info);
    std::vector<double> rec(info.num_coeffs);
    double worst_pos = 0.0, worst_vel = 0.0;
    for (int i = 0; i < 800; ++i) {
        const double jd = im->startJD + (im->endJD - im->startJD) * (i + 0.5) / 800.0;
        const int64_t k = static_cast<int64_t>((jd - info.start_jd) / info.record_days);
        ASSERT_EQ(velkar_ephem_read_record(e.get(), k, rec.data(), rec.size(), msg, sizeof msg), 0);
        const double t = (jd - rec[0]) / info.record_days;
        for (int g = 0; g <= 10; ++g) {
            double pv[6];
            int err = 1;
            jplint(jd, TARGET[g], CENTRE[g], pv, &err);
            ASSERT_EQ(err, 0);
            double rn = 0, vn = 0, dr = 0, dv = 0;
            for (int c = 0; c < 3; ++c) {
                double dx;
                const double x = eval(rec.data(), info.layout[g], 3, c, t, &dx);
                const double r = x / info.km_per_au;
                const double v = dx / info.record_days / info.km_per_au;
                rn += r * r;
                vn += v * v;
                dr = std::max(dr, std::fabs(pv[c] - r));
                dv = std::max(dv, std::fabs(pv[3 + c] - v));
            }
            worst_pos = std::max(worst_pos, dr / std::sqrt(rn));
            worst_vel = std::max(worst_vel, dv / std::sqrt(vn));
        }
    }
    EXPECT_LT(worst_pos, 2e-15);
    EXPECT_LT(worst_vel, 2e-15);
    std::printf("image vs direct evaluation: position %.2e, velocity %.2e (relative)\n", worst_pos,
                worst_vel);
}

// Continuity of every body across every record boundary of the bundled
// DE405: the last instant of record k against the first of record k + 1.
// JPL's fits make the pieces meet, so the jumps are rounding of the sums.
// Measured largest jumps (km, with this evaluation): Mercury 4.1e-8, Venus
// 7.5e-8, EMB 1.5e-7, Mars 1.5e-7, Jupiter 4.8e-7, Saturn 8.0e-7, Uranus
// 1.5e-6, Neptune 1.9e-6, Pluto 2.9e-6 (3 mm), Moon 3.5e-10, Sun 9.3e-10;
// relative to the distance from the origin at most 9.9e-16 (EMB), a few
// ulps.
TEST(EphemBinary, ContinuousAcrossRecordBoundaries) {
    EphemPtr e = open_ok(velkar_ephem_default_path());
    ASSERT_TRUE(e);
    velkar_ephem_info info;
    velkar_ephem_get_info(e.get(), &info);
    std::vector<double> a(info.num_coeffs), b(info.num_coeffs);
    char msg[512];
    double jump[11] = {0}, rel[11] = {0};
    ASSERT_EQ(velkar_ephem_read_record(e.get(), 0, a.data(), a.size(), msg, sizeof msg), 0);
    for (int64_t k = 1; k < info.num_records; ++k) {
        ASSERT_EQ(velkar_ephem_read_record(e.get(), k, b.data(), b.size(), msg, sizeof msg), 0);
        for (int g = 0; g <= 10; ++g) {
            double d2 = 0, r2 = 0;
            for (int c = 0; c < 3; ++c) {
                const double x = eval(a.data(), info.layout[g], 3, c, 1.0);
                const double d = x - eval(b.data(), info.layout[g], 3, c, 0.0);
                d2 += d * d;
                r2 += x * x;
            }
            jump[g] = std::max(jump[g], std::sqrt(d2));
            rel[g] = std::max(rel[g], std::sqrt(d2 / r2));
        }
        std::swap(a, b);
    }
    for (int g = 0; g <= 10; ++g) {
        EXPECT_LT(jump[g], 5e-6) << "group " << g;
        EXPECT_LT(rel[g], 2e-15) << "group " << g;
        std::printf("largest jump, group %2d: %.2e km (%.1e relative)\n", g, jump[g], rel[g]);
    }
}

// DE200 carries nutations, which fit an image record: they come back
// through jplint target 14.
TEST(EphemBinary, DE200NutationsThroughJplint) {
    EphemPtr e = open_ok(source_path("tests/data/de200_excerpt.bin"));
    ASSERT_TRUE(e);
    velkar_ephem_info info;
    velkar_ephem_get_info(e.get(), &info);
    EXPECT_EQ(info.de_number, 200);
    EXPECT_EQ(info.num_coeffs, 826);
    EXPECT_EQ(info.in_image[11], 1);
    ImagePtr im = new_image();
    char msg[512];
    ASSERT_EQ(velkar_ephem_use_date(e.get(), 2451545.0, im.get(), msg, sizeof msg), 0) << msg;
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(im->startJD, 2451472.5);
    EXPECT_EQ(im->endJD, 2451600.5);
    EXPECT_EQ(im->layout[11][1], 10);
    std::vector<double> rec(info.num_coeffs);
    double worst_erfa = 0.0;
    for (int i = 0; i < 64; ++i) {
        const double jd = 2451472.5 + 2.0 * i + 0.3;
        double pv[6];
        int err = 1;
        jplint(jd, 14, 12, pv, &err);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(pv[2], 0.0);
        EXPECT_EQ(pv[5], 0.0);
        const int64_t k = static_cast<int64_t>((jd - info.start_jd) / 32.0);
        ASSERT_EQ(velkar_ephem_read_record(e.get(), k, rec.data(), rec.size(), msg, sizeof msg), 0);
        for (int c = 0; c < 2; ++c) {
            double d;
            const double v = eval(rec.data(), info.layout[11], 2, c, (jd - rec[0]) / 32.0, &d);
            EXPECT_NEAR(pv[c], v, 1e-15 * std::fabs(v) + 1e-22);
            EXPECT_NEAR(pv[3 + c], d / 32.0, 1e-13 * std::fabs(d / 32.0) + 1e-22);
        }
#ifdef VELKAR_HAVE_ERFA
        double dpsi, deps;
        eraNut80(2451545.0, jd - 2451545.0, &dpsi, &deps);
        worst_erfa = std::max({worst_erfa, std::fabs(pv[0] - dpsi), std::fabs(pv[1] - deps)});
#endif
    }
#ifdef VELKAR_HAVE_ERFA
    // DE200's nutations are the IAU 1980 series fitted by Chebyshev
    // polynomials; ERFA's nut80 evaluates that series.  Measured: 4.5e-11
    // rad (0.009 mas) at most.
    EXPECT_LT(worst_erfa, 1e-10);
    std::printf("DE200 nutations vs ERFA nut80: %.2e rad\n", worst_erfa);
#endif
}

TEST(EphemBinary, BigEndianFileGivesTheSameImage) {
    EphemPtr le = open_ok(source_path("tests/data/de200_excerpt.bin"));
    EphemPtr be = open_ok(source_path("tests/data/de200_excerpt_be.bin"));
    ASSERT_TRUE(le && be);
    velkar_ephem_info info;
    velkar_ephem_get_info(be.get(), &info);
    EXPECT_EQ(info.big_endian, 1);
    EXPECT_EQ(info.de_number, 200);
    ImagePtr a = new_image(), b = new_image();
    char msg[512];
    ASSERT_EQ(velkar_ephem_build_image(le.get(), 2451500.0, a.get(), msg, sizeof msg), 0);
    ASSERT_EQ(velkar_ephem_build_image(be.get(), 2451500.0, b.get(), msg, sizeof msg), 0);
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(JPLEphemType)), 0);
    double va, vb;
    ASSERT_EQ(velkar_ephem_constant(be.get(), "EMRAT", &vb), 0);
    ASSERT_EQ(velkar_ephem_constant(le.get(), "EMRAT", &va), 0);
    EXPECT_EQ(va, vb);
}

TEST(EphemBinary, UseDateMovesTheWindow) {
    EphemPtr e = open_ok(velkar_ephem_default_path());
    ASSERT_TRUE(e);
    ImagePtr im = new_image();
    char msg[512];
    ASSERT_EQ(velkar_ephem_use_date(e.get(), 2437000.5, im.get(), msg, sizeof msg), 0);
    EXPECT_EQ(im->startJD, 2436912.5);  // the window stays inside the span
    const double first_end = im->endJD;
    double pos[3], vel[3];
    EXPECT_EQ(solarsystem(2472000.0, 3, 0, pos, vel), 2);  // not in this window
    ASSERT_EQ(velkar_ephem_use_date(e.get(), 2472000.0, im.get(), msg, sizeof msg), 0);
    EXPECT_EQ(im->endJD, 2473488.5);
    EXPECT_NE(im->endJD, first_end);
    EXPECT_EQ(solarsystem(2472000.0, 3, 0, pos, vel), 0);
    EXPECT_NEAR(std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]), 1.0, 0.02);
    // A date inside the window keeps it.
    const double s = im->startJD;
    ASSERT_EQ(velkar_ephem_use_date(e.get(), 2471000.0, im.get(), msg, sizeof msg), 0);
    EXPECT_EQ(im->startJD, s);
    // A date outside the file: refused, and nothing stays registered.
    EXPECT_EQ(velkar_ephem_use_date(e.get(), 2500000.0, im.get(), msg, sizeof msg),
              VELKAR_EPHEM_E_RANGE);
    EXPECT_NE(std::string(msg).find("de405.bin: date 2500000 outside the span"), std::string::npos)
        << msg;
    EXPECT_EQ(solarsystem(2472000.0, 3, 0, pos, vel), 2);
    setJPLPtr(nullptr);
}

// Newer files: more than 400 constants (names 401 on follow the fixed
// part of record 1) and the pointer triples of groups 14 (lunar mantle
// angular velocity) and 15 (TT-TDB) after them.  Built here from the DE200
// excerpt: NCON 450, group 14 (827, 4, 1), group 15 (839, 6, 1), so NCOEFF
// 844.  Older files may hold anything after the fixed part: a plausible
// triple there does not change a file whose records say otherwise.
TEST(EphemBinary, ManyConstantsAndExtraGroups) {
    const std::vector<char> good = slurp(source_path("tests/data/de200_excerpt.bin"));
    const size_t old_recl = 6608, recl = 844 * 8;
    std::vector<char> b(6 * recl, 0);
    std::memcpy(&b[0], &good[0], 2856);
    const int32_t ncon = 450;
    std::memcpy(&b[2676], &ncon, 4);
    for (int i = 400; i < 450; ++i) {
        char nm[8];
        std::snprintf(nm, sizeof nm, "EX%04d", i + 1);
        std::memcpy(&b[2856 + 6 * (i - 400)], nm, 6);
    }
    const int32_t extra[6] = {827, 4, 1, 839, 6, 1};
    std::memcpy(&b[2856 + 6 * 50], extra, sizeof extra);
    std::memcpy(&b[recl], &good[old_recl], 200 * 8);  // the DE200 constants
    for (int i = 200; i < 450; ++i) {
        const double v = i + 0.25;
        std::memcpy(&b[recl + 8 * i], &v, 8);
    }
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&b[(2 + k) * recl], &good[(2 + k) * old_recl], old_recl);
        for (int i = 826; i < 844; ++i) {
            const double v = 1e-3 * (i - 825);
            std::memcpy(&b[(2 + k) * recl + 8 * i], &v, 8);
        }
    }
    const std::string p = temp_file("many_constants", b);
    EphemPtr e = open_ok(p);
    ASSERT_TRUE(e);
    velkar_ephem_info info;
    velkar_ephem_get_info(e.get(), &info);
    EXPECT_EQ(info.num_constants, 450);
    EXPECT_EQ(info.num_coeffs, 844);
    EXPECT_EQ(info.layout[13][0], 827);
    EXPECT_EQ(info.layout[14][1], 6);
    EXPECT_EQ(info.in_image[13], 0);
    EXPECT_EQ(info.in_image[14], 0);
    EXPECT_EQ(info.in_image[11], 1);
    double v = 0;
    EXPECT_EQ(velkar_ephem_constant(e.get(), "EX0450", &v), 0);
    EXPECT_EQ(v, 449.25);
    EXPECT_EQ(velkar_ephem_constant(e.get(), "EMRAT", &v), 0);
    EXPECT_EQ(v, 81.300587);
    // The image equals the one of the original DE200 excerpt.
    EphemPtr o = open_ok(source_path("tests/data/de200_excerpt.bin"));
    ImagePtr a = new_image(), c = new_image();
    char msg[512];
    ASSERT_EQ(velkar_ephem_build_image(e.get(), 2451545.0, a.get(), msg, sizeof msg), 0) << msg;
    EXPECT_NE(std::string(msg).find("lunar mantle angular velocity, TT-TDB"), std::string::npos)
        << msg;
    ASSERT_EQ(velkar_ephem_build_image(o.get(), 2451545.0, c.get(), msg, sizeof msg), 0) << msg;
    EXPECT_EQ(std::memcmp(a.get(), c.get(), sizeof(JPLEphemType)), 0);
    std::remove(p.c_str());

    // An old file with a plausible triple after the fixed part.
    std::vector<char> old = good;
    const int32_t junk[6] = {827, 5, 1, 0, 0, 0};
    std::memcpy(&old[2856], junk, sizeof junk);
    const std::string q = temp_file("old_padding", old);
    EphemPtr f = open_ok(q);
    ASSERT_TRUE(f);
    velkar_ephem_get_info(f.get(), &info);
    EXPECT_EQ(info.num_coeffs, 826);
    EXPECT_EQ(info.layout[13][1], 0);
    std::remove(q.c_str());
}

// Files beyond 2 GiB (DE441 in binary form is larger): a sparse file whose
// header announces 330000 records of 826 doubles (2.2 GB), with real
// records only at its start and in its last 460 records.  The window at
// the end is read from offsets above 2^31.
TEST(EphemBinary, FilesLargerThan2GiB) {
    const std::vector<char> good = slurp(source_path("tests/data/de200_excerpt.bin"));
    const int64_t recl = 6608, nrec = 330000;
    const std::string p = temp_file("large.bin", {});
    FILE *f = std::fopen(p.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::vector<char> head(good.begin(), good.begin() + 2 * recl);
    const double start = 2451472.5, end = start + 32.0 * nrec;
    std::memcpy(&head[2660], &end, 8);
    ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), f), head.size());
    std::vector<double> rec(826);
    auto put = [&](int64_t k) {
        std::memcpy(rec.data(), &good[2 * recl + (k % 4) * recl], recl);
        rec[0] = start + 32.0 * k;
        rec[1] = rec[0] + 32.0;
        ASSERT_EQ(::fseeko(f, static_cast<off_t>((2 + k) * recl), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(rec.data(), 8, 826, f), 826u);
    };
    put(0);
    for (int64_t k = nrec - 460; k < nrec; ++k) put(k);
    std::fclose(f);
    EphemPtr e = open_ok(p);
    ASSERT_TRUE(e);
    velkar_ephem_info info;
    velkar_ephem_get_info(e.get(), &info);
    EXPECT_EQ(info.num_records, nrec);
    ImagePtr im = new_image();
    char msg[512];
    ASSERT_EQ(velkar_ephem_build_image(e.get(), end - 1.0, im.get(), msg, sizeof msg), 0) << msg;
    EXPECT_EQ(im->endJD, end);
    EXPECT_EQ(im->startJD, end - 460 * 32.0);
    // The last record of the image is the last of the file: the DE200
    // record (nrec - 1) % 4 with the dates written above.
    EXPECT_EQ(im->records[459][0], end - 32.0);
    std::memcpy(rec.data(), &good[2 * recl + ((nrec - 1) % 4) * recl], recl);
    EXPECT_EQ(std::memcmp(&im->records[459][2], &rec[2], 8 * 824), 0);
    // A window in the hole is refused (its records hold no dates), not served.
    EXPECT_EQ(velkar_ephem_build_image(e.get(), start + 32.0 * 100000, im.get(), msg, sizeof msg),
              VELKAR_EPHEM_E_FORMAT);
    std::remove(p.c_str());
}

// Damaged copies of the DE200 excerpt (826 doubles = 6608 bytes a record,
// 2 header records and 4 data records): each refused with a code and a
// message naming the file and the problem.
TEST(EphemBinary, MalformedFilesAreRefused) {
    const std::vector<char> good = slurp(source_path("tests/data/de200_excerpt.bin"));
    ASSERT_EQ(good.size(), 6u * 6608u);
    auto put_i32 = [](std::vector<char> &b, size_t off, int32_t v) { std::memcpy(&b[off], &v, 4); };
    auto put_f64 = [](std::vector<char> &b, size_t off, double v) { std::memcpy(&b[off], &v, 8); };
    struct Case {
        const char *name;
        std::vector<char> bytes;
        int open_code;   // expected code of velkar_ephem_open
        int build_code;  // when the file opens: expected code of build_image
        const char *phrase;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, std::vector<char> b, int oc, int bc, const char *ph) {
        cases.push_back({name, std::move(b), oc, bc, ph});
    };
    add("empty", {}, VELKAR_EPHEM_E_TRUNCATED, 0, "empty");
    add("short_header", std::vector<char>(good.begin(), good.begin() + 1000),
        VELKAR_EPHEM_E_TRUNCATED, 0, "truncated");
    add("truncated", std::vector<char>(good.begin(), good.end() - 3000), VELKAR_EPHEM_E_TRUNCATED,
        0, "truncated");
    add("one_record_missing", std::vector<char>(good.begin(), good.end() - 6608),
        VELKAR_EPHEM_E_TRUNCATED, 0, "truncated");
    add("garbage", std::vector<char>(20000, '\x7f'), VELKAR_EPHEM_E_FORMAT, 0,
        "not a JPL DE ephemeris");
    {
        auto b = good;
        put_i32(b, 2696, 1);  // Mercury's coefficients would begin on the dates
        add("pointer_first", b, VELKAR_EPHEM_E_FORMAT, 0, "pointer triple of group 1");
    }
    {
        auto b = good;
        put_i32(b, 2708, 100);  // Venus inside Mercury
        add("pointer_overlap", b, VELKAR_EPHEM_E_FORMAT, 0, "overlap");
    }
    {
        auto b = good;
        put_i32(b, 2696 + 11 * 12 + 4, 11);  // nutations longer: NCOEFF 906, not the file's
        add("ncoeff_vs_size", b, VELKAR_EPHEM_E_FORMAT, 0, "NCOEFF");
    }
    {
        auto b = good;
        put_i32(b, 2700, -5);
        add("negative_count", b, VELKAR_EPHEM_E_FORMAT, 0, "pointer triple of group 1");
    }
    {
        auto b = good;
        put_f64(b, 2660, 2451472.5 + 3.5 * 32.0);
        add("span_not_whole", b, VELKAR_EPHEM_E_FORMAT, 0, "not a whole number");
    }
    {
        auto b = good;
        put_f64(b, 2660, 2451472.5 + 400.0 * 32.0);
        add("span_longer_than_file", b, VELKAR_EPHEM_E_TRUNCATED, 0, "truncated");
    }
    {
        auto b = good;
        put_f64(b, 2660, 2451472.5 + 3.0 * 32.0);  // end date a record early
        add("span_shorter_than_file", b, VELKAR_EPHEM_E_FORMAT, 0,
            "announces 3 records, but the file holds 4");
    }
    {
        // A flipped byte of the header's AU: every distance would change.
        auto b = good;
        b[2680 + 5] ^= 0x10;
        add("au_flipped", b, VELKAR_EPHEM_E_FORMAT, 0,
            "the header's AU 149073582.66 disagrees with the constant AU = 149597870.66");
    }
    {
        auto b = good;
        b[2688 + 4] ^= 0x01;
        add("emrat_flipped", b, VELKAR_EPHEM_E_FORMAT, 0, "constant EMRAT = 81.30058");
    }
    {
        auto b = good;
        put_f64(b, 2668, -32.0);
        add("negative_step", b, VELKAR_EPHEM_E_FORMAT, 0, "not positive");
    }
    {
        auto b = good;
        put_i32(b, 2676, 5000);  // NCON: 5000 values do not fit record 2
        add("ncon_too_large", b, VELKAR_EPHEM_E_FORMAT, 0, "NCON");
    }
    {
        auto b = good;
        put_f64(b, 2 * 6608 + 2 * 6608, 2451536.5 + 1.0);  // data record 3 starts a day late
        add("dates_not_contiguous", b, 0, VELKAR_EPHEM_E_FORMAT, "not contiguous");
    }
    {
        auto b = good;
        put_f64(b, 3 * 6608 + 8 * 40, std::nan(""));
        add("not_a_number", b, 0, VELKAR_EPHEM_E_FORMAT, "not a number");
    }
    {
        // Records a quarter day off midnight: the evaluator would pick
        // neighbouring records for some dates.
        auto b = good;
        put_f64(b, 2652, 2451472.75);
        put_f64(b, 2660, 2451600.75);
        for (int k = 0; k < 4; ++k) {
            put_f64(b, (2 + k) * 6608, 2451472.75 + 32.0 * k);
            put_f64(b, (2 + k) * 6608 + 8, 2451472.75 + 32.0 * (k + 1));
        }
        add("not_midnight", b, VELKAR_EPHEM_E_UNSUPPORTED, 0, "midnight");
    }
    {
        auto b = good;
        b.resize(b.size() + 100, '\0');  // padding after the last record is allowed
        add("padded", b, 0, 0, "");
    }
    // A missing file.
    {
        velkar_ephem *e = reinterpret_cast<velkar_ephem *>(1);
        char msg[512];
        EXPECT_EQ(velkar_ephem_open("/nonexistent/de999.bin", &e, msg, sizeof msg),
                  VELKAR_EPHEM_E_IO);
        EXPECT_EQ(e, nullptr);
        EXPECT_NE(std::string(msg).find("/nonexistent/de999.bin: cannot open"), std::string::npos)
            << msg;
    }
    ImagePtr im = new_image();
    for (const Case &c : cases) {
        const std::string p = temp_file(c.name, c.bytes);
        velkar_ephem *e = nullptr;
        char msg[512] = "unset";
        int rc = velkar_ephem_open(p.c_str(), &e, msg, sizeof msg);
        EXPECT_EQ(rc, c.open_code) << c.name << ": " << msg;
        if (rc == 0) {
            ASSERT_NE(e, nullptr);
            rc = velkar_ephem_build_image(e, 2451545.0, im.get(), msg, sizeof msg);
            EXPECT_EQ(rc, c.build_code) << c.name << ": " << msg;
            velkar_ephem_close(e);
        } else {
            EXPECT_EQ(e, nullptr);
        }
        if (c.open_code || c.build_code) {
            EXPECT_EQ(std::string(msg).rfind(p + ": ", 0), 0u) << c.name << ": " << msg;
            EXPECT_NE(std::string(msg).find(c.phrase), std::string::npos) << c.name << ": " << msg;
        }
        std::remove(p.c_str());
    }
}

// A fuzzer finding: a header whose end date lies a hair past the last
// record once gave an image claiming a date its records do not hold.  The
// span is now that of the records, and every date of it is served.
TEST(EphemBinary, EndDateOffTheRecordGridIsSnappedToTheRecords) {
    const std::string path = source_path("tests/data/fuzz/de_end_date_off_grid.bin");
    velkar_ephem *e = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open(path.c_str(), &e, msg, sizeof msg), 0) << msg;
    velkar_ephem_info info;
    velkar_ephem_get_info(e, &info);
    std::unique_ptr<JPLEphemType> img(new JPLEphemType);
    for (double jd : {info.start_jd, info.end_jd}) {
        ASSERT_EQ(velkar_ephem_build_image(e, jd, img.get(), msg, sizeof msg), 0) << msg;
        EXPECT_EQ(img->endJD, img->startJD + 4 * img->recordDays);
        setJPLPtr(img.get());
        double pv[6];
        int err = -1;
        jplint(jd, 3, 12, pv, &err);
        EXPECT_EQ(err, 0) << jd;
        setJPLPtr(nullptr);
    }
    velkar_ephem_close(e);
}

}  // namespace
