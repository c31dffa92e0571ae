import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Achievements

// An earned badge on a dark framed card laid out on a 360-unit grid, the same at every width and on every theme.
Rectangle {
    id: card
    property var entry: ({})
    property real cardWidth: 360
    readonly property real e: cardWidth / 360
    readonly property color accent: "#D6A96F"
    width: cardWidth
    height: cardWidth * 1.25
    color: "#0E0E10"
    Rectangle {
        anchors.fill: parent
        anchors.margins: 14 * card.e
        color: "transparent"
        radius: 4
        border.width: 0.75
        border.color: Qt.rgba(0.839, 0.663, 0.435, 0.45)
        Rectangle {
            id: innerFrame
            anchors.fill: parent
            anchors.margins: 4 * card.e
            color: "transparent"
            radius: 2
            border.width: 0.5
            border.color: Qt.rgba(0.839, 0.663, 0.435, 0.22)
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 24 * card.e
                anchors.rightMargin: 24 * card.e
                anchors.topMargin: 30 * card.e
                anchors.bottomMargin: 18 * card.e
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: card.entry.meta || ""
                    font: AppTheme.font(AppTheme.sansFamily, 9.5 * card.e, 600, AppTheme.tracking(1.6 * card.e, text))
                    color: card.accent
                }
                Item { Layout.fillHeight: true }
                AchievementBadge {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 118 * card.e
                    Layout.preferredHeight: 118 * card.e * 1.14
                    familyId: card.entry.familyId || ""
                    tiers: card.entry.tiers || 0
                    animate: false
                    dark: true
                    serifFamily: AppTheme.serifFamily
                }
                Item { Layout.preferredHeight: 16 * card.e }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: card.entry.name || ""
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.1)
                    font: AppTheme.font(AppTheme.serifFamily, 32 * card.e)
                    color: "#EDEAE3"
                }
                Item { Layout.preferredHeight: 6 * card.e }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: card.entry.amount || ""
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 16 * card.e
                    font.italic: true
                    color: "#B3EDEAE3"
                }
                Item { Layout.fillHeight: true }
                Rectangle { Layout.fillWidth: true; height: 0.5; antialiasing: true; color: "#1FEDEAE3" }
                Item { Layout.preferredHeight: 12 * card.e }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        text: "Velmora"
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 15 * card.e
                        font.italic: true
                        color: card.accent
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "shareFooter"
                        Layout.maximumWidth: card.width / 2
                        text: card.entry.footer || ""
                        elide: Text.ElideRight
                        font: AppTheme.font(AppTheme.monoFamily, 9.5 * card.e)
                        color: "#B3EDEAE3"
                    }
                }
            }
        }
    }
}
