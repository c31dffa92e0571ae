import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// A running job: the stage, a thin bar (indeterminate while nothing is counted) and what is being handled.
ColumnLayout {
    id: block
    property var job
    Layout.fillWidth: true
    spacing: 6
    Text {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr(block.job.stageKey)
        color: AppColors.text
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
    }
    AppProgressBar {
        objectName: "backupProgressBar"
        Layout.fillWidth: true
        from: 0; to: 1
        value: block.job.fraction
        indeterminate: block.job.indeterminate
        Material.accent: AppColors.accent
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        visible: block.job.label.length > 0
        text: block.job.label
        elide: Text.ElideRight
        color: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
    }
}
