// Instants: one date in every time scale (UTC, TAI, TT, TDB, UT1) with the
// Earth orientation of it, and the conversions between UTC and TT that the
// places and events use.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "almanac_context.h"

namespace velkar::almanac {

namespace {

// Years of the Delta T model at a Julian date.
double decimal_year(double jd) { return 2000.0 + (jd - 2451545.0) / 365.25; }

// The TDB Julian date of a TT one: TDB - TT is a function of TDB, so the
// difference is iterated from the TT date.
double tdb_of_tt(double tt) {
    double t = tt, x, d;
    for (int k = 0; k < 3; ++k) {
        tdb2tdt(t, &x, &d);
        t = tt + d / SECONDS_PER_DAY;
    }
    return t;
}

// The TT Julian date of a UT1 one: TT = UT1 + Delta T, with Delta T =
// TT - UTC - (UT1 - UTC) taken at the UTC of the current estimate (the
// model's Delta T before 1961).
double tt_of_ut1(const velkar_almanac &a, double jd_ut1, const velkar_eop_override *ov) {
    const bool have_dut1 = ov && ov->have_dut1;
    double tt = jd_ut1 + 69.0 / SECONDS_PER_DAY;
    for (int k = 0; k < 4; ++k) {
        const double utc = utc_of_tt(a, tt);
        const double dut1 = have_dut1 ? ov->dut1 : orientation_at(a, utc - MJD_ZERO).dut1;
        const double dat = tai_minus_utc(a, utc);
        const double delta_t = std::isfinite(dat)
                                   ? dat + TT_MINUS_TAI - dut1
                                   : velkar_almanac_delta_t_model(decimal_year(jd_ut1));
        tt = jd_ut1 + delta_t / SECONDS_PER_DAY;
    }
    return tt;
}

// UTC and TT of the date jd in scale.
void utc_and_tt(const velkar_almanac &a, int scale, double jd, const velkar_eop_override *ov,
                double &utc, double &tt) {
    switch (scale) {
        case VELKAR_SCALE_UTC:
            utc = jd;
            tt = tt_of_utc(a, utc);
            return;
        case VELKAR_SCALE_TAI:
            tt = jd + TT_MINUS_TAI / SECONDS_PER_DAY;
            break;
        case VELKAR_SCALE_TT:
            tt = jd;
            break;
        case VELKAR_SCALE_TDB: {
            double d;
            tdb2tdt(jd, &tt, &d);
            break;
        }
        default:  // VELKAR_SCALE_UT1
            tt = tt_of_ut1(a, jd, ov);
            break;
    }
    utc = utc_of_tt(a, tt);
}

// The Earth orientation fields of o from the data's values at the instant
// and the caller's overrides; dut1 receives the UT1 - UTC in force.
void set_orientation(const Orientation &e, const velkar_eop_override *ov, velkar_instant &o,
                     double &dut1) {
    o.dut1_source = e.dut1_source;
    o.pole_source = e.source;
    dut1 = e.dut1;
    o.pole_x = e.pole_x;
    o.pole_y = e.pole_y;
    if (ov && ov->have_dut1) {
        dut1 = ov->dut1;
        o.dut1_source = VELKAR_EOP_FROM_OVERRIDE;
    }
    if (ov && ov->have_pole) {
        o.pole_x = ov->pole_x;
        o.pole_y = ov->pole_y;
        o.pole_source = VELKAR_EOP_FROM_OVERRIDE;
    }
    o.cel_pole_dx = e.cel_dx;
    o.cel_pole_dy = e.cel_dy;
    o.cel_pole_source = e.source;
}

// The Julian dates of o in every scale and the differences between the
// scales.  Before 1961 (UTC undefined) the UTC date is UT1 and Delta T is
// TT - UTC as formed from the model.
void set_scales(const velkar_almanac &a, int scale, double jd, double utc, double tt, double dut1,
                bool have_dut1, velkar_instant &o) {
    const double dat = tai_minus_utc(a, utc);
    o.utc_defined = std::isfinite(dat) ? 1 : 0;
    o.jd_utc = utc;
    o.jd_tt = tt;
    o.jd_tai = tt - TT_MINUS_TAI / SECONDS_PER_DAY;
    o.jd_tdb = scale == VELKAR_SCALE_TDB ? jd : tdb_of_tt(tt);
    double tdt, tdb_minus_tt;
    tdb2tdt(o.jd_tdb, &tdt, &tdb_minus_tt);
    o.tdb_minus_tt = tdb_minus_tt;
    if (o.utc_defined) {
        o.tai_minus_utc = dat;
        o.tt_minus_utc = dat + TT_MINUS_TAI;
        o.ut1_minus_utc = dut1;
        o.delta_t = o.tt_minus_utc - dut1;
    } else {
        o.delta_t = (tt - utc) * SECONDS_PER_DAY;
        o.tt_minus_utc = o.delta_t;
        o.tai_minus_utc = o.delta_t - TT_MINUS_TAI;
        o.ut1_minus_utc = have_dut1 ? dut1 : 0.0;
        if (!have_dut1) o.dut1_source = VELKAR_EOP_FROM_MODEL;
    }
    o.jd_ut1 = scale == VELKAR_SCALE_UT1 ? jd : tt - o.delta_t / SECONDS_PER_DAY;
    o.leap_expired = a.leap_expiry_jd > 0 && utc > a.leap_expiry_jd && o.utc_defined ? 1 : 0;
}

// What the double `rounded` drops of the date from + offset (days, the
// offset known to its own last bits): from and rounded are within a factor
// of two of each other, so their difference is exact.  A rest beyond a few
// ulp of the date means the conversion took another offset (the stretched
// seconds of a leap second's day): the date then keeps its double alone.
double rest_of(double from, double offset, double rounded) {
    const double rest = (from - rounded) + offset;
    const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    return std::fabs(rest) <= 2.0 * ulp ? rest : 0.0;
}

// The low parts of the instant's TT and UT1 dates, from the date jd given
// in scale and the offsets between the scales (seconds).
void set_low_parts(int scale, double jd, velkar_instant &o) {
    double tt_offset = 0.0;  // TT less the date given, days
    switch (scale) {
        case VELKAR_SCALE_UTC:
            tt_offset = o.tt_minus_utc / SECONDS_PER_DAY;
            break;
        case VELKAR_SCALE_TAI:
            tt_offset = TT_MINUS_TAI / SECONDS_PER_DAY;
            break;
        case VELKAR_SCALE_TDB:
            tt_offset = -o.tdb_minus_tt / SECONDS_PER_DAY;
            break;
        case VELKAR_SCALE_UT1:
            tt_offset = o.delta_t / SECONDS_PER_DAY;
            break;
        default:  // VELKAR_SCALE_TT: the date itself
            break;
    }
    o.jd_tt_low = scale == VELKAR_SCALE_TT ? 0.0 : rest_of(jd, tt_offset, o.jd_tt);
    o.jd_ut1_low = scale == VELKAR_SCALE_UT1
                       ? 0.0
                       : rest_of(o.jd_tt, o.jd_tt_low - o.delta_t / SECONDS_PER_DAY, o.jd_ut1);
}

// The warning an instant deserves, most pressing first: past the
// leap-second table's expiry, more than a year past the Earth orientation
// data, before UTC; empty when none.
std::string instant_warning(const velkar_almanac &a, const velkar_instant &o) {
    if (o.leap_expired)
        return "the date is past the leap-second table's expiry (" + date_text(a.leap_expiry_jd) +
               "): a leap second announced since would be missing";
    if (o.cel_pole_source == VELKAR_EOP_FROM_HELD && o.utc_defined &&
        o.jd_utc - MJD_ZERO > a.eop.back().mjd + 365.25)
        return "the date is more than a year past the Earth orientation data (" + a.eop_path +
               ", to " + date_text(a.eop.back().mjd + MJD_ZERO) +
               "): UT1-UTC is predicted from its last year (error about 0.08 s rms a year past "
               "it, 0.2 s after two) and the pole is held; 'velkar data update' fetches current "
               "data";
    if (!o.utc_defined)
        return "UTC is not defined before 1961: the time given as UTC is taken as UT1, and "
               "TT - UT1 comes from the Delta T model";
    return std::string();
}

}  // namespace

std::string date_text(double jd) {
    char buf[48];
    if (velkar_almanac_format_jd(std::floor(jd - 0.5) + 0.5, 0, buf, sizeof buf)) return "?";
    return std::string(buf, std::strcspn(buf, "T"));
}

double tt_of_utc(const velkar_almanac &a, double u) {
    if (std::isfinite(tai_minus_utc(a, u)))
        return utc_to_tai(a, u) + TT_MINUS_TAI / SECONDS_PER_DAY;
    // Before 1961: UTC is taken as UT1.
    return u + velkar_almanac_delta_t_model(decimal_year(u)) / SECONDS_PER_DAY;
}

double utc_of_tt(const velkar_almanac &a, double t) {
    const double tai = t - TT_MINUS_TAI / SECONDS_PER_DAY;
    if (tai >= JD_1961 + 2.0 / SECONDS_PER_DAY) return tai_to_utc(a, tai);
    double u = t;
    for (int k = 0; k < 4; ++k) u += t - tt_of_utc(a, u);
    return u;
}

}  // namespace velkar::almanac

