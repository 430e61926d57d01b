// Comet and asteroid element files: the MPC fixed-column forms on small
// fixtures written from the MPC's format descriptions (packed numbers,
// designations and epochs of each kind), the real JSON files of Debian's
// kstars-data with every row accounted for (counted by nlohmann apart from
// the reader), and malformed files refused with where and what.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "velkar_almanac.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

const std::string DATA = std::string(VELKAR_SOURCE_DIR) + "/tests/data/";
const std::string KSTARS = "/usr/share/kstars/";

struct List {
    velkar_minor_list *list = nullptr;
    std::string msg;
    int rc = -1;
    ~List() { velkar_almanac_minor_free(list); }
    size_t size() const { return velkar_almanac_minor_count(list); }
    const velkar_minor_body &operator[](size_t k) const {
        return velkar_almanac_minor_bodies(list)[k];
    }
    const velkar_minor_body *find(const char *text) const {
        const long k = velkar_almanac_minor_find(list, text);
        return k < 0 ? nullptr : &velkar_almanac_minor_bodies(list)[k];
    }
};

void read_file(const std::string &path, List &l) {
    char msg[512];
    l.rc = velkar_almanac_minor_read(path.c_str(), &l.list, msg, sizeof msg);
    l.msg = msg;
}

void parse_text(const std::string &text, List &l) {
    char msg[512];
    l.rc =
        velkar_almanac_minor_parse(text.data(), text.size(), "test.dat", &l.list, msg, sizeof msg);
    l.msg = msg;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The Julian date of 0h of a Gregorian calendar date (ERFA's, when at
// hand; the fixture's dates are checked by hand besides).
double jd0(int y, int m, int d) {
#ifdef VELKAR_HAVE_ERFA
    double a = 0, b = 0;
    EXPECT_EQ(eraCal2jd(y, m, d, &a, &b), 0);
    return a + b;
#else
    (void)y, (void)m, (void)d;
    return NAN;
#endif
}

TEST(MinorElements, MpcorbPackedNumbersDesignationsAndEpochs) {
    List l;
    read_file(DATA + "mpcorb_excerpt.dat", l);
    ASSERT_EQ(l.rc, VELKAR_ALMANAC_OK) << l.msg;
    EXPECT_EQ(velkar_almanac_minor_form(l.list), VELKAR_MINOR_MPCORB);
    EXPECT_EQ(velkar_almanac_minor_skipped_count(l.list), 0u);
    // Epochs: K2555 = 2025 May 5 (JD 2460800.5), J981V = 1998 Jan 31,
    // I99CU = 1899 Dec 30, K24AH = 2024 Oct 17.
    const struct {
        const char *name, *designation;
        long number;
        double h, g, epoch, a;
    } want[] = {
        {"Ceres", "", 1, 3.34, 0.12, 2460800.5, 2.7660512},
        {"Vesta", "", 4, 3.25, 0.32, jd0(1998, 1, 31), 2.3617010},
        {"Astronautica", "", 100000, 13.06, 0.15, jd0(1899, 12, 30), 2.5},
        {"", "2013 AB12", 620000, 17.5, 0.15, jd0(2024, 10, 17), 2.6},
        {"", "", 619999, 18.0, 0.15, 2460800.5, 2.65},
        {"", "2007 TA418", 0, NAN, 0.15, 2460800.5, 2.8},
        {"", "2040 P-L", 0, 16.1, 0.15, 2460800.5, 2.75},
        {"", "1995 XA", 0, 15.0, 0.15, 2460800.5, 2.4},
    };
    ASSERT_EQ(l.size(), std::size(want));
    for (size_t k = 0; k < l.size(); ++k) {
        SCOPED_TRACE(l[k].full_name);
        EXPECT_STREQ(l[k].name, want[k].name);
        EXPECT_STREQ(l[k].designation, want[k].designation);
        EXPECT_EQ(l[k].number, want[k].number);
        EXPECT_EQ(l[k].kind, VELKAR_MINOR_ASTEROID);
        EXPECT_EQ(std::isnan(l[k].h), std::isnan(want[k].h));
        if (!std::isnan(want[k].h)) {
            EXPECT_DOUBLE_EQ(l[k].h, want[k].h);
        }
        EXPECT_DOUBLE_EQ(l[k].g, want[k].g);
        if (!std::isnan(want[k].epoch)) {
            EXPECT_DOUBLE_EQ(l[k].epoch, want[k].epoch);
        }
        EXPECT_DOUBLE_EQ(l[k].a, want[k].a);
    }
    EXPECT_DOUBLE_EQ(l[0].mean_anomaly, 188.70269);
    EXPECT_DOUBLE_EQ(l[0].peri, 73.27343);
    EXPECT_DOUBLE_EQ(l[0].node, 80.25221);
    EXPECT_DOUBLE_EQ(l[0].i, 10.58780);
    EXPECT_DOUBLE_EQ(l[0].e, 0.0788175);
    // Found by name, number, designation and full name, in any case.
    for (const char *text : {"ceres", "1", " (1) Ceres ", "CERES"}) EXPECT_EQ(l.find(text), &l[0]);
    EXPECT_EQ(l.find("2007 ta418"), &l[5]);
    EXPECT_EQ(l.find("620000"), &l[3]);
    EXPECT_EQ(l.find("Pallas"), nullptr);
}

TEST(MinorElements, MpcCometFixedColumns) {
    List l;
    read_file(DATA + "cometels_excerpt.txt", l);
    ASSERT_EQ(l.rc, VELKAR_ALMANAC_OK) << l.msg;
    EXPECT_EQ(velkar_almanac_minor_form(l.list), VELKAR_MINOR_MPC_COMETS);
    const struct {
        const char *name, *designation;
        long number;
        double tp, q, m1, k1;
    } want[] = {
        {"Halley", "1P", 1, jd0(1986, 2, 9) + 0.4589, 0.574636, 4.0, 15.0},
        {"Schwassmann-Wachmann", "73P-B", 73, jd0(2006, 6, 7) + 0.9457, 0.939135, 11.7, 20.0},
        {"Hale-Bopp", "C/1995 O1", 0, jd0(1997, 3, 29) + 0.6466, 0.890662, -2.0, 10.0},
        {"Tsuchinshan-ATLAS", "C/2023 A3", 0, jd0(2024, 9, 27) + 0.7405, 0.391429, NAN, NAN},
        // No name in the file: the packed designation, fragment and all.
        {"", "P/2016 J1-A", 0, jd0(2016, 3, 3) + 0.1234, 1.98, 17.0, 10.0},
    };
    ASSERT_EQ(l.size(), std::size(want));
    for (size_t k = 0; k < l.size(); ++k) {
        SCOPED_TRACE(l[k].full_name);
        EXPECT_EQ(l[k].kind, VELKAR_MINOR_COMET);
        EXPECT_STREQ(l[k].name, want[k].name);
        EXPECT_STREQ(l[k].designation, want[k].designation);
        EXPECT_EQ(l[k].number, want[k].number);
        if (!std::isnan(want[k].tp)) {
            EXPECT_NEAR(l[k].orbit.tp, want[k].tp, 1e-9);
        }
        EXPECT_DOUBLE_EQ(l[k].orbit.q, want[k].q);
        EXPECT_EQ(std::isnan(l[k].m1), std::isnan(want[k].m1));
        if (!std::isnan(want[k].m1)) {
            EXPECT_DOUBLE_EQ(l[k].m1, want[k].m1);
        }
        if (!std::isnan(want[k].k1)) {
            EXPECT_DOUBLE_EQ(l[k].k1, want[k].k1);
        }
    }
    // Hyperbolic orbits are kept as the file gives them.
    EXPECT_DOUBLE_EQ(l[3].orbit.e, 1.000112);
    EXPECT_TRUE(std::isnan(l[3].epoch));
    EXPECT_EQ(l.find("73p-b"), &l[1]);
    EXPECT_EQ(l.find("c/2023 a3"), &l[3]);
}

// Every row of a real file read or reported skipped: none silently lost.
void expect_all_rows(const std::string &file, size_t rows, size_t max_skipped) {
    List l;
    read_file(KSTARS + file, l);
    ASSERT_EQ(l.rc, VELKAR_ALMANAC_OK) << l.msg;
    const size_t skipped = velkar_almanac_minor_skipped_count(l.list);
    EXPECT_EQ(l.size() + skipped, rows) << file;
    EXPECT_LE(skipped, max_skipped) << file;
    for (size_t k = 0; k < skipped; ++k)
        EXPECT_NE(std::string(velkar_almanac_minor_skipped(l.list, k)).find("row "),
                  std::string::npos);
    for (size_t k = 0; k < l.size(); ++k) {
        ASSERT_TRUE(std::isfinite(l[k].e) && std::isfinite(l[k].i) && std::isfinite(l[k].node) &&
                    std::isfinite(l[k].peri))
            << l[k].full_name;
        ASSERT_NE(l[k].full_name[0], '\0');
    }
}

TEST(MinorElements, RealSbdbAndMpcJsonFilesReadWhole) {
    const auto asteroids = nlohmann::json::parse(slurp(KSTARS + "asteroids.dat"));
    const auto comets = nlohmann::json::parse(slurp(KSTARS + "comets.dat"));
    expect_all_rows("asteroids.dat", asteroids["data"].size(), 1);
    expect_all_rows("comets.dat", comets["data"].size(), 0);

    List a;
    read_file(KSTARS + "asteroids.dat", a);
    ASSERT_EQ(a.rc, VELKAR_ALMANAC_OK) << a.msg;
    EXPECT_EQ(velkar_almanac_minor_form(a.list), VELKAR_MINOR_SBDB_JSON);
    // The one asteroid of the file without a mean anomaly is named.
    ASSERT_EQ(velkar_almanac_minor_skipped_count(a.list), 1u);
    EXPECT_NE(std::string(velkar_almanac_minor_skipped(a.list, 0)).find("no mean anomaly"),
              std::string::npos);
    const velkar_minor_body *ceres = a.find("Ceres");
    ASSERT_NE(ceres, nullptr);
    EXPECT_EQ(a.find("1"), ceres);
    EXPECT_EQ(a.find("a801 aa"), ceres);
    EXPECT_EQ(ceres->number, 1);
    EXPECT_STREQ(ceres->designation, "A801 AA");
    EXPECT_DOUBLE_EQ(ceres->h, 3.33);
    EXPECT_DOUBLE_EQ(ceres->epoch, 2459800.5);  // MJD 59800
    EXPECT_DOUBLE_EQ(ceres->mean_anomaly, 334.3271698971151);
    EXPECT_DOUBLE_EQ(ceres->a, 2.766619044655007);
    // The perihelion distance the library derives from a and e, against
    // the one the file states beside them (some to 7 decimals), for every
    // asteroid.
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_NEAR(a[k].orbit.q, a[k].q, 1e-7 + 1e-9 * a[k].q) << a[k].full_name;

    List c;
    read_file(KSTARS + "comets.dat", c);
    const velkar_minor_body *halley = c.find("1p");
    ASSERT_NE(halley, nullptr);
    EXPECT_EQ(c.find("Halley"), halley);
    EXPECT_EQ(halley->kind, VELKAR_MINOR_COMET);
    EXPECT_DOUBLE_EQ(halley->orbit.tp, 2446467.395317050925);
    EXPECT_DOUBLE_EQ(halley->m1, 5.5);
    EXPECT_DOUBLE_EQ(halley->k1, 10.0);
    const velkar_minor_body *ikeya = c.find("C/1965 S1-A");
    ASSERT_NE(ikeya, nullptr);
    EXPECT_STREQ(ikeya->name, "Ikeya-Seki");

    // The MPC's comet JSON, gzip-compressed: rows counted by inflating it
    // apart (the reader's own inflate is what is under test).
    List m;
    read_file(KSTARS + "cometels.json.gz", m);
    ASSERT_EQ(m.rc, VELKAR_ALMANAC_OK) << m.msg;
    EXPECT_EQ(velkar_almanac_minor_form(m.list), VELKAR_MINOR_MPC_JSON);
    EXPECT_EQ(m.size() + velkar_almanac_minor_skipped_count(m.list), 952u);
    const velkar_minor_body *hb = m.find("C/1995 O1");
    ASSERT_NE(hb, nullptr);
    EXPECT_STREQ(hb->name, "Hale-Bopp");
    EXPECT_NEAR(hb->orbit.tp, jd0(1997, 3, 29) + 0.6466, 1e-9);
    EXPECT_DOUBLE_EQ(hb->m1, -2.0);
    EXPECT_DOUBLE_EQ(hb->k1, 10.0);
}

TEST(MinorElements, MalformedFilesRefusedWithWhereAndWhat) {
    const std::string ceres = slurp(DATA + "mpcorb_excerpt.dat");
    const std::string first = ceres.substr(
        ceres.find("00001"), ceres.find('\n', ceres.find("00001")) - ceres.find("00001"));
    std::string word = first;
    word.replace(70, 9, "0.07x8175");
    const std::string gz = slurp(KSTARS + "cometels.json.gz");
    const struct {
        std::string text;
        const char *expect[2];
    } cases[] = {
        {word + "\n", {"line 1, columns 71-79 (eccentricity)", "\"0.07x8175\""}},
        {first + "\n" + first.substr(0, 80) + "\n", {"line 2", "before the semimajor axis"}},
        {"{\"fields\":[\"full_name\",\"e\"],\"data\":[[\"1 Ceres\",\".07\"],[\"2 Pallas\",\"x\"]]}",
         {"row 2, field \"e\"", "\"x\" is not a number"}},
        {"{\"fields\":[\"full_name\"],\"data\":[[\"1 Ceres\"]", {"broken JSON", "test.dat"}},
        {"{\"data\":[]}", {"\"fields\"", "test.dat"}},
        {"[1, 2]", {"row 1", "not a JSON object"}},
        {gz.substr(0, gz.size() / 2), {"gzip data is truncated", "test.dat"}},
        {"\n\n", {"no elements", "test.dat"}},
    };
    for (const auto &c : cases) {
        List l;
        parse_text(c.text, l);
        SCOPED_TRACE(c.expect[0]);
        EXPECT_EQ(l.rc, VELKAR_ALMANAC_E_FORMAT);
        EXPECT_EQ(l.list, nullptr);
        for (const char *e : c.expect) EXPECT_NE(l.msg.find(e), std::string::npos) << l.msg;
    }
    List none;
    read_file(DATA + "no_such_elements.dat", none);
    EXPECT_EQ(none.rc, VELKAR_ALMANAC_E_IO);
    EXPECT_NE(none.msg.find("no_such_elements.dat"), std::string::npos);
}

TEST(MinorElements, RowsLackingAnElementAreNamedAndLeftOut) {
    List l;
    parse_text(
        "{\"fields\":[\"full_name\",\"epoch_mjd\",\"e\",\"a\",\"i\",\"om\",\"w\",\"ma\",\"H\"],"
        "\"data\":[[\"  1 Ceres (A801 AA)\",\"59800\",\".0786\",\"2.7666\",\"10.59\",\"80.27\","
        "\"73.53\",\"334.33\",\"3.33\"],"
        "[\"  (2010 AB1)\",\"59800\",\".1\",\"2.5\",\"5\",\"10\",\"20\",null,\"15\"],"
        "[\"  (2010 AC1)\",59800,0.1,2.5,5,10,\"\",30,\"15\"]]}",
        l);
    ASSERT_EQ(l.rc, VELKAR_ALMANAC_OK) << l.msg;
    ASSERT_EQ(l.size(), 1u);
    EXPECT_STREQ(l[0].name, "Ceres");
    EXPECT_DOUBLE_EQ(l[0].g, 0.15);  // blank slope parameter: the usual 0.15
    ASSERT_EQ(velkar_almanac_minor_skipped_count(l.list), 2u);
    EXPECT_EQ(std::string(velkar_almanac_minor_skipped(l.list, 0)),
              "row 2 (2010 AB1): no mean anomaly (ma)");
    EXPECT_EQ(std::string(velkar_almanac_minor_skipped(l.list, 1)),
              "row 3 (2010 AC1): no argument of perihelion (w)");
    EXPECT_EQ(velkar_almanac_minor_skipped(l.list, 2), nullptr);
}

velkar_minor_body asteroid(double h, double g) {
    velkar_minor_body b{};
    b.kind = VELKAR_MINOR_ASTEROID;
    b.h = h;
    b.g = g;
    return b;
}

TEST(MinorMagnitudes, AsteroidsByHGAndCometsByTheirLaw) {
    // At 90 degrees of phase tan(alpha/2) is 1, so phi1 = exp(-3.33) and
    // phi2 = exp(-1.87) whatever the exponents: 0.0357931 and 0.154124, by
    // hand; at 0 degrees both are 1.
    const double phi1 = 0.0357931, phi2 = 0.154124;
    const struct {
        double h, g, r, d, alpha, v;
    } cases[] = {
        {3.34, 0.12, 1.0, 1.0, 0.0, 3.34},
        {3.34, 0.12, 2.5, 1.6, 0.0, 3.34 + 5.0 * std::log10(4.0)},
        {10.0, 0.15, 1.0, 1.0, 90.0, 10.0 - 2.5 * std::log10(0.85 * phi1 + 0.15 * phi2)},
        {10.0, 0.40, 1.0, 1.0, 90.0, 10.0 - 2.5 * std::log10(0.60 * phi1 + 0.40 * phi2)},
    };
    for (const auto &c : cases) {
        const velkar_minor_body b = asteroid(c.h, c.g);
        EXPECT_NEAR(velkar_almanac_minor_magnitude(&b, c.r, c.d, c.alpha), c.v, 2e-6) << c.alpha;
    }
    // Between: the sum of the two phase laws as fluxes, each phi written
    // as exp(-A exp(B ln tan(alpha/2))).
    const double t = std::log(std::tan(20.0 * M_PI / 360.0));
    const double flux =
        0.88 * std::exp(-3.33 * std::exp(0.63 * t)) + 0.12 * std::exp(-1.87 * std::exp(1.22 * t));
    const velkar_minor_body ceres = asteroid(3.34, 0.12);
    EXPECT_NEAR(velkar_almanac_minor_magnitude(&ceres, 2.9, 2.1, 20.0),
                3.34 + 5.0 * std::log10(2.9 * 2.1) - 2.5 * std::log10(flux), 1e-12);
    // No H, no distance or a phase angle out of range: not known.
    const velkar_minor_body blank = asteroid(NAN, 0.15);
    EXPECT_TRUE(std::isnan(velkar_almanac_minor_magnitude(&blank, 1, 1, 0)));
    EXPECT_TRUE(std::isnan(velkar_almanac_minor_magnitude(&ceres, 0, 1, 0)));
    EXPECT_TRUE(std::isnan(velkar_almanac_minor_magnitude(&ceres, 1, 1, 180)));

    velkar_minor_body halley{};
    halley.kind = VELKAR_MINOR_COMET;
    halley.m1 = 5.5;
    halley.k1 = 10.0;
    // 5.5 + 5 log10 1.5 + 10 log10 2, by hand.
    EXPECT_NEAR(velkar_almanac_minor_magnitude(&halley, 2.0, 1.5, 50.0), 9.390756, 1e-6);
    halley.k1 = NAN;  // the r^-4 law when none is given
    EXPECT_NEAR(velkar_almanac_minor_magnitude(&halley, 2.0, 1.5, 50.0), 9.390756, 1e-6);
}

TEST(MinorMagnitudes, LookFromThePlaces) {
    // The body 1 AU away at RA 0, the Sun 1 AU away at RA 6h: the body is
    // sqrt(2) AU from the Sun, at 45 degrees of phase, 90 degrees west.
    const velkar_minor_body b = asteroid(5.0, 0.15);
    velkar_minor_look look;
    ASSERT_EQ(velkar_almanac_minor_look(&b, 2451545.0, 0.0, 0.0, 1.0, 6.0, 0.0, 1.0, &look),
              VELKAR_ALMANAC_OK);
    EXPECT_NEAR(look.heliocentric_distance_au, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(look.phase_angle_degrees, 45.0, 1e-10);
    EXPECT_NEAR(look.elongation_degrees, -90.0, 1e-10);
    EXPECT_DOUBLE_EQ(look.magnitude, velkar_almanac_minor_magnitude(&b, std::sqrt(2.0), 1.0,
                                                                    look.phase_angle_degrees));
    EXPECT_EQ(velkar_almanac_minor_look(&b, 2451545.0, NAN, 0.0, 1.0, 6.0, 0.0, 1.0, &look),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_TRUE(std::isnan(look.magnitude) && std::isnan(look.phase_angle_degrees));
}

}  // namespace
