import QtQuick
import Velmora.Components
import Velmora.L10n

// The outlined Retry of the community's error views.
OutlinedButton {
    text: AppLocalizations.of.tr("commonRetry")
}
