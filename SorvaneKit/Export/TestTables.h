#pragma once

// Small distance tables for the export tests.
#include "SorvaneKit/Export/ExportSeries.h"
#include "SorvaneKit/Models/AnalysisRow.h"

#include <string>
#include <vector>

namespace sorvane::tables {

inline const std::string recordingID = "0A1B2C3D-0000-4000-8000-00000000000A";
inline const std::string objectID = "11111111-2222-4333-8444-555555555555";

inline ExportContext context(std::string objectName = "=Cup", std::string id = objectID) {
    ExportContext c;
    c.recordingID = recordingID;
    c.recordingName = "Demo";
    c.objectName = std::move(objectName);
    c.objectID = std::move(id);
    c.frameStep = 2;
    c.startFrame = 0;
    c.endFrame = 4;
    c.demo = true;
    return c;
}

// A measured row and a row where the object was lost.
inline std::vector<AnalysisRow> sampleRows() {
    AnalysisRow measured;
    measured.frame = 0;
    measured.seconds = 0;
    measured.point = NormalizedPoint{0.25, 0.5};
    measured.source = TrackPointSource::seed;
    measured.measurement.status = MeasurementStatus::ok;
    measured.measurement.range = 1.2555;
    measured.measurement.axialDepth = 1.2;
    measured.measurement.confidence = 2;
    measured.measurement.validPixels = 9;
    measured.measurement.spread = 0;
    measured.cameraTracking = "synthetic";

    AnalysisRow lost;
    lost.frame = 2;
    lost.seconds = 4000.0 / 60000;
    lost.source = TrackPointSource::lost;
    lost.measurement = Measurement::missing(MeasurementStatus::noTrackedPoint);
    lost.cameraTracking = "synthetic";
    return {measured, lost};
}

// `copies` runs of the sample rows one after another, a few megabytes of
// table for the exports that write in pieces.
inline std::vector<AnalysisRow> manyRows(int copies) {
    std::vector<AnalysisRow> many;
    for (int i = 0; i < copies; ++i) {
        for (AnalysisRow row : sampleRows()) {
            row.frame += 4 * i;
            row.seconds += i / 30.0;
            many.push_back(std::move(row));
        }
    }
    return many;
}

} // namespace sorvane::tables
