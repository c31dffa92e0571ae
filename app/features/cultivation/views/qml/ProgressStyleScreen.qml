import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cultivation

// "/progress/style": the reader's journey, cultivation or off, each option previewing the user's own standing
// in its words; in the normal form the two switches, in the first-visit form the button that reveals progress.
FloatingSubpageScaffold {
    id: screen
    objectName: "progressStyleScreen"
    property var args
    readonly property bool firstVisit: !!(args && args.firstVisit)
    readonly property bool offSelected: ProgressModel.switchedOff
    readonly property var options: ProgressModel.loaded ? ProgressModel.styleOptions() : []
    path: "/progress/style"
    title: ProgressModel.loaded ? AppLocalizations.of.tr(firstVisit ? "progressRevealTitle" : "progressStyleTitle") : ""

    Flickable {
        id: flick
        anchors.fill: parent
        visible: ProgressModel.loaded
        contentWidth: width
        contentHeight: column.implicitHeight + 40 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 20
            y: 12
            width: flick.width - 40
            spacing: 14

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr(screen.firstVisit ? "progressRevealBody" : "progressStyleBody")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14, 400)
                color: AppColors.textSecondary
            }
            // By count, so a card outlives the page's changes and animates its choice: the options are made anew
            // with each change of the progress.
            Repeater {
                model: screen.options.length
                delegate: ProgressOptionCard {
                    required property int index
                    readonly property var modelData: screen.options[index] || ({})
                    objectName: "styleOption_" + modelData.style
                    width: column.width
                    selected: modelData.selected
                    markColor: ProgressModel.palette(ProgressModel.rank).base
                    glow: true
                    onTapped: ProgressModel.chooseStyle(modelData.style)
                    Column {
                        width: parent.width
                        spacing: 10
                        Item {
                            width: parent.width
                            height: 60
                            ThemedRankOrb { width: 56; height: 56; anchors.verticalCenter: parent.verticalCenter; rank: ProgressModel.rank; style: modelData.style }
                            Column {
                                x: 70
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 70 - 34
                                Text { textFormat: Text.PlainText; text: modelData.name; font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1.2, text); color: AppColors.textSecondary }
                                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.standing; elide: Text.ElideRight; font.family: AppTheme.serifFamily; font.pixelSize: 20; color: AppColors.text }
                                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; elide: Text.ElideRight; font.family: AppTheme.serifFamily; font.italic: true; font.pixelSize: 14; color: AppColors.textSecondary }
                            }
                        }
                        Text { textFormat: Text.PlainText; width: parent.width; text: modelData.body; wrapMode: Text.WordWrap; font: AppTheme.font(AppTheme.sansFamily, 13, 400); color: AppColors.textSecondary }
                    }
                }
            }
            ProgressOptionCard {
                objectName: "styleOption_off"
                width: parent.width
                selected: screen.offSelected
                markColor: AppColors.text
                onTapped: ProgressModel.switchOff()
                Column {
                    width: parent.width
                    spacing: 6
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("commonOff"); font: AppTheme.font(AppTheme.sansFamily, 15, 600); color: AppColors.text }
                    Text { textFormat: Text.PlainText; width: parent.width - 34; text: AppLocalizations.of.tr("progressStyleOffBody"); wrapMode: Text.WordWrap; font: AppTheme.font(AppTheme.sansFamily, 13, 400); color: AppColors.textSecondary }
                }
            }
            Row {
                width: parent.width
                spacing: 10
                AppIcon { name: "info"; size: 18; color: AppColors.textSecondary }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 28
                    text: AppLocalizations.of.tr("progressStyleCommunityNote")
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                    color: AppColors.textSecondary
                }
            }
            Column {
                visible: !screen.firstVisit && !screen.offSelected
                width: parent.width
                spacing: 4
                ProgressSwitchRow {
                    objectName: "showGainSwitch"
                    width: parent.width
                    title: AppLocalizations.of.tr("progressShowGainInReader")
                    subtitle: AppLocalizations.of.tr("progressShowGainInReaderBody")
                    checked: ProgressModel.showGainInReader
                    onToggled: on => ProgressModel.setShowGain(on)
                }
                ProgressSwitchRow {
                    objectName: "hideSwitch"
                    width: parent.width
                    title: AppLocalizations.of.tr("progressHideInCommunity")
                    subtitle: AppLocalizations.of.tr("progressHideInCommunityBody")
                    checked: ProgressModel.hideInCommunity
                    onToggled: on => ProgressModel.setHidden(on)
                }
            }
            AccentButton {
                objectName: "continueButton"
                visible: screen.firstVisit
                width: parent.width
                height: 50
                // The face fills the whole box: the style would keep 6 px clear above and below it.
                topInset: 0
                bottomInset: 0
                fill: AppColors.eink ? AppColors.text : AppColors.accent
                ink: AppColors.eink ? AppColors.background : "#1A1714"
                text: AppLocalizations.of.tr("achContinue")
                onClicked: {
                    const off = screen.offSelected
                    ProgressModel.reveal()
                    Navigation.back()
                    if (!off)
                        Navigation.push("/progress")
                }
            }
        }
    }
}
