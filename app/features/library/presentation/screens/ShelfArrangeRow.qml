import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// The row of a shelf's sort sheet that leads to arranging the shelf by hand: "Arrange shelf" in the accent
// colour, then a chevron. Shown by the sheet only while the custom order is chosen.
Item {
    id: row
    // Where the title starts, so it lines up with the titles of the sheet's other rows.
    property real titleInset: 56
    property alias titleFont: title.font
    signal tapped()
    implicitHeight: 44
    RowLayout {
        anchors.fill: parent
        spacing: 12
        Text {
            id: title
            objectName: "shelfArrangeRowTitle"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            leftPadding: row.titleInset
            text: AppLocalizations.of.tr("libraryArrangeTitle")
            color: AppColors.accent
        }
        AppIcon { name: "chevron_right"; size: 20; color: AppColors.textMuted }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("libraryArrangeTitle")
}
