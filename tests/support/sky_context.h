// The almanac, the bundled ephemeris and a model, opened for the tests of
// the event searches and restored when done.
#ifndef VELKAR_TEST_SKY_CONTEXT_H
#define VELKAR_TEST_SKY_CONTEXT_H

#include <gtest/gtest.h>

#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace velkar::test {

struct SkyContext {
    velkar_almanac *alm = nullptr;
    velkar_ephem *eph = nullptr;
    JPLEphemType *image = new JPLEphemType;
    int saved_model = velkar_model();
    explicit SkyContext(int model) {
        char msg[512];
        EXPECT_EQ(velkar_almanac_open(nullptr, nullptr, &alm, msg, sizeof msg), 0) << msg;
        EXPECT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg), 0) << msg;
        velkar_set_model(model);
    }
    ~SkyContext() {
        velkar_set_model(saved_model);
        setJPLPtr(nullptr);
        velkar_ephem_close(eph);
        velkar_almanac_close(alm);
        delete image;
    }
    SkyContext(const SkyContext &) = delete;
    SkyContext &operator=(const SkyContext &) = delete;
};

}  // namespace velkar::test

#endif
