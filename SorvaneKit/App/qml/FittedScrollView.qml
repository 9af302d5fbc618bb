import QtQuick
import QtQuick.Controls

// A list that takes the height of what it holds, up to `maximumHeight`, and
// scrolls on its own beyond that, so that a growing list never pushes the
// controls after it out of the window. `reveal` brings a child (one that has
// just taken the keyboard focus, say) into view.
ScrollView {
    id: view

    property real maximumHeight: Infinity
    // Worked out by the caller's presenter, so the arithmetic stays testable:
    // (offset, viewport, top, height, content) -> new offset.
    property var revealOffset: null

    function reveal(target) {
        view.revealTarget = target
        Qt.callLater(view.revealNow)
    }

    // A row that has just been added is placed only when its layout next
    // runs, which changes the content's height: it is revealed again then.
    property Item revealTarget: null
    function revealNow() {
        const target = view.revealTarget
        if (!target || !revealOffset)
            return
        const flick = view.contentItem
        const top = target.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = revealOffset(flick.contentY, flick.height, top, target.height,
                                      flick.contentHeight)
    }
    onContentHeightChanged: {
        if (revealTarget)
            Qt.callLater(revealNow)
    }
    // Once the reader scrolls, the list stays where they put it.
    Connections {
        target: view.contentItem
        function onMovementStarted() {
            view.revealTarget = null
        }
    }

    implicitHeight: Math.min(contentHeight + topPadding + bottomPadding, maximumHeight)
    contentWidth: availableWidth
    clip: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    // Shown for as long as rows are out of sight, not only while scrolling,
    // so that a cut-off list reads as one.
    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn
                                                               : ScrollBar.AsNeeded
    // The bar lies over the content otherwise, on the rows' end buttons.
    rightPadding: ScrollBar.vertical.policy === ScrollBar.AlwaysOn ? ScrollBar.vertical.width + 4 : 0
}
