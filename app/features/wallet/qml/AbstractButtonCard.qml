import QtQuick
import QtQuick.Controls

// A card that is one tap target (the wallet's banner and tiles).
AbstractButton {
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    background: null
}
