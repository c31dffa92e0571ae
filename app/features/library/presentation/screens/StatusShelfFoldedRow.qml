import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Library
import Velmora.L10n

// A status the reader is done with (finished, dropped, no status): one line that opens the status's own shelf.
Item {
    id: row
    // A status id or "none".
    property string statusKey
    property int count: 0
    // Told apart on a shelf of novels and books ("Web novels", "Books"); empty otherwise.
    property string subtitle
    property real sidePad: 20
    signal opened()
    height: 52
    Accessible.role: Accessible.Button
    Accessible.name: label.text + (row.subtitle.length > 0 ? " · " + row.subtitle : "") + ", " + row.count
    Row {
        x: row.sidePad
        width: parent.width - 2 * row.sidePad - 24
        spacing: 10
        anchors.verticalCenter: parent.verticalCenter
        StatusShelfMark { statusKey: row.statusKey; width: 11; anchors.verticalCenter: parent.verticalCenter }
        Text {
            id: label
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 11 - 30 - countText.implicitWidth - subtitleText.width)
            elide: Text.ElideRight
            text: { AppLocalizations.of.localeName; return LibraryRules.statusFilterLabel(row.statusKey) }
            font.pixelSize: 14
            color: AppColors.text
        }
        Text {
            id: subtitleText
            textFormat: Text.PlainText
            visible: row.subtitle.length > 0
            width: visible ? implicitWidth : 0
            anchors.verticalCenter: parent.verticalCenter
            text: "· " + row.subtitle
            font.pixelSize: 14
            color: AppColors.textMuted
        }
        Text {
            id: countText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: row.count
            font.family: AppTheme.monoFamily; font.pixelSize: 10
            color: AppColors.textMuted
        }
    }
    AppIcon {
        anchors.right: parent.right; anchors.rightMargin: row.sidePad
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"; size: 20; color: AppColors.textMuted
    }
    Rectangle { anchors.bottom: parent.bottom; x: row.sidePad; width: parent.width - 2 * row.sidePad; height: 0.5; antialiasing: true; color: AppColors.hairline }
    TapHandler { onTapped: row.opened() }
}
