import QtQuick
import Velmora.L10n
import Velmora.Desktop

// The application's own maximise button. It reports its rectangle in physical pixels after each layout, so
// the host can hit-test it; the host's hover and press drive its look when the pointer is routed there, the
// strip's input (CaptionStripInput) when it is not.
Item {
    id: button
    property bool dark: false
    property bool inputHover: false
    property bool inputPressed: false
    width: 46
    height: 32

    readonly property color base: dark ? "white" : "black"
    readonly property bool shownHover: inputHover || DesktopWindow.captionHover
    readonly property bool shownPressed: inputPressed || DesktopWindow.captionPressed

    Accessible.role: Accessible.Button
    Accessible.name: DesktopWindow.maximized ? AppLocalizations.of.tr("windowRestore")
                                             : AppLocalizations.of.tr("windowMaximize")

    Rectangle {
        anchors.fill: parent
        color: button.shownPressed ? Qt.rgba(button.base.r, button.base.g, button.base.b, button.dark ? 0.0419 : 0.0241)
             : button.shownHover ? Qt.rgba(button.base.r, button.base.g, button.base.b, button.dark ? 0.0605 : 0.0373)
             : "transparent"
    }
    MaximizeGlyph {
        anchors.centerIn: parent
        maximized: DesktopWindow.maximized
        color: Qt.rgba(button.base.r, button.base.g, button.base.b,
                       button.shownPressed ? (button.dark ? 0.786 : 0.6063) : (button.dark ? 1.0 : 0.8956))
    }

    // One report at a time, after the frame that laid the button out.
    property bool reportScheduled: false
    function scheduleReport() {
        if (reportScheduled)
            return
        reportScheduled = true
        Qt.callLater(report)
    }
    function report() {
        reportScheduled = false
        if (!button.Window.window || button.width <= 0 || button.height <= 0)
            return
        const p = button.mapToItem(null, 0, 0)
        // The window type has no pixel ratio of its own in QML; its screen's is the one it draws at.
        DesktopWindow.reportMaximizeButton(p.x, p.y, button.width, button.height, button.Screen.devicePixelRatio)
    }
    onXChanged: scheduleReport()
    onWidthChanged: scheduleReport()
    onHeightChanged: scheduleReport()
    onShownHoverChanged: scheduleReport()
    onShownPressedChanged: scheduleReport()
    Connections {
        target: button.Window.window
        function onWidthChanged() { button.scheduleReport() }
        function onHeightChanged() { button.scheduleReport() }
    }
    Component.onCompleted: scheduleReport()
    Component.onDestruction: DesktopWindow.withdrawMaximizeButton()
}
