import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Surfaces

// The "Next chapter" button of the continuous reader, for the end navigation and, while a screen reader is on,
// between two chapters. It is one accessible button with that label. When the screen reader's focus (the
// keyboard focus it moves) rests on it for `focusDelay` ms it runs by itself: once per button, and only while
// it is still shown.
Item {
    id: root
    // Space around the button (the slot between chapters pads it 24 × 16).
    property real horizontalPadding: 0
    property real verticalPadding: 0
    property int focusDelay: 1500
    // A filled button in the reader's colours (the style's own follow the application's theme).
    property color accentColor: "black"
    property color labelColor: "white"
    readonly property bool fired: state.fired
    signal activated()

    implicitHeight: button.implicitHeight + 2 * verticalPadding
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.onPressAction: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onSpacePressed: root.activated()

    QtObject { id: state; property bool fired: false }

    Button {
        id: button
        x: root.horizontalPadding; y: root.verticalPadding
        width: root.width - 2 * root.horizontalPadding
        height: 48
        topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
        focusPolicy: Qt.NoFocus
        text: AppLocalizations.of.tr("readerNextChapter")
        Accessible.ignored: true
        background: Rectangle {
            radius: 10
            color: root.accentColor
            opacity: button.down ? 0.85 : 1
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                ChapterNavGlyph { name: "arrow_forward"; color: root.labelColor; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "nextChapterLabel"
                    textFormat: Text.PlainText
                    text: button.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: root.labelColor
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        onClicked: root.activated()
    }

    Timer {
        id: dwell
        interval: root.focusDelay
        onTriggered: {
            if (state.fired || !root.visible) return
            state.fired = true
            root.activated()
        }
    }
    onActiveFocusChanged: {
        if (activeFocus && !state.fired) dwell.restart()
        else dwell.stop()
    }
}
