// The ephemeris loader on SPK files: a fixture written from the bundled
// DE405 with jplephem's DAF writer, compared with jplephem's own
// evaluation of it, and damaged copies of the fixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ephem_direct.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace {

using ephem_direct::source_path;

struct ImageFree {
    void operator()(JPLEphemType *p) const { std::free(p); }
};
using ImagePtr = std::unique_ptr<JPLEphemType, ImageFree>;
ImagePtr new_image() {
    return ImagePtr(static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType))));
}

const char *FIXTURE = "tests/data/de405_excerpt.bsp";

TEST(EphemSpk, AssemblesDERecordsFromSegments) {
    velkar_ephem *e = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open(source_path(FIXTURE).c_str(), &e, msg, sizeof msg), 0) << msg;
    velkar_ephem_info info;
    velkar_ephem_get_info(e, &info);
    EXPECT_EQ(info.format, VELKAR_EPHEM_SPK);
    EXPECT_EQ(info.start_jd, 2451504.5);
    EXPECT_EQ(info.end_jd, 2451632.5);
    EXPECT_EQ(info.record_days, 32.0);
    EXPECT_EQ(info.num_records, 4);
    EXPECT_EQ(info.au_assumed, 1);
    // The mass ratio comes back from the Moon and Earth segments.
    EXPECT_NEAR(info.earth_moon_ratio, 81.30056, 1e-12);
    // Same layout as the DE405 records the fixture was made from, without
    // nutations and librations.
    velkar_ephem *de = nullptr;
    ASSERT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &de, msg, sizeof msg), 0) << msg;
    velkar_ephem_info dinfo;
    velkar_ephem_get_info(de, &dinfo);
    for (int g = 0; g <= 10; ++g)
        for (int f = 0; f < 3; ++f) EXPECT_EQ(info.layout[g][f], dinfo.layout[g][f]) << g;
    EXPECT_EQ(info.layout[11][1], 0);
    // The assembled records equal the DE405 records, the Moon up to the
    // rounding of splitting it into Moon and Earth and subtracting again.
    std::vector<double> a(info.num_coeffs), b(dinfo.num_coeffs);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(velkar_ephem_read_record(e, k, a.data(), a.size(), msg, sizeof msg), 0) << msg;
        ASSERT_EQ(velkar_ephem_read_record(de, 456 + k, b.data(), b.size(), msg, sizeof msg), 0);
        for (int i = 0; i < info.num_coeffs; ++i) {
            const bool moon = i >= 440 && i < 440 + 13 * 8 * 3;
            EXPECT_NEAR(a[i], b[i], moon ? 4e-16 * 4e5 : 0.0) << k << " " << i;
        }
    }
    velkar_ephem_close(de);
    velkar_ephem_close(e);
}

// jplephem evaluated the fixture itself (tests/data/
// de405_excerpt_spk_reference.txt, made by scripts/make_spk_fixture.py):
// 17 dates, every body, the geocentric Moon and the barycentric Earth.
// Measured: positions agree to 2.4e-16 relative (largest 9.5e-7 km, an
// outer planet at 4.5e9 km), velocities to 3.6e-16 relative: rounding.
TEST(EphemSpk, AgreesWithJplephem) {
    velkar_ephem *e = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open(source_path(FIXTURE).c_str(), &e, msg, sizeof msg), 0) << msg;
    ImagePtr im = new_image();
    ASSERT_EQ(velkar_ephem_use_date(e, 2451545.0, im.get(), msg, sizeof msg), 0) << msg;
    std::ifstream f(source_path("tests/data/de405_excerpt_spk_reference.txt"));
    std::string line;
    int rows = 0;
    double worst_p = 0, worst_v = 0, worst_km = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        double jd, ref[6];
        int target, centre;
        in >> jd >> target >> centre;
        for (double &x : ref) in >> x;
        ASSERT_TRUE(in) << line;
        double pv[6];
        int err = 1;
        jplint(jd, target, centre, pv, &err);
        ASSERT_EQ(err, 0) << line;
        double dp = 0, dv = 0, rp = 0, rv = 0;
        for (int c = 0; c < 3; ++c) {
            dp = std::max(dp, std::fabs(pv[c] * im->kmPerAU - ref[c]));
            dv = std::max(dv, std::fabs(pv[3 + c] * im->kmPerAU - ref[3 + c]));
            rp += ref[c] * ref[c];
            rv += ref[3 + c] * ref[3 + c];
        }
        worst_km = std::max(worst_km, dp);
        worst_p = std::max(worst_p, dp / std::sqrt(rp));
        worst_v = std::max(worst_v, dv / std::sqrt(rv));
        ++rows;
    }
    EXPECT_EQ(rows, 17 * 12);
    EXPECT_LT(worst_p, 5e-16);
    EXPECT_LT(worst_v, 1e-15);
    std::printf("SPK vs jplephem: position %.2e relative (%.2e km), velocity %.2e relative\n",
                worst_p, worst_km, worst_v);
    setJPLPtr(nullptr);
    velkar_ephem_close(e);
}

