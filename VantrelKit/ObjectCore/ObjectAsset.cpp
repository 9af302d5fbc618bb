/*
 * Checks a finished object scan and converts it to JSON and back. The three steps are independent:
 * json writes whatever the fields hold, fromJson only decodes, and validate applies the rules when
 * a caller asks for it. The list of fields is spelled out in both json and fromJson, so a new
 * field has to be added to both or a round trip will lose it or fail.
 */
#include "VantrelKit/ObjectCore/ObjectAsset.h"

#include "platform/base/LittleEndian.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseJson.h"

#include <bit>
#include <cmath>

namespace vantrel {

namespace {

constexpr const char* incompleteMessage = "The object scan is incomplete.";

// Length of padded base64 text plus its two quotes: 12 bytes give 16 + 2 = 18, and 13 bytes start
// a fifth group of four and give 22.
std::size_t base64Size(std::size_t bytes) {
    return (bytes + 2) / 3 * 4 + 2;
}

// A size hint for the writer's buffer, so it need not be exact. Names and notes count double to
// leave room for escaped characters.
std::size_t estimatedSize(const ObjectAsset& a) {
    std::size_t size = 512 + a.name.size() * 2;
    for (const MeshPatch& patch : a.mesh)
        size += 400 + base64Size(patch.vertices.size()) + base64Size(patch.triangles.size());
    for (const platform::Bytes& blob : a.vertexColors)
        size += base64Size(blob.size());
    for (const std::string& note : a.notes)
        size += 4 + note.size() * 2;
    return size;
}

// NaN compares false with both bounds, so it would pass without the isfinite test. Bytes after the
// last whole float are not looked at; validate has compared the sizes by then.
bool validColors(platform::ByteView blob) {
    for (std::size_t offset = 0; offset + 4 <= blob.size(); offset += 4) {
        const float c = std::bit_cast<float>(platform::loadLittle32(blob.data() + offset));
        if (!std::isfinite(c) || c < 0 || c > 1)
            return false;
    }
    return true;
}

} // namespace

std::size_t ObjectAsset::triangleCount() const {
    std::size_t total = 0;
    for (const MeshPatch& patch : mesh)
        total += patch.triangleCount();
    return total;
}

void ObjectAsset::validate() const {
    // The document-level rules (name, duplicate ids, size limits, damaged
    // patches) are the house's, with the house's messages.
    HouseDocument::validateNamedMesh(name, mesh);

    if (mesh.empty() || triangleCount() < 1 || photoCount > maxPhotos)
        throw HouseError(incompleteMessage);
    // A scan without colours is complete. Past this point colours exist and must cover the whole
    // mesh.
    if (vertexColors.empty())
        return;
    if (vertexColors.size() != mesh.size())
        throw HouseError(incompleteMessage);
    // A patch of 4 vertices needs 4 × 12 = 48 bytes. Sizes are compared before values, so a blob
    // of the wrong length is reported as incomplete whatever it contains.
    for (std::size_t i = 0; i < mesh.size(); ++i)
        if (vertexColors[i].size() != mesh[i].vertexCount() * bytesPerColor)
            throw HouseError(incompleteMessage);
    for (const platform::Bytes& blob : vertexColors)
        if (!validColors(blob))
            throw HouseError("The object contains invalid colors.");
}

std::string ObjectAsset::json() const {
    platform::json::Writer w;
    w.reserve(estimatedSize(*this));
    w.beginObject();
    w.key("id");
    housejson::writeUuid(w, id);
    w.key("name").string(name);
    w.key("createdAt");
    housejson::writeDate(w, createdAt);
    w.key("mesh").beginArray();
    for (const MeshPatch& patch : mesh)
        housejson::write(w, patch);
    w.endArray();
    w.key("colorMode").string(colorMode);
    w.key("vertexColors").beginArray();
    for (const platform::Bytes& blob : vertexColors)
        housejson::writeBytes(w, blob);
    w.endArray();
    w.key("photoCount").int64(photoCount);
    w.key("coveredDirections").int64(coveredDirections);
    w.key("hasPhotoModel").boolean(hasPhotoModel);
    w.key("isDemo").boolean(isDemo);
    w.key("notes").beginArray();
    for (const std::string& note : notes)
        w.string(note);
    w.endArray();
    w.endObject();
    return w.take();
}

ObjectAsset ObjectAsset::fromJson(std::string_view json) {
    try {
        const auto parsed = platform::json::Document::parse(json);
        const auto o = parsed.root().object();
        ObjectAsset a;
        a.id = housejson::readUuid(o["id"]);
        a.name = o["name"].string();
        a.createdAt = housejson::readDate(o["createdAt"]);
        o["mesh"].array().forEach(
            [&](const platform::json::Value& v) { a.mesh.push_back(housejson::readMeshPatch(v)); });
        a.colorMode = o["colorMode"].string();
        o["vertexColors"].array().forEach([&](const platform::json::Value& v) {
            a.vertexColors.push_back(housejson::readBytes(v));
        });
        a.photoCount = o["photoCount"].int64();
        a.coveredDirections = o["coveredDirections"].int64();
        a.hasPhotoModel = o["hasPhotoModel"].boolean();
        a.isDemo = o["isDemo"].boolean();
        o["notes"].array().forEach(
            [&](const platform::json::Value& v) { a.notes.push_back(v.string()); });
        return a;
    } catch (const platform::json::DecodeError& e) {
        // The callbacks above run inside the try as well, so a decode error in a single patch,
        // blob or note also reaches the caller as a HouseError.
        throw HouseError(e.what());
    }
}

} // namespace vantrel
