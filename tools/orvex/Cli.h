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

struct Command {
    std::string_view group; // "house", "motion"
    std::string_view name;  // "verify", "list", ...
    std::string_view usage; // arguments, for the help text
    Handler run;
};

// Each command group registers its commands here.
const std::vector<Command>& houseCommands();
const std::vector<Command>& motionCommands();
const std::vector<Command>& motionAnalysisCommands();
const std::vector<Command>& motionTrackingCommands();
const std::vector<Command>& lzfseCommands();

} // namespace orvex::cli
