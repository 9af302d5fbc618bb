// orvex lzfse encode|decode IN OUT: the stream codec for whole files.
#include "platform/base/PlatformError.h"
#include "platform/compression/Lzfse.h"
#include "platform/files/Files.h"
#include "tools/orvex/Cli.h"

#include <iostream>
#include <limits>
#include <string>

namespace orvex::cli {
namespace {

// Room past the output that lets the decoder copy in whole words.
constexpr std::size_t spare = 64;

int encode(Arguments& args) {
    const std::string in = args.positional("input file");
    const std::string out = args.positional("output file");
    args.expectEnd();
    requireRegularFile(in);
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
    requireRegularFile(in);
    const platform::Bytes stream = platform::files::readAll(in);
    // The block headers give the output size up front, and only sizes the
    // payloads can really produce, so one exactly sized buffer (plus room for
    // the decoder's fast copies) serves any stream.
    const auto size = platform::lzfse::decodedSize(stream);
    if (!size || *size > std::numeric_limits<std::size_t>::max() - spare)
        throw platform::PlatformError("“" + in + "” is not a complete LZFSE stream.");
    platform::Bytes output(static_cast<std::size_t>(*size) + spare);
    const auto result = platform::lzfse::decode(stream, output);
    if (result.status != platform::lzfse::DecodeStatus::ok || result.size != *size)
        throw platform::PlatformError("“" + in + "” is not a complete LZFSE stream.");
    output.resize(result.size);
    platform::files::writeAtomically(out, output);
    std::cout << stream.size() << " → " << output.size() << " bytes\n";
    return 0;
}

} // namespace

const std::vector<Command>& lzfseCommands() {
    static const std::vector<Command> commands{
        {"lzfse", "encode", encode},
        {"lzfse", "decode", decode},
    };
    return commands;
}

} // namespace orvex::cli
