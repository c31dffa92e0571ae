import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Vocabulary
import Velmora.L10n

// One card: the word on the front; the answer (phonetic, part of speech, definition) once revealed; the
// sentence it was saved from on request or with the answer.
Rectangle {
    id: face
    property var card: ({})
    property bool revealed: false
    property bool contextShown: false
    signal showContext()
    // The speaker beside the word, when speech can say it.
    property bool canPronounce: false
    signal pronounce()
    radius: 18
    color: AppColors.surface
    border.width: 0.5
    border.color: AppColors.hairline

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text {
                id: wordText
                objectName: "cardWord"
                width: Math.min(implicitWidth, face.width - 48 - (speaker.visible ? speaker.width + 6 : 0))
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
                    color: AppColors.accent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Accessible.name: face.card.word || ""
                onClicked: face.pronounce()
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: face.revealed && text !== ""
            text: [face.card.phonetic || "", face.card.partOfSpeech || ""].filter(s => s !== "").join("  \u00b7  ")
            textFormat: Text.PlainText
            font.family: AppTheme.sansFamily
            font.pixelSize: 14 * VocabTextScale.factor
            font.italic: true
            color: AppColors.accentText
        }
        Text {
            objectName: "cardDefinition"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: face.revealed
            wrapMode: Text.WordWrap
            text: face.card.definition || ""
            textFormat: Text.PlainText
            lineHeight: 1.4
            font: AppTheme.font(AppTheme.serifFamily, 17 * VocabTextScale.factor, 400)
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: !face.revealed
            text: AppLocalizations.of.tr("settingsFlashcardTapToReveal")
            font: AppTheme.font(AppTheme.sansFamily, 12 * VocabTextScale.factor, 400)
            color: AppColors.textMuted
        }
        Button {
            font.capitalization: Font.MixedCase
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !face.contextShown && (face.card.context || "") !== ""
            flat: true
            text: AppLocalizations.of.tr("settingsFlashcardShowContext")
            onClicked: face.showContext()
        }
        Rectangle {
            visible: face.contextShown && (face.card.context || "") !== ""
            width: parent.width
            height: ctx.implicitHeight + 20
            radius: 10
            color: AppColors.surfaceRaised
            Text {
                id: ctx
                x: 10; y: 10
                width: parent.width - 20
                wrapMode: Text.WordWrap
                text: face.card.context || ""
                textFormat: Text.PlainText
                font.family: AppTheme.serifFamily
                font.pixelSize: 15 * VocabTextScale.factor
                font.italic: true
                color: AppColors.text
            }
        }
    }
}
