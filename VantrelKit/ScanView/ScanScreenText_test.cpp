/*
 * Checks the scan screen's wording and visibility rules by building scan states by hand and
 * comparing what `ScanScreenText::of` returns. Two tests run tables of cases, one over the kinds
 * of scan in the ready phase and one over the later phases, and a third checks the lines put
 * together from values. The settings and the `in` helper at the top are shared by the tests, so
 * changing them shifts the expected counts and names further down.
 */
#include "VantrelKit/ScanView/ScanScreenText.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Setting = ScanScreenText::Setting;

const Setting newHouse{};
// The values follow the order of Setting's fields: supported, continuing, replacing, name, room
// count. Swapping two of the bool fields there would still compile and quietly change what these
// constants mean. The count of 3 is the base for the "3 rooms" and "5 rooms" expectations below.
const Setting adding{true, true, false, "Hill Cottage", 3};
const Setting replacing{true, true, true, "Hill Cottage", 3};
const Setting noScanner{false, false, false, "", 0};

// Rooms and names grow together, so `in(ScanPhase::betweenRooms, 2)` holds two default rooms named
// "Room 1" and "Room 2". Fields not set here keep ScanState's own defaults, and the expectations
// of 0 objects and of reference video being on rest on those.
ScanState in(ScanPhase phase, int rooms = 0) {
    ScanState state;
    state.phase = phase;
    for (int i = 0; i < rooms; ++i) {
        state.rooms.emplace_back();
        state.names.push_back("Room " + std::to_string(i + 1));
    }
    return state;
}

// Everything here is in the ready phase, so differences between the rows come from the setting
// alone.
TEST(ScanScreenText, startPanelFollowsTheKindOfScan) {
    struct Case {
        const char* name;
        Setting setting;
        const char* title;
        const char* subtitle;
        const char* roomLabel;
        const char* button;
        bool houseName, continuingNote, replacingNote, recordVideo;
    };
    // The literal is broken at another place than in the code under test, but adjacent literals
    // are joined, so the texts compare equal.
    const char* newSubtitle = "Scan the room, finish it, then walk into the next. Keep furniture "
                              "still and the camera active throughout the house.";
    // The re-recording row expects both notes, because its setting is continuing and replacing at
    // once. It also takes its subtitle and button from continuing, while its title and room label
    // come from replacing.
    const Case cases[] = {
        {"new house", newHouse, "Start with one room.", newSubtitle, "First room name",
         "Start scanning", true, false, false, true},
        {"adding rooms", adding, "Add to your house.", "Hill Cottage", "First room name",
         "Find my position", false, true, false, false},
        {"re-recording", replacing, "Re-record this room.", "Hill Cottage", "Room to re-record",
         "Find my position", false, true, true, false},
    };
    for (const Case& c : cases) {
        // A failed EXPECT doesn't end the loop, so the row's name is attached to each failure to
        // tell which case it came from.
        SCOPED_TRACE(c.name);
        const ScanScreenText text = ScanScreenText::of(in(ScanPhase::ready), c.setting);
        EXPECT_TRUE(text.showStartPanel);
        EXPECT_EQ(text.startTitle, c.title);
        EXPECT_EQ(text.startSubtitle, c.subtitle);
        EXPECT_EQ(text.roomFieldLabel, c.roomLabel);
        EXPECT_EQ(text.roomFieldEditable, !c.setting.replacing);
        EXPECT_EQ(text.startButton, c.button);
        EXPECT_TRUE(text.canStart);
        EXPECT_EQ(text.showHouseName, c.houseName);
        // The notes are checked only for being present or empty, so rewording them doesn't break
        // this test.
        EXPECT_EQ(!text.continuingNote.empty(), c.continuingNote);
        EXPECT_EQ(!text.replacingNote.empty(), c.replacingNote);
        EXPECT_EQ(text.showRecordVideo, c.recordVideo);
        EXPECT_EQ(text.discardQuestion, c.setting.replacing
                                            ? "Discard this replacement room scan?"
                                            : "Discard this unfinished house scan?");
    }

    // The device without a scanner stands outside the table because the loop expects `canStart` to
    // be true for its rows.
    const ScanScreenText unsupported = ScanScreenText::of(in(ScanPhase::ready), noScanner);
    EXPECT_EQ(unsupported.startButton, "");
    EXPECT_FALSE(unsupported.canStart);
    EXPECT_EQ(unsupported.unsupportedNote,
              "Scanning requires an iPad with a rear LiDAR scanner. You can still open house "
              "files or try the demo.");

    // The setting supports scanning here, so the interruption alone must turn `canStart` off.
    ScanState interrupted = in(ScanPhase::ready);
    interrupted.interrupted = true;
    EXPECT_FALSE(ScanScreenText::of(interrupted, newHouse).canStart);
}

