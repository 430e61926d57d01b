// How far along the light path the batch places of each kind go.
// Internal to the library.
#ifndef VELKAR_BATCH_REACH_H
#define VELKAR_BATCH_REACH_H

#include "places/place_path.h"
#include "velkar.h"

namespace velkar_batch {

// The reach of place (VELKAR_APPARENT .. VELKAR_LOCAL): a topocentric place
// goes as far as the apparent one and a local place as far as the virtual
// one, from the observer at the site.
inline velkar_places::Reach reach_of_place(int place) {
    switch (place) {
        case VELKAR_APPARENT:
        case VELKAR_TOPOCENTRIC:
            return velkar_places::APPARENT;
        case VELKAR_ASTROMETRIC:
            return velkar_places::ASTROMETRIC;
        default:
            return velkar_places::VIRTUAL;
    }
}

}  // namespace velkar_batch

#endif
