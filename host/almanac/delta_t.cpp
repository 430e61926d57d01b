// UT1 - UTC where the Earth orientation data do not reach: the prediction
// past the data's end, the estimate the leap-second table's dates give
// without data, and the Delta T model (TT - UT1 from the polynomial
// expressions of Espenak and Meeus, 2006) far from any data.
//
// Every piece joins the next without a step: UT1 runs on smoothly, so
// UT1 - UTC changes from one day to the next only by the Earth's drift
// (a millisecond or less a day in this century) or by a whole leap second.
#include <algorithm>
#include <cmath>

#include "almanac_context.h"

namespace velkar::almanac {

namespace {

constexpr double DAYS_PER_YEAR = 365.25;
// The data's last year sets the drift the prediction follows.
constexpr double FIT_DAYS = 365.0;
// The Earth's rotation has not drifted from atomic time by more than a
// few milliseconds a day since the telescope era; a fitted drift beyond
// 3 ms a day would come from faulty data, so it is bounded there.
constexpr double MAX_RATE = 0.003;
// The prediction alone serves 10 years past the data's end (or the
// leap-second table's expiry, when later); over the 40 years after that it
// gives way, smoothly, to the Delta T model.
constexpr double NEAR_YEARS = 10.0;
constexpr double BLEND_YEARS = 40.0;

double year_of_mjd(double mjd) { return 2000.0 + (mjd + MJD_ZERO - 2451545.0) / DAYS_PER_YEAR; }

// UT2 - UT1 (seconds), the seasonal variation of the Earth's rotation, as
// the IERS Rapid Service defines it for Bulletin A: 0.022 sin 2piT - 0.012
// cos 2piT - 0.006 sin 4piT + 0.007 cos 4piT, T the date in Besselian
// years, 2000.0 + (MJD - 51544.03) / 365.2422.
double seasonal(double mjd) {
    const double w = 2.0 * M_PI * (2000.0 + (mjd - 51544.03) / 365.2422);
    return 0.022 * std::sin(w) - 0.012 * std::cos(w) - 0.006 * std::sin(2 * w) +
           0.007 * std::cos(2 * w);
}

// UT1 - TAI of the Delta T model (before 1961: UT1 - TT + 32.184 s).
double model_ut1_minus_tai(double mjd) {
    return TT_MINUS_TAI - velkar_almanac_delta_t_model(year_of_mjd(mjd));
}

// UT1 - UTC v brought within the 0.9 s that UTC keeps: unchanged up to
// 0.6 s, beyond that approaching 0.9 s smoothly (value and rate continuous).
double within_utc_bound(double v) {
    const double m = std::fabs(v);
    if (m <= 0.6) return v;
    return std::copysign(0.6 + 0.3 * std::tanh((m - 0.6) / 0.3), v);
}

// 0 before x = 0, 1 after x = 1, a cubic with level ends in between (so
// that the rate of what it blends stays continuous too).
double smoothstep(double x) {
    if (x <= 0) return 0.0;
    if (x >= 1) return 1.0;
    return x * x * (3.0 - 2.0 * x);
}

// UT1 - TAI far from data: value, given by the estimate near it, blended
// into the Delta T model from NEAR_YEARS past the last of the data (the
// Earth orientation data's last day or the leap-second table's expiry) over
// BLEND_YEARS.
double toward_model(const velkar_almanac &a, double mjd, double value) {
    double end = a.eop.empty() ? 0.0 : a.eop.back().mjd;
    if (a.leap_expiry_jd > 0) end = std::max(end, a.leap_expiry_jd - MJD_ZERO);
    if (!a.leaps.empty()) end = std::max(end, a.leaps.back().jd - MJD_ZERO);
    const double w =
        smoothstep((mjd - end - NEAR_YEARS * DAYS_PER_YEAR) / (BLEND_YEARS * DAYS_PER_YEAR));
    return w == 0.0 ? value : (1.0 - w) * value + w * model_ut1_minus_tai(mjd);
}

// UT1 - UTC the leap-second table's dates imply, without Earth orientation
// data: UTC is kept within 0.9 s of UT1, and a leap second has come when
// UT1 - UTC neared -0.5 s, turning it to about +0.5 s.  So the estimate
// runs, in UT1 - TAI and so without a step in UT1, from +0.5 s after each
// leap second to -0.5 s before the next (from 0 at 1972-01-01, where UTC
// was set to UT1 within 0.1 s); after the last one it comes back to 0 over
// a year and a half (a pace the Earth keeps) and stays there (no leap second having been needed
// since).  Its error is a few tenths of a second, never more than 0.9 s while the table is in
// force.  From 1961 to 1972 UTC was steered within 0.1 s of UT1: 0.
double from_leap_dates(const velkar_almanac &a, double mjd) {
    const double jd = mjd + MJD_ZERO;
    const std::vector<LeapStep> &l = a.leaps;
    if (jd < JD_1972 || l.empty() || jd < l.front().jd) return 0.0;
    auto it = std::upper_bound(l.begin(), l.end(), jd,
                               [](double v, const LeapStep &s) { return v < s.jd; });
    const size_t i = static_cast<size_t>(it - l.begin()) - 1;
    const double after = i == 0 ? 0.0 : 0.5;  // UT1 - UTC just after entry i
    if (i + 1 < l.size()) {
        // UT1 - TAI runs linearly from after - offset_i to -0.5 - offset_i.
        const double f = (jd - l[i].jd) / (l[i + 1].jd - l[i].jd);
        return after + f * (-0.5 - after);
    }
    const double f = std::min(1.0, (jd - l[i].jd) / (1.5 * DAYS_PER_YEAR));
    return after * (1.0 - f);
}

}  // namespace

void fit_prediction(velkar_almanac &a) {
    a.eop_rate = 0.0;
    if (a.eop.size() < 30) return;
    const double last = a.eop.back().mjd;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto d = a.eop.rbegin(); d != a.eop.rend() && d->mjd >= last - FIT_DAYS; ++d) {
        const double x = d->mjd - last, y = d->ut1_minus_tai + seasonal(d->mjd);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double den = n * sxx - sx * sx;
    if (n < 30 || !(den > 0)) return;
    a.eop_rate = std::max(-MAX_RATE, std::min(MAX_RATE, (n * sxy - sx * sy) / den));
}

// The IERS Bulletin A form, UT1 - UTC = a + b (MJD - MJD0) - (UT2 - UT1),
// with a the data's last value and b the drift of UT2 - TAI over its last
// year: UT1 - TAI from the last day on is its last value, plus the drift,
// plus the change of the seasonal term.  In UT1 - TAI, so a leap second
// the table lists after the data is counted.  Checked against the C04
// series (88 predictions, from each quarter of 2000-2021), the error is
// 0.007 s rms (0.02 s at most) after a month, 0.02 s (0.05 s) after three,
// 0.08 s (0.19 s) after a year and 0.21 s (0.50 s) after two: it grows
// somewhat faster than in proportion to the time past the data.
//
// While the leap-second table is in force UTC is kept within 0.9 s of UT1,
// so a prediction that wanders further (a drift fitted over a fast year,
// carried for years) is bent back smoothly (within_utc_bound); past the
// table's expiry it goes on from the bent value, without a step.
Orientation predicted(const velkar_almanac &a, double mjd) {
    const EopDay &last = a.eop.back();
    auto raw = [&](double m) {  // UT1 - UTC of the prediction, unbounded
        return last.ut1_minus_tai + a.eop_rate * (m - last.mjd) -
               (seasonal(m) - seasonal(last.mjd)) + tai_minus_utc(a, m + MJD_ZERO);
    };
    const double expiry = a.leap_expiry_jd > 0 ? a.leap_expiry_jd - MJD_ZERO : INFINITY;
    const double at = std::min(mjd, expiry);
    const double bent = within_utc_bound(raw(at));
    const double dut1 = bent + (mjd > at ? raw(mjd) - raw(at) : 0.0);
    const double dat = tai_minus_utc(a, mjd + MJD_ZERO);
    Orientation o;
    o.dut1 = toward_model(a, mjd, dut1 - dat) + dat;
    o.pole_x = last.x;
    o.pole_y = last.y;
    o.cel_dx = last.dx;
    o.cel_dy = last.dy;
    o.source = VELKAR_EOP_FROM_HELD;
    o.dut1_source = VELKAR_EOP_FROM_PREDICTED;
    return o;
}

Orientation without_data(const velkar_almanac &a, double mjd) {
    Orientation o;  // the pole and dX, dY zero
    const double dat = tai_minus_utc(a, mjd + MJD_ZERO);
    if (!std::isfinite(dat)) return o;  // before UTC: UTC is taken as UT1
    const double ut1_tai = from_leap_dates(a, mjd) - dat;
    o.dut1 = toward_model(a, mjd, ut1_tai) + dat;
    return o;
}

}  // namespace velkar::almanac

