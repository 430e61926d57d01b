// velkar batch under the inputs users and Gaia's archive hand it: every
// line-ending form, quoted line ends, rows over the length limit, ECSV
// headers, missing values, gzip (whole and truncated), several files, the
// output file replaced only on success, the row order whatever the
// threads, and rows at a site as `velkar star` gives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using velkar::test::CliRun;
using velkar::test::read_all;

const std::string DATE = " --date 2025-01-01 ";

std::string tmp(const std::string &tag) {
    return "/tmp/velkar_batch_" + std::to_string(getpid()) + "_" + tag;
}

CliRun velkar(const std::string &args) {
    return velkar::test::run_program(
        "env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS ", args, tmp("run"));
}

std::string write(const std::string &tag, const std::string &text) {
    const std::string p = tmp(tag);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

// The warnings of a run, without the one about the age of the bundled
// Earth orientation data.
std::string warnings(const std::string &err) {
    std::string out;
    for (const std::string &l : lines(err))
        if (l.find("Earth orientation data") == std::string::npos) out += l + "\n";
    return out;
}

TEST(BatchInput, EveryLineEndingGivesTheSameRows) {
    const CliRun lf =
        velkar("batch -" + DATE + "< " + write("lf", "ra,dec,name\n10,20,a\n30,40,b\n"));
    ASSERT_EQ(lf.status, 0) << lf.err;
    ASSERT_EQ(lines(lf.out).size(), 3u);
    const char *const forms[] = {
        "ra,dec,name\r\n10,20,a\r\n30,40,b\r\n",  // CRLF
        "ra,dec,name\r10,20,a\r30,40,b\r",        // CR alone
        "ra,dec,name\n10,20,a\n30,40,b",          // no line end on the last row
        "ra,dec,name\r\n10,20,a\r30,40,b",        // mixed
    };
    for (const char *f : forms) {
        const CliRun r = velkar("batch -" + DATE + "< " + write("form", f));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, lf.out) << f;
    }
}

TEST(BatchInput, QuotedFieldsAreOneRow) {
    // A name with a quoted line end, comma and quote is one row, carried
    // to the output quoted; a quoted line end in ra is one bad row, named
    // by the line it starts on, and the next row keeps its line number.
    const std::string in =
        write("quoted", "name,ra,dec\n\"a\nb, \"\"c\"\"\",10,20\nB,\"7\n\",8\nC,30,40\n");
    const CliRun r = velkar("batch --on-error mark" + DATE + in);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("name,ra_hours,dec_degrees,model,error\n\"a\nb, \"\"c\"\"\",0.", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find(",iau2006,\nB,,,,\"line 4, column 'ra': '7\n' is not a number\"\nC,"),
              std::string::npos)
        << r.out;
    // An unclosed quote at the end is one bad row too.
    const CliRun open = velkar("batch --on-error mark" + DATE +
                               write("open", "name,ra,dec\nA,10,20\n\"B,30,40\nC,1,2\n"));
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(lines(open.out).size(), 3u) << open.out;
    EXPECT_NE(open.out.find("line 3: a quoted field is not closed"), std::string::npos) << open.out;
}

TEST(BatchInput, RowsOverTheLengthLimit) {
    std::string big = "name,ra,dec\nA,10,20\nB,";
    big.append(3u << 20, '1');  // 3 MiB: over the default limit of 1 MiB
    big += ",5\nC,30,40\n";
    const std::string in = write("long", big);
    const CliRun stop = velkar("batch" + DATE + in);
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.err.find("line 3: longer than 1048576 bytes (--max-line-bytes)"),
              std::string::npos)
        << stop.err;
    // An endless line on standard input is refused at the limit, not read
    // to its end (the timeout only guards against a hang).
    const CliRun endless = velkar::test::run_program(
        "(echo name,ra,dec; yes 1 | tr -d '\\n') | timeout 120 env -u VELKAR_EPHEMERIS -u "
        "VELKAR_EOP -u VELKAR_LEAP_SECONDS ",
        "batch -" + DATE, tmp("endless"));
    EXPECT_EQ(endless.status, 1) << endless.err;
    EXPECT_NE(endless.err.find("standard input: line 2: longer than 1048576 bytes"),
              std::string::npos)
        << endless.err;
    // skip and mark count the row once and go on to the next.
    const CliRun skip = velkar("batch --on-error skip" + DATE + in);
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(lines(skip.out).size(), 3u) << skip.out;
    EXPECT_NE(skip.err.find("1 malformed row(s) left out"), std::string::npos) << skip.err;
    const CliRun mark = velkar("batch --on-error mark" + DATE + in);
    EXPECT_EQ(mark.status, 0) << mark.err;
    const std::vector<std::string> rows = lines(mark.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], ",,,,line 3: longer than 1048576 bytes (--max-line-bytes)");
    EXPECT_EQ(rows[3].rfind("C,", 0), 0u);
    // A limit of our own, for a row inside a block and for the header.
    const CliRun small = velkar("batch --on-error mark --max-line-bytes 12" + DATE +
                                write("small", "name,ra,dec\nA,10,20\nB,10.000001,20\n"));
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_NE(small.out.find(",,,,line 3: longer than 12 bytes"), std::string::npos) << small.out;
    const CliRun header = velkar("batch --max-line-bytes 5" + DATE + in);
    EXPECT_EQ(header.status, 1);
    EXPECT_NE(header.err.find("line 1: longer than 5 bytes"), std::string::npos) << header.err;
}

