// Small-body SPK files: the two-body fixture tests/data/small_body.bsp
// (scripts/make_small_body_spk.py: a type 13 segment of exact two-body
// states, a type 21 segment of difference lines fitted to a two-body
// acceleration), the Chebyshev segments of the DE405 SPK excerpt against
// jplephem's evaluation of it, and damaged copies of the fixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bundled_ephemeris.h"
#include "ephem_direct.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace {

using velkar::test::source_path;

const char *FIXTURE = "tests/data/small_body.bsp";
constexpr double J2000 = 2451545.0;
constexpr double DAY = 86400.0;
constexpr double AU = 149597870.7;
constexpr int CERES = 2000001;
constexpr int COMET = 1000012;

// The fixture's orbits and closed form, as in the script that wrote it.
struct Elements {
    double a, e, i, node, peri, m0;
};
constexpr double GM_SUN = 1.32712440018e11;
constexpr double T0 = (2458849.5 - J2000) * DAY;
const Elements CERES_ORBIT = {2.7675 * AU, 0.0785, 10.59, 80.31, 73.60, 160.0};
const Elements COMET_ORBIT = {3.0 * AU, 0.6, 12.0, 110.0, 40.0, 330.0};

void two_body(const Elements &el, double t, double r[3], double v[3]) {
    const double deg = M_PI / 180.0, n = std::sqrt(GM_SUN / (el.a * el.a * el.a));
    const double m = el.m0 * deg + n * (t - T0);
    double E = m;
    for (int k = 0; k < 50; ++k) {
        const double dE = (E - el.e * std::sin(E) - m) / (1 - el.e * std::cos(E));
        E -= dE;
        if (std::fabs(dE) < 1e-15) break;
    }
    const double b = el.a * std::sqrt(1 - el.e * el.e), edot = n / (1 - el.e * std::cos(E));
    const double x = el.a * (std::cos(E) - el.e), y = b * std::sin(E);
    const double vx = -el.a * std::sin(E) * edot, vy = b * std::cos(E) * edot;
    const double O = el.node * deg, w = el.peri * deg, i = el.i * deg;
    const double P[3] = {std::cos(O) * std::cos(w) - std::sin(O) * std::sin(w) * std::cos(i),
                         std::sin(O) * std::cos(w) + std::cos(O) * std::sin(w) * std::cos(i),
                         std::sin(w) * std::sin(i)};
    const double Q[3] = {-std::cos(O) * std::sin(w) - std::sin(O) * std::cos(w) * std::cos(i),
                         -std::sin(O) * std::sin(w) + std::cos(O) * std::cos(w) * std::cos(i),
                         std::cos(w) * std::sin(i)};
    const double eps = 84381.448 / 3600.0 * deg, ce = std::cos(eps), se = std::sin(eps);
    double re[3], ve[3];
    for (int c = 0; c < 3; ++c) {
        re[c] = x * P[c] + y * Q[c];
        ve[c] = vx * P[c] + vy * Q[c];
    }
    r[0] = re[0];
    r[1] = ce * re[1] - se * re[2];
    r[2] = se * re[1] + ce * re[2];
    v[0] = ve[0];
    v[1] = ce * ve[1] - se * ve[2];
    v[2] = se * ve[1] + ce * ve[2];
}

std::vector<char> slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

struct File {
    velkar_ephem_bodies *b = nullptr;
    char msg[512] = "";
    int rc = 0;
    explicit File(const std::string &path) {
        rc = velkar_ephem_open_bodies(path.c_str(), &b, msg, sizeof msg);
    }
    ~File() { velkar_ephem_close_bodies(b); }
};

double norm(const double *a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
double dist(const double *a, const double *b) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return norm(d);
}

// Summary field of segment k (0 target, 1 centre, 2 frame, 3 type, 4
// begin, 5 end) and the byte offset of a segment's word w (from 0).
constexpr size_t SUMMARY_AT = 1024 + 24;
int32_t summary_int(const std::vector<char> &f, int k, int field) {
    int32_t v;
    std::memcpy(&v, &f[SUMMARY_AT + 40 * k + 16 + 4 * field], 4);
    return v;
}
size_t word_at(const std::vector<char> &f, int k, int64_t w) {
    return static_cast<size_t>(summary_int(f, k, 4) - 1 + w) * 8;
}
double word(const std::vector<char> &f, int k, int64_t w) {
    double d;
    std::memcpy(&d, &f[word_at(f, k, w)], 8);
    return d;
}

