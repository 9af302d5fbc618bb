#pragma once

#include <array>
#include <optional>
#include <QString>

namespace orvex {

// The three tools, in the order in which the chooser shows their cards.
enum class OrvexTool { motion, house, object };

struct OrvexToolInfo {
    OrvexTool tool;
    QString rawValue; // the tool's identity; unique, so it can key a presentation
    QString title;
    QString iconAsset;
    QString description;
};

const std::array<OrvexToolInfo, 3>& allTools();
const OrvexToolInfo& toolInfo(OrvexTool tool);
std::optional<OrvexTool> toolFromRawValue(const QString& rawValue);

// What a screen reader says for a card: the title, ". ", then the description.
QString accessibilityLabel(const OrvexToolInfo& info);
// The card's identifier for UI automation: "toolCard." and the raw value.
QString cardIdentifier(const OrvexToolInfo& info);

} // namespace orvex
