import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// The one-line search box over source and voice lists (Discover, the search's source picker, the add-novel
// sheet's picker, the voice filter bar): a search icon, the hint, a search key action and a clear button while
// it holds text. It keeps no state of its own: every edit is reported through `edited`.
TextField {
    id: field
    property color fillColor: AppColors.surface
    property real cornerRadius: 10
    property string clearTooltip
    signal edited(string text)
    placeholderText: AppLocalizations.of.tr("discoverSearchSourcesHint")
    color: AppColors.text
    placeholderTextColor: AppColors.textMuted
    font.family: AppTheme.sansFamily
    font.pixelSize: 14
    inputMethodHints: Qt.ImhNoPredictiveText
    EnterKey.type: Qt.EnterKeySearch
    leftPadding: 38
    rightPadding: text.length > 0 ? 36 : 12
    topPadding: 10
    bottomPadding: 10
    background: Rectangle {
        radius: field.cornerRadius
        color: field.fillColor
    }
    onTextEdited: {
        field.edited(text)
        // A list that holds this field in its header is rebuilt by the edit and hands the focus to its first
        // row; the user is still typing here.
        if (!field.activeFocus)
            field.forceActiveFocus()
    }
    AppIcon {
        name: "search"
        size: 18
        color: AppColors.textMuted
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    HeaderIconButton {
        objectName: "sourceSearchClear"
        visible: field.text.length > 0
        icon: "close"
        tooltip: field.clearTooltip
        iconSize: 16
        implicitWidth: 30
        implicitHeight: 30
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        onTapped: {
            field.text = ""
            field.edited("")
        }
    }
}
