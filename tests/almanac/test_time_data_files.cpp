// The time-data files an almanac reads (the leap-second table, EOP C04 and
// finals2000A): only regular files, never blocking, of a bounded size,
// named by an argument or the environment alike; each read whole or
// refused with the line and the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sha1.h"
#include "velkar_almanac.h"

namespace {

// A fresh folder of its own for each test, removed with what it holds.
struct Folder {
    std::string path;
    Folder() {
        char t[] = "/tmp/velkar_timedata_XXXXXX";
        path = ::mkdtemp(t);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &n) const { return path + "/" + n; }
};

// A hang is a failure: the test is ended by SIGALRM after 30 s.
struct Deadline {
    Deadline() { ::alarm(30); }
    ~Deadline() { ::alarm(0); }
};

std::string write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Opens an almanac; the status, with msg its message.
int open_with(const char *leap, const char *eop, std::string &msg) {
    velkar_almanac *a = nullptr;
    char m[1024] = "";
    const int rc = velkar_almanac_open(leap, eop, &a, m, sizeof m);
    EXPECT_EQ(rc == 0, a != nullptr);
    velkar_almanac_close(a);
    msg = m;
    return rc;
}

const char *const SYSTEM_LEAP_FILE = "/usr/share/zoneinfo/leap-seconds.list";

TEST(TimeDataFiles, OnlyRegularFilesAreReadAndNothingBlocks) {
    Deadline dl;
    Folder f;
    ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (f / "zero_link").c_str()), 0);
    ::mkdir((f / "folder").c_str(), 0700);
    // Larger than the 64 MiB limit, without taking the disk: a sparse file.
    ASSERT_EQ(::truncate(write(f / "huge", "").c_str(), (64 << 20) + 1), 0);
    struct Case {
        std::string path, phrase;
    } cases[] = {
        {f / "fifo", ": not a regular file: it is a FIFO (named pipe)"},
        {"/dev/zero", ": not a regular file: it is a character device"},
        {f / "zero_link", ": not a regular file: it is a character device"},
        {f / "folder", ": not a regular file: it is a folder"},
        {f / "missing", ": cannot open: No such file or directory"},
        {f / "huge", ": 67108865 bytes, more than the 67108864 a file of this kind may hold"},
    };
    struct Kind {
        const char *variable, *what;
        bool leap;
    } kinds[] = {{"VELKAR_LEAP_SECONDS", "leap-second table ", true},
                 {"VELKAR_EOP", "Earth orientation file ", false}};
    for (const Kind &k : kinds) {
        for (const Case &c : cases) {
            const std::string want = k.what + c.path + c.phrase;
            std::string msg;
            // Named by the caller, and by the environment with the caller's
            // default: the same refusal, the variable named.
            EXPECT_EQ(open_with(k.leap ? c.path.c_str() : "", k.leap ? "" : c.path.c_str(), msg),
                      VELKAR_ALMANAC_E_IO);
            EXPECT_EQ(msg, want);
            ::setenv(k.variable, c.path.c_str(), 1);
            EXPECT_EQ(open_with(nullptr, nullptr, msg), VELKAR_ALMANAC_E_IO);
            EXPECT_EQ(msg, want + " (named by " + k.variable + ")");
            ::unsetenv(k.variable);
        }
    }
    // A variable naming a file whose text is refused is an error too.
    ::setenv("VELKAR_EOP", write(f / "garbage", "not an EOP file\n").c_str(), 1);
    std::string msg;
    EXPECT_EQ(open_with(nullptr, nullptr, msg), VELKAR_ALMANAC_E_FORMAT);
    EXPECT_NE(msg.find("no Earth orientation data"), std::string::npos) << msg;
    EXPECT_NE(msg.find("(named by VELKAR_EOP)"), std::string::npos) << msg;
    ::unsetenv("VELKAR_EOP");
}

