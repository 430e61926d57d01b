// Many threads at once: the places of stars and planets, the horizon, the
// Earth state, the Earth's tilt and the ephemeris functions called from 8
// threads with different dates and objects, each thread in its own order,
// give every result and status bit for bit as one thread alone does, under
// either model choice; and a change of the process-wide settings made by
// one thread is seen by the next call of another.
// Built with ThreadSanitizer this is also the check that no two threads
// share a mutable variable.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "bundled_ephemeris.h"
#include "places_support.h"

namespace {

const double D0 = 2451545.0;
const site_info SITE = {-30.24, -70.74, 2200.0, 10.0, 780.0};

// One call: which function, the date, the object.
struct Task {
    int kind;
    double tjd;
    int object;
};

constexpr int KINDS = 17;

std::vector<cat_entry> stars() {
    std::vector<cat_entry> s(12);
    for (int i = 0; i < 12; ++i)
        make_cat_entry("TST", "star", i, 2.0 * i + 0.3, -80.0 + 14.0 * i, 0.5 * i - 3.0,
                       10.0 - 2.0 * i, i % 4 == 0 ? 0.0 : 0.01 * i, 3.0 * i - 20.0, &s[i]);
    return s;
}

// The outputs and status of one task, as raw doubles.
std::vector<double> run(const Task &t, const std::vector<cat_entry> &cat) {
    body earth{}, obj{};
    earth.number = 3;
    obj.number = static_cast<short>(1 + t.object % 11);
    const cat_entry &st = cat[t.object % cat.size()];
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    double v[6] = {0, 0, 0, 0, 0, 0};
    short s = -1;
    switch (t.kind) {
        case 0:
            s = app_star(t.tjd, &earth, &st, &a, &b);
            break;
        case 1:
            s = virtual_star(t.tjd, &earth, &st, &a, &b);
            break;
        case 2:
            s = astro_star(t.tjd, &earth, &st, &a, &b);
            break;
        case 3:
            s = topo_star(t.tjd, &earth, 69.0, &st, &SITE, &a, &b);
            break;
        case 4:
            s = local_star(t.tjd, &earth, 69.0, &st, &SITE, &a, &b);
            break;
        case 5:
            s = app_planet(t.tjd, &obj, &earth, &a, &b, &c);
            break;
        case 6:
            s = virtual_planet(t.tjd, &obj, &earth, &a, &b, &c);
            break;
        case 7:
            s = astro_planet(t.tjd, &obj, &earth, &a, &b, &c);
            break;
        case 8:
            s = topo_planet(t.tjd, &obj, &earth, 69.0, &SITE, &a, &b, &c);
            break;
        case 9:
            s = local_planet(t.tjd, &obj, &earth, 69.0, &SITE, &a, &b, &c);
            break;
        case 10:
            equ2hor(t.tjd, 69.0, 0.1, -0.2, &SITE, st.ra, st.dec, 1, &a, &b, &c, &d);
            break;
        case 11:
            s = solarsystem(t.tjd, obj.number, static_cast<short>(t.object & 1), v, v + 3);
            break;
        case 12: {
            double tdb = 0, pb[3] = {0, 0, 0}, vb[3] = {0, 0, 0}, ph[3] = {0, 0, 0};
            s = get_earth(t.tjd, &earth, &tdb, pb, vb, ph, v);
            a = tdb, b = pb[0], c = vb[1], d = ph[2];
            break;
        }
        case 13: {
            // At the TDB date the places use, so that the one-date cache of
            // the series gives the same numbers whatever came before.
            double tt, dt;
            tdb2tdt(t.tjd, &tt, &dt);
            earthtilt(t.tjd + dt / 86400.0, &a, &b, &c, &d, &e);
            break;
        }
        case 14: {
            int err = 0;
            jplint(t.tjd, 14, 0, v, &err);
            s = static_cast<short>(err);
            break;
        }
        case 15:
            s = mean_star(t.tjd, &earth, st.ra, st.dec, &a, &b);
            break;
        default: {
            double r[3][3];
            velkar_bpn_2006(t.tjd, r);
            a = velkar_gast_2006(t.tjd - 69.0 / 86400.0, t.tjd);
            b = r[0][1], c = r[1][2], d = r[2][0], e = r[2][2];
            break;
        }
    }
    return {static_cast<double>(s), a, b, c, d, e, v[0], v[1], v[2], v[3], v[4], v[5]};
}

bool same_bits(const std::vector<double> &x, const std::vector<double> &y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// The model choice and the modern celestial-pole offsets in force for the
// life of an object, the defaults restored after.
struct Settings {
    Settings(int model, double dx, double dy) {
        velkar_set_model(model);
        velkar_cel_pole_2006(dx, dy);
    }
    ~Settings() {
        velkar_set_model(VELKAR_MODEL_IAU1980);
        velkar_cel_pole_2006(0.0, 0.0);
    }
};

void eight_threads_give_the_serial_results() {
    const std::vector<cat_entry> cat = stars();
    // Dates a few days apart (and some repeated exactly, so that the
    // caches answer), every kind of call on each, a date outside the image
    // among them.
    std::vector<Task> tasks;
    for (int k = 0; k < 40; ++k) {
        const double tjd = D0 + 3.7 * (k % 17) - 30.0 + (k == 39 ? 1e6 : 0.0);
        for (int kind = 0; kind < KINDS; ++kind) tasks.push_back({kind, tjd, k + kind});
    }
    std::vector<std::vector<double>> serial;
    for (const Task &t : tasks) serial.push_back(run(t, cat));

    constexpr int THREADS = 8;
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int w = 0; w < THREADS; ++w)
        pool.emplace_back([&, w] {
            while (!go.load()) std::this_thread::yield();
            // Each thread walks the tasks in its own order: a stride that
            // is prime to the number of tasks, from its own start.
            const size_t n = tasks.size(), stride = 2 * static_cast<size_t>(w) + 1;
            for (int rep = 0; rep < 3; ++rep)
                for (size_t i = 0; i < n; ++i) {
                    const size_t k = (w * 97 + i * stride * 7) % n;
                    if (!same_bits(run(tasks[k], cat), serial[k])) mismatches.fetch_add(1);
                }
        });
    go.store(true);
    for (auto &t : pool) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Threads, EightThreadsGiveTheSerialResults) {
    if (!velkar::test::use_de405(D0)) GTEST_SKIP() << "bundled DE405 not available";
    eight_threads_give_the_serial_results();
}

TEST(Threads, EightThreadsGiveTheSerialResultsUnderTheModernModels) {
    if (!velkar::test::use_de405(D0)) GTEST_SKIP() << "bundled DE405 not available";
    {
        const Settings modern(VELKAR_MODEL_IAU2006, 0.0, 0.0);
        eight_threads_give_the_serial_results();
    }
    {
        const Settings modern(VELKAR_MODEL_IAU2006, 0.0003, -0.0002);
        eight_threads_give_the_serial_results();
    }
}

// One thread keeps the angles of a date; another changes the model or the
// modern offsets; the first thread's next call at that very date answers
// with the new settings, as a thread that never kept anything does.
TEST(Threads, ASettingChangedByOneThreadIsSeenByTheNextCallOfAnother) {
    if (!velkar::test::use_de405(D0)) GTEST_SKIP() << "bundled DE405 not available";
    const std::vector<cat_entry> cat = stars();
    const double tjd = D0 + 11.25;
    const int kinds[] = {0, 3, 5, 8, 10, 16};
    auto results = [&] {
        std::vector<std::vector<double>> r;
        for (int kind : kinds) r.push_back(run({kind, tjd, 5}, cat));
        return r;
    };
    auto fresh = [&] {
        std::vector<std::vector<double>> r;
        std::thread t([&] { r = results(); });
        t.join();
        return r;
    };
    auto same_all = [](const std::vector<std::vector<double>> &x,
                       const std::vector<std::vector<double>> &y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!same_bits(x[i], y[i])) return false;
        return true;
    };
    const Settings reset(VELKAR_MODEL_IAU1980, 0.0, 0.0);
    const auto classic = fresh();
    velkar_set_model(VELKAR_MODEL_IAU2006);
    const auto modern = fresh();
    velkar_cel_pole_2006(0.0004, 0.0001);
    const auto offset = fresh();
    velkar_set_model(VELKAR_MODEL_IAU1980);
    velkar_cel_pole_2006(0.0, 0.0);
    ASSERT_FALSE(same_all(classic, modern));
    ASSERT_FALSE(same_all(modern, offset));

