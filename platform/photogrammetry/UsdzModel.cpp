/*
 * Converts a textured mesh to a USDZ package and back. When writing, usdText turns the geometry
 * into a USD text layer, the atlas is encoded as PNG, and both go through one ZipWriter that is
 * committed last. When reading, entries splits the package into views, numbersAfter pulls arrays
 * out of the layer by searching for their declarations, and the counts are checked against each
 * other before the model is filled. The reader matches the literal text usdText emits, spacing
 * included, so a change to one side needs the same change on the other.
 */
#include "platform/photogrammetry/UsdzModel.h"

#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/zip/ZipWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace platform::photogrammetry {

namespace {

// USD readers map a package's entries in place and want them aligned.
constexpr std::size_t usdzAlignment = 64;

// Shortest text that reads back as the same float.
void appendFloat(std::string& out, float value) {
    // The longest shortest-form float, such as -1.17549435e-38, takes 15 characters, so the
    // conversion cannot run out of room. to_chars writes no terminator, hence the append up to
    // result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so 24 bytes are enough.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Being noreturn lets readUsdz and the checks below end in a call to it without a return value.
[[noreturn]] void refuse(const std::string& why) {
    throw PlatformError("The model file cannot be read: " + why);
}

// A ZIP entry found by walking the local headers, which this engine's
// packages carry with their sizes filled in.
struct Entry {
    std::string name;
    // A view into the bytes passed to entries, which must outlive it; the name is a copy.
    ByteView data;
};

std::vector<Entry> entries(ByteView bytes) {
    std::vector<Entry> found;
    std::size_t at = 0;
    // The walk ends at the first record that does not carry the local header signature, normally
    // the central directory.
    while (at + 4 <= bytes.size() && loadLittle32(bytes.data() + at) == 0x04034b50u) {
        // The fixed part of a local header is 30 bytes, so the loads below need them all present.
        if (at + 30 > bytes.size())
            refuse("the package is cut short.");
        const std::uint8_t* h = bytes.data() + at;
        const std::uint16_t flags = loadLittle16(h + 6);
        const std::uint16_t method = loadLittle16(h + 8);
        const std::uint32_t stored = loadLittle32(h + 18);
        const std::uint32_t size = loadLittle32(h + 22);
        const std::uint16_t nameLength = loadLittle16(h + 26);
        const std::uint16_t extraLength = loadLittle16(h + 28);
        // Bit 0 of the flags marks encryption; bit 3 says the sizes follow the data instead of
        // standing in the header, which would leave no way to find the next entry.
        if (method != 0 || stored != size || (flags & 0x0009) != 0)
            refuse("its entries must be stored uncompressed and unencrypted.");
        // Data begins after the name and the extra field: a 10-byte name with 24 extra bytes puts
        // an entry at 0 on offset 30 + 10 + 24 = 64.
        const std::size_t dataAt = at + 30 + nameLength + extraLength;
        // The name lies before dataAt, so this bound covers reading it too.
        if (dataAt + size > bytes.size())
            refuse("the package is cut short.");
        found.push_back({std::string(reinterpret_cast<const char*>(h + 30), nameLength),
                         bytes.subspan(dataAt, size)});
        at = dataAt + size;
    }
    // Callers may rely on at least one entry; readUsdz calls front() without a further check.
    if (found.empty())
        refuse("it is not a USDZ package.");
    return found;
}

// Reads the numbers of the array that follows `declaration` ("int[]
// faceVertexIndices = [") up to its closing bracket; parentheses of tuples
// and commas are separators.
std::vector<double> numbersAfter(std::string_view text, std::string_view declaration) {
    // Takes the first exact match in the text; refusals quote the declaration up to " =", for
    // example “int[] faceVertexIndices”.
    const std::size_t start = text.find(declaration);
    if (start == std::string_view::npos)
        refuse("“" + std::string(declaration.substr(0, declaration.find(" ="))) + "” is missing.");
    std::size_t at = start + declaration.size();
    std::vector<double> numbers;
    while (at < text.size() && text[at] != ']') {
        const char c = text[at];
        if (c == ' ' || c == ',' || c == '(' || c == ')' || c == '\n' || c == '\t') {
            ++at;
            continue;
        }
        // A double holds every 32-bit index exactly, whereas a float would turn 16777217 into
        // 16777216.
        double value = 0;
        const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
        // from_chars also accepts "inf" and "nan", which the isfinite test turns away.
        if (result.ec != std::errc() || !std::isfinite(value))
            refuse("“" + std::string(declaration.substr(0, declaration.find(" ="))) +
                   "” holds something other than numbers.");
        numbers.push_back(value);
        // Parsing resumes at the character that ended the number, such as the comma in "3, 4"; a
        // successful parse consumes at least one character, so the loop advances.
        at = std::size_t(result.ptr - text.data());
    }
    if (at >= text.size())
        refuse("an array is not closed.");
    return numbers;
}

} // namespace

std::string usdText(const TexturedModel& model) {
    std::string out;
    // A size estimate per point and per triangle; a longer text merely makes the string grow
    // again.
    out.reserve(model.points.size() * 40 + model.triangles.size() * 110 + 2048);
    out += "#usda 1.0\n(\n    defaultPrim = \"Object\"\n    metersPerUnit = 1\n"
           "    upAxis = \"Y\"\n)\n\ndef Xform \"Object\"\n{\n"
           "    def Mesh \"Surface\" (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n"
           "    )\n    {\n        int[] faceVertexCounts = [";
    for (std::size_t i = 0; i < model.triangles.size(); ++i)
        out += i ? ", 3" : "3";
    out += "]\n        int[] faceVertexIndices = [";
    // Corners are flattened triangle by triangle, so {0,1,2} and {2,1,3} become "0, 1, 2, 2, 1,
    // 3". Corner k of triangle i is therefore number 3i + k, the same position its coordinate has
    // in st.
    for (std::size_t i = 0; i < model.triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            if (i || k)
                out += ", ";
            appendInteger(out, model.triangles[i][k]);
        }
    out += "]\n        rel material:binding = </Object/Materials/Atlas>\n"
           "        point3f[] points = [";
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        out += i ? ", (" : "(";
        appendFloat(out, model.points[i].x);
        out += ", ";
        appendFloat(out, model.points[i].y);
        out += ", ";
        appendFloat(out, model.points[i].z);
        out += ')';
    }
    out += "]\n        texCoord2f[] primvars:st = [";
    for (std::size_t i = 0; i < model.st.size(); ++i) {
        out += i ? ", (" : "(";
        appendFloat(out, model.st[i].x);
        out += ", ";
        appendFloat(out, model.st[i].y);
        out += ')';
    }
    // readUsdz looks for this interpolation text after the st array. Without the "none" scheme,
    // USD would treat the mesh as a Catmull-Clark subdivision surface and round it off.
    out += "] (\n            interpolation = \"faceVarying\"\n        )\n"
           "        uniform token subdivisionScheme = \"none\"\n    }\n\n"
           "    def Scope \"Materials\"\n    {\n        def Material \"Atlas\"\n        {\n"
           "            token outputs:surface.connect = "
           "</Object/Materials/Atlas/Surface.outputs:surface>\n\n"
           "            def Shader \"Surface\"\n            {\n"
           "                uniform token info:id = \"UsdPreviewSurface\"\n"
           "                color3f inputs:diffuseColor.connect = "
           "</Object/Materials/Atlas/Texture.outputs:rgb>\n"
           "                float inputs:metallic = 0\n"
           "                float inputs:roughness = 0.8\n"
           "                token outputs:surface\n            }\n\n"
           "            def Shader \"Reader\"\n            {\n"
           "                uniform token info:id = \"UsdPrimvarReader_float2\"\n"
           "                string inputs:varname = \"st\"\n"
           "                float2 outputs:result\n            }\n\n"
           "            def Shader \"Texture\"\n            {\n"
           "                uniform token info:id = \"UsdUVTexture\"\n"
           "                asset inputs:file = @";
    // The path between the @ signs equals the ZIP entry name, which is how readUsdz finds the
    // atlas again.
    out += atlasEntryName;
    out += "@\n                token inputs:sourceColorSpace = \"sRGB\"\n"
           "                float2 inputs:st.connect = "
           "</Object/Materials/Atlas/Reader.outputs:result>\n"
           "                float3 outputs:rgb\n            }\n        }\n    }\n}\n";
    return out;
}

