import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// Page 4: what notifications would bring, on a small dark lock screen. The buttons are the screen's.
Item {
    id: root
    objectName: "notifSlide"
    readonly property bool small: height < 600
    Component {
        id: lock
        Rectangle {
            height: frame.wide ? Math.max(268, Math.min(340, root.height - 32))
                               : Math.max(268, Math.min(372, 0.56 * root.height))
            radius: 12
            clip: true
            border.width: 0.8
            border.color: "#FF24242A"
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#FF2A231B" }
                GradientStop { position: 0.55; color: "#FF141417" }
                GradientStop { position: 1.0; color: "#FF0F0F12" }
            }
            Accessible.ignored: true
            Rectangle {
                id: strip
                width: parent.width
                height: 22
                color: "#14FFFFFF"
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "21:41"
                    color: "#CCEDEAE3"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
            Column {
                anchors.top: strip.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 40
                anchors.rightMargin: 12
                anchors.topMargin: 12
                spacing: 8
                Repeater {
                    model: [
                        { title: "Ozma of Oz", body: AppLocalizations.of.tr("notifNewChapterBody1", 3), time: "21:38" },
                        { title: AppLocalizations.of.tr("notifDownloadCompleteTitle6"),
                          body: AppLocalizations.of.tr("notifDownloadCompleteBody1", "Reynard the Fox", 21), time: "21:12" },
                        { title: AppLocalizations.of.tr("notifReadingReminderTitle5"),
                          body: AppLocalizations.of.tr("notifReadingReminderBodyTitled1", "Ozma of Oz"), time: "21:00" }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        width: parent.width
                        height: 62
                        radius: 18
                        color: "#D1302E32"
                        Rectangle {
                            id: icon
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 34
                            height: 34
                            radius: 9
                            color: "#FF1A1714"
                            border.width: 0.5
                            border.color: "#66D4A574"
                            Text {
                                anchors.centerIn: parent
                                text: "V"
                                color: "#FFD4A574"
                                font.family: AppTheme.serifFamily
                                font.italic: true
                                font.weight: Font.Medium
                                font.pixelSize: 21
                            }
                        }
                        Column {
                            anchors.left: icon.right
                            anchors.leftMargin: 11
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Row {
                                width: parent.width
                                spacing: 8
                                Text {
                                    width: Math.min(implicitWidth, parent.width - time.width - 8)
                                    text: modelData.title
                                    color: "#FFEDEAE3"
                                    font.pixelSize: 13
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Text {
                                    id: time
                                    text: modelData.time
                                    color: "#80EDEAE3"
                                    font.pixelSize: 11
                                }
                            }
                            Text {
                                width: parent.width
                                text: modelData.body
                                color: "#CCEDEAE3"
                                font.pixelSize: 13
                                maximumLineCount: 2
                                wrapMode: Text.WordWrap
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: words
        Column {
            spacing: 10
            OnboardingTitle {
                width: parent.width
                centred: !frame.wide
                title: AppLocalizations.of.tr("onboardingNotifTitle")
                size: !frame.wide && root.small ? 28 : 31
            }
            SlideBody {
                width: parent.width
                horizontalAlignment: frame.wide ? Text.AlignLeft : Text.AlignHCenter
                text: AppLocalizations.of.tr("onboardingNotifSubtitle")
            }
        }
    }
    SlideFrame {
        id: frame
        anchors.fill: parent
        first: lock
        second: words
        firstFlex: 6
        secondFlex: 5
        gap: root.small ? 16 : 22
    }
}
