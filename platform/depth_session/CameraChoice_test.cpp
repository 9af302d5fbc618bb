#include "platform/depth_session/CameraChoice.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace platform::depth {
namespace {

TEST(CameraChoice, ParsesTheSimulatedCameraWithOrWithoutASceneFile) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> scene;
    };
    const Case cases[] = {
        {"simulated", std::nullopt},
        {"simulated:room.json", "room.json"},
        {"simulated:/tmp/a b/scène:2.json", "/tmp/a b/scène:2.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CameraChoice choice = CameraChoice::parse(c.text);
        EXPECT_TRUE(choice.isSimulated());
        EXPECT_EQ(choice.scene, c.scene);
        EXPECT_EQ(choice.text(), c.text);
    }
}

TEST(CameraChoice, RefusesOtherTextsWithAMessage) {
    for (const char* text :
         {"", "lidar", "Simulated", "simulated:", "simulated/x.json", " simulated"}) {
        SCOPED_TRACE(text);
        try {
            CameraChoice::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown camera “") + text +
                                                 "”. Use simulated or simulated:SCENE.json.");
        }
    }
}

} // namespace
} // namespace platform::depth
