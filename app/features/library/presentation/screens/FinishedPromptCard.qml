import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// After the last chapter of a completed novel: an offer to hang the Finished ribbon on it, or to stop asking
// for this run. The reader places it and gives its colours; the card shows only when its model says so (an
// empty box otherwise).
Item {
    id: card
    objectName: "finishedPromptCard"
    property alias novelKey: model.novelKey
    property color textColor: AppColors.text
    property color accentColor: AppColors.accent
    property color backgroundColor: AppColors.background
    readonly property bool shown: model.shown
    visible: shown
    implicitHeight: shown ? box.height : 0

    FinishedPromptModel { id: model }

    Rectangle {
        id: box
        width: card.width
        height: column.implicitHeight + 44
        radius: 16
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.12)
        Column {
            id: column
            x: 22
            y: 22
            width: box.width - 44
            spacing: 12
            ReadingStatusRibbon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28 * 1.6
                status: "finished"
                shadow: true
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("readingStatusFinishedPromptTitle", model.title)
                font.family: AppTheme.serifFamily; font.pixelSize: 21
                color: card.textColor
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("readingStatusFinishedPromptBody")
                font.pixelSize: 13
                color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.6)
            }
            AbstractButton {
                objectName: "finishedPromptMark"
                width: parent.width
                height: 46
                onClicked: model.markFinished()
                background: Rectangle { radius: 12; color: card.accentColor }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("readingStatusFinishedPromptAction")
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 15; font.weight: Font.DemiBold
                    color: card.backgroundColor
                }
            }
            AbstractButton {
                objectName: "finishedPromptNotNow"
                anchors.horizontalCenter: parent.horizontalCenter
                width: notNow.implicitWidth + 24
                height: 36
                onClicked: model.dismiss()
                background: Item {}
                contentItem: Text {
                    textFormat: Text.PlainText
                    id: notNow
                    text: AppLocalizations.of.tr("libraryFinishedPromptNotNow")
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.6)
                }
            }
        }
    }
}
