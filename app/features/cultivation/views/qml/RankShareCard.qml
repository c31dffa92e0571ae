import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Cultivation

// The portrait card of a rank: its orb, name, the reader's handle and title and three lifetime figures, in a
// frame of the chosen rank's colours. Drawn the same under every theme.
Rectangle {
    id: card
    property var info: ({})
    property string styleName: "journey"
    property string productHost: ""
    property string dateText: ""
    readonly property var framePal: ProgressModel.palette(info.frameRank || 1)
    readonly property var pal: ProgressModel.palette(info.rank || 1)
    readonly property color light: Qt.rgba(0xF5 / 255, 0xF2 / 255, 0xEC / 255, 184 / 255)
    width: 336
    height: 420
    radius: 20
    color: "transparent"
    // The frame runs corner to corner, top left to bottom right, through the frame rank's colours.
    Canvas {
        objectName: "shareFrameFill"
        z: -1
        anchors.fill: parent
        readonly property var stops: [card.framePal.light, card.framePal.deep, card.framePal.light, card.framePal.deep, card.framePal.base]
        onStopsChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const g = ctx.createLinearGradient(0, 0, width, height)
            const at = [0, 0.28, 0.52, 0.76, 1]
            for (let i = 0; i < at.length; ++i)
                g.addColorStop(at[i], stops[i])
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, card.radius, card.radius)
            ctx.fill()
        }
    }
    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: 9
        radius: 12
        color: "transparent"
        // A glow of the shared rank above the middle: centred at half the width and about a third of the height,
        // reaching 0.9 of the shorter side.
        RadialWash {
            objectName: "sharePanelFill"
            z: -1
            anchors.fill: parent
            radius: panel.radius
            centreY: 0.325
            reach: 0.9
            stops: [[0, Qt.tint("#100C06", ProgressModel.alpha(card.pal.base, 0.42))], [0.5, Qt.tint("#100C06", ProgressModel.alpha(card.pal.base, 0.10))], [0.85, "#100C06"]]
        }
        Item {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 18
            anchors.bottomMargin: 14
            Item {
                id: head
                width: parent.width
                height: 14
                Text { textFormat: Text.PlainText; text: "VELMORA"; font.family: AppTheme.monoFamily; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(1.4, text); color: card.light }
                Text { textFormat: Text.PlainText; anchors.right: parent.right; text: card.dateText; font.family: AppTheme.monoFamily; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(1, text); color: card.light }
            }
            RankOrb {
                id: orb
                objectName: "shareOrb"
                anchors.top: head.bottom
                anchors.topMargin: 6 - 40
                anchors.horizontalCenter: parent.horizontalCenter
                width: 230
                height: 230
                orbSize: 150
                rank: card.info.rank || 1
                style: card.styleName
                level: card.info.level || 1
                progress: 0
                // It turns as every orb does; the picture shared is the frame it shows at that moment.
                eink: AppColors.eink
                reduceMotion: UiSwitches.animationsDisabled
                textColor: "#EDEAE3"
                borderColor: Qt.rgba(0xED / 255, 0xEA / 255, 0xE3 / 255, 0.14)
                backgroundColor: "#0E0E10"
                glyphFamily: AppTheme.serifFamily
            }
            // The name glows in the rank's first colour.
            TextGlow {
                objectName: "shareRankNameGlow"
                source: nameText
                blur: 24
                color: ProgressModel.alpha(card.pal.base, 0.85)
            }
            Text {
                textFormat: Text.PlainText
                id: nameText
                objectName: "shareRankName"
                anchors.top: orb.bottom
                anchors.topMargin: 4 - 40
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                text: card.info.rankName || ""
                font.family: AppTheme.serifFamily
                font.pixelSize: 34
                font.weight: 500
                font.letterSpacing: AppTheme.tracking(-0.8, text)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.0)
                color: "#F5F2EC"
            }
            Text {
                textFormat: Text.PlainText
                objectName: "shareTitleLine"
                anchors.top: nameText.bottom
                anchors.topMargin: 6
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: card.info.titleLine || ""
                font.family: AppTheme.serifFamily
                font.italic: true
                font.pixelSize: 14
                color: card.light
            }
            Column {
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 8
                Rectangle { width: parent.width; height: 1; color: ProgressModel.alpha(card.pal.base, 0.28) }
                Row {
                    width: parent.width
                    Repeater {
                        model: [
                            { value: card.info.chapters || "0", label: AppLocalizations.of.tr("paletteGroupChapters") },
                            { value: card.info.words || "0", label: AppLocalizations.of.tr("settingsStatsWordsReadLabel") },
                            { value: card.info.activeDays || "0", label: AppLocalizations.of.tr("progressActiveDaysLabel") }
                        ]
                        delegate: Column {
                            required property var modelData
                            width: parent.width / 3
                            Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.value; font: AppTheme.font(AppTheme.monoFamily, 15, 500); color: "#F5F2EC" }
                            Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.label; elide: Text.ElideRight; font.pixelSize: 11; color: card.light }
                        }
                    }
                }
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: card.productHost; font.family: AppTheme.monoFamily; font.pixelSize: 10; color: card.light }
            }
        }
    }
}
