// SHA-1 (FIPS 180-4), for the integrity hash a leap-seconds.list file
// carries.  Not for anything that needs a secure hash: SHA-1 is broken for
// that, but it is what the file's publisher chose to detect damage.
#ifndef VELKAR_HOST_SHA1_H
#define VELKAR_HOST_SHA1_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace velkar {
namespace host {

// The SHA-1 digest of the n bytes at data, as its five 32-bit words
// (H0..H4 of the standard; the digest's bytes are their big-endian forms).
std::array<uint32_t, 5> sha1(const void *data, size_t n);

}  // namespace host
}  // namespace velkar

#endif  // VELKAR_HOST_SHA1_H
