import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.L10n
import Velmora.Components

// Where a chapter swipe leads: a pill slides in from the edge the finger moves towards, says whether letting go
// changes the chapter ("Release") and names the chapter it would open; at the first or last chapter it says so.
Item {
    id: overlay
    property var hint: ({})
    property var colors: ({})
    readonly property bool active: hint && hint.direction !== undefined
    readonly property bool towardsPrevious: active && hint.direction > 0
    readonly property bool canGo: active && hint.canGo === true
    readonly property bool armed: active && hint.armed === true
    readonly property real progress: active ? hint.progress : 0
    // Eased travel into place, and up to 8 px further in past the commit distance.
    readonly property real travel: {
        const p = Math.min(1, Math.max(0, progress))
        return 1 - Math.pow(1 - p, 3)
    }
    readonly property real overshoot: Math.min(0.4, Math.max(0, progress - 1))
    enabled: false

    function alpha(c, a) { return c ? Qt.rgba(c.r, c.g, c.b, a) : "transparent" }

    Item {
        id: pill
        objectName: "swipeHintPill"
        visible: overlay.active
        // 118 px in every language: a longer word is cut with an ellipsis rather than widening the pill.
        width: 118
        height: content.implicitHeight + 24
        anchors.verticalCenter: parent.verticalCenter
        readonly property real outward: (1 - overlay.travel) * 118 - overlay.overshoot * 20
        x: overlay.towardsPrevious ? 8 - outward : overlay.width - width - 8 + outward
        opacity: overlay.travel
        readonly property color fill: !overlay.canGo ? overlay.alpha(overlay.colors.surface, 0.85)
                                      : overlay.armed ? overlay.alpha(overlay.colors.accent, 0.95)
                                                      : overlay.alpha(overlay.colors.surface, 0.92)
        readonly property color ink: (!overlay.canGo ? overlay.colors.textSecondary
                                      : overlay.armed ? overlay.colors.bg : overlay.colors.text) || "transparent"
        layer.enabled: visible
        layer.effect: DropShadow {
            verticalOffset: 4
            radius: overlay.armed ? 16 : 10
            samples: 2 * radius + 1
            color: Qt.rgba(0, 0, 0, 0.18)
        }

        // Small corners on the screen-edge side, round ones inside: two opaque rectangles, each squared on one
        // side, made see-through together so that where they overlap the page does not show through less.
        Item {
            anchors.fill: parent
            opacity: pill.fill.a
            layer.enabled: true
            Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
            Rectangle {
                width: parent.width / 2 + 22; height: parent.height
                x: overlay.towardsPrevious ? 0 : parent.width - width
                radius: 6
                color: Qt.rgba(pill.fill.r, pill.fill.g, pill.fill.b, 1)
                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            }
            Rectangle {
                width: parent.width / 2 + 22; height: parent.height
                x: overlay.towardsPrevious ? parent.width - width : 0
                radius: 22
                color: Qt.rgba(pill.fill.r, pill.fill.g, pill.fill.b, 1)
                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            }
        }

        Row {
            id: content
            x: 10; y: 12
            width: parent.width - 20
            spacing: 4
            layoutDirection: overlay.towardsPrevious ? Qt.LeftToRight : Qt.RightToLeft
            AppIcon {
                name: overlay.towardsPrevious ? "chevron_left" : "chevron_right"
                size: 24
                color: pill.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    id: mainLine
                    objectName: "swipeHintLine"
                    width: parent.width
                    horizontalAlignment: overlay.towardsPrevious ? Text.AlignLeft : Text.AlignRight
                    elide: Text.ElideRight
                    font.pixelSize: 13; font.weight: Font.DemiBold
                    color: pill.ink
                    text: !overlay.canGo ? AppLocalizations.of.tr(overlay.towardsPrevious ? "readerSwipeAtFirst" : "readerSwipeAtLast")
                          : overlay.armed ? AppLocalizations.of.tr("readerSwipeRelease")
                          : AppLocalizations.of.tr(overlay.towardsPrevious ? "readerPrevChapter" : "readerNext")
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "swipeHintChapter"
                    visible: overlay.canGo
                    width: parent.width
                    horizontalAlignment: overlay.towardsPrevious ? Text.AlignLeft : Text.AlignRight
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: overlay.alpha(pill.ink, 0.75)
                    text: overlay.canGo ? AppLocalizations.of.tr("libraryChapterNumber", overlay.hint.targetChapter + 1) : ""
                }
            }
        }
    }
}
