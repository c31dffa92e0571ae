import QtQuick
import QtQuick.Controls
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Onboarding

// Page 1: the app theme, the accent, the reader theme and e-ink mode. Every choice goes straight to the
// notifier that owns it (ThemeSlideChoices), so the app re-themes at once and the slide keeps no copy. The rows
// enter in a staggered 1.15 s fade-and-rise when the page is first shown, and a card eases between its
// selected and plain looks; reduced motion and e-ink show the final look at once.
Item {
    id: root
    objectName: "themeSlide"
    readonly property bool wide: OnboardingRules.isWide(width, height)
    readonly property real windowHeight: Window.height > 0 ? Window.height : height
    // Set by the screen while this is the page shown.
    property bool live: false
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
    property real enter: 0
    readonly property var entrance: StageScenes.themeEntrance(enter)
    readonly property int lookMs: still ? 0 : 200

    function syncEntrance() {
        if (still) {
            entranceRun.stop()
            enter = 1
        } else if (live && enter < 1 && !entranceRun.running) {
            entranceRun.start()
        }
    }
    onStillChanged: syncEntrance()
    onLiveChanged: syncEntrance()
    Component.onCompleted: syncEntrance()
    NumberAnimation {
        id: entranceRun
        target: root
        property: "enter"
        to: 1
        from: 0
        duration: StageScenes.themeEntranceMs()
    }

    ThemeSlideChoices { id: choices }

    // A row's entrance: it fades in while rising `rise` pixels into place.
    component Rise: Translate {
        property real value: 1
        property real rise: 18
        y: rise * (1 - value)
    }

    // Where the keys are: a ring just outside the focused card, apart from its selected border.
    component KeyFocusRing: Rectangle {
        x: -3; y: -3
        width: parent.width + 6
        height: parent.height + 6
        radius: 14
        color: "transparent"
        border.width: 2
        border.color: AppColors.accentText
    }

    // a section's small capitals label, with an optional trailing text
    component SectionLabel: Row {
        id: section
        property string label
        property string trailing
        property color trailingColor: "transparent"
        spacing: 0
        Text {
            textFormat: Text.PlainText
            text: section.label
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: AppTheme.tracking(1.0, text)
        }
        Text {
            textFormat: Text.PlainText
            visible: section.trailing.length > 0
            text: "  · " + section.trailing
            color: section.trailingColor.a > 0 ? section.trailingColor : AppColors.textMuted
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            font.weight: section.trailingColor.a > 0 ? Font.DemiBold : Font.Normal
        }
    }

    // a miniature app page in the light or dark palette; "system" shows light with a dark right part split
    // along a slanted edge
    component AppMiniPage: Canvas {
        id: mini
        property int mode
        readonly property color accent: AppColors.accent
        onAccentChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        function page(ctx, bg, ink) {
            const w = width, h = height, pad = Math.max(6, w * 0.1)
            ctx.fillStyle = bg
            ctx.fillRect(0, 0, w, h)
            ctx.fillStyle = accent
            ctx.beginPath()
            ctx.arc(pad + 4.5, pad + 4.5, 4.5, 0, 2 * Math.PI)
            ctx.fill()
            ctx.globalAlpha = 0.85
            ctx.fillStyle = ink
            ctx.fillRect(pad + 13, pad + 2, w - 2 * pad - 13, 5)
            ctx.globalAlpha = 0.55
            const lines = [1.0, 0.92, 0.97, 0.55]
            for (let i = 0; i < lines.length; ++i)
                ctx.fillRect(pad, pad + 18 + i * 9, (w - 2 * pad) * lines[i], 4)
            ctx.globalAlpha = 1
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            // The app's own light and dark palettes, whatever look is in force now.
            const light = [choices.lightPage.background, choices.lightPage.text]
            const dark = [choices.darkPage.background, choices.darkPage.text]
            if (mode === AppThemeModeNotifier.Dark) {
                page(ctx, dark[0], dark[1])
            } else {
                page(ctx, light[0], light[1])
                if (mode === AppThemeModeNotifier.System) {
                    ctx.save()
                    ctx.beginPath()
                    ctx.moveTo(0.46 * width, 0)
                    ctx.lineTo(width, 0)
                    ctx.lineTo(width, height)
                    ctx.lineTo(0.54 * width, height)
                    ctx.closePath()
                    ctx.clip()
                    page(ctx, dark[0], dark[1])
                    ctx.restore()
                }
            }
        }
    }

    Component {
        id: intro
        Column {
            spacing: 0
            OnboardingTitle {
                objectName: "themeHeadline"
                width: parent.width
                centred: false
                title: AppLocalizations.of.tr("onboardingThemeTitle")
                size: 33
                opacity: root.entrance.title
                transform: Rise { value: root.entrance.title }
            }
            Item { width: 1; height: root.wide ? 12 : 0.012 * root.windowHeight }
            SlideBody {
                width: parent.width
                text: AppLocalizations.of.tr("onboardingThemeSubtitleDesktop")
                opacity: root.entrance.subtitle
                transform: Rise { value: root.entrance.subtitle }
            }
            Item { visible: root.wide; width: 1; height: 18 }
            Text {
                textFormat: Text.PlainText
                visible: root.wide
                width: parent.width
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("onboardingThemeFineTune")
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                color: AppColors.textMuted
                opacity: root.entrance.readerHeader
                transform: Rise { value: root.entrance.readerHeader }
            }
        }
    }

    Component {
        id: pickers
        Column {
            id: pickerColumn
            readonly property real sectionGap: root.wide ? 18 : 0.028 * root.windowHeight
            readonly property real appAspect: root.wide ? 1.7 : 1.05
            readonly property real readerAspect: root.wide ? 1.05 : 0.84
            spacing: 0

            SectionLabel {
                label: AppLocalizations.of.tr("onboardingThemeAppSection")
                opacity: root.entrance.subtitle
                transform: Rise { value: root.entrance.subtitle }
            }
            Item { width: 1; height: 8 }
            Row {
                id: modes
                width: parent.width
                spacing: 10
                Repeater {
                    model: [
                        { mode: AppThemeModeNotifier.Light, icon: "light_mode", label: AppLocalizations.of.tr("settingsThemeLight") },
                        { mode: AppThemeModeNotifier.Dark, icon: "dark_mode", label: AppLocalizations.of.tr("settingsThemeDark") },
                        { mode: AppThemeModeNotifier.System, icon: "brightness_auto", label: AppLocalizations.of.tr("libraryColumnsAuto") }
                    ]
                    delegate: Rectangle {
                        id: appCard
                        required property var modelData
                        required property int index
                        readonly property bool selected: AppThemeModeNotifier.mode === modelData.mode
                        opacity: root.entrance.appCards[index]
                        transform: Rise { value: root.entrance.appCards[appCard.index] }
                        objectName: "themeAppCard" + modelData.mode
                        width: (modes.width - 2 * modes.spacing) / 3
                        height: appColumn.implicitHeight + 16
                        radius: 14
                        color: selected ? AppColors.accentDim : AppColors.surface
                        border.width: selected ? 1.6 : 0.8
                        border.color: selected ? AppColors.accent : AppColors.hairline
                        Behavior on border.width { NumberAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                        Behavior on border.color { ColorAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                        Behavior on color { ColorAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                        Column {
                            id: appColumn
                            x: 8; y: 8
                            width: parent.width - 16
                            spacing: 8
                            Rectangle {
                                width: parent.width
                                height: width / pickerColumn.appAspect
                                radius: 8
                                color: "transparent"
                                clip: true
                                AppMiniPage { objectName: "themeAppPage" + appCard.modelData.mode; anchors.fill: parent; mode: appCard.modelData.mode }
                            }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 4
                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: appCard.modelData.icon; size: 14
                                    color: appCard.selected ? AppColors.accent : AppColors.textSecondary
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: appCard.modelData.label
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 12
                                    font.weight: appCard.selected ? Font.Bold : Font.Medium
                                    color: appCard.selected ? AppColors.accentText : AppColors.textSecondary
                                }
                                AppIcon {
                                    visible: appCard.selected
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "check_circle"; size: 14; color: AppColors.accent
                                }
                            }
                        }
                        TapHandler { onTapped: choices.selectApp(appCard.modelData.mode) }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        activeFocusOnTab: true
                        Keys.onSpacePressed: choices.selectApp(modelData.mode)
                        Keys.onReturnPressed: choices.selectApp(modelData.mode)
                        Keys.onEnterPressed: choices.selectApp(modelData.mode)
                        KeyFocusRing { visible: appCard.activeFocus; radius: 17 }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.focusable: true
                        Accessible.selectable: true
                        Accessible.selected: selected
                        Accessible.onPressAction: choices.selectApp(modelData.mode)
                    }
                }
            }
            Item { width: 1; height: pickerColumn.sectionGap }

            SectionLabel {
                label: AppLocalizations.of.tr("onboardingThemeAccentSection")
                trailing: choices.accentName
                trailingColor: AppColors.accentText
                opacity: root.entrance.accentHeader
                transform: Rise { value: root.entrance.accentHeader }
            }
            Item { width: 1; height: 10 }
            AccentSwatchRow {
                width: parent.width
                maxSwatch: 38
                opacity: root.entrance.accentRow
                transform: Rise { value: root.entrance.accentRow }
            }
            Item { width: 1; height: pickerColumn.sectionGap }

            SectionLabel {
                label: AppLocalizations.of.tr("onboardingThemeReaderSection")
                trailing: AppLocalizations.of.tr("onboardingThemeReaderHint")
                opacity: root.entrance.readerHeader
                transform: Rise { value: root.entrance.readerHeader }
            }
            Item { width: 1; height: 8 }
            Row {
                id: readers
                width: parent.width
                spacing: 8
                Repeater {
                    model: choices.readerCards
                    delegate: Column {
                        id: readerCard
                        required property var modelData
                        required property int index
                        opacity: root.entrance.readerCards[index]
                        transform: Rise { value: root.entrance.readerCards[readerCard.index]; rise: 16 }
                        objectName: "themeReaderCard_" + modelData.key
                        width: (readers.width - 4 * readers.spacing) / 5
                        spacing: 5
                        Rectangle {
                            width: parent.width
                            height: width / pickerColumn.readerAspect
                            radius: 10
                            color: readerCard.modelData.bg
                            border.width: readerCard.modelData.selected ? 1.6 : 0.8
                            border.color: readerCard.modelData.selected ? AppColors.accent : AppColors.hairline
                            Behavior on border.width { NumberAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                            Behavior on border.color { ColorAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                            KeyFocusRing { visible: readerCard.activeFocus; radius: 13 }
                            Column {
                                x: 8; y: 8
                                width: parent.width - 16
                                spacing: 4
                                Text {
                                    textFormat: Text.PlainText
                                    text: "Aa"
                                    font.family: AppTheme.serifFamily
                                    font.pixelSize: 17
                                    font.weight: Font.DemiBold
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: AppTheme.lineStep(font, 1.0)
                                    color: readerCard.modelData.text
                                }
                                Repeater {
                                    model: [1.0, 0.88, 0.6]
                                    Rectangle {
                                        required property real modelData
                                        width: parent.width * modelData
                                        height: 3
                                        radius: 2
                                        opacity: 0.7
                                        color: readerCard.modelData.textSecondary
                                    }
                                }
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: readerCard.modelData.label
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 10
                            font.weight: readerCard.modelData.selected ? Font.Bold : Font.Medium
                            color: readerCard.modelData.selected ? AppColors.accentText : AppColors.textSecondary
                        }
                        TapHandler { onTapped: choices.selectReader(readerCard.modelData.key) }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        activeFocusOnTab: true
                        Keys.onSpacePressed: choices.selectReader(modelData.key)
                        Keys.onReturnPressed: choices.selectReader(modelData.key)
                        Keys.onEnterPressed: choices.selectReader(modelData.key)
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.focusable: true
                        Accessible.selectable: true
                        Accessible.selected: modelData.selected
                        Accessible.onPressAction: choices.selectReader(modelData.key)
                    }
                }
            }
            Item { width: 1; height: root.wide ? 14 : 0.022 * root.windowHeight }

            Rectangle {
                id: einkRow
                objectName: "themeEinkRow"
                width: parent.width
                height: 58
                radius: 14
                color: choices.eink ? AppColors.accentDim : AppColors.surface
                border.width: choices.eink ? 1.6 : 0.8
                border.color: choices.eink ? AppColors.accent : AppColors.hairline
                opacity: root.entrance.readerHeader
                transform: Rise { value: root.entrance.readerHeader }
                Behavior on border.width { NumberAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                Behavior on border.color { ColorAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                Behavior on color { ColorAnimation { duration: root.lookMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                AppIcon {
                    id: einkIcon
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "contrast"; size: 20
                    color: choices.eink ? AppColors.accent : AppColors.textSecondary
                }
                Column {
                    anchors.left: einkIcon.right
                    anchors.leftMargin: 12
                    anchors.right: einkSwitch.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: AppLocalizations.of.tr("settingsEinkTitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: AppLocalizations.of.tr("settingsEinkSubtitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 11
                        color: AppColors.textSecondary
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: choices.toggleEink(!choices.eink)
                }
                AppSwitch {
                    id: einkSwitch
                    objectName: "themeEinkSwitch"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    checked: choices.eink
                    onToggled: {
                        choices.toggleEink(checked)
                        checked = Qt.binding(() => choices.eink)
                    }
                }
                Accessible.role: Accessible.CheckBox
                Accessible.name: AppLocalizations.of.tr("settingsEinkTitle")
                Accessible.checked: choices.eink
            }
            Item { visible: !root.wide; width: 1; height: 0.022 * root.windowHeight }
            Text {
                objectName: "themeFineTuneNarrow"
                textFormat: Text.PlainText
                visible: !root.wide
                width: parent.width
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("onboardingThemeFineTune")
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                color: AppColors.textMuted
                opacity: root.entrance.readerHeader
                transform: Rise { value: root.entrance.readerHeader }
            }
        }
    }

    SlideFrame {
        anchors.fill: parent
        first: intro
        second: pickers
        firstFlex: 4
        secondFlex: 7
        gap: 0.028 * root.windowHeight
        // Narrow: the column starts a little below the top, whatever room is left below it.
        topSpace: 0.03 * root.windowHeight
        bottomSpace: 24
    }
}
