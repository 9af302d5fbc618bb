// libFuzzer target for scene files. Besides staying in bounds (ASan) it
// checks that a file either fails with DecodeError or gives a scene whose
// snapshots are well formed: one mesh per shape, a surface coordinate per
// position and every face index in range.

#include "platform/depth_session/simulated/Scene.h"
#include "platform/json/JsonReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::depth::sim;
    Scene scene;
    try {
        scene = Scene::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::json::DecodeError&) {
        return 0;
    }
    require(!scene.shapes.empty() && !scene.camera.keys.empty());
    for (const double time : {0.0, 0.5, scene.camera.duration() + 1}) {
        const SceneSnapshot s = snapshot(scene, time);
        require(s.meshes.size() == scene.shapes.size());
        for (const SnapshotMesh& mesh : s.meshes) {
            require(mesh.positions.size() == mesh.surfaceCoordinates.size());
            for (const auto& face : mesh.faces)
                for (const std::uint32_t index : face)
                    require(index < mesh.positions.size());
        }
        scene.camera.poseAt(time);
    }
    return 0;
}
