import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Lamps
import Velmora.LampScreens

// "/lamps/country/:code": how many lit a reading lamp today in one country and where: the region map lit by the
// per-region counts, the brightest regions, a note on lamps without a region, and the user's own region, which
// opens the lamp settings. In the night look, like the lamps screen.
LampsNightScaffold {
    id: page
    property var args
    readonly property string country: page.args && page.args.country ? String(page.args.country).toUpperCase() : ""
    title: model.name
    desktopMaxWidth: 760

    LampsCountryModel { id: model; country: page.country }
    // For the settings sheet the own-region row opens; a change the service took reloads the counts.
    LampsScreenModel { id: lampsModel; onLampChanged: model.refresh() }

    actions: [
        HeaderIconButton {
            colors: LampsNight
            objectName: "countryRefresh"
            icon: "refresh"
            tooltip: AppLocalizations.of.tr("commonRefresh")
            onTapped: model.refresh()
        }
    ]

    property var openSheet: null
    function openSettings() {
        openSheet = Sheets.showAdaptiveSheet(page, settingsSheet, { colors: LampsNight, isScrollControlled: true })
    }
    function closeSheet() {
        if (openSheet) openSheet.done(null)
        openSheet = null
    }

    component Eyebrow: Text {
        textFormat: Text.PlainText
        font: AppTheme.font(AppTheme.sansFamily, 11.5, 400, AppTheme.tracking(1.6, text))
        color: LampsNight.textMuted
    }

    // Pulled down at the top, the counts are fetched again; the indicator stays until they have arrived.
    PullActions {
        id: pull
        objectName: "countryPull"
        z: 1
        anchors.fill: flick
        flickable: flick
        refreshEnabled: page.country !== ""
        refreshes: model
    }

    Flickable {
        id: flick
        objectName: "countryList"
        anchors.fill: parent
        contentHeight: content.height + 8 + 32 + page.contentPadding
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 16
            y: 8
            width: Math.min(flick.width - 32, page.desktopMaxWidth)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            Eyebrow { text: AppLocalizations.of.tr("lampsEyebrow").toUpperCase() }
            Text {
                objectName: "countryHeadline"
                width: parent.width
                text: model.headline
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font { family: AppTheme.serifFamily; pixelSize: 32 }
                color: LampsNight.text
            }
            Item { width: 1; height: 16 }

            Item {
                objectName: "countryMapGap"
                visible: !model.hasMap
                width: parent.width
                height: 240
            }
            RegionLampMap {
                objectName: "regionMap"
                visible: model.hasMap
                model: model
                width: parent.width
                height: implicitHeight
                Accessible.name: model.mapSemantics
            }

            Column {
                objectName: "brightest"
                visible: model.hasMap && model.brightest.length > 0
                width: parent.width
                topPadding: 20
                spacing: 10
                Eyebrow { text: AppLocalizations.of.tr("lampsBrightest").toUpperCase() }
                Repeater {
                    objectName: "brightestRows"
                    model: model.brightest
                    delegate: Item {
                        id: row
                        required property var modelData
                        width: parent.width
                        height: 22
                        Text {
                            objectName: "regionName"
                            width: 132
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font { family: AppTheme.sansFamily; pixelSize: 14 }
                            color: row.modelData.mine ? LampsNight.accent : LampsNight.text
                        }
                        Rectangle {
                            x: 140
                            width: parent.width - 140 - 52
                            height: 4
                            radius: 2
                            anchors.verticalCenter: parent.verticalCenter
                            color: LampsNight.hairline
                            Rectangle {
                                width: parent.width * row.modelData.fraction
                                height: parent.height
                                radius: 2
                                color: LampsNight.eink ? LampsNight.text : "#E8BE8C"
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: 44
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.countText
                            font { family: AppTheme.sansFamily; pixelSize: 13 }
                            color: LampsNight.textSecondary
                        }
                    }
                }
            }

            Column {
                objectName: "countryError"
                visible: model.failed
                width: parent.width
                topPadding: 16
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("lampsErrorLoad")
                    font { family: AppTheme.sansFamily; pixelSize: 14 }
                    color: LampsNight.textSecondary
                }
                Button {
                    objectName: "countryRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: AppLocalizations.of.tr("commonRetry")
                    font.capitalization: Font.MixedCase
                    onClicked: model.refresh()
                }
            }

            Item { width: 1; height: 20 }
            Rectangle {
                objectName: "countryNote"
                width: parent.width
                height: note.height + 28
                radius: 14
                color: LampsNight.surface
                border { width: 1; color: LampsNight.hairline }
                Column {
                    id: note
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        objectName: "unplacedText"
                        visible: text.length > 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: model.unplacedText
                        font { family: AppTheme.sansFamily; pixelSize: 14 }
                        color: LampsNight.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("lampsFoldNote")
                        font { family: AppTheme.sansFamily; pixelSize: 13 }
                        color: LampsNight.textSecondary
                    }
                }
            }

            Item { width: 1; height: 12; visible: model.ownRow }
            Rectangle {
                objectName: "ownRegionRow"
                visible: model.ownRow
                width: parent.width
                height: 60
                radius: 14
                color: LampsNight.surface
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("lampsSettingsRegion") + ", " + model.ownRegion
                Column {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 56
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("lampsSettingsRegion")
                        font { family: AppTheme.sansFamily; pixelSize: 15 }
                        color: LampsNight.text
                    }
                    Text {
                        objectName: "ownRegionText"
                        width: parent.width
                        elide: Text.ElideRight
                        text: model.ownRegion
                        textFormat: Text.PlainText
                        font { family: AppTheme.sansFamily; pixelSize: 13 }
                        color: model.ownRegionSet ? LampsNight.accent : LampsNight.textSecondary
                    }
                }
                AppIcon { anchors.right: parent.right; anchors.rightMargin: 14; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: LampsNight.textMuted }
                TapHandler { onTapped: page.openSettings() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    Component {
        id: settingsSheet
        // Named apart from the sheet's own "lamps" property, which would otherwise bind to itself.
        LampSettingsSheet { lamps: lampsModel }
    }
}