extern "C" double velkar_almanac_delta_t_model(double y) {
    double t, u;
    if (y < -500 || y >= 2150) {
        u = (y - 1820) / 100;
        return -20 + 32 * u * u;
    }
    if (y < 500) {
        u = y / 100;
        return 10583.6 - 1014.41 * u + 33.78311 * u * u - 5.952053 * u * u * u -
               0.1798452 * std::pow(u, 4) + 0.022174192 * std::pow(u, 5) +
               0.0090316521 * std::pow(u, 6);
    }
    if (y < 1600) {
        u = (y - 1000) / 100;
        return 1574.2 - 556.01 * u + 71.23472 * u * u + 0.319781 * u * u * u -
               0.8503463 * std::pow(u, 4) - 0.005050998 * std::pow(u, 5) +
               0.0083572073 * std::pow(u, 6);
    }
    if (y < 1700) {
        t = y - 1600;
        return 120 - 0.9808 * t - 0.01532 * t * t + t * t * t / 7129;
    }
    if (y < 1800) {
        t = y - 1700;
        return 8.83 + 0.1603 * t - 0.0059285 * t * t + 0.00013336 * t * t * t -
               std::pow(t, 4) / 1174000;
    }
    if (y < 1860) {
        t = y - 1800;
        return 13.72 - 0.332447 * t + 0.0068612 * t * t + 0.0041116 * t * t * t -
               0.00037436 * std::pow(t, 4) + 0.0000121272 * std::pow(t, 5) -
               0.0000001699 * std::pow(t, 6) + 0.000000000875 * std::pow(t, 7);
    }
    if (y < 1900) {
        t = y - 1860;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * t * t * t -
               0.0004473624 * std::pow(t, 4) + std::pow(t, 5) / 233174;
    }
    if (y < 1920) {
        t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t -
               0.000197 * std::pow(t, 4);
    }
    if (y < 1941) {
        t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t +
               0.000651814 * std::pow(t, 4) + 0.00002373599 * std::pow(t, 5);
    }
    if (y < 2050) {
        t = y - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    u = (y - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - y);
}
