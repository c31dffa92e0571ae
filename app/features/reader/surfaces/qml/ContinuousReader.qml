import QtQuick
import Velmora.Theme
import QtQuick.Controls
import Velmora.L10n
import Velmora.Reader.Surfaces

// The continuous reader: the scrolling column of paragraphs with a heading per chapter, the end navigation
// after the last loaded chapter and the pull-to-next indicator over the bottom. All logic lives in the column;
// this file only draws the views around the text.
Item {
    id: reader
    // The reader's sheet colours, for what the selection puts over the page (none: the page's own).
    property var sheetColors: null
    readonly property ContinuousReaderColumn column: col
    // The reader settings map of the settings notifier; style, colours and behaviour follow it.
    property alias prefs: col.prefs
    property alias topPadding: col.topPadding
    property alias speech: col.speech
    readonly property color paperColor: col.paperColor
    readonly property color textColor: col.textColor
    readonly property color accentColor: col.accentColor
    // Off when the host draws a background behind the column.
    property bool paperFill: true
    // The card slots (see the column): each a Component, created with the context familyKey, chapterIdx, title,
    // column (and content, scrollShare for the last-time card); unset slots stay empty.
    property alias lastTimeCard: col.lastTimeCardDelegate
    property alias finishedCard: col.finishedCardDelegate
    property alias endNoteCard: col.endNoteDelegate
    property alias endCommentsCard: col.endCommentsDelegate
    property alias familyKey: col.familyKey
    property alias showRecap: col.showRecap
    // A screen reader is on (no end note or comments; a "Next chapter" button between chapters).
    property alias accessibleNavigation: col.accessibleNavigation
    property alias screenReaderObstruction: col.screenReaderObstruction
    // The column's two-finger gesture (as the paginated reader reports it): the reader screen's detector takes
    // it from here.
    signal twoFingerStarted(real x, real y)
    signal twoFingerEnded()

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    Rectangle { anchors.fill: parent; color: reader.paperColor; visible: reader.paperFill }

    // Text selection across the column's paragraphs and appended chapters, with its toolbar over it.
    readonly property ReaderSelectionScope selectionScope: selection
    ReaderSelectionScope {
        id: selection
        anchors.fill: parent
        registry: col.selectionRegistry
        highlightSource: col
        prefs: col.prefs
    ContinuousReaderColumn {
        id: col
        anchors.fill: parent
        focus: true
        onTwoFingerStarted: (x, y) => reader.twoFingerStarted(x, y)
        onTwoFingerEnded: reader.twoFingerEnded()
        // The chords bound to the page and step actions; every other chord goes on to the reader screen.
        Keys.onPressed: event => {
            const command = col.keyCommand(event.key, event.modifiers)
            if (command.length > 0) { col.navCommand(command); event.accepted = true }
        }

        // Context: title, first, chapterIdx, column.
        openerDelegate: Component {
            Item {
                implicitHeight: title.length === 0 ? (first ? column.topPadding + 24 : 16)
                                                   : heading.y + heading.height + 18 + 0.5 + 32
                Text {
                    textFormat: Text.PlainText
                    id: heading
                    visible: title.length > 0
                    y: first ? column.topPadding + 32 : 20
                    x: 24; width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: title
                    font.family: column.fontFamily; font.pixelSize: 26; font.italic: true
                    font.letterSpacing: AppTheme.tracking(-0.4, text); lineHeightMode: Text.FixedHeight; lineHeight: AppTheme.lineStep(font, 1.3)
                    color: column.textColor
                }
                Rectangle {
                    visible: title.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: heading.y + heading.height + 18
                    width: 56; height: 0.5; antialiasing: true
                    color: Qt.rgba(column.textColor.r, column.textColor.g, column.textColor.b, 0.18)
                }
                // The band between two chapters ends with a short rule above the next heading.
                Rectangle {
                    visible: !first
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: -column.height * 0.1; width: 32; height: 1
                    color: Qt.rgba(column.textColor.r, column.textColor.g, column.textColor.b, 0.14)
                }
            }
        }
        // Between two chapters while a screen reader is on: brings the next chapter's start into view.
        autoAdvanceDelegate: Component {
            AutoAdvanceNextButton {
                horizontalPadding: 24
                verticalPadding: 16
                accentColor: reader.accentColor
                labelColor: reader.paperColor
            }
        }
        // Context: chapterIdx, chapterCount, column.
        endDelegate: Component {
            Item {
                id: endSlot
                readonly property int endChapter: typeof chapterIdx === "number" ? chapterIdx : 0
                readonly property int endCount: typeof chapterCount === "number" ? chapterCount : 0
                implicitHeight: endNav.implicitHeight
                ChapterEndNav {
                    id: endNav
                    width: parent.width
                    chapterIdx: endSlot.endChapter
                    chapterCount: endSlot.endCount
                    textColor: reader.textColor
                    accentColor: reader.accentColor
                    paperColor: reader.paperColor
                    onPreviousRequested: col.openChapterRequested(endSlot.endChapter - 1)
                    onNextRequested: col.openChapterRequested(endSlot.endChapter + 1)
                }
            }
        }
    }

    }
    // The toolbar stands at the selection where it was shown; scrolling puts it away (the selection stays),
    // while the quick translation card moves with its selection. Only while one of them shows: a handler run on
    // every scrolled frame cost each frame about a third more work.
    Connections {
        target: col
        enabled: selection.menuVisible || selection.quickText.length > 0
        function onContentYChanged() { selection.hideMenu() }
        function onLaidOut() { selection.refreshQuick() }
    }
    SelectionOverlay {
        anchors.fill: parent
        scope: selection
        sheetColors: reader.sheetColors
        paperColor: reader.sheetColors ? reader.sheetColors.bg : col.paperColor
        textColor: reader.sheetColors ? reader.sheetColors.text : col.textColor
        accentColor: reader.sheetColors ? reader.sheetColors.accent : col.accentColor
    }

    // Back to the spoken line, after the reader scrolled it away by hand.
    JumpToSpokenPill {
        anchors.horizontalCenter: parent.horizontalCenter
        y: col.topPadding + 62
        direction: col.spokenPillDirection
        paperColor: reader.paperColor
        accentColor: reader.accentColor
        onTapped: col.jumpToSpoken()
    }

    // Pull-to-next: a pill over the bottom edge, shown once the pull has begun.
    PullToNextPill {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom; anchors.bottomMargin: 28
        progress: col.pullProgress
        paperColor: reader.paperColor
        textColor: reader.textColor
        accentColor: reader.accentColor
    }
}
