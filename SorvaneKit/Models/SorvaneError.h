#pragma once

#include <stdexcept>
#include <string>

namespace sorvane {

// The motion tool's own failures. The message is written for the user and is
// shown unchanged, so it is also what `what()` returns.
class SorvaneError : public std::runtime_error {
public:
    explicit SorvaneError(const std::string& message) : std::runtime_error(message) {}

    std::string message() const { return what(); }
};

} // namespace sorvane
