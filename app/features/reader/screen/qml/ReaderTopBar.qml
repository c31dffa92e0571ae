import QtQuick
import Velmora.L10n
import Velmora.Reader.Screen

// The plain top bar until the reader controls arrive: back, the chapter's title, the AI sheet (once the
// translation area offers it), the chapter list and the display settings.
Rectangle {
    id: bar
    property ReaderScreenController controller
    readonly property var colors: controller.colors
    height: 56
    color: colors.surface
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: bar.colors.divider }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4
        BarButton { glyph: "\u2190"; tip: AppLocalizations.of.tr("readerBack"); onTapped: bar.controller.back() }
        Text {
            width: parent.width - (aiButton.visible ? 4 : 3) * 44 - 16
            anchors.verticalCenter: parent.verticalCenter
            text: bar.controller.hasChapter ? bar.controller.chapterTitle : ""
            color: bar.colors.text
            font.pixelSize: 15
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        BarButton {
            id: aiButton
            objectName: "readerAiButton"
            glyph: "\u2726"
            tip: AppLocalizations.of.tr("readerActionAi")
            visible: bar.controller.hasChapter && bar.controller.readerActionEnabled("ai")
            onTapped: bar.controller.runReaderAction("ai")
        }
        BarButton {
            glyph: "\u2630"
            tip: AppLocalizations.of.tr("readerActionChapters")
            enabled: bar.controller.hasChapter
            onTapped: bar.controller.openChapters()
        }
        BarButton {
            glyph: "Aa"
            tip: AppLocalizations.of.tr("readerActionDisplay")
            enabled: bar.controller.hasChapter
            onTapped: bar.controller.openDisplaySettings()
        }
    }

    component BarButton: Rectangle {
        id: button
        property string glyph
        property string tip
        signal tapped()
        width: 44; height: 44; radius: 22
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: tap.pressed || hover.hovered ? Qt.rgba(bar.colors.text.r, bar.colors.text.g, bar.colors.text.b, 0.08) : "transparent"
        opacity: enabled ? 1 : 0.35
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Text { anchors.centerIn: parent; text: button.glyph; color: bar.colors.text; font.pixelSize: 18 }
        HoverHandler { id: hover }
        TapHandler { id: tap; enabled: button.enabled; onTapped: button.tapped() }
    }
}
