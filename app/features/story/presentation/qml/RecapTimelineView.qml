import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Story

// The recap pane: the recent recap to listen to (or the offer to catch up on it), the run's progress, its
// failure, the box about older chapters, and the timeline from where the reader is back to the first chapter.
Flickable {
    id: view
    objectName: "recapTimeline"
    property StorySheetModel story
    property var colors: ({})
    property color accent: AppColors.accent
    signal jumpRequested(int chapterIdx)
    readonly property var c: colors
    // Light by the relative luminance of the surface.
    readonly property bool lightSurface: luminance(c.bg || "#ffffff") > 0.5
    function luminance(color) {
        const q = Qt.color(color)
        const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * lin(q.r) + 0.7152 * lin(q.g) + 0.0722 * lin(q.b)
    }
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    // Chapter nodes already shown during this run: each fades in once, as its digest arrives.
    property var shownWhileRunning: ({})
    property bool wasRunning: false
    Connections {
        target: view.story
        function onChanged() {
            if (view.story.running !== view.wasRunning) {
                view.wasRunning = view.story.running
                view.shownWhileRunning = ({})
            }
        }
    }

    contentWidth: width
    contentHeight: body.height + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: body
        y: 16
        x: 22
        width: view.width - 44
        spacing: 14

        // The recent chapters' recap, drawn inverted.
        Rectangle {
            objectName: "storyListenRow"
            visible: view.story.recapText !== ""
            width: parent.width
            height: Math.max(64, listenColumn.implicitHeight + 24)
            radius: 16
            color: view.c.text
            Rectangle {
                id: listenButton
                objectName: "storyListenButton"
                visible: view.story.canListen
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 48; height: 48; radius: 24
                color: view.accent
                AppIcon {
                    anchors.centerIn: parent
                    name: view.story.listening ? "stop" : "play_arrow"
                    size: 24
                    color: view.c.bg
                }
                TapHandler { onTapped: view.story.toggleListen() }
                ToolTip.visible: listenHover.hovered
                ToolTip.text: view.tr(view.story.listening ? "storyStop" : "storyLastTimeListen")
                HoverHandler { id: listenHover }
                Accessible.role: Accessible.Button
                Accessible.name: ToolTip.text
            }
            Column {
                id: listenColumn
                anchors.left: listenButton.visible ? listenButton.right : parent.left
                anchors.leftMargin: listenButton.visible ? 12 : 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: view.story.recapTitle
                    elide: Text.ElideRight
                    font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                    color: view.c.bg
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: view.story.canListen
                    text: view.story.listenLength
                    elide: Text.ElideRight
                    opacity: 0.72
                    font: AppTheme.font(AppTheme.monoFamily, 12, 400)
                    color: view.c.bg
                }
            }
        }

        // The offer to sum up the recent chapters without a digest.
        Rectangle {
            objectName: "storyRecentBox"
            visible: view.story.recentOffer !== ""
            width: parent.width
            height: recentColumn.implicitHeight + 24
            radius: 18
            color: "transparent"
            border.width: 1
            border.color: view.c.divider
            Column {
                id: recentColumn
                x: 16
                y: 12
                width: parent.width - 32
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: view.story.recentOffer
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.sansFamily, 14, 400)
                    color: view.c.text
                }
                StoryTextButton {
                    objectName: "storyRecentCatchUp"
                    anchors.right: parent.right
                    text: view.tr("storyLastTimeCatchUp")
                    color: view.accent
                    onClicked: view.story.catchUpRecent()
                }
            }
        }

        // The run under way.
        Row {
            objectName: "storyProgressRow"
            visible: view.story.running
            width: parent.width
            spacing: 12
            OndrelMascot {
                size: 34
                animate: true
                mood: OndrelMascotItem.Reading
                anchors.verticalCenter: parent.verticalCenter
                // On a light surface its halo is the text colour at 25 %; elsewhere it has none.
                glow: view.lightSurface ? Qt.alpha(Qt.color(view.c.text || "#000000"), 0.25) : "transparent"
            }
            Column {
                width: parent.width - 34 - stopButton.width - 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "storyProgressText"
                    width: parent.width
                    text: view.story.progressText
                    elide: Text.ElideRight
                    font: AppTheme.font(AppTheme.monoFamily, 12.5, 400)
                    color: view.c.textSecondary
                }
                StoryProgressBar {
                    width: parent.width
                    value: view.story.progressValue
                    track: view.c.divider
                    fill: view.accent
                }
            }
            StoryTextButton {
                id: stopButton
                objectName: "storyStopButton"
                anchors.verticalCenter: parent.verticalCenter
                text: view.tr("storyStop")
                color: view.c.textSecondary
                bold: false
                enabled: !view.story.stopRequested
                onClicked: view.story.stop()
            }
        }

        Text {
            objectName: "storyError"
            visible: view.story.errorText !== ""
            width: parent.width
            text: view.story.errorText
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.family: AppTheme.sansFamily
            font.pointSize: 12.5 * 0.75 // 12.5 logical pixels at 96 dpi
            color: view.c.textSecondary
        }

        // Older chapters without digests.
        Rectangle {
            objectName: "storyOlderBox"
            visible: view.story.olderShown
            width: parent.width
            height: olderColumn.implicitHeight + 24
            radius: 18
            color: "transparent"
            border.width: 1
            border.color: view.c.divider
            Column {
                id: olderColumn
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    visible: view.story.olderWaiting !== ""
                    width: parent.width
                    text: view.story.olderWaiting
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                    color: view.c.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    visible: view.story.olderRange !== ""
                    width: parent.width
                    text: view.story.olderRange
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.sansFamily, 14, 400)
                    color: view.c.text
                }
                StoryTextButton {
                    objectName: "storyOlderCatchUp"
                    visible: view.story.olderWaiting === ""
                    text: view.tr("storyLastTimeCatchUp")
                    color: view.accent
                    minimumHeight: 40
                    onClicked: view.story.catchUpOlder()
                }
                Repeater {
                    model: view.story.olderWaiting === "" ? [view.story.olderPart, view.story.olderCount,
                                                               view.story.hostedNote ? view.tr("storyBatchNote") : ""] : []
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property string modelData
                        visible: modelData !== ""
                        width: olderColumn.width
                        text: modelData
                        wrapMode: Text.WordWrap
                        font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                        color: view.c.textSecondary
                    }
                }
                // Skim: older chapters from their opening and ending only.
                Item {
                    objectName: "storySkimRow"
                    visible: view.story.olderWaiting === ""
                    width: parent.width
                    height: Math.max(skimText.implicitHeight, skimSwitch.implicitHeight) + 8
                    Column {
                        id: skimText
                        anchors.left: parent.left
                        anchors.right: skimSwitch.left
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            text: view.tr("storySkimLabel")
                            font: AppTheme.font(AppTheme.sansFamily, 13, 600)
                            color: view.c.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: view.tr("storySkimHint")
                            wrapMode: Text.WordWrap
                            font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                            color: view.c.textSecondary
                        }
                    }
                    // Drawn here in the sheet's colours (the style's switch ignores a reader theme's surface).
                    Rectangle {
                        id: skimSwitch
                        objectName: "storySkimSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 40
                        implicitHeight: 22
                        width: 40; height: 22; radius: 11
                        color: view.story.skim ? view.accent : view.c.divider
                        Rectangle {
                            width: 18; height: 18; radius: 9
                            y: 2
                            x: view.story.skim ? parent.width - width - 2 : 2
                            color: view.c.bg
                        }
                    }
                    TapHandler { onTapped: view.story.toggleSkim() }
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: view.tr("storySkimLabel")
                    Accessible.checked: view.story.skim
                }
            }
        }

        // The timeline, newest first.
        Column {
            objectName: "storyNodes"
            width: parent.width
            Repeater {
                model: view.story.nodes
                delegate: StoryTimelineNode {
                    required property var modelData
                    width: body.width
                    node: modelData
                    colors: view.c
                    accent: view.accent
                    fade: view.story.running && modelData.chapterIdx >= 0
                          && view.shownWhileRunning["ch" + modelData.chapterIdx] !== true
                    Component.onCompleted: view.shownWhileRunning["ch" + modelData.chapterIdx] = true
                    onToggled: view.story.toggleNode(modelData.chapterIdx)
                    onJumpRequested: view.jumpRequested(modelData.chapterIdx)
                }
            }
        }
    }
}
