import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// A left-aligned message of the catalogue screens, with a retry button below it when `retryable`.
Column {
    id: message
    property string text
    property bool retryable: false
    signal retryRequested()
    spacing: 10
    Text {
        textFormat: Text.PlainText
        width: message.width
        text: message.text
        wrapMode: Text.Wrap
        font: AppTheme.font(AppTheme.sansFamily, 14)
        color: AppColors.textSecondary
    }
    Button {
        objectName: "catalogRetry"
        visible: message.retryable
        text: AppLocalizations.of.tr("commonRetry")
        // As the catalogue writes it, not in the control style's capitals.
        font.capitalization: Font.MixedCase
        flat: true
        onClicked: message.retryRequested()
    }
}