TEST(BatchInput, BadOptionsAreUsageErrors) {
    const std::string in = write("opt", "ra,dec\n1,2\n");
    const char *const bad[] = {"--epoch nan", "--epoch inf", "--threads -1", "--max-line-bytes 0"};
    for (const char *b : bad) {
        const CliRun r = velkar(std::string("batch ") + b + DATE + in);
        EXPECT_EQ(r.status, 2) << b << "\n" << r.err;
        EXPECT_EQ(r.out, "") << b;
    }
}

// A place that comes out as no number is a bad row, not a success.
TEST(BatchInput, NonFinitePlaceIsARowError) {
    const std::string in = write("nan",
                                 "name,ra,dec,pmra,radial_velocity\nA,10,20,1e200,1e300\n"
                                 "B,10,20,0,0\n");
    const CliRun stop = velkar("batch" + DATE + in);
    EXPECT_EQ(stop.status, 1) << stop.out;
    EXPECT_NE(stop.err.find("line 2"), std::string::npos) << stop.err;
    const CliRun mark = velkar("batch --on-error mark" + DATE + in);
    EXPECT_EQ(mark.status, 0) << mark.err;
    EXPECT_EQ(mark.out.find("nan"), std::string::npos) << mark.out;
    EXPECT_NE(mark.out.find("\nA,,,,"), std::string::npos) << mark.out;
    EXPECT_NE(mark.out.find("line 2"), std::string::npos) << mark.out;
}

// Gaia's ECSV file: its '#' lines (quotes and all) passed over, null,
// empty and NaN as missing values, a negative parallax as an unknown
// distance, a missing ra a bad row.  Each row is the star command's place
// of the same values.
TEST(BatchInput, GaiaEcsvFile) {
    const std::string in = std::string(VELKAR_SOURCE_DIR) + "/tests/data/gaia_ecsv_excerpt.csv";
    const CliRun r = velkar("batch --on-error mark" + DATE + in);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 7u) << r.out;
    EXPECT_EQ(rows[0], "source_id,ra_hours,dec_degrees,model,error");
    EXPECT_NE(warnings(r.err).find("1 row(s) with a negative parallax"), std::string::npos)
        << r.err;
    struct Star {
        size_t row;
        std::string args;
    } stars[] = {
        {1,
         "--ra 44.99615537864534 --dec 0.005615226341865997 --parallax 0.5476 --pmra -0.8839 "
         "--pmdec -2.6004"},
        {2, "--ra 45.00432028915398 --dec 0.021047763781174733"},
        {3,
         "--ra 45.00475202593087 --dec 0.019153258933778354 --parallax 0 --pmra 1.5041 "
         "--pmdec -1.5282 --rv 12.84"},
        {5, "--ra 44.98756811283926 --dec 0.04828065148884155"},
    };
    for (const Star &s : stars) {
        const CliRun one = velkar("star " + s.args + " --epoch 2016.0 --format json" + DATE);
        ASSERT_EQ(one.status, 0) << one.err;
        const auto j = nlohmann::json::parse(one.out)["objects"][0];
        char want[200];
        std::snprintf(want, sizeof want, ",%.12f,%.11f,iau2006,", j["ra_hours"].get<double>(),
                      j["dec_degrees"].get<double>());
        EXPECT_NE(rows[s.row].find(want), std::string::npos) << rows[s.row] << " vs " << want;
    }
    EXPECT_EQ(rows[6], "515396233856,,,,\"line 22, column 'ra': 'null'; a number is required\"");
}

