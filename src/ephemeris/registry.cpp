// The registered ephemeris image and its generation counter.
#include "ephemeris/registry.h"

namespace velkar::ephemeris {

const JPLEphemType *REGISTERED_IMAGE = nullptr;
std::atomic<unsigned long> IMAGE_GENERATION{0};

void register_image(const JPLEphemType *image) {
    __atomic_store_n(&REGISTERED_IMAGE, image, __ATOMIC_RELEASE);
    IMAGE_GENERATION.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace velkar::ephemeris
