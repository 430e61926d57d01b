/*
 * Answers requests to open or read the ASCII ephemeris form by reporting it as unsupported through
 * fail.
 */
#include "ephem_internal.h"
namespace vke {
int open_ascii(Ephem &e, std::string &msg) { return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e, "the ASCII form is not read yet"); }
int read_ascii_records(Ephem &e, int64_t, int64_t, std::vector<double> &, std::string &msg) { return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e, "the ASCII form is not read yet"); }
}
