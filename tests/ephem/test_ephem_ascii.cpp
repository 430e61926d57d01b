// The ephemeris loader on JPL's ASCII form: a DE405 excerpt of three
// records in two data files that repeat their boundary record, as JPL's
// files do; conversion to the binary form; damaged copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephem_direct.h"
#include "velkar_ephem.h"

namespace {

using velkar::test::source_path;

// Binary mode keeps the bytes as they are, which matters because the edits below search for exact
// runs of spaces and newlines. A file that cannot be opened gives an empty string.
std::string read_text(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the whole text is written out
// before the caller opens the file.
void write_text(const std::string &p, const std::string &t) {
    std::ofstream(p, std::ios::binary) << t;
}

TEST(EphemAscii, ReadsHeaderAndDataFilesAndConvertsToBinary) {
    velkar_ephem *a = nullptr, *d = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open(source_path("tests/data/ascii405/header.405").c_str(), &a, msg,
                                sizeof msg),
              0)
        << msg;
    // The bundled binary file is the reference: its constants, layout and records are what the
    // ASCII form must reproduce.
    ASSERT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &d, msg, sizeof msg), 0) << msg;
    velkar_ephem_info ia, id;
    velkar_ephem_get_info(a, &ia);
    velkar_ephem_get_info(d, &id);
    EXPECT_EQ(ia.format, VELKAR_EPHEM_DE_ASCII);
    EXPECT_EQ(ia.de_number, 405);
    EXPECT_EQ(ia.start_jd, 2451504.5);
    EXPECT_EQ(ia.end_jd, 2451600.5);
    // The span is 2451600.5 - 2451504.5 = 96 days, three records of 32 days. The record that both
    // data files hold must be counted once, or this would be 4.
    EXPECT_EQ(ia.num_records, 3);
    EXPECT_EQ(ia.num_coeffs, 1018);
    EXPECT_EQ(ia.num_constants, 156);
    EXPECT_EQ(ia.km_per_au, id.km_per_au);
    // The layout holds, for each group, the first coefficient's position, the coefficients per
    // component and the number of sub-intervals. Comparing all of it at once also covers groups
    // that are absent.
    EXPECT_EQ(std::memcmp(ia.layout, id.layout, sizeof ia.layout), 0);
    EXPECT_NE(std::string(ia.title).find("DE405"), std::string::npos);

    // The binary form converted from the ASCII one holds the very doubles of
    // the bundled file (the ASCII excerpt carries 17 significant digits).
    const std::string out = "/tmp/velkar_ascii_" + std::to_string(::getpid()) + ".bin";
    ASSERT_EQ(velkar_ephem_write_binary(a, out.c_str(), 0, 0, msg, sizeof msg), 0) << msg;
    velkar_ephem *b = nullptr;
    ASSERT_EQ(velkar_ephem_open(out.c_str(), &b, msg, sizeof msg), 0) << msg;
    velkar_ephem_info ib;
    velkar_ephem_get_info(b, &ib);
    EXPECT_EQ(ib.format, VELKAR_EPHEM_DE_BINARY);
    EXPECT_EQ(ib.de_number, 405);
    EXPECT_EQ(ib.num_records, 3);
    std::vector<double> rb(1018), rd(1018), ra(1018);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(velkar_ephem_read_record(a, k, ra.data(), ra.size(), msg, sizeof msg), 0) << msg;
        ASSERT_EQ(velkar_ephem_read_record(b, k, rb.data(), rb.size(), msg, sizeof msg), 0) << msg;
        // Record 456 of the bundled file, counted from 0, is the excerpt's first: that file starts
        // at JD 2436912.5, and 2436912.5 + 456 * 32 = 2451504.5.
        ASSERT_EQ(velkar_ephem_read_record(d, 456 + k, rd.data(), rd.size(), msg, sizeof msg), 0);
        // Comparing the bytes is stricter than ==, which would let 0.0 pass for -0.0. The length
        // is 8 bytes for each of the 1018 doubles.
        EXPECT_EQ(std::memcmp(ra.data(), rd.data(), 8 * 1018), 0) << k;
        EXPECT_EQ(std::memcmp(rb.data(), rd.data(), 8 * 1018), 0) << k;
    }
    for (const char *name : {"DENUM", "AU", "EMRAT", "GMS", "X1", "ROTEY"}) {
        // The two start out different, so a lookup that reports success in both files but stores
        // nothing still fails the comparison.
        double x = 0, y = 1;
        EXPECT_EQ(velkar_ephem_constant(b, name, &x), 0) << name;
        EXPECT_EQ(velkar_ephem_constant(d, name, &y), 0) << name;
        EXPECT_EQ(x, y) << name;
    }
    // An image from the ASCII form.
    auto *im = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    // JD 2451545.0 lies in the middle record (2451536.5 to 2451568.5), yet the image is expected
    // to cover all three, as the dates below show.
    ASSERT_EQ(velkar_ephem_build_image(a, 2451545.0, im, msg, sizeof msg), 0) << msg;
    EXPECT_EQ(im->startJD, 2451504.5);
    EXPECT_EQ(im->endJD, 2451600.5);
    std::free(im);
    velkar_ephem_close(b);
    velkar_ephem_close(d);
    velkar_ephem_close(a);
    std::remove(out.c_str());

    // Opening a data file alone serves that file's records.
    ASSERT_EQ(velkar_ephem_open(source_path("tests/data/ascii405/ascp2000.405").c_str(), &a, msg,
                                sizeof msg),
              0)
        << msg;
    velkar_ephem_get_info(a, &ia);
    // This file starts with the boundary record, 32 days after the excerpt's start, and holds two
    // records: 2451536.5 + 2 * 32 = 2451600.5.
    EXPECT_EQ(ia.start_jd, 2451536.5);
    EXPECT_EQ(ia.num_records, 2);
    velkar_ephem_close(a);
}