TEST(EphemSmallBody, ListsSegmentsAndFindsBodies) {
    File f(source_path(FIXTURE));
    ASSERT_EQ(f.rc, 0) << f.msg;
    EXPECT_STREQ(velkar_ephem_bodies_title(f.b), "velkar small-body fixture (two-body orbits)");
    ASSERT_EQ(velkar_ephem_bodies_count(f.b), 3u);
    velkar_ephem_segment s;
    ASSERT_EQ(velkar_ephem_bodies_segment(f.b, 0, &s), 0);
    EXPECT_EQ(s.target, CERES);
    EXPECT_EQ(s.centre, 10);
    EXPECT_EQ(s.frame, 1);
    EXPECT_EQ(s.type, 13);
    EXPECT_DOUBLE_EQ(s.start_jd, 2458849.5);
    EXPECT_STREQ(s.name, "2000001 Ceres (two-body)");
    ASSERT_EQ(velkar_ephem_bodies_segment(f.b, 1, &s), 0);
    EXPECT_EQ(s.type, 21);
    EXPECT_DOUBLE_EQ(s.end_jd, 2458849.5 + 320.0);
    ASSERT_EQ(velkar_ephem_bodies_segment(f.b, 2, &s), 0);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(velkar_ephem_bodies_segment(f.b, 3, &s), VELKAR_EPHEM_E_ARGUMENT);
    int targets[4] = {0};
    ASSERT_EQ(velkar_ephem_bodies_targets(f.b, targets, 2), 3u);
    EXPECT_EQ(targets[0], CERES);
    EXPECT_EQ(targets[1], COMET);

    struct Case {
        const char *text;
        int rc, target;
        const char *says;
    };
    for (const Case &c : {Case{"2000001", 0, CERES, ""}, Case{"ceres", 0, CERES, ""},
                          Case{"1000012 Test comet (two-body)", 0, COMET, ""},
                          Case{"two-body", VELKAR_EPHEM_E_ARGUMENT, 0, "several bodies"},
                          Case{"pallas", VELKAR_EPHEM_E_ARGUMENT, 0, "no body 'pallas'"},
                          Case{"2000002", VELKAR_EPHEM_E_ARGUMENT, 0, "no body"}}) {
        int t = 0;
        char msg[256];
        EXPECT_EQ(velkar_ephem_bodies_find(f.b, c.text, &t, msg, sizeof msg), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(t, c.target) << c.text;
        }
        EXPECT_NE(std::strstr(msg, c.says), nullptr) << c.text << ": " << msg;
    }
}

// At its own epochs a type 13 segment gives the stored states (the Hermite
// polynomial passes through the positions with the velocities as its
// slopes), up to the rounding of the divided differences.
TEST(EphemSmallBody, Type13ReturnsItsStatesAtItsEpochs) {
    File f(source_path(FIXTURE));
    ASSERT_EQ(f.rc, 0) << f.msg;
    const std::vector<char> raw = slurp(source_path(FIXTURE));
    const int n = 60;
    double worst_p = 0, worst_v = 0;
    for (int k = 0; k < n; ++k) {
        const double t = word(raw, 0, 6 * n + k);
        double p[3], v[3], sp[3], sv[3];
        for (int c = 0; c < 3; ++c) {
            sp[c] = word(raw, 0, 6 * k + c);
            sv[c] = word(raw, 0, 6 * k + 3 + c);
        }
        int centre = -1;
        ASSERT_EQ(velkar_ephem_body_state(f.b, CERES, J2000 + t / DAY, &centre, p, v, f.msg,
                                          sizeof f.msg),
                  0)
            << f.msg;
        EXPECT_EQ(centre, 10);
        // The date goes through a Julian date, which meets t to about
        // 4e-5 s: the stored state is carried over that by its velocity.
        const double dt = (J2000 + t / DAY - J2000) * DAY - t;
        for (int c = 0; c < 3; ++c) sp[c] += sv[c] * dt;
        worst_p = std::max(worst_p, dist(p, sp) / norm(sp));
        worst_v = std::max(worst_v, dist(v, sv) / norm(sv));
    }
    std::printf("type 13 at its epochs: position %.2e, velocity %.2e relative\n", worst_p, worst_v);
    // Measured: positions to 7e-17 relative, velocities (the polynomial's
    // slope, whose rounding is that of 4e8 km positions over days) to 8e-13.
    EXPECT_LT(worst_p, 1e-15);
    EXPECT_LT(worst_v, 5e-12);
}

