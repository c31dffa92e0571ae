import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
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
    width: 360
    height: 450

    function white(a) { return Qt.rgba(1, 1, 1, a) }
    function face(family, size, weight, italic) {
        const f = Qt.font({ family: family, pointSize: model.pointSize(size), weight: weight || Font.Normal })
        f.italic = !!italic
        return f
    }

    HighlightShareModel { id: model }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 20
        color: "#14110E"
        layer.enabled: true
        layer.effect: OpacityMask { maskSource: Rectangle { width: card.width; height: card.height; radius: 20 } }

        // Without a cover: the highlight colour at the top left fading into the dark.
        LinearGradient {
            anchors.fill: parent
            visible: !card.hasCover
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(card.colour.r, card.colour.g, card.colour.b, 0.55) }
                GradientStop { position: 1; color: "#14110E" }
            }
        }
        Image {
            id: coverImage
            anchors.centerIn: parent
            width: parent.width * 1.18
            height: parent.height * 1.18
            source: card.cardData.cover || ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
            visible: false
        }
        FastBlur {
            anchors.fill: coverImage
            source: coverImage
            radius: 64
            visible: card.hasCover
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#CC0E0C0A" }
                GradientStop { position: 0.95; color: "#F20E0C0A" }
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
                    Image {
                        anchors.fill: parent
                        visible: card.hasCover
                        source: card.cardData.cover || ""
                        fillMode: Image.PreserveAspectCrop
                        layer.enabled: true
                        layer.effect: OpacityMask { maskSource: Rectangle { width: 40; height: 56; radius: 5 } }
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
                            f.letterSpacing = 0.2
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
                Image {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    source: "qrc:/assets/branding/app_icon.png"
                    sourceSize: Qt.size(66, 66)
                    layer.enabled: true
                    layer.effect: OpacityMask { maskSource: Rectangle { width: 22; height: 22; radius: 6 } }
                }
                Text {
                    text: "Velmora"
                    color: card.white(0.92)
                    font: card.face(AppTheme.sansFamily, 13, Font.DemiBold)
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: "velmora.app"
                    color: card.white(0.5)
                    font: card.face(AppTheme.sansFamily, 11)
                }
            }
        }
    }
}
