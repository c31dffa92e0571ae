import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// The AI sheet's chapter card: heading, language pill, chapter menu, then progress, the view controls or the button.
Rectangle {
    id: card
    // The sheet's model and colours, whether the AI engine is chosen and whether a job runs.
    required property var sheetModel
    required property var c
    required property bool aiEngine
    required property bool frozen
    // The language pill was tapped: the sheet opens the language picker.
    signal pickTarget()
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    readonly property bool pill: !card.aiEngine || !sheetModel.polish
    height: cardBody.implicitHeight + 28
    radius: 14
    color: card.c.surface
    border.color: card.c.border
    Column {
        id: cardBody
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 12
        Item {
            width: parent.width
            height: 36
            AppIcon {
                id: check
                visible: sheetModel.hasText
                width: visible ? 20 : 0
                anchors.verticalCenter: parent.verticalCenter
                name: "check_circle"
                size: 20
                color: card.c.accent
            }
            Text {
                textFormat: Text.PlainText
                id: heading
                anchors.left: check.right
                anchors.leftMargin: check.visible ? 8 : 0
                anchors.right: pillBox.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: card.aiEngine && sheetModel.polish ? card.tr(sheetModel.hasText ? "aiSheetPolishedHeading" : "aiSheetThisChapter")
                                                : card.tr(sheetModel.hasText ? "aiSheetTranslatedInto" : "aiSheetChapterInto")
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: card.c.textSecondary
            }
            Rectangle {
                id: pillBox
                objectName: "languagePill"
                visible: card.pill
                anchors.right: menuButton.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? pillRow.implicitWidth + 20 : 0
                height: 32
                radius: 16
                color: "transparent"
                border.color: card.c.border
                opacity: card.frozen ? 0.5 : 1
                Accessible.role: Accessible.Button
                Accessible.name: card.tr("aiTargetLanguage")
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, cardBody.width * 0.6 - 44)
                        anchors.verticalCenter: parent.verticalCenter
                        text: sheetModel.targetFlag + "  " + sheetModel.targetLabel
                        elide: Text.ElideRight
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: card.c.text
                    }
                    AppIcon { name: "arrow_drop_down"; size: 20; color: card.c.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !card.frozen
                    onClicked: card.pickTarget()
                }
            }
            ToolButton {
                id: menuButton
                objectName: "chapterMenu"
                visible: sheetModel.canRedo
                width: visible ? implicitWidth : 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "more_vert"; size: 20; color: card.c.textSecondary }
                ToolTip.visible: hovered
                ToolTip.text: card.tr("aiSheetMore")
                Accessible.name: card.tr("aiSheetMore")
                onClicked: redoMenu.popup()
                Menu {
                    id: redoMenu
                    IconMenuItem {
                        objectName: "redoEntry"
                        glyph: "refresh"
                        textColor: card.c.text
                        glyphColor: card.c.textSecondary
                        text: card.tr(card.aiEngine && sheetModel.polish ? "aiRepolishChapter" : "aiRetranslateChapter")
                        onTriggered: sheetModel.translate(true)
                    }
                    IconMenuItem {
                        objectName: "deleteEntry"
                        glyph: "delete"
                        textColor: card.c.danger
                        glyphColor: card.c.danger
                        text: card.tr(card.aiEngine && sheetModel.polish ? "aiDeletePolished" : "aiDeleteTranslation")
                        onTriggered: sheetModel.deleteTranslation()
                    }
                }
            }
        }

        // A job runs: its progress.
        Column {
            objectName: "runProgress"
            visible: sheetModel.running
            width: parent.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: !card.aiEngine ? card.tr("basicTranslatingChip", card.tr(sheetModel.engine === "google" ? "aiEngineGoogle" : "aiEngineDevice"))
                      : card.tr(sheetModel.polish ? "aiPolishingPart" : "aiTranslatingPart", sheetModel.done + 1, sheetModel.total)
                elide: Text.ElideRight
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: card.c.text
            }
            AppProgressBar {
                colors: card.c
                width: parent.width
                readonly property real fraction: card.aiEngine && sheetModel.total > 0 ? sheetModel.done / sheetModel.total : 0
                value: fraction
                indeterminate: fraction === 0
                Material.accent: card.c.accent
            }
        }

        // The chapter has text: which view, and the layout.
        Column {
            objectName: "translatedControls"
            visible: !sheetModel.running && sheetModel.hasText
            width: parent.width
            spacing: 10
            Row {
                width: parent.width
                Repeater {
                    model: [false, true]
                    delegate: Rectangle {
                        required property bool modelData
                        objectName: modelData ? "viewTranslation" : "viewOriginal"
                        readonly property bool on: sheetModel.viewTranslated === modelData
                        width: parent.width / 2
                        height: 36
                        radius: 10
                        color: on ? card.c.accent : "transparent"
                        border.color: on ? card.c.accent : card.c.border
                        Accessible.role: Accessible.Button
                        Accessible.name: viewLabel.text
                        Accessible.selected: on
                        Text {
                            textFormat: Text.PlainText
                            id: viewLabel
                            anchors.centerIn: parent
                            text: !parent.modelData ? card.tr("aiSheetShowOriginal")
                                  : card.tr(card.aiEngine && sheetModel.polish ? "aiSheetShowPolished" : "aiSheetShowTranslation")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: parent.on ? sheetModel.onAccent(card.c.accent) : card.c.textSecondary
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: sheetModel.setView(parent.modelData)
                        }
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    text: card.tr("aiPolishLayout")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: card.c.textSecondary
                }
                AiSheetChip {
                    c: card.c
                    label: card.tr("aiLayoutReplace")
                    selected: !sheetModel.bilingual
                    onTapped: sheetModel.setLayout(false)
                }
                AiSheetChip {
                    c: card.c
                    label: card.tr("aiLayoutBilingual")
                    selected: sheetModel.bilingual
                    onTapped: sheetModel.setLayout(true)
                }
            }
            AiSheetSwitchLine {
                c: card.c
                visible: sheetModel.bilingual
                title: card.tr(card.aiEngine && sheetModel.polish ? "aiLayoutPolishedFirst" : "aiLayoutTranslationFirst")
                checked: sheetModel.translationFirst
                onToggled: on => sheetModel.setTranslationFirst(on)
            }
        }

        // Nothing yet: the button.
        Rectangle {
            objectName: "translateButton"
            visible: !sheetModel.running && !sheetModel.hasText
            width: parent.width
            height: 46
            radius: 12
            color: card.c.accent
            readonly property color ink: sheetModel.onAccent(card.c.accent)
            Accessible.role: Accessible.Button
            Accessible.name: buttonLabel.text
            Row {
                anchors.centerIn: parent
                spacing: 8
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.aiEngine && sheetModel.polish ? "auto_fix_high" : "translate"
                    size: 20
                    color: parent.parent.ink
                }
                Text {
                    textFormat: Text.PlainText
                    id: buttonLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.aiEngine ? card.tr(sheetModel.polish ? "aiPolishChapter" : "aiTranslateChapter")
                          : card.tr(sheetModel.engine === "google" ? "aiEngineGoogleAction" : "aiTranslateChapter")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: parent.parent.ink
                }
                Rectangle {
                    visible: sheetModel.cached
                    anchors.verticalCenter: parent.verticalCenter
                    width: savedText.implicitWidth + 12
                    height: 20
                    radius: 10
                    color: Qt.rgba(parent.parent.ink.r, parent.parent.ink.g, parent.parent.ink.b, 0.2)
                    Text {
                        textFormat: Text.PlainText
                        id: savedText
                        anchors.centerIn: parent
                        text: card.tr("aiCachedBadge")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: parent.parent.parent.ink
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: sheetModel.translate(false)
            }
        }
    }
}
