import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The library with nothing in it: the headline at the top, an empty book in the middle and, at the bottom, the
// first-novel quest while its reward is unclaimed, else the ways in (a web novel, or on the mixed shelf also a
// book of one's own).
Item {
    id: empty
    // The shelf shows novels and books together.
    property bool mixed: false
    // The door of the add panel to open: "novel" or "book".
    signal doorRequested(string door)

    // The first-novel quest banner, when another area registered one; it says itself whether it shows.
    readonly property bool questMode: quest.item !== null && quest.item.shown === true

    Column {
        id: top
        x: 20
        y: 4
        width: parent.width - 40
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("libraryTitle")
            font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1, text)
            color: AppColors.textMuted
        }
        Text {
            width: parent.width
            // Both pieces are the catalogue's own texts.
            textFormat: Text.StyledText
            text: AppLocalizations.of.tr("libraryBeginCollectionLine1").replace("\n", "<br>")
                  + "<i><font color=\"" + AppColors.accent + "\">" + AppLocalizations.of.tr("libraryBeginCollectionLine2") + "</font></i>"
            font.family: AppTheme.serifFamily; font.pixelSize: 30
            color: AppColors.text
        }
    }

    Column {
        x: 40
        width: parent.width - 80
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: (top.height - bottom.height) / 2
        Item {
            // an empty book with a plus badge on its bottom edge (decoration only)
            width: 96; height: 136 + 18
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.ignored: true
            Rectangle {
                width: 96; height: 136
                radius: 8
                color: "transparent"
                border.width: 1.5
                border.color: AppColors.border
                Column {
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle { width: 36; height: 2; radius: 1; color: AppColors.border; anchors.horizontalCenter: parent.horizontalCenter }
                    Rectangle { width: 28; height: 2; radius: 1; color: AppColors.border; anchors.horizontalCenter: parent.horizontalCenter }
                }
            }
            Rectangle {
                x: (96 - 36) / 2
                y: 136 - 18
                width: 36; height: 36; radius: 18
                color: AppColors.background
                border.width: 1.5
                border.color: AppColors.accent
                AppIcon { anchors.centerIn: parent; name: "add"; size: 20; color: AppColors.accent }
            }
        }
        Item { width: 1; height: 40 - 18 }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("libraryNoStoriesTitle")
            font.family: AppTheme.serifFamily; font.pixelSize: 22
            color: AppColors.text
        }
        Item { width: 1; height: 8 }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr(empty.questMode ? "libraryEmptyQuestHint"
                                         : empty.mixed ? "libraryEmptyMixedHint" : "libraryEmptyAddHint")
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
    }

    Column {
        id: bottom
        x: 20
        width: parent.width - 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        Loader {
            id: quest
            objectName: "libraryEmptyBanner"
            width: parent.width
            active: LibraryAddPanelDoors.shelfBanner.toString().length > 0
            source: LibraryAddPanelDoors.shelfBanner
            height: item && empty.questMode ? item.implicitHeight : 0
            visible: empty.questMode
            onLoaded: item.width = Qt.binding(() => width)
        }
        CtaButton {
            objectName: "libraryEmptyAdd"
            visible: !empty.questMode
            iconName: empty.mixed ? "travel_explore" : "add"
            label: AppLocalizations.of.tr(empty.mixed ? "libraryEmptyFindNovel" : "libraryAddNovel")
            onClicked: empty.doorRequested("novel")
        }
        CtaButton {
            objectName: "libraryEmptyImport"
            visible: !empty.questMode && empty.mixed
            outlined: true
            iconName: "menu_book"
            label: AppLocalizations.of.tr("libraryEmptyImportBook")
            onClicked: empty.doorRequested("book")
        }
    }

    component CtaButton: AbstractButton {
        id: cta
        property string iconName
        property string label
        property bool outlined: false
        width: parent.width
        height: Math.max(50, ctaRow.implicitHeight + 32)
        Accessible.name: label
        background: Rectangle {
            radius: 14
            color: cta.outlined ? "transparent" : AppColors.accent
            border.width: cta.outlined ? 1 : 0
            border.color: AppColors.border
        }
        // A touch ripple inside the button's rounded corners.
        Ripple {
            anchors.fill: parent
            clip: true
            clipRadius: 14
            anchor: cta
            pressed: cta.pressed
            active: cta.down
            color: cta.outlined ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1) : Qt.rgba(0.1, 0.09, 0.08, 0.14)
        }
        contentItem: Item {
            Row {
                id: ctaRow
                anchors.centerIn: parent
                spacing: 8
                AppIcon { name: cta.iconName; size: 18; color: cta.outlined ? AppColors.text : "#1A1714"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: cta.label
                    font.pixelSize: 15; font.weight: Font.DemiBold
                    color: cta.outlined ? AppColors.text : "#1A1714"
                }
            }
        }
    }
}
