#pragma once

#include "VantrelKit/Models/HouseDocument.h"

namespace vantrel {

// A synthetic two-room house for exploring the house tool without a scan:
// twelve items, two rooms, one mesh patch made of the object boxes, no video.
class DemoHouse {
public:
    // A new document on every call, with new ids and the current time.
    static HouseDocument make();
};

} // namespace vantrel
