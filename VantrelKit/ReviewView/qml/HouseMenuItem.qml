import QtQuick
import QtQuick.Controls
import VantrelKit

// An entry of the review's menus with its symbol before the title.
MenuItem {
    id: entry

    property string symbol

    icon.source: symbol.length > 0
                 ? "image://symbol/" + symbol + "?color="
                   + String(enabled ? HouseTheme.amber : HouseTheme.secondaryText).substring(1)
                 : ""
    icon.color: "transparent"
    icon.width: 18
    icon.height: 18
    Accessible.name: text
}
