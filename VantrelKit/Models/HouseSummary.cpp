/*
 * Derives a house's listing entry from the full document and converts it to and from JSON. The
 * counts are a snapshot, so a document changed later needs a new call of `from`.
 */
#include "VantrelKit/Models/HouseSummary.h"

#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseJson.h"

namespace vantrel {

HouseSummary HouseSummary::from(const HouseDocument& document) {
    HouseSummary s;
    s.id = document.id;
    s.name = document.name;
    s.modifiedAt = document.modifiedAt;
    s.rooms = static_cast<std::int64_t>(document.rooms.size());
    std::int64_t objects = 0;
    for (const HouseItem& item : document.items)
        objects += item.isObject() ? 1 : 0;
    s.objects = objects;
    s.hasVideo = !document.videoFrames.empty();
    s.isDemo = document.isDemo;
    return s;
}

std::string HouseSummary::json() const {
    platform::json::Writer w;
    housejson::write(w, *this);
    return w.take();
}

HouseSummary HouseSummary::fromJson(std::string_view json) {
    // The parser's DecodeError is turned into HouseError, so callers of this method need not know
    // the JSON library's error type.
    try {
        const auto parsed = platform::json::Document::parse(json);
        return housejson::readHouseSummary(parsed.root());
    } catch (const platform::json::DecodeError& e) {
        throw HouseError(e.what());
    }
}

} // namespace vantrel
