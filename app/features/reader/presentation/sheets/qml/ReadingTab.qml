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
    readonly property var l: AppLocalizations.of
    width: parent ? parent.width : 0
    spacing: 12

    readonly property var showHide: [{ value: true, label: l.tr("readerPageLabelShow") },
                                     { value: false, label: l.tr("discoverHideAction") }]
    readonly property var onOff: [{ value: true, label: l.tr("readerTextStyleOn") },
                                  { value: false, label: l.tr("readerTextStyleOff") }]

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
    SheetGroupHeader { outerSpacing: 12; c: tab.c; first: true; title: tab.l.tr("readerGroupLayout") }
    Pills {
        label: tab.l.tr("settingsReaderSectionMode").toUpperCase()
        field: "scrollMode"
        options: [{ value: "continuous", label: tab.l.tr("settingsReaderModeScroll") },
                  { value: "paginated", label: tab.l.tr("settingsReaderModePages") }]
    }
    Pills {
        visible: tab.r.spread
        label: tab.l.tr("readerSectionSpread")
        field: "spreadMode"
        options: [{ value: "auto", label: tab.l.tr("readerSpreadAuto") }, { value: "one", label: tab.l.tr("readerSpreadOne") },
                  { value: "two", label: tab.l.tr("readerSpreadTwo") }]
    }
    Pills {
        visible: tab.r.paged
        label: tab.l.tr("readerSectionPageHeader")
        field: "showPageHeader"
        options: tab.showHide
    }
    Pills {
        visible: tab.r.paged
        label: tab.l.tr("readerSectionPageNumber")
        field: "showPageNumber"
        options: tab.showHide
    }
    Pills {
        visible: tab.r.infiniteScroll
        label: tab.l.tr("readerSectionInfiniteScroll")
        field: "seamlessScroll"
        options: tab.onOff
    }

    // Turning pages
    SheetGroupHeader { outerSpacing: 12; visible: tab.r.pageTurnGroup; c: tab.c; title: tab.l.tr("readerGroupPageTurn") }
    Pills {
        visible: tab.r.pageTurnGroup
        label: tab.l.tr("readerSectionPageFx")
        field: "pageTurnStyle"
        options: [{ value: "slide", label: tab.l.tr("readerPageFxSlide") }, { value: "curl", label: tab.l.tr("readerPageFxCurl") },
                  { value: "fade", label: tab.l.tr("readerPageFxFade") }, { value: "cover", label: tab.l.tr("readerPageFxCover") }]
    }

    // Controls
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: tab.l.tr("readerGroupControls") }
    Pills {
        label: tab.l.tr("readerSectionTapZones")
        field: "tapZoneMode"
        options: [{ value: "bottomOnly", label: tab.l.tr("readerTapZoneBottomOnly") },
                  { value: "topBottom", label: tab.l.tr("readerTapZoneTopBottom") },
                  { value: "off", label: tab.l.tr("readerTextStyleOff") }]
    }
    SettingRow {
        visible: tab.r.tapScroll
        c: tab.c
        label: tab.l.tr("readerSectionTapScroll")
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
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: tab.l.tr("readerGroupOnScreen") }
    Pills {
        label: tab.l.tr("readerSectionKeepScreenOn")
        field: "keepScreenOnMinutes"
        options: [{ value: 0, label: tab.l.tr("readerTextStyleOff") }, { value: 5, label: tab.r.minutes5 },
                  { value: 15, label: tab.r.minutes15 }, { value: -1, label: tab.l.tr("readerKeepScreenOnAlways") }]
    }
    Pills {
        label: tab.l.tr("readerSectionStatusOverlay")
        field: "statusOverlay"
        options: [{ value: "off", label: tab.l.tr("readerTextStyleOff") },
                  { value: "bottom", label: tab.l.tr("readerStatusOverlayBottom") },
                  { value: "top", label: tab.l.tr("readerStatusOverlayTop") }]
    }
    SwitchRow {
        c: tab.c
        label: tab.l.tr("readerShowBatteryPercent")
        checked: tab.p.showBatteryPercent
        onToggled: (on) => tab.model.set("showBatteryPercent", on)
        onRowTapped: tab.model.toggleBatteryPercent()
    }
    Pills {
        label: tab.l.tr("readerSectionChapterMetric")
        field: "chapterMetric"
        options: [{ value: "off", label: tab.l.tr("readerTextStyleOff") },
                  { value: "words", label: tab.l.tr("readerChapterMetricWords") },
                  { value: "time", label: tab.l.tr("readerChapterMetricTime") }]
    }
    Pills {
        visible: tab.r.chapterEndComments
        label: tab.l.tr("readerSectionChapterEndComments")
        field: "showChapterEndComments"
        options: tab.showHide
    }
    Pills {
        visible: tab.r.chapterEndNote
        label: tab.l.tr("readerSectionChapterEndNote")
        field: "showChapterEndNote"
        options: tab.showHide
    }

    // Selected text
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: tab.l.tr("readerGroupSelection") }
    SettingRow {
        c: tab.c
        label: tab.l.tr("readerSectionSelectionLongPress")
        PillGrid {
            c: tab.c
            eink: tab.model.eink
            options: tab.r.holdOptions
            onPicked: (key) => tab.model.setLongPressAction(key)
        }
    }
    SettingRow {
        c: tab.c
        label: tab.l.tr("readerSectionSelectionToolbar")
        PillGrid {
            c: tab.c
            eink: tab.model.eink
            options: tab.r.toolbarOptions
            onPicked: (key) => tab.model.toggleToolbarAction(key)
        }
    }

    // Tools
    SheetGroupHeader { outerSpacing: 12; c: tab.c; title: tab.l.tr("readerGroupTools") }
    SettingRow {
        c: tab.c
        label: tab.l.tr("readerSectionTerms")
        SheetLinkRow {
            c: tab.c
            icon: "find_replace"
            title: tab.l.tr("readerTermReplacer")
            value: tab.r.termRulesCount
            onTapped: tab.model.termRulesRequested(tab.model.familyKey)
        }
    }
    SettingRow {
        c: tab.c
        label: tab.l.tr("readerSectionToolbar")
        SheetLinkRow {
            c: tab.c
            icon: "tune"
            title: tab.l.tr("readerToolbarActionsTitle")
            value: String(tab.r.toolbarCount)
            onTapped: tab.model.openReaderActions()
        }
    }
    SettingRow {
        visible: tab.r.chapterLinks
        c: tab.c
        label: tab.l.tr("readerSectionChapter")
        Column {
            width: parent.width
            SheetLinkRow {
                visible: tab.r.hasReload
                c: tab.c
                icon: "refresh"
                title: tab.l.tr("readerReloadChapter")
                hint: tab.l.tr("readerReloadChapterHint")
                onTapped: tab.model.reloadRequested()
            }
            SheetLinkRow {
                visible: tab.r.hasReport
                c: tab.c
                icon: "flag"
                title: tab.l.tr("readerReportChapter")
                hint: tab.l.tr("readerReportChapterHint")
                onTapped: tab.model.reportRequested()
            }
        }
    }
}
