import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// The Look tab: the theme grid (presets, custom themes, a new one), following the device, backgrounds and dim.
Column {
    id: tab
    property var model          // ReaderSettingsSheetModel
    readonly property var c: model.colors
    readonly property var lk: model.lookTab
    signal customThemeMenu(string id, string name, color bg)
    signal deleteBackgroundAsked(string fileName)
    signal addBackgroundAsked()
    width: parent ? parent.width : 0
    spacing: 12

    SheetGroupHeader { outerSpacing: 12; c: tab.c; first: true; title: AppLocalizations.of.tr("settingsReaderSectionTheme") }
    SwatchGrid {
        id: themeGrid
        preferredWidth: 80
        maxColumns: 8
        Repeater {
            model: tab.lk.themes
            delegate: SwatchTile {
                required property var modelData
                c: tab.c
                eink: tab.model.eink
                width: themeGrid.tileWidth
                aspectRatio: 1.85
                label: modelData.label
                selected: modelData.selected
                tileColor: modelData.bg
                badge: modelData.custom ? "edit" : ""
                badgeColor: Qt.rgba(modelData.text.r, modelData.text.g, modelData.text.b, 0.55)
                onTapped: modelData.custom ? tab.model.pickCustomTheme(modelData.id) : tab.model.pickPreset(modelData.key)
                onLongPressed: if (modelData.custom) tab.customThemeMenu(modelData.id, modelData.label, modelData.bg)
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Aa"
                        font.family: AppTheme.serifFamily
                        font.weight: Font.Medium
                        font.pixelSize: 17
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.1)
                        color: modelData.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label
                        elide: Text.ElideRight
                        font.family: AppTheme.sansFamily
                        font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
                        color: Qt.rgba(modelData.text.r, modelData.text.g, modelData.text.b, 0.6)
                    }
                }
            }
        }
        SwatchTile {
            c: tab.c
            eink: tab.model.eink
            width: themeGrid.tileWidth
            aspectRatio: 1.85
            label: AppLocalizations.of.tr("readerThemeNew")
            onTapped: tab.model.customThemePickerRequested("")
            Column {
                anchors.centerIn: parent
                AppIcon { name: "add"; size: 18; color: tab.c.accent; anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("readerThemeNew")
                    font.family: AppTheme.sansFamily
                    font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
                    color: tab.c.textTertiary
                }
            }
        }
    }
    SwitchRow {
        c: tab.c
        label: AppLocalizations.of.tr("readerThemeFollowDevice")
        checked: tab.model.prefs.themeFollowSystem
        onToggled: (on) => tab.model.setFollowDevice(on)
        onRowTapped: tab.model.setFollowDevice(!tab.model.prefs.themeFollowSystem)
    }
    Row {
        visible: tab.lk.following
        width: tab.width
        spacing: 6
        Repeater {
            model: tab.lk.followOptions
            delegate: PillOption {
                required property var modelData
                c: tab.c
                eink: tab.model.eink
                width: (tab.width - 6) / 2
                icon: modelData.icon
                label: modelData.label
                selected: modelData.selected
                Accessible.name: modelData.semantics
                onTapped: tab.model.editFollowSlot(modelData.dark)
            }
        }
    }

    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: AppLocalizations.of.tr("readerGroupBackground") }
    SwatchGrid {
        id: bgGrid
        preferredWidth: 40
        maxColumns: 14
        Repeater {
            model: tab.lk.backgrounds
            delegate: SwatchTile {
                id: bgTile
                required property var modelData
                c: tab.c
                eink: tab.model.eink
                width: bgGrid.tileWidth
                aspectRatio: 1
                showCaption: true
                label: modelData.kind === "add" ? AppLocalizations.of.tr("commonAdd") : modelData.label
                selected: modelData.selected
                onTapped: {
                    if (modelData.kind === "none")
                        tab.model.clearBackground()
                    else if (modelData.kind === "preset")
                        tab.model.setPresetBackground(modelData.id)
                    else if (modelData.kind === "file")
                        tab.model.selectCustomBackground(modelData.id)
                    else
                        tab.addBackgroundAsked()
                }
                onLongPressed: if (modelData.kind === "file") tab.deleteBackgroundAsked(modelData.id)
                AppIcon {
                    visible: bgTile.modelData.kind === "none" || bgTile.modelData.kind === "add"
                             || (bgTile.modelData.kind === "file" && photo.status === Image.Error)
                    anchors.centerIn: parent
                    size: 18
                    name: bgTile.modelData.kind === "add" ? "add_photo_alternate"
                          : bgTile.modelData.kind === "none" ? "block" : "broken_image"
                    color: bgTile.modelData.kind === "add" ? tab.c.accent : tab.c.textTertiary
                }
                ReaderBgPresetItem {
                    visible: bgTile.modelData.kind === "preset"
                    anchors.fill: parent
                    presetId: bgTile.modelData.kind === "preset" ? bgTile.modelData.id : ""
                }
                Image {
                    id: photo
                    visible: bgTile.modelData.kind === "file"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 160
                    source: bgTile.modelData.kind === "file" && bgTile.modelData.path ? "file://" + bgTile.modelData.path : ""
                }
            }
        }
    }
    SettingRow {
        visible: tab.lk.showDim
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionDim")
        SheetSlider {
            c: tab.c
            width: parent.width
            from: 0
            to: 0.85
            value: tab.lk.dim
            onMoved: tab.model.setDim(value)
        }
    }
}
