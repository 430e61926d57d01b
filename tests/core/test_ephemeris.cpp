// The planetary ephemeris on synthetic images whose values are known in
// closed form: record and sub-interval selection, units, origins, the Earth
// and Moon derivations, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "synthetic_image.h"
#include "velkar.h"

namespace {

using velkar::test::CoeffFn;
using velkar::test::RowShape;

// Dates in the cases are offsets from this value, so its parity matters. A date kStart + k is the
// midnight with m = 2451544 + k, and on a record boundary an even m selects the earlier record and
// an odd m the later one. An odd start would reverse the boundary cases below.
constexpr double kStart = 2451544.5;  // a midnight, m = 2451544 even
// Preloaded into outputs so that a slot left alone can be told from one that was written, even
// when zero is what gets written.
constexpr double kSentinel = -777.0;

// Distinct coefficients (km, or radians for the angle rows).
double coeff(int rec, int row, int sub, int comp, int k) {
    // Each index has its own decimal places, so a wrong record, row, sub-interval or component
    // changes the value visibly. For example rec 2, row 3, sub 1, comp 2, k 0 gives 3000000 +
    // 30000 + 100 + 20 + 1 = 3030121.
    const double v = (1 + rec) * 1e6 + row * 1e4 + sub * 100 + comp * 10 + k + 1;
    return row >= 11 ? v * 1e-9 : v;
}

// Image A: 8-day records, several coefficient counts and sub-intervals,
// nutations and librations present.
std::unique_ptr<JPLEphemType> image_a() {
    RowShape s[13];
    // A shape is {coefficients per component, sub-intervals}. This default covers the nine bodies,
    // the Moon (row 9) and the Sun (row 10); the lines after it override single rows.
    for (int r = 0; r < 11; ++r) s[r] = {3, 1};
    s[0] = {4, 2};   // Mercury: two sub-intervals
    s[9] = {2, 4};   // Moon: four sub-intervals
    s[11] = {3, 2};  // nutations
    s[12] = {2, 1};  // librations
    // Four records of 8 days make the span run from kStart to kStart + 32, which the boundary and
    // out-of-range cases rely on.
    return velkar::test::make_image(kStart, 8.0, 4, s, coeff);
}

// Image B: 1-day records, N = 1 for Venus, N = 2 elsewhere; no nutations
// or librations.
double coeff_b(int rec, int row, int, int comp, int k) {
    // The values are whole numbers, so sums at simple tau come out without rounding and tests can
    // compare with EXPECT_EQ. For rec 2, row 4, comp 0 the constant term is 50200000 and the
    // linear one 3004. The sub-interval is ignored because the shapes of image B have just one.
    return k == 0 ? 1e7 * (row + 1) + 1e5 * rec + comp : 1e3 * (rec + 1) * (comp + 1) + row;
}
std::unique_ptr<JPLEphemType> image_b() {
    RowShape s[13];
    for (int r = 0; r < 11; ++r) s[r] = {2, 1};
    s[1] = {1, 1};
    return velkar::test::make_image(kStart, 1.0, 4, s, coeff_b);
}

// Expected value and rate (km, km/s) of component c of a body row from the
// independent Clenshaw evaluation at a given record, sub-interval and tau.
void expected(const JPLEphemType &img, int row, int rec, int sub, double tau, int c, double *val,
              double *rate) {
    // A layout entry holds the 1-based start of the row in the record, the coefficients per
    // component, and the number of sub-intervals.
    const int *l = img.layout[row];
    const int nc = velkar::test::components(row);
    // Within a row the order is sub-interval, then component, then coefficient. For Mercury in
    // image A (N = 4), sub 1 and component 2 start (1 * 3 + 2) * 4 = 20 values into the row. The
    // rate is the derivative in tau times dtau/dt, which is 2 * sub-intervals over the record
    // length in seconds.
    const double *a = img.records[rec] + (l[0] - 1) + (sub * nc + c) * l[1];
    *val = velkar::test::cheb(a, l[1], tau);
    *rate = velkar::test::cheb_deriv(a, l[1], tau) * 2.0 * l[2] / (img.recordDays * 86400.0);
}

class Ephemeris : public ::testing::Test {
   protected:
    // Tests register a raw pointer to an image they own, so the registration must be dropped
    // before the next test runs, or it would refer to a destroyed image.
    void TearDown() override { setJPLPtr(nullptr); }
    // Request code 0 skips a row, 1 asks for positions and 2 for positions and rates.
    static JPLIntUtilType request_all(int code, bool km, bool bary) {
        JPLIntUtilType u{};
        // Request indices and image rows agree only up to the Moon at 9. The Sun, row 10, has no
        // request: it is evaluated on each call and returned in sunPosVel. Requests 10 and 11
        // therefore serve the angle rows 11 and 12.
        for (int j = 0; j < 12; ++j) u.request[j] = code;
        u.kmUnits = km;
        u.baryOutput = bary;
        return u;
    }
};

TEST_F(Ephemeris, SelectsRecordSubIntervalAndNormalisedTime) {
    auto img = image_a();
    ASSERT_EQ(setJPLPtr(img.get()), 0);
    // Tau comes from the fraction t of the record: t times the sub-interval count gives the
    // sub-interval as its whole part, and the remaining fraction f gives tau = 2f - 1. For kStart
    // + 17.25, record 2 is 1.25 days old, t = 0.15625, doubled 0.3125, hence sub 0 and tau =
    // -0.375.
    struct Case {
        double tdb;
        int rec, sub;
        double tau;  // for Mercury, two sub-intervals per 8-day record
    } cases[] = {
        {kStart, 0, 0, -1.0},  // t = 0: first sub-interval, tau = -1
        {kStart + 1, 0, 0, -0.5},       {kStart + 5, 0, 1, -0.5}, {kStart + 14, 1, 1, 0.0},
        {kStart + 8, 0, 1, 1.0},   // boundary at an even midnight: record 0 at t = 1
        {kStart + 32, 3, 1, 1.0},  // endJD itself: last record at t = 1
        {kStart + 17.25, 2, 0, -0.375},
    };
    for (const auto &c : cases) {
        JPLIntUtilType u = request_all(0, true, true);
        u.request[0] = 2;
        double bs[13][6];
        ASSERT_EQ(state(c.tdb, &u, bs, nullptr), 0) << c.tdb;
        for (int comp = 0; comp < 3; ++comp) {
            double v, r;
            expected(*img, 0, c.rec, c.sub, c.tau, comp, &v, &r);
            // The relative term scales with the coordinate, about 1e-9 km at 1e6 km, and the
            // absolute term keeps the bound usable for values near zero.
            EXPECT_NEAR(bs[0][comp], v, 1e-15 * std::fabs(v) + 1e-9) << c.tdb << " " << comp;
            EXPECT_NEAR(bs[0][3 + comp], r, 1e-13 * std::fabs(r) + 1e-15) << c.tdb;
        }
    }
}

// Neighbouring records do not join smoothly in this image, so the value at a boundary reveals
// which one was used. At kStart + 2 the x of Mars is 40100000 + 2003 = 40102003 from record 1 at
// tau = 1, but would be 40200000 - 3003 = 40196997 from record 2 at tau = -1.
TEST_F(Ephemeris, EvenAndOddMidnightBoundaries) {
    auto img = image_b();  // 1-day records: boundary at kStart + k has m = 2451544 + k
    setJPLPtr(img.get());
    struct Case {
        double tdb;
        int rec;
        double tau;
    } cases[] = {
        {kStart + 1, 1, -1.0},  // m = 2451545 odd: next record at t = 0
        {kStart + 2, 1, 1.0},   // m = 2451546 even: previous record at t = 1
        {kStart + 3, 3, -1.0},  // odd
        {kStart + 0.5, 0, 0.0},
    };
    for (const auto &c : cases) {
        JPLIntUtilType u = request_all(0, true, true);
        u.request[3] = 2;
        double bs[13][6];
        ASSERT_EQ(state(c.tdb, &u, bs, nullptr), 0);
        for (int comp = 0; comp < 3; ++comp) {
            double v, r;
            expected(*img, 3, c.rec, 0, c.tau, comp, &v, &r);
            // Exact comparison is justified here: with whole-number coefficients and tau of -1, 0
            // or 1 nothing is rounded.
            EXPECT_EQ(bs[3][comp], v) << c.tdb;
        }
    }
}

// The shortest series are edge cases for a Chebyshev recurrence, which normally starts from two
// terms: N = 1 has no linear term and N = 2 needs no recurrence step.
TEST_F(Ephemeris, OneAndTwoCoefficients) {
    auto img = image_b();
    setJPLPtr(img.get());
    JPLIntUtilType u = request_all(0, true, true);
    u.request[1] = 2;  // Venus, N = 1
    u.request[4] = 2;  // Jupiter, N = 2
    double bs[13][6];
    const double tdb = kStart + 2.25;  // record 2, t = 0.25, tau = -0.5
    ASSERT_EQ(state(tdb, &u, bs, nullptr), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(bs[1][c], coeff_b(2, 1, 0, c, 0));
        EXPECT_EQ(bs[1][3 + c], 0.0);
        const double a0 = coeff_b(2, 4, 0, c, 0), a1 = coeff_b(2, 4, 0, c, 1);
        // For c = 0 this is 50200000 - 1502 = 50198498, exact in a double.
        EXPECT_EQ(bs[4][c], a0 + a1 * -0.5);
        EXPECT_DOUBLE_EQ(bs[4][3 + c], a1 * 2.0 / 86400.0);
    }
}

TEST_F(Ephemeris, UnitsAndOrigins) {
    auto img = image_a();
    setJPLPtr(img.get());
    // Record 1, 3.3 days in, away from any record boundary, so only units and origin differ
    // between the three calls.
    const double tdb = kStart + 11.3;
    double km[13][6], au[13][6], helio[13][6];
    JPLIntUtilType ukm = request_all(2, true, true);
    JPLIntUtilType uau = request_all(2, false, true);
    JPLIntUtilType uhel = request_all(2, false, false);
    double nut[5];
    ASSERT_EQ(state(tdb, &ukm, km, nut), 0);
    ASSERT_EQ(state(tdb, &uau, au, nut), 0);
    ASSERT_EQ(state(tdb, &uhel, helio, nut), 0);
    // Stops at the Moon, because row 10 of the output holds the librations, which are angles and
    // are not converted to AU.
    for (int j = 0; j < 10; ++j) {
        for (int m = 0; m < 3; ++m) {
            EXPECT_NEAR(au[j][m] * img->kmPerAU, km[j][m], 2e-16 * std::fabs(km[j][m]));
            // AU per day becomes km per second through one more operation than the position needs,
            // hence the wider bound.
            EXPECT_NEAR(au[j][3 + m] * img->kmPerAU / 86400.0, km[j][3 + m],
                        4e-16 * std::fabs(km[j][3 + m]));
        }
        for (int m = 0; m < 6; ++m) {
            // The Moon (j = 9) is geocentric, so a heliocentric request must leave it alone; only
            // rows 0 to 8 are shifted by the Sun.
            const double want = j < 9 ? au[j][m] - uau.sunPosVel[m] : au[j][m];
            // Exact equality also fixes the order of work: the Sun is subtracted after both
            // vectors are in output units. Subtracting in km and scaling later could differ in the
            // last bit.
            EXPECT_EQ(helio[j][m], want) << j << " " << m;
        }
    }
    // The Sun's own vector stays barycentric even when the bodies are returned heliocentric.
    for (int m = 0; m < 6; ++m) EXPECT_EQ(uhel.sunPosVel[m], uau.sunPosVel[m]);
}

TEST_F(Ephemeris, PositionOnlyRequestsAndAngleRows) {
    auto img = image_a();
    setJPLPtr(img.get());
    JPLIntUtilType u = request_all(0, false, true);
    u.request[5] = 1;
    u.request[10] = 2;
    u.request[11] = 2;
    double bs[13][6];
    for (auto &r : bs)
        for (double &x : r) x = kSentinel;
    double nut[5] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    const double tdb = kStart + 20.0;  // record 2, t = 0.5: nutations in sub 1 at tau = -1
    ASSERT_EQ(state(tdb, &u, bs, nut), 0);
    for (int m = 3; m < 6; ++m) EXPECT_EQ(bs[5][m], kSentinel);  // velocity not evaluated
    EXPECT_NE(bs[5][0], kSentinel);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(bs[4][m], kSentinel);  // not requested
    // Nutations have two components, but rates still begin at slot 3, so slot 2 is a gap and the
    // last rate sits in slot 4. This is why nut has five elements.
    EXPECT_EQ(nut[2], kSentinel);
    for (int c = 0; c < 2; ++c) {
        double v, r;
        expected(*img, 11, 2, 1, -1.0, c, &v, &r);
        EXPECT_DOUBLE_EQ(nut[c], v);
        // The helper returns rates per second while angle rates come back per day. Although AU
        // output was requested, no kmPerAU factor may appear here.
        EXPECT_DOUBLE_EQ(nut[3 + c], r * 86400.0);  // per day, unscaled
    }
    for (int c = 0; c < 3; ++c) {
        double v, r;
        // Librations have a single sub-interval in this image, so the same t = 0.5 that starts
        // nutation sub 1 is tau = 0 here.
        expected(*img, 12, 2, 0, 0.0, c, &v, &r);
        EXPECT_DOUBLE_EQ(bs[10][c], v);
        EXPECT_DOUBLE_EQ(bs[10][3 + c], r * 86400.0);
    }
}

TEST_F(Ephemeris, StateRefusesWithoutWritingAnything) {
    auto good = image_a();
    double bs[13][6];
    double nut[5];
    auto untouched = [&](const JPLIntUtilType &u) {
        for (auto &r : bs)
            for (double x : r) EXPECT_EQ(x, kSentinel);
        for (double x : u.sunPosVel) EXPECT_EQ(x, kSentinel);
    };
    // Registers the image, fills the outputs with the sentinel and asserts that they survive the
    // call. With code 2 the fault may lie in a late row, such as row 7, so state has to check the
    // requested rows before it writes the first result.
    auto call = [&](const JPLEphemType *img, double tdb, int request_code) {
        setJPLPtr(img);
        JPLIntUtilType u = request_all(request_code, false, true);
        for (double &x : u.sunPosVel) x = kSentinel;
        for (auto &r : bs)
            for (double &x : r) x = kSentinel;
        const int r = state(tdb, &u, bs, nut);
        untouched(u);
        return r;
    };
    EXPECT_EQ(call(nullptr, kStart + 1, 2), 1);             // no image
    // Doubles near this date are about 4.7e-10 day apart, so 1e-9 is close to the smallest step
    // that still changes the date; 1e-10 would round back to startJD and be accepted.
    EXPECT_EQ(call(good.get(), kStart - 1e-9, 2), 1);       // before startJD
    EXPECT_EQ(call(good.get(), kStart + 32 + 1e-9, 2), 1);  // after endJD
    // NaN compares false with both limits, so a check that only looks for "below start" or "above
    // end" would let it through.
    EXPECT_EQ(call(good.get(), std::nan(""), 2), 1);        // not a number

    // Malformed rows: too many coefficients for the caches, coefficients
    // beyond the record, a requested body row that is absent.
    auto bad = image_a();
    bad->layout[3][1] = JPL_MAX_CHEB_TERMS + 1;
    EXPECT_EQ(call(bad.get(), kStart + 1, 2), 1);
    // Each reassignment frees the image registered last, so call() has to register the new one
    // before it evaluates.
    bad = image_a();
    bad->layout[6][0] = 800;  // 799 + 3 components x 10 > 826
    bad->layout[6][1] = 10;
    EXPECT_EQ(call(bad.get(), kStart + 1, 2), 1);
    bad = image_a();
    bad->layout[10][2] = 0;  // the Sun, evaluated on every call
    // Code 0 requests no body, which shows that the Sun's row is validated regardless of the
    // requests.
    EXPECT_EQ(call(bad.get(), kStart + 1, 0), 1);
    bad = image_a();
    // Zero coefficients mark the row as absent, which is an error only because code 2 asks for it.
    bad->layout[7][1] = 0;
    EXPECT_EQ(call(bad.get(), kStart + 1, 2), 1);
    bad = image_a();
    // The start is 1-based: 825 values precede the row, and 3 coefficients x 2 components x 2
    // sub-intervals need 12 more, so 837 exceeds 826.
    bad->layout[11][0] = 826;  // nutations pointing past the record
    EXPECT_EQ(call(bad.get(), kStart + 1, 2), 1);
    bad = image_a();
    // The record length is a divisor when the record index and the rates are formed, so zero has
    // to be refused beforehand.
    bad->recordDays = 0.0;
    EXPECT_EQ(call(bad.get(), kStart + 1, 2), 1);
    // The same malformed row is harmless when nobody asks for it.
    bad = image_a();
    bad->layout[7][1] = 99;
    setJPLPtr(bad.get());
    JPLIntUtilType u{};
    u.request[3] = 2;
    EXPECT_EQ(state(kStart + 1, &u, bs, nut), 0);
}

TEST_F(Ephemeris, RecordBeyondTheLastServedIndex) {
    RowShape s[13];
    for (int r = 0; r < 11; ++r) s[r] = {2, 1};
    auto img = velkar::test::make_image(kStart, 1.0, 460, s, coeff_b);
    // With the end date moved out, the date range check alone no longer protects the record index:
    // kStart + 460.5 lies inside the claimed span but needs record 460, one past the last index of
    // 459.
    img->endJD = kStart + 500.0;  // claims more than the image can hold
    setJPLPtr(img.get());
    JPLIntUtilType u{};
    double bs[13][6];
    EXPECT_EQ(state(kStart + 459.5, &u, bs, nullptr), 0);
    EXPECT_EQ(state(kStart + 460.5, &u, bs, nullptr), 1);
}

// The end date has to override the parity rule, since an odd midnight would otherwise open a
// record that starts where the span ends.
TEST_F(Ephemeris, EndDateAtAnOddMidnightUsesTheLastRecord) {
    auto img = image_b();
    img->endJD = kStart + 3.0;  // m = 2451547 odd: would select record 3
    // Poisons the constant term of each Mars component in record 3 (N = 2, hence the step of 2).
    // Reading that record would give NaN, which fails any equality check.
    for (int c = 0; c < 3; ++c) img->records[3][img->layout[3][0] - 1 + c * 2] = NAN;
    setJPLPtr(img.get());
    JPLIntUtilType u{};
    u.request[3] = 2;
    u.kmUnits = 1;
    u.baryOutput = 1;
    double bs[13][6];
    ASSERT_EQ(state(img->endJD, &u, bs, nullptr), 0);
    for (int c = 0; c < 3; ++c) {
        double v, r;
        expected(*img, 3, 2, 0, 1.0, c, &v, &r);
        EXPECT_EQ(bs[3][c], v);
    }
}

TEST(Interp, TwoComponentsWithRatesLeaveTheThirdSlots) {
    // The two leading zeros are skipped by the offset 2 passed below, which is therefore 0-based,
    // unlike the layout starts.
    const double coeffs[] = {0, 0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    // The pair is the fraction of the record and its length; with a length of 10 the rates are per
    // unit of that length, scaled by 2 / 10.
    const double rt[2] = {0.75, 10.0};  // tau = 0.5
    double res[6] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    interp(coeffs, 2, rt, 3, 2, 1, 2, res);
    // T2(0.5) = -0.5, so the value is 1 + 1 - 1.5 = 0.5.
    EXPECT_DOUBLE_EQ(res[0], 1.0 + 2.0 * 0.5 + 3.0 * (2 * 0.25 - 1));
    EXPECT_DOUBLE_EQ(res[1], 4.0 + 5.0 * 0.5 + 6.0 * (2 * 0.25 - 1));
    // The derivative of T2 is 4 tau = 2, giving (2 + 6) * 2 / 10 = 1.6.
    EXPECT_DOUBLE_EQ(res[3], (2.0 + 3.0 * 4 * 0.5) * 2.0 / 10.0);
    EXPECT_DOUBLE_EQ(res[4], (5.0 + 6.0 * 4 * 0.5) * 2.0 / 10.0);
    // Rates start at slot 3 whatever the component count, so two components leave slots 2 and 5
    // unwritten.
    EXPECT_EQ(res[2], kSentinel);
    EXPECT_EQ(res[5], kSentinel);
}

TEST(Interp, OversizedOrDegenerateArgumentsGiveNaN) {
    std::vector<double> coeffs(3 * 64, 1.0);
    const double rt[2] = {0.5, 1.0};
    // The fraction must lie between 0 and 1; 1.5 would put tau at 2, outside the Chebyshev
    // interval.
    const double bad_t[2] = {1.5, 1.0};
    struct Case {
        int n, nc, ns;
        const double *rt;
    } cases[] = {
        {JPL_MAX_CHEB_TERMS + 1, 3, 1, rt},
        {0, 3, 1, rt},
        {4, 4, 1, rt},
        {4, 3, 0, rt},
        {4, 3, 1, bad_t},
    };
    for (const auto &c : cases) {
        // Starting from zeros proves that the NaN is written by the call and not left over.
        double res[6] = {0, 0, 0, 0, 0, 0};
        interp(coeffs.data(), 0, c.rt, c.n, c.nc, c.ns, 2, res);
        EXPECT_TRUE(std::isnan(res[0])) << c.n << " " << c.nc << " " << c.ns;
        EXPECT_TRUE(std::isnan(res[3]));
    }
    // The caches still serve a sound call afterwards.
    double res[6];
    // Uses the largest accepted term count, so the caches are filled to their limit. The last flag
    // of 1 asks for the position only, and with one component just res[0] is meaningful.
    interp(coeffs.data(), 0, rt, JPL_MAX_CHEB_TERMS, 1, 1, 1, res);
    EXPECT_DOUBLE_EQ(res[0], velkar::test::cheb(coeffs.data(), JPL_MAX_CHEB_TERMS, 0.0));
}

// ---------------------------------------------------------------- jplint

class Jplint : public Ephemeris {
   protected:
    void SetUp() override {
        img = image_a();
        setJPLPtr(img.get());
    }
    // Barycentric rows straight from state, AU and AU/day.
    void bary(double tdb, double rows[13][6], double sun[6]) {
        JPLIntUtilType u = request_all(2, false, true);
        // The angle requests are dropped because no nutation array is passed to state.
        u.request[10] = u.request[11] = 0;
        // A failed ASSERT returns from this helper only, and the calling test would carry on with
        // unset rows.
        ASSERT_EQ(state(tdb, &u, rows, nullptr), 0);
        for (int m = 0; m < 6; ++m) sun[m] = u.sunPosVel[m];
    }
    // Owned by the fixture, so it is still alive when TearDown unregisters it.
    std::unique_ptr<JPLEphemType> img;
};

// The codes as exercised here: 1 to 9 are image rows 0 to 8 except that 3 is the Earth itself, 10
// the Moon, 11 the Sun, 12 the solar-system barycentre and 13 the Earth-Moon barycentre.
TEST_F(Jplint, EarthMoonAndDerivedBodies) {
    const double tdb = kStart + 9.7;
    double rows[13][6], sun[6];
    bary(tdb, rows, sun);
    // The Earth lies opposite the Moon at 1 / k of the Earth-Moon vector from their barycentre; a
    // mass ratio of 81 would give k = 82.
    const double k = 1.0 + img->earthMoonRatio;
    double pv[6];
    int err = -1;

    jplint(tdb, 10, 3, pv, &err);  // geocentric Moon exactly as evaluated
    ASSERT_EQ(err, 0);
    // Exact equality rules out a detour through barycentric vectors, whose subtraction would lose
    // low bits of the small geocentric one.
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], rows[9][m]);
    jplint(tdb, 3, 10, pv, &err);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], -rows[9][m]);

    jplint(tdb, 3, 12, pv, &err);  // the Earth from the Earth-Moon barycentre
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], rows[2][m] - rows[9][m] / k);

    jplint(tdb, 10, 12, pv, &err);  // barycentric Moon
    // The brackets matter: the Earth is formed first and the Moon added to it. Another grouping
    // could round differently and break the bitwise match.
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], rows[9][m] + (rows[2][m] - rows[9][m] / k));

    jplint(tdb, 13, 3, pv, &err);
    // Here the small vector is the difference of two large ones, so the rounding error scales with
    // the barycentre's coordinate rather than with the result; the tolerance follows that.
    for (int m = 0; m < 6; ++m) EXPECT_NEAR(pv[m], rows[9][m] / k, 1e-15 * std::fabs(rows[2][m]));

    jplint(tdb, 11, 12, pv, &err);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], sun[m]);
    jplint(tdb, 12, 11, pv, &err);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], -sun[m]);

    jplint(tdb, 1, 11, pv, &err);  // heliocentric Mercury
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], rows[0][m] - sun[m]);

    jplint(tdb, 6, 4, pv, &err);  // Saturn from Mars
    for (int m = 0; m < 6; ++m) EXPECT_EQ(pv[m], rows[5][m] - rows[3][m]);
}

