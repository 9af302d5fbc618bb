// orvex-movie: the commands of orvex that read or write movies, started by
// orvex so that its other commands never load the movie libraries.
#include "tools/orvex/Cli.h"

int main(int argc, char** argv) {
    using namespace orvex::cli;
    return runCommandLine(argc, argv,
                          {&houseMovieCommands(), &houseScanCommands(), &motionAnalysisCommands(),
                           &motionTrackingCommands(), &motionImportCommands(),
                           &motionRecordCommands()},
                          Elsewhere::refuse);
}
