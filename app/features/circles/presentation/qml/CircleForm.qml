import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.Lamps
import Velmora.L10n
import Velmora.Circles

// The form that starts a circle or changes one the reader owns: name, about, who can join and the size.
Flickable {
    id: form
    // A circle id puts the form in edit mode.
    property string editId: ""
    property real padding: 16
    // The space above and below the fields; the edit page keeps less above and more below than at the sides.
    property real topPadding: padding
    property real bottomPadding: padding
    signal saved(string circleId)
    contentHeight: column.height + topPadding + bottomPadding
    clip: true

    CircleFormModel {
        id: model
        onSaved: id => form.saved(id)
    }
    // The page gives the id after the form is made: the circle is fetched once the id is there.
    property bool editStarted: false
    function startEditing() {
        if (editId === "" || editStarted)
            return
        editStarted = true
        model.editCircle(editId)
    }
    onEditIdChanged: startEditing()
    Component.onCompleted: startEditing()

    Column {
        id: column
        x: form.padding
        y: form.topPadding
        width: form.width - 2 * form.padding
        spacing: 0

        Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesName") }
        TextField {
            id: nameField
            objectName: "circleNameField"
            background: FilledFieldBackground { colors: LampsNight }
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            width: parent.width
            placeholderText: "Night Owls"
            placeholderTextColor: LampsNight.textMuted
            color: LampsNight.text
            text: model.name
            font { family: AppTheme.serifFamily; pixelSize: 19 }
            // At most 60 characters as the reader sees them, like the other lamp fields.
            onTextChanged: {
                const keep = LampChars.cut(text, 60)
                if (keep < length)
                    remove(keep, length)
            }
            onTextEdited: model.name = text
        }
        FieldCounter { objectName: "circleNameCount"; text: LampChars.count(nameField.text) + "/60" }
        Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesAbout") }
        LampTextArea {
            id: aboutField
            objectName: "circleAboutField"
            counterName: "circleAboutCount"
            width: parent.width
            minLines: 2
            maxLines: 4
            maxLength: 200
            text: model.about
            textColor: LampsNight.text
            font { family: AppTheme.sansFamily; pixelSize: 14 }
            onTextChanged: if (text !== model.about) model.about = text
        }
        Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesWhoJoins") }
        Column {
            width: parent.width
            spacing: 8
            Repeater {
                model: [
                    { wire: "private", title: "circlesModePrivate", sub: "circlesModePrivateSub" },
                    { wire: "request", title: "circlesModeRequest", sub: "circlesModeRequestSub" },
                    { wire: "open", title: "circlesModeOpen", sub: "circlesModeOpenSub" }
                ]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool chosen: model.mode === modelData.wire
                    objectName: "mode_" + modelData.wire
                    width: column.width
                    height: tile.height + 20
                    radius: 14
                    color: chosen ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.08) : LampsNight.surface
                    border.color: chosen ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.5) : LampsNight.hairline
                    Column {
                        id: tile
                        x: 14; y: 10
                        width: parent.width - 28
                        Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr(modelData.title); font: AppTheme.font(AppTheme.sansFamily, 14.5, 500); color: LampsNight.text }
                        Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: AppLocalizations.of.tr(modelData.sub); font: AppTheme.font(AppTheme.sansFamily, 12.5); color: LampsNight.textSecondary }
                    }
                    MouseArea { anchors.fill: parent; onClicked: model.mode = parent.modelData.wire }
                    Accessible.role: Accessible.RadioButton
                    Accessible.checked: chosen
                }
            }
        }
        Item { width: 1; height: 10 }
        AbstractButton {
            objectName: "sizeSummary"
            visible: !model.sizeOpen
            anchors.horizontalCenter: parent.horizontalCenter
            implicitHeight: 36
            contentItem: Text {
                textFormat: Text.StyledText
                text: AppLocalizations.of.tr("circlesUpTo") + " " + AppLocalizations.of.tr("circlesUpToN", model.size)
                      + " · <font color='" + LampsNight.accent + "'>" + AppLocalizations.of.tr("circlesChange") + "</font>"
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                color: LampsNight.textSecondary
            }
            onClicked: model.sizeOpen = true
        }
        Column {
            visible: model.sizeOpen
            width: parent.width
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesUpTo") }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [12, 25, 50, 100]
                    delegate: Rectangle {
                        required property int modelData
                        readonly property bool chosen: model.size === modelData
                        objectName: "size_" + modelData
                        height: 32
                        width: sizeText.implicitWidth + 24
                        radius: 16
                        color: chosen ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.16) : "transparent"
                        border.color: chosen ? LampsNight.accent : LampsNight.hairline
                        Text { textFormat: Text.PlainText; id: sizeText; anchors.centerIn: parent; text: AppLocalizations.of.tr("circlesUpToN", parent.modelData); color: parent.chosen ? LampsNight.accent : LampsNight.textSecondary }
                        MouseArea { anchors.fill: parent; onClicked: model.size = parent.modelData }
                    }
                }
            }
        }
        Item { width: 1; height: 22 }
        Text {
            textFormat: Text.PlainText
            objectName: "publicNote"
            visible: model.mode !== "private"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.5)
            text: AppLocalizations.of.tr("circlesCreateNote")
            font { family: AppTheme.sansFamily; pixelSize: 12 }
            color: LampsNight.textMuted
        }
        Item { width: 1; height: 14 }
        CirclePillButton {
            objectName: "circleSave"
            width: parent.width
            minHeight: 52
            text: model.saveLabel
            enabled: model.canSave
            onClicked: model.save()
        }
    }

    component FieldCounter: Text {
        width: column.width
        topPadding: 4
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        font { family: AppTheme.sansFamily; pixelSize: 12 }
        color: LampsNight.textMuted
    }
    component Label: Text {
        textFormat: Text.PlainText
        topPadding: 14
        bottomPadding: 6
        font: AppTheme.font(AppTheme.sansFamily, 12.5)
        color: LampsNight.textSecondary
    }
}