using velkar::almanac::put_msg;

extern "C" {

int velkar_almanac_cel_pole_tt(const velkar_almanac *a, double jd_tt, double *dx, double *dy,
                               int *source) {
    if (!a || !dx || !dy || !source || !std::isfinite(jd_tt)) return VELKAR_ALMANAC_E_ARGUMENT;
    using namespace velkar::almanac;
    const Orientation o = orientation_at(*a, utc_of_tt(*a, jd_tt) - MJD_ZERO);
    *dx = o.cel_dx;
    *dy = o.cel_dy;
    *source = o.source;
    return 0;
}

int velkar_almanac_instant(const velkar_almanac *a, int scale, double jd,
                           const velkar_eop_override *ov, velkar_instant *o, char *msg,
                           size_t msg_size) {
    using namespace velkar::almanac;
    put_msg("", msg, msg_size);
    if (!a || !o) {
        put_msg("velkar_almanac_instant: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!std::isfinite(jd)) {
        put_msg("the date is not a finite number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (scale < VELKAR_SCALE_UTC || scale > VELKAR_SCALE_UT1) {
        put_msg("unknown time scale " + std::to_string(scale), msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::memset(o, 0, sizeof *o);
    const bool have_dut1 = ov && ov->have_dut1;
    if (have_dut1 && !std::isfinite(ov->dut1)) {
        put_msg("UT1-UTC override is not a finite number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    double utc = 0.0, tt = 0.0, dut1 = 0.0;
    utc_and_tt(*a, scale, jd, ov, utc, tt);
    set_orientation(orientation_at(*a, utc - MJD_ZERO), ov, *o, dut1);
    set_scales(*a, scale, jd, utc, tt, dut1, have_dut1, *o);
    set_low_parts(scale, jd, *o);
    put_msg(instant_warning(*a, *o), msg, msg_size);
    return 0;
}

}  // extern "C"