    // The steps: which setting the other thread makes, and what the
    // keeping thread must then see.
    std::atomic<int> step{0};
    constexpr int STEPS = 5;
    std::vector<std::vector<double>> seen[STEPS];
    std::thread keeper([&] {
        for (int k = 0; k < STEPS; ++k) {
            while (step.load() != 2 * k + 1) std::this_thread::yield();
            seen[k] = results();
            step.store(2 * k + 2);
        }
    });
    const struct {
        int model;
        double dx, dy;
    } steps[STEPS] = {{VELKAR_MODEL_IAU1980, 0.0, 0.0},
                      {VELKAR_MODEL_IAU2006, 0.0, 0.0},
                      {VELKAR_MODEL_IAU2006, 0.0004, 0.0001},
                      {VELKAR_MODEL_IAU2006, 0.0, 0.0},
                      {VELKAR_MODEL_IAU1980, 0.0, 0.0}};
    for (int k = 0; k < STEPS; ++k) {
        velkar_set_model(steps[k].model);
        velkar_cel_pole_2006(steps[k].dx, steps[k].dy);
        step.store(2 * k + 1);
        while (step.load() != 2 * k + 2) std::this_thread::yield();
    }
    keeper.join();
    EXPECT_TRUE(same_all(seen[0], classic));
    EXPECT_TRUE(same_all(seen[1], modern));
    EXPECT_TRUE(same_all(seen[2], offset));
    EXPECT_TRUE(same_all(seen[3], modern));
    EXPECT_TRUE(same_all(seen[4], classic));
}

