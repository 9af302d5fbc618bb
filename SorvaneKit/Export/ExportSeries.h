#pragma once

#include "SorvaneKit/Models/AnalysisRow.h"
#include "SorvaneKit/Models/SamplingSettings.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sorvane {

// One cell of an exported row: empty, text, number or integer.
using ExportCell = std::variant<std::monostate, std::string, double, std::int64_t>;

// The facts shared by all rows of one object.
struct ExportContext {
    std::string recordingID; // upper-case UUID text
    std::string recordingName;
    std::string objectName;
    std::string objectID; // upper-case UUID text
    SamplingSettings settings;
    std::int64_t frameStep = 1;
    std::int64_t startFrame = 0; // 0-based
    std::int64_t endFrame = 0;   // 0-based
    bool demo = false;

    bool operator==(const ExportContext&) const = default;
};

// The rows of one object with their context.
struct ExportSeries {
    std::vector<AnalysisRow> rows;
    ExportContext context;

    bool operator==(const ExportSeries&) const = default;
};

} // namespace sorvane
