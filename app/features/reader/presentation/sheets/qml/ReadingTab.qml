import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Reader.Sheets

// The Reading tab: layout, page turning, controls, on-screen extras, selected text and tools, in groups.
Column {
    id: tab
    property var model          // ReaderSettingsSheetModel
    readonly property var c: model.colors
    readonly property var p: model.prefs
    readonly property var r: model.readingTab
    width: parent ? parent.width : 0
    spacing: 12

    readonly property var showHide: [{ value: true, label: AppLocalizations.of.tr("readerPageLabelShow") },
                                     { value: false, label: AppLocalizations.of.tr("discoverHideAction") }]
    readonly property var onOff: [{ value: true, label: AppLocalizations.of.tr("readerTextStyleOn") },
                                  { value: false, label: AppLocalizations.of.tr("readerTextStyleOff") }]

    component Pills: SettingRow {
        id: pillsRow
        property string field
        property var options: []
        c: tab.c
        PillRow {
            c: tab.c
            eink: tab.model.eink
            current: tab.p[pillsRow.field]
            options: pillsRow.options
            onPicked: (value) => tab.model.set(pillsRow.field, value)
        }
    }

    // Layout
    SheetGroupHeader { outerSpacing: 12; c: tab.c; first: true; title: AppLocalizations.of.tr("readerGroupLayout") }
    Pills {
        label: AppLocalizations.of.tr("settingsReaderSectionMode").toUpperCase()
        field: "scrollMode"
        options: [{ value: "continuous", label: AppLocalizations.of.tr("settingsReaderModeScroll") },
                  { value: "paginated", label: AppLocalizations.of.tr("settingsReaderModePages") }]
    }
    Pills {
        visible: tab.r.spread
        label: AppLocalizations.of.tr("readerSectionSpread")
        field: "spreadMode"
        options: [{ value: "auto", label: AppLocalizations.of.tr("readerSpreadAuto") }, { value: "one", label: AppLocalizations.of.tr("readerSpreadOne") },
                  { value: "two", label: AppLocalizations.of.tr("readerSpreadTwo") }]
    }
    Pills {
        visible: tab.r.paged
        label: AppLocalizations.of.tr("readerSectionPageHeader")
        field: "showPageHeader"
        options: tab.showHide
    }
    Pills {
        visible: tab.r.paged
        label: AppLocalizations.of.tr("readerSectionPageNumber")
        field: "showPageNumber"
        options: tab.showHide
    }
    Pills {
        visible: tab.r.infiniteScroll
        label: AppLocalizations.of.tr("readerSectionInfiniteScroll")
        field: "seamlessScroll"
        options: tab.onOff
    }

    // Turning pages
    SheetGroupHeader { outerSpacing: 12; visible: tab.r.pageTurnGroup; c: tab.c; title: AppLocalizations.of.tr("readerGroupPageTurn") }
    Pills {
        visible: tab.r.pageTurnGroup
        label: AppLocalizations.of.tr("readerSectionPageFx")
        field: "pageTurnStyle"
        options: [{ value: "slide", label: AppLocalizations.of.tr("readerPageFxSlide") }, { value: "curl", label: AppLocalizations.of.tr("readerPageFxCurl") },
                  { value: "fade", label: AppLocalizations.of.tr("readerPageFxFade") }, { value: "cover", label: AppLocalizations.of.tr("readerPageFxCover") }]
    }

    // Controls
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: AppLocalizations.of.tr("readerGroupControls") }
    Pills {
        label: AppLocalizations.of.tr("readerSectionTapZones")
        field: "tapZoneMode"
        options: [{ value: "bottomOnly", label: AppLocalizations.of.tr("readerTapZoneBottomOnly") },
                  { value: "topBottom", label: AppLocalizations.of.tr("readerTapZoneTopBottom") },
                  { value: "off", label: AppLocalizations.of.tr("readerTextStyleOff") }]
    }
    SettingRow {
        visible: tab.r.tapScroll
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionTapScroll")
        Item {
            width: parent.width
            height: 28
            SheetSlider {
                c: tab.c
                width: parent.width - 8 - 40
                from: 20
                to: 100
                stepSize: 5
                snapMode: SheetSlider.SnapAlways
                value: tab.r.tapScrollSlider
                onMoved: tab.model.setTapScrollPercent(value)
            }
            Text {
                textFormat: Text.PlainText
                x: parent.width - 40
                width: 40
                horizontalAlignment: Text.AlignRight
                anchors.verticalCenter: parent.verticalCenter
                text: tab.r.tapScrollText
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: tab.c.accent
            }
        }
    }

    // On screen
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: AppLocalizations.of.tr("readerGroupOnScreen") }
    Pills {
        label: AppLocalizations.of.tr("readerSectionKeepScreenOn")
        field: "keepScreenOnMinutes"
        options: [{ value: 0, label: AppLocalizations.of.tr("readerTextStyleOff") }, { value: 5, label: tab.r.minutes5 },
                  { value: 15, label: tab.r.minutes15 }, { value: -1, label: AppLocalizations.of.tr("readerKeepScreenOnAlways") }]
    }
    Pills {
        label: AppLocalizations.of.tr("readerSectionStatusOverlay")
        field: "statusOverlay"
        options: [{ value: "off", label: AppLocalizations.of.tr("readerTextStyleOff") },
                  { value: "bottom", label: AppLocalizations.of.tr("readerStatusOverlayBottom") },
                  { value: "top", label: AppLocalizations.of.tr("readerStatusOverlayTop") }]
    }
    SwitchRow {
        c: tab.c
        label: AppLocalizations.of.tr("readerShowBatteryPercent")
        checked: tab.p.showBatteryPercent
        onToggled: (on) => tab.model.set("showBatteryPercent", on)
        onRowTapped: tab.model.toggleBatteryPercent()
    }
    Pills {
        label: AppLocalizations.of.tr("readerSectionChapterMetric")
        field: "chapterMetric"
        options: [{ value: "off", label: AppLocalizations.of.tr("readerTextStyleOff") },
                  { value: "words", label: AppLocalizations.of.tr("readerChapterMetricWords") },
                  { value: "time", label: AppLocalizations.of.tr("readerChapterMetricTime") }]
    }
    Pills {
        visible: tab.r.chapterEndComments
        label: AppLocalizations.of.tr("readerSectionChapterEndComments")
        field: "showChapterEndComments"
        options: tab.showHide
    }
    Pills {
        visible: tab.r.chapterEndNote
        label: AppLocalizations.of.tr("readerSectionChapterEndNote")
        field: "showChapterEndNote"
        options: tab.showHide
    }

    // Selected text
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: AppLocalizations.of.tr("readerGroupSelection") }
    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionSelectionLongPress")
        PillGrid {
            c: tab.c
            eink: tab.model.eink
            options: tab.r.holdOptions
            onPicked: (key) => tab.model.setLongPressAction(key)
        }
    }
    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionSelectionToolbar")
        PillGrid {
            c: tab.c
            eink: tab.model.eink
            options: tab.r.toolbarOptions
            onPicked: (key) => tab.model.toggleToolbarAction(key)
        }
    }

    // Tools
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: AppLocalizations.of.tr("readerGroupTools") }
    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionTerms")
        SheetLinkRow {
            c: tab.c
            icon: "find_replace"
            title: AppLocalizations.of.tr("readerTermReplacer")
            value: tab.r.termRulesCount
            onTapped: tab.model.termRulesRequested(tab.model.familyKey)
        }
    }
    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionToolbar")
        SheetLinkRow {
            c: tab.c
            icon: "tune"
            title: AppLocalizations.of.tr("readerToolbarActionsTitle")
            value: String(tab.r.toolbarCount)
            onTapped: tab.model.openReaderActions()
        }
    }
    SettingRow {
        visible: tab.r.chapterLinks
        c: tab.c
        label: AppLocalizations.of.tr("readerSectionChapter")
        Column {
            width: parent.width
            SheetLinkRow {
                visible: tab.r.hasReload
                c: tab.c
                icon: "refresh"
                title: AppLocalizations.of.tr("readerReloadChapter")
                hint: AppLocalizations.of.tr("readerReloadChapterHint")
                onTapped: tab.model.reloadRequested()
            }
            SheetLinkRow {
                visible: tab.r.hasReport
                c: tab.c
                icon: "flag"
                title: AppLocalizations.of.tr("readerReportChapter")
                hint: AppLocalizations.of.tr("readerReportChapterHint")
                onTapped: tab.model.reportRequested()
            }
        }
    }
}
