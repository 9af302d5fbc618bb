// Scene files: reading and checking the JSON of a scene (format in
// README.md, "Simulated camera scenes"), and the built-in scenes.
#include "platform/base/PlatformError.h"
#include "platform/depth_session/simulated/BuiltInScenes.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/files/Files.h"
#include "platform/json/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace platform::depth::sim {

namespace {

using json::Array;
using json::Object;
using json::Value;

// Beyond these a format is a typing mistake, and would only make the
// renderer allocate images that cannot be drawn.
constexpr int largestImageSide = 8192;
constexpr int fastestFrameRate = 240;
// In metres per side. With tiles of at most 1 m, the largest face splits into 100 × 100 tiles,
// which is 20,000 triangles, or 120,000 for a whole box.
constexpr float largestExtent = 100;

std::string inQuotes(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// The count is checked before any element is read, so a wrong length is reported on the array
// itself. The numbers get no range check here; callers add their own.
Vec3 readVec3(const Value& value) {
    const Array array = value.array();
    if (array.size() != 3)
        value.fail("must hold 3 numbers");
    return {array[0].float32(), array[1].float32(), array[2].float32()};
}

// The negated comparison also refuses NaN, which a plain `x <= 0` would let through.
float positive(const Value& value) {
    const float x = value.float32();
    if (!(x > 0))
        value.fail("must be positive");
    return x;
}

// A box or plane side: far beyond what the camera sees at 5 m, and bounded
// so that splitting faces into tiles stays small.
float extent(const Value& value) {
    // Infinity passes `positive` and is stopped by the upper bound; exactly 100 is allowed.
    const float x = positive(value);
    if (x > largestExtent)
        value.fail("must be at most 100 (metres)");
    return x;
}

// Both ends are allowed. As in `positive`, the negated test refuses NaN too.
float unit(const Value& value) {
    const float x = value.float32();
    if (!(x >= 0 && x <= 1))
        value.fail("must lie between 0 and 1");
    return x;
}

// The limits, both inclusive, are compared in 64 bits before narrowing: 4294967297 is refused as
// too large instead of wrapping round to 1.
int wholeInRange(const Value& value, int low, int high) {
    const std::int64_t x = value.int64();
    if (x < low)
        value.fail(low == 1 ? "must be positive" : "must be at least " + std::to_string(low));
    if (x > high)
        value.fail("must be at most " + std::to_string(high));
    return static_cast<int>(x);
}

// Refuses only zero length; a string of blanks passes.
std::string nonEmptyString(const Value& value) {
    std::string text = value.string();
    if (text.empty())
        value.fail("must not be empty");
    return text;
}

// Goes through `unit` one component at a time, so that the fault falls on the component out of
// range and not on the whole colour.
Vec3 colour(const Value& value) {
    const Array array = value.array();
    if (array.size() != 3)
        value.fail("must hold 3 numbers");
    Vec3 c;
    c.x = unit(array[0]);
    c.y = unit(array[1]);
    c.z = unit(array[2]);
    return c;
}

// Starts from the defaults of Texture and lets each key present replace one field: {"pattern":
// "checker"} alone keeps the two greys and the 0.25 m period.
Texture readTexture(const Value& value) {
    const Object object = value.object();
    object.requireKnownKeys({"pattern", "colorA", "colorB", "scale"});
    Texture texture;
    if (auto pattern = object.optional("pattern")) {
        // Matching is exact, so "Checker" is refused. A new pattern needs an entry here and a
        // mention in the message below.
        static const std::pair<std::string_view, Texture::Pattern> names[] = {
            {"solid", Texture::Pattern::solid},     {"checker", Texture::Pattern::checker},
            {"stripes", Texture::Pattern::stripes}, {"grid", Texture::Pattern::grid},
            {"noise", Texture::Pattern::noise},     {"bricks", Texture::Pattern::bricks}};
        const std::string_view name = pattern->stringView();
        const auto it = std::find_if(std::begin(names), std::end(names),
                                     [&](const auto& n) { return n.first == name; });
        if (it == std::end(names))
            pattern->fail("names no pattern (solid, checker, stripes, grid, noise, bricks)");
        texture.pattern = it->second;
    }
    if (auto a = object.optional("colorA"))
        texture.colorA = colour(*a);
    if (auto b = object.optional("colorB"))
        texture.colorB = colour(*b);
    if (auto scale = object.optional("scale"))
        texture.scale = positive(*scale);
    return texture;
}

// The orientation keys shared by keyframes and still shapes.
void readTurn(const Object& object, Keyframe& key) {
    // Read before "lookAt", because the distance test below measures from it.
    key.position = readVec3(object["position"]);
    const auto rotation = object.optional("rotation");
    if (rotation)
        key.rotation = readVec3(*rotation);
    if (auto target = object.optional("lookAt")) {
        if (rotation)
            target->fail("cannot be given with “rotation”");
        key.lookAt = readVec3(*target);
        // A target at the position itself gives no direction to face.
        if (length(*key.lookAt - key.position) == 0)
            target->fail("must differ from “position”");
    }
}

// An empty array is refused here because `appendKeyframes` accepts one and would leave the path
// without a pose. The path starts with no keys, so its first key may have any time from 0 up.
Path readPath(const Value& value) {
    const Object object = value.object();
    object.requireKnownKeys({"loop", "keys"});
    Path path;
    if (auto loop = object.optional("loop"))
        path.loop = loop->boolean();
    const Value keysValue = object["keys"];
    if (keysValue.array().size() == 0)
        keysValue.fail("must not be empty");
    appendKeyframes(keysValue, path.keys);
    return path;
}

// Keys left out keep the defaults of Light. The direction is stored at the length given, not
// scaled to a unit vector; only a zero one is refused, since it points nowhere. Intensity has no
// upper limit, unlike the ambient share.
Light readLight(const Value& value) {
    const Object object = value.object();
    object.requireKnownKeys({"direction", "ambient", "intensity"});
    Light light;
    if (auto direction = object.optional("direction")) {
        light.direction = readVec3(*direction);
        if (length(light.direction) == 0)
            direction->fail("must not be zero");
    }
    if (auto ambient = object.optional("ambient"))
        light.ambient = unit(*ambient);
    if (auto intensity = object.optional("intensity")) {
        light.intensity = intensity->float32();
        if (light.intensity < 0)
            intensity->fail("must not be negative");
    }
    return light;
}

// Braced initialisers are evaluated left to right, so when several values are wrong the width is
// reported first.
VideoFormat readFormat(const Value& value) {
    const Object object = value.object();
    object.requireKnownKeys({"width", "height", "framesPerSecond"});
    return {wholeInRange(object["width"], 1, largestImageSide),
            wholeInRange(object["height"], 1, largestImageSide),
            wholeInRange(object["framesPerSecond"], 1, fastestFrameRate)};
}

// The comparison is strict on each axis: min [0, 0, 0] with max [4, 0, 3] is refused because the
// room has no height. The fault is put on "max", whichever corner is mistaken.
Room readRoom(const Value& value) {
    const Object object = value.object();
    object.requireKnownKeys({"name", "min", "max"});
    Room room{nonEmptyString(object["name"]), readVec3(object["min"]), readVec3(object["max"])};
    if (!(room.max.x > room.min.x && room.max.y > room.min.y && room.max.z > room.min.z))
        object["max"].fail("must be above “min” on every axis");
    return room;
}

// The kind is read first because it decides which other keys are allowed and how the geometry is
// read. `rooms` must already hold the scene's rooms, as a shape may only name one of them. The
// shape returned has at least one keyframe, whichever way its pose was given.
Shape readShape(const Value& value, const std::vector<Room>& rooms) {
    const Object object = value.object();
    Shape shape;
    const Value kind = object["kind"];
    const std::string_view kindName = kind.stringView();
    if (kindName == "box") {
        shape.kind = Shape::Kind::box;
    } else if (kindName == "plane") {
        shape.kind = Shape::Kind::plane;
    } else if (kindName == "mesh") {
        shape.kind = Shape::Kind::mesh;
    } else {
        kind.fail("must be “box”, “plane” or “mesh”");
    }
    // A key of another kind (a plane's "vertices") is as much a mistake as a
    // misspelt one.
    switch (shape.kind) {
    case Shape::Kind::mesh:
        object.requireKnownKeys({"kind", "name", "category", "room", "vertices", "faces", "texture",
                                 "position", "rotation", "lookAt", "path"});
        break;
    default:
        object.requireKnownKeys({"kind", "name", "category", "room", "size", "texture", "position",
                                 "rotation", "lookAt", "path"});
    }

    if (auto name = object.optional("name"))
        shape.name = name->string();
    if (auto category = object.optional("category"))
        shape.category = category->string();
    if (auto room = object.optional("room")) {
        shape.room = room->string();
        // Leaving the key out means no room. Writing "" is refused instead, since `readRoom` lets
        // no room have an empty name.
        if (std::none_of(rooms.begin(), rooms.end(),
                         [&](const Room& r) { return r.name == shape.room; }))
            room->fail("names no room of “rooms”");
    }

    if (shape.kind == Shape::Kind::box) {
        // The size is gone through twice: `readVec3` makes sure there are three numbers, which the
        // loop's indexing relies on, and `extent` then checks each side, so that the fault falls
        // on the side concerned.
        const Value size = object["size"];
        shape.size = readVec3(size);
        const Array parts = size.array();
        for (std::size_t i = 0; i < 3; ++i)
            extent(parts[i]);
    } else if (shape.kind == Shape::Kind::plane) {
        const Value size = object["size"];
        const Array parts = size.array();
        if (parts.size() != 2)
            size.fail("must hold 2 numbers (width, height)");
        // A plane has no depth, so [2, 3] becomes the size {2, 3, 0}.
        shape.size = {extent(parts[0]), extent(parts[1]), 0};
    } else {
        // Vertices come before faces, because each face index is checked against the finished
        // vertex list.
        const Value verticesValue = object["vertices"];
        const Array vertices = verticesValue.array();
        if (vertices.size() < 3)
            verticesValue.fail("must hold at least 3 vertices");
        vertices.forEach([&](const Value& v) { shape.vertices.push_back(readVec3(v)); });
        const Value facesValue = object["faces"];
        const Array faces = facesValue.array();
        if (faces.size() == 0)
            facesValue.fail("must not be empty");
        faces.forEach([&](const Value& f) {
            const Array corners = f.array();
            if (corners.size() != 3)
                f.fail("must hold 3 vertex indices");
            std::array<std::uint32_t, 3> face{};
            for (std::size_t i = 0; i < 3; ++i) {
                const Value corner = corners[i];
                const std::uint64_t index = corner.uint64();
                // Compared as 64 bits before the cast below, so a huge index cannot wrap into
                // range. With 4 vertices the highest index allowed is 3.
                if (index >= shape.vertices.size())
                    corner.fail("is not a vertex index (the mesh has " +
                                std::to_string(shape.vertices.size()) + " vertices)");
                face[i] = static_cast<std::uint32_t>(index);
            }
            // Two equal corners would make a triangle without area, which has no normal.
            if (face[0] == face[1] || face[1] == face[2] || face[0] == face[2])
                f.fail("repeats a vertex");
            shape.faces.push_back(face);
        });
    }

    if (auto texture = object.optional("texture"))
        shape.texture = readTexture(*texture);

    // The pose comes from one of three sources: a path, a single position with an optional turn,
    // or neither. Mixing the first two is an error, because the keys of a path carry their own
    // positions and turns.
    if (auto path = object.optional("path")) {
        for (const std::string_view still : {"position", "rotation", "lookAt"})
            if (object.has(still))
                object[still].fail("cannot be given with “path”");
        shape.path = readPath(*path);
    } else if (object.has("position")) {
        // The key's time stays 0; with a single key the pose holds at every moment.
        Keyframe key;
        readTurn(object, key);
        shape.path.keys = {key};
    } else {
        for (const std::string_view turn : {"rotation", "lookAt"})
            if (object.has(turn))
                object[turn].fail("needs “position”");
        // Without a pose the shape stands unturned at the world origin; the default key keeps the
        // path from being empty.
        shape.path.keys = {Keyframe{}};
    }
    return shape;
}

} // namespace

// Each key is compared with `keys.back()`, which is the element before it or, for the first
// element, the last key the caller already had. Times 0, 1, 1 therefore fail at the third key.
// When an element fails, those read before it stay in `keys`.
void appendKeyframes(const json::Value& value, std::vector<Keyframe>& keys) {
    value.array().forEach([&](const Value& element) {
        const Object k = element.object();
        k.requireKnownKeys({"time", "position", "rotation", "lookAt"});
        Keyframe key;
        const Value time = k["time"];
        key.time = time.number();
        // Needed besides the tests below: positive infinity is not negative and is later than any
        // finite time, so it would pass both.
        if (!std::isfinite(key.time))
            time.fail("is out of range");
        if (key.time < 0)
            time.fail("must not be negative");
        if (!keys.empty() && !(key.time > keys.back().time))
            time.fail("must be later than the key before");
        readTurn(k, key);
        // Added only after the pose has been read, so a faulty element leaves no half-filled key
        // behind.
        keys.push_back(key);
    });
}

// Keys are read in a fixed order, not that of the file, so the first fault in this order is the
// one reported. The scene is built locally and returned only when everything has passed; optional
// keys left out keep the defaults of Scene, such as seed 1.
Scene Scene::parse(std::string_view text) {
    const json::Document document = json::Document::parse(text);
    const Object root = document.root().object();
    root.requireKnownKeys(
        {"name", "description", "seed", "videoFormats", "light", "rooms", "shapes", "camera"});
    Scene scene;
    if (auto name = root.optional("name"))
        scene.name = name->string();
    if (auto description = root.optional("description"))
        scene.description = description->string();
    if (auto seed = root.optional("seed"))
        scene.seed = seed->uint64();
    if (auto formats = root.optional("videoFormats")) {
        // An empty array has the same effect as no key: the device's formats are not narrowed.
        formats->array().forEach([&](const Value& f) {
            const VideoFormat format = readFormat(f);
            if (std::find(scene.videoFormats.begin(), scene.videoFormats.end(), format) !=
                scene.videoFormats.end())
                f.fail("repeats a format");
            scene.videoFormats.push_back(format);
        });
    }
    if (auto light = root.optional("light"))
        scene.light = readLight(*light);
    if (auto rooms = root.optional("rooms")) {
        rooms->array().forEach([&](const Value& r) {
            Room room = readRoom(r);
            // Shapes refer to rooms by name, so two rooms called "kitchen" would make the
            // reference ambiguous.
            if (std::any_of(scene.rooms.begin(), scene.rooms.end(),
                            [&](const Room& other) { return other.name == room.name; }))
                r.object()["name"].fail("repeats the room name " + inQuotes(room.name));
            scene.rooms.push_back(std::move(room));
        });
    }
    const Value shapesValue = root["shapes"];
    const Array shapes = shapesValue.array();
    if (shapes.size() == 0)
        shapesValue.fail("must not be empty");
    // Must come after the rooms, wherever "rooms" stands in the file, because `readShape` looks
    // names up in them.
    shapes.forEach([&](const Value& s) { scene.shapes.push_back(readShape(s, scene.rooms)); });
    scene.camera = readPath(root["camera"]);
    return scene;
}

Scene Scene::read(const std::filesystem::path& file) {
    std::error_code error;
    // This form of `status` reports through `error` instead of throwing. A missing file or a
    // failed query passes the test below and is left to `readAll`. Links are followed, so a link
    // to a regular file is accepted.
    const auto status = std::filesystem::status(file, error);
    // A FIFO or a device would block or never end.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw PlatformError("Could not read " + inQuotes(file.string()) + ": not a regular file");
    const Bytes bytes = files::readAll(file);
    return parse(asText(bytes));
}

// Built-in scenes go through `parse` like files do, so they obey the same rules; each call parses
// the text again and returns a new Scene.
Scene Scene::builtIn(std::string_view name) {
    for (const BuiltInScene& scene : builtInScenes())
        if (scene.name == name)
            return parse(scene.json);
    throw std::invalid_argument("There is no built-in scene " + inQuotes(name) + ".");
}

std::vector<std::string> Scene::builtInNames() {
    std::vector<std::string> names;
    for (const BuiltInScene& scene : builtInScenes())
        names.emplace_back(scene.name);
    return names;
}

} // namespace platform::depth::sim
