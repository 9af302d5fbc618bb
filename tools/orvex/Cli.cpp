/*
 * Parses the command line and dispatches it to a handler, and holds the text helpers the handlers
 * share. Arguments works by removal: each query takes its words out of one shared list, so
 * whatever remains at expectEnd is a mistake. runCommandLine takes the global option, then the two
 * command words, checks them against commandList, and calls the matching handler or replaces the
 * process with orvex-movie. Errors travel as exceptions and become exit statuses only there.
 */
#include "tools/orvex/Cli.h"

#include "platform/base/PlatformError.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/files/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace orvex::cli {

std::optional<std::string> Arguments::option(std::string_view name) {
    // Given more than once, the last one counts.
    std::vector<std::string> values = options(name);
    if (values.empty())
        return std::nullopt;
    return std::move(values.back());
}

std::vector<std::string> Arguments::options(std::string_view name) {
    std::vector<std::string> values;
    // Each match removes two words and goes on behind them: from "--seed a ID --seed b" come the
    // values a and b, and only ID stays. The word after a match is taken as its value without
    // being looked at.
    for (auto it = words_.begin(); it != words_.end();) {
        if (*it != name) {
            ++it;
            continue;
        }
        if (std::next(it) == words_.end())
            throw UsageError("The option " + std::string(name) + " needs a value.");
        values.push_back(*std::next(it));
        // erase invalidates the iterator, so the loop continues from the one it returns. The value
        // had to be copied before this.
        it = words_.erase(it, std::next(it, 2));
    }
    return values;
}

bool Arguments::flag(std::string_view name) {
    // std::remove only shifts the kept words forward and returns their new end; the erase below
    // shortens the vector. The comparison has to come before that erase, which invalidates the
    // iterator.
    const auto end = std::remove(words_.begin(), words_.end(), name);
    const bool found = end != words_.end();
    words_.erase(end, words_.end());
    return found;
}

std::string Arguments::positional(std::string_view what) {
    // Only a leading "--" is skipped, so a word such as "-5" counts as positional. Skipped words
    // stay in the list, where expectEnd reports them if nobody asks for them.
    auto it = std::find_if(words_.begin(), words_.end(),
                           [](const std::string& w) { return !w.starts_with("--"); });
    if (it == words_.end())
        throw UsageError("Missing " + std::string(what) + ".");
    std::string word = *it;
    words_.erase(it);
    return word;
}

void Arguments::expectEnd() const {
    if (!words_.empty())
        throw UsageError("Unexpected argument: " + words_.front());
}

const std::vector<CommandName>& commandList() {
    // Built on the first call and kept for the whole run. The views point at string literals, so
    // they stay valid too. runCommandLine refuses a command without an entry here, even if a
    // handler for it exists.
    static const std::vector<CommandName> commands{
        {"house", "verify", "FILE.nestorvale [--json]"},
        {"house", "info", "FILE [--json]"},
        {"house", "list", "[--json]"},
        {"house", "demo", "[--with-video]"},
        {"house", "import", "FILE.nestorvale"},
        {"house", "export", "ID --as nestorvale|usdz|obj|csv|mov [--room ROOM]"},
        {"house", "remove", "ID"},
        {"house", "pick", "ID --frame N --at X,Y"},
        {"house", "view", "ID --item ITEM"},
        {"house", "scan", "[--scene FILE --path PATH.json] [--into ID [--replace ROOM]]"},
        {"object", "list", ""},
        {"object", "demo", ""},
        {"object", "export", "ID --as model|surface|obj|photos"},
        {"object", "scan", "[--scene FILE --path PATH.json] [--colored] [--name NAME]"},
        {"object", "photomodel", "ID"},
        {"motion", "list", "[--json]"},
        {"motion", "import", "FOLDER"},
        {"motion", "info", "ID [--json]"},
        {"motion", "verify", "FOLDER"},
        {"motion", "remove", "ID"},
        {"motion", "demo", "[--irregular]"},
        {"motion", "record", "[--camera simulated[:SCENE.json]|replay:CAPTURE] [--seconds S]"},
        {"motion", "frame", "ID --frame N --out F.png|F.jpg"},
        {"motion", "measure", "ID --frame N --at X,Y [--min-confidence 0|1|2] [--radius 0|1|2]"},
        {"motion", "table",
         "ID --object NAME|--all --csv|--xlsx [--first N] [--last N] [--step N] "
         "[--min-confidence 0|1|2] [--radius 0|1|2]"},
        {"motion", "track", "ID --seed NAME@FRAME:X,Y[,FRACTION] [--seed ...]"},
        {"motion", "tracks", "ID"},
        {"lzfse", "encode", "IN OUT"},
        {"lzfse", "decode", "IN OUT"},
    };
    return commands;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative and pass the
        // test for c < 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls are U+0080…U+009F, in UTF-8 0xC2 followed by 0x80…0x9F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // The backslash is doubled so that a name holding a real backslash and a "t" prints
        // differently from one holding a tab.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || c1) {
            // For a C1 control the second byte is the code point's value, and ++i consumes it so
            // that it is not written again. U+0085, bytes C2 85, comes out as \x85, while C2 A0
            // lies above the range and is copied unchanged.
            const unsigned char value = c1 ? static_cast<unsigned char>(text[++i]) : c;
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", value);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void requireRegularFile(const std::string& path) {
    platform::files::fileSize(path); // throws for anything but a regular file
}