TEST(BatchInput, GzipByContentAndSeveralFiles) {
    const std::string plain = std::string(VELKAR_SOURCE_DIR) + "/tests/data/gaia_ecsv_excerpt.csv";
    // Named .csv, but gzip inside: found by its first bytes.
    const std::string gz = tmp("gaia.csv");
    ASSERT_EQ(std::system(("gzip -c '" + plain + "' > " + gz).c_str()), 0);
    const CliRun want = velkar("batch --on-error skip" + DATE + plain);
    const CliRun got = velkar("batch --on-error skip" + DATE + gz);
    ASSERT_EQ(want.status, 0) << want.err;
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);

    // Several files in the order given, one header each, the first named
    // by their file in the warnings.
    const std::string other = write("other.csv", "source_id,dec,ra\n7,-10,300\n8,-20,310\n");
    const CliRun both = velkar("batch --on-error skip" + DATE + other + " " + gz + " " + other);
    ASSERT_EQ(both.status, 0) << both.err;
    std::vector<std::string> ids;
    for (const std::string &l : lines(both.out)) ids.push_back(l.substr(0, l.find(',')));
    const std::vector<std::string> want_ids = {
        "source_id",    "7", "8", "4295806720", "34361129088", "38655544960", "309238066432",
        "343597448960", "7", "8"};
    EXPECT_EQ(ids, want_ids);
    EXPECT_NE(both.err.find("first: " + gz + ": line 22"), std::string::npos) << both.err;
    // A later file whose identifier differs from the first's is refused.
    const CliRun mixed =
        velkar("batch" + DATE + other + " " + write("named.csv", "name,ra,dec\nA,1,2\n"));
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("identifier column"), std::string::npos) << mixed.err;

    // A truncated gzip file is refused with its name.
    const std::string cut = tmp("cut.csv.gz");
    const std::string data = read_all(gz);
    std::ofstream(cut, std::ios::binary) << data.substr(0, data.size() / 2);
    const CliRun t = velkar("batch" + DATE + cut);
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find(cut + ": the gzip data is truncated"), std::string::npos) << t.err;
    for (const std::string &p : {gz, other, cut, tmp("named.csv")}) std::remove(p.c_str());
}

// gzip as several members (as from cat a.gz b.gz, a member of one row
// after one of thousands, an empty one last) reads as one text; what
// follows a member and is not one, and damaged data, are refused.
TEST(BatchInput, GzipMembersAndDamage) {
    std::string many = "source_id,ra,dec\n";
    for (int i = 0; i < 5000; ++i)
        many += std::to_string(i) + "," + std::to_string(i % 360) + ".25,-" +
                std::to_string(i % 90) + ".5\n";
    const std::string plain = write("members.csv", many + "9999,1,2\n");
    const std::string a = write("a.csv", many), b = write("b.csv", "9999,1,2\n");
    const std::string gz = tmp("members.gz"), trail = tmp("trail.gz"), flip = tmp("flip.gz");
    ASSERT_EQ(std::system(("gzip -1 -c " + a + " > " + gz + " && gzip -9 -c " + b + " >> " + gz +
                           " && printf '' | gzip -c >> " + gz)
                              .c_str()),
              0);
    const CliRun want = velkar("batch" + DATE + plain);
    const CliRun got = velkar("batch" + DATE + gz);
    ASSERT_EQ(want.status, 0) << want.err;
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);

    std::string data = read_all(gz);
    std::ofstream(trail, std::ios::binary) << data << "not gzip\n";
    data[data.size() / 3] ^= 0x55;
    std::ofstream(flip, std::ios::binary) << data;
    for (const std::string &f : {trail, flip}) {
        const CliRun t = velkar("batch" + DATE + f);
        EXPECT_EQ(t.status, 1) << f;
        EXPECT_NE(t.err.find(f + ": bad gzip data ("), std::string::npos) << t.err;
    }
    for (const std::string &p : {plain, a, b, gz, trail, flip}) std::remove(p.c_str());
}

