import QtQuick
import Velmora.Components
import Velmora.Reader.Surfaces
import Velmora.Tts

// The spoken chapter: its paragraphs in sentences, the spoken one in full strength, the word being spoken
// marked and kept in view. Touching the list stops following for 4 s; a tap on a paragraph speaks from there.
Item {
    id: root
    objectName: "ttsParagraphList"
    property var colors
    property string fontFamily: "Newsreader"
    property real fontSize: 20
    property real lineHeight: 1.6
    property bool eink: false
    property bool reducedMotion: false
    property bool wordHighlight: true
    property bool followWords: true
    readonly property alias model: paragraphs

    SpokenParagraphsModel {
        id: paragraphs
        playback: TtsPlayback
        wordsWanted: root.wordHighlight || root.followWords
        onFollowRequested: (jump) => Qt.callLater(() => { if (root) root.follow(jump) })
        onWordChanged: if (root.followWords) Qt.callLater(root.revealWord)
    }
    onFontSizeChanged: Qt.callLater(() => { if (root) root.follow(true) })
    onHeightChanged: Qt.callLater(() => { if (root) root.follow(true) })

    NumberAnimation { id: scroller; target: list; property: "contentY"; easing.type: Easing.OutCubic }
    function scrollTo(y, duration) {
        const top = list.originY
        const bottom = Math.max(top, list.originY + list.contentHeight - list.height)
        const target = Math.max(top, Math.min(y, bottom))
        scroller.stop()
        if (duration <= 0 || root.reducedMotion) {
            list.contentY = target
            return
        }
        if (Math.abs(target - list.contentY) < 1)
            return
        scroller.from = list.contentY
        scroller.to = target
        scroller.duration = duration
        scroller.start()
    }
    // The spoken paragraph centred, or 15 % from the top when it is taller than 60 % of the view.
    function follow(jump) {
        const row = paragraphs.rowOf(paragraphs.current)
        if (row < 0)
            return
        list.positionViewAtIndex(row, ListView.Contain)
        const item = list.itemAtIndex(row)
        if (!item)
            return
        const v = list.height
        const margin = item.height > 0.6 * v ? 0.15 * v : (v - item.height) / 2
        scrollTo(item.y - margin, jump ? 0 : 380)
    }
    // The spoken word back into the band between 15 % and 80 % of the view, unless the user is reading elsewhere.
    function revealWord() {
        if (paragraphs.followPaused() || paragraphs.wordSentence < 0)
            return
        const item = list.itemAtIndex(paragraphs.rowOf(paragraphs.current))
        if (!item)
            return
        const sentence = item.sentenceItem(paragraphs.wordSentence)
        if (!sentence)
            return
        const r = sentence.spokenWordRect()
        if (r.width <= 0)
            return
        const p = sentence.mapToItem(list.contentItem, r.x, r.y)
        const v = list.height
        const top = p.y - list.contentY
        if (top >= 0.15 * v && top + r.height <= 0.8 * v)
            return
        scrollTo(p.y - (v - r.height) / 2, 320)
    }

    ListView {
        id: list
        anchors.fill: parent
        model: paragraphs
        clip: true
        cacheBuffer: 600
        boundsBehavior: Flickable.StopAtBounds
        header: Item { width: list.width; height: list.height * 0.45 }
        footer: Item { width: list.width; height: list.height * 0.5 }
        // Each paragraph is one stop of screen-reader and keyboard walking: it is announced whole, scrolled into
        // view when reached, and pressing it speaks from there.
        delegate: ScreenReaderAutoScroll {
            id: paragraph
            required property int index
            required property int paragraphIndex
            required property var sentences
            required property bool spoken
            objectName: "ttsParagraph_" + paragraphIndex
            mergeDescendants: true
            label: sentences.join(" ")
            width: list.width
            height: sentences.length > 0 ? sentenceColumn.implicitHeight + 28 : 0
            opacity: spoken || root.eink ? 1 : 0.42
            function sentenceItem(i) { return sentenceRepeater.itemAt(i) }
            function speakHere() { paragraphs.tapped(paragraph.paragraphIndex) }
            Accessible.role: Accessible.Button
            Accessible.selected: spoken
            Accessible.onPressAction: speakHere()
            Keys.onSpacePressed: speakHere()
            Keys.onReturnPressed: speakHere()
            Rectangle {
                width: paragraph.width - 24
                x: 12
                height: paragraph.height
                visible: paragraph.activeFocus
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.6)
            }
            Column {
                id: sentenceColumn
                x: 24
                y: 14
                width: parent.width - 48
                spacing: root.fontSize * 0.45
                Repeater {
                    id: sentenceRepeater
                    model: paragraph.sentences
                    delegate: ReaderParagraphItem {
                        required property int index
                        required property string modelData
                        width: sentenceColumn.width
                        height: layoutHeight
                        text: modelData
                        fontFamily: root.fontFamily
                        fontSize: root.fontSize
                        lineHeight: root.lineHeight
                        // On e-ink the spoken paragraph stands out in bold instead of the others being dimmed.
                        fontWeight: paragraph.spoken && root.eink ? 700 : 400
                        textColor: root.colors.text
                        accentColor: root.colors.accent
                        readonly property bool marked: paragraph.spoken && root.wordHighlight && paragraphs.wordSentence === index
                        spokenWordStart: marked ? paragraphs.wordStart : -1
                        spokenWordEnd: marked ? paragraphs.wordEnd : -1
                        spokenWordColor: Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.24)
                    }
                }
            }
            MouseArea {
                width: paragraph.width
                height: paragraph.height
                onPressed: paragraphs.touched()
                onClicked: paragraph.speakHere()
            }
        }
        // Any touch of the list holds following back for 4 s.
        onMovementStarted: paragraphs.touched()
    }
    // The list fades out at its edges.
    Rectangle {
        visible: !root.reducedMotion
        anchors.top: parent.top
        width: parent.width
        height: parent.height * 0.08
        gradient: Gradient {
            GradientStop { position: 0; color: root.colors.bg }
            GradientStop { position: 1; color: Qt.rgba(root.colors.bg.r, root.colors.bg.g, root.colors.bg.b, 0) }
        }
    }
    Rectangle {
        visible: !root.reducedMotion
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * 0.14
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(root.colors.bg.r, root.colors.bg.g, root.colors.bg.b, 0) }
            GradientStop { position: 1; color: root.colors.bg }
        }
    }
}
