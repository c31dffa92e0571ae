import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme

// The compact search box of list headers. The close icon first clears the text, then closes.
Rectangle {
    id: root
    property string initialText
    property string hint
    signal textEdited(string text)
    signal closeRequested()
    readonly property alias text: field.text

    // The close icon: clears a field that holds text (reporting the empty text), closes an empty one.
    function closeTapped() {
        if (field.text.length > 0) {
            field.clear()
            root.textEdited("")
        } else {
            root.closeRequested()
        }
    }
    // Deferred: the box may be gone by then (a header that closes and reopens its search at once).
    onVisibleChanged: if (visible) Qt.callLater(() => { if (field) field.forceActiveFocus() })
    // Gives the field the keyboard (back), leaving its text and caret as they are.
    function takeKeys() { field.forceActiveFocus() }
    implicitHeight: 40
    implicitWidth: 280
    radius: 12
    color: AppColors.surfaceRaised
    border.width: 0.5
    border.color: AppColors.hairline

    Row {
        x: 10
        width: root.width - 20
        height: root.height
        spacing: 8
        AppIcon { name: "search"; size: 16; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            id: field
            width: parent.width - 16 - 16 - 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.initialText
            placeholderText: root.hint
            placeholderTextColor: AppColors.textMuted
            font: AppTheme.font(AppTheme.sansFamily, 13)
            color: AppColors.text
            background: Item {}
            padding: 0
            topPadding: 0
            bottomPadding: 0
            inputMethodHints: Qt.ImhNoPredictiveText
            // Typing goes here as soon as the box shows: a list header often makes it hidden, long before it opens.
            Component.onCompleted: if (root.visible) Qt.callLater(() => { if (field) field.forceActiveFocus() })
            onTextEdited: {
                root.textEdited(text)
                // A list that holds this box in its header is rebuilt by the edit and hands the focus to its
                // first row; the user is still typing here.
                if (!field.activeFocus)
                    field.forceActiveFocus()
            }
        }
        AppIcon {
            name: "close"
            size: 16
            color: AppColors.textMuted
            anchors.verticalCenter: parent.verticalCenter
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: root.closeTapped()
            }
        }
    }
}