TEST(BatchInput, OutputFileReplacedOnlyOnSuccess) {
    const std::string dir = tmp("outdir");
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir " + dir).c_str()), 0);
    const std::string out = dir + "/places.csv";
    std::ofstream(out) << "the old file\n";
    const std::string good = write("good.csv", "name,ra,dec\nA,10,20\nB,30,40\n");
    const std::string bad = write("bad.csv", "name,ra,dec\nA,10,20\nB,x,40\n");
    const CliRun fail = velkar("batch" + DATE + bad + " --output " + out);
    EXPECT_EQ(fail.status, 1);
    EXPECT_EQ(read_all(out), "the old file\n");
    const CliRun ok = velkar("batch" + DATE + good + " --output " + out);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(read_all(out), velkar("batch" + DATE + good).out);
    // Nothing but the output is left in its directory.
    ASSERT_EQ(std::system(("ls -A " + dir + " > " + dir + ".ls").c_str()), 0);
    EXPECT_EQ(read_all(dir + ".ls"), "places.csv\n");
    std::remove((dir + ".ls").c_str());
    std::system(("rm -rf " + dir).c_str());
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

// Many blocks with bad rows among them, under each --on-error: the same
// output on one thread and on many, rows in input order.
TEST(BatchInput, SameRowsWhateverTheThreads) {
    std::string text = "name,ra,dec,pmra,pmdec,parallax\n";
    for (int i = 0; i < 60000; ++i) {
        if (i % 7919 == 11)
            text += "bad" + std::to_string(i) + ",oops,1\n";
        else
            text += std::to_string(i) + "," + std::to_string((i * 37) % 36000 / 100.0) + "," +
                    std::to_string((i % 17000) / 100.0 - 85) + ",1.5,-2.25,3.125\n";
    }
    const std::string in = write("threads.csv", text);
    for (const char *mode : {"skip", "mark"}) {
        const CliRun one = velkar(std::string("batch --threads 1 --on-error ") + mode + DATE + in);
        const CliRun many = velkar(std::string("batch --threads 7 --on-error ") + mode + DATE + in);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(one.out == many.out) << mode;
        EXPECT_EQ(warnings(one.err), warnings(many.err)) << mode;
        EXPECT_EQ(lines(one.out).size(), std::string(mode) == "mark" ? 60001u : 59993u);
    }
    std::remove(in.c_str());
}

// A large file is read ahead in chunks of 256 KiB on threads of their
// own: '#' lines and rows across the chunks' seams (a quoted line end,
// rows longer than the room kept before a chunk and one most of a chunk
// long, one over --max-line-bytes spanning whole chunks, CRLF rows) and a
// file ending exactly at a seam give the rows that reading the same bytes
// from standard input gives.
TEST(BatchInput, LargeFileReadInChunksGivesTheSameRows) {
    constexpr size_t CHUNK = size_t{1} << 18;
    // '#' lines across the first seam, one longer than the room.
    std::string text = std::string(CHUNK - 100, ' ') + "\n";
    text.insert(0, "#");
    text += "#" + std::string(9000, 'y') + "\nname,ra,dec,pmra\n";
    const auto add_rows_to = [&](size_t end) {
        for (int i = 0; text.size() + 40 < end; ++i)
            text += "s" + std::to_string(text.size()) + "," + std::to_string(i % 360) + ".25,-" +
                    std::to_string(i % 90) + ".5,1.75\n";
    };
    add_rows_to(2 * CHUNK - 10);
    text += "\"a line\nend\",10,20,0\r\n";  // across the first seam
    add_rows_to(3 * CHUNK - 3000);
    text += "\"" + std::string(6000, 'x') + "\",11,21,0\n";  // longer than the room
    add_rows_to(4 * CHUNK - 1000);
    text += "\"" + std::string(200000, 'z') + "\",12,22,0\n";  // most of a chunk, across a seam
    add_rows_to(5 * CHUNK - 100);
    text += "long," + std::string(3 * CHUNK, '7') + ",1,0\n";  // over the limit below
    add_rows_to(18 * CHUNK - 1000);
    text += "last,1,2,";
    text += std::string(18 * CHUNK - 2 - text.size(), '0') + "3\n";  // ends at a seam
    ASSERT_EQ(text.size(), 18 * CHUNK);
    const std::string in = write("chunks.csv", text);
    const std::string opts = " --on-error mark --max-line-bytes 400000" + DATE;
    const CliRun file = velkar("batch" + opts + in);
    const CliRun piped = velkar("batch -" + opts + "< " + in);
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(file.out == piped.out);
    EXPECT_NE(file.out.find("\n\"a line\nend\",0.6"), std::string::npos);
    EXPECT_NE(file.out.find(": longer than 400000 bytes (--max-line-bytes)\n"), std::string::npos);
    EXPECT_EQ(lines(file.out).back().rfind("last,0.08", 0), 0u);
    std::remove(in.c_str());
}

// A batch row at a site from `velkar star`'s JSON for the same star: the
// place (12 and 11 decimals), the horizon columns, the model.
std::string site_row(const std::string &id, const nlohmann::json &o, const std::string &model) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%s,%.12f,%.11f,%.9f,%.9f,%.9f,%.12f,%.11f,%s,%s", id.c_str(),
                  o["ra_hours"].get<double>(), o["dec_degrees"].get<double>(),
                  o["azimuth_degrees"].get<double>(), o["altitude_degrees"].get<double>(),
                  o["zenith_distance_degrees"].get<double>(), o["ra_refracted_hours"].get<double>(),
                  o["dec_refracted_degrees"].get<double>(),
                  o["above_horizon"].get<bool>() ? "true" : "false", model.c_str());
    return buf;
}

