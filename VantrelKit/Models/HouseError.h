#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The one error of the house tool. Its message is user-facing: it is shown
// verbatim in an alert, so it must read well on its own.
class HouseError : public std::runtime_error {
public:
    explicit HouseError(const std::string& message) : std::runtime_error(message) {}

    std::string message() const { return what(); }
};

} // namespace vantrel