TEST(ScanScreenText, sessionPanelFollowsThePhase) {
    struct Case {
        const char* name;
        ScanState state;
        Setting setting;
        const char* mode;
        const char* status;
        const char* position;
        const char* progress;
        const char* rooms;
        bool addRoom, doorway, finishRoom;
        const char* save;
    };
    // Two rows share this state to show how its one room counts: 1 for a new house, but still 3
    // for a replacement in a house of three.
    ScanState scanning = in(ScanPhase::scanning, 1);
    scanning.objectCount = 4;
    scanning.meshCount = 12;
    // Interrupted between rooms: saving must still be offered while adding a room is not.
    ScanState pausedBetween = in(ScanPhase::betweenRooms, 2);
    pausedBetween.interrupted = true;
    // The rows cover the phases other than ready. The "between rooms" row adds 2 new rooms to the
    // 3 existing ones and expects 5 in both the status line and the captured line.
    const Case cases[] = {
        {"scanning a new house", scanning, newHouse, "SCANNING",
         "1 rooms saved · 4 objects in view", "", "", "", false, false, true,
         "Finish & save house"},
        {"scanning a replacement", scanning, replacing, "SCANNING",
         "3 rooms saved · 4 objects in view", "", "", "", false, false, true, ""},
        {"orienting", in(ScanPhase::orienting), adding, "HOUSE CAPTURE",
         "3 rooms saved · 0 objects in view", "Finding your position", "", "", false, false, false,
         ""},
        {"at the doorway", in(ScanPhase::doorway), adding, "HOUSE CAPTURE",
         "3 rooms saved · 0 objects in view", "Ready for the new room", "", "", false, true, false,
         ""},
        {"at the doorway to re-record", in(ScanPhase::doorway), replacing, "HOUSE CAPTURE",
         "3 rooms saved · 0 objects in view", "Ready to re-record this room", "", "", false, true,
         false, ""},
        {"processing", in(ScanPhase::processing), newHouse, "HOUSE CAPTURE",
         "0 rooms saved · 0 objects in view", "", "Processing this room…", "", false, false, false,
         ""},
        {"saving", in(ScanPhase::saving, 2), newHouse, "HOUSE CAPTURE",
         "2 rooms saved · 0 objects in view", "", "Merging rooms and saving house + video…", "",
         false, false, false, ""},
        {"between rooms", in(ScanPhase::betweenRooms, 2), adding, "HOUSE CAPTURE",
         "5 rooms saved · 0 objects in view", "", "", "5 rooms captured", true, false, false,
         "Save house"},
        {"between rooms after leaving the app", pausedBetween, newHouse, "HOUSE CAPTURE",
         "2 rooms saved · 0 objects in view", "", "", "2 rooms captured", false, false, false,
         "Save house"},
        {"replacement captured", in(ScanPhase::betweenRooms, 1), replacing, "HOUSE CAPTURE",
         "3 rooms saved · 0 objects in view", "", "", "3 rooms captured", false, false, false,
         "Replace room & save house"},
        {"saved", in(ScanPhase::saved, 1), newHouse, "HOUSE CAPTURE",
         "1 rooms saved · 0 objects in view", "", "", "", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanScreenText text = ScanScreenText::of(c.state, c.setting);
        EXPECT_FALSE(text.showStartPanel);
        EXPECT_EQ(text.mode, c.mode);
        EXPECT_EQ(text.statusLine, c.status);
        EXPECT_EQ(text.positionLabel, c.position);
        EXPECT_EQ(text.progressLine, c.progress);
        // The expected value comes from the state's own `busy()`, so this checks that the flag is
        // passed on, not which phases count as busy.
        EXPECT_EQ(text.keepOpen, c.state.busy());
        EXPECT_EQ(text.roomsCapturedLine, c.rooms);
        EXPECT_EQ(text.canAddRoom, c.addRoom);
        EXPECT_EQ(text.showDoorwayButton, c.doorway);
        EXPECT_EQ(text.showFinishRoom, c.finishRoom);
        EXPECT_EQ(text.saveButton, c.save);
    }
}

// Covers what the tables leave out: the mesh line, the joined room names and the position symbols.
TEST(ScanScreenText, composedLinesCarryTheirValues) {
    ScanState state = in(ScanPhase::scanning);
    state.meshCount = 7;
    EXPECT_EQ(ScanScreenText::of(state, newHouse).scanningLine,
              "7 mesh sections · reference video on");
    state.recordVideo = false;
    EXPECT_EQ(ScanScreenText::of(state, newHouse).scanningLine, "7 mesh sections · video off");

    state = in(ScanPhase::betweenRooms, 3);
    // Replaces the names made by `in`, so that order and separators are checked with distinct
    // texts.
    state.names = {"Kitchen", "Hall", "Room 3"};
    EXPECT_EQ(ScanScreenText::of(state, newHouse).roomNames, "Kitchen · Hall · Room 3");
    EXPECT_EQ(ScanScreenText::of(in(ScanPhase::orienting), adding).positionSymbol,
              "location.viewfinder");
    EXPECT_EQ(ScanScreenText::of(in(ScanPhase::doorway), adding).positionSymbol,
              "checkmark.circle.fill");
}

} // namespace
} // namespace vantrel
