import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Stats
import Velmora.Achievements

// An earned badge's card over the window, and a button that sends it as a picture.
Popup {
    id: screen
    objectName: "achievementShareScreen"
    property AchievementsModel model
    property string familyId
    property bool busy: false
    readonly property var data: model && model.loaded ? model.shareCard(familyId) : ({})
    readonly property bool earned: data.familyId !== undefined

    function share() {
        if (busy || !earned)
            return
        busy = true
        StatsCardShareService.share(cardHolder)
    }

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    // A page, not a dialog: nothing dims the caption strip above it.
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: AppColors.background }
    Connections {
        target: StatsCardShareService
        function onDone(path) { screen.busy = false }
    }

    contentItem: ColumnLayout {
        spacing: 0
        AchievementPageHeader {
            Layout.fillWidth: true
            title: AppLocalizations.of.tr("achShareTitle")
            onBackRequested: screen.close()
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: column.implicitHeight + 44
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: column
                x: (parent.width - width) / 2
                y: 12
                // The page frame is at most 760 wide, its body 20 px in from each side.
                width: Math.min(screen.width, 760) - 40
                spacing: 0
                Item {
                    id: cardHolder
                    objectName: "achievementShareCard"
                    visible: screen.earned
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: card.width
                    implicitHeight: card.height
                    AchievementShareCard {
                        id: card
                        entry: screen.data
                        cardWidth: screen.model ? screen.model.shareCardWidthFor(screen.width) : 360
                    }
                }
                Item { Layout.preferredHeight: 24 }
                Button {
                    objectName: "achievementShareButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    topInset: 0
                    bottomInset: 0
                    enabled: screen.earned && !screen.busy
                    contentItem: Item {
                        implicitHeight: 24
                        Row {
                        spacing: 8
                        anchors.centerIn: parent
                        AppIcon { name: "ios_share"; size: 18; color: "#141416"; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("commonShare")
                            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                            color: "#141416"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    }
                    background: Rectangle { radius: height / 2; color: "#D6A96F"; opacity: parent.enabled ? 1 : 0.4 }
                    onClicked: screen.share()
                }
            }
        }
    }
}