namespace {

void printUsage(std::ostream& out) {
    out << "usage: orvex [--documents DIR] COMMAND ...\n\ncommands:\n";
    for (const CommandName& c : commandList())
        out << "  orvex " << c.group << ' ' << c.name << (c.usage.empty() ? "" : " ") << c.usage
            << '\n';
    out << "\nThe documents folder defaults to ~/Documents/Orvex Tools; ORVEX_DOCUMENTS or\n"
           "--documents DIR choose another.\n";
}

// Commands that `orvex` runs itself, except with an option that makes them
// write a movie: then the whole command goes to orvex-movie.
struct MovieOption {
    std::string_view group;
    std::string_view name;
    std::string_view option;
};
constexpr MovieOption movieOptions[] = {
    {"house", "demo", "--with-video"},
};

bool needsMovieProgram(const std::string& group, const std::string& name, const Arguments& args) {
    return std::any_of(std::begin(movieOptions), std::end(movieOptions), [&](const MovieOption& m) {
        // flag removes what it finds, so it works on a copy; the caller's arguments must still be
        // complete for the handler.
        Arguments rest = args;
        return m.group == group && m.name == name && rest.flag(m.option);
    });
}

// The movie program sits beside this one, in the build folder as when
// installed. It gets the command line exactly as given, so options, messages
// and statuses are the same as if this program had run the command; exec
// keeps the process, its standard streams and its environment.
[[noreturn]] void runMovieProgram(char** argv) {
    std::error_code error;
    // On Linux this link names the running executable, even when the shell found it through PATH.
    // argv[0] serves only when the link cannot be read.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path program =
        (error ? std::filesystem::path(argv[0]) : self).parent_path() / "orvex-movie";
    // exec discards the process's memory, including output still waiting in the stream's buffer.
    std::cout.flush();
    std::string programText = program.string();
    // The first word is the new program's own path and the rest are the caller's pointers.
    // programText must stay unchanged until execv, since words points into it.
    std::vector<char*> words{programText.data()};
    for (char** word = argv + 1; *word != nullptr; ++word)
        words.push_back(*word);
    words.push_back(nullptr);
    ::execv(programText.c_str(), words.data());
    // execv returns only on failure, so reaching this line means that errno holds the reason.
    throw platform::PlatformError::fromErrno("Could not start", program, errno);
}

} // namespace

int runCommandLine(int argc, char** argv, const std::vector<const std::vector<Command>*>& handlers,
                   Elsewhere elsewhere) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // Help is recognised only as the very first word. An empty command line prints the same text,
    // but to standard error and with status 2.
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        printUsage(words.empty() ? std::cerr : std::cout);
        return words.empty() ? 2 : 0;
    }
    try {
        Arguments args(std::move(words));
        // Taken before the positionals: in "--documents /d house list" the folder would otherwise
        // be read as the command. It must also be set before a handler opens a library.
        if (auto documents = args.option("--documents"))
            platform::setDocumentsFolderOverride(*documents);
        const std::string group = args.positional("command");
        const std::string name = args.positional("subcommand");
        // Checked before any dispatch, so that a mistyped command is reported here instead of
        // starting orvex-movie.
        const bool listed =
            std::any_of(commandList().begin(), commandList().end(),
                        [&](const CommandName& c) { return c.group == group && c.name == name; });
        if (!listed)
            throw UsageError("Unknown command: " + group + " " + name);
        // This has to precede the handler search, because `orvex` has a handler of its own for
        // "house demo" that would match first.
        if (elsewhere == Elsewhere::runMovieProgram && needsMovieProgram(group, name, args))
            runMovieProgram(argv);
        for (const auto* list : handlers) {
            for (const Command& c : *list) {
                if (c.group == group && c.name == name)
                    return c.run(args);
            }
        }
        if (elsewhere == Elsewhere::runMovieProgram)
            runMovieProgram(argv);
        throw UsageError("orvex-movie runs only the commands that read or write movies; run " +
                         group + " " + name + " with orvex.");
    } catch (const UsageError& e) {
        // UsageError is itself a std::exception, so this clause must stand before the general one
        // to get status 2 and the usage text.
        std::cerr << "orvex: " << e.what() << "\n\n";
        printUsage(std::cerr);
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}

} // namespace orvex::cli
