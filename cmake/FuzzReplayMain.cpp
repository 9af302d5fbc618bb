// Runs a libFuzzer target without libFuzzer: every file of the corpus folders
// given on the command line goes once through LLVMFuzzerTestOneInput, so the
// regression corpus is checked by every ordinary build (sanitized ones
// included). A target reports a fault by aborting or by a sanitizer; this
// program fails on its own when a folder is missing or empty, so that a lost
// corpus cannot pass unnoticed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(argv[i], error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file())
                files.push_back(it->path());
        }
        if (error || files.empty()) {
            std::fprintf(stderr, "%s: no corpus files in %s\n", argv[0], argv[i]);
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(file, error)));
            if (error || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
                return 1;
            }
            // An empty vector's data() may be null; libFuzzer never passes null.
            static const std::uint8_t none = 0;
            const auto* data =
                bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data());
            std::fprintf(stderr, "%s\n", file.filename().c_str());
            LLVMFuzzerTestOneInput(data, bytes.size());
        }
        std::fprintf(stderr, "%zu inputs of %s replayed\n", files.size(), argv[i]);
    }
    return 0;
}