// The batch functions, each starting helpers of its own, called from 8
// threads at once with different dates.
void batches_from_eight_threads_give_the_serial_results() {
    const size_t stars = 6000, dates = 1200;
    std::vector<double> ra(stars), dec(stars), plx(stars), tjd(dates);
    for (size_t k = 0; k < stars; ++k) {
        ra[k] = std::fmod(0.0137 * k, 24.0);
        dec[k] = std::fmod(0.071 * k, 180.0) - 90.0;
        plx[k] = (k % 3) * 0.05;
    }
    for (size_t k = 0; k < dates; ++k) tjd[k] = D0 - 20.0 + 0.03 * k;
    body earth{}, moon{};
    earth.number = 3;
    moon.number = 11;
    constexpr int THREADS = 8;
    struct Out {
        std::vector<double> ra, dec, pra, pdec, pdis;
        std::vector<short> st, pst;
        short r = -1, pr = -1;
    };
    auto run_batch = [&](int w, Out &o) {
        o.ra.assign(stars, 0.0);
        o.dec.assign(stars, 0.0);
        o.st.assign(stars, -1);
        o.pra.assign(dates, 0.0);
        o.pdec.assign(dates, 0.0);
        o.pdis.assign(dates, 0.0);
        o.pst.assign(dates, -1);
        o.r = velkar_star_places(w % 5, D0 + 1.3 * w, &earth, 69.0, &SITE, stars, ra.data(),
                                 dec.data(), nullptr, nullptr, plx.data(), nullptr, o.ra.data(),
                                 o.dec.data(), o.st.data(), 3);
        o.pr = velkar_planet_places(w % 5, dates, tjd.data(), &moon, &earth, 69.0, &SITE,
                                    o.pra.data(), o.pdec.data(), o.pdis.data(), o.pst.data(), 3);
    };
    Out serial[THREADS], parallel[THREADS];
    for (int w = 0; w < THREADS; ++w) run_batch(w, serial[w]);
    std::vector<std::thread> pool;
    for (int w = 0; w < THREADS; ++w) pool.emplace_back([&, w] { run_batch(w, parallel[w]); });
    for (auto &t : pool) t.join();
    for (int w = 0; w < THREADS; ++w) {
        const Out &a = serial[w], &b = parallel[w];
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.pr, b.pr);
        EXPECT_TRUE(same_bits(a.ra, b.ra) && same_bits(a.dec, b.dec) && a.st == b.st) << w;
        EXPECT_TRUE(same_bits(a.pra, b.pra) && same_bits(a.pdec, b.pdec) &&
                    same_bits(a.pdis, b.pdis) && a.pst == b.pst)
            << w;
    }
}

