import QtQuick
import QtQuick.Layouts
import Velmora.Components
import Velmora.Theme

// The recap card of a timeframe: the wordmark, who reads, the words, four figures, the most read covers, the
// insight and the product's address.
StatsShareCardShell {
    id: card
    objectName: "statsShareCard"
    property var cardData: ({})
    readonly property bool coverSettled: true

    RowLayout {
        spacing: 8
        Image {
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            source: "qrc:/assets/branding/app_icon.png"
            sourceSize.width: 78
        }
        Text { textFormat: Text.PlainText; text: "Velmora"; color: "#EDEAE3"; font: AppTheme.font(AppTheme.serifFamily, 17, Font.DemiBold) }
    }
    RowLayout {
        Layout.topMargin: 22
        Layout.fillWidth: true
        spacing: 10
        Rectangle { Layout.preferredWidth: 7; Layout.preferredHeight: 7; rotation: 45; color: "#D4A574" }
        Text {
            objectName: "shareHeader"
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
    Text {
        textFormat: Text.PlainText
        objectName: "shareWords"
        Layout.topMargin: 10
        text: card.cardData.words || "0"
        color: "#C9A24E"
        font: AppTheme.font(AppTheme.serifFamily, 54, Font.Medium)
    }
    Text {
        Layout.fillWidth: true
        text: card.cardData.wordsLabel || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: "#AAA396"
        font: AppTheme.font(AppTheme.sansFamily, 13)
    }
    // Four figures in two rows of two, with hairlines between them.
    Rectangle {
        Layout.topMargin: 20
        Layout.fillWidth: true
        Layout.preferredHeight: grid.implicitHeight
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: "#1FEDEAE3"
        GridLayout {
            id: grid
            anchors.left: parent.left
            anchors.right: parent.right
            columns: 2
            rowSpacing: 0
            columnSpacing: 0
            Repeater {
                model: card.cardData.figures || []
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "shareFigure" + index
                    Layout.fillWidth: true
                    Layout.preferredHeight: 76
                    Rectangle { visible: index % 2 === 1; width: 1; height: parent.height; color: "#1FEDEAE3" }
                    Rectangle { visible: index >= 2; width: parent.width; height: 1; color: "#1FEDEAE3" }
                    Column {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Row {
                            spacing: 2
                            Text { textFormat: Text.PlainText; text: modelData.value; color: "#EDEAE3"; font: AppTheme.font(AppTheme.serifFamily, 26, Font.Medium) }
                            Text {
                                textFormat: Text.PlainText
                                anchors.baseline: parent.children[0].baseline
                                text: modelData.unit
                                color: "#AAA396"
                                font: AppTheme.font(AppTheme.serifFamily, 15)
                            }
                        }
                        Text { textFormat: Text.PlainText; text: modelData.label; color: "#726C61"; font: AppTheme.font(AppTheme.sansFamily, 11) }
                    }
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: (card.cardData.shelf || []).length > 0
        Layout.topMargin: 20
        text: card.cardData.mostReadLabel || ""
        color: "#726C61"
        font.family: AppTheme.monoFamily
        font.pixelSize: 10
        font.letterSpacing: AppTheme.tracking(1.4, text)
    }
    Row {
        objectName: "shareShelf"
        visible: (card.cardData.shelf || []).length > 0
        Layout.topMargin: 8
        spacing: 8
        Repeater {
            model: card.cardData.shelf || []
            delegate: StatsShareCover {
                required property var modelData
                width: 46
                height: 66
                radius: 5
                decodeWidth: 140
                source: modelData.source
            }
        }
    }
    Text {
        objectName: "shareInsight"
        visible: (card.cardData.insight || "") !== ""
        Layout.topMargin: 18
        Layout.fillWidth: true
        text: card.cardData.insight || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: "#EDEAE3"
        font.family: AppTheme.serifFamily
        font.pixelSize: 15
        font.italic: true
    }
    Rectangle { Layout.topMargin: 20; Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#1FEDEAE3" }
    RowLayout {
        Layout.topMargin: 12
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: card.cardData.host || ""; color: "#726C61"; font: AppTheme.font(AppTheme.sansFamily, 11) }
        Item { Layout.fillWidth: true }
        Text { textFormat: Text.PlainText; text: "Est. 2026"; color: "#726C61"; font: AppTheme.font(AppTheme.sansFamily, 11) }
    }
}
