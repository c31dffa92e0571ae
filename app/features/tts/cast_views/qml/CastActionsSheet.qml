import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// A character's actions: rename in the header, picture, voice, automatic voice, gender, merge, narrator.
Item {
    id: sheet
    objectName: "castActionsSheet"
    readonly property var cast: CastSheets.pending.model
    readonly property string characterId: CastSheets.pending.characterId
    // Read again whenever the cast list changes, so that the header shows a rename (letter and name) at once.
    property var info: {
        if (!cast)
            return ({})
        cast.rows
        return cast.actionsFor(characterId)
    }
    property bool editing: false
    // The name as last entered here: the sheet stays open after a rename and shows it.
    property string enteredName: ""
    // The screen it was opened from: the next sheet opens there, since this one is closing.
    property Item origin: null
    Component.onCompleted: origin = CastSheets.pending.context || null
    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight + 16
    height: implicitHeight
    Material.accent: AppColors.accent

    function close() {
        const popup = Sheets.popupOf(sheet)
        if (popup)
            popup.done(undefined)
    }
    // A name being edited when the sheet goes is kept.
    Component.onDestruction: commitName()
    function commitName() {
        if (!editing)
            return
        editing = false
        const name = nameField.text.trim()
        if (name === "")
            return
        const before = enteredName !== "" ? enteredName : info.name
        enteredName = name
        if (name !== before)
            cast.rename(characterId, name)
    }

    QtObject {
        id: picker
        function open() {
            const model = sheet.cast
            const id = sheet.characterId
            sheet.close()
            model.pickPicture(id)
        }
    }

    component ActionRow: ItemDelegate {
        property string iconName
        property string titleText
        property string subtitleText
        // A row that leads on to another sheet ends in a chevron.
        property bool leadsOn: false
        width: column.width
        height: Math.max(52, rowTexts.implicitHeight + 16)
        contentItem: Item {
            AppIcon { id: ic; x: 8; anchors.verticalCenter: parent.verticalCenter; name: parent.parent.iconName; size: 22; color: AppColors.textSecondary }
            AppIcon {
                id: chevron
                visible: parent.parent.leadsOn
                anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"; size: 20; color: AppColors.textMuted
            }
            Column {
                id: rowTexts
                anchors.left: parent.left; anchors.leftMargin: 48
                anchors.right: chevron.visible ? chevron.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                Text { textFormat: Text.PlainText; width: parent.width; text: parent.parent.parent.titleText; font.pixelSize: 15; color: AppColors.text; elide: Text.ElideRight }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width; visible: text !== ""; text: parent.parent.parent.subtitleText
                    font.pixelSize: 13; color: AppColors.textSecondary; wrapMode: Text.Wrap
                }
            }
        }
    }

    Column {
        id: column
        width: parent.width
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Row {
            x: 16
            width: parent.width - 32
            spacing: 14
            height: 76
            CastAvatar {
                id: face
                objectName: "castActionsAvatar"
                anchors.verticalCenter: parent.verticalCenter
                radius: 28
                name: sheet.info.title || ""
                initial: sheet.info.initial || ""
                unnamed: !!sheet.info.unnamed
                portraitUrl: sheet.info.portraitUrl || ""
                TapHandler { enabled: !sheet.info.unnamed; onTapped: picker.open() }
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("ttsCastPicture")
                AppIcon { visible: !sheet.info.unnamed; anchors.right: parent.right; anchors.bottom: parent.bottom; name: "photo_camera"; size: 16; color: AppColors.accent }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - face.width - 14
                Row {
                    visible: !sheet.editing
                    spacing: 6
                    Text {
                        objectName: "castActionsName"
                        text: sheet.enteredName !== "" ? sheet.enteredName : (sheet.info.title || "")
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: AppColors.text
                        TapHandler {
                            enabled: !sheet.info.unnamed
                            onTapped: { nameField.text = sheet.enteredName !== "" ? sheet.enteredName : sheet.info.name; sheet.editing = true; nameField.selectAll(); nameField.forceActiveFocus() }
                        }
                        Accessible.description: AppLocalizations.of.tr("ttsCastRename")
                    }
                    AppIcon { visible: !sheet.info.unnamed; name: "edit"; size: 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                }
                TextField {
                    id: nameField
                    objectName: "castRenameField"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    visible: sheet.editing
                    width: parent.width
                    placeholderText: AppLocalizations.of.tr("characterNoteNameHint")
                    onAccepted: sheet.commitName()
                    onActiveFocusChanged: if (!activeFocus) sheet.commitName()
                }
                Text {
                    width: parent.width
                    text: sheet.info.subtitle || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: AppColors.textSecondary
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
        ActionRow {
            objectName: "castPictureRow"
            visible: !sheet.info.unnamed
            iconName: "image"
            titleText: AppLocalizations.of.tr("ttsCastPicture")
            // The stored picture once its folder is ready; the hint and the action label otherwise.
            readonly property bool showsPicture: sheet.info.hasPortrait === true && String(sheet.info.portraitUrl || "") !== ""
            subtitleText: showsPicture ? "" : AppLocalizations.of.tr("ttsCastPictureHint")
            onClicked: sheet.info.hasPortrait ? pictureMenu.open() : picker.open()
            RoundedImage {
                id: thumbnail
                objectName: "castPictureThumbnail"
                visible: parent.showsPicture && status !== Image.Error
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 44
                radius: 6
                alignY: -0.35
                source: parent.showsPicture ? sheet.info.portraitUrl : ""
            }
            // A picture that cannot be read leaves the plain label.
            Text {
                textFormat: Text.PlainText
                objectName: "castPictureLabel"
                visible: !thumbnail.visible
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("commonAdd"); font.pixelSize: 14
                color: parent.showsPicture ? AppColors.textSecondary : AppColors.accentInk
            }
            // The picture's choices end the actions: leaving the menu without a choice closes the sheet too.
            Menu {
                id: pictureMenu
                objectName: "castPictureMenu"
                onClosed: sheet.close()
                IconMenuItem {
                    objectName: "castPictureChange"
                    glyph: "photo_library"
                    text: AppLocalizations.of.tr("ttsCastPictureChange")
                    onTriggered: picker.open()
                }
                IconMenuItem {
                    objectName: "castPictureRemove"
                    glyph: "delete"
                    text: AppLocalizations.of.tr("ttsCastPictureRemove")
                    onTriggered: { cast.removePicture(sheet.characterId); sheet.close() }
                }
            }
        }
        ActionRow {
            objectName: "castPickVoice"
            iconName: "record_voice_over"
            leadsOn: true
            titleText: AppLocalizations.of.tr("ttsCastPickVoice")
            onClicked: { const ctx = sheet.origin; sheet.close(); CastSheets.characterVoice(ctx, cast.novelKey, sheet.characterId) }
        }
        ActionRow {
            objectName: "castResetVoice"
            visible: !!sheet.info.locked
            iconName: "auto_awesome"
            titleText: AppLocalizations.of.tr("ttsCastResetVoice")
            onClicked: { cast.resetVoice(sheet.characterId); sheet.close() }
        }
        Column {
            visible: !sheet.info.unnamed
            x: 16
            width: parent.width - 32
            spacing: 6
            topPadding: 8
            bottomPadding: 8
            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("ttsCastGender"); font.pixelSize: 13; color: AppColors.textSecondary }
            GenderSegments {
                gender: sheet.info.gender || ""
                onChosen: code => { cast.setGender(sheet.characterId, code); sheet.close() }
            }
        }
        ActionRow {
            objectName: "castMerge"
            visible: !!sheet.info.canMerge
            iconName: "merge"
            titleText: AppLocalizations.of.tr("ttsCastMerge")
            subtitleText: AppLocalizations.of.tr("ttsCastMergeSubtitle")
            onClicked: {
                const ctx = sheet.origin
                const model = cast
                const from = sheet.characterId
                sheet.close()
                CastSheets.pickOther(ctx, model, from, picked => { if (typeof picked === "string" && picked !== "") model.merge(from, picked) })
            }
        }
        SwitchDelegate {
            objectName: "castHide"
            width: parent.width
            checked: !!sheet.info.hidden
            text: AppLocalizations.of.tr("ttsCastHide")
            onToggled: { cast.setHidden(sheet.characterId, checked); sheet.close() }
        }
        Text {
            textFormat: Text.PlainText
            x: 16
            width: parent.width - 32
            text: AppLocalizations.of.tr("ttsCastHideSubtitle")
            font.pixelSize: 13
            color: AppColors.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
