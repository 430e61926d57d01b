// The whole-file check: sound files pass with every join well inside the
// tolerance, and damaged copies of the bundled DE405 are caught wherever a
// flipped bit moves a body by more than a metre.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ephem_direct.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace {

using velkar::test::source_path;

std::vector<char> slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

std::string temp_path(const std::string &name) {
    return "/tmp/velkar_check_" + std::to_string(::getpid()) + "_" + name;
}

void spit(const std::string &p, const std::vector<char> &b) {
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

struct Checked {
    int rc = -1;
    velkar_ephem_check_result res{};
    std::vector<velkar_ephem_fault> faults;
    std::string msg;
};

void collect(const velkar_ephem_fault *f, void *user) {
    static_cast<Checked *>(user)->faults.push_back(*f);
}

Checked check_file(const std::string &path) {
    Checked c;
    velkar_ephem *e = nullptr;
    char msg[1024];
    if (velkar_ephem_open(path.c_str(), &e, msg, sizeof msg) != 0) {
        c.msg = msg;
        return c;
    }
    c.rc = velkar_ephem_check(e, &c.res, nullptr, collect, &c, msg, sizeof msg);
    c.msg = msg;
    velkar_ephem_close(e);
    return c;
}

TEST(EphemCheck, SoundFilesJoinWellInsideTheTolerance) {
    for (const char *f :
         {"data/de405.bin", "tests/data/de200_excerpt.bin", "tests/data/de200_excerpt_be.bin",
          "tests/data/ascii405/header.405", "tests/data/de405_excerpt.bsp"}) {
        SCOPED_TRACE(f);
        Checked c = check_file(source_path(f));
        ASSERT_EQ(c.rc, 0) << c.msg;
        EXPECT_EQ(c.res.sound, 1) << c.msg;
        EXPECT_EQ(c.res.faults, 0);
        EXPECT_EQ(c.msg, "");
        EXPECT_GT(c.res.joins, 0);
        for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) EXPECT_LT(c.res.max_ratio[g], 0.25) << g;
        EXPECT_GT(c.res.moon_distance[0], 356000.0);
        EXPECT_LT(c.res.moon_distance[1], 407000.0);
        EXPECT_GT(c.res.emb_distance[0], 0.983);
        EXPECT_LT(c.res.emb_distance[1], 1.017);
    }
    Checked c = check_file(source_path("data/de405.bin"));
    EXPECT_EQ(c.res.records, 1143);
    // Every body's tolerance stays below a metre (Pluto's is the largest).
    for (int g = 0; g <= 10; ++g) EXPECT_LT(c.res.max_tolerance[g], 2e-4) << g;
    EXPECT_GT(c.res.max_tolerance[8], 1e-4);
}