// Planet batches whose rows carry their own celestial-pole offsets, from
// six threads at once (each call on three threads), while another thread
// keeps changing the offsets in force: every row is the serial one, and
// the offsets in force are the last ones set.
void planet_rows_from_six_threads_give_the_serial_results() {
    const size_t dates = 900;
    std::vector<double> tjd(dates), dx(dates), dy(dates);
    for (size_t k = 0; k < dates; ++k) {
        tjd[k] = D0 - 10.0 + k / 24.0;
        dx[k] = 2e-4 * std::sin(0.02 * double(k));
        dy[k] = -1e-4 * std::cos(0.03 * double(k));
    }
    body earth{}, mars{};
    earth.number = 3;
    mars.number = 4;
    constexpr int THREADS = 6;
    struct Out {
        std::vector<double> ra, dec, dis;
        std::vector<short> st;
        short r = -1;
    };
    auto run_batch = [&](int w, Out &o) {
        o.ra.assign(dates, 0.0);
        o.dec.assign(dates, 0.0);
        o.dis.assign(dates, 0.0);
        o.st.assign(dates, -1);
        // Apparent (four dates at once) and topocentric (date by date).
        o.r = velkar_planet_places_rows(w % 2 == 0 ? VELKAR_APPARENT : VELKAR_TOPOCENTRIC,
                                        dates - w, tjd.data() + w, &mars, &earth, 69.0, nullptr,
                                        dx.data() + w, dy.data() + w, &SITE, o.ra.data(),
                                        o.dec.data(), o.dis.data(), o.st.data(), 3);
    };
    Out serial[THREADS], parallel[THREADS];
    for (int w = 0; w < THREADS; ++w) run_batch(w, serial[w]);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) velkar_cel_pole_2006(1e-4 * (i % 7), -1e-4 * (i % 5));
        velkar_cel_pole_2006(0.0003, -0.0002);
    });
    std::vector<std::thread> pool;
    for (int w = 0; w < THREADS; ++w) pool.emplace_back([&, w] { run_batch(w, parallel[w]); });
    for (auto &t : pool) t.join();
    stop.store(true);
    changer.join();
    for (int w = 0; w < THREADS; ++w) {
        const Out &a = serial[w], &b = parallel[w];
        EXPECT_EQ(a.r, 0);
        EXPECT_EQ(b.r, 0);
        EXPECT_TRUE(same_bits(a.ra, b.ra) && same_bits(a.dec, b.dec) && same_bits(a.dis, b.dis) &&
                    a.st == b.st)
            << w;
    }
    // The offsets in force are the changer's last ones.
    double r[3][3], ref[3][3];
    velkar_bpn_2006(D0, r);
    velkar_cel_pole_2006(0.0003, -0.0002);
    velkar_bpn_2006(D0, ref);
    EXPECT_EQ(std::memcmp(r, ref, sizeof r), 0);
}

TEST(Threads, PlanetRowsWithTheirOwnOffsetsFromSixThreadsGiveTheSerialResults) {
    if (!velkar::test::use_de405(D0)) GTEST_SKIP() << "bundled DE405 not available";
    const Settings modern(VELKAR_MODEL_IAU2006, 0.0, 0.0);
    planet_rows_from_six_threads_give_the_serial_results();
}

TEST(Threads, BatchesFromEightThreadsGiveTheSerialResults) {
    if (!velkar::test::use_de405(D0)) GTEST_SKIP() << "bundled DE405 not available";
    batches_from_eight_threads_give_the_serial_results();
    const Settings modern(VELKAR_MODEL_IAU2006, 0.0003, -0.0002);
    batches_from_eight_threads_give_the_serial_results();
}

}  // namespace
