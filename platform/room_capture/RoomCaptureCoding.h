#pragma once

#include "platform/base/Bytes.h"
#include "platform/room_capture/RoomCapture.h"

// Our own compact encoding of captured rooms and merged structures, which
// the house keeps as opaque bytes beside its own records.
//
// Little-endian: the magic "OXRC" (room) or "OXRS" (structure), the format
// version (u32, 1), the room's identifier (16 bytes) or the structure's room
// count (u32) and identifiers, then the six lists in the order objects,
// walls, doors, windows, openings, floors, each a count (u32) and its
// elements: identifier (16), for objects the category (u8), the confidence
// (u8), the dimensions (3 × f32) and the transform (16 × f32, column-major);
// last the CRC-32 of everything before it (u32).
namespace platform::roomcapture {

Bytes encode(const CapturedRoom& room);
Bytes encode(const CapturedStructure& structure);

// Throw PlatformError ("The captured room cannot be read: …", "The merged
// rooms cannot be read: …") for bytes that are not exactly what encode()
// writes for some room or structure with finite, non-negative sizes and
// rigid transforms.
CapturedRoom decodeRoom(ByteView bytes);
CapturedStructure decodeStructure(ByteView bytes);

} // namespace platform::roomcapture
