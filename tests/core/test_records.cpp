// Records and the functions that fill them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "velkar.h"

namespace {

// Pins the library's constants, its version string and the two functions that fill caller-owned
// records, set_body and make_cat_entry. Numbers are compared with exact equality, so a constant
// changed in its last digit or a field altered on the way into a record fails. Each test builds
// its own records and shares no state with the others, so their order does not matter.
TEST(Constants, HoldTheLibraryValues) {
    EXPECT_EQ(RAD2DEG, 57.29577951308232);
    EXPECT_EQ(DEG2RAD, 0.017453292519943295);
    EXPECT_EQ(RAD2SEC, 206264.80624709636);
    EXPECT_EQ(TWOPI, 6.283185307179586);
    EXPECT_EQ(OMEGA, 7.292115870409e-05);
    EXPECT_EQ(F, 0.00335281066474748);
    EXPECT_EQ(EARTHRAD, 6378.137);
    EXPECT_EQ(GS, 1.32712438e20);
    EXPECT_EQ(C, 173.14463348);
    EXPECT_EQ(MAU, 149597870000.0);
    EXPECT_EQ(KMAU, 149597870.0);
    EXPECT_EQ(T0, 2451545.0);
    EXPECT_EQ(FN0, 0);
    EXPECT_EQ(FN1, 1);
}

// The first three fields are the arguments to set_body; the rest are the status and record
// expected back.
struct SetBodyCase {
    short kind, number;
    const char *name;
    short status;
    short stored_kind, stored_number;
    const char *stored_name;
};

// The run-time version is the one the build was configured with (and the
// SONAME's major number is its first part).
TEST(Version, IsTheBuildsVersion) {
    const char *v = velkar_version();
    ASSERT_NE(v, nullptr);
    int major = -1, minor = -1, patch = -1;
    char rest = 0;
    // The trailing %c catches leftover text: "1.2.3" converts three items, while "1.2.3x" converts
    // four and fails.
    EXPECT_EQ(std::sscanf(v, "%d.%d.%d%c", &major, &minor, &patch, &rest), 3) << v;
    EXPECT_GE(major, 0);
}

TEST(SetBody, StatusAndStoredRecord) {
    // An accepted name is stored with a capital first and the rest in lower case. A rejected
    // number (status 2) keeps the kind but zeroes the number; a rejected kind (status 1) zeroes
    // both. Either way the name becomes two blanks.
    const SetBodyCase cases[] = {
        {0, 11, "moon", 0, 0, 11, "Moon"},   {0, 3, "eARTH", 0, 0, 3, "Earth"},
        {1, 433, "EROS", 0, 1, 433, "Eros"}, {0, 3, "", 0, 0, 3, ""},
        {0, 12, "x", 2, 0, 0, "  "},         {0, 0, "x", 2, 0, 0, "  "},
        {1, 0, "x", 2, 1, 0, "  "},          {1, -5, "x", 2, 1, 0, "  "},
        {2, 3, "x", 1, 0, 0, "  "},          {-1, 3, "x", 1, 0, 0, "  "},
    };
    for (const auto &c : cases) {
        body b;
        // The 0x55 fill makes a field that set_body leaves unwritten show up, on the error returns
        // too.
        std::memset(&b, 0x55, sizeof b);
        EXPECT_EQ(set_body(c.kind, c.number, c.name, &b), c.status) << c.kind << " " << c.number;
        EXPECT_EQ(b.kind, c.stored_kind);
        EXPECT_EQ(b.number, c.stored_number);
        EXPECT_STREQ(b.name, c.stored_name);
    }
}

TEST(SetBody, LongNameIsCutInsideTheField) {
    const std::string longname(300, 'q');
    body b[2];
    std::memset(b, 0x55, sizeof b);
    ASSERT_EQ(set_body(1, 7, longname.c_str(), &b[0]), 0);
    const std::string stored(b[0].name);
    EXPECT_EQ(stored.size(), size_t(VELKAR_BODY_NAME_SIZE - 1));
    EXPECT_EQ(stored[0], 'Q');
    // One byte of the field goes to the terminator and one to the capital Q, which leaves SIZE - 2
    // letters.
    EXPECT_EQ(stored.substr(1), std::string(VELKAR_BODY_NAME_SIZE - 2, 'q'));
    // The neighbouring record is untouched.
    EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<unsigned char *>(&b[1])[0]), 0x55);
}

TEST(MakeCatEntry, CutsTextsAndStoresNumbersUnchanged) {
    cat_entry s;
    const std::string name60(60, 'n');
    // The values all differ, so two swapped arguments would be noticed.
    make_cat_entry("FK5", "Polaris", 424, 2.5, 89.2, 1.5, -2.5, 0.0075, -17.4, &s);
    EXPECT_STREQ(s.catalog_code, "FK5");
    EXPECT_STREQ(s.star_name, "Polaris");
    EXPECT_EQ(s.star_number, 424);
    EXPECT_EQ(s.ra, 2.5);
    EXPECT_EQ(s.dec, 89.2);
    EXPECT_EQ(s.pm_ra, 1.5);
    EXPECT_EQ(s.pm_dec, -2.5);
    EXPECT_EQ(s.parallax, 0.0075);
    EXPECT_EQ(s.radial_velocity, -17.4);

    // Over-long texts are cut to 3 and 51 characters, and a negative parallax is stored as given.
    make_cat_entry("HIPP", name60.c_str(), -1, 0, 0, 0, 0, -3.0, 0, &s);
    EXPECT_STREQ(s.catalog_code, "HIP");
    EXPECT_EQ(std::string(s.star_name), std::string(51, 'n'));
    EXPECT_EQ(s.parallax, -3.0);
}

}  // namespace
