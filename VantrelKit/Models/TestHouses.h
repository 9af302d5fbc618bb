/*
 * Builds small house data from constants alone: ids, dates, poses and pixel values are fixed, so
 * no random id or clock reading can change what a test sees. sampleHouse() fills one
 * HouseDocument, taking its ids from fixedUuid(), its placements from translation() and its video
 * frames from sampleFrame(). frameAt() stands apart and gives a caller a smaller frame at a
 * position of its choice.
 */
#pragma once

// Small, valid houses for tests, fuzz seeds and benchmarks.

#include "platform/crypto/Uuid.h"
#include "VantrelKit/Models/HouseDocument.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel::testing {

// Only the last byte varies, so distinct `n` give distinct ids and the same `n` repeats its id.
// sampleHouse() already uses 1 to 5.
inline platform::Uuid fixedUuid(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(0xA0);
    bytes[15] = n;
    return platform::Uuid(bytes);
}

// Matrices are column-major: elements 12 to 14 are the position, and the rotation part stays
// identity.
inline Pose translation(float x, float y, float z) {
    Matrix4 m = identityMatrix;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return Pose(m);
}

// A camera at (x, y, z) looking along −z, for 160 × 120 pictures.
inline VideoFrame frameAt(std::int64_t ticks, float x, float y, float z, const char* tracking) {
    VideoFrame frame;
    frame.ticks = ticks;
    frame.camera = translation(x, y, z);
    frame.width = 160;
    frame.height = 120;
    frame.fx = 100;
    frame.fy = 100;
    frame.cx = 80;
    frame.cy = 60;
    frame.tracking = tracking;
    return frame;
}

inline VideoFrame sampleFrame(std::int64_t ticks) {
    VideoFrame frame;
    frame.ticks = ticks;
    // The division is between integers, so x grows by 0.1 per full 4000 ticks: 8000 gives 0.2, but
    // 7999 still gives 0.1.
    frame.camera = translation(0.1f * static_cast<float>(ticks / 4000), 1.5f, 2);
    frame.width = 1920;
    frame.height = 1440;
    frame.fx = 1400.5f;
    frame.fy = 1400.5f;
    frame.cx = 960.25f;
    frame.cy = 720.75f;
    frame.tracking = "normal";
    return frame;
}

// One room, a wall and a sofa, a square mesh patch and three video frames
// (when `withVideo`), a small positioning map and one capture note.
inline HouseDocument sampleHouse(bool withVideo = true) {
    HouseDocument d;
    d.id = fixedUuid(1);
    d.name = "Test house";
    d.createdAt = platform::dates::parseIso8601("2026-03-14T09:26:53Z").value();
    d.modifiedAt = platform::dates::parseIso8601("2026-03-15T10:00:00Z").value();

    RoomRecord room;
    room.id = fixedUuid(2);
    room.name = "Living room";
    room.nativeData = platform::Bytes{1, 2, 3, 4, 5};
    d.rooms.push_back(room);

    HouseItem wall;
    wall.id = fixedUuid(3);
    wall.roomID = room.id;
    wall.name = "North wall";
    wall.category = "Wall";
    wall.kind = ItemKind::wall;
    wall.dimensions = {4.0f, 2.5f, 0.0f};
    // Items sit at half their height (1.25 of 2.5 here, 0.425 of 0.85 for the sofa), so a box
    // centred on the pose rests on y = 0.
    wall.pose = translation(0, 1.25f, -2);
    wall.confidence = "High";
    wall.source = "roomplan";
    d.items.push_back(wall);

    HouseItem sofa;
    sofa.id = fixedUuid(4);
    sofa.roomID = room.id;
    sofa.name = "Sofa";
    sofa.category = "Sofa";
    sofa.kind = ItemKind::object;
    sofa.dimensions = {2.1f, 0.85f, 0.9f};
    sofa.pose = translation(0.5f, 0.425f, -1.2f);
    sofa.confidence = "Medium";
    sofa.source = "roomplan";
    sofa.notes = "Grey \"corner\" sofa\nwith cushions";
    d.items.push_back(sofa);

    const std::vector<std::array<float, 3>> positions{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    d.mesh.push_back(MeshPatch::pack(fixedUuid(5), positions, indices, translation(0, 0.01f, 0)));

    if (withVideo)
        for (std::int64_t ticks : {0, 4000, 8000})
            d.videoFrames.push_back(sampleFrame(ticks));

    d.worldMap = platform::Bytes{0xDE, 0xAD, 0xBE, 0xEF};
    d.notes = "Ground floor";
    d.captureNotes = {"Room 1: positioning was limited for a moment."};
    return d;
}

} // namespace vantrel::testing
