#pragma once

// JSON form of the house records: keys are the field names in field order,
// absent optionals are left out, UUIDs are upper-case text (read in either
// case), byte blobs standard Base64, floats the shortest text that reads back
// to the same 32-bit float. Readers need every non-optional key, ignore
// unknown keys and throw platform::json::DecodeError naming the offending key.
//
// These pieces are shared by every file that embeds a house record (the
// object tool stores MeshPatch and VideoFrame the same way).

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/time/Dates.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/HouseSummary.h"
#include "VantrelKit/Models/MeshPatch.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/Pose.h"
#include "VantrelKit/Models/RoomRecord.h"
#include "VantrelKit/Models/VideoFrame.h"

namespace vantrel::housejson {

using platform::json::Value;
using platform::json::Writer;

// Scalars.
void writeUuid(Writer& w, const platform::Uuid& id);
platform::Uuid readUuid(const Value& v);
// Appends the Base64 text without an intermediate JSON escape pass.
void writeBytes(Writer& w, platform::ByteView bytes);
platform::Bytes readBytes(const Value& v);
// ISO 8601, UTC, whole seconds, "Z".
void writeDate(Writer& w, platform::dates::TimePoint t);
platform::dates::TimePoint readDate(const Value& v);
// Seconds since 2001-01-01T00:00:00Z as a JSON number.
void writeReferenceDate(Writer& w, platform::dates::TimePoint t);
platform::dates::TimePoint readReferenceDate(const Value& v);

// Records.
void write(Writer& w, const Point3& p);
void write(Writer& w, const Pose& pose);
void write(Writer& w, const HouseItem& item);
void write(Writer& w, const RoomRecord& room);
void write(Writer& w, const MeshPatch& patch);
void write(Writer& w, const VideoFrame& frame);
void write(Writer& w, const HouseDocument& document);
void write(Writer& w, const HouseSummary& summary);

Point3 readPoint3(const Value& v);
Pose readPose(const Value& v);
ItemKind readItemKind(const Value& v);
HouseItem readHouseItem(const Value& v);
RoomRecord readRoomRecord(const Value& v);
MeshPatch readMeshPatch(const Value& v);
VideoFrame readVideoFrame(const Value& v);
HouseDocument readHouseDocument(const Value& v);
HouseSummary readHouseSummary(const Value& v);

// An upper bound of the JSON size of a document, used to reserve the output
// once (mesh blobs can be hundreds of megabytes).
std::size_t estimatedSize(const HouseDocument& document);

} // namespace vantrel::housejson
