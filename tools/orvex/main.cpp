// orvex: the command-line tool for batch work on houses, objects and recordings.
#include "tools/orvex/Cli.h"

int main(int argc, char** argv) {
    using namespace orvex::cli;
    return runCommandLine(
        argc, argv, {&houseCommands(), &lzfseCommands(), &motionCommands(), &objectCommands()},
        Elsewhere::runMovieProgram);
}
