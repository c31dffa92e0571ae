import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Prefs

// "/settings/faq": the tutorial replay, then the questions; each opens to its answer on a tap.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsFaqTitle")
    path: "/settings/faq"

    FaqPage { id: faq }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + 24 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            width: flick.width - 32
            topPadding: 12
            // Walked by a screen reader, the tutorial row and each question are one stop read as one, scrolled into
            // view; the questions are wrapped once the repeater has made them, each in its place below the last.
            function walkable() { ScreenReaderWalk.screenReaderWalkable(column.children) }
            Component.onCompleted: walkable()

            Item {
                id: tutorial
                objectName: "tutorialRow"
                width: parent.width
                height: tutorialTexts.implicitHeight + 24
                Accessible.role: Accessible.Button
                Accessible.name: tutorialTitle.text
                Accessible.onPressAction: replayDialog.open()
                AppIcon { id: cap; x: 4; anchors.verticalCenter: parent.verticalCenter; name: "school"; size: 18; color: AppColors.accent }
                Column {
                    id: tutorialTexts
                    anchors.left: cap.right
                    anchors.leftMargin: 16
                    anchors.right: chevron.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        id: tutorialTitle
                        text: AppLocalizations.of.tr("settingsShowTutorialTitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("settingsShowTutorialSubtitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        color: AppColors.textSecondary
                    }
                }
                AppIcon { id: chevron; anchors.right: parent.right; anchors.rightMargin: 4; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 16; color: AppColors.textMuted }
                TapHandler { onTapped: replayDialog.open() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            Repeater {
                model: faq.items
                onItemAdded: Qt.callLater(column.walkable)
                Column {
                    id: entry
                    required property var modelData
                    required property int index
                    property bool expanded: false
                    objectName: "faq_" + index
                    width: column.width
                    Accessible.role: Accessible.Button
                    Accessible.name: question.text
                    Accessible.description: expanded ? answer.text : ""
                    Accessible.onPressAction: entry.expanded = !entry.expanded
                    Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
                    Item {
                        width: parent.width
                        height: question.implicitHeight + 24
                        Text {
                            textFormat: Text.PlainText
                            id: question
                            x: 4
                            width: parent.width - 32
                            anchors.verticalCenter: parent.verticalCenter
                            wrapMode: Text.Wrap
                            text: entry.modelData.question
                            font: AppTheme.font(AppTheme.serifFamily, 17, 500, AppTheme.tracking(-0.2, text))
                            color: AppColors.text
                        }
                        AppIcon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.expanded ? "expand_less" : "expand_more"
                            size: 20
                            color: AppColors.textMuted
                        }
                        TapHandler { onTapped: entry.expanded = !entry.expanded }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: answer
                        objectName: "faqAnswer_" + entry.index
                        visible: entry.expanded
                        x: 4
                        width: parent.width - 8
                        bottomPadding: 16
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.55)
                        text: entry.modelData.answer
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                        color: AppColors.textSecondary
                    }
                }
            }
        }
    }

    AppDialog {
        id: replayDialog
        objectName: "replayDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 48)
        modal: true
        Material.theme: AppTheme.materialTheme
        Material.accent: AppColors.accent
        title: AppLocalizations.of.tr("settingsReplayTutorialDialogTitle")
        contentItem: Label {
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("settingsReplayTutorialDialogBody")
            color: AppColors.textSecondary
        }
        footer: DialogButtonBox {
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AccentButton {
                font.capitalization: Font.MixedCase
                objectName: "replayConfirm"
                highlighted: true
                text: AppLocalizations.of.tr("settingsReplayTutorialConfirm")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: faq.replayTutorial()
    }
}
