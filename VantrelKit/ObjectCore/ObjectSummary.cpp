/*
 * Copies the listing fields out of a full object and turns them into JSON and back, so an entry
 * can be read without the object's meshes. json() and fromJson() have to agree on the key names
 * and on the type of each value.
 */
#include "VantrelKit/ObjectCore/ObjectSummary.h"

#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseJson.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"

namespace vantrel {

ObjectSummary ObjectSummary::from(const ObjectAsset& asset) {
    ObjectSummary s;
    s.id = asset.id;
    s.name = asset.name;
    s.createdAt = asset.createdAt;
    s.triangleCount = static_cast<std::int64_t>(asset.triangleCount());
    s.colorMode = asset.colorMode;
    s.isDemo = asset.isDemo;
    return s;
}

std::string ObjectSummary::json() const {
    platform::json::Writer w;
    w.beginObject();
    w.key("id");
    housejson::writeUuid(w, id);
    w.key("name").string(name);
    w.key("createdAt");
    housejson::writeDate(w, createdAt);
    w.key("triangleCount").int64(triangleCount);
    w.key("colorMode").string(colorMode);
    w.key("isDemo").boolean(isDemo);
    w.endObject();
    return w.take();
}

ObjectSummary ObjectSummary::fromJson(std::string_view json) {
    // The lookups and typed reads sit inside the try with the parse, so a missing key or a wrong
    // type surfaces as a HouseError just like broken syntax.
    try {
        const auto parsed = platform::json::Document::parse(json);
        const auto o = parsed.root().object();
        ObjectSummary s;
        s.id = housejson::readUuid(o["id"]);
        s.name = o["name"].string();
        s.createdAt = housejson::readDate(o["createdAt"]);
        s.triangleCount = o["triangleCount"].int64();
        s.colorMode = o["colorMode"].string();
        s.isDemo = o["isDemo"].boolean();
        return s;
    } catch (const platform::json::DecodeError& e) {
        throw HouseError(e.what());
    }
}

} // namespace vantrel