// Each case writes its three texts to a folder, opens one of the files and expects an error either
// there or, if the open succeeds, when an image is built. The message must name a path in that
// folder and contain the case's phrase.
TEST(EphemAscii, MalformedFilesAreRefused) {
    const std::string header = read_text(source_path("tests/data/ascii405/header.405"));
    const std::string d1 = read_text(source_path("tests/data/ascii405/ascp1999.405"));
    const std::string d2 = read_text(source_path("tests/data/ascii405/ascp2000.405"));
    // Replaces the first occurrence only. If the pattern is missing, the text comes back
    // unchanged, and the case then fails because the expected error does not appear.
    auto replace = [](std::string s, const std::string &from, const std::string &to) {
        size_t p = s.find(from);
        if (p != std::string::npos) s.replace(p, from.size(), to);
        return s;
    };
    struct Case {
        const char *name;
        std::string header, d1, d2;  // empty: the file is absent
        const char *open_file;       // "header.405" or a data file
        // build_code is compared only when the open returns 0. In cases with a non-zero open_code
        // its 0 is just a filler.
        int open_code, build_code;
        const char *phrase;
    };
    // A block starts with its number and its count of coefficients. Turning this 2 into a 3 breaks
    // the sequence while the count stays right.
    const std::string second_block = "     2  1018\n";
    // Faults in the header, missing files and a cut-off last block are expected at the open. A bad
    // number or a misnumbered block inside a data file opens with code 0 and is reported only when
    // the image is built.
    const std::vector<Case> cases = {
        {"no_data", header, "", "", "header.405", VELKAR_EPHEM_E_IO, 0, "no data files"},
        {"no_header", "", d1, "", "ascp1999.405", VELKAR_EPHEM_E_IO, 0, "without its header"},
        {"gap", replace(header, "  2451504.50  2451600.50", "  2451504.50  2451632.50"), d1,
         replace(replace(d2, "0.24515365000000000D+07   0.24515685000000000D+07",
                         "0.24515685000000000D+07   0.24516005000000000D+07"),
                 "0.24515685000000000D+07   0.24516005000000000D+07",
                 "0.24516005000000000D+07   0.24516325000000000D+07"),
         "header.405", VELKAR_EPHEM_E_FORMAT, 0, "gap"},
        {"no_ncoeff", replace(header, "NCOEFF=", "NCOEFX="), d1, d2, "header.405",
         VELKAR_EPHEM_E_FORMAT, 0, "KSIZE"},
        {"pointers_short",
         replace(header,
                 "     4     2     2     1     1     1     1     1     1     8     2     4     4",
                 "     4     2     2"),
         d1, d2, "header.405", VELKAR_EPHEM_E_FORMAT, 0, "group 1050"},
        {"constants_short", replace(header, "\nGROUP   1041\n\n   156", "\nGROUP   1041\n\n   155"),
         d1, d2, "header.405", VELKAR_EPHEM_E_FORMAT, 0, "group 1041"},
        {"bad_number", header, replace(d1, "0.38678531360461299D-04", "0.38678531360461299X-04"),
         d2, "header.405", 0, VELKAR_EPHEM_E_FORMAT, "not a number"},
        {"block_out_of_order", header, replace(d1, second_block, "     3  1018\n"), d2,
         "header.405", 0, VELKAR_EPHEM_E_FORMAT, "block header"},
        {"truncated_block", header, d1.substr(0, d1.size() / 2 + 3000), d2, "ascp1999.405",
         VELKAR_EPHEM_E_FORMAT, 0, "last block"},
    };
    const std::string base = "/tmp/velkar_ascii_" + std::to_string(::getpid());
    for (const Case &c : cases) {
        // The loader looks for the other files beside the one it is given, so each case needs its
        // own folder to keep another case's files out of its search.
        const std::string dir = base + "_" + c.name;
        ::mkdir(dir.c_str(), 0700);
        const std::string files[3] = {"header.405", "ascp1999.405", "ascp2000.405"};
        const std::string *texts[3] = {&c.header, &c.d1, &c.d2};
        for (int i = 0; i < 3; ++i)
            if (!texts[i]->empty()) write_text(dir + "/" + files[i], *texts[i]);
        const std::string path = dir + "/" + c.open_file;
        velkar_ephem *e = nullptr;
        // If the library leaves the buffer alone, this text stays in it and fails the path check
        // below.
        char msg[512] = "unset";
        int rc = velkar_ephem_open(path.c_str(), &e, msg, sizeof msg);
        EXPECT_EQ(rc, c.open_code) << c.name << ": " << msg;
        if (rc == 0) {
            auto *im = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
            rc = velkar_ephem_build_image(e, 2451545.0, im, msg, sizeof msg);
            EXPECT_EQ(rc, c.build_code) << c.name << ": " << msg;
            std::free(im);
            velkar_ephem_close(e);
        }
        // Searching backwards from position 0 can match only at 0, so this tests that the message
        // starts with the folder's path.
        EXPECT_EQ(std::string(msg).rfind(dir + "/", 0), 0u) << c.name << ": " << msg;
        EXPECT_NE(std::string(msg).find(c.phrase), std::string::npos) << c.name << ": " << msg;
        // Files that a case left out are removed too. That call merely fails, and the folder must
        // be empty before rmdir can delete it.
        for (const std::string &f : files) std::remove((dir + "/" + f).c_str());
        ::rmdir(dir.c_str());
    }
}

