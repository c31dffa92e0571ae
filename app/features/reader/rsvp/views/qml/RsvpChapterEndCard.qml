import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Reader.Rsvp

// The band shown when a chapter has been read through: what was read, and what comes next (counting down,
// held, the last chapter), or the next chapter opening or not available.
Rectangle {
    id: card
    property var look: ({})
    property string nextState: "none"
    property int chapterNumber: 1
    property string chapterTitle
    property bool hasNext: false
    property string nextTitle
    property var figures: ({ shown: false })
    property int countdown: 0
    property bool manual: false
    readonly property bool eink: look.eink === true
    readonly property color emphasis: eink ? look.text : look.accent
    readonly property color lineColor: eink ? look.divider : Qt.rgba(look.accent.r, look.accent.g, look.accent.b, 0.28)
    width: parent ? parent.width : 0
    implicitHeight: content.implicitHeight + 44
    color: look.bg
    Rectangle { width: parent.width; height: 1; color: card.lineColor }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: card.lineColor }

    Item {
        id: content
        x: 28
        y: 22
        width: parent.width - 56
        implicitHeight: card.nextState === "none" ? doneColumn.implicitHeight : stateRow.implicitHeight

        Row {
            id: stateRow
            visible: card.nextState !== "none"
            spacing: 12
            StyledBusyIndicator {
                visible: card.nextState === "loading"
                width: 18; height: 18
                anchors.verticalCenter: parent.verticalCenter
                running: visible
                Material.accent: card.emphasis
            }
            Text {
                textFormat: Text.PlainText
                objectName: "rsvpNextStateText"
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr(card.nextState === "loading" ? "rsvpNextLoading" : "rsvpNextUnavailable")
                color: card.look.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
            }
        }

        Column {
            id: doneColumn
            visible: card.nextState === "none"
            width: parent.width
            Text {
                textFormat: Text.PlainText
                objectName: "rsvpChapterDone"
                text: AppLocalizations.of.tr("rsvpChapterDone", card.chapterNumber).toUpperCase()
                color: card.emphasis
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: AppTheme.tracking(1.4, text)
            }
            Text {
                textFormat: Text.PlainText
                visible: card.chapterTitle.length > 0
                width: parent.width
                text: card.chapterTitle
                color: card.look.text
                font.family: AppTheme.serifFamily
                font.pixelSize: 28
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.1)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "rsvpChapterStats"
                visible: card.figures.shown === true
                text: visible ? AppLocalizations.of.tr("rsvpChapterStats", card.figures.words, card.figures.minutes, card.figures.rate) : ""
                color: card.look.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
            }
            Item { width: 1; height: 18 }
            Text {
                textFormat: Text.PlainText
                objectName: "rsvpLastChapter"
                visible: !card.hasNext
                text: AppLocalizations.of.tr("rsvpLastChapter")
                color: card.look.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
            }
            Row {
                visible: card.hasNext
                width: parent.width
                spacing: 14
                RsvpCountdownRing {
                    objectName: "rsvpCountdownRing"
                    visible: !card.manual && card.countdown > 0
                    look: card.look
                    seconds: card.countdown
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    width: parent.width - (card.manual || card.countdown <= 0 ? 0 : 58)
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rsvpUpNextLabel"
                        text: AppLocalizations.of.tr(card.manual || card.countdown < 1 ? "rsvpUpNextHeld" : "rsvpUpNext")
                        color: card.look.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: card.nextTitle.length > 0
                              ? AppLocalizations.of.tr("rsvpNextChapter", card.chapterNumber + 1, card.nextTitle)
                              : AppLocalizations.of.tr("libraryChapterNumber", card.chapterNumber + 1)
                        color: card.look.text
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 18
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