std::vector<char> slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// The fixture rewritten in big-endian order (as BIG-IEEE files are):
// integers of the file record and of the summaries swapped in 4 bytes,
// every double in 8, the names left alone.  It must give the same image.
TEST(EphemSpk, BigEndianFileGivesTheSameImage) {
    std::vector<char> b = slurp(source_path(FIXTURE));
    auto swap = [&](size_t off, size_t n) { std::reverse(b.begin() + off, b.begin() + off + n); };
    for (size_t off : {8u, 12u, 76u, 80u, 84u}) swap(off, 4);
    std::memcpy(&b[88], "BIG-IEEE", 8);
    double nsum;
    std::memcpy(&nsum, &b[1024 + 16], 8);
    for (size_t w = 0; w < 3; ++w) swap(1024 + 8 * w, 8);
    for (int i = 0; i < static_cast<int>(nsum); ++i) {
        const size_t s0 = 1024 + (3 + 5 * i) * 8;
        swap(s0, 8);
        swap(s0 + 8, 8);
        for (int k = 0; k < 6; ++k) swap(s0 + 16 + 4 * k, 4);
    }
    for (size_t off = 3 * 1024; off + 8 <= b.size(); off += 8) swap(off, 8);
    const std::string p = "/tmp/velkar_spk_be_" + std::to_string(::getpid());
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    velkar_ephem *le = nullptr, *be = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open(source_path(FIXTURE).c_str(), &le, msg, sizeof msg), 0) << msg;
    ASSERT_EQ(velkar_ephem_open(p.c_str(), &be, msg, sizeof msg), 0) << msg;
    velkar_ephem_info info;
    velkar_ephem_get_info(be, &info);
    EXPECT_EQ(info.big_endian, 1);
    ImagePtr x = new_image(), y = new_image();
    ASSERT_EQ(velkar_ephem_build_image(le, 2451545.0, x.get(), msg, sizeof msg), 0) << msg;
    ASSERT_EQ(velkar_ephem_build_image(be, 2451545.0, y.get(), msg, sizeof msg), 0) << msg;
    EXPECT_EQ(std::memcmp(x.get(), y.get(), sizeof(JPLEphemType)), 0);
    velkar_ephem_close(le);
    velkar_ephem_close(be);
    std::remove(p.c_str());
}