// A fuzzer finding: a DE number far outside any integer once overflowed
// its conversion.  It is now ignored, and the number comes from the
// header's file name.
TEST(EphemAscii, ImplausibleDENumberIsIgnored) {
    std::string header = read_text(source_path("tests/data/ascii405/header.405"));
    // The count of constants is part of the pattern, so that the match is the first value after
    // it. That value goes from 405 to 4.05e299.
    const std::string from = "   156\n   0.40500000000000000D+03";
    const size_t p = header.find(from);
    // Without this stop, a header whose text no longer matched would be used unedited, and the
    // test would pass on the genuine 405.
    ASSERT_NE(p, std::string::npos);
    header.replace(p, from.size(), "   156\n   0.40500000000000000D+300");
    const std::string dir = "/tmp/velkar_ascii_denum_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    // The name must keep its 405 ending, since the number expected below now has to come from it.
    write_text(dir + "/header.405", header);
    // One data file is enough here, but there must be one: a header alone is refused, as the
    // no_data case shows.
    write_text(dir + "/ascp1999.405", read_text(source_path("tests/data/ascii405/ascp1999.405")));
    velkar_ephem *e = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_ephem_open((dir + "/header.405").c_str(), &e, msg, sizeof msg), 0) << msg;
    velkar_ephem_info info;
    velkar_ephem_get_info(e, &info);
    EXPECT_EQ(info.de_number, 405);
    velkar_ephem_close(e);
    std::remove((dir + "/header.405").c_str());
    std::remove((dir + "/ascp1999.405").c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
