#pragma once

#include <string_view>

namespace platform::text {

// True when a spreadsheet opening this cell text would take it for a formula
// (or see a control character first): its first user-perceived character
// after leading spaces is = + - @ tab, CR, LF or CR LF on its own. A sign
// that carries a combining mark ("-́") is a different character and does not
// count. Exporters put an apostrophe in front of such text so that it stays
// text.
bool startsLikeFormula(std::string_view text);

} // namespace platform::text
