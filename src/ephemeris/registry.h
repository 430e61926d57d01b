// The registered ephemeris image and the count of its registrations.
// Internal to the library.
//
// These two atomics are the only process-wide state of the ephemeris: the
// library reads the image through the pointer and never writes it; every
// registration (of a new image, of the same one again or of none) counts
// one more generation, so that a cache filled from the image can tell
// whether the image that served it is still the one registered.
#ifndef VELKAR_EPHEMERIS_REGISTRY_H
#define VELKAR_EPHEMERIS_REGISTRY_H

#include <atomic>

#include "support/isa.h"
#include "velkar.h"

namespace velkar::ephemeris {

// The registered image, only ever read and written through the atomic
// builtins (acquire and release).  It is a plain pointer rather than a
// std::atomic so that reading it compiles to the load alone in every
// instruction-set build of the fast paths, with no library inline function
// that each build would compile a copy of (see fast_path_kernels.h).
extern const JPLEphemType *REGISTERED_IMAGE;
extern std::atomic<unsigned long> IMAGE_GENERATION;

// The image registered now (null: none).
VELKAR_ALWAYS_INLINE const JPLEphemType *registered_image() {
    return __atomic_load_n(&REGISTERED_IMAGE, __ATOMIC_ACQUIRE);
}

// Makes image (null: none) the registered one and counts the registration.
void register_image(const JPLEphemType *image);

// How many registrations there were since the library was loaded.
VELKAR_ALWAYS_INLINE unsigned long image_generation() {
    return IMAGE_GENERATION.load(std::memory_order_acquire);
}

}  // namespace velkar::ephemeris

#endif
