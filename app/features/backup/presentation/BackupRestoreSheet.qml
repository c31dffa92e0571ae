import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Backup

// What the chosen backup holds against this library, merge or replace, the reading settings, and Restore.
ColumnLayout {
    id: content
    objectName: "backupRestoreSheet"
    property bool replace: false
    property bool restorePrefs: false
    readonly property color warning: "#C97B6B"
    function close(value) { Sheets.close(content, value) }
    width: parent ? parent.width : 440
    spacing: 10

    Item { implicitHeight: 6 }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("backupPreviewTitle")
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "restoreSource"
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        // Where the backup was made (a dash for an archive that names no device, as this program's do), and when.
        text: AppLocalizations.of.tr("backupPreviewSource", BackupRestore.sourceDevice, BackupRestore.sourceDate)
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Repeater {
        model: [
            AppLocalizations.of.tr("backupPreviewNovelsNew", BackupRestore.newNovels),
            BackupRestore.existingNovels > 0 ? AppLocalizations.of.tr("backupPreviewNovelsExisting", BackupRestore.existingNovels) : "",
            AppLocalizations.of.tr("backupPreviewChapters", BackupRestore.chapterFiles),
            BackupRestore.newBooks + BackupRestore.existingBooks > 0 ? AppLocalizations.of.tr("backupPreviewBooksNew", BackupRestore.newBooks) : "",
            BackupRestore.existingBooks > 0 ? AppLocalizations.of.tr("backupPreviewBooksExisting", BackupRestore.existingBooks) : ""
        ]
        delegate: Text {
            textFormat: Text.PlainText
            required property string modelData
            visible: modelData.length > 0
            Layout.leftMargin: 28; Layout.rightMargin: 20; Layout.fillWidth: true
            text: "•  " + modelData
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: BackupRestore.partial
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("backupPartialNotice")
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        font.italic: true
        wrapMode: Text.Wrap
    }
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: tile
            required property bool modelData
            readonly property bool selected: content.replace === modelData
            readonly property color tint: modelData ? content.warning : AppColors.accent
            objectName: modelData ? "replaceTile" : "mergeTile"
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            implicitHeight: tileText.implicitHeight + 24
            radius: 12
            color: selected ? Qt.rgba(tint.r, tint.g, tint.b, 0.08) : "transparent"
            border.width: selected ? 2 : 1
            border.color: selected ? tint : AppColors.hairline
            RowLayout {
                id: tileText
                x: 12; y: 12
                width: tile.width - 24
                spacing: 10
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    width: 18; height: 18; radius: 9
                    border.width: 2
                    border.color: tile.selected ? tile.tint : AppColors.textMuted
                    color: "transparent"
                    Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 4; color: tile.tint; visible: tile.selected }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr(tile.modelData ? "backupModeReplace" : "backupModeMerge")
                        color: tile.modelData && tile.selected ? tile.tint : AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: AppLocalizations.of.tr(tile.modelData ? "backupModeReplaceDescription" : "backupModeMergeDescription")
                        color: AppColors.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: content.replace = tile.modelData }
        }
    }
    RowLayout {
        objectName: "replaceWarning"
        visible: content.replace
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        spacing: 8
        AppIcon { Layout.preferredWidth: 18; Layout.preferredHeight: 18; name: "warning"; size: 18; color: content.warning }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("backupReplaceWarning")
            color: content.warning
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    RowLayout {
        Layout.leftMargin: 20; Layout.rightMargin: 12; Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("backupRestorePrefsLabel")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("backupRestorePrefsDescription")
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        AppSwitch {
            objectName: "restorePrefsSwitch"
            checked: content.restorePrefs
            Material.accent: AppColors.accent
            onToggled: content.restorePrefs = checked
        }
    }
    BackupButton {
        objectName: "restoreConfirm"
        Layout.leftMargin: 20; Layout.rightMargin: 20
        tint: content.replace ? content.warning : AppColors.accent
        text: AppLocalizations.of.tr("backupRestoreConfirm")
        onClicked: {
            const replace = content.replace
            const prefs = content.restorePrefs
            content.close(null)
            BackupRestore.confirm(replace, prefs)
        }
    }
    Item { implicitHeight: 12 }
}
