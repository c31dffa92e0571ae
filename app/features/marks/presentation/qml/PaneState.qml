import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme

// A list area's states: a spinner while loading, the error, the empty state (icon, title, hint), else the list
// given as its child.
Item {
    id: pane
    property bool loaded
    property string error
    property bool empty
    property string icon
    property string title
    property string hint
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent; visible: pane.loaded && pane.error === "" && !pane.empty }
    StyledBusyIndicator { anchors.centerIn: parent; running: visible; visible: !pane.loaded && pane.error === "" }
    Text {
        anchors.centerIn: parent
        width: parent.width - 48
        visible: pane.error !== ""
        text: AppLocalizations.of.tr("commonErrorWithDetail", pane.error)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: AppColors.textMuted
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        visible: pane.loaded && pane.error === "" && pane.empty
        spacing: 8
        AppIcon { Layout.alignment: Qt.AlignHCenter; name: pane.icon; size: 48; color: AppColors.textMuted }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: pane.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: pane.hint !== ""
            text: pane.hint
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.sansFamily, 12)
        }
    }
}
