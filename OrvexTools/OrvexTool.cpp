/*
 * Holds the fixed table of tools and the lookups over it. The lookups scan the table from the
 * front, and the two text helpers build their strings from a row, so a tool's wording is changed
 * in one place.
 */
#include "OrvexTools/OrvexTool.h"

namespace orvex {

// Built on the first call and kept until the program ends, so references to its rows may be held.
const std::array<OrvexToolInfo, 3>& allTools() {
    static const std::array<OrvexToolInfo, 3> tools{{
        {OrvexTool::motion, QStringLiteral("motion"), QStringLiteral("Sorvane"),
         QStringLiteral("SorvaneIcon"),
         QStringLiteral("Find out speed and distance of moving objects")},
        {OrvexTool::house, QStringLiteral("house"), QStringLiteral("Nestorvale"),
         QStringLiteral("NestorvaleIcon"), QStringLiteral("Map your whole house 3 dimensionally.")},
        {OrvexTool::object, QStringLiteral("object"), QStringLiteral("Vantrel"),
         QStringLiteral("VantrelIcon"),
         QStringLiteral("Capture a single object as a detailed 3D model.")},
    }};
    return tools;
}

const OrvexToolInfo& toolInfo(OrvexTool tool) {
    for (const OrvexToolInfo& info : allTools()) {
        if (info.tool == tool)
            return info;
    }
    return allTools().front(); // unreachable: every case is in the table
}

// The comparison is exact and case-sensitive: "house" finds a tool, while "House" or an empty
// string gives nullopt.
std::optional<OrvexTool> toolFromRawValue(const QString& rawValue) {
    for (const OrvexToolInfo& info : allTools()) {
        if (info.rawValue == rawValue)
            return info.tool;
    }
    return std::nullopt;
}

QString accessibilityLabel(const OrvexToolInfo& info) {
    return info.title + QStringLiteral(". ") + info.description;
}

QString cardIdentifier(const OrvexToolInfo& info) {
    return QStringLiteral("toolCard.") + info.rawValue;
}

} // namespace orvex