TEST(TimeDataFiles, Sha1OfTheStandardsTestVectors) {
    // FIPS 180 examples: one block, a message whose padding needs a second
    // block, and a million bytes.
    const struct {
        std::string text;
        std::array<uint32_t, 5> digest;
    } cases[] = {
        {"abc", {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d}},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         {0x84983e44, 0x1c3bd26e, 0xbaae4aa1, 0xf95129e5, 0xe54670f1}},
        {std::string(1000000, 'a'), {0x34aa973c, 0xd4c4daa4, 0xf61eeb2b, 0xdbad2731, 0x6534016f}},
        {"", {0xda39a3ee, 0x5e6b4b0d, 0x3255bfef, 0x95601890, 0xafd80709}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(velkar::host::sha1(c.text.data(), c.text.size()), c.digest) << c.text.size();
}

// The first entries of the IERS table and its two stamps: a sound small
// table.  Its hash, SHA-1 of the data fields in file order, was computed
// with Python's hashlib.
const char *const SMALL_TABLE =
    "#$\t3960835200\n"
    "#@\t3991593600\n"
    "2272060800\t10\t# 1 Jan 1972\n"
    "2287785600\t11\t# 1 Jul 1972\n"
    "2303683200\t12\t# 1 Jan 1973\n";

TEST(LeapSecondTable, RefusalsNameTheLineAndTheFault) {
    Folder f;
    const std::string stamps = "#$\t3960835200\n#@\t3991593600\n";
    struct Case {
        std::string text, expect;
    } cases[] = {
        // The first entries missing: TAI - UTC would be wrong before 2017.
        {stamps + "3692217600\t37\n", ":3: the first entry must be 1972-01-01"},
        {"2272060800\t11\n", ":1: the first entry must be 1972-01-01 (2272060800) with TAI-UTC 10"},
        {"2272060800\t10\n2287785601\t11\n", ":2: the entry's time is not at 0h UTC"},
        {"2272060800\t10\n2287872000\t11\n",
         ":2: the entry's date is not the first day of a month"},
        {"2272060800\t10\n2287785600\t11.5\n", ":2: not a leap-second entry"},
        {"2272060800\t10\n2287785600\t12\n", ":2: TAI-UTC changes by other than one second"},
        {"2272060800\t10\n2287785600\t10\n", ":2: TAI-UTC changes by other than one second"},
        {"2272060800\t10\n2287785600\t11\n2287785600\t12\n", ":3: entries out of date order"},
        {"2272060800\t10\t1 Jan 1972\n", ":1: text after the entry's two fields"},
        {"2272060800\t10\n2287785600\n", ":2: not a leap-second entry"},
        {"#@\t3991593600 x\n2272060800\t10\n", ":1: malformed expiry (#@) line"},
        {"#@\t3991593600\n#@\t3991593600\n2272060800\t10\n", ":2: a second expiry (#@) line"},
        {"#$\n2272060800\t10\n", ":1: malformed update (#$) line"},
        {"2272060800\t10\n#h\t1 2 3 4\n", ":2: malformed hash (#h) line"},
        {std::string("2272060800\t10\n#\0\n", 17), ":2: a NUL byte"},
        {std::string(SMALL_TABLE) + "#h\t0 0 0 0 0\n",
         ": the #h hash 00000000 00000000 00000000 00000000 00000000 does not match the data"},
        // The hash of the small table with "#$ 3960835201": the hash covers
        // the stamps as well as the entries.
        {std::string(SMALL_TABLE) + "#h\t5c0ae315 232d7288 4bf2e057 1e121f41 ef3a8667\n",
         ": the #h hash 5c0ae315 232d7288 4bf2e057 1e121f41 ef3a8667 does not match"},
        {"# no entries\n", ": no leap-second entries"},
    };
    const std::string p = f / "leap-seconds.list";
    for (const Case &c : cases) {
        write(p, c.text);
        std::string msg;
        EXPECT_EQ(open_with(p.c_str(), "", msg), VELKAR_ALMANAC_E_FORMAT) << c.text;
        EXPECT_NE(msg.find(p + c.expect), std::string::npos) << c.text << "\n" << msg;
    }
}

TEST(LeapSecondTable, TablesWithTheirHashVerify) {
    Folder f;
    // The small table with its correct hash; a hash word may drop its
    // leading zeros, as the publisher's files have done.
    const std::string small =
        std::string(SMALL_TABLE) + "#h\t2bb8744 5934785 7040be45 616b5dfe 6348ed4b\n";
    std::string msg;
    const std::string p = write(f / "small.list", small);
    ASSERT_EQ(open_with(p.c_str(), "", msg), 0) << msg;
    velkar_almanac *a = nullptr;
    ASSERT_EQ(velkar_almanac_open(p.c_str(), "", &a, nullptr, 0), 0);
    velkar_almanac_sources src;
    velkar_almanac_get_sources(a, &src);
    EXPECT_EQ(src.leap_count, 3);
    EXPECT_EQ(src.leap_expiry_jd, 2415020.5 + 3991593600.0 / 86400);  // 2026-06-28
    double s;
    ASSERT_EQ(velkar_almanac_tai_minus_utc(a, 2441500.5, &s, nullptr, 0), 0);  // 1972-07-02
    EXPECT_EQ(s, 11.0);
    velkar_almanac_close(a);

    if (::access(SYSTEM_LEAP_FILE, R_OK) != 0) GTEST_SKIP() << SYSTEM_LEAP_FILE << " not installed";
    // The system's copy of the IERS file carries its hash, which verifies,
    // and one changed digit of its last-update stamp does not.
    const std::string real = slurp(SYSTEM_LEAP_FILE);
    ASSERT_NE(real.find("\n#h"), std::string::npos);
    ASSERT_EQ(open_with(SYSTEM_LEAP_FILE, "", msg), 0) << msg;
    std::string damaged = real;
    const size_t at = damaged.find("\n#$");
    ASSERT_NE(at, std::string::npos);
    const size_t digit = damaged.find_first_of("0123456789", at);
    damaged[digit] = damaged[digit] == '9' ? '8' : static_cast<char>(damaged[digit] + 1);
    const std::string d = write(f / "damaged.list", damaged);
    EXPECT_EQ(open_with(d.c_str(), "", msg), VELKAR_ALMANAC_E_FORMAT);
    EXPECT_NE(msg.find("does not match the data"), std::string::npos) << msg;
}

// The lines of a text.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &l : v) s += l + "\n";
    return s;
}

