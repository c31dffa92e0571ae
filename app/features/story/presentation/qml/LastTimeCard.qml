import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Story

// The welcome-back card of a resumed chapter: the mascot beside a bubble with what the reader last saw (or the
// recap of the last session, to read or hear), and under it "Not now", "Story so far ›" and "Catch Ondrel up".
// Without an `openStory` handler the card opens nothing; without `dismiss` "Not now" hides it in place.
Item {
    id: card
    objectName: "lastTimeCard"
    property string familyKey
    property int chapterIdx: 0
    property string content
    property real scrollShare: 0
    // colors: bg, text, textSecondary, divider, accent (the reader's).
    property var colors: ({})
    property bool eink: AppColors.eink
    property var openStory: null
    property var dismiss: null
    property bool dismissed: false
    readonly property var c: colors
    // Light by the relative luminance of the background.
    readonly property bool lightBackground: luminance(c.bg || "#ffffff") > 0.5
    function luminance(color) {
        const q = Qt.color(color)
        const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * lin(q.r) + 0.7152 * lin(q.g) + 0.0722 * lin(q.b)
    }
    readonly property bool hasRecap: model.recapText !== ""
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function tint(color, alpha) { const q = Qt.color(color || "#000000"); return Qt.rgba(q.r, q.g, q.b, alpha) }

    visible: !dismissed && model.shown
    implicitHeight: visible ? layout.implicitHeight + 24 : 0

    LastTimeCardModel {
        id: model
        familyKey: card.familyKey
        chapterIdx: card.chapterIdx
        content: card.content
        scrollShare: card.scrollShare
        canOpenStory: card.openStory !== null
        onDismissed: {
            if (card.dismiss)
                card.dismiss()
            else
                card.dismissed = true
        }
        onAiSettingsRequested: StorySheets.openAiSettings(card)
    }
    Component.onCompleted: if (familyKey !== "") model.load()

    Column {
        id: layout
        x: 16
        y: 12
        width: card.width - 32
        spacing: 6
        Row {
            width: parent.width
            spacing: 10
            OndrelMascot {
                id: mascot
                size: 40
                animate: true
                mood: model.mood === "reading" ? OndrelMascotItem.Reading
                      : model.mood === "hello" ? OndrelMascotItem.Hello : OndrelMascotItem.Idle
                // On a light page its halo is the text colour at 25 %; elsewhere it has none.
                glow: card.lightBackground ? card.tint(card.c.text, 0.25) : "transparent"
            }
            Rectangle {
                id: bubble
                objectName: "lastTimeBubble"
                width: parent.width - mascot.width - 10
                height: bubbleColumn.implicitHeight + 28
                radius: 18
                color: card.eink ? "transparent"
                       : card.lightBackground ? Qt.tint(card.c.bg, Qt.rgba(1, 1, 1, 0.7)) : Qt.tint(card.c.bg, card.tint(card.c.text, 0.05))
                border.width: 1
                border.color: card.eink ? card.tint(card.c.text, 0.5) : card.c.divider
                // The corner that points at the mascot keeps a radius of 4: the top-left quarter of a smaller
                // rounded frame drawn over the bubble's own corner (on e-ink the bubble is unfilled, so the page
                // colour hides that corner).
                Item {
                    width: 18; height: 18
                    clip: true
                    Rectangle {
                        width: 36; height: 36
                        radius: 4
                        color: card.eink ? card.c.bg : bubble.color
                        border.width: 1
                        border.color: bubble.border.color
                    }
                }
                Column {
                    id: bubbleColumn
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        text: card.tr("storyLastTimeWelcome")
                        font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                        color: card.c.text
                    }
                    // Without a recap: what the reader last saw.
                    Repeater {
                        model: card.hasRecap ? [] : model.paragraphs
                        delegate: Text {
                            required property string modelData
                            width: bubbleColumn.width
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.5)
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 14
                            font.italic: true
                            color: card.tint(card.c.text, 0.78)
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: !card.hasRecap
                        width: parent.width
                        text: model.stoppedText
                        wrapMode: Text.WordWrap
                        font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                        color: card.c.textSecondary
                    }
                    Column {
                        visible: !card.hasRecap && model.highlight !== ""
                        width: parent.width
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: card.tr("storyLastTimeHighlighted")
                            font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                            color: card.c.textSecondary
                        }
                        Text {
                            width: parent.width
                            text: model.highlight
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.serifFamily, 14, 400)
                            color: card.tint(card.c.text, 0.78)
                        }
                    }
                    Text {
                        visible: !card.hasRecap && model.castText !== ""
                        width: parent.width
                        text: model.castText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                        color: card.c.textSecondary
                    }
                    // With a recap: the recap and its listen button.
                    Text {
                        objectName: "lastTimeRecap"
                        visible: card.hasRecap
                        width: parent.width
                        text: model.recapText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.55)
                        font.family: AppTheme.serifFamily
                        font.pointSize: 14.5 * 0.75 // 14.5 logical pixels at 96 dpi
                        color: card.tint(card.c.text, 0.88)
                    }
                    Row {
                        visible: card.hasRecap && model.canListen
                        spacing: 10
                        Rectangle {
                            objectName: "lastTimeListen"
                            width: 44; height: 44; radius: 22
                            color: card.c.accent
                            AppIcon {
                                anchors.centerIn: parent
                                name: model.listening ? "stop" : "play_arrow"
                                size: 22
                                color: card.c.bg
                            }
                            HoverHandler { id: listenHover; cursorShape: Qt.PointingHandCursor }
                            TapHandler { onTapped: model.toggleListen() }
                            ToolTip.visible: listenHover.hovered
                            ToolTip.delay: 500
                            ToolTip.text: card.tr(model.listening ? "storyStop" : "storyLastTimeListen")
                            Accessible.role: Accessible.Button
                            Accessible.name: card.tr(model.listening ? "storyStop" : "storyLastTimeListen")
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: model.listenLength
                            font: AppTheme.font(AppTheme.monoFamily, 12, 400)
                            color: card.c.textSecondary
                        }
                    }
                    Column {
                        visible: model.running
                        width: parent.width
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: model.progressText
                            font: AppTheme.font(AppTheme.monoFamily, 12.5, 400)
                            color: card.c.textSecondary
                        }
                        StoryProgressBar {
                            width: parent.width
                            value: model.progressValue
                            track: card.c.divider
                            fill: card.c.accent
                        }
                    }
                    Text {
                        objectName: "lastTimeError"
                        visible: model.errorText !== ""
                        width: parent.width
                        text: model.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: AppTheme.sansFamily
                        font.pointSize: 12.5 * 0.75 // 12.5 logical pixels at 96 dpi
                        color: card.c.textSecondary
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 4
            StoryTextButton {
                objectName: "lastTimeNotNow"
                text: card.tr("storyLastTimeNotNow")
                color: card.c.textSecondary
                bold: false
                onClicked: model.notNow()
            }
            StoryTextButton {
                objectName: "lastTimeStory"
                visible: model.offersStory
                text: card.tr("storySoFarTitle") + " ›"
                color: card.c.accent
                onClicked: if (card.openStory) card.openStory()
            }
            StoryTextButton {
                objectName: "lastTimeCatchUp"
                visible: model.offersCatchUp
                text: card.tr("storyLastTimeCatchUp")
                color: card.c.accent
                onClicked: model.catchUp()
            }
        }
    }
}
