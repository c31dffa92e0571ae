import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Vocabulary
import Velmora.L10n

// One card, top to bottom: the mastery pill, the word with its speaker, the phonetic, the sentence it was saved
// from (on request, or with the answer), then the answer side once revealed. Long answers scroll inside the card.
Rectangle {
    id: face
    property var card: ({})
    property bool revealed: false
    property bool contextShown: false
    // A "Show context" chip on the card itself: only the swipe deck's top card offers one (the classic layout
    // asks with a button under the card).
    property bool offersContext: false
    // The swipe deck's cards cast a shadow.
    property bool elevated: false
    signal showContext()
    // The speaker beside the word, when speech can say it.
    property bool canPronounce: false
    signal pronounce()
    readonly property var bandColors: [Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38), "#E8915A", "#E3C35A", "#6FBF73"]
    readonly property bool hasContext: (card.context || "") !== ""
    radius: 18
    color: AppColors.surface
    border.width: 0.5
    border.color: AppColors.hairline

    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    }

    Rectangle {
        visible: face.elevated
        z: -1
        x: -2
        y: 6
        width: parent.width + 4
        height: parent.height + 4
        radius: face.radius + 2
        color: Qt.rgba(0, 0, 0, AppColors.dark ? 0.35 : 0.12)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true
        Column {
            id: column
            width: flick.width
            y: Math.max(0, (flick.height - implicitHeight) / 2)
            spacing: 12
            VocabMasteryPill {
                objectName: "cardMastery"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: face.card.band !== undefined
                band: face.card.band || 0
                label: face.card.bandLabel || ""
                bandColor: face.bandColors[face.card.band || 0]
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text {
                    id: wordText
                    objectName: "cardWord"
                    width: Math.min(implicitWidth, column.width - (speaker.visible ? speaker.width + 6 : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: face.card.word || ""
                    textFormat: Text.PlainText
                    font: AppTheme.font(AppTheme.serifFamily, 32 * VocabTextScale.factor, 600)
                    color: AppColors.text
                }
                ToolButton {
                    id: speaker
                    objectName: "pronounceButton"
                    visible: face.canPronounce && (face.card.word || "") !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: "volume_up"
                        font.family: "Material Icons"
                        font.pixelSize: 24
                        color: AppColors.accentInk
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    Accessible.name: face.card.word || ""
                    onClicked: face.pronounce()
                }
            }
            Text {
                objectName: "cardPhonetic"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text !== ""
                text: face.card.phonetic || ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 15 * VocabTextScale.factor, 400)
                color: AppColors.accentText
            }
            // The sentence, with the saved word marked where it first stands in it.
            Rectangle {
                objectName: "cardContext"
                visible: face.hasContext && (face.contextShown || face.revealed)
                width: parent.width
                height: visible ? ctx.implicitHeight + 24 : 0
                radius: 10
                color: AppColors.surfaceRaised
                Text {
                    id: ctx
                    objectName: "cardContextText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    textFormat: Text.StyledText
                    text: {
                        const spans = face.card.contextSpans || []
                        if (spans.length !== 3)
                            return face.escaped(spans.length ? spans[0] : "")
                        return face.escaped(spans[0]) + "<b><font color=\"" + AppColors.accentText + "\">" + face.escaped(spans[1])
                               + "</font></b>" + face.escaped(spans[2])
                    }
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.45)
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 15 * VocabTextScale.factor
                    font.italic: true
                    color: AppColors.text
                }
            }
            Rectangle {
                objectName: "showContextChip"
                visible: face.hasContext && !face.contextShown && !face.revealed && face.offersContext
                anchors.horizontalCenter: parent.horizontalCenter
                width: chipRow.implicitWidth + 24
                height: 34
                radius: 17
                color: AppColors.surfaceRaised
                border.width: 0.5
                border.color: AppColors.border
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon { name: "format_quote"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("settingsFlashcardShowContext")
                        font: AppTheme.font(AppTheme.sansFamily, 13 * VocabTextScale.factor, 500)
                        color: AppColors.text
                    }
                }
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("settingsFlashcardShowContext")
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: face.showContext() }
            }
            Rectangle { visible: face.revealed; width: parent.width; height: 1; color: AppColors.hairline }
            // The answer side.
            Column {
                objectName: "cardBack"
                visible: face.revealed
                width: parent.width
                spacing: 6
                Repeater {
                    model: face.revealed ? (face.card.back || []) : []
                    delegate: Text {
                        required property var modelData
                        readonly property string kind: modelData.kind
                        x: kind === "example" ? 16 : 0
                        width: parent.width - x
                        horizontalAlignment: kind === "definition" ? Text.AlignHCenter : Text.AlignLeft
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: modelData.text
                        font.family: kind === "pos" ? AppTheme.sansFamily : AppTheme.serifFamily
                        font.pixelSize: (kind === "pos" ? 12 : kind === "example" ? 15 : 17) * VocabTextScale.factor
                        font.weight: kind === "pos" ? Font.Bold : Font.Normal
                        font.italic: kind === "pos" || kind === "example"
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, kind === "pos" ? 1.0 : 1.35)
                        color: kind === "pos" ? AppColors.accentInk : kind === "example" ? AppColors.textSecondary : AppColors.text
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: !face.revealed
                text: AppLocalizations.of.tr("settingsFlashcardTapToReveal")
                font: AppTheme.font(AppTheme.sansFamily, 13 * VocabTextScale.factor, 400)
                color: AppColors.textSecondary
            }
        }
    }
}
