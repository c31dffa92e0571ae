import QtQuick
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The picture card of one highlight: the passage fitted to the card, the book, the chapter, the note and the
// signature. Fixed at 360 × 450 and drawn the same whatever the system's text size.
Item {
    id: card
    objectName: "highlightShareCard"
    property var cardData: ({})
    readonly property color colour: cardData.color !== undefined ? cardData.color : "#D4A574"
    readonly property bool hasCover: (cardData.cover || "") !== "" && coverImage.status === Image.Ready
    // The cover has arrived and is drawn, or will not come (none, or it failed): the card is complete.
    readonly property bool coverSettled: (cardData.cover || "") === "" || coverImage.status === Image.Error
                                         || coverImage.status === Image.Null
                                         || (coverImage.status === Image.Ready && backdrop.ready && thumb.ready)
    width: 360
    height: 450

    function white(a) { return Qt.rgba(1, 1, 1, a) }
    function face(family, size, weight, italic) {
        const f = Qt.font({ family: family, pointSize: model.pointSize(size), weight: weight || Font.Normal })
        f.italic = !!italic
        return f
    }

    HighlightShareModel { id: model }


    Image { id: coverImage; visible: false; source: card.cardData.cover || "" }

    Item {
        id: frame
        anchors.fill: parent

        // Back to front, without shader effects: the blurred cover or the colour's diagonal, then the dark veil.
        Canvas {
            anchors.fill: parent
            renderTarget: Canvas.Image
            property color colour: card.colour
            property bool cover: card.hasCover
            onColourChanged: requestPaint()
            onCoverChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, 20, 20)
                ctx.clip()
                ctx.fillStyle = "#14110E"
                ctx.fillRect(0, 0, width, height)
                if (!card.hasCover) {
                    const g = ctx.createLinearGradient(0, 0, width, height)
                    g.addColorStop(0, Qt.rgba(colour.r, colour.g, colour.b, 0.55))
                    g.addColorStop(1, "#14110E")
                    ctx.fillStyle = g
                    ctx.fillRect(0, 0, width, height)
                }
            }
        }
        // With a cover: the cover filling the card, enlarged and softened.
        RoundedImage {
            id: backdrop
            anchors.fill: parent
            visible: card.hasCover
            source: card.cardData.cover || ""
            radius: 20
            zoom: 1.18
            blur: 28
        }
        Canvas {
            anchors.fill: parent
            renderTarget: Canvas.Image
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, 20, 20)
                ctx.clip()
                const veil = ctx.createLinearGradient(0, 0, 0, height)
                veil.addColorStop(0, "#CC0E0C0A")
                veil.addColorStop(0.95, "#F20E0C0A")
                veil.addColorStop(1, "#F20E0C0A")
                ctx.fillStyle = veil
                ctx.fillRect(0, 0, width, height)
            }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 26
            anchors.rightMargin: 26
            anchors.topMargin: 26
            anchors.bottomMargin: 22
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 56
                    radius: 5
                    color: card.white(0.12)
                    clip: true
                    AppIcon { anchors.centerIn: parent; visible: !card.hasCover; name: "menu_book"; size: 20; color: card.white(0.54) }
                    RoundedImage {
                        id: thumb
                        anchors.fill: parent
                        visible: card.hasCover
                        source: card.cardData.cover || ""
                        radius: 5
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        Layout.fillWidth: true
                        text: card.cardData.title || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 17 * 1.15
                        color: "white"
                        font: card.face(AppTheme.serifFamily, 17, Font.DemiBold)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: (card.cardData.author || "") !== "" ? card.cardData.author : AppLocalizations.of.tr("booksUnknownAuthor")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: card.white(0.6)
                        font: card.face(AppTheme.sansFamily, 11.5)
                    }
                }
            }

            // The body: the passage, the colour bar, the chapter and the note, centred in the height left.
            Item {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property real fixedHeight: 14 + 2.5 + 12 + chapterLine.implicitHeight
                                                    + (noteLine.visible ? 8 + noteLine.implicitHeight : 0)
                readonly property var fit: width > 0 && height > 0
                                           ? model.fitPassage(card.cardData.quote || "", AppTheme.serifFamily, width,
                                                              Math.max(0, height - 32 - fixedHeight))
                                           : ({ text: card.cardData.quote || "", pointSize: model.pointSize(21), size: 21, maxLines: 0 })
                ColumnLayout {
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    Text {
                        objectName: "sharePassage"
                        Layout.fillWidth: true
                        text: body.fit.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: body.fit.maxLines > 0 ? body.fit.maxLines : 100000
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: body.fit.size * 1.45
                        color: "white"
                        font: Qt.font({ family: AppTheme.serifFamily, pointSize: body.fit.pointSize })
                    }
                    Rectangle { Layout.topMargin: 14; width: 34; height: 2.5; radius: 1.25; color: card.colour }
                    Text {
                        id: chapterLine
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        text: card.cardData.chapterLabel || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: card.white(0.78)
                        font: {
                            const f = card.face(AppTheme.sansFamily, 12.5, Font.Medium)
                            f.letterSpacing = AppTheme.tracking(0.2, text)
                            return f
                        }
                    }
                    Text {
                        id: noteLine
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        visible: (card.cardData.note || "") !== ""
                        text: card.cardData.note || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 12 * 1.4
                        color: card.white(0.62)
                        font: card.face(AppTheme.sansFamily, 12, Font.Normal, true)
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: card.white(0.12) }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 14
                spacing: 8
                RoundedImage {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    source: "qrc:/assets/branding/app_icon.png"
                    radius: 6
                }
                Text {
                    textFormat: Text.PlainText
                    text: "Velmora"
                    color: card.white(0.92)
                    font: card.face(AppTheme.sansFamily, 13, Font.DemiBold)
                }
                Item { Layout.fillWidth: true }
                Text {
                    textFormat: Text.PlainText
                    text: "velmora.app"
                    color: card.white(0.5)
                    font: card.face(AppTheme.sansFamily, 11)
                }
            }
        }
    }
}
