#pragma once
// What the scene recording hands to the modern lighting callbacks: the frame's camera, fog,
// lights and the shared scene geometry.

#include "client/render/scene_pass_helpers.h"
#include "client/render/static_scene_geometry.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace native
{

class GroundHeightSource;

struct SceneLightingInputs
{
    Matrix4 view{};
    Matrix4 projection{};
    float nearPlane = 0;
    float farPlane = 0;
    float fogStart = 0;
    float fogEnd = 0;
    std::uint8_t fogEnabled = 0;
    std::array<float, 3> fogColour{};                  // red, green, blue, 0..1
    const GroundHeightSource* groundHeights = nullptr; // none while not ready
    std::uint8_t outdoorFeature = 0;
    std::uint8_t noOriginalSky = 0;
    std::uint8_t indoor = 0;       // a dungeon: no sky and no sun of its own
    std::uint8_t waterPresent = 0; // the world's water sheet lies at waterHeight
    float waterHeight = 0;
    double animationSeconds = 0;
    std::vector<UiSceneLight> lights;
    std::int32_t shadowIndex = -1;
    std::shared_ptr<const OpaqueStaticMesh> sceneGeometry;
};

} // namespace native