// Genuine DE200 (converted from Debian's casacore table by
// scripts/convert_casacore_de.py): stretches where the Sun's and Uranus's
// rates join only to about 300 units of rounding of their k^2-weighted
// magnitudes, rounding of JPL's own fit.  They pass; a damage to one
// component's rate is reported with that component's own jump and
// tolerance.
TEST(EphemCheck, GenuineDe200PassesAndAFaultNamesItsComponentsTolerance) {
    for (const char *f : {"tests/data/de200_sun_rates.bin", "tests/data/de200_uranus_rates.bin"}) {
        Checked c = check_file(source_path(f));
        ASSERT_EQ(c.rc, 0) << f << ": " << c.msg;
        EXPECT_EQ(c.res.faults, 0) << f << ": " << c.msg;
        EXPECT_GT(c.res.max_ratio[6] + c.res.max_ratio[10], 0.1) << f;  // the tight joins
    }
    const std::string path = source_path("tests/data/de200_uranus_rates.bin");
    std::vector<char> b = slurp(path);
    velkar_ephem_info info{};
    {
        velkar_ephem *e = nullptr;
        ASSERT_EQ(velkar_ephem_open(path.c_str(), &e, nullptr, 0), 0);
        velkar_ephem_get_info(e, &info);
        velkar_ephem_close(e);
    }
    const int64_t recl = 8 * static_cast<int64_t>(info.num_coeffs);
    const int32_t first = info.layout[6][0], n = info.layout[6][1];  // Uranus, one sub-interval
    auto coeff = [&](int64_t rec, int comp, int k) {
        return reinterpret_cast<double *>(b.data() + (2 + rec) * recl +
                                          8 * (first - 1 + comp * n + k));
    };
    // Uranus's x: the magnitudes of the series of records 3 and 4 that meet.
    double mag = 0, dmag = 0;
    for (int64_t rec : {3, 4})
        for (int k = 0; k < n; ++k) {
            mag += std::fabs(*coeff(rec, 0, k));
            dmag += static_cast<double>(k) * k * std::fabs(*coeff(rec, 0, k));
        }
    // The last coefficient of x in record 4 changed by half the value
    // tolerance: the value joins still hold, the rate by (n-1)^2 times the
    // change does not.
    const double eps = std::ldexp(1.0, -52);
    const double delta = 0.5 * VELKAR_EPHEM_CHECK_ULPS * eps * mag;
    *coeff(4, 0, n - 1) += delta;
    const std::string damaged = temp_path("de200_rate.bin");
    spit(damaged, b);
    Checked c = check_file(damaged);
    std::remove(damaged.c_str());
    ASSERT_EQ(c.rc, 0) << c.msg;
    ASSERT_FALSE(c.faults.empty());
    const velkar_ephem_fault &f = c.faults.front();
    EXPECT_EQ(f.kind, VELKAR_EPHEM_FAULT_RATE);
    EXPECT_EQ(f.group, 6);
    EXPECT_EQ(f.record, 4);
    const double per_day = 2.0 / info.record_days;
    const double jump = static_cast<double>(n - 1) * (n - 1) * delta * per_day;
    EXPECT_NEAR(f.size, jump, 0.05 * jump);
    // x's own tolerance, not one summed over x, y and z.
    const double tolerance = VELKAR_EPHEM_CHECK_RATE_ULPS * eps *
                             (dmag + static_cast<double>(n - 1) * (n - 1) * delta) * per_day;
    EXPECT_NEAR(f.tolerance, tolerance, 1e-12 * tolerance);
    EXPECT_GT(f.size, f.tolerance);
}

// The bundled DE405 in memory, with what is needed to damage it and to
// measure what a damage does.
struct De405 {
    std::vector<char> bytes;
    velkar_ephem_info info{};
    int64_t recl = 0;
    De405() {
        bytes = slurp(source_path("data/de405.bin"));
        velkar_ephem *e = nullptr;
        char msg[256];
        if (velkar_ephem_open(source_path("data/de405.bin").c_str(), &e, msg, sizeof msg) == 0) {
            velkar_ephem_get_info(e, &info);
            velkar_ephem_close(e);
        }
        recl = 8 * static_cast<int64_t>(info.num_coeffs);
    }
    int64_t offset(int64_t record, int64_t coeff) const { return (2 + record) * recl + 8 * coeff; }
    const double *record(const std::vector<char> &b, int64_t k) const {
        return reinterpret_cast<const double *>(b.data() + offset(k, 0));
    }
    // The group that holds double index i (from 0) of a record; -1 dates.
    int group_of(int64_t i) const {
        for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) {
            const int32_t *l = info.layout[g];
            const int c = g == 11 ? 2 : (g == 14 ? 1 : 3);
            if (l[1] && i + 1 >= l[0] && i + 1 < l[0] + int64_t{l[1]} * l[2] * c) return g;
        }
        return -1;
    }
};

