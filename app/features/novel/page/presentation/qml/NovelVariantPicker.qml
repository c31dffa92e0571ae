import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Page

// The chapter text variant of the novel: one segment per offered variant (Web, Web+, AI), the AI one disabled
// when the novel has no AI translation, and a note on what switching means.
Column {
    id: root
    objectName: "variantPicker"
    property NovelDetailState pageState
    readonly property var labels: ({ web: "variantWeb", webplus: "variantWebPlus", ai: "variantAi" })
    spacing: 8

    Item {
        width: parent.width
        height: 30
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppIcon { name: "translate"; size: 18; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("variantPickerLabel")
                font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                color: AppColors.text
            }
        }
        Row {
            objectName: "wtrLabSignIn"
            visible: root.pageState.currentVariant === "ai" && !root.pageState.aiUnavailable
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppIcon { name: "login"; size: 15; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("wtrLabLoginTitle")
                font: AppTheme.font(AppTheme.sansFamily, 12, 500)
                color: AppColors.accentInk
            }
            TapHandler { onTapped: root.pageState.openWtrLabLogin() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
    Rectangle {
        width: parent.width
        height: 38
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: AppColors.border
        Row {
            anchors.fill: parent
            anchors.margins: 3
            Repeater {
                model: root.pageState.offeredVariants
                delegate: Rectangle {
                    id: segment
                    required property string modelData
                    readonly property bool selected: root.pageState.currentVariant === modelData
                    readonly property bool available: modelData !== "ai" || !root.pageState.aiUnavailable
                    objectName: "variant-" + modelData
                    width: (parent.width) / Math.max(1, root.pageState.offeredVariants.length)
                    height: parent.height
                    radius: 8
                    color: selected ? AppColors.accent : "transparent"
                    opacity: available ? 1 : 0.4
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr(root.labels[segment.modelData])
                        font: AppTheme.font(AppTheme.sansFamily, 13, 500)
                        color: segment.selected ? AppColors.onAccent : AppColors.text
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: segment.available && !segment.selected
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.pageState.selectVariant(segment.modelData)
                    }
                    Accessible.role: Accessible.RadioButton
                    Accessible.checked: selected
                    Accessible.name: AppLocalizations.of.tr(root.labels[segment.modelData])
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "variantNote"
        visible: root.pageState.variantNoteKey !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: root.pageState.variantNoteKey !== "" ? AppLocalizations.of.tr(root.pageState.variantNoteKey) : ""
        font: AppTheme.font(AppTheme.sansFamily, 12)
        color: AppColors.textMuted
    }
}
