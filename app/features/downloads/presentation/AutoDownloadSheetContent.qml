import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// One novel's automatic-download overrides: each row offers the app-wide value or a count of its own.
ColumnLayout {
    id: content
    property string novelKey
    property AutoDownloadSheetModel model: AutoDownloadSheetModel { novelKey: content.novelKey }
    function close(value) { Sheets.close(content, value) }
    Component.onCompleted: {
        const args = DownloadSheetRules.takePendingArgs()
        for (const key in args)
            content[key] = args[key]
    }
    spacing: 10
    width: parent ? parent.width : 400

    function aheadText(n) { return n > 0 ? AppLocalizations.of.tr("autoDownloadAheadValue", n) : AppLocalizations.of.tr("autoDownloadOff") }
    function keepText(n) { return n > 0 ? AppLocalizations.of.tr("autoDownloadKeepValue", n) : AppLocalizations.of.tr("autoDownloadOff") }
    function isSet(v) { return v !== undefined && v !== null }

    Item { implicitHeight: 8 }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("autoDownloadSheetTitle")
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("autoDownloadSheetSubtitle")
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }

    component ChoiceRow: ColumnLayout {
        id: row
        property string heading
        property var choices: []
        property var current
        property string appText
        property var label: function(v) { return String(v) }
        signal picked(var value)
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: row.heading
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Button {
                font.capitalization: Font.MixedCase
                checkable: true
                checked: !content.isSet(row.current)
                text: AppLocalizations.of.tr("autoDownloadUseAppSetting", row.appText)
                onClicked: row.picked(null)
            }
            Repeater {
                model: row.choices
                delegate: Button {
                    font.capitalization: Font.MixedCase
                    required property var modelData
                    checkable: true
                    checked: content.isSet(row.current) && Number(row.current) === modelData
                    text: row.label(modelData)
                    onClicked: row.picked(modelData)
                }
            }
        }
    }

    ChoiceRow {
        heading: AppLocalizations.of.tr("settingsAutoAheadTitle")
        choices: content.model.aheadChoices
        current: content.model.ahead
        appText: content.aheadText(content.model.appAhead)
        label: content.aheadText
        onPicked: (value) => content.model.setAhead(value)
    }
    ChoiceRow {
        heading: AppLocalizations.of.tr("settingsAutoDeleteTitle")
        choices: content.model.keepChoices
        current: content.model.keepBehind
        appText: content.keepText(content.model.appKeepBehind)
        label: content.keepText
        onPicked: (value) => content.model.setKeepBehind(value)
    }
    ChoiceRow {
        heading: AppLocalizations.of.tr("settingsAutoNewTitle")
        choices: [1, 0]
        current: content.isSet(content.model.autoNew) ? (content.model.autoNew ? 1 : 0) : null
        appText: content.model.appAutoNew ? AppLocalizations.of.tr("autoDownloadNewOn") : AppLocalizations.of.tr("autoDownloadOff")
        label: function(v) { return v ? AppLocalizations.of.tr("autoDownloadNewOn") : AppLocalizations.of.tr("autoDownloadOff") }
        onPicked: (value) => content.model.setAutoNew(value)
    }
    Item { implicitHeight: 12 }
}
