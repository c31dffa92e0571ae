import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n

// The category chips above a shelf (the novels, the mixed shelf and the Books tab): All, the categories with
// their counts, and the manage button at the end. A chip speaks its shelf's own label (`a11y` of the chip).
ListView {
    id: rail
    property var chips: []
    property real sidePad: 20
    signal picked(string id)
    signal manage()
    visible: rail.chips.length > 0
    // A newly selected chip slides into the middle of the rail (not on the first build).
    readonly property int selectedIndex: {
        const chips = rail.chips
        for (let i = 0; i < chips.length; ++i)
            if (chips[i].selected)
                return i
        return -1
    }
    property bool shown: false
    onSelectedIndexChanged: {
        if (!shown || selectedIndex < 0)
            return
        const from = contentX
        positionViewAtIndex(selectedIndex, ListView.Center)
        const to = contentX
        contentX = from
        revealChip.to = to
        revealChip.duration = UiSwitches.animationsDisabled ? 0 : 220
        revealChip.restart()
    }
    onCountChanged: if (count > 0) Qt.callLater(() => { if (rail) rail.shown = true })
    NumberAnimation { id: revealChip; target: rail; property: "contentX"; easing.type: Easing.OutCubic }
    width: parent.width
    height: visible ? 36 + 16 : 0
    topMargin: 8
    bottomMargin: 8
    leftMargin: rail.sidePad
    rightMargin: rail.sidePad
    orientation: ListView.Horizontal
    spacing: 8
    model: rail.chips
    footer: Item {
        width: 8 + 36
        height: 36
        Rectangle {
            x: 8
            width: 36; height: 36; radius: 10
            color: AppColors.surfaceRaised
            border.width: 0.5
            border.color: AppColors.hairline
            AppIcon { anchors.centerIn: parent; name: "tune"; size: 17; color: AppColors.textSecondary }
            TapHandler { onTapped: rail.manage() }
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("libraryCategoriesTitle")
        }
    }
    delegate: Rectangle {
        required property var modelData
        height: 36
        width: chipRow.implicitWidth + 24
        radius: 10
        color: modelData.selected ? AppColors.accentDim : AppColors.surfaceRaised
        border.width: modelData.selected ? 1 : 0.5
        border.color: modelData.selected ? AppColors.accent : AppColors.hairline
        Accessible.role: Accessible.Button
        Accessible.name: modelData.a11y || modelData.label
        Accessible.checked: modelData.selected
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon { visible: modelData.hidden === true; name: "visibility_off"; size: 13; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
            Rectangle {
                visible: modelData.color !== undefined
                width: 8; height: 8; radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: modelData.color !== undefined ? modelData.color : "transparent"
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.label
                font.pixelSize: 13
                font.weight: modelData.selected ? Font.DemiBold : Font.Medium
                color: modelData.selected ? AppColors.accentText : AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                visible: modelData.count >= 0
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.count
                font.family: AppTheme.monoFamily; font.pixelSize: 11
                color: AppColors.textMuted
            }
        }
        TapHandler { onTapped: rail.picked(modelData.id) }
    }
    SideScrollDrag {}
}
