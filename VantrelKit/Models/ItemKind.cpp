/*
 * Maps item kinds to their stored text and back; the title and the reverse lookup both derive from
 * rawValue, so the spellings live in one switch.
 */
#include "VantrelKit/Models/ItemKind.h"

namespace vantrel {

std::string_view rawValue(ItemKind kind) {
    switch (kind) {
    case ItemKind::object:
        return "object";
    case ItemKind::wall:
        return "wall";
    case ItemKind::door:
        return "door";
    case ItemKind::window:
        return "window";
    case ItemKind::opening:
        return "opening";
    case ItemKind::floor:
        return "floor";
    }
    // Reached only for a value outside the enumerators.
    return "object";
}

std::string title(ItemKind kind) {
    std::string text(rawValue(kind));
    // ASCII shift, 'o' to 'O'; relies on raw values starting with a lower-case letter.
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::optional<ItemKind> itemKindFromRaw(std::string_view raw) {
    for (ItemKind kind : allItemKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

} // namespace vantrel
