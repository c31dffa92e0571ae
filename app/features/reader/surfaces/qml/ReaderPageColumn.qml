import QtQuick
import Velmora.L10n
import Velmora.Reader.Surfaces
import Velmora.Theme

// One page: running header, the page's paragraphs painted by ReaderParagraphItem with their spacing, and the
// page number. The text column is exactly what the layout measured.
Item {
    id: page
    property PaginatedReaderModel model
    property var slices: []
    property int pageIndex: 0
    property int pageCount: 1
    property bool mirrored: false
    property color textColor: "#222"
    property color accentColor: "#b07a45"
    property ReaderSelectionRegistry registry
    property BookLinkScope linkScope: null
    // A long press on a chapter image: the host opens the full-screen viewer.
    signal imageViewerRequested(url source)
    readonly property real leftPad: mirrored ? model.padRight : model.padLeft
    readonly property real rightPad: mirrored ? model.padLeft : model.padRight
    // The spoken paragraph's range and word (chapter offsets), as the model follows speech.
    readonly property var marks: model ? model.speechMarks : ({ start: -1, end: -1 })
    clip: true

    Column {
        x: page.leftPad
        y: page.model.padTop
        width: page.width - page.leftPad - page.rightPad
        Item {
            visible: page.model.showPageHeader
            width: parent.width; height: 36
            Text {
                textFormat: Text.PlainText
                anchors.bottom: rule.top; anchors.bottomMargin: 8
                width: parent.width
                elide: Text.ElideRight
                objectName: "pageRunningHeader"
                text: page.model.chapterTitle.length > 0
                      ? AppLocalizations.of.tr("readerChapterHeaderWithTitle", page.model.chapterIdx + 1,
                                               page.model.chapterTitle.toUpperCase())
                      : AppLocalizations.of.tr("readerChapterShort", page.model.chapterIdx + 1)
                font.family: "JetBrains Mono"; font.pointSize: 6.375; font.letterSpacing: AppTheme.tracking(0.8, text)
                color: Qt.rgba(page.textColor.r, page.textColor.g, page.textColor.b, 0.28)
            }
            Rectangle {
                id: rule
                anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true
                color: Qt.rgba(page.textColor.r, page.textColor.g, page.textColor.b, 0.1)
            }
        }
        Item {
            width: parent.width
            height: page.model.pageHeight
            clip: true
            Column {
                width: parent.width
                Repeater {
                    model: page.slices
                    delegate: Item {
                        required property var modelData
                        required property int index
                        readonly property bool pair: index > 0 && modelData.translation
                        readonly property bool image: modelData.imageRef.length > 0 || modelData.imageUrl.length > 0
                        width: parent.width
                        height: (image ? picture.height : para.height)
                                + (index > 0 ? (pair ? page.model.pairSpacing : page.model.paragraphSpacing) : 0)
                        // An image page: the picture kept within the page (no tall flow).
                        Loader {
                            id: picture
                            active: parent.image
                            y: parent.height - height
                            width: parent.width
                            height: item ? Math.min(item.implicitHeight, page.model.pageHeight) : 0
                            sourceComponent: ChapterImageItem {
                                allowTallImages: false
                                screenHeight: page.model.pageHeight / 0.82
                                path: modelData.imageRef
                                url: modelData.imageUrl
                                onViewerRequested: source => page.imageViewerRequested(source)
                            }
                        }
                        ReaderParagraphItem {
                            id: para
                            visible: !parent.image
                            y: parent.height - height
                            width: parent.width
                            height: layoutHeight
                            text: parent.image ? "" : modelData.text
                            sliceStart: modelData.start
                            continued: modelData.continued
                            translationLine: modelData.translation
                            motionParagraph: modelData.ordinal === undefined ? -1 : modelData.ordinal
                            chapterIdx: page.model.chapterIdx
                            fontFamily: page.model.fontFamily
                            fontSize: page.model.fontSize
                            lineHeight: page.model.lineHeight
                            italicQuotes: page.model.italicQuotes
                            textAlign: page.model.textAlign
                            indent: page.model.indentWidth
                            textColor: page.textColor
                            translationScale: page.model.translationScale
                            translationColor: page.model.translationColor
                            accentColor: page.accentColor
                            registry: page.registry
                            linkScope: page.linkScope
                            // Painted in the direction the page was laid out in.
                            chapterRightToLeft: page.model.rightToLeft
                            highlights: page.model.highlights
                            // A piece of a cut paragraph is spoken when its paragraph is.
                            spoken: page.marks.start >= 0 && modelData.start >= page.marks.start
                                    && modelData.start < page.marks.end
                            dimmed: page.marks.start >= 0 && page.model.dimInactiveText && !spoken
                            spokenWordStart: spoken ? page.marks.wordStart : -1
                            spokenWordEnd: spoken ? page.marks.wordEnd : -1
                        }
                    }
                }
            }
        }
        Item {
            visible: page.model.showPageNumber
            width: parent.width; height: 20
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: AppLocalizations.of.tr("readerPageIndicator", page.pageIndex, page.pageCount)
                font.family: "JetBrains Mono"; font.pixelSize: 9; font.letterSpacing: AppTheme.tracking(1.0, text)
                color: Qt.rgba(page.textColor.r, page.textColor.g, page.textColor.b, 0.25)
            }
        }
    }
}
