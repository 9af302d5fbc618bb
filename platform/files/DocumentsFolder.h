#pragma once

#include <filesystem>

namespace platform {

// The folder that holds the tools' libraries ("Houses", "Objects",
// "Recordings", "Exports"). Resolution order: an override set by the program
// (the CLI's --documents DIR), the ORVEX_DOCUMENTS environment variable,
// then "~/Documents/Orvex Tools".
std::filesystem::path documentsFolder();

// Sets (or, with an empty path, clears) the program's override.
void setDocumentsFolderOverride(const std::filesystem::path& folder);

} // namespace platform