// Rows at a site, each kind of place it changes under each refraction mode
// and model: the poles, stars above and below the horizon, one near it
// (where refraction matters most), fast and near ones, a negative
// parallax; every row the same as `velkar star` places that star.
TEST(BatchInput, SiteRowsAreTheStarCommandsPlaces) {
    struct Star {
        const char *ra, *dec, *pmra, *pmdec, *parallax, *rv;
    };
    const Star stars[] = {
        {"0", "90", "0", "0", "0", "0"},
        {"180", "-90", "5", "-3", "2", "10"},
        {"101.287155333", "-16.716115861", "-546.01", "-1223.07", "379.21", "-5.5"},
        {"219.9", "-60.8356", "-3608", "686", "742", "-22.3"},
        {"284.5", "-29.3", "1", "1", "1", "0"},
        {"15", "10", "0", "0", "-0.5", "0"}};
    std::string text = "source_id,ra,dec,pmra,pmdec,parallax,radial_velocity\n";
    for (size_t k = 0; k < std::size(stars); ++k) {
        const Star &s = stars[k];
        text += std::to_string(k) + "," + s.ra + "," + s.dec + "," + s.pmra + "," + s.pmdec + "," +
                s.parallax + "," + s.rv + "\n";
    }
    const std::string in = write("site.csv", text);
    const std::string at =
        " --date 2025-01-01T00:00:00Z --site paranal --temperature -5 --pressure 740";
    struct Case {
        const char *model, *place, *refraction;
    };
    const Case cases[] = {{"iau2006", "apparent", "standard"}, {"iau2006", "apparent", "site"},
                          {"iau2006", "topocentric", "none"},  {"iau2006", "local", "site"},
                          {"iau2006", "virtual", "none"},      {"iau1980", "apparent", "standard"},
                          {"iau1980", "local", "none"},        {"iau1980", "astrometric", "site"}};
    bool below = false;
    for (const Case &c : cases) {
        const std::string opts = std::string(" --model ") + c.model + " --place " + c.place +
                                 " --refraction " + c.refraction + at;
        const CliRun batch = velkar("batch " + in + opts);
        ASSERT_EQ(batch.status, 0) << batch.err;
        const std::vector<std::string> rows = lines(batch.out);
        ASSERT_EQ(rows.size(), std::size(stars) + 1) << batch.out;
        for (size_t k = 0; k < std::size(stars); ++k) {
            const Star &s = stars[k];
            const CliRun one = velkar(std::string("star --ra ") + s.ra + " --dec " + s.dec +
                                      " --pmra " + s.pmra + " --pmdec " + s.pmdec + " --parallax " +
                                      s.parallax + " --rv " + s.rv + opts + " --format json");
            ASSERT_EQ(one.status, 0) << one.err;
            const nlohmann::json o = nlohmann::json::parse(one.out)["objects"][0];
            EXPECT_EQ(rows[k + 1], site_row(std::to_string(k), o, c.model))
                << c.model << " " << c.place << " " << c.refraction;
            below = below || !o["above_horizon"].get<bool>();
        }
    }
    EXPECT_TRUE(below);
    std::remove(in.c_str());
}

}  // namespace