TEST_F(Jplint, NutationsAndLibrations) {
    const double tdb = kStart + 3.0;
    double pv[6];
    int err = -1;
    jplint(tdb, 14, 3, pv, &err);
    ASSERT_EQ(err, 0);
    // Nutations fill only two components, so jplint has to set the third value and rate to zero
    // itself.
    EXPECT_EQ(pv[2], 0.0);
    EXPECT_EQ(pv[5], 0.0);
    for (int c = 0; c < 2; ++c) {
        double v, r;
        // t = 3/8 over two sub-intervals is 0.75, so the date falls in sub 0 at tau = 0.5.
        expected(*img, 11, 0, 0, 2.0 * (3.0 / 8.0 * 2.0) - 1.0, c, &v, &r);
        EXPECT_DOUBLE_EQ(pv[c], v);
        EXPECT_DOUBLE_EQ(pv[3 + c], r * 86400.0);
    }
    jplint(tdb, 15, 3, pv, &err);
    ASSERT_EQ(err, 0);
    for (int c = 0; c < 3; ++c) {
        double v, r;
        // With one sub-interval the same t = 3/8 gives tau = -0.25.
        expected(*img, 12, 0, 0, 2.0 * (3.0 / 8.0) - 1.0, c, &v, &r);
        EXPECT_DOUBLE_EQ(pv[c], v);
        EXPECT_DOUBLE_EQ(pv[3 + c], r * 86400.0);
    }
}