// How far a damaged record moves group g: the largest difference over 257
// dates across the record (every sub-interval's ends among them) of the
// library's own evaluation of the original and of the damaged row.
double effect(const De405 &d, const double *orig, const double *dam, int g) {
    const int32_t *l = d.info.layout[g];
    const int c = g == 11 ? 2 : 3;
    double worst = 0.0;
    for (int j = 0; j <= 256; ++j) {
        const double rt[2] = {j / 256.0, d.info.record_days};
        double a[6], b[6];
        interp(orig, l[0] - 1, rt, l[1], c, l[2], 1, a);
        interp(dam, l[0] - 1, rt, l[1], c, l[2], 1, b);
        double s = 0;
        for (int i = 0; i < c; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
        if (!std::isfinite(s)) return HUGE_VAL;
        worst = std::max(worst, std::sqrt(s));
    }
    return worst;
}

// One flip: the byte at `offset` XOR `mask`, in record `record`.
struct Flip {
    int64_t record, coeff;
    int byte;
    unsigned char mask;
};

struct Tally {
    int flips = 0, must = 0, found_must = 0, below = 0, found_below = 0;
    double missed_body = 0.0;  // largest move of a body row by a flip not found, km
};

// Applies the flips (each in a record of its own, two records apart at
// least, so that the joins they break do not mix), checks the file once,
// and verifies that every flip whose effect passes the threshold (1 m for
// a body, 1e-10 rad for nutations and librations, 1e-6 day for a date) is
// named by a fault of its record, its row, at its record or its joins.
void damage_and_check(const De405 &d, const std::vector<Flip> &flips, Tally &t,
                      const std::string &name) {
    std::vector<char> b = d.bytes;
    for (const Flip &f : flips)
        b[static_cast<size_t>(d.offset(f.record, f.coeff) + f.byte)] ^= static_cast<char>(f.mask);
    const std::string p = temp_path(name);
    spit(p, b);
    Checked c = check_file(p);
    std::remove(p.c_str());
    ASSERT_EQ(c.rc, 0) << c.msg;
    std::set<std::pair<int64_t, int>> named;  // (record, group) pairs a fault names
    for (const velkar_ephem_fault &f : c.faults) {
        named.insert({f.record, f.group});
        if (f.sub_interval == 0 &&
            (f.kind == VELKAR_EPHEM_FAULT_POSITION || f.kind == VELKAR_EPHEM_FAULT_RATE))
            named.insert({f.record - 1, f.group});  // the join with the previous record
    }
    for (const Flip &f : flips) {
        const double *orig = d.record(d.bytes, f.record), *dam = d.record(b, f.record);
        const int g = d.group_of(f.coeff);
        double size, threshold;
        if (g < 0) {
            size = std::fabs(dam[f.coeff] - orig[f.coeff]);
            if (std::isnan(size)) size = HUGE_VAL;
            threshold = 1e-6;
        } else {
            size = effect(d, orig, dam, g);
            threshold = g <= 10 ? 1e-3 : 1e-10;
        }
        ++t.flips;
        const bool found = named.count({f.record, g}) > 0;
        if (size > threshold) {
            ++t.must;
            t.found_must += found;
            EXPECT_TRUE(found) << name << ": record " << f.record << " double " << f.coeff
                               << " byte " << f.byte << " mask " << int(f.mask) << " (group " << g
                               << ") moves it by " << size << " and is not found";
        } else {
            ++t.below;
            t.found_below += found;
            if (!found && g >= 0 && g <= 10) t.missed_body = std::max(t.missed_body, size);
        }
    }
}

// Every bit of chosen coefficients of every row (the first, a middle and
// the last coefficient of the record's rows), and every bit of the dates.
TEST(EphemCheck, EveryFlipThatMovesABodyByMoreThanAMetreIsFound) {
    De405 d;
    ASSERT_EQ(d.info.num_coeffs, 1018);
    std::vector<Flip> all;
    for (int g = 0; g <= 12; ++g) {
        const int32_t *l = d.info.layout[g];
        const int c = g == 11 ? 2 : 3;
        const int64_t first = l[0] - 1, len = int64_t{l[1]} * l[2] * c;
        for (int64_t coeff : {first, first + len / 2 + 1, first + len - 1})
            for (int bit = 0; bit < 64; ++bit)
                all.push_back(Flip{0, coeff, bit / 8, static_cast<unsigned char>(1u << (bit % 8))});
    }
    for (int64_t coeff : {0, 1})
        for (int bit = 0; bit < 64; ++bit)
            all.push_back(Flip{0, coeff, bit / 8, static_cast<unsigned char>(1u << (bit % 8))});
    // Spread over records 0, 3, 6, ... (the first and last records too).
    const int64_t slots = (d.info.num_records + 2) / 3;
    Tally t;
    for (size_t i0 = 0; i0 < all.size(); i0 += static_cast<size_t>(slots)) {
        std::vector<Flip> batch;
        for (size_t i = i0; i < all.size() && i < i0 + static_cast<size_t>(slots); ++i) {
            Flip f = all[i];
            f.record = std::min<int64_t>(3 * static_cast<int64_t>(i - i0), d.info.num_records - 1);
            batch.push_back(f);
        }
        damage_and_check(d, batch, t, "bits" + std::to_string(i0));
    }
    EXPECT_EQ(t.found_must, t.must);
    EXPECT_GT(t.must, 1000);  // most bits of a coefficient matter
    EXPECT_GT(t.below, 100);  // and the lowest do not
    std::printf(
        "bit flips: %d, %d moving a row beyond the threshold (all found), %d below it "
        "(%d of those found too); the largest move of a body by a flip not found: %.3g m\n",
        t.flips, t.must, t.below, t.found_below, t.missed_body * 1e3);
}

// The experiment: random bytes of the records XOR a random value.
TEST(EphemCheck, RandomByteFlipsInTheRecordsAreFound) {
    De405 d;
    std::mt19937_64 rng(20261221);
    std::uniform_int_distribution<int64_t> coeff(0, d.info.num_coeffs - 1);
    std::uniform_int_distribution<int> byte(0, 7), mask(1, 255);
    Tally t;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Flip> batch;
        for (int64_t k = pass; k < d.info.num_records; k += 6)
            batch.push_back(Flip{k, coeff(rng), byte(rng), static_cast<unsigned char>(mask(rng))});
        damage_and_check(d, batch, t, "random" + std::to_string(pass));
    }
    EXPECT_EQ(t.found_must, t.must);
    EXPECT_GT(t.flips, 350);
    std::printf(
        "random byte flips: %d, %d beyond the threshold (all found), %d below it (%d of "
        "those found too); the largest move of a body by a flip not found: %.3g m\n",
        t.flips, t.must, t.below, t.found_below, t.missed_body * 1e3);
}

