import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// Create or edit a custom reader theme: name, live preview, which colour to edit, the colour wheel and the hex
// field. Save stores and selects it; Cancel keeps nothing.
Column {
    id: root
    property var colors
    property string themeId       // empty: a new theme
    readonly property var c: colors
    readonly property alias model: picker
    width: parent ? parent.width : 360
    padding: 20
    spacing: 14

    CustomThemePickerModel {
        id: picker
        onHexTextChanged: if (hexField.text !== hexText) hexField.text = hexText
    }
    // A click anywhere in the dialog outside the hex field takes the keyboard from it, which puts a partial or
    // lower-case entry back to the colour's own form. Controls that take the click themselves do the same.
    function takeFocusFromFields() { root.forceActiveFocus() }
    TapHandler {
        onTapped: (eventPoint) => {
            const inHex = hexField.mapFromItem(root, eventPoint.position)
            if (!hexField.contains(inHex))
                root.takeFocusFromFields()
        }
    }
    Component.onCompleted: {
        picker.start(themeId)
        nameField.text = picker.name
        hexField.text = picker.hexText
        // A new theme starts with its name: typing goes straight into the field.
        if (picker.isNew)
            nameField.forceActiveFocus()
    }

    Text {
        textFormat: Text.PlainText
        text: picker.isNew ? AppLocalizations.of.tr("readerThemeNewTitle") : AppLocalizations.of.tr("readerThemeEditTitle")
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
        color: root.c.text
    }
    TextField {
        id: nameField
        objectName: "themeName"
        background: FilledFieldBackground { colors: root.c }
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        width: root.width - 40
        maximumLength: 24
        placeholderText: AppLocalizations.of.tr("readerThemeNameHint")
        placeholderTextColor: root.c.textTertiary
        inputMethodHints: Qt.ImhNoPredictiveText
        color: root.c.text
        onTextEdited: picker.name = text
        onAccepted: root.save()
    }
    Rectangle {
        objectName: "themePreview"
        width: root.width - 40
        height: previewText.implicitHeight + 24
        radius: 12
        color: picker.bg
        Column {
            id: previewText
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("readerThemePreviewLabel")
                font.family: AppTheme.serifFamily
                font.weight: Font.DemiBold
                font.pixelSize: 13
                color: picker.accent
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("readerThemePreviewSample")
                font.family: AppTheme.serifFamily
                font.pixelSize: 15
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.55)
                color: picker.text
            }
        }
    }
    Row {
        id: targets
        spacing: 8
        readonly property real chipWidth: (root.width - 40 - 16) / 3
        Repeater {
            model: [{ label: AppLocalizations.of.tr("readerThemeTargetBackground"), color: picker.bg },
                    { label: AppLocalizations.of.tr("readerSettingsTabText"), color: picker.text },
                    { label: AppLocalizations.of.tr("readerThemeTargetAccent"), color: picker.accent }]
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                readonly property bool active: picker.target === index
                width: targets.chipWidth
                height: 58
                radius: 10
                color: active ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.12) : root.c.surface
                border.width: active ? 1 : 0.5
                border.color: active ? root.c.accent : root.c.divider
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 20; height: 20; radius: 10
                        color: chip.modelData.color
                        border.width: 0.5
                        border.color: root.c.border
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: chip.modelData.label
                        font.pixelSize: 11
                        color: chip.active ? root.c.accent : root.c.textSecondary
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: { root.takeFocusFromFields(); picker.selectTarget(chip.index) } }
            }
        }
    }
    Loader {
        // Rebuilt afresh whenever the edited colour changes.
        id: wheelLoader
        property int target: picker.target
        onTargetChanged: { active = false; active = true }
        sourceComponent: ColorWheel {
            color: picker.activeColor
            onPicked: (value) => { root.takeFocusFromFields(); picker.wheelChanged(value) }
        }
    }
    Row {
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: "HEX"
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
            color: root.c.textTertiary
            anchors.verticalCenter: parent.verticalCenter
        }
        TextField {
            id: hexField
            objectName: "themeHex"
            background: FilledFieldBackground { colors: root.c }
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            width: 140
            maximumLength: 7
            placeholderText: "#RRGGBB"
            font.family: AppTheme.monoFamily
            color: root.c.text
            inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            validator: RegularExpressionValidator { regularExpression: /[#0-9a-fA-F]*/ }
            onTextEdited: picker.hexEdited(text)
            onAccepted: { picker.hexCommitted(); text = picker.hexText }
            onActiveFocusChanged: if (!activeFocus) { picker.hexCommitted(); text = picker.hexText }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        spacing: 8
        // Drawn here in the sheet's colours: the style's flat button text would stand in faint capitals.
        Button {
            objectName: "themeCancel"
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: root.c.textSecondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: Sheets.close(root)
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            highlighted: true
            Material.accent: root.c.accent
            text: AppLocalizations.of.tr("commonSave")
            onClicked: root.save()
        }
    }
    function save() {
        picker.save()
        Sheets.close(root)
    }
}
