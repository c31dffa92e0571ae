import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Glossary

// Importing a rule pack: paste it or open a file, then review what it changes and merge it into the list or
// replace the list with it. Nothing is written before Merge or a confirmed Replace all; the sheet closes with
// the mode applied ("merge" or "replaceAll"), or with null when dismissed.
Item {
    id: content
    objectName: "rulePackImport"
    // The model the opener made (kind, novel key, and a link's pack already read).
    property RulePackImportModel model: null
    readonly property color warning: "#C97B6B"
    function close(value) { Sheets.close(content, value) }
    width: parent ? parent.width : 560
    implicitHeight: Math.min(column.implicitHeight + 24, (Window.height > 0 ? Window.height : 800) * 0.8)

    Component.onCompleted: content.model = TermRuleSheets.pending.model

    Connections {
        target: content.model
        function onApplied(count, mode) { content.close(mode) }
    }

    component Chip: Rectangle {
        property alias text: chipLabel.text
        property color tone: AppColors.accent
        implicitWidth: chipLabel.implicitWidth + 16
        implicitHeight: 24
        radius: 12
        color: Qt.alpha(tone, 0.12)
        Label {
            textFormat: Text.PlainText
            id: chipLabel
            anchors.centerIn: parent
            color: parent.tone
            font: AppTheme.font(AppTheme.sansFamily, 12, 600)
        }
    }
    component Notice: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: AppColors.textMuted
        font: AppTheme.font(AppTheme.sansFamily, 12)
    }

    AppDialog {
        id: confirmReplace
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // The content's width is given: taken from the wrapped text's own implicit width, which follows its
        // layout, the dialog's implicitWidth went round in a binding loop.
        contentWidth: 320
        title: AppLocalizations.of.tr("rulePackReplaceConfirmTitle")
        Label {
            textFormat: Text.PlainText
            width: 320
            wrapMode: Text.Wrap
            color: AppColors.text
            text: AppLocalizations.of.tr("rulePackReplaceConfirmBody", content.model ? content.model.existingCount : 0)
        }
        footer: DialogButtonBox {
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AccentButton {
                objectName: "rulePackConfirmReplace"
                text: AppLocalizations.of.tr("rulePackReplaceAll")
                fill: content.warning
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: content.model.apply("replaceAll")
    }

    ColumnLayout {
        id: column
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 12

        SheetHandleBox { Layout.alignment: Qt.AlignHCenter; handleWidth: 36; topMargin: 4; bottomMargin: 0 }
        Label {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("rulePackImportTitle")
            color: AppColors.text
            font: AppTheme.font(AppTheme.serifFamily, 22)
        }

        // The input step.
        ColumnLayout {
            visible: content.model && !content.model.previewing
            Layout.fillWidth: true
            spacing: 10
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("rulePackImportIntro")
                color: AppColors.textSecondary
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                TextArea {
                    textFormat: TextEdit.PlainText
                    id: paste
                    objectName: "rulePackPaste"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    placeholderText: AppLocalizations.of.tr("rulePackPasteHint")
                    font.family: "monospace"
                    font.pixelSize: 13
                    wrapMode: TextEdit.WrapAnywhere
                    inputMethodHints: Qt.ImhNoPredictiveText
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "rulePackError"
                visible: content.model && content.model.error.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: content.model ? content.model.error : ""
                color: content.warning
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                RulePackOutlineButton {
                    objectName: "rulePackChooseFile"
                    iconName: "folder_open"
                    Layout.fillWidth: true
                    enabled: content.model && !content.model.picking
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("rulePackChooseFile")
                    onClicked: content.model.pickFile()
                }
                AccentButton {
                    objectName: "rulePackReview"
                    Layout.fillWidth: true
                    enabled: paste.text.trim().length > 0
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("rulePackReview")
                    onClicked: content.model.accept(paste.text)
                }
            }
        }

        // The preview step.
        ColumnLayout {
            objectName: "rulePackPreview"
            visible: content.model && content.model.previewing
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: content.model && content.model.packName.length > 0 ? content.model.packName
                                                                        : AppLocalizations.of.tr("rulePackUnnamed")
                color: AppColors.text
                font: AppTheme.font(AppTheme.sansFamily, 16, 600)
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: AppColors.textSecondary
                font: AppTheme.font(AppTheme.sansFamily, 13)
                text: {
                    const m = content.model
                    if (!m)
                        return ""
                    const parts = [AppLocalizations.of.tr("rulePackRuleCount", m.ruleCount)]
                    if (m.author.length > 0)
                        parts.push(AppLocalizations.of.tr("rulePackBy", m.author))
                    if (m.packLang.length > 0)
                        parts.push(m.packLang)
                    if (m.engine.length > 0)
                        parts.push(m.engine)
                    return parts.join(" · ")
                }
            }
            Flow {
                objectName: "rulePackChips"
                Layout.fillWidth: true
                spacing: 6
                Chip { visible: content.model && content.model.newCount > 0; tone: AppColors.accent
                       text: AppLocalizations.of.tr("rulePackNewCount", content.model ? content.model.newCount : 0) }
                Chip { visible: content.model && content.model.conflictCount > 0; tone: content.warning
                       text: AppLocalizations.of.tr("rulePackConflictCount", content.model ? content.model.conflictCount : 0) }
                Chip { visible: content.model && content.model.duplicateCount > 0; tone: AppColors.textMuted
                       text: AppLocalizations.of.tr("rulePackDuplicateCount", content.model ? content.model.duplicateCount : 0) }
                Chip { visible: content.model && content.model.droppedCount > 0; tone: AppColors.textMuted
                       text: AppLocalizations.of.tr("rulePackDroppedCount", content.model ? content.model.droppedCount : 0) }
            }
            Notice { visible: content.model && content.model.mismatchTitle.length > 0
                     text: AppLocalizations.of.tr("rulePackNovelMismatch", content.model ? content.model.mismatchTitle : "") }
            Notice { visible: content.model && content.model.conflictCount > 0
                     text: AppLocalizations.of.tr("rulePackConflictExplainer") }
            Notice { visible: content.model && content.model.nothingNew
                     text: AppLocalizations.of.tr("rulePackNothingNew") }
            ListView {
                id: ruleList
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 260)
                clip: true
                model: content.model ? content.model.rules : []
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    required property var modelData
                    required property int index
                    width: ruleList.width
                    spacing: 2
                    Rectangle { visible: index > 0; width: parent.width; height: 1; color: AppColors.hairline }
                    Label {
                        width: parent.width
                        topPadding: 6
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.pattern + "  \u2192  " + modelData.replacement
                        color: modelData.enabled ? AppColors.text : AppColors.textMuted
                        font.family: "monospace"
                        font.pixelSize: 13
                    }
                    Label {
                        visible: modelData.description.length > 0
                        width: parent.width
                        bottomPadding: 4
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.description
                        color: AppColors.textMuted
                        font: AppTheme.font(AppTheme.sansFamily, 12)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10
                RulePackOutlineButton {
                    objectName: "rulePackReplaceAll"
                    Layout.fillWidth: true
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("rulePackReplaceAll")
                    onClicked: confirmReplace.open()
                }
                AccentButton {
                    objectName: "rulePackMerge"
                    Layout.fillWidth: true
                    enabled: content.model && !content.model.nothingNew
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("rulePackMerge")
                    onClicked: content.model.apply("merge")
                }
            }
        }
    }
}
