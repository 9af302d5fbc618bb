#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// Text for XML content and attributes: characters XML 1.0 does not allow are
// dropped, markup characters escaped. Ill-formed UTF-8 becomes U+FFFD (one
// per ill-formed byte) so that the document stays well-formed.
void appendXmlText(std::string& out, std::string_view text);
std::string xmlText(std::string_view text);

} // namespace sorvane