// The index of the first line that holds text.
size_t line_with(const std::vector<std::string> &v, const std::string &text) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].find(text) != std::string::npos) return i;
    ADD_FAILURE() << text << " not found";
    return 0;
}

TEST(EarthOrientationFiles, Finals2000AIsReadWholeOrRefusedWithTheLine) {
    Folder f;
    const std::vector<std::string> real =
        lines_of(slurp(std::string(VELKAR_SOURCE_DIR) + "/tests/data/finals2000A_2016-04-30.txt"));
    ASSERT_GT(real.size(), 100u);
    const size_t mid = line_with(real, " 57480.00 ");  // 2016-04-02, line mid + 1
    struct Case {
        const char *what;
        std::string line;
        std::string expect;
    } cases[] = {
        // Cut short in the middle: once the end of the data, now refused.
        {"short", real[mid].substr(0, 40), "short finals2000A line"},
        {"flagless", real[mid].substr(0, 16) + " " + real[mid].substr(17), "no pole flag"},
        {"past the predictions", real[mid].substr(0, 16),
         ":" + std::to_string(mid + 2) + ": values after the end of the data at line " +
             std::to_string(mid + 1)},
        {"nutation without its flag", real[mid].substr(0, 95) + " " + real[mid].substr(96),
         "malformed finals2000A line"},
        {"UT1 beyond a second", real[mid].substr(0, 58) + " 1.0842517" + real[mid].substr(68),
         "UT1-UTC 1.084252 s is beyond +-1 s"},
        {"dX of 20 mas", real[mid].substr(0, 97) + "   20.000" + real[mid].substr(106),
         "the celestial-pole offsets (20"},
        {"garbage", "<html>", "not a finals2000A line"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> v = real;
        v[mid] = c.line;
        const std::string p = write(f / "finals2000A.txt", joined(v));
        std::string msg;
        EXPECT_EQ(open_with(nullptr, p.c_str(), msg), VELKAR_ALMANAC_E_FORMAT) << c.what;
        const std::string where = c.expect[0] == ':' ? p : p + ":" + std::to_string(mid + 1) + ": ";
        EXPECT_NE(msg.find(where + c.expect), std::string::npos) << c.what << "\n" << msg;
    }
    // A missing day.
    std::vector<std::string> gap = real;
    gap.erase(gap.begin() + static_cast<long>(mid));
    const std::string p = write(f / "gap.txt", joined(gap));
    std::string msg;
    EXPECT_EQ(open_with(nullptr, p.c_str(), msg), VELKAR_ALMANAC_E_FORMAT);
    EXPECT_NE(
        msg.find(p + ":" + std::to_string(mid + 1) + ": days missing: MJD 57481 follows MJD 57479"),
        std::string::npos)
        << msg;
}

// Every day of the bundled C04 series holds the pole strtod reads from
// its line, to the bit: the reader's own decimal path rounds as strtod.
TEST(EarthOrientationFiles, C04ValuesAreStrtodsToTheBit) {
    const std::string path = std::string(VELKAR_SOURCE_DIR) + "/data/eopc04_IAU2000.62-now";
    velkar_almanac *a = nullptr;
    char m[600];
    ASSERT_EQ(velkar_almanac_open(nullptr, path.c_str(), &a, m, sizeof m), 0) << m;
    std::istringstream in(slurp(path));
    int days = 0, wrong = 0;
    for (std::string l; std::getline(in, l);) {
        int y, mo, d;
        char *p = nullptr;
        double v[3];  // MJD, x, y after the date's three fields
        if (std::sscanf(l.c_str(), "%d %d %d", &y, &mo, &d) != 3 || y < 1962) continue;
        const char *q = l.c_str();
        for (int skip = 0; skip < 3; ++skip) {
            std::strtod(q, &p);
            q = p;
        }
        for (double &x : v) {
            x = std::strtod(q, &p);
            q = p;
        }
        double dut1, px, py;
        int source;
        // The last day is interpolated towards, not stood on: left out.
        if (v[0] >= 59912.0) continue;
        velkar_almanac_eop(a, v[0], &dut1, &px, &py, &source);
        ++days;
        if (px != v[1] || py != v[2]) ++wrong;
    }
    velkar_almanac_close(a);
    EXPECT_GT(days, 22000);
    EXPECT_EQ(wrong, 0);
}

TEST(EarthOrientationFiles, C04IsReadWholeOrRefusedWithTheLine) {
    Folder f;
    const std::vector<std::string> real =
        lines_of(slurp(std::string(VELKAR_SOURCE_DIR) + "/data/eopc04_IAU2000.62-now"));
    // 1990 to 2017: the header, then a few days either side of the leap
    // second at the end of 2016.
    const size_t head = line_with(real, "1962   1   1  37665");
    const size_t leap = line_with(real, "2017   1   1  57754");
    std::vector<std::string> base(real.begin(), real.begin() + static_cast<long>(head));
    base.insert(base.end(), real.begin() + static_cast<long>(leap - 5),
                real.begin() + static_cast<long>(leap + 5));
    const size_t at = head + 5;  // the line of 2017-01-01, numbered at + 1
    const std::string sound = write(f / "sound.txt", joined(base));
    std::string msg;
    ASSERT_EQ(open_with(nullptr, sound.c_str(), msg), 0) << msg;

    auto with = [&](size_t i, size_t col, const std::string &field) {
        std::vector<std::string> v = base;
        v[i].replace(col, field.size(), field);
        return v;
    };
    // Columns of a 14-series line, from 0: x at 19-29, UT1-UTC at 41-52, dX
    // at 65-75.
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        std::string expect;
    } cases[] = {
        {"UT1-UTC beyond a second", with(at, 41, "   1.2912977"),
         "UT1-UTC 1.291298 s is beyond +-1 s"},
        {"pole beyond 1\"", with(at, 19, "   1.080406"), "the pole (1.080406, 0.26311) arcsec"},
        {"dX of 20 mas", with(at, 65, "   0.020000"), "the celestial-pole offsets (20"},
        // UT1-UTC of the days after the leap second one second lower: a leap
        // second the file does not have, or the table is not the file's.
        {"no leap second in the file", with(at, 41, "  -0.4087023"),
         "UT1-UTC jumps by about a second"},
        {"garbage", with(at, 0, "<html>"), "not an EOP C04 line"},
        {"fields missing", with(at, 50, std::string(base[at].size() - 50, ' ')),
         "not an EOP C04 line"},
        {"date and MJD disagree", with(at, 14, "57755"), "not an EOP C04 line"},
    };
    for (const Case &c : cases) {
        const std::string p = write(f / "c04.txt", joined(c.lines));
        EXPECT_EQ(open_with(nullptr, p.c_str(), msg), VELKAR_ALMANAC_E_FORMAT) << c.what;
        EXPECT_NE(msg.find(p + ":" + std::to_string(at + 1) + ": " + c.expect), std::string::npos)
            << c.what << "\n"
            << msg;
    }
    std::vector<std::string> gap = base;
    gap.erase(gap.begin() + static_cast<long>(at));
    const std::string p = write(f / "gap.txt", joined(gap));
    EXPECT_EQ(open_with(nullptr, p.c_str(), msg), VELKAR_ALMANAC_E_FORMAT);
    EXPECT_NE(
        msg.find(p + ":" + std::to_string(at + 1) + ": days missing: MJD 57755 follows MJD 57753"),
        std::string::npos)
        << msg;

    // The file is read a piece of lines at a time: a line of three
    // megabytes (trailing blanks) outgrows the buffer, a last line may
    // lack its newline, and the lines after keep their numbers.
    std::vector<std::string> padded = base;
    padded[at] += std::string(3 << 20, ' ');
    std::string text = joined(padded);
    text.pop_back();
    const std::string long_line = write(f / "long.txt", text);
    auto ut1_at = [](const std::string &eop, double mjd) {
        velkar_almanac *a = nullptr;
        char m[600];
        double dut1 = NAN, px, py;
        int source;
        if (velkar_almanac_open(nullptr, eop.c_str(), &a, m, sizeof m) == 0)
            velkar_almanac_eop(a, mjd, &dut1, &px, &py, &source);
        velkar_almanac_close(a);
        return dut1;
    };
    EXPECT_EQ(ut1_at(long_line, 57754.0), ut1_at(sound, 57754.0));
    EXPECT_EQ(ut1_at(long_line, 57758.0), ut1_at(sound, 57758.0));  // the unterminated last day
    padded[at + 2] = "<html>";
    const std::string faulty = write(f / "long_fault.txt", joined(padded));
    EXPECT_EQ(open_with(nullptr, faulty.c_str(), msg), VELKAR_ALMANAC_E_FORMAT);
    EXPECT_NE(msg.find(faulty + ":" + std::to_string(at + 3) + ": not an EOP C04 line"),
              std::string::npos)
        << msg;
}

}  // namespace
