import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// "/progress/ranks": the nine ranks in the user's words, the user's own marked; nothing here can be tapped.
FloatingSubpageScaffold {
    id: screen
    property var args
    path: "/progress/ranks"
    title: ProgressModel.loaded ? ProgressModel.page.ranksTitle || "" : ""

    ListView {
        id: list
        objectName: "ranksList"
        anchors.fill: parent
        visible: ProgressModel.loaded
        clip: true
        spacing: 10
        topMargin: 12
        bottomMargin: 32 + screen.contentPadding
        model: ProgressModel.ranks
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: card
            required property var modelData
            readonly property var pal: ProgressModel.palette(modelData.rank)
            readonly property color titleInk: AppColors.eink ? AppColors.text : (AppTheme.dark ? pal.light : pal.deep)
            x: 20
            width: list.width - 40
            height: 80
            radius: 16
            border.width: 1
            border.color: AppColors.eink ? AppColors.border : ProgressModel.alpha(pal.base, modelData.current ? 0.6 : 0.2)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(card.pal.base, card.modelData.current ? 0.22 : 0.08) }
                GradientStop { position: 1; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(card.pal.base, 0.02) }
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.name + ", " + modelData.title + ", " + modelData.status
            ThemedRankOrb { x: 14; anchors.verticalCenter: parent.verticalCenter; width: 52; height: 52; rank: card.modelData.rank; style: ProgressModel.style }
            Column {
                x: 80
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 80 - status.width - 24
                Text { textFormat: Text.PlainText; width: parent.width; text: card.modelData.name; elide: Text.ElideRight; font.family: AppTheme.serifFamily; font.pixelSize: 18; color: AppColors.text }
                Text { textFormat: Text.PlainText; width: parent.width; text: card.modelData.title; elide: Text.ElideRight; font.family: AppTheme.serifFamily; font.italic: true; font.pixelSize: 15; color: card.titleInk }
            }
            Text {
                textFormat: Text.PlainText
                id: status
                objectName: "rankStatus" + card.modelData.rank
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: card.modelData.status
                font.family: AppTheme.monoFamily
                font.pixelSize: 10
                color: card.modelData.current ? card.titleInk : AppColors.textMuted
            }
        }
    }
}
