// orvex lzfse encode|decode IN OUT: the stream codec for whole files.
#include "platform/base/PlatformError.h"
#include "platform/compression/Lzfse.h"
#include "platform/files/Files.h"
#include "tools/orvex/Cli.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace orvex::cli {
namespace {

// Decoded output is not allowed to grow past this; a stream claiming more is
// refused rather than exhausting memory.
constexpr std::size_t maximumDecodedSize = std::size_t{1} << 32;

int encode(Arguments& args) {
    const std::string in = args.positional("input file");
    const std::string out = args.positional("output file");
    args.expectEnd();
    const platform::Bytes source = platform::files::readAll(in);
    // Worst case is one uncompressed block plus block and end headers.
    platform::Bytes stream(source.size() + 4096);
    const std::size_t size = platform::lzfse::encode(source, stream);
    if (size == 0)
        throw platform::PlatformError("Could not compress “" + in + "”.");
    stream.resize(size);
    platform::files::writeAtomically(out, stream);
    std::cout << source.size() << " → " << size << " bytes\n";
    return 0;
}

int decode(Arguments& args) {
    const std::string in = args.positional("input file");
    const std::string out = args.positional("output file");
    args.expectEnd();
    const platform::Bytes stream = platform::files::readAll(in);
    platform::Bytes output(std::max<std::size_t>(stream.size() * 4, 4096));
    for (;;) {
        const auto result = platform::lzfse::decode(stream, output);
        if (result.status == platform::lzfse::DecodeStatus::ok) {
            output.resize(result.size);
            break;
        }
        if (result.status == platform::lzfse::DecodeStatus::damaged ||
            output.size() >= maximumDecodedSize)
            throw platform::PlatformError("“" + in + "” is not a complete LZFSE stream.");
        output.resize(std::min(output.size() * 2, maximumDecodedSize));
    }
    platform::files::writeAtomically(out, output);
    std::cout << stream.size() << " → " << output.size() << " bytes\n";
    return 0;
}

} // namespace

const std::vector<Command>& lzfseCommands() {
    static const std::vector<Command> commands{
        {"lzfse", "encode", "IN OUT", encode},
        {"lzfse", "decode", "IN OUT", decode},
    };
    return commands;
}

} // namespace orvex::cli
