import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community

// Why something is reported, with an optional note; sends once a reason is chosen.
Item {
    id: root
    objectName: "reportSheet"
    property string targetType
    property string targetId
    property string reason: ""
    // The palette of its texts (a palette with AppColors' names).
    property var colors: AppColors
    implicitHeight: column.implicitHeight + 32
    implicitWidth: 480

    ReportSender {
        id: sender
        onSent: {
            AppNotices.showText(AppLocalizations.of.tr("communityReportSent"))
            Sheets.close(root)
        }
        onFailed: AppNotices.showText(AppLocalizations.of.tr("communityReportFailed"))
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 4
        SheetHandleBox {
            objectName: "reportHandle"
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: AppLocalizations.of.tr("communityReportTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            color: root.colors.text
            wrapMode: Text.WordWrap
        }
        ButtonGroup { id: reasons }
        Repeater {
            model: sender.reasons
            RadioButton {
                objectName: "reason_" + modelData.wire
                Layout.fillWidth: true
                ButtonGroup.group: reasons
                text: AppLocalizations.of.tr(modelData.labelKey)
                checked: root.reason === modelData.wire
                onToggled: if (checked) root.reason = modelData.wire
            }
        }
        // One line at first, growing to four; a longer note scrolls inside the field.
        ScrollView {
            Layout.fillWidth: true
            Layout.minimumHeight: 56
            Layout.maximumHeight: 4 * 20 + 16
            Layout.preferredHeight: note.implicitHeight
            TextArea {
                id: note
                // Outlined: the hairline colour, the accent while focused.
                background: Rectangle { radius: 8; color: "transparent"; border.color: note.activeFocus ? AppColors.accent : AppColors.hairline }
                leftPadding: 10
                rightPadding: 10
                objectName: "reportNote"
                placeholderText: AppLocalizations.of.tr("communityReportNoteHint")
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                onTextChanged: { const cut = ComponentRules.overLimitCut(text, 500, false); if (cut >= 0) remove(cut, length) }
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignRight
            text: note.length + " / 500"
            font.pixelSize: 11
            color: root.colors.textMuted
        }
        AccentButton {
            objectName: "sendReport"
            Layout.alignment: Qt.AlignRight
            enabled: root.reason !== "" && !sender.sending
            text: sender.sending ? "" : AppLocalizations.of.tr("communityReportSend")
            onClicked: sender.send(note.text, root.reason, root.targetType, root.targetId)
            StyledBusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: sender.sending; visible: running }
        }
    }
}
