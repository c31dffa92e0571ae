import QtQuick
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Reader.Screen
import Velmora.Theme

// The strip across the top of the reader: back, where the reader is (the chapter caption and title) and the
// utilities the user has not put on the bottom bar (search, AI, download). Around a vertical crease it lays
// itself out on both sides of it. It keeps no state: the controller gives every value and action.
Item {
    id: bar
    objectName: "readerTopBar"
    property ReaderScreenController controller
    // The width the row is centred and capped in.
    property real contentWidth: width
    // The bounds of a vertical fold or hinge across the screen, in this bar's coordinates (none on a desktop).
    property rect crease: Qt.rect(0, 0, 0, 0)
    // Inside the side strip the strip carries the buttons.
    readonly property bool stripShown: ComponentRules.sideStrip(bar) !== null
    readonly property var colors: controller.colors
    readonly property bool ready: controller.hasChapter
    // Over the error view the caption names the chapter that failed, as the view's headline does.
    readonly property int captionIdx: ready ? controller.chapterIdx
                                            : controller.status === "error" ? (controller.statusViews.errorView.chapterIdx ?? 0) : 0
    readonly property var onBar: controller.actions.visibleReaderActions
    // Each utility while it can run here, as a binding on the controller's action states.
    readonly property var states: controller.actions.readerActionStates
    readonly property bool hasSearch: ready && onBar.indexOf("search") < 0 && states.search !== undefined && states.search.enabled
    readonly property bool hasAi: ready && onBar.indexOf("ai") < 0 && states.ai !== undefined && states.ai.enabled
    readonly property bool hasDownload: ready && onBar.indexOf("download") < 0 && states.download !== undefined
                                        && states.download.enabled
    readonly property bool aiActive: ready && controller.showingTranslation
    readonly property bool split: ReaderBars.topBarSplitsAt(crease, width)
    readonly property color dim: Qt.rgba(colors.text.r, colors.text.g, colors.text.b, 0.38)
    height: 56

    // The normal look: the reader's background with a hairline at the bottom.
    Rectangle {
        anchors.fill: parent
        visible: !bar.split
        color: bar.colors.bg
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.rgba(bar.colors.text.r, bar.colors.text.g, bar.colors.text.b, 0.08)
        }
    }
    // Around a crease: the background fading out downwards, no border.
    Rectangle {
        anchors.fill: parent
        visible: bar.split
        gradient: Gradient {
            GradientStop { position: 0; color: bar.colors.bg }
            GradientStop { position: 0.7; color: Qt.rgba(bar.colors.bg.r, bar.colors.bg.g, bar.colors.bg.b, 0.93) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    component Titles: Column {
        property int align: Text.AlignHCenter
        spacing: 1
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: parent.align
            text: AppLocalizations.of.tr("readerChapterCaption", bar.captionIdx + 1)
            color: bar.dim
            font.family: "JetBrains Mono"
            font.pixelSize: 10
            font.letterSpacing: AppTheme.tracking(1, text)
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: parent.align
            text: bar.ready ? bar.controller.chapterTitle : ""
            color: bar.colors.text
            font.family: "Newsreader"
            font.pixelSize: 15
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    component Gap: Item { width: 48; height: 1 }
    component BackButton: ReaderBarButton {
        objectName: "readerBackButton"
        anchors.verticalCenter: parent.verticalCenter
        icon: "arrow_back"
        iconSize: 22
        boxSize: 44
        round: true
        label: AppLocalizations.of.tr("readerBack")
        color: bar.colors.text
        onTapped: bar.controller.back()
    }
    component UtilityButtons: Row {
        ReaderBarButton {
            objectName: "readerSearchButton"
            visible: bar.hasSearch
            anchors.verticalCenter: parent.verticalCenter
            icon: "search"; iconSize: 22; boxSize: 44; round: true
            label: AppLocalizations.of.tr("searchInBookHint")
            action: "search"
            color: bar.colors.text
            onTapped: bar.controller.actions.runReaderAction("search")
        }
        ReaderBarButton {
            objectName: "readerAiButton"
            visible: bar.hasAi
            anchors.verticalCenter: parent.verticalCenter
            icon: "auto_awesome"; iconSize: 22; boxSize: 44; round: true
            // Filled while the page shows its translation, outlined otherwise.
            filled: bar.aiActive
            label: AppLocalizations.of.tr("readerAiButton")
            color: bar.aiActive ? bar.colors.accent : bar.colors.text
            onTapped: bar.controller.actions.runReaderAction("ai")
        }
        ReaderBarButton {
            objectName: "readerDownloadButton"
            visible: bar.hasDownload
            anchors.verticalCenter: parent.verticalCenter
            icon: "cloud_download"; iconSize: 22; boxSize: 44; round: true
            label: AppLocalizations.of.tr("readerDownloadButton")
            color: bar.colors.text
            onTapped: bar.controller.actions.runReaderAction("download")
        }
    }

    // Normal layout: back, gaps that balance the buttons at the end, the centred titles, the buttons.
    Row {
        id: normalRow
        visible: !bar.split
        readonly property bool buttons: !bar.stripShown
        readonly property real leading: buttons ? 44 + (bar.hasAi && bar.hasDownload ? 48 : 0) + (bar.hasSearch ? 48 : 0) : 16
        width: isFinite(bar.contentWidth) ? Math.min(bar.width, bar.contentWidth) : bar.width
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter
        Item { width: 16; height: 1; visible: !normalRow.buttons }
        BackButton { visible: normalRow.buttons }
        Gap { visible: normalRow.buttons && bar.hasAi && bar.hasDownload }
        Gap { visible: normalRow.buttons && bar.hasSearch }
        Titles {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, normalRow.width - normalRow.leading - (normalRow.buttons ? endButtons.width : 16))
        }
        Row {
            id: endButtons
            visible: normalRow.buttons
            height: parent.height
            UtilityButtons { anchors.verticalCenter: parent.verticalCenter }
            Gap { visible: !bar.hasDownload }
        }
        Item { width: 16; height: 1; visible: !normalRow.buttons }
    }

    // Crease layout: back and titles left of the crease, the buttons at the far end.
    Item {
        visible: bar.split
        anchors.fill: parent
        Row {
            width: Math.max(0, bar.crease.x)
            height: parent.height
            BackButton {}
            Titles {
                anchors.verticalCenter: parent.verticalCenter
                align: Text.AlignLeft
                width: Math.max(0, parent.width - 44 - 16)
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            height: parent.height
            UtilityButtons { anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
