// orvex-movie's recording import: the checks open the movie.
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "tools/orvex/Cli.h"

#include <iostream>
#include <string>
#include <vector>

namespace orvex::cli {

namespace {

int import(Arguments& args) {
    const std::string folder = args.positional("recording folder");
    args.expectEnd();
    std::cout << sorvane::ClipStorage().importRecording(folder).id().text() << '\n';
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
