// orvex-movie's recording import: the checks open the movie.
#include "SorvaneKit/CaptureImport/CaptureImport.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "tools/orvex/Cli.h"

#include <iostream>
#include <string>
#include <vector>

namespace orvex::cli {

namespace {

// A recording folder, an .r3d capture or a capture folder, by content.
int import(Arguments& args) {
    const std::string path = args.positional("recording folder or capture");
    args.expectEnd();
    std::cout << sorvane::CaptureImport::importPath(path, sorvane::ClipStorage()).id().text()
              << '\n';
    return 0;
}

int verify(Arguments& args) {
    const std::string folder = args.positional("recording folder");
    args.expectEnd();
    sorvane::ClipStorage().checkRecording(folder);
    std::cout << "ok\n";
    return 0;
}

} // namespace

const std::vector<Command>& motionImportCommands() {
    static const std::vector<Command> commands{
        {"motion", "import", import},
        {"motion", "verify", verify},
    };
    return commands;
}

} // namespace orvex::cli