TEST_F(Jplint, EveryRefusal) {
    auto no_angles = image_b();
    struct Case {
        const JPLEphemType *image;
        double tdb;
        int target, centre;
        // Only the call without an image leaves pv as it was; the other refusals clear it to
        // zeros. Callers can therefore not use zeros alone as the failure mark and must read err.
        bool untouched;
    } cases[] = {
        {nullptr, kStart + 1, 3, 12, true},          {img.get(), kStart - 0.5, 3, 12, false},
        {img.get(), kStart + 40, 3, 12, false},      {img.get(), std::nan(""), 3, 12, false},
        {img.get(), kStart + 1, 5, 5, false},        {no_angles.get(), kStart + 1, 14, 3, false},
        {no_angles.get(), kStart + 1, 15, 3, false}, {img.get(), kStart + 1, 0, 12, false},
        {img.get(), kStart + 1, 16, 12, false},      {img.get(), kStart + 1, -3, 12, false},
        {img.get(), kStart + 1, 3, 14, false},       {img.get(), kStart + 1, 3, 0, false},
        {img.get(), kStart + 1, 1 << 30, 12, false},
    };
    for (const auto &c : cases) {
        setJPLPtr(c.image);
        double pv[6] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
        int err = -1;
        jplint(c.tdb, c.target, c.centre, pv, &err);
        EXPECT_EQ(err, 1) << c.target << " " << c.centre;
        for (double x : pv) EXPECT_EQ(x, c.untouched ? kSentinel : 0.0);
    }
    // A refusal by the evaluator itself (a malformed row) also reads as 1.
    auto bad = image_a();
    // Row 4 is target 5, so jplint's own argument checks pass and the refusal comes from state.
    bad->layout[4][1] = 1000;
    setJPLPtr(bad.get());
    double pv[6];
    int err = -1;
    jplint(kStart + 1, 5, 12, pv, &err);
    EXPECT_EQ(err, 1);
    for (double x : pv) EXPECT_EQ(x, 0.0);
}