// Between the stored epochs (and records) both segments follow the
// two-body orbits they were made from.
TEST(EphemSmallBody, SegmentsFollowTheirTwoBodyOrbits) {
    File f(source_path(FIXTURE));
    ASSERT_EQ(f.rc, 0) << f.msg;
    struct Case {
        int target;
        const Elements *orbit;
        double days, km, km_s;
    };
    // Measured: type 13 (window 8, steps of 4 to 8 days) to 1.1e-6 km and
    // 7e-12 km/s; the type 21 difference lines (14 terms) to 1.4e-6 km and
    // 2e-13 km/s, the type 1 lines (12 terms) to 1.0e-6 km and 1.4e-13 km/s.
    for (const Case &c : {Case{CERES, &CERES_ORBIT, 352.0, 1e-5, 1e-10},
                          Case{COMET, &COMET_ORBIT, 320.0, 1e-5, 1e-10},
                          Case{1000013, &COMET_ORBIT, 160.0, 1e-5, 1e-10}}) {
        double worst_p = 0, worst_v = 0;
        for (double d = 0.0; d <= c.days; d += 0.37) {
            const double jd = 2458849.5 + d;
            double p[3], v[3], rp[3], rv[3];
            ASSERT_EQ(
                velkar_ephem_body_state(f.b, c.target, jd, nullptr, p, v, f.msg, sizeof f.msg), 0)
                << f.msg;
            two_body(*c.orbit, (jd - J2000) * DAY, rp, rv);
            worst_p = std::max(worst_p, dist(p, rp));
            worst_v = std::max(worst_v, dist(v, rv));
        }
        std::printf("target %d against two-body: %.2e km, %.2e km/s\n", c.target, worst_p, worst_v);
        EXPECT_LT(worst_p, c.km) << c.target;
        EXPECT_LT(worst_v, c.km_s) << c.target;
    }
}

// Chebyshev segments (type 2) of a small-body file are read too: the
// DE405 SPK excerpt's planets against jplephem's evaluation of that file
// (targets 1..9 relative to the barycentre, jplint centre 12).
TEST(EphemSmallBody, ChebyshevSegmentsAgreeWithJplephem) {
    File f(source_path("tests/data/de405_excerpt.bsp"));
    ASSERT_EQ(f.rc, 0) << f.msg;
    std::ifstream in(source_path("tests/data/de405_excerpt_spk_reference.txt"));
    std::string line;
    int rows = 0;
    double worst_p = 0, worst_v = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        double jd, ref[6];
        int target, centre;
        row >> jd >> target >> centre;
        for (double &x : ref) row >> x;
        // jplint's 3 is the Earth, not the Earth-Moon barycentre.
        if (centre != 12 || target > 9 || target == 3) continue;
        double p[3], v[3];
        int c = -1;
        ASSERT_EQ(velkar_ephem_body_state(f.b, target, jd, &c, p, v, f.msg, sizeof f.msg), 0)
            << f.msg;
        EXPECT_EQ(c, 0);
        for (double &x : v) x *= DAY;
        worst_p = std::max(worst_p, dist(p, ref) / norm(ref));
        worst_v = std::max(worst_v, dist(v, ref + 3) / norm(ref + 3));
        ++rows;
    }
    EXPECT_GT(rows, 100);
    EXPECT_LT(worst_p, 1e-15);
    EXPECT_LT(worst_v, 1e-14);
}

