import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The bar across the top of the shelf: its title, the capsule of a one-kind shelf (a tap shows everything
// again), the search toggle, the notification bell and, while nothing is selected, the add button.
Rectangle {
    id: bar
    objectName: "libraryToolbar"
    property string title
    // "" for none.
    property string capsule
    property bool searchActive: false
    property bool offerAdd: true
    property string addLabel: AppLocalizations.of.tr("libraryAddToLibrary")
    // The reading lamp is the library tab's: the books tab's own toolbar goes without it.
    property bool offerLamp: false
    // The reading-lamp button belongs to its own area; it fills this slot when it exists.
    property alias lampSlot: lampHolder.data
    // The add button, for a shelf that gives it a tooltip of its own.
    readonly property alias addButton: addButton
    signal capsuleTapped()
    signal searchToggled()
    signal addTapped(Item anchor)

    height: 52
    color: AppColors.background
    Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 1; color: AppColors.hairline }

    Row {
        x: 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: bar.title
            font.family: AppTheme.serifFamily; font.pixelSize: 22; font.weight: Font.Medium
            color: AppColors.text
        }
        GlassSurface {
            objectName: "libraryToolbarCapsule"
            visible: bar.capsule.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: capsuleRow.implicitWidth + 28
            height: 36
            radius: 18
            Row {
                id: capsuleRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.capsule.toUpperCase()
                    font.family: AppTheme.monoFamily; font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(0.8, text)
                    color: AppColors.accentText
                }
                AppIcon { name: "close"; size: 15; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
            }
            TapHandler { onTapped: bar.capsuleTapped() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            Accessible.role: Accessible.Button
            Accessible.name: bar.capsule
            Accessible.description: AppLocalizations.of.tr("libraryShelfKindShowAll")
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Item {
            id: lampHolder
            width: childrenRect.width
            height: 44
            anchors.verticalCenter: parent.verticalCenter
            // The lamps' header button, from the lamps' own module when the application has it.
            Loader {
                objectName: "libraryToolbarLamp"
                active: bar.offerLamp
                anchors.verticalCenter: parent.verticalCenter
                readonly property url button: "qrc:/qt/qml/Velmora/LampScreens/LampHeaderButton.qml"
                source: ComponentRules.resourceExists(button) ? button : ""
            }
        }
        HeaderIconButton {
            objectName: "libraryToolbarSearch"
            anchors.verticalCenter: parent.verticalCenter
            icon: bar.searchActive ? "search_off" : "search"
            tooltip: AppLocalizations.of.tr("navSearch")
            onTapped: bar.searchToggled()
        }
        NotificationBell {
            objectName: "libraryToolbarBell"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: AppLocalizations.of.tr("settingsNotificationsTitle")
        }
        // The add button stands 8 after the bell: the row's gap of 4 and 4 more inside this holder.
        Item {
            visible: bar.offerAdd
            width: addButton.width + 4
            height: addButton.height
            anchors.verticalCenter: parent.verticalCenter
            AbstractButton {
                id: addButton
                objectName: "libraryToolbarAdd"
                x: 4
                height: 34
                width: addRow.implicitWidth + 28
                onClicked: bar.addTapped(addButton)
                background: Rectangle { radius: 8; color: AppColors.accent }
                contentItem: Item {
                    Row {
                        id: addRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { name: "add"; size: 18; color: "#1A1714"; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: bar.addLabel
                            font.pixelSize: 13; font.weight: Font.Medium
                            color: "#1A1714"
                        }
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
