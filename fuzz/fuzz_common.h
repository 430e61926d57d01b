// Shared part of the loader's fuzz targets: the input is written to a
// file, opened, described, an image is built at a few dates and the whole
// file is checked.  Any
// crash, hang, leak or sanitizer report is a finding; refusals are fine.
#ifndef VELKAR_FUZZ_COMMON_H
#define VELKAR_FUZZ_COMMON_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "velkar_ephem.h"

inline std::string fuzz_dir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/velkar_fuzz_XXXXXX";
        const char *d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        dir = d;
        std::atexit([] {
            for (const char *f :
                 {"/de.bin", "/de.bsp", "/header.405", "/ascp0000.405", "/damaged.bin"})
                std::remove((dir + f).c_str());
            ::rmdir(dir.c_str());
        });
    }
    return dir;
}

inline void fuzz_write(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// The input as an SPK file: with the DAF ID word put in front when it
// does not begin with one, so that the fuzzer spends its time in the SPK
// readers.
inline std::vector<uint8_t> fuzz_daf(const uint8_t *data, size_t size) {
    std::vector<uint8_t> b(data, data + size);
    if (b.size() < 8 || std::memcmp(b.data(), "DAF/", 4) != 0) {
        const char id[] = "DAF/SPK ";
        b.insert(b.begin(), id, id + 8);
    }
    return b;
}

inline void fuzz_exercise(const std::string &path) {
    static JPLEphemType *image = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    velkar_ephem *e = nullptr;
    char msg[256];
    if (velkar_ephem_open(path.c_str(), &e, msg, sizeof msg) != 0) {
        if (e) std::abort();  // a refusal must not hand out an object
        return;
    }
    velkar_ephem_info info;
    velkar_ephem_get_info(e, &info);
    const double dates[3] = {info.start_jd, 0.5 * (info.start_jd + info.end_jd), info.end_jd};
    for (double jd : dates)
        if (velkar_ephem_build_image(e, jd, image, msg, sizeof msg) == 0) {
            // A built image must be one the evaluator can serve.
            if (!(image->startJD <= jd && jd <= image->endJD)) std::abort();
            setJPLPtr(image);
            double pv[6];
            int err;
            jplint(jd, 3, 12, pv, &err);
            if (err) std::abort();
            setJPLPtr(nullptr);
        }
    double rec[64];
    velkar_ephem_read_record(e, 0, rec, 64, msg, sizeof msg);
    // The whole-file check: it must finish, and its result must agree with
    // itself whatever the file holds.  (An SPK's few segments can announce
    // millions of records; such spans are left out, to keep each input
    // quick.)
    velkar_ephem_check_result r;
    if (info.num_records <= 100000 &&
        velkar_ephem_check(e, &r, nullptr, nullptr, nullptr, msg, sizeof msg) == 0) {
        if (r.sound != (r.faults == 0)) std::abort();
        if (r.num_worst > r.faults || r.num_worst > VELKAR_EPHEM_CHECK_WORST) std::abort();
        if (r.records != info.num_records) std::abort();
        char d[512];
        for (int i = 0; i < r.num_worst; ++i)
            velkar_ephem_describe_fault(e, &r.worst[i], d, sizeof d);
    }
    velkar_ephem_close(e);
}

#endif
