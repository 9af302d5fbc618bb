#pragma once

#include "SorvaneKit/Models/SorvaneError.h"

#include <string>

namespace sorvane {

// The one form of every message about a capture that cannot be imported:
// which file (or which part of it) and what is wrong with it.
// `fault` may be a whole sentence of a lower layer, full stop included.
inline SorvaneError captureFault(const std::string& file, const std::string& fault) {
    const bool ended = !fault.empty() && fault.back() == '.';
    return SorvaneError("Cannot import “" + file + "”: " + fault + (ended ? "" : "."));
}

} // namespace sorvane
