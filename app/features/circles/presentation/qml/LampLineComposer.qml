import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.L10n
import Velmora.Circles

// Right after the lamp is lit: "A line by your lamp?", sent to the circles chosen (all at first), or put off
// until tomorrow with "Not tonight". After a send it shows the line as posted.
Item {
    id: composer
    implicitHeight: composer.visible ? card.height : 0
    visible: line.shown

    LampLineComposerModel { id: line }

    Rectangle {
        id: card
        width: composer.width
        height: body.height + 32
        radius: 18
        color: LampsNight.surface
        border.color: LampsNight.hairline
        Column {
            id: body
            x: 16; y: 16
            width: card.width - 32
            spacing: 8
            Column {
                visible: line.posted !== ""
                width: parent.width
                spacing: 6
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesLinePosted").toUpperCase(); font { family: AppTheme.sansFamily; pixelSize: 11; letterSpacing: AppTheme.tracking(1.3, text) } color: LampsNight.textSecondary }
                Text { objectName: "linePosted"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: "“" + line.posted + "”"; font { family: AppTheme.serifFamily; italic: true; pixelSize: 17 } color: LampsNight.text }
            }
            Column {
                visible: line.posted === ""
                width: parent.width
                spacing: 8
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesLineTitle"); font { family: AppTheme.serifFamily; pixelSize: 19 } color: LampsNight.text }
                Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: AppLocalizations.of.tr("circlesLineSub"); font { family: AppTheme.sansFamily; pixelSize: 13 } color: LampsNight.textSecondary }
                LampTextArea {
                    id: field
                    objectName: "lineField"
                    width: parent.width
                    minLines: 2
                    maxLines: 3
                    maxLength: 140
                    // The count is the model's: characters as the reader sees them.
                    counter: false
                    placeholderText: AppLocalizations.of.tr("circlesLineHint")
                    font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 }
                    onTextChanged: line.text = text
                }
                Text { textFormat: Text.PlainText; anchors.right: parent.right; text: line.counter; font { family: AppTheme.sansFamily; pixelSize: 11 } color: LampsNight.textMuted }
                Text { textFormat: Text.PlainText; visible: line.circles.length > 0; text: AppLocalizations.of.tr("circlesLineShowIn"); font { family: AppTheme.sansFamily; pixelSize: 12 } color: LampsNight.textSecondary }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: line.circles
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "lineCircle_" + modelData.id
                            height: 30
                            width: chipText.implicitWidth + 22
                            radius: 15
                            color: modelData.selected ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.16) : "transparent"
                            border.color: modelData.selected ? LampsNight.accent : LampsNight.hairline
                            Text { id: chipText; anchors.centerIn: parent; text: parent.modelData.name; textFormat: Text.PlainText; color: parent.modelData.selected ? LampsNight.accent : LampsNight.textSecondary }
                            MouseArea { anchors.fill: parent; onClicked: line.toggle(parent.modelData.id) }
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 10
                    CirclePillButton { objectName: "lineSkip"; width: (parent.width - 10) / 2; minHeight: 46; outlined: true; text: AppLocalizations.of.tr("circlesLineSkip"); onClicked: line.skip() }
                    CirclePillButton { objectName: "lineLeave"; width: (parent.width - 10) / 2; minHeight: 46; enabled: line.canSend; text: AppLocalizations.of.tr("circlesLineLeave"); onClicked: line.send() }
                }
            }
        }
    }
}
