import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// A whole-number field under a small caption. It shows `value`; what the
// user types is handed to `edited` (the owner clamps and stores it), and the
// field then shows the stored value again.
ColumnLayout {
    id: root

    property string caption
    property int value
    property alias field: input
    signal edited(int value)

    spacing: 4

    function commit() {
        const typed = parseInt(input.text, 10)
        if (!isNaN(typed))
            root.edited(typed)
        // The stored value may differ from the typed one (clamped or
        // unchanged); show it.
        input.text = Qt.binding(function () { return String(root.value) })
    }

    Label {
        text: root.caption
        color: SorvaneTheme.secondaryText
        font.pixelSize: 11
    }
    TextField {
        id: input
        objectName: root.objectName.length > 0 ? root.objectName + ".input" : ""
        Layout.preferredWidth: 100
        text: String(root.value)
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,9}/ }
        selectByMouse: true
        Accessible.name: root.caption
        onTextEdited: {
            if (text.length > 0)
                root.commit()
        }
        onEditingFinished: root.commit()
    }
}
