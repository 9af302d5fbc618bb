#pragma once

#include "VantrelKit/Models/HouseDocument.h"

namespace vantrel {

// Operations on one room of a house. Both leave their inputs unchanged and
// return a new document.

// One room as a house of its own: the room, its items and the house mesh
// cropped to the room's bounds; no video, native structure or positioning
// map. Throws HouseError "Choose a room to export." for an unknown room. The
// result is not validated (its parts come from a valid house).
HouseDocument exportingRoom(const HouseDocument& house, const platform::Uuid& roomID);

// The house with one room replaced by a re-recording of it (a document with
// exactly one room): the room keeps its id, name and place, its items are
// replaced, and the mesh inside the room's bounds comes from the re-recording.
// Throws HouseError "A replacement must contain exactly one room.", "No
// geometry was found for the replacement room." or a validation message.
HouseDocument replacingRoom(const HouseDocument& house, const platform::Uuid& roomID,
                            const HouseDocument& replacement);

} // namespace vantrel