// Damage the check names as such: a record off the grid, a NaN, an EMRAT
// outside its bounds, a Moon row scaled as though in other units.
TEST(EphemCheck, NamesTheRecordRowAndSizeOfEachKindOfFault) {
    De405 d;
    auto put = [&](std::vector<char> &b, int64_t k, int64_t i, double v) {
        std::memcpy(&b[static_cast<size_t>(d.offset(k, i))], &v, 8);
    };
    auto get = [&](const std::vector<char> &b, int64_t k, int64_t i) {
        double v;
        std::memcpy(&v, &b[static_cast<size_t>(d.offset(k, i))], 8);
        return v;
    };
    struct Case {
        const char *name;
        int kind;
        int64_t record;
        int group;
        const char *phrase;
    };
    const int64_t moon = d.info.layout[9][0] - 1, mercury = d.info.layout[0][0] - 1;
    std::vector<std::pair<Case, std::vector<char>>> cases;
    {
        auto b = d.bytes;
        put(b, 500, 0, get(b, 500, 0) + 1.0);
        cases.push_back({{"dates", VELKAR_EPHEM_FAULT_DATES, 500, -1,
                          "record 501 (JD 2452912.5 to 2452944.5): its dates are 1 days off"},
                         b});
    }
    {
        auto b = d.bytes;
        put(b, 700, mercury + 5, std::nan(""));
        cases.push_back({{"nan", VELKAR_EPHEM_FAULT_NOT_FINITE, 700, 0,
                          "record 701 (JD 2459312.5 to 2459344.5): Mercury: not a number"},
                         b});
    }
    {
        auto b = d.bytes;
        // A constant term of the Moon's x in the second sub-interval of
        // record 100 one metre further: its joins break on both sides.
        const int64_t n = d.info.layout[9][1];
        put(b, 100, moon + 3 * n, get(b, 100, moon + 3 * n) + 1e-3);
        cases.push_back({{"moon", VELKAR_EPHEM_FAULT_POSITION, 100, 9,
                          "record 101 (JD 2440112.5 to 2440144.5): Moon: values jump by "
                          "1.000e-03 km between its sub-intervals"},
                         b});
    }
    {
        // Finite coefficients whose sums overflow: never a sound join.
        auto b = d.bytes;
        put(b, 300, mercury + 1, 1.5e308);
        put(b, 300, mercury + 2, -1.5e308);
        cases.push_back({{"overflow", VELKAR_EPHEM_FAULT_POSITION, 300, 0,
                          "record 301 (JD 2446512.5 to 2446544.5): Mercury: values jump by inf km"},
                         b});
    }
    {
        auto b = d.bytes;
        for (int64_t k = 0; k < d.info.num_records; ++k)
            for (int64_t i = 0; i < 3 * d.info.layout[9][1] * d.info.layout[9][2]; ++i)
                put(b, k, moon + i, get(b, k, moon + i) * 1000.0);  // metres, not km
        cases.push_back(
            {{"moon_units", VELKAR_EPHEM_FAULT_PHYSICAL, 0, 9, "the Moon's geocentric distance is"},
             b});
    }
    for (auto &c : cases) {
        SCOPED_TRACE(c.first.name);
        const std::string p = temp_path(c.first.name);
        spit(p, c.second);
        Checked r = check_file(p);
        std::remove(p.c_str());
        ASSERT_EQ(r.rc, 0) << r.msg;
        EXPECT_EQ(r.res.sound, 0);
        ASSERT_GE(r.res.num_worst, 1);
        const velkar_ephem_fault &w = r.res.worst[0];
        EXPECT_EQ(w.kind, c.first.kind);
        EXPECT_EQ(w.group, c.first.group);
        if (c.first.kind != VELKAR_EPHEM_FAULT_POSITION) {
            EXPECT_EQ(w.record, c.first.record);
        }
        EXPECT_NE(r.msg.find(": unsound: "), std::string::npos) << r.msg;
        EXPECT_NE(r.msg.find(c.first.phrase), std::string::npos) << r.msg;
    }
}

