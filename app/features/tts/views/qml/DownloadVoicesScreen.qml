import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Tts

// "/tts-voices": the downloadable voices in three family tabs and the downloaded one, with the language,
// gender and character-voices filters, samples, installs with their progress, activation and removal.
Rectangle {
    id: screen
    objectName: "downloadVoicesScreen"
    property var args
    property bool canGoBack: StackView.view !== null && StackView.index > 0
    property real chromeInset: 0
    readonly property alias model: voices
    color: AppColors.background
    Material.accent: AppColors.accent

    DownloadVoicesModel {
        id: voices
        objectName: "downloadVoicesModel"
        onPreviewFailed: AppNotices.showText(AppLocalizations.of.tr("ttsVoicesPreviewFailed"))
    }
    onArgsChanged: voices.args = screen.args || ({})
    Component.onCompleted: Qt.callLater(() => { if (voices.status === "loading" && !voices.args) voices.args = screen.args || ({}) })

    function goBack() {
        if (StackView.view && StackView.index > 0)
            StackView.view.pop()
        else
            Navigation.back()
    }

    // The scroll offset of the tab in view, for the fading title and the header that scrolls away.
    readonly property real scrolled: body.item && body.item.scrolled !== undefined ? body.item.scrolled : 0

    Item {
        id: topBar
        width: parent.width
        height: 52
        StripBackButton { id: stripBack; action: screen.goBack }
        HeaderIconButton {
            objectName: "voicesBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: screen.canGoBack && !stripBack.shows
            icon: "arrow_back"
            tooltip: AppLocalizations.of.tr("commonBack")
            onTapped: screen.goBack()
        }
        Text {
            textFormat: Text.PlainText
            objectName: "collapsedTitle"
            anchors.left: parent.left
            anchors.leftMargin: 56
            anchors.right: refreshButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("ttsVoicesTitle")
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 18
            color: AppColors.text
            opacity: Math.max(0, Math.min(1, (screen.scrolled - 30) / 30))
            Accessible.ignored: opacity < 0.5
        }
        HeaderIconButton {
            id: refreshButton
            objectName: "voicesRefresh"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "refresh"
            tooltip: AppLocalizations.of.tr("ttsVoicesRefreshCatalog")
            onTapped: voices.refresh()
        }
    }

    Loader {
        id: body
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: voices.status === "ready" ? loaded : voices.status === "loading" ? loadingView : errorView
    }

    Component {
        id: loadingView
        Item {
            StyledBusyIndicator { anchors.centerIn: parent; running: true }
        }
    }

    Component {
        id: errorView
        Item {
            objectName: "voicesErrorView"
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 12
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "cloud_off"; size: 40; color: AppColors.textMuted }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: voices.errorText
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    color: AppColors.textSecondary
                }
                Button {
                    objectName: "voicesRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    // As the catalogue writes it, not in the control style's capitals.
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("commonRetry")
                    onClicked: voices.refresh()
                }
            }
        }
    }

    Component {
        id: loaded
        Item {
            id: page
            readonly property Flickable current: tabRepeater.count > 0 ? tabRepeater.itemAt(voices.currentTab) : null
            readonly property real scrolled: current ? Math.max(0, current.contentY) : 0
            readonly property real headerShift: Math.min(scrolled, header.height)
            clip: true

            // One list per tab, each keeping its own place.
            Item {
                id: tabStack
                anchors.fill: parent
                Repeater {
                    id: tabRepeater
                    model: 4
                    delegate: Flickable {
                        id: tabList
                        required property int index
                        objectName: "voicesTab" + index
                        width: tabStack.width
                        height: tabStack.height
                        visible: voices.currentTab === index
                        contentWidth: width
                        contentHeight: rows.height + 48 + screen.chromeInset
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        Column {
                            id: rows
                            x: 16
                            width: tabList.width - 32
                            spacing: 10
                            // Room for the header and the pinned filters above the first row.
                            Item { width: 1; height: header.height + pinned.height + 10 }
                            Repeater {
                                model: voices.tabRows[tabList.index] || []
                                delegate: VoiceListItem {
                                    width: rows.width
                                    voices: screen.model
                                    host: screen
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: header
                y: -page.headerShift
                width: parent.width
                height: headerColumn.height + 16
                color: AppColors.background
                Column {
                    id: headerColumn
                    x: 20
                    width: parent.width - 40
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: AppLocalizations.of.tr("ttsVoicesTitle")
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 28
                        color: AppColors.text
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: AppLocalizations.of.tr("ttsVoicesSubtitle")
                        wrapMode: Text.WordWrap
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        color: AppColors.textSecondary
                    }
                    Item { width: 1; height: 8 }
                    RowLayout {
                        objectName: "voicesMetrics"
                        width: parent.width
                        spacing: 16
                        VoiceMetric {
                            objectName: "installedMetric"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            value: voices.installedMetric
                            label: AppLocalizations.of.tr("ttsVoicesMetricInstalled")
                            highlighted: voices.installedHighlighted
                        }
                        Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 36; color: AppColors.hairline }
                        VoiceMetric {
                            objectName: "onDeviceMetric"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            value: voices.onDeviceMetric
                            label: AppLocalizations.of.tr("ttsVoicesMetricOnDevice")
                            secondary: voices.virtualMetric
                        }
                    }
                }
            }

            // The filters and the tabs stay at the top once the header has scrolled away.
            Rectangle {
                id: pinned
                y: header.y + header.height
                width: parent.width
                height: pinnedColumn.height
                color: AppColors.background
                Column {
                    id: pinnedColumn
                    width: parent.width
                    VoiceFilterRow {
                        x: 16
                        width: parent.width - 32
                        voices: screen.model
                        host: screen
                    }
                    TabBar {
                        id: tabs
                        objectName: "voicesTabs"
                        width: parent.width
                        // The model keeps the chosen tab (a reload makes this bar again); the bar follows it once
                        // its buttons exist, and a tap on a button tells the model.
                        onCountChanged: currentIndex = voices.currentTab
                        Connections {
                            target: voices
                            function onCurrentTabChanged() { tabs.currentIndex = voices.currentTab }
                        }
                        background: Rectangle {
                            color: AppColors.background
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
                        }
                        Repeater {
                            model: voices.tabs
                            delegate: TabButton {
                                required property var modelData
                                required property int index
                                objectName: "voicesTabButton" + index
                                width: implicitWidth
                                onClicked: voices.currentTab = index
                                contentItem: Row {
                                    spacing: 5
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.label
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 14
                                        font.weight: voices.currentTab === index ? Font.DemiBold : Font.Normal
                                        color: voices.currentTab === index ? AppColors.accentText : AppColors.textSecondary
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: String(modelData.count)
                                        font.family: AppTheme.monoFamily
                                        font.pixelSize: 11
                                        color: AppColors.textMuted
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    VoiceQuestionDialog { id: question }

    // The row's buttons ask here: a download may need a confirmation, a removal always does.
    function requestDownload(id) {
        const ask = voices.downloadQuestion(id)
        if (!ask.title) {
            voices.download(id)
            return
        }
        question.ask(ask.title, ask.body, AppLocalizations.of.tr("ttsVoicesHardwareWarnConfirm"), false,
                     () => voices.download(id))
    }
    function requestRemove(id) {
        question.ask(AppLocalizations.of.tr("ttsVoicesRemoveTitle"), voices.removeQuestion(id),
                     AppLocalizations.of.tr("commonRemove"), true, () => voices.remove(id))
    }
}
