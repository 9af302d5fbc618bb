#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The kind of a mapped item; stored by its raw value.
enum class ItemKind { object, wall, door, window, opening, floor };

inline constexpr std::array<ItemKind, 6> allItemKinds{ItemKind::object,  ItemKind::wall,
                                                      ItemKind::door,    ItemKind::window,
                                                      ItemKind::opening, ItemKind::floor};

// "object", "wall", … as stored in JSON.
std::string_view rawValue(ItemKind kind);
// The raw value with its first letter capitalised ("Object", "Wall", …).
std::string title(ItemKind kind);
// Nothing for any text that is not exactly a raw value.
std::optional<ItemKind> itemKindFromRaw(std::string_view raw);

} // namespace vantrel
