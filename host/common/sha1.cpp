// SHA-1 as FIPS 180-4 section 6.1 gives it: 512-bit blocks, the message
// padded with a 1 bit, zeros and its length in bits as a 64-bit
// big-endian number.
#include "sha1.h"

#include <cstring>

namespace velkar {
namespace host {

namespace {

uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

void compress(std::array<uint32_t, 5> &h, const unsigned char *block) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
               uint32_t{block[4 * t + 2]} << 8 | uint32_t{block[4 * t + 3]};
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        const uint32_t tmp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = tmp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

std::array<uint32_t, 5> sha1(const void *data, size_t n) {
    std::array<uint32_t, 5> h = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    const auto *p = static_cast<const unsigned char *>(data);
    size_t left = n;
    for (; left >= 64; left -= 64, p += 64) compress(h, p);
    // The last bytes, the 0x80 that begins the padding, and the length in
    // the last 8 bytes of the final block (a second block when they do not
    // fit after the message).
    unsigned char tail[128] = {0};
    if (left) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    const size_t blocks = left + 1 + 8 <= 64 ? 1 : 2;
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - static_cast<size_t>(i)] =
            static_cast<unsigned char>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) compress(h, tail + 64 * b);
    return h;
}

}  // namespace host
}  // namespace velkar
