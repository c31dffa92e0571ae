import QtQuick
import QtQuick.Layouts
import Velmora.Components
import Velmora.Theme

// The card of one title in the timeframe: finished or in progress, its cover, title, author and a rating the
// reader sets for the picture only, then its chapters, words and time.
StatsShareCardShell {
    id: card
    objectName: "novelShareCard"
    property var cardData: ({})
    // Only changes the picture; never stored.
    property int rating: 5
    readonly property bool coverSettled: backgroundSettled && cover.settled
    background: cardData.cover || ""

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle { Layout.preferredWidth: 7; Layout.preferredHeight: 7; rotation: 45; color: "#D4A574" }
        Text {
            objectName: "novelShareHeader"
            Layout.fillWidth: true
            text: card.cardData.header || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#AAA396"
            font.family: AppTheme.serifFamily
            font.pixelSize: 15
            font.italic: true
        }
    }
    RowLayout {
        Layout.topMargin: 18
        Layout.fillWidth: true
        spacing: 16
        StatsShareCover {
            id: cover
            Layout.preferredWidth: 74
            Layout.preferredHeight: 104
            Layout.alignment: Qt.AlignTop
            radius: 8
            decodeWidth: 220
            iconSize: 22
            bordered: true
            source: card.cardData.cover || ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: card.cardData.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: "#EDEAE3"
                font: AppTheme.font(AppTheme.serifFamily, 20, Font.Medium)
            }
            Text {
                Layout.fillWidth: true
                text: card.cardData.author || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#AAA396"
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
            Row {
                objectName: "starRating"
                Layout.topMargin: 6
                spacing: 0
                Repeater {
                    model: 5
                    delegate: Item {
                        required property int index
                        readonly property int value: index + 1
                        objectName: "star" + value
                        // The padded star is the target; the stars stand 6 apart.
                        width: 22 + (index < 4 ? 6 : 0)
                        height: 28
                        AppIcon {
                            y: 3
                            name: card.rating >= parent.value ? "star" : "star_border"
                            size: 22
                            color: card.rating >= parent.value ? "#D4A574" : "#40EDEAE3"
                        }
                        TapHandler {
                            onTapped: card.rating = (parent.value === 1 && card.rating === 1) ? 0 : parent.value
                        }
                    }
                }
            }
        }
    }
    Rectangle { Layout.topMargin: 20; Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#1FEDEAE3" }
    RowLayout {
        Layout.topMargin: 14
        Layout.fillWidth: true
        spacing: 22
        Repeater {
            model: card.cardData.stats || []
            delegate: Column {
                required property var modelData
                spacing: 2
                Text { textFormat: Text.PlainText; text: modelData.value; color: "#EDEAE3"; font: AppTheme.font(AppTheme.serifFamily, 20, Font.Medium) }
                Text { textFormat: Text.PlainText; text: modelData.label; color: "#726C61"; font: AppTheme.font(AppTheme.sansFamily, 11) }
            }
        }
        Item { Layout.fillWidth: true }
        Column {
            objectName: "novelShareTime"
            spacing: 2
            Text { textFormat: Text.PlainText; anchors.right: parent.right; text: card.cardData.timeValue || "0"; color: "#EDEAE3"; font: AppTheme.font(AppTheme.serifFamily, 20, Font.Medium) }
            Text { textFormat: Text.PlainText; anchors.right: parent.right; text: card.cardData.timeLabel || ""; color: "#726C61"; font: AppTheme.font(AppTheme.sansFamily, 11) }
        }
    }
}
