import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cultivation

// "/progress/rank-up/:rank": the new rank's bursting orb, its name and title and the reading so far, with a
// card to share and the way back to reading. Dark in the rank's glow; black on white in e-ink mode.
Rectangle {
    id: page
    property var args
    readonly property int rank: args && args.rank ? args.rank : ProgressModel.rank
    readonly property bool eink: AppColors.eink
    readonly property var pal: ProgressModel.palette(rank)
    readonly property color ink: eink ? "black" : "#F5F2EC"
    readonly property color softInk: eink ? Qt.rgba(0, 0, 0, 221 / 255) : Qt.rgba(0xF5 / 255, 0xF2 / 255, 0xEC / 255, 0xB8 / 255)
    readonly property color accentInk: eink ? "black" : pal.light
    color: eink ? "white" : "#0B0906"
    Component.onCompleted: ProgressModel.watchLifetime()

    function close() { Navigation.back() }

    // The glow behind the orb: a radial wash of the rank's colour centred at half the width and 24 % of the
    // height, reaching 0.95 of the shorter side.
    RadialWash {
        objectName: "rankUpBackdrop"
        visible: !page.eink
        anchors.fill: parent
        centreY: 0.24
        reach: 0.95
        stops: [[0, ProgressModel.alpha(page.pal.base, 0.34)], [0.45, ProgressModel.alpha(page.pal.base, 0.08)], [0.8, ProgressModel.alpha(page.pal.base, 0)]]
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        anchors.bottomMargin: 20

        HeaderIconButton {
            id: closeButton
            objectName: "rankUpClose"
            anchors.right: parent.right
            icon: "close"
            color: page.ink
            tooltip: AppLocalizations.of.tr("commonClose")
            onTapped: page.close()
        }
        Flickable {
            id: flick
            anchors.top: closeButton.bottom
            anchors.bottom: buttons.top
            anchors.bottomMargin: 12
            width: parent.width
            contentWidth: width
            contentHeight: column.implicitHeight
            clip: false
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: Math.min(flick.width, 520)
                anchors.horizontalCenter: parent.horizontalCenter
                ThemedRankOrb {
                    objectName: "rankUpOrb"
                    readonly property real side: Math.max(200, Math.min(280, page.width * 0.62))
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: side
                    height: side
                    rank: page.rank
                    style: ProgressModel.style
                    level: 1
                    progress: 0
                    burst: true
                    textColor: page.eink ? "black" : "#EDEAE3"
                    backgroundColor: page.eink ? "white" : "#0E0E10"
                    borderColor: page.eink ? "black" : ProgressModel.alpha("#EDEAE3", 0.14)
                }
                Item { width: 1; height: 14 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    objectName: "rankUpKicker"
                    text: { AppLocalizations.of.localeName; return ProgressModel.rankUpKicker().toUpperCase() }
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(3, text)
                    color: page.accentInk
                }
                Item { width: 1; height: 8 }
                Item {
                    width: parent.width
                    height: rankUpName.height
                    // Two glows in the rank's colour, a near one and a wide one; none in e-ink mode.
                    TextGlow {
                        objectName: "rankUpNameGlowWide"
                        visible: !page.eink
                        source: rankUpName
                        blur: 70
                        color: ProgressModel.alpha(page.pal.base, 0.45)
                    }
                    TextGlow {
                        objectName: "rankUpNameGlow"
                        visible: !page.eink
                        source: rankUpName
                        blur: 30
                        color: ProgressModel.alpha(page.pal.base, 0.85)
                    }
                    Text {
                        id: rankUpName
                        textFormat: Text.PlainText
                        objectName: "rankUpName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: { AppLocalizations.of.localeName; return ProgressModel.rankName(page.rank) }
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 48
                        font.weight: 500
                        font.letterSpacing: AppTheme.tracking(-1.2, text)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.0)
                        color: page.ink
                        Accessible.role: Accessible.Heading
                    }
                }
                Item { width: 1; height: 8 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "rankUpCompleted"
                    visible: page.rank >= 2
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: { AppLocalizations.of.localeName; return page.rank >= 2 ? ProgressModel.rankCompleted(page.rank - 1) : "" }
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.pixelSize: 16
                    color: page.softInk
                }
                Item { width: 1; height: 18 }
                Item {
                    width: parent.width
                    height: stats.implicitHeight + 24
                    Rectangle { width: parent.width; height: 1; color: page.eink ? Qt.rgba(0, 0, 0, 138 / 255) : ProgressModel.alpha(page.pal.base, 0.22) }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: page.eink ? Qt.rgba(0, 0, 0, 138 / 255) : ProgressModel.alpha(page.pal.base, 0.22) }
                    Row {
                        id: stats
                        y: 12
                        width: parent.width
                        Repeater {
                            model: [
                                { value: ProgressModel.lifetimeChapters, label: AppLocalizations.of.tr("paletteGroupChapters") },
                                { value: ProgressModel.lifetimeWords, label: AppLocalizations.of.tr("settingsStatsWordsReadLabel") },
                                { value: ProgressModel.compact(ProgressModel.xp),
                                  label: ProgressModel.style === "cultivation" ? AppLocalizations.of.tr("progressPointsLabelCultivation")
                                                                                : AppLocalizations.of.tr("progressPointsLabelJourney") }
                            ]
                            delegate: Column {
                                required property var modelData
                                width: stats.width / 3
                                spacing: 4
                                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.value; font: AppTheme.font(AppTheme.monoFamily, 18, 500); color: page.ink }
                                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.label; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: page.softInk }
                            }
                        }
                    }
                }
                Item { width: 1; height: 16 }
                Rectangle {
                    width: parent.width
                    height: titleRow.implicitHeight + 24
                    radius: 16
                    color: page.eink ? "transparent" : ProgressModel.alpha(page.pal.base, 0.08)
                    border.width: 1
                    border.color: page.eink ? "black" : ProgressModel.alpha(page.pal.base, 0.38)
                    Item {
                        id: titleRow
                        x: 16
                        y: 12
                        width: parent.width - 32
                        implicitHeight: Math.max(newTitle.implicitHeight, titleText.implicitHeight)
                        Text { textFormat: Text.PlainText; id: newTitle; anchors.verticalCenter: parent.verticalCenter; text: AppLocalizations.of.tr("progressUnlockTitle"); font: AppTheme.font(AppTheme.sansFamily, 13, 400); color: page.softInk }
                        Text {
                            textFormat: Text.PlainText
                            id: titleText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - newTitle.implicitWidth - 12
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                            text: { AppLocalizations.of.localeName; return ProgressModel.rankTitle(page.rank) }
                            font.family: AppTheme.serifFamily
                            font.italic: true
                            font.pixelSize: 16
                            color: page.accentInk
                        }
                    }
                }
            }
        }
        Column {
            id: buttons
            anchors.bottom: parent.bottom
            width: Math.min(parent.width, 520)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Button {
                id: shareButton
                objectName: "rankUpShare"
                width: parent.width
                height: 50
                // The face fills the whole box: the style would keep 6 px clear above and below it.
                topInset: 0
                bottomInset: 0
                text: AppLocalizations.of.tr("progressShareCard")
                onClicked: Navigation.push("/progress/share/" + page.rank)
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: shareButton.text
                    color: page.eink ? "white" : "#14100A"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                }
                background: Item {
                    // Raised on a soft shadow of the rank's colour, drawn flat as two widening bands below the
                    // face; none in e-ink mode.
                    Repeater {
                        model: page.eink ? [] : [{ "grow": 6, "drop": 6, "alpha": 0.06 }, { "grow": 3, "drop": 4, "alpha": 0.1 }, { "grow": 1, "drop": 2, "alpha": 0.16 }]
                        delegate: Rectangle {
                            required property var modelData
                            x: -modelData.grow
                            y: modelData.drop - modelData.grow
                            width: shareButton.width + 2 * modelData.grow
                            height: shareButton.height + 2 * modelData.grow
                            radius: 12 + modelData.grow
                            color: ProgressModel.alpha(page.pal.base, modelData.alpha)
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: page.eink ? "black" : page.pal.base
                        opacity: shareButton.down ? 0.85 : 1
                    }
                }
            }
            Button {
                objectName: "rankUpKeepReading"
                width: parent.width
                height: 48
                topInset: 0
                bottomInset: 0
                flat: true
                text: AppLocalizations.of.tr("progressKeepReading")
                onClicked: page.close()
                contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: page.ink; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font: AppTheme.font(AppTheme.sansFamily, 14, 500) }
                background: Rectangle { radius: 12; color: "transparent"; border.width: 1; border.color: ProgressModel.alpha(page.ink, 0.25) }
            }
        }
    }
}
