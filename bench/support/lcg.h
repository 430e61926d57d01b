// The fixed pseudo-random sequence the benchmarks and the output
// fingerprint draw their star fields from: a linear congruential generator
// giving uniform values in [0, 1) with 24 bits.
#pragma once

namespace velkar_bench {

class Lcg {
   public:
    explicit Lcg(unsigned seed) : s_(seed) {}
    double operator()() {
        s_ = s_ * 1103515245u + 12345u;
        return ((s_ >> 8) & 0xFFFFFF) / double(0x1000000);
    }

   private:
    unsigned s_;
};

}  // namespace velkar_bench
