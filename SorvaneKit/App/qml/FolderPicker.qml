import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// Chooses a folder on this computer, or with `fileSuffix` set a file of that
// kind, entirely by keyboard if need be: the path field (Ctrl+L) goes
// wherever a typed path leads on Enter (or takes the file it names), Tab
// reaches the list of subfolders and files, Enter goes into the current
// folder or takes the current file, Backspace goes up. For folders, "Open"
// accepts the subfolder chosen in the list, or else the folder shown; for
// files, the file chosen in the list.
Dialog {
    id: picker

    property alias browser: browser
    // The folder shown when the picker opens.
    property url startFolder
    // Set (".nestorvale"): the picker chooses a file of this kind.
    property alias fileSuffix: browser.fileSuffix
    readonly property bool choosesFile: fileSuffix.length > 0
    // Shown for a folder with nothing to list.
    property string emptyText: choosesFile
                               ? "This folder has no subfolders and no " + fileSuffix + " files."
                               : "This folder has no subfolders. Open imports it as it is."
    // The folder that "Open" accepts.
    readonly property url chosenFolder: list.chosen.length > 0
                                        ? browser.folder + "/" + encodeURIComponent(list.chosen)
                                        : browser.folder

    signal chosen(url folder)
    signal fileChosen(url file)

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, (Overlay.overlay ? Overlay.overlay.width : 560) - 32)
    height: Math.min(600, (Overlay.overlay ? Overlay.overlay.height : 600) - 32)
    padding: 16
    topPadding: 0

    onAboutToShow: {
        if (startFolder.toString().length > 0)
            browser.folder = startFolder
        pathField.text = browser.path
        list.forceActiveFocus()
    }
    // A file vanished since it was listed is reported by whoever opens it.
    onAccepted: {
        if (!choosesFile)
            chosen(chosenFolder)
        else if (list.chosenFile.length > 0)
            fileChosen(browser.folder + "/" + encodeURIComponent(list.chosenFile))
    }

    // Takes a file (a listed name or a typed path) and closes; a name that is
    // no such file keeps the picker open with the reason shown.
    function takeFile(typed) {
        const file = browser.fileURL(typed)
        if (file.toString().length === 0)
            return false
        close()
        fileChosen(file)
        return true
    }

    FolderBrowser {
        id: browser
        onFolderChanged: {
            pathField.text = path
        }
    }

    background: Rectangle {
        color: SorvaneTheme.background
        radius: 16
        border.color: SorvaneTheme.panelBorder
    }
    header: Label {
        text: picker.title
        color: SorvaneTheme.primaryText
        font.pixelSize: 17
        font.bold: true
        elide: Text.ElideRight
        padding: 16
    }

    Shortcut {
        sequence: "Ctrl+L"
        enabled: picker.opened
        onActivated: {
            pathField.forceActiveFocus(Qt.ShortcutFocusReason)
            pathField.selectAll()
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            SorvaneButton {
                objectName: "folderUp"
                symbol: "chevron.left"
                Accessible.name: "Up"
                ToolTip.text: "Up (Backspace)"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                enabled: browser.canGoUp
                onClicked: browser.up()
            }
            TextField {
                id: pathField
                objectName: "folderPath"
                Layout.fillWidth: true
                selectByMouse: true
                Accessible.name: "Folder path"
                onAccepted: {
                    if (browser.go(text))
                        list.forceActiveFocus()
                    else if (picker.choosesFile)
                        picker.takeFile(text)
                }
            }
        }

        Label {
            objectName: "folderError"
            Layout.fillWidth: true
            visible: browser.error.length > 0
            text: browser.error
            color: SorvaneTheme.orange
            wrapMode: Text.Wrap
        }

        ListView {
            id: list

            // The subfolder picked by click or arrow key; "" for the folder
            // shown or a file.
            property string chosen
            // The file picked by click or arrow key; "" for none.
            property string chosenFile

            objectName: "folderList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            activeFocusOnTab: true
            keyNavigationEnabled: true
            currentIndex: -1
            model: browser.subfolders.concat(browser.files)
            highlightMoveDuration: 0
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Folders"

            // A new folder starts with nothing picked, so that "Open" means
            // the folder shown until a subfolder is picked.
            onModelChanged: currentIndex = -1
            onCurrentIndexChanged: {
                const folders = browser.subfolders.length
                chosen = currentIndex >= 0 && currentIndex < folders
                         ? browser.subfolders[currentIndex] : ""
                chosenFile = currentIndex >= folders && currentIndex < count
                             ? browser.files[currentIndex - folders] : ""
            }
            Keys.onReturnPressed: enterCurrent()
            Keys.onEnterPressed: enterCurrent()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Backspace) {
                    browser.up()
                    event.accepted = true
                }
            }
            function enterCurrent() {
                if (chosenFile.length > 0)
                    picker.takeFile(chosenFile)
                else if (chosen.length > 0)
                    browser.enter(chosen)
                else if (!picker.choosesFile)
                    picker.accept()
            }

            delegate: ItemDelegate {
                id: entry
                required property string modelData
                required property int index
                width: ListView.view.width
                text: modelData
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus
                onClicked: list.currentIndex = index
                readonly property bool isFile: index >= browser.subfolders.length
                onDoubleClicked: isFile ? picker.takeFile(modelData) : browser.enter(modelData)
                contentItem: RowLayout {
                    spacing: 10
                    Glyph {
                        symbol: entry.isFile ? "doc" : "folder"
                        tint: SorvaneTheme.mint
                        side: 18
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.text
                        color: SorvaneTheme.primaryText
                        elide: Text.ElideMiddle
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: entry.highlighted ? Qt.rgba(1, 1, 1, list.activeFocus ? 0.14 : 0.08)
                                             : entry.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                    border.width: entry.highlighted && list.activeFocus ? 1 : 0
                    border.color: SorvaneTheme.mint
                }
            }

            Label {
                objectName: "folderEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: list.count === 0 && browser.error.length === 0
                horizontalAlignment: Text.AlignHCenter
                text: picker.emptyText
                color: SorvaneTheme.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        padding: 12
        SorvaneButton {
            objectName: "folderCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        SorvaneButton {
            objectName: "folderOpen"
            text: "Open"
            prominent: true
            enabled: picker.choosesFile ? list.chosenFile.length > 0
                                        : browser.folder.toString().length > 0
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
