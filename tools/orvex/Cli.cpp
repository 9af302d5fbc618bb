#include "tools/orvex/Cli.h"

#include <algorithm>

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
    for (auto it = words_.begin(); it != words_.end();) {
        if (*it != name) {
            ++it;
            continue;
        }
        if (std::next(it) == words_.end())
            throw UsageError("The option " + std::string(name) + " needs a value.");
        values.push_back(*std::next(it));
        it = words_.erase(it, std::next(it, 2));
    }
    return values;
}

bool Arguments::flag(std::string_view name) {
    const auto end = std::remove(words_.begin(), words_.end(), name);
    const bool found = end != words_.end();
    words_.erase(end, words_.end());
    return found;
}

std::string Arguments::positional(std::string_view what) {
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

} // namespace orvex::cli
