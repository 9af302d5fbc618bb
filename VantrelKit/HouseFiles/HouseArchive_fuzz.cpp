// libFuzzer target: the archive reader on a file. Every input must end in a
// document or a HouseError/PlatformError, and a refused archive must never
// leave a "house.json" behind.

#include "platform/base/PlatformError.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/Models/HouseError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void removeWorkFolder();

// A folder of this process, removed at exit.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("house-archive-fuzz-" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    // Registered after the path exists, so the handler runs before it is destroyed.
    [[maybe_unused]] static const int registered = std::atexit(removeWorkFolder);
    return folder;
}

void removeWorkFolder() {
    std::error_code ignored;
    fs::remove_all(workFolder(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = workFolder() / "input.nestorvale";
    const fs::path out = workFolder() / "out";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool read = false;
    try {
        const vantrel::HouseDocument document = vantrel::HouseArchive::read(archive, out);
        document.validate();
        read = true;
    } catch (const vantrel::HouseError&) {
    } catch (const platform::PlatformError&) {
    }
    if (!read && fs::exists(out / "house.json")) {
        std::fprintf(stderr, "house archive fuzz: a refused archive left house.json\n");
        std::abort();
    }
    std::error_code ignored;
    fs::remove_all(out, ignored);
    return 0;
}