// The barycentric state is the heliocentric one plus the Sun's from the
// registered DE405 image, and the velkar_source gives it from any thread.
TEST(EphemSmallBody, BarycentricStateAddsTheSun) {
    File f(source_path(FIXTURE));
    ASSERT_EQ(f.rc, 0) << f.msg;
    const double jd = 2458849.5 + 123.4;
    ASSERT_TRUE(velkar::test::use_de405(jd));
    double p[3], v[3], h[3], hv[3], s[3], sv[3];
    ASSERT_EQ(velkar_ephem_body_barycentric(f.b, COMET, jd, p, v, f.msg, sizeof f.msg), 0) << f.msg;
    ASSERT_EQ(velkar_ephem_body_state(f.b, COMET, jd, nullptr, h, hv, f.msg, sizeof f.msg), 0);
    ASSERT_EQ(solarsystem(jd, 10, 0, s, sv), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p[c], h[c] / AU + s[c], 1e-15) << c;
        EXPECT_NEAR(v[c], hv[c] * DAY / AU + sv[c], 1e-17) << c;
    }
    velkar_ephem_body ref;
    velkar_source src;
    ASSERT_EQ(velkar_ephem_body_source(f.b, COMET, &ref, &src), 0);
    EXPECT_EQ(velkar_ephem_body_source(f.b, 42, &ref, &src), VELKAR_EPHEM_E_ARGUMENT);
    std::array<std::array<double, 3>, 4> got{};
    std::vector<std::thread> threads;
    for (size_t k = 0; k < got.size(); ++k)
        threads.emplace_back([&, k] {
            double q[3], w[3];
            for (int rep = 0; rep < 200; ++rep)
                if (src.state(src.context, jd, q, w) == 0) std::copy(q, q + 3, got[k].begin());
        });
    for (std::thread &t : threads) t.join();
    for (const auto &g : got)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(g[c], p[c]);
    // Outside the file and outside the planetary ephemeris.
    double q[3] = {7, 7, 7}, w[3];
    EXPECT_EQ(src.state(src.context, 2458849.5 + 400, q, w), VELKAR_EPHEM_E_RANGE);
    EXPECT_EQ(q[0], 7.0);
    EXPECT_EQ(velkar_ephem_body_barycentric(f.b, COMET, 2458849.5 + 400, q, w, f.msg, sizeof f.msg),
              VELKAR_EPHEM_E_RANGE);
    EXPECT_NE(std::strstr(f.msg, "covers TDB JD 2458849.5"), nullptr) << f.msg;
    setJPLPtr(nullptr);
    EXPECT_EQ(velkar_ephem_body_barycentric(f.b, COMET, jd, q, w, f.msg, sizeof f.msg),
              VELKAR_EPHEM_E_RANGE);
    EXPECT_NE(std::strstr(f.msg, "state of the Sun"), nullptr) << f.msg;
}

// A centre the file does not hold comes from the planetary ephemeris: the
// fixture's Ceres taken as relative to Jupiter's barycentre (5) or to a
// body neither the file nor DE405 holds.
TEST(EphemSmallBody, CentresComeFromThePlanetaryEphemeris) {
    std::vector<char> b = slurp(source_path(FIXTURE));
    const std::string path = ::testing::TempDir() + "small_body_centre.bsp";
    const double jd = 2458849.5 + 50.0;
    ASSERT_TRUE(velkar::test::use_de405(jd));
    for (const int centre : {5, 399, 2000002}) {
        const int32_t c = centre;
        std::memcpy(&b[SUMMARY_AT + 16 + 4], &c, 4);
        std::ofstream(path, std::ios::binary)
            .write(b.data(), static_cast<std::streamsize>(b.size()));
        File f(path);
        ASSERT_EQ(f.rc, 0) << f.msg;
        double p[3], v[3], h[3], hv[3], s[3], sv[3];
        const int rc = velkar_ephem_body_barycentric(f.b, CERES, jd, p, v, f.msg, sizeof f.msg);
        if (centre == 2000002) {
            EXPECT_EQ(rc, VELKAR_EPHEM_E_UNSUPPORTED);
            EXPECT_NE(std::strstr(f.msg, "relative to 2000002"), nullptr) << f.msg;
            continue;
        }
        ASSERT_EQ(rc, 0) << f.msg;
        ASSERT_EQ(velkar_ephem_body_state(f.b, CERES, jd, nullptr, h, hv, f.msg, sizeof f.msg), 0);
        ASSERT_EQ(solarsystem(jd, centre == 5 ? 5 : 3, 0, s, sv), 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], h[k] / AU + s[k], 1e-15) << centre;
            EXPECT_NEAR(v[k], hv[k] * DAY / AU + sv[k], 1e-17) << centre;
        }
    }
    std::remove(path.c_str());
    setJPLPtr(nullptr);
}

