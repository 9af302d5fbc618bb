// orvex-movie's house commands: the demo house filmed with the simulated
// camera (`orvex house demo --with-video`).
#include "platform/files/DocumentsFolder.h"
#include "tools/orvex/Cli.h"
#include "VantrelKit/DemoHouse/DemoHouseVideo.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <iostream>

namespace orvex::cli {

namespace {

int demoWithVideo(Arguments& args) {
    // Without the option the demo writes no movie: orvex makes it itself.
    if (!args.flag("--with-video"))
        throw UsageError("orvex-movie runs only the commands that read or write movies; run "
                         "house demo with orvex.");
    args.expectEnd();
    vantrel::HouseRepository houses(platform::documentsFolder() / "Houses");
    std::cout << vantrel::DemoHouseVideo::save(houses).id.text() << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& houseMovieCommands() {
    static const std::vector<Command> commands{
        {"house", "demo", demoWithVideo},
    };
    return commands;
}

} // namespace orvex::cli