void writeUsdz(const TexturedModel& model, const std::filesystem::path& destination) {
    // Text and PNG are produced before the ZipWriter exists, so a failed encoding never reaches
    // the destination.
    const std::string text = usdText(model);
    const Bytes atlas = ImageFile::encodePng(model.atlas);
    // USD readers take the entry names as plain ASCII, without the UTF-8 flag.
    ZipWriter zip(destination, {.utf8Names = false});
    try {
        // The layer must go in first: USDZ takes a package's first entry as its root layer, and
        // readUsdz checks that one.
        zip.add(usdLayerName, asBytes(text), usdzAlignment);
        zip.add(atlasEntryName, atlas, usdzAlignment);
    } catch (const ZipLimitError&) {
        throw PlatformError("The model is too large for a USDZ package.");
    }
    // Reached only when both entries were added; an exception above skips it.
    zip.commit();
}

TexturedModel readUsdz(const std::filesystem::path& file) {
    // Has to stay alive until the atlas is decoded, because the entries and the layer text are
    // views into it.
    const Bytes bytes = files::readAll(file);
    const std::vector<Entry> all = entries(bytes);
    const std::string_view firstName = all.front().name;
    // The length test comes first so that size() - 5 cannot wrap around.
    if (firstName.size() < 5 || firstName.substr(firstName.size() - 5) != ".usda")
        refuse("its first entry is not a USD text layer.");
    const std::string_view text = asText(all.front().data);
    if (!text.starts_with("#usda 1.0"))
        refuse("its layer is not USD text.");

    TexturedModel model;
    const auto points = numbersAfter(text, "point3f[] points = [");
    const auto counts = numbersAfter(text, "int[] faceVertexCounts = [");
    const auto indices = numbersAfter(text, "int[] faceVertexIndices = [");
    const auto st = numbersAfter(text, "texCoord2f[] primvars:st = [");
    if (points.size() % 3 != 0 || st.size() % 2 != 0)
        refuse("its points or texture coordinates are incomplete.");
    // From here the counts must agree: two triangles need 2 counts, 6 indices and 12 st numbers,
    // that is 6 pairs.
    for (double c : counts)
        if (c != 3)
            refuse("only triangle meshes are read.");
    if (indices.size() != counts.size() * 3)
        refuse("its face counts and indices disagree.");
    if (st.size() / 2 != indices.size())
        refuse("it needs one texture coordinate per face corner.");
    // Certain to be found, since numbersAfter has already matched the same text. Searching from
    // here ignores an interpolation stated earlier in the layer.
    const std::size_t stAt = text.find("texCoord2f[] primvars:st = [");
    if (text.find("interpolation = \"faceVarying\"", stAt) == std::string_view::npos)
        refuse("its texture coordinates are not per face corner.");
    for (std::size_t i = 0; i < points.size(); i += 3)
        model.points.push_back({float(points[i]), float(points[i + 1]), float(points[i + 2])});
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        std::array<std::uint32_t, 3> tri{};
        for (int k = 0; k < 3; ++k) {
            const double v = indices[i + k];
            // Needs model.points filled already. With 4 points it accepts 0 to 3 and refuses -1, 4
            // and 1.5, so the cast below loses nothing.
            if (v < 0 || v >= double(model.points.size()) || v != std::floor(v))
                refuse("a face refers to a point that does not exist.");
            tri[k] = std::uint32_t(v);
        }
        model.triangles.push_back(tri);
    }
    for (std::size_t i = 0; i < st.size(); i += 2)
        model.st.push_back({float(st[i]), float(st[i + 1])});

    const std::string_view fileKey = "asset inputs:file = @";
    const std::size_t fileAt = text.find(fileKey);
    if (fileAt == std::string_view::npos)
        refuse("it has no texture.");
    const std::size_t nameStart = fileAt + fileKey.size();
    const std::size_t nameEnd = text.find('@', nameStart);
    if (nameEnd == std::string_view::npos)
        refuse("its texture path is not closed.");
    const std::string_view textureName = text.substr(nameStart, nameEnd - nameStart);
    for (const Entry& entry : all)
        if (entry.name == textureName) {
            // Whatever the decoder throws is reported as a PlatformError like the other refusals.
            try {
                model.atlas = ImageFile::decode(entry.data);
            } catch (const std::exception& e) {
                refuse("its texture is damaged (" + std::string(e.what()) + ").");
            }
            return model;
        }
    refuse("its texture “" + std::string(textureName) + "” is not in the package.");
}

} // namespace platform::photogrammetry
