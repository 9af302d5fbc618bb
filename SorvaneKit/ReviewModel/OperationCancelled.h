#pragma once

#include <exception>

namespace sorvane {

// Thrown by long operations of the review worker when their caller cancelled
// them. It is not a failure to show: a cancelled request publishes nothing.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace sorvane
