#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::cli {

// A mistake in the command line itself (exit status 2, usage shown).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words after the tool's name and subcommand, with "--name VALUE"
// options taken out as they are asked for.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}

    // Removes and returns the value of "--name VALUE" (last one wins);
    // nothing when absent. A missing value is a usage error.
    std::optional<std::string> option(std::string_view name);
    // Removes and returns every value of a repeatable option, in order.
    std::vector<std::string> options(std::string_view name);
    // Removes every "--name" that stands alone (an option without a value)
    // and tells whether there was one.
    bool flag(std::string_view name);
    // Removes and returns the next positional word; usage error when none.
    // Take a command's options before its positionals, so that an option's
    // value is never mistaken for a positional word.
    std::string positional(std::string_view what);
    // Usage error when words are left over (unknown options or extra words).
    void expectEnd() const;

private:
    std::vector<std::string> words_;
};

using Handler = int (*)(Arguments&);

// The tool is two programs. Commands that read or write movies need FFmpeg
// and OpenCV, whose hundred-odd shared libraries cost a start-up many times
// longer than the work of a house or LZFSE command; they are linked only
// into `orvex-movie`, which `orvex` starts in its own place for them. Users
// only ever call `orvex`.
struct CommandName {
    std::string_view group; // "house", "motion"
    std::string_view name;  // "verify", "list", ...
    std::string_view usage; // arguments, for the help text
};

// Every command of the tool, in the order of the help text.
const std::vector<CommandName>& commandList();

struct Command {
    std::string_view group;
    std::string_view name;
    Handler run;
};

// The handlers, by source file. `orvex` links house, lzfse, motion (the
// recordings library) and object, `orvex-movie` houseMovie (the demo house filmed),
// houseScan (a scripted scan, which records the reference video),
// motionAnalysis, motionTracking, motionImport (the import checks open the
// movie) and motionRecord.
const std::vector<Command>& houseCommands();
const std::vector<Command>& houseMovieCommands();
const std::vector<Command>& houseScanCommands();
const std::vector<Command>& lzfseCommands();
const std::vector<Command>& motionCommands();
const std::vector<Command>& objectCommands();
const std::vector<Command>& motionAnalysisCommands();
const std::vector<Command>& motionTrackingCommands();
const std::vector<Command>& motionImportCommands();
const std::vector<Command>& motionRecordCommands();

// What a program does with a listed command it has no handler for.
enum class Elsewhere {
    runMovieProgram, // `orvex`: hand it to orvex-movie beside this program
    refuse,          // `orvex-movie`: a usage error
};

// The whole command line: options, dispatch, messages and exit statuses
// (0 done, 1 failure with the tool's message, 2 usage error with the usage).
int runCommandLine(int argc, char** argv, const std::vector<const std::vector<Command>*>& handlers,
                   Elsewhere elsewhere);

// A user-given text (a house, recording or object name) as one field of a
// plain listing: control characters (C0, DEL, C1) and the backslash come out
// as \t, \n, \r, \\ or \xHH, so that a name can never break a row or
// a field apart. Everything else, including ill-formed UTF-8, is kept.
std::string printable(std::string_view text);

// Refuses anything but a regular file as an input file, with the message
// the file layer gives: opening a FIFO or a device to read it whole would
// wait for a writer or never end.
void requireRegularFile(const std::string& path);

} // namespace orvex::cli