// ----------------------------------------------------- solarsystem & co

TEST_F(Jplint, SolarSystemMapsBodiesAndOrigins) {
    const double tdb = kStart + 25.0;
    // The two numberings swap the Sun and the Moon: solarsystem uses 10 for the Sun and 11 for the
    // Moon, jplint the reverse. Origin 0 becomes centre 12 and origin 1 becomes centre 11.
    struct Case {
        short number, origin;
        int target, centre;
    } cases[] = {
        {3, 0, 3, 12},   {3, 1, 3, 11}, {10, 0, 11, 12}, {11, 1, 10, 11},
        {11, 0, 10, 12}, {1, 0, 1, 12}, {9, 1, 9, 11},
    };
    for (const auto &c : cases) {
        double p[3], v[3], pv[6];
        int err;
        ASSERT_EQ(solarsystem(tdb, c.number, c.origin, p, v), 0);
        jplint(tdb, c.target, c.centre, pv, &err);
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(p[m], pv[m]);
            EXPECT_EQ(v[m], pv[3 + m]);
        }
    }
}

// Status 1 means a bad body or origin number, 2 that the ephemeris could not supply the state.
// Neither may touch the outputs.
TEST_F(Jplint, SolarSystemAndEphemerisStatuses) {
    double p[3] = {kSentinel, kSentinel, kSentinel}, v[3] = {kSentinel, kSentinel, kSentinel};
    const double tdb = kStart + 2.0;
    for (short n : {0, 12, -1}) EXPECT_EQ(solarsystem(tdb, n, 0, p, v), 1);
    for (short o : {2, -1}) EXPECT_EQ(solarsystem(tdb, 3, o, p, v), 1);
    // Both arguments are valid by themselves; the failure arises because target and centre map to
    // the same body.
    EXPECT_EQ(solarsystem(tdb, 10, 1, p, v), 2);  // the Sun relative to the Sun
    EXPECT_EQ(solarsystem(kStart + 99, 3, 0, p, v), 2);
    for (double x : p) EXPECT_EQ(x, kSentinel);
    for (double x : v) EXPECT_EQ(x, kSentinel);

    body b;
    set_body(1, 433, "Eros", &b);
    EXPECT_EQ(ephemeris(tdb, &b, 0, p, v), 2);
    EXPECT_EQ(ephemeris(tdb, &b, 2, p, v), 1);  // origin is checked first
    b.kind = 0;
    b.number = 12;
    // For major bodies ephemeris adds 10 to the status of solarsystem: a bad number 1 becomes 11,
    // and the missing image below turns 2 into 12.
    EXPECT_EQ(ephemeris(tdb, &b, 0, p, v), 11);
    for (double x : p) EXPECT_EQ(x, kSentinel);
    set_body(0, 4, "Mars", &b);
    setJPLPtr(nullptr);
    EXPECT_EQ(solarsystem(tdb, 4, 0, p, v), 2);
    EXPECT_EQ(ephemeris(tdb, &b, 0, p, v), 12);
    setJPLPtr(img.get());
    ASSERT_EQ(ephemeris(tdb, &b, 1, p, v), 0);
    double q[3], w[3];
    solarsystem(tdb, 4, 1, q, w);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(p[m], q[m]);
}

