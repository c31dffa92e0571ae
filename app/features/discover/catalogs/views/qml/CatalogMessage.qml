import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// A left-aligned message of the catalogue screens, with a retry button below it when `retryable`: a text button,
// or an outlined one 12 below the message where the screen asks for it (`outlinedRetry`).
Column {
    id: message
    property string text
    property bool retryable: false
    property bool outlinedRetry: false
    signal retryRequested()
    spacing: outlinedRetry ? 12 : 10
    Text {
        textFormat: Text.PlainText
        width: message.width
        text: message.text
        wrapMode: Text.Wrap
        font: AppTheme.font(AppTheme.sansFamily, 14)
        color: AppColors.textSecondary
    }
    Button {
        objectName: message.outlinedRetry ? "" : "catalogRetry"
        visible: message.retryable && !message.outlinedRetry
        text: AppLocalizations.of.tr("commonRetry")
        // As the catalogue writes it, not in the control style's capitals.
        font.capitalization: Font.MixedCase
        flat: true
        onClicked: message.retryRequested()
    }
    OutlinedButton {
        objectName: message.outlinedRetry ? "catalogRetry" : ""
        visible: message.retryable && message.outlinedRetry
        topInset: 0; bottomInset: 0 // its face 12 below the message, not the style's insets further
        height: 36 // the style's face height; without the insets the item is the face
        text: AppLocalizations.of.tr("commonRetry")
        onClicked: message.retryRequested()
    }
}
