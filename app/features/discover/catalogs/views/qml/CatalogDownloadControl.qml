import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// A row's download control: a check mark once the item is on the shelf, else a download button, else (while its
// download runs) a ring with a stop square that cancels. One accessibility node with the matching label.
Item {
    id: control
    property string title
    property bool inLibrary: false
    // -1: no download running.
    property real progress: -1
    signal addRequested()
    signal cancelRequested()
    readonly property bool running: progress >= 0
    implicitWidth: 44
    implicitHeight: 44

    AppIcon {
        visible: control.inLibrary
        anchors.centerIn: parent
        name: "check"
        size: 22
        color: AppColors.accent
    }
    Rectangle {
        visible: !control.inLibrary && !control.running
        anchors.centerIn: parent
        width: 32
        height: 32
        radius: 16
        color: AppColors.surface
        border.width: 0.5
        border.color: AppColors.hairline
        AppIcon { anchors.centerIn: parent; name: "arrow_downward"; size: 18; color: AppColors.text }
    }
    Item {
        visible: !control.inLibrary && control.running
        anchors.centerIn: parent
        width: 26
        height: 26
        // Filled to the progress; at 0 a quarter arc turns until the first progress arrives.
        ProgressRing {
            anchors.fill: parent
            value: control.progress > 0 ? control.progress : 0.25
            strokeWidth: 2
            trackColor: AppColors.hairline
            progressColor: AppColors.accent
            RotationAnimation on rotation {
                running: control.running && control.progress <= 0
                Motion.answering: true
                Motion.governed: true
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 1000
            }
        }
        Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 1.5; color: AppColors.text }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !control.inLibrary
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.running ? control.cancelRequested() : control.addRequested()
    }
    Accessible.role: control.inLibrary ? Accessible.StaticText : Accessible.Button
    Accessible.name: control.inLibrary ? AppLocalizations.of.tr("catalogInLibrary")
                   : control.running ? AppLocalizations.of.tr("catalogCancelDownload", control.title)
                                     : AppLocalizations.of.tr("catalogDownload", control.title)
    Accessible.onPressAction: if (!control.inLibrary) control.running ? control.cancelRequested() : control.addRequested()
}
