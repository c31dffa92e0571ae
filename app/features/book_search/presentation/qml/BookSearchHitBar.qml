import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.BookSearch

// The hit bar over the page after a hit was picked: previous, the query with the hit's place (a tap reopens
// the list), next, and close. Shown while the novel's search has a picked hit and the bar is on.
Rectangle {
    id: bar
    objectName: "searchHitBar"
    property QtObject controller: null
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors

    BookSearchHitBarModel { id: hits; controller: bar.controller }

    visible: hits.shown
    implicitHeight: 56
    height: visible ? implicitHeight : 0
    radius: 16
    color: c.bg
    border.color: c.border
    // A raised card: a soft shadow under it, outside its edges.
    RectangularGlow {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 3
        glowRadius: 10
        spread: 0.1
        cornerRadius: bar.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.16)
    }
    Material.foreground: c.text
    Material.accent: c.accent

    component Chevron: ToolButton {
        id: chevron
        property string iconName
        property string tip
        implicitWidth: 44
        implicitHeight: 44
        contentItem: AppIcon { name: chevron.iconName; size: 24; color: chevron.enabled ? bar.c.text : bar.c.textTertiary }
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.delay: 600
        ToolTip.text: ComponentRules.plainForAutoText(tip)
        Accessible.name: tip
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0
        Chevron {
            objectName: "hitBarPrev"
            iconName: "chevron_left"
            tip: AppLocalizations.of.tr("searchInBookPrevMatch")
            enabled: hits.count > 1
            onClicked: hits.prev()
        }
        Item {
            id: middle
            objectName: "hitBarShowAll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string position: AppLocalizations.of.tr("searchInBookHitPosition", hits.query,
                                                                     hits.index + 1, hits.count)
            Accessible.role: Accessible.Button
            Accessible.name: position
            Accessible.description: AppLocalizations.of.tr("searchInBookShowAll")
            Accessible.onPressAction: hits.showAll()
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                Label {
                    objectName: "hitBarPosition"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: middle.position
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: bar.c.text
                    font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                }
                Label {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: AppLocalizations.of.tr("searchInBookShowAll")
                    color: bar.c.textSecondary
                    font: AppTheme.font(AppTheme.sansFamily, 12)
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: hits.showAll() }
        }
        Chevron {
            objectName: "hitBarNext"
            iconName: "chevron_right"
            tip: AppLocalizations.of.tr("searchInBookNextMatch")
            enabled: hits.count > 1
            onClicked: hits.next()
        }
        Rectangle { Layout.alignment: Qt.AlignVCenter; implicitWidth: 1; implicitHeight: 24; color: bar.c.divider }
        ToolButton {
            objectName: "hitBarClose"
            implicitWidth: 44
            implicitHeight: 44
            contentItem: AppIcon { name: "close"; size: 22; color: bar.c.textSecondary }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: AppLocalizations.of.tr("searchInBookClose")
            Accessible.name: AppLocalizations.of.tr("searchInBookClose")
            onClicked: hits.close()
        }
    }
}
