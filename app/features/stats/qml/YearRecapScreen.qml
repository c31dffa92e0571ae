import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Stats

// A year of reading told in six pages over the whole window, in the application's colours: the hours, the
// top book, the genres, the hours of the day, the reading days and a closing page that can be shared.
Popup {
    id: screen
    objectName: "yearRecapScreen"
    readonly property alias model: recap
    readonly property int page: pages.currentIndex
    property bool busy: false

    function openFor(year) {
        recap.year = year
        pages.setCurrentIndex(0)
        open()
    }
    function go(step) {
        const target = Math.max(0, Math.min(5, pages.currentIndex + step))
        if (target !== pages.currentIndex)
            pages.setCurrentIndex(target)
    }
    function share() {
        if (busy)
            return
        busy = true
        // One frame for the button to show that it is disabled, then the page as a picture, button included.
        frame.restart()
    }

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    // A page, not a dialog: nothing dims the caption strip above it.
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: AppColors.background }

    YearRecapModel { id: recap; shown: screen.visible }
    Connections {
        target: StatsCardShareService
        function onDone(path) {
            screen.busy = false
        }
    }
    Timer {
        id: frame
        interval: 32
        onTriggered: StatsCardShareService.share(pages.currentItem)
    }

    component Eyebrow: Text {
        textFormat: Text.PlainText
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.weight: 600
        font.letterSpacing: AppTheme.tracking(2, text)
        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38)
        font.capitalization: Font.AllUppercase
    }
    component Figure: Column {
        property string value
        property string label
        property bool accent: false
        spacing: 2
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: parent.value; font: AppTheme.font(AppTheme.serifFamily, 28); color: parent.accent ? AppColors.accentInk : AppColors.text }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: parent.label; font: AppTheme.font(AppTheme.sansFamily, 12); color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.62) }
    }
    component PageBox: Rectangle {
        id: box
        default property alias content: inner.data
        color: AppColors.background
        // A click on the left third goes back a page, elsewhere on; the pages' own view still takes drags, so a
        // swipe moves them too. Not on the last page, whose button must stay usable.
        TapHandler {
            id: pageTap
            enabled: recap.hasPages && screen.page < 5
            onTapped: screen.go(pageTap.point.position.x < box.width / 3 ? -1 : 1)
        }
        // A story's column: on a wide window the pages keep a readable width in the middle.
        Item {
            id: inner
            width: Math.min(parent.width - 56, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 24
            anchors.bottomMargin: 28
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        // Six segments, then the close button.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 4
            Layout.topMargin: 8
            spacing: 8
            Row {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: 6
                    delegate: Rectangle {
                        required property int index
                        width: (parent.width - 20) / 6
                        height: 2
                        color: screen.page >= index ? AppColors.accent : AppColors.surfaceRaised
                    }
                }
            }
            ToolButton {
                objectName: "recapClose"
                contentItem: AppIcon { name: "close"; size: 22; color: AppColors.text }
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.of.tr("commonClose")
                Accessible.name: AppLocalizations.of.tr("commonClose")
                onClicked: screen.close()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            StyledBusyIndicator { anchors.centerIn: parent; visible: recap.loading; running: visible }
            Text {
                textFormat: Text.PlainText
                objectName: "recapError"
                anchors.centerIn: parent
                width: parent.width - 56
                visible: recap.error !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: recap.error
                font: AppTheme.font(AppTheme.sansFamily, 14)
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "recapEmpty"
                anchors.centerIn: parent
                width: parent.width - 56
                visible: !recap.loading && recap.error === "" && !recap.hasPages
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("settingsStatsRecapEmpty")
                font: AppTheme.font(AppTheme.serifFamily, 20)
                color: AppColors.text
            }

            SwipeView {
                id: pages
                objectName: "recapPages"
                anchors.fill: parent
                visible: recap.hasPages
                clip: true
                Component.onCompleted: contentItem.highlightMoveDuration = Qt.binding(() => UiSwitches.animationsDisabled ? 0 : 280)

                // The hours.
                PageBox {
                    objectName: "recapCover"
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: parent.width
                        spacing: 10
                        Eyebrow { text: recap.pages.cover ? recap.pages.cover.year : ""; color: AppColors.accentText }
                        Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsRecapTitleLine1"); font: AppTheme.font(AppTheme.serifFamily, 34); color: AppColors.text }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("settingsStatsRecapTitleLine2")
                            font.family: AppTheme.serifFamily; font.pixelSize: 34; font.italic: true
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "recapHours"
                            Layout.fillWidth: true
                            text: recap.pages.cover ? recap.pages.cover.hours : ""
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 24
                            font: AppTheme.font(AppTheme.serifFamily, 110)
                            color: AppColors.accentInk
                        }
                        Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsRecapHoursCaption"); font: AppTheme.font(AppTheme.sansFamily, 15); color: AppColors.textSecondary }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 14
                            Repeater {
                                model: recap.pages.cover ? recap.pages.cover.facts : []
                                delegate: Text { textFormat: Text.PlainText; required property string modelData; text: modelData; font: AppTheme.font(AppTheme.sansFamily, 13, 500); color: AppColors.text }
                            }
                        }
                    }
                }

                // The top book.
                PageBox {
                    id: topPage
                    objectName: "recapTopBook"
                    readonly property var book: recap.pages.topBook
                    ColumnLayout {
                        visible: !!topPage.book
                        anchors.fill: parent
                        spacing: 12
                        Eyebrow { text: AppLocalizations.of.tr("settingsStatsRecapTopBook") }
                        Item { Layout.fillHeight: true }
                        Item {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 170
                            Layout.preferredHeight: 255
                            Rectangle {
                                anchors.fill: parent
                                radius: 6
                                color: AppColors.surfaceRaised
                                visible: !cover.ready
                                AppIcon { anchors.centerIn: parent; name: "menu_book"; size: 40; color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38) }
                            }
                            RoundedImage { id: cover; anchors.fill: parent; radius: 6; visible: ready; source: topPage.book ? topPage.book.cover : "" }
                        }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: topPage.book ? topPage.book.title : ""
                            font: AppTheme.font(AppTheme.serifFamily, 24)
                            color: AppColors.text
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: text !== ""
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                            text: topPage.book ? topPage.book.author : ""
                            font: AppTheme.font(AppTheme.sansFamily, 14)
                            color: AppColors.textSecondary
                        }
                        Item { Layout.fillHeight: true }
                        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppColors.hairline }
                        RowLayout {
                            Layout.fillWidth: true
                            Figure { Layout.fillWidth: true; accent: true; value: topPage.book ? topPage.book.together : ""; label: AppLocalizations.of.tr("settingsStatsRecapTogether") }
                            Figure { Layout.fillWidth: true; value: topPage.book ? topPage.book.chapters : ""; label: AppLocalizations.of.tr("settingsStatsShareChaptersLabel") }
                        }
                    }
                }

                // The genres.
                PageBox {
                    id: genresPage
                    objectName: "recapGenres"
                    readonly property var genres: recap.pages.genres
                    ColumnLayout {
                        visible: !!genresPage.genres
                        anchors.centerIn: parent
                        width: parent.width
                        spacing: 16
                        Eyebrow { text: AppLocalizations.of.tr("settingsStatsRecapGenresTitle") }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: genresPage.genres ? genresPage.genres.sentence : ""
                            font: AppTheme.font(AppTheme.serifFamily, 28)
                            color: AppColors.text
                        }
                        Row {
                            id: genreBar
                            objectName: "recapGenreBar"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 14
                            spacing: 2
                            readonly property var segments: genresPage.genres ? genresPage.genres.segments : []
                            Repeater {
                                model: genreBar.segments
                                delegate: Rectangle {
                                    required property var modelData
                                    width: Math.max(0, genreBar.width - 2 * (genreBar.segments.length - 1)) * modelData.fraction
                                    height: 14
                                    radius: 7
                                    color: modelData.color === "" ? AppColors.accent : modelData.color
                                }
                            }
                        }
                        Repeater {
                            model: genresPage.genres ? genresPage.genres.legend : []
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 10
                                Rectangle { Layout.preferredWidth: 10; Layout.preferredHeight: 10; color: modelData.color === "" ? AppColors.accent : modelData.color }
                                Text { Layout.fillWidth: true; text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 14); color: AppColors.text }
                                Text { textFormat: Text.PlainText; visible: modelData.duration !== ""; text: modelData.duration; font.family: AppTheme.monoFamily; font.pixelSize: 12; color: AppColors.textSecondary }
                            }
                        }
                    }
                }

                // The hours of the day.
                PageBox {
                    id: whenPage
                    objectName: "recapWhen"
                    readonly property var when: recap.pages.when
                    ColumnLayout {
                        visible: !!whenPage.when
                        anchors.fill: parent
                        spacing: 12
                        Eyebrow { text: AppLocalizations.of.tr("settingsStatsRecapWhenTitle") }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "recapWhenHeadline"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: whenPage.when ? whenPage.when.headline : ""
                            font: AppTheme.font(AppTheme.serifFamily, 28)
                            color: AppColors.text
                        }
                        StatsHourDial {
                            objectName: "recapDial"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.fillHeight: true
                            Layout.preferredWidth: Math.min(parent.width, height)
                            hours: whenPage.when ? whenPage.when.hours : []
                            peakStart: whenPage.when ? whenPage.when.peak : -1
                            accent: AppColors.accent
                            sector: AppColors.surfaceRaised
                            centreColor: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38)
                            centreText: whenPage.when ? whenPage.when.range : ""
                            monoFamily: AppTheme.monoFamily
                            Accessible.role: Accessible.Graphic
                            Accessible.name: whenPage.when ? whenPage.when.semantics : ""
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: whenPage.when ? whenPage.when.body : ""
                            font: AppTheme.font(AppTheme.sansFamily, 14)
                            color: AppColors.textSecondary
                        }
                    }
                }

                // The reading days.
                PageBox {
                    objectName: "recapStreak"
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: parent.width
                        spacing: 14
                        Eyebrow { text: AppLocalizations.of.tr("settingsStatsRecapStreakTitle") }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: recap.pages.streak ? recap.pages.streak.days : ""
                            font: AppTheme.font(AppTheme.serifFamily, 34)
                            color: AppColors.accentInk
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "recapStreakBody"
                            Layout.fillWidth: true
                            visible: text !== ""
                            wrapMode: Text.Wrap
                            text: recap.pages.streak ? recap.pages.streak.body : ""
                            font: AppTheme.font(AppTheme.sansFamily, 15)
                            color: AppColors.textSecondary
                        }
                    }
                }

                // The closing page; its picture shows the button as it was pressed.
                PageBox {
                    objectName: "recapShare"
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: parent.width
                        spacing: 18
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: recap.pages.share ? recap.pages.share.title : ""
                            font: AppTheme.font(AppTheme.serifFamily, 32)
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            visible: text !== ""
                            wrapMode: Text.Wrap
                            text: recap.pages.share ? recap.pages.share.insight : ""
                            font.family: AppTheme.serifFamily; font.pixelSize: 18; font.italic: true
                            color: AppColors.textSecondary
                        }
                        Button {
                            id: shareButton
                            objectName: "recapShareButton"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 48
                            topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
                            enabled: !screen.busy
                            onClicked: screen.share()
                            background: Rectangle { radius: 24; color: "transparent"; border.width: 1; border.color: AppColors.accent; opacity: shareButton.enabled ? 1 : 0.5 }
                            contentItem: RowLayout {
                                spacing: 8
                                Item { Layout.fillWidth: true }
                                AppIcon { name: "share"; size: 20; color: AppColors.accent }
                                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsRecapShare"); font: AppTheme.font(AppTheme.sansFamily, 15, 600); color: AppColors.accentInk }
                                Item { Layout.fillWidth: true }
                            }
                        }
                    }
                }
            }

            // The pages' previous and next areas for assistive technology (the clicks themselves land on the pages);
            // absent on the last page.
            Row {
                anchors.fill: parent
                visible: recap.hasPages && screen.page < 5
                Item {
                    objectName: "recapPrevious"
                    width: parent.width / 3
                    height: parent.height
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr("settingsStatsRecapPrevious")
                    Accessible.onPressAction: screen.go(-1)
                }
                Item {
                    objectName: "recapNext"
                    width: parent.width * 2 / 3
                    height: parent.height
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr("settingsStatsRecapNext")
                    Accessible.onPressAction: screen.go(1)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "recapTapHint"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            visible: recap.hasPages && screen.page === 0
            text: AppLocalizations.of.tr("settingsStatsRecapTapHint")
            font: AppTheme.font(AppTheme.sansFamily, 12)
            color: AppColors.textMuted
        }
    }
}
