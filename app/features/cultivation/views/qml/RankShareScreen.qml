import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Stats
import Velmora.Cultivation

// "/progress/share/:rank": the rank's card with a choice of frame among the ranks reached, shared as a picture.
FloatingSubpageScaffold {
    id: screen
    property var args
    readonly property int rank: args && args.rank ? args.rank : ProgressModel.rank
    // Asked again on every change of the progress (the lifetime totals arrive after the page opens): a call
    // alone gives the binding nothing to follow.
    property var info: ProgressModel.shareCard(rank)
    property bool busy: false
    path: "/progress/share"
    title: AppLocalizations.of.tr("progressShareCard")
    Component.onCompleted: ProgressModel.watchLifetime()
    Connections {
        target: ProgressModel
        function onChanged() { screen.info = ProgressModel.shareCard(screen.rank) }
    }

    Connections {
        target: StatsCardShareService
        function onDone() { screen.busy = false }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            x: 20
            y: 16
            width: flick.width - 40
            spacing: 16
            Item {
                width: parent.width
                height: shareCard.height
                RankShareCard {
                    id: shareCard
                    objectName: "rankShareCard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    info: screen.info
                    styleName: ProgressModel.style
                    dateText: screen.info.date || ""
                    productHost: screen.info.productHost || ""
                }
            }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("progressFrameTile").toUpperCase()
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.letterSpacing: AppTheme.tracking(1.4, text)
                color: AppColors.textSecondary
            }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: 9
                    delegate: Rectangle {
                        id: chip
                        required property int index
                        readonly property int n: index + 1
                        readonly property bool locked: n > (screen.info.currentRank || 1)
                        readonly property bool chosen: n === (screen.info.frameRank || 1)
                        objectName: "frameChip" + n
                        width: 46
                        height: 46
                        radius: 23
                        color: AppColors.surface
                        opacity: locked ? 0.35 : 1
                        border.width: chosen ? 2 : 1
                        border.color: chosen ? ProgressModel.palette(n).base : AppColors.border
                        Accessible.role: Accessible.Button
                        Accessible.name: { AppLocalizations.of.localeName; return ProgressModel.rankName(n) }
                        Accessible.selected: chosen
                        AppIcon { anchors.centerIn: parent; visible: chip.locked; name: "lock"; size: 18; color: AppColors.textSecondary }
                        ThemedRankOrb { anchors.centerIn: parent; visible: !chip.locked; width: 32; height: 32; rank: chip.n; style: ProgressModel.style }
                        MouseArea { anchors.fill: parent; enabled: !chip.locked; cursorShape: Qt.PointingHandCursor; onClicked: ProgressModel.pickFrame(chip.n) }
                    }
                }
            }
            AccentButton {
                objectName: "shareImageButton"
                width: parent.width
                height: 50
                // The face fills the whole box: the style would keep 6 px clear above and below it.
                topInset: 0
                bottomInset: 0
                enabled: !screen.busy
                fill: AppColors.eink ? AppColors.text : AppColors.accent
                ink: AppColors.eink ? AppColors.background : "#1A1714"
                text: AppLocalizations.of.tr("progressShareImage")
                onClicked: {
                    if (screen.busy)
                        return
                    screen.busy = true
                    StatsCardShareService.share(shareCard)
                }
            }
        }
    }
}
