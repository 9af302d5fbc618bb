#pragma once

#include "VantrelKit/Capture/ScanModel.h"

#include <string>

namespace vantrel {

// What the house scan screen says and offers in one state of its scan:
// titles, the composed lines and button labels, and which parts show. Kept
// apart from the screen so that every wording and rule is reached by tests.
struct ScanScreenText {
    // Fixed for one scan.
    struct Setting {
        bool supported = true;     // the device offers room capture
        bool continuing = false;   // rooms are added to a saved house
        bool replacing = false;    // one room of it is recorded again
        std::string existingName;  // the saved house's name when continuing
        int existingRoomCount = 0; // its rooms
    };

    // Status capsule.
    std::string mode;       // "SCANNING" or "HOUSE CAPTURE"
    std::string statusLine; // "N rooms saved · M objects in view"

    // Start panel (phase ready).
    bool showStartPanel = false;
    std::string startTitle;
    std::string startSubtitle;
    std::string continuingNote; // empty: not shown
    bool showHouseName = false;
    std::string roomFieldLabel;
    bool roomFieldEditable = true;
    std::string replacingNote; // empty: not shown
    bool showRecordVideo = false;
    std::string startButton; // empty: the device cannot scan (unsupportedNote instead)
    bool canStart = false;
    std::string unsupportedNote;

    // Session panel (other phases).
    std::string scanningLine;  // while scanning: "N mesh sections · …"
    std::string positionLabel; // orienting / doorway
    std::string positionSymbol;
    std::string progressLine;      // while busy
    bool keepOpen = false;         // "Keep the app open while saving." shows
    std::string roomsCapturedLine; // between rooms
    std::string roomNames;
    bool canAddRoom = false; // "Next room name", its hint and "Add room"
    bool showDoorwayButton = false;
    bool showFinishRoom = false;
    std::string saveButton; // empty: no save button in this state

    // Close confirmation.
    std::string discardQuestion;

    static int completedRoomCount(const ScanState& state, const Setting& setting);
    static ScanScreenText of(const ScanState& state, const Setting& setting);
};

} // namespace vantrel