// The same date and body are asked of both images, so anything remembered from the first would
// show up as a wrong position from the second.
TEST_F(Jplint, RegisteringASecondImageEvaluatesIt) {
    double p1[3], v1[3], p2[3], v2[3];
    ASSERT_EQ(solarsystem(kStart + 1.5, 5, 0, p1, v1), 0);
    auto other = image_b();
    ASSERT_EQ(setJPLPtr(other.get()), 0);
    ASSERT_EQ(solarsystem(kStart + 1.5, 5, 0, p2, v2), 0);
    EXPECT_NE(p1[0], p2[0]);
    // Record 1 at t = 0.5 (tau = 0): Jupiter's constant coefficient.
    EXPECT_DOUBLE_EQ(p2[0] * other->kmPerAU, coeff_b(1, 4, 0, 0, 0));
    // Passing null returns 1 but still takes effect: the next request finds no image.
    EXPECT_EQ(setJPLPtr(nullptr), 1);
    EXPECT_EQ(solarsystem(kStart + 1.5, 5, 0, p2, v2), 2);
}

TEST(Readeph, AlwaysErrorNineWithAFreshZeroBlock) {
    int err = 0;
    double *a = readeph(433, "Eros", 2451545.0, &err);
    EXPECT_EQ(err, 9);
    err = 0;
    double *b = readeph(1, nullptr, 0.0, &err);
    EXPECT_EQ(err, 9);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each call hands out its own block, so the caller owns both and releases each with std::free.
    EXPECT_NE(a, b);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a[i], 0.0);
        EXPECT_EQ(b[i], 0.0);
    }
    std::free(a);
    std::free(b);
}

}  // namespace
