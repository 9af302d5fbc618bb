#pragma once

#include "platform/photogrammetry/TextureAtlas.h"

#include <filesystem>
#include <string>

// The textured model file: a USDZ package (an uncompressed ZIP whose entries
// start on multiples of 64 bytes) holding a USD text layer, "model.usda",
// first and the atlas, "textures/atlas.png". The layer has one mesh with
// faceVarying texture coordinates "st", bound to a UsdPreviewSurface whose
// diffuse colour is the atlas (sRGB).
namespace platform::photogrammetry {

inline constexpr const char* usdLayerName = "model.usda";
inline constexpr const char* atlasEntryName = "textures/atlas.png";

// The USD text of `model` (atlas excluded).
std::string usdText(const TexturedModel& model);

// Writes the package in one atomic write: nothing appears under
// `destination` unless the whole file was written. Throws PlatformError.
void writeUsdz(const TexturedModel& model, const std::filesystem::path& destination);

// Reads back a package this engine wrote (the mesh, its texture coordinates
// and the atlas) for screens that cannot open USDZ. Refuses anything outside
// that subset, a damaged package or a missing texture with a PlatformError
// saying what is wrong.
TexturedModel readUsdz(const std::filesystem::path& file);

} // namespace platform::photogrammetry
