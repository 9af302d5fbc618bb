#pragma once

#include "platform/depth_session/CameraChoice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sorvane {

// Opens the camera the tools capture with: a simulated camera filming the
// built-in scene `builtInScene` or the choice's scene file, or a camera
// replaying any capture the motion tool can import. Throws with a message
// for the person when the scene or the capture cannot be read.
std::unique_ptr<platform::depth::DepthSession>
openCamera(const platform::depth::CameraChoice& choice, std::string_view builtInScene,
           bool steppedTime, std::uint64_t seed = 1);

// What the capture screens say about the chosen camera:
// "Simulated camera · motion scene", "Simulated camera · FILE" or
// "Replayed capture · NAME".
std::string cameraDescription(const platform::depth::CameraChoice& choice,
                              std::string_view builtInScene);
// The same once the camera is open: a replaying camera names its capture as
// the library knows it ("Replayed capture · Recording · Dec 16, 00:50:04");
// any other keeps `chosen`, the description of its choice.
std::string cameraDescription(const platform::depth::DepthSession& camera, std::string chosen);

} // namespace sorvane
