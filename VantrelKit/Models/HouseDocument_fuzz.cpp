// libFuzzer target: the house document decoder. Anything that decodes must
// encode again to a text that decodes to the same document (the library
// rewrites house.json through this path), and validation and the derived
// values must never crash on it.

#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseSummary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using vantrel::HouseDocument;
using vantrel::HouseError;

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "house document fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HouseDocument document;
    try {
        document = HouseDocument::fromJson(text);
    } catch (const HouseError&) {
        return 0;
    }

    const std::string json = document.json();
    HouseDocument again;
    try {
        again = HouseDocument::fromJson(json);
    } catch (const HouseError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fault("an encoded document does not decode");
    }
    if (!(again == document))
        fault("the round trip changed the document");
    if (again.json() != json)
        fault("the round trip changed the text");

    bool valid = true;
    try {
        document.validate();
    } catch (const HouseError&) {
        valid = false;
    }

    const auto summary = vantrel::HouseSummary::from(document);
    if (!(vantrel::HouseSummary::fromJson(summary.json()) == summary))
        fault("the summary round trip changed it");
    (void)document.objects();
    (void)document.videoDuration();
    for (const auto& item : document.items)
        (void)item.corners();
    for (const auto& patch : document.mesh) {
        const bool patchValid = patch.valid();
        if (valid && !patchValid)
            fault("a valid document holds a damaged patch");
        (void)patch.positions();
        (void)patch.indices();
    }
    return 0;
}
