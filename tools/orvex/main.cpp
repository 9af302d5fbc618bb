// orvex: the command-line tool for batch work on houses and recordings.
#include "platform/files/DocumentsFolder.h"
#include "tools/orvex/Cli.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using orvex::cli::Arguments;
using orvex::cli::Command;

std::vector<Command> allCommands() {
    std::vector<Command> all;
    for (const auto* group : {&orvex::cli::houseCommands(), &orvex::cli::motionCommands(),
                              &orvex::cli::motionAnalysisCommands(),
                              &orvex::cli::motionTrackingCommands(),
                              &orvex::cli::lzfseCommands()})
        all.insert(all.end(), group->begin(), group->end());
    return all;
}

void printUsage(std::ostream& out) {
    out << "usage: orvex [--documents DIR] COMMAND ...\n\ncommands:\n";
    for (const Command& c : allCommands())
        out << "  orvex " << c.group << ' ' << c.name << (c.usage.empty() ? "" : " ") << c.usage
            << '\n';
    out << "\nThe documents folder defaults to ~/Documents/Orvex Tools; ORVEX_DOCUMENTS or\n"
           "--documents DIR choose another.\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        printUsage(words.empty() ? std::cerr : std::cout);
        return words.empty() ? 2 : 0;
    }
    try {
        Arguments args(std::move(words));
        if (auto documents = args.option("--documents"))
            platform::setDocumentsFolderOverride(*documents);
        const std::string group = args.positional("command");
        const std::string name = args.positional("subcommand");
        for (const Command& c : allCommands()) {
            if (c.group == group && c.name == name)
                return c.run(args);
        }
        throw orvex::cli::UsageError("Unknown command: " + group + " " + name);
    } catch (const orvex::cli::UsageError& e) {
        std::cerr << "orvex: " << e.what() << "\n\n";
        printUsage(std::cerr);
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
