import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community.Screens

// The administrators' channel form. Creating sets the slug, type and novel key for good; editing changes the
// name, description and position.
Item {
    id: root
    objectName: "channelEditor"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    property string channelId: ""
    property string type: editor.isEdit ? (editor.existing.type || "text") : "text"
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 32

    ChannelEditorModel {
        id: editor
        channelId: root.channelId
        onSaved: Sheets.close(root)
    }

    component Label: Text {
        textFormat: Text.PlainText
        font.family: AppTheme.monoFamily
        font.pixelSize: 10
        font.capitalization: Font.AllUppercase
        color: AppColors.textSecondary
    }
    // A dense outlined field: the hairline colour, the accent while focused.
    component Field: TextField {
        id: field
        leftPadding: 10
        rightPadding: 10
        background: Rectangle { radius: 6; color: "transparent"; border.color: field.activeFocus ? AppColors.accent : AppColors.hairline }
    }
    component Note: Text {
        textFormat: Text.PlainText
        font.family: AppTheme.monoFamily
        font.pixelSize: 10
        color: AppColors.textMuted
        wrapMode: Text.Wrap
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        Column {
            id: column
            x: 16
            y: 14
            width: root.width - 32
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: editor.isEdit ? AppLocalizations.of.tr("socialEditChannelAction") : AppLocalizations.of.tr("socialNewChannelAction")
                font.family: AppTheme.serifFamily
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: AppColors.text
                bottomPadding: 8
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("socialFieldName") }
            Field {
                id: name
                objectName: "editorName"
                width: parent.width
                text: editor.existing.name || ""
                placeholderText: AppLocalizations.of.tr("socialHintChannelNameExample")
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("socialFieldSlug") }
            Field {
                id: slug
                objectName: "editorSlug"
                width: parent.width
                enabled: !editor.isEdit
                text: editor.existing.slug || ""
                placeholderText: AppLocalizations.of.tr("socialHintSlugExample")
            }
            Note { width: parent.width; text: editor.isEdit ? AppLocalizations.of.tr("socialHelperSlugLocked") : AppLocalizations.of.tr("socialHelperSlugFormat") }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("socialFieldDescription") }
            TextArea {
                id: description
                objectName: "editorDescription"
                width: parent.width
                height: 84
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: editor.existing.description || ""
                placeholderText: AppLocalizations.of.tr("socialHintChannelDescription")
                background: Rectangle { radius: 6; color: "transparent"; border.color: description.activeFocus ? AppColors.accent : AppColors.hairline }
                leftPadding: 10
                rightPadding: 10
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("socialFieldType") }
            Flow {
                visible: !editor.isEdit
                width: parent.width
                spacing: 6
                Repeater {
                    model: ["text", "announcement", "novel-tagged", "read-only"]
                    delegate: Rectangle {
                        objectName: "typeChip_" + modelData
                        readonly property bool chosen: root.type === modelData
                        height: 30
                        width: chipText.implicitWidth + 22
                        radius: 15
                        color: chosen ? AppColors.accentDim : "transparent"
                        border.color: chosen ? AppColors.accent : AppColors.hairline
                        Text {
                            id: chipText
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: { AppLocalizations.of.localeName; return SocialText.channelTypeOptionLabel(modelData) }
                            font.pixelSize: 13
                            color: parent.chosen ? AppColors.accentText : AppColors.text
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.type = modelData }
                    }
                }
            }
            Rectangle {
                visible: editor.isEdit
                width: lockedRow.implicitWidth + 20
                height: 30
                radius: 6
                color: "transparent"
                border.color: AppColors.hairline
                Row {
                    id: lockedRow
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        text: { AppLocalizations.of.localeName; return SocialText.channelTypeOptionLabel(root.type) }
                        font.pixelSize: 13
                        color: AppColors.text
                    }
                    Note { text: AppLocalizations.of.tr("socialTypeLockedLabel"); anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Label { textFormat: Text.PlainText; visible: root.type === "novel-tagged"; text: AppLocalizations.of.tr("socialFieldNovelKey") }
            Field {
                id: novelKey
                objectName: "editorNovelKey"
                visible: root.type === "novel-tagged"
                width: parent.width
                enabled: !editor.isEdit
                text: editor.existing.novelKey || ""
                placeholderText: AppLocalizations.of.tr("socialHintNovelKeyExample")
            }
            Note {
                visible: root.type === "novel-tagged"
                width: parent.width
                text: editor.isEdit ? AppLocalizations.of.tr("socialHelperNovelKeyLocked") : AppLocalizations.of.tr("socialHelperNovelKeyOpaque")
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("socialFieldPosition") }
            Field {
                id: position
                objectName: "editorPosition"
                width: parent.width
                text: editor.isEdit ? String(editor.existing.position || 0) : "0"
                placeholderText: "0"
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            }
            Text {
                objectName: "editorError"
                visible: editor.error.length > 0
                width: parent.width
                text: editor.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: "#C97B6B"
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                topPadding: 8
                Button {
                    objectName: "editorCancel"
                    flat: true
                    font.capitalization: Font.MixedCase
                    enabled: !editor.busy
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: Sheets.close(root)
                }
                AccentButton {
                    objectName: "editorSubmit"
                    enabled: !editor.busy
                    text: editor.busy ? "" : (editor.isEdit ? AppLocalizations.of.tr("commonSave") : AppLocalizations.of.tr("socialCreateChannelAction"))
                    onClicked: editor.submit(name.text, slug.text, description.text, position.text, novelKey.text, root.type)
                    StyledBusyIndicator { anchors.centerIn: parent; width: 18; height: 18; running: editor.busy; visible: running }
                }
            }
        }
    }
}