// Damaged copies: each refused with a message naming the fault.
TEST(EphemSmallBody, RefusesDamagedFiles) {
    const std::vector<char> good = slurp(source_path(FIXTURE));
    auto put_int = [](std::vector<char> &b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put_word = [](std::vector<char> &b, size_t at, double v) { std::memcpy(&b[at], &v, 8); };
    auto field = [](int k, int f) { return SUMMARY_AT + 40 * k + 16 + 4 * f; };
    // Segment 0: 60 states (words 0..359), epochs 360..419, WS - 1, N.
    // Segment 1: difference lines of 83 words (TL, G 1..18, reference
    // 19..24, DT 25..78, KQMAX1 79, KQ 80..82), then 40 epochs, MAXDIM, N.
    const int64_t seg1_len = summary_int(good, 1, 5) - summary_int(good, 1, 4) + 1;
    struct Case {
        const char *what;
        std::function<void(std::vector<char> &)> damage;
        int rc;
        const char *says;
    };
    const std::vector<Case> cases = {
        {"type", [&](auto &b) { put_int(b, field(0, 3), 5); }, VELKAR_EPHEM_E_UNSUPPORTED,
         "has type 5"},
        {"frame", [&](auto &b) { put_int(b, field(1, 2), 17); }, VELKAR_EPHEM_E_UNSUPPORTED,
         "frame ECLIPJ2000 (17)"},
        {"address", [&](auto &b) { put_int(b, field(1, 5), 1 << 20); }, VELKAR_EPHEM_E_FORMAT,
         "outside the file"},
        {"window", [&](auto &b) { put_word(b, word_at(b, 0, 420), 0.0); }, VELKAR_EPHEM_E_FORMAT,
         "window size 1"},
        {"count", [&](auto &b) { put_word(b, word_at(b, 0, 421), 59.0); }, VELKAR_EPHEM_E_FORMAT,
         "59 states do not fill"},
        {"epochs", [&](auto &b) { put_word(b, word_at(b, 0, 370), 0.0); }, VELKAR_EPHEM_E_FORMAT,
         "epoch 11 is not after"},
        {"state", [&](auto &b) { put_word(b, word_at(b, 0, 7), NAN); }, VELKAR_EPHEM_E_FORMAT,
         "a state is not a number"},
        {"maxdim", [&](auto &b) { put_word(b, word_at(b, 1, seg1_len - 2), 30.0); },
         VELKAR_EPHEM_E_FORMAT, "MAXDIM 30"},
        {"order", [&](auto &b) { put_word(b, word_at(b, 1, 83 + 81), 19.0); },
         VELKAR_EPHEM_E_FORMAT, "difference line 2 is damaged"},
        {"step", [&](auto &b) { put_word(b, word_at(b, 1, 3), 0.0); }, VELKAR_EPHEM_E_FORMAT,
         "difference line 1 is damaged"},
        {"final epochs", [&](auto &b) { put_word(b, word_at(b, 1, 40 * 83 + 5), 0.0); },
         VELKAR_EPHEM_E_FORMAT, "record 6 is not after"},
        {"truncated", [&](auto &b) { b.resize(4096); }, VELKAR_EPHEM_E_FORMAT, "outside the file"},
    };
    const std::string path = ::testing::TempDir() + "small_body_damaged.bsp";
    for (const Case &c : cases) {
        std::vector<char> b = good;
        c.damage(b);
        std::ofstream(path, std::ios::binary)
            .write(b.data(), static_cast<std::streamsize>(b.size()));
        File f(path);
        EXPECT_EQ(f.rc, c.rc) << c.what << ": " << f.msg;
        EXPECT_NE(std::strstr(f.msg, c.says), nullptr) << c.what << ": " << f.msg;
        EXPECT_EQ(f.b, nullptr);
    }
    // A Chebyshev record whose RADIUS is not its directory's.
    std::vector<char> cheb = slurp(source_path("tests/data/de405_excerpt.bsp"));
    put_word(cheb, word_at(cheb, 0, 1), 0.0);
    std::ofstream(path, std::ios::binary)
        .write(cheb.data(), static_cast<std::streamsize>(cheb.size()));
    File f(path);
    EXPECT_EQ(f.rc, VELKAR_EPHEM_E_FORMAT) << f.msg;
    EXPECT_NE(std::strstr(f.msg, "record 1: MID"), nullptr) << f.msg;
    std::remove(path.c_str());
    File dir("/");
    EXPECT_EQ(dir.rc, VELKAR_EPHEM_E_IO);
    EXPECT_NE(std::strstr(dir.msg, "not a regular file"), nullptr) << dir.msg;
}

}  // namespace
