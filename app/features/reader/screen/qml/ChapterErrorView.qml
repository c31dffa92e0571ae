import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// A chapter that failed to load: what went wrong, the ways on (open the original page, retry, previous and
// next from the failing chapter) and the way back. The texts come from the controller's error view record.
Rectangle {
    id: view
    property ReaderScreenController controller
    readonly property var colors: controller.colors
    readonly property var e: controller.statusViews.errorView
    color: colors.bg
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    Flickable {
        id: pane
        anchors.fill: parent
        contentHeight: column.implicitHeight + 120
        clip: true
        // Centred in the page when it fits (80 above and 40 below kept), scrolling from the top when it does not.
        Column {
            id: column
            objectName: "chapterErrorColumn"
            x: 28; y: 80 + Math.max(0, (pane.height - column.implicitHeight - 120) / 2)
            width: Math.min(view.width - 56, 520)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            AppIcon {
                objectName: "chapterErrorIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                name: view.e.parseFailure ? "open_in_browser" : "cloud_off"
                size: 44
                color: view.tint(view.colors.text, 0.38)
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.e.headline || ""
                font.family: "Newsreader"; font.pixelSize: 20; font.weight: Font.DemiBold
                color: view.colors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.e.message || ""
                font.family: AppTheme.sansFamily; font.pixelSize: 12; lineHeightMode: Text.FixedHeight; lineHeight: AppTheme.lineStep(font, 1.45)
                color: view.tint(view.colors.text, 0.55)
            }
            Text {
                textFormat: Text.PlainText
                visible: (view.e.serviceMessage || "").length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.e.serviceMessage || ""
                font.family: AppTheme.sansFamily; font.pixelSize: 11; font.italic: true
                color: view.tint(view.colors.text, 0.38)
            }
            Item { width: 1; height: 8 }
            FilledButton {
                visible: view.e.openOriginal === true
                icon: "open_in_new"
                text: AppLocalizations.of.tr("readerOpenOriginal")
                onClicked: view.controller.sheets.openOriginal(view.e.chapterUrl)
            }
            OutlinedButton {
                visible: view.e.openOriginal === true
                width: parent.width
                icon: "refresh"
                text: view.e.retryAnyway ? AppLocalizations.of.tr("readerErrorRetryAnyway") : AppLocalizations.of.tr("commonRetry")
                onClicked: view.controller.statusViews.retry()
            }
            Text {
                textFormat: Text.PlainText
                visible: view.e.cachedNote === true
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("readerErrorCachedNote")
                font.family: AppTheme.sansFamily; font.pixelSize: 10; font.italic: true
                color: view.tint(view.colors.text, 0.38)
            }
            FilledButton {
                visible: view.e.openOriginal !== true
                icon: "refresh"
                text: AppLocalizations.of.tr("commonRetry")
                onClicked: view.controller.statusViews.retry()
            }
            Row {
                width: parent.width
                spacing: 10
                OutlinedButton {
                    width: (parent.width - 10) / 2
                    icon: "chevron_left"
                    text: AppLocalizations.of.tr("readerPreviousChapter")
                    enabled: view.e.previousEnabled === true
                    onClicked: view.controller.statusViews.errorPrevious()
                }
                OutlinedButton {
                    width: (parent.width - 10) / 2
                    icon: "skip_next"
                    text: AppLocalizations.of.tr("readerSkipAhead")
                    enabled: view.e.skipEnabled === true
                    onClicked: view.controller.statusViews.errorNext()
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 18
                LinkAction { icon: "arrow_back"; text: AppLocalizations.of.tr("readerBackToNovel"); onTapped: view.controller.back() }
                LinkAction { icon: "flag"; text: AppLocalizations.of.tr("readerReportChapter"); onTapped: view.controller.actions.runAction("report") }
            }
        }
    }

    component FilledButton: Rectangle {
        id: filled
        property string text
        property string icon
        signal clicked()
        width: column.width; height: 44; radius: 10
        color: view.colors.accent
        opacity: filledTap.pressed ? 0.85 : 1
        Row {
            anchors.centerIn: parent
            spacing: 8
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: filled.icon; size: 18; color: view.colors.bg; visible: filled.icon.length > 0 }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: filled.text; color: view.colors.bg; font.family: AppTheme.sansFamily; font.pixelSize: 14; font.weight: Font.DemiBold }
        }
        TapHandler { id: filledTap; onTapped: filled.clicked() }
    }
    component OutlinedButton: Rectangle {
        id: outlined
        property string text
        property string icon
        signal clicked()
        height: 42; radius: 10
        color: "transparent"
        border.width: 1
        border.color: view.tint(view.colors.text, 0.38)
        opacity: enabled ? 1 : 0.4
        Row {
            anchors.centerIn: parent
            spacing: 6
            AppIcon { id: outlinedIcon; anchors.verticalCenter: parent.verticalCenter; name: outlined.icon; size: 18; color: view.colors.text; visible: outlined.icon.length > 0 }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: outlined.text
                color: view.colors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                elide: Text.ElideRight
                width: Math.min(implicitWidth, outlined.width - 16 - (outlinedIcon.visible ? outlinedIcon.width + 6 : 0))
            }
        }
        TapHandler { enabled: outlined.enabled; onTapped: outlined.clicked() }
    }
    component LinkAction: Rectangle {
        id: link
        property string text
        property string icon
        signal tapped()
        width: linkRow.implicitWidth + 12; height: linkRow.implicitHeight + 12; radius: 6
        color: linkTap.pressed ? view.tint(view.colors.text, 0.06) : "transparent"
        Row {
            id: linkRow
            anchors.centerIn: parent
            spacing: 4
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: link.icon; size: 14; color: view.tint(view.colors.text, 0.55) }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: link.text; font.family: AppTheme.sansFamily; font.pixelSize: 12; color: view.tint(view.colors.text, 0.55) }
        }
        TapHandler { id: linkTap; onTapped: link.tapped() }
    }
}
