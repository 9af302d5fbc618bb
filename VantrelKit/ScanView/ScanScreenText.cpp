/*
 * Works out everything the scan screen says and shows from one scan state and the scan's fixed
 * setting. The result is built from nothing but those two arguments: `of` starts from a default
 * text and fills in the parts that apply, so lines belonging to other phases stay empty or false.
 * Nothing carries over from an earlier result, so `of` has to be called again after a change of
 * state or setting.
 */
#include "VantrelKit/ScanView/ScanScreenText.h"

namespace vantrel {

// With 3 existing rooms and 2 in the state this gives 5. When one of the 3 is recorded again it
// stays 3, before and after the new room is captured.
int ScanScreenText::completedRoomCount(const ScanState& state, const Setting& setting) {
    // A replacement's room takes the place of one the house already counts.
    return setting.existingRoomCount +
           (setting.replacing ? 0 : static_cast<int>(state.rooms.size()));
}

ScanScreenText ScanScreenText::of(const ScanState& state, const Setting& setting) {
    ScanScreenText text;
    const ScanPhase phase = state.phase;
    const int completed = completedRoomCount(state, setting);

    text.mode = phase == ScanPhase::scanning ? "SCANNING" : "HOUSE CAPTURE";
    text.statusLine = std::to_string(completed) + " rooms saved · " +
                      std::to_string(state.objectCount) + " objects in view";

    // Only this flag ties the start panel to its phase. The titles, labels and notes below are
    // filled in whatever the phase, so they say nothing about whether the panel is up.
    text.showStartPanel = phase == ScanPhase::ready;
    // Replacing is tested first because a re-recording can have `continuing` set as well; the
    // other order would title it "Add to your house."
    text.startTitle = setting.replacing    ? "Re-record this room."
                      : setting.continuing ? "Add to your house."
                                           : "Start with one room.";
    text.startSubtitle = setting.continuing ? setting.existingName
                                            : "Scan the room, finish it, then walk into the next. "
                                              "Keep furniture still and the camera active "
                                              "throughout the house.";
    if (setting.continuing)
        text.continuingNote =
            "Return to a previously scanned room and walk slowly until your position is "
            "confirmed. Then stand at the new room's doorway. Existing reference video is kept; "
            "added rooms include model and mesh without new video.";
    text.showHouseName = !setting.continuing;
    text.roomFieldLabel = setting.replacing ? "Room to re-record" : "First room name";
    text.roomFieldEditable = !setting.replacing;
    if (setting.replacing)
        text.replacingNote =
            "After scanning, choose Replace room & save house to replace this room's objects and "
            "mesh within its bounds. Other rooms and the original reference video are kept. Close "
            "without saving to keep the earlier room.";
    text.showRecordVideo = !setting.continuing;
    // One of the two strings is filled and the other stays empty, so the note takes the button's
    // place.
    if (setting.supported)
        text.startButton = setting.continuing ? "Find my position" : "Start scanning";
    else
        text.unsupportedNote = "Scanning requires an iPad with a rear LiDAR scanner. You can "
                               "still open house files or try the demo.";
    // An interruption blocks the start but leaves the button's label as it is.
    text.canStart = setting.supported && !state.interrupted;

    if (phase == ScanPhase::scanning)
        text.scanningLine = std::to_string(state.meshCount) + " mesh sections · " +
                            (state.recordVideo ? "reference video on" : "video off");
    if (phase == ScanPhase::orienting) {
        text.positionLabel = "Finding your position";
        text.positionSymbol = "location.viewfinder";
    } else if (phase == ScanPhase::doorway) {
        text.positionLabel =
            setting.replacing ? "Ready to re-record this room" : "Ready for the new room";
        text.positionSymbol = "checkmark.circle.fill";
    }
    if (phase == ScanPhase::processing)
        text.progressLine = "Processing this room…";
    else if (phase == ScanPhase::saving)
        text.progressLine = "Merging rooms and saving house + video…";
    text.keepOpen = state.busy();
    if (phase == ScanPhase::betweenRooms) {
        text.roomsCapturedLine = std::to_string(completed) + " rooms captured";
        // The separator goes before each name except the first: "Kitchen" and "Hall" give "Kitchen
        // · Hall", and no names give an empty line.
        for (std::size_t i = 0; i < state.names.size(); ++i)
            text.roomNames += (i ? " · " : "") + state.names[i];
        text.canAddRoom = !setting.replacing && !state.interrupted;
    }
    text.showDoorwayButton = phase == ScanPhase::doorway;
    text.showFinishRoom = phase == ScanPhase::scanning;
    // A replacement has no save button while scanning: its room must be finished first, and saving
    // is offered between rooms.
    if (phase == ScanPhase::scanning && !setting.replacing)
        text.saveButton = "Finish & save house";
    else if (phase == ScanPhase::betweenRooms)
        text.saveButton = setting.replacing ? "Replace room & save house" : "Save house";

    text.discardQuestion = setting.replacing ? "Discard this replacement room scan?"
                                             : "Discard this unfinished house scan?";
    return text;
}

} // namespace vantrel
