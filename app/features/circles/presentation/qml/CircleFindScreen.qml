import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// "/circles/find": Find (the public circles, searched 500 ms after the last key, optionally in the reader's
// language) and Start (the circle form, or why not).
LampsNightScaffold {
    id: page
    property var args
    title: AppLocalizations.of.tr("circlesEntryTitle")

    CircleFindModel {
        id: find
        start: page.args && page.args.start === true
        onOpenCircle: id => Navigation.push("/circles/c/" + encodeURIComponent(id))
        onOpenPreview: id => Navigation.push("/circles/c/" + encodeURIComponent(id) + "/preview")
    }

    Item {
        anchors.fill: parent
        Rectangle {
            id: tabs
            objectName: "findTabs"
            x: 16; y: 8
            width: parent.width - 32
            height: 46
            radius: 23
            color: LampsNight.surface
            border.color: LampsNight.hairline
            Row {
                anchors { fill: parent; margins: 4 }
                Repeater {
                    model: [{ key: "circlesTabFind", start: false }, { key: "circlesTabStart", start: true }]
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool chosen: find.start === modelData.start
                        objectName: modelData.start ? "tabStart" : "tabFind"
                        width: (tabs.width - 8) / 2
                        height: 38
                        radius: 19
                        color: chosen ? LampsNight.text : "transparent"
                        Behavior on color { ColorAnimation { duration: 180 } }
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: AppLocalizations.of.tr(parent.modelData.key)
                            font { family: AppTheme.sansFamily; pixelSize: 14; weight: parent.chosen ? Font.DemiBold : Font.Normal }
                            color: parent.chosen ? LampsNight.background : LampsNight.textSecondary
                        }
                        MouseArea { anchors.fill: parent; onClicked: find.start = parent.modelData.start }
                        Accessible.role: Accessible.PageTab
                        Accessible.selected: chosen
                    }
                }
            }
        }

        Flickable {
            id: findList
            objectName: "findList"
            visible: !find.start
            anchors { fill: parent; topMargin: tabs.y + tabs.height + 12 }
            contentHeight: findColumn.height + 40
            clip: true
            Column {
                id: findColumn
                x: 16
                width: findList.width - 32
                spacing: 8
                TextField {
                    id: searchField
                    objectName: "findSearch"
                    width: parent.width
                    placeholderText: AppLocalizations.of.tr("circlesSearch")
                    placeholderTextColor: LampsNight.textMuted
                    color: LampsNight.text
                    leftPadding: 40
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    background: Rectangle { radius: 23; color: LampsNight.surface; border.color: searchField.activeFocus ? LampsNight.border : LampsNight.hairline }
                    onTextEdited: find.setSearchText(text)
                    AppIcon { name: "search"; size: 18; color: LampsNight.textMuted; anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter } }
                }
                Rectangle {
                    objectName: "findMyLanguage"
                    height: 32
                    width: langText.implicitWidth + 24
                    radius: 16
                    color: find.myLanguage ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.16) : "transparent"
                    border.color: find.myLanguage ? LampsNight.accent : LampsNight.hairline
                    Text { textFormat: Text.PlainText; id: langText; anchors.centerIn: parent; text: AppLocalizations.of.tr("circlesMyLanguage"); color: find.myLanguage ? LampsNight.accent : LampsNight.textSecondary }
                    MouseArea { anchors.fill: parent; onClicked: find.myLanguage = !find.myLanguage }
                }
                Item {
                    visible: !find.loaded
                    width: parent.width
                    height: 102
                    AccentSpinner {
                        objectName: "findLoading"
                        anchors.centerIn: parent
                        width: 22; height: 22; strokeWidth: 2; color: LampsNight.accent
                        running: !find.failed
                    }
                }
                CircleNotice {
                    objectName: "findEmpty"
                    visible: find.loaded && find.results.length === 0
                    width: parent.width
                    text: AppLocalizations.of.tr("circlesDiscoverEmpty")
                }
                Repeater {
                    objectName: "findRows"
                    model: find.results
                    delegate: Item {
                        required property var modelData
                        objectName: "findRow_" + modelData.id
                        width: findColumn.width
                        height: rowInfo.height + 28
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Navigation.push("/circles/c/" + encodeURIComponent(modelData.id) + (modelData.mine ? "" : "/preview"))
                        }
                        Column {
                            id: rowInfo
                            x: 4; y: 14
                            width: parent.width - 8 - rowEnd.width - 12
                            spacing: 3
                            Text { width: parent.width; text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; font { family: AppTheme.sansFamily; pixelSize: 15; weight: Font.Medium } color: LampsNight.text }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                textFormat: Text.StyledText
                                text: modelData.badge + " · <font color='" + LampsNight.accent + "'>" + modelData.litOf + "</font>"
                                font { family: AppTheme.sansFamily; pixelSize: 12 }
                                color: LampsNight.textSecondary
                            }
                            Text { width: parent.width; visible: modelData.about !== ""; text: modelData.about; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 12.5); color: LampsNight.textMuted }
                        }
                        Item {
                            id: rowEnd
                            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                            width: modelData.mine ? 20 : find.signedIn ? joinButton.implicitWidth : 0
                            height: 36
                            AppIcon { visible: modelData.mine; anchors.centerIn: parent; name: "chevron_right"; size: 20; color: LampsNight.textMuted }
                            CirclePillButton {
                                id: joinButton
                                objectName: "findJoin_" + modelData.id
                                visible: !modelData.mine && find.signedIn
                                anchors.right: parent.right
                                text: modelData.joinLabel
                                enabled: !modelData.joining
                                onClicked: find.join(modelData.id)
                            }
                        }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: LampsNight.hairline }
                    }
                }
            }
        }

        Item {
            objectName: "startTab"
            visible: find.start
            anchors { fill: parent; topMargin: tabs.y + tabs.height }
            CircleNotice {
                objectName: "startSignIn"
                visible: find.startState === "signIn"
                width: parent.width
                text: AppLocalizations.of.tr("circlesSignIn")
                buttonLabel: AppLocalizations.of.tr("circlesSignInButton")
                onPressed: Navigation.push("/account")
            }
            CircleNotice {
                objectName: "startTooMany"
                visible: find.startState === "tooMany"
                width: parent.width
                text: find.tooManyText
            }
            Loader {
                anchors.fill: parent
                active: find.start && find.startState === "form"
                sourceComponent: CircleForm {
                    objectName: "circleForm"
                    padding: 16
                    topPadding: 4
                    bottomPadding: 40 + page.contentPadding
                    onSaved: id => { Navigation.back(); Navigation.push("/circles/c/" + encodeURIComponent(id)) }
                }
            }
        }
    }
}
