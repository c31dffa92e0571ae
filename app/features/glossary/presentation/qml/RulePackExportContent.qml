import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Glossary

// Exporting rules as a pack: its name, which rules go in, and how it is handed on (a link or the text on the
// clipboard, a file, the community). The sheet closes with what was done, or null when dismissed.
Item {
    id: content
    objectName: "rulePackExport"
    property RulePackExportModel model: null
    readonly property color warning: "#C97B6B"
    readonly property bool canAct: content.model && content.model.selectedCount > 0 && !content.model.busy
    function close(value) { Sheets.close(content, value) }
    width: parent ? parent.width : 560
    implicitHeight: column.implicitHeight + 24

    Component.onCompleted: {
        content.model = TermRuleSheets.pending.model
        nameField.text = content.model ? content.model.name : ""
    }
    Connections {
        target: content.model
        function onShared() { content.close("shared") }
    }

    ColumnLayout {
        id: column
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 10

        SheetHandleBox { Layout.alignment: Qt.AlignHCenter; handleWidth: 36; topMargin: 4; bottomMargin: 0 }
        Label {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("rulePackExportTitle")
            color: AppColors.text
            font: AppTheme.font(AppTheme.serifFamily, 22)
        }
        Label {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("rulePackNameLabel")
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.sansFamily, 11, 600)
        }
        TextField {
            id: nameField
            objectName: "rulePackName"
            background: FilledFieldBackground {}
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            Layout.fillWidth: true
            maximumLength: 60
            placeholderText: AppLocalizations.of.tr("rulePackNameHint")
            onTextChanged: if (content.model) content.model.name = text
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: content.model ? AppLocalizations.of.tr("rulePackSelectedCount", content.model.selectedCount, content.model.ruleCount) : ""
                color: AppColors.textSecondary
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
            Button {
                objectName: "rulePackToggleAll"
                flat: true
                font.capitalization: Font.MixedCase
                text: content.model && content.model.selectedCount === content.model.ruleCount
                      ? AppLocalizations.of.tr("rulePackSelectNone") : AppLocalizations.of.tr("rulePackSelectAll")
                onClicked: content.model.toggleAll()
            }
        }
        ListView {
            id: ruleList
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, (Window.height > 0 ? Window.height : 800) * 0.8 - 330)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: content.model ? content.model.rows : []
            delegate: RowLayout {
                required property var modelData
                required property int index
                width: ruleList.width
                spacing: 4
                CheckBox {
                    checked: modelData.selected
                    onToggled: content.model.setSelected(index, checked)
                }
                Column {
                    Layout.fillWidth: true
                    Label {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.pattern
                        color: AppColors.text
                        font.family: "monospace"
                        font.pixelSize: 13
                    }
                    Label {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.replacement
                        color: AppColors.textMuted
                        font.family: "monospace"
                        font.pixelSize: 12
                    }
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "rulePackExportError"
            visible: text.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: content.warning
            font: AppTheme.font(AppTheme.sansFamily, 13)
            text: !content.model ? "" : content.model.selectedCount === 0 ? AppLocalizations.of.tr("rulePackNothingSelected")
                                                                         : content.model.error
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            RulePackOutlineButton {
                objectName: "rulePackCopyLink"
                iconName: "link"
                Layout.fillWidth: true
                enabled: content.canAct
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("rulePackCopyLink")
                onClicked: if (content.model.copyLink()) content.close("linkCopied")
            }
            AccentButton {
                objectName: "rulePackShareFile"
                Layout.fillWidth: true
                enabled: content.canAct
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("rulePackShareFile")
                onClicked: content.model.shareFile()
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Button {
                flat: true
                enabled: content.canAct
                font.capitalization: Font.MixedCase
                objectName: "rulePackCommunityShare"
                text: AppLocalizations.of.tr("rulePackCommunityShare")
                onClicked: if (content.model.shareToCommunity()) content.close("community")
            }
            Label { textFormat: Text.PlainText; text: "\u00b7"; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
            Button {
                objectName: "rulePackCopyText"
                flat: true
                enabled: content.canAct
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("rulePackCopyText")
                onClicked: if (content.model.copyText()) content.close("copied")
            }
        }
    }
}