// The rows an image never holds are checked too: the DE200 excerpt with a
// lunar mantle angular velocity row (constant) and a TT-TDB row (growing
// linearly, 1e-5 s a record) added after its records.
TEST(EphemCheck, MantleAndTtTdbRowsAreChecked) {
    const std::vector<char> good = slurp(source_path("tests/data/de200_excerpt.bin"));
    const size_t old_recl = 6608, recl = 844 * 8;
    std::vector<char> b(6 * recl, 0);
    std::memcpy(&b[0], &good[0], 2856);
    const int32_t extra[6] = {827, 4, 1, 839, 6, 1};
    std::memcpy(&b[2856], extra, sizeof extra);
    std::memcpy(&b[recl], &good[old_recl], old_recl);
    auto put = [&](int k, int i, double v) { std::memcpy(&b[(2 + k) * recl + 8 * i], &v, 8); };
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&b[(2 + k) * recl], &good[(2 + k) * old_recl], old_recl);
        for (int c = 0; c < 3; ++c) put(k, 826 + 4 * c, 2.3e-1 * (c + 1));
        put(k, 838, 1e-5 * (k + 0.5));  // TT-TDB = 1e-5 s * (record + t)
        put(k, 839, 0.5e-5);
    }
    const std::string p = temp_path("extra_rows");
    spit(p, b);
    Checked c = check_file(p);
    EXPECT_EQ(c.res.sound, 1) << c.msg;
    EXPECT_EQ(c.res.joins, check_file(source_path("tests/data/de200_excerpt.bin")).res.joins + 6);
    put(2, 840, 1e-12);  // a quadratic term of a picosecond
    put(1, 827, 1e-9);   // the mantle's x slope
    spit(p, b);
    c = check_file(p);
    std::remove(p.c_str());
    EXPECT_EQ(c.res.sound, 0);
    std::set<int> groups;
    for (const velkar_ephem_fault &f : c.faults) groups.insert(f.group);
    EXPECT_EQ(groups, (std::set<int>{13, 14}));
    EXPECT_NE(c.msg.find("TT-TDB: values jump by 1.000e-12 s"), std::string::npos) << c.msg;
}

TEST(EphemCheck, ProgressIsReportedAndCanStopTheCheck) {
    velkar_ephem *e = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open(source_path("data/de405.bin").c_str(), &e, msg, sizeof msg), 0);
    struct P {
        std::vector<int64_t> seen;
        int64_t stop_after = -1;
    } p;
    auto cb = [](int64_t done, int64_t total, void *u) -> int {
        auto *q = static_cast<P *>(u);
        EXPECT_EQ(total, 1143);
        q->seen.push_back(done);
        return q->stop_after >= 0 && done >= q->stop_after;
    };
    velkar_ephem_check_result r;
    ASSERT_EQ(velkar_ephem_check(e, &r, cb, nullptr, &p, msg, sizeof msg), 0) << msg;
    ASSERT_FALSE(p.seen.empty());
    EXPECT_EQ(p.seen.back(), 1143);
    EXPECT_TRUE(std::is_sorted(p.seen.begin(), p.seen.end()));
    p.seen.clear();
    p.stop_after = 1;
    EXPECT_EQ(velkar_ephem_check(e, &r, cb, nullptr, &p, msg, sizeof msg),
              VELKAR_EPHEM_E_CANCELLED);
    EXPECT_EQ(r.sound, 0);
    EXPECT_NE(std::string(msg).find("cancelled"), std::string::npos) << msg;
    velkar_ephem_close(e);
}

}  // namespace
