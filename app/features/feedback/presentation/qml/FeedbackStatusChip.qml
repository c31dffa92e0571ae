import QtQuick
import Velmora.Theme
import Velmora.Feedback
import Velmora.L10n

// A thread's status as a pill: neutral while new, the accent while in review, green once resolved, grey when
// closed.
Rectangle {
    id: chip
    property string status: "new"
    readonly property color green: "#7FB77E"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    border.width: 0.5
    color: status === "triaged" ? AppColors.accentDim
         : status === "resolved" ? Qt.rgba(green.r, green.g, green.b, 35 / 255)
         : AppColors.surfaceRaised
    border.color: status === "triaged" ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4)
                : status === "resolved" ? Qt.rgba(green.r, green.g, green.b, 0.4)
                : AppColors.hairline
    Text {
        textFormat: Text.PlainText
        id: label
        objectName: "statusChipLabel"
        anchors.centerIn: parent
        text: { AppLocalizations.of.localeName; return FeedbackLabels.status(chip.status).toUpperCase() }
        font.family: AppTheme.monoFamily
        font.pixelSize: 10
        font.weight: Font.Bold
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: chip.status === "triaged" ? AppColors.accentText
             : chip.status === "resolved" ? chip.green
             : chip.status === "spam" ? AppColors.textMuted : AppColors.textSecondary
    }
}