// Damaged copies of the fixture.  Summary record 2 (byte 1024): NEXT,
// PREV, NSUM, then summaries of five words, the six integers of summary i
// at byte 1024 + (5 + 5 i) * 8.
TEST(EphemSpk, MalformedFilesAreRefused) {
    const std::vector<char> good = slurp(source_path(FIXTURE));
    ASSERT_GT(good.size(), 5000u);
    auto put_i32 = [](std::vector<char> &b, size_t off, int32_t v) { std::memcpy(&b[off], &v, 4); };
    auto put_f64 = [](std::vector<char> &b, size_t off, double v) { std::memcpy(&b[off], &v, 8); };
    auto ints = [](int i) { return static_cast<size_t>(1024 + (5 + 5 * i) * 8); };
    struct Case {
        const char *name;
        std::vector<char> bytes;
        int open_code, build_code;
        const char *phrase;
    };
    std::vector<Case> cases;
    auto add = [&](const char *n, std::vector<char> b, int oc, int bc, const char *ph) {
        cases.push_back({n, std::move(b), oc, bc, ph});
    };
    {
        auto b = good;
        put_i32(b, ints(0) + 12, 5);
        add("unknown_type", b, VELKAR_EPHEM_E_UNSUPPORTED, 0, "type 5");
    }
    {
        auto b = good;
        put_f64(b, 1024, 2.0);
        add("chain_loop", b, VELKAR_EPHEM_E_FORMAT, 0, "reached twice");
    }
    {
        auto b = good;
        put_f64(b, 1024, 999.0);
        add("chain_outside", b, VELKAR_EPHEM_E_FORMAT, 0, "outside the file");
    }
    {
        auto b = good;
        put_i32(b, 76, 77);
        add("first_summary_outside", b, VELKAR_EPHEM_E_FORMAT, 0, "broken summary chain");
    }
    {
        auto b = good;
        put_f64(b, 1024 + 16, 1e6);
        add("nsum", b, VELKAR_EPHEM_E_FORMAT, 0, "summaries");
    }
    {
        auto b = good;
        put_i32(b, ints(0) + 20, 1 << 30);
        add("address_outside", b, VELKAR_EPHEM_E_FORMAT, 0, "outside the file");
    }
    {
        auto b = good;
        put_i32(b, ints(10), 11);
        add("sun_missing", b, VELKAR_EPHEM_E_FORMAT, 0, "no segment for the Sun");
    }
    {
        auto b = good;
        put_i32(b, ints(0) + 8, 17);
        add("ecliptic_frame", b, VELKAR_EPHEM_E_UNSUPPORTED, 0, "frame 17");
    }
    {
        auto b = good;
        b[699 + 8] = '\n';
        add("ftp_damaged", b, VELKAR_EPHEM_E_FORMAT, 0, "text-mode");
    }
    {
        auto b = good;
        put_i32(b, 8, 3);
        add("not_spk_summary", b, VELKAR_EPHEM_E_FORMAT, 0, "ND 3");
    }
    {
        auto b = std::vector<char>(good.begin(), good.begin() + 30000);
        add("truncated", b, VELKAR_EPHEM_E_FORMAT, 0, "outside the file");
    }
    {
        // The Sun's directory: RSIZE one word too large.
        auto b = good;
        int32_t end;
        std::memcpy(&end, &b[ints(10) + 20], 4);
        put_f64(b, static_cast<size_t>(end - 2) * 8, 36.0 + 1.0);
        add("rsize", b, VELKAR_EPHEM_E_FORMAT, 0, "do not fill");
    }
    {
        // Mercury's first record: MID a day off.
        auto b = good;
        int32_t begin;
        std::memcpy(&begin, &b[ints(0) + 16], 4);
        double mid;
        std::memcpy(&mid, &b[static_cast<size_t>(begin - 1) * 8], 8);
        put_f64(b, static_cast<size_t>(begin - 1) * 8, mid + 86400.0);
        add("mid", b, 0, VELKAR_EPHEM_E_FORMAT, "MID");
    }
    ImagePtr im = new_image();
    for (const Case &c : cases) {
        const std::string p = "/tmp/velkar_spk_" + std::to_string(::getpid()) + "_" + c.name;
        std::ofstream(p, std::ios::binary)
            .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        velkar_ephem *e = nullptr;
        char msg[512] = "unset";
        int rc = velkar_ephem_open(p.c_str(), &e, msg, sizeof msg);
        EXPECT_EQ(rc, c.open_code) << c.name << ": " << msg;
        if (rc == 0) {
            rc = velkar_ephem_build_image(e, 2451504.5, im.get(), msg, sizeof msg);
            EXPECT_EQ(rc, c.build_code) << c.name << ": " << msg;
            velkar_ephem_close(e);
        }
        EXPECT_EQ(std::string(msg).rfind(p + ": ", 0), 0u) << c.name << ": " << msg;
        EXPECT_NE(std::string(msg).find(c.phrase), std::string::npos) << c.name << ": " << msg;
        std::remove(p.c_str());
    }
}

// Inputs the fuzzer found that once reached an overflowing conversion:
// each is refused with a message that names the file.
TEST(EphemSpk, FuzzFindingsAreRefused) {
    const char *files[] = {"tests/data/fuzz/spk_record_index_overflow.bsp"};
    for (const char *f : files) {
        const std::string path = source_path(f);
        velkar_ephem *eph = nullptr;
        char msg[512] = "";
        const int rc = velkar_ephem_open(path.c_str(), &eph, msg, sizeof msg);
        EXPECT_NE(rc, 0) << f;
        EXPECT_NE(std::string(msg).find(path), std::string::npos) << msg;
        velkar_ephem_close(eph);
    }
}

}  // namespace
