import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Circles
import Velmora.Lamps

// "/circles/c/:id": one circle as its members see it tonight: the lamps (the globe slot), the count of lit
// lamps and sparks left, the about text, the requests banner for owners and mods, filters past 12 members and
// the members' rows. A row opens the member sheet; the bar refreshes and opens the circle menu.
LampsNightScaffold {
    id: page
    property var args
    // The globe of the circle's lamps (the lamps area's globe). The loaded item gets `lamps` (label, country,
    // lit), `home` (a country code) and `eink` when it has them.
    // The members' lamps, bound as the globe is made: the view starts over the user's country only when the
    // home is there before the globe starts.
    property Component globe: Component { LampGlobeView { lamps: model.globeLamps; home: model.globeHome } }
    title: model.title

    CircleScreenModel {
        id: model
        circleId: page.args && page.args.circleId !== undefined ? page.args.circleId : ""
        onLeaveFinished: Navigation.back()
    }

    function openMenu() {
        Sheets.showAdaptiveSheet(page, menuSheet, { isScrollControlled: true })
    }
    function openRequests() {
        const sheet = Sheets.showAdaptiveSheet(page, requestsSheet, {
            isScrollControlled: true,
            dragSizes: { initial: 0.6, min: 0.35, max: 0.92 }
        })
        sheet.finished.connect(() => { model.refresh(); Circles.invalidateMyCircles() })
    }
    // The circle reloads when the edit page it opened closes, saved or not.
    property string returnTo: ""
    Connections {
        target: Navigation
        function onCurrentLocationChanged() {
            if (page.returnTo !== "" && Navigation.currentLocation === page.returnTo) {
                page.returnTo = ""
                model.refresh()
            }
        }
    }
    property string memberUserId: ""
    property string reportLineId: ""
    function openMember(userId) {
        memberUserId = userId
        Sheets.showAdaptiveSheet(page, memberSheet, { colors: LampsNight, isScrollControlled: true })
    }
    function carryOutMenu(key) {
        switch (key) {
        case "invite": model.share(); break
        case "showBook": model.toggleShowTitle(); break
        case "requests": openRequests(); break
        case "edit":
            page.returnTo = Navigation.currentLocation
            Navigation.push("/circles/c/" + encodeURIComponent(model.circleId) + "/edit")
            break
        case "link": model.rotateInvite(); break
        case "report": Sheets.showAdaptiveSheet(page, circleReport, { isScrollControlled: true, backgroundColor: AppColors.background }); break
        case "leave": leaveDialog.open(); break
        }
    }

    actions: [
        HeaderIconButton {
            colors: LampsNight
            objectName: "circleRefresh"
            icon: "refresh"
            tooltip: AppLocalizations.of.tr("commonRefresh")
            onTapped: model.refresh()
        },
        HeaderIconButton {
            colors: LampsNight
            objectName: "circleMenuButton"
            visible: model.loaded
            icon: "more_horiz"
            tooltip: AppLocalizations.of.tr("commonShowMenu")
            onTapped: page.openMenu()
        }
    ]

    Item {
        anchors.fill: parent

        AccentSpinner {
            objectName: "circleLoading"
            anchors.centerIn: parent
            visible: !model.loaded && !model.failed
            width: 22; height: 22
            strokeWidth: 2
            color: LampsNight.accent
        }
        Column {
            anchors.centerIn: parent
            visible: model.failed
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "circleLoadError"
                text: AppLocalizations.of.tr("circlesErrorLoad")
                color: LampsNight.textSecondary
                font { family: AppTheme.sansFamily; pixelSize: 14 }
            }
            Button {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "circleRetry"
                flat: true
                text: AppLocalizations.of.tr("commonRetry")
                font.capitalization: Font.MixedCase
                onClicked: model.refresh()
            }
        }

        Flickable {
            id: flick
            objectName: "circleList"
            anchors.fill: parent
            visible: model.loaded
            contentHeight: content.height + 40
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                x: 16 + page.contentPadding
                width: flick.width - 2 * x
                spacing: 0

                Loader {
                    id: globeSlot
                    objectName: "circleGlobeSlot"
                    anchors.horizontalCenter: parent.horizontalCenter
                    readonly property real side: Math.min(page.width - 120, 260)
                    active: page.globe !== null && model.globeLamps.length > 0
                    sourceComponent: page.globe
                    width: active ? side : 0
                    height: active ? side : 8
                    onLoaded: if (item.eink !== undefined) item.eink = Qt.binding(() => LampsNight.eink)
                    Accessible.ignored: true
                }

                Item {
                    width: parent.width
                    height: Math.max(headerText.height, sparks.height) + 6
                    Text {
                        textFormat: Text.PlainText
                        id: headerText
                        objectName: "circleHeader"
                        anchors { left: parent.left; right: sparks.left; rightMargin: 8; bottom: parent.bottom }
                        text: model.header
                        wrapMode: Text.Wrap
                        font { family: AppTheme.serifFamily; pixelSize: 24 }
                        color: LampsNight.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: sparks
                        objectName: "circleSparks"
                        anchors { right: parent.right; baseline: headerText.baseline }
                        text: model.sparksText
                        font { family: AppTheme.sansFamily; pixelSize: 12 }
                        color: LampsNight.textMuted
                    }
                }
                Text {
                    width: parent.width
                    visible: model.about !== ""
                    topPadding: 6
                    text: model.about
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font { family: AppTheme.sansFamily; pixelSize: 13 }
                    color: LampsNight.textSecondary
                }
                Item { width: 1; height: 10 }
                Rectangle {
                    objectName: "circleRequestsBanner"
                    visible: model.requestsBanner
                    width: parent.width
                    height: visible ? 44 : 0
                    radius: 12
                    color: Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.08)
                    border.color: Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.3)
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                        text: model.requestsText
                        font { family: AppTheme.sansFamily; pixelSize: 14 }
                        color: LampsNight.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                        text: AppLocalizations.of.tr("circlesReview") + " ›"
                        font { family: AppTheme.sansFamily; pixelSize: 14; weight: Font.Medium }
                        color: LampsNight.accent
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.openRequests() }
                }
                Flickable {
                    objectName: "circleFilters"
                    visible: model.showFilters
                    width: parent.width
                    height: visible ? 48 : 0
                    contentWidth: chips.width
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    Row {
                        id: chips
                        spacing: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: model.filterLabels
                            delegate: Rectangle {
                                required property int index
                                required property string modelData
                                readonly property bool chosen: model.filter === index
                                objectName: "circleFilter" + index
                                height: 32
                                width: chipText.implicitWidth + 24
                                radius: 16
                                color: chosen ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.16) : "transparent"
                                border.color: chosen ? LampsNight.accent : LampsNight.hairline
                                Text {
                                    textFormat: Text.PlainText
                                    id: chipText
                                    anchors.centerIn: parent
                                    text: parent.modelData
                                    font { family: AppTheme.sansFamily; pixelSize: 13 }
                                    color: parent.chosen ? LampsNight.accent : LampsNight.textSecondary
                                }
                                MouseArea { anchors.fill: parent; onClicked: model.filter = parent.index }
                            }
                        }
                    }
                }
                Item { width: 1; height: 8 }
                Repeater {
                    objectName: "circleRows"
                    model: model.rows
                    delegate: CircleMemberRow {
                        required property var modelData
                        width: content.width
                        row: modelData
                        busy: model.busy
                        onSpark: model.spark(modelData.userId)
                        onOpen: page.openMember(modelData.userId)
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    topPadding: 24
                    text: AppLocalizations.of.tr("circlesPrivacyJoin")
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font { family: AppTheme.sansFamily; pixelSize: 12 }
                    color: LampsNight.textMuted
                }
            }
        }
    }

    // Pulled down at the top, the circle is fetched again; the indicator stays until it has arrived or failed.
    PullActions {
        id: pull
        objectName: "circlePull"
        anchors.fill: parent
        flickable: flick
        refreshEnabled: model.loaded
        refreshes: model
    }

    Dialog {
        id: leaveDialog
        objectName: "circleLeaveDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(400, page.width - 48)
        // Shown over the night screen, not inside it: its controls take the night look themselves.
        Material.theme: LampsNight.materialTheme
        Material.accent: LampsNight.accent
        Material.background: LampsNight.surface
        Material.foreground: LampsNight.text
        header: Label {
            objectName: "circleLeaveTitle"
            padding: 24
            bottomPadding: 0
            text: model.menu.leaveConfirm !== undefined ? model.menu.leaveConfirm : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font { family: AppTheme.sansFamily; pixelSize: 18; weight: Font.Medium }
            color: LampsNight.text
        }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("circlesLeaveBody")
            color: LampsNight.textSecondary
        }
        footer: DialogButtonBox {
            Button { flat: true; text: AppLocalizations.of.tr("commonCancel"); font.capitalization: Font.MixedCase; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            AccentButton {
                objectName: "circleLeaveConfirm"
                text: AppLocalizations.of.tr("circlesLeave")
                font.capitalization: Font.MixedCase
                highlighted: true
                Material.accent: "#C97B6B"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: model.leave()
    }

    Component {
        id: menuSheet
        CircleMenuSheet {
            menu: model.menu
            onChosen: key => page.carryOutMenu(key)
        }
    }
    Component {
        id: requestsSheet
        CircleRequestsSheet { circleId: model.circleId }
    }
    Component {
        id: memberSheet
        CircleMemberSheet {
            screenModel: model
            userId: page.memberUserId
            onBlockRequested: (userId, nickname) => { blockDialog.userId = userId; blockDialog.nickname = nickname; blockDialog.open() }
            onReportRequested: lineId => {
                page.reportLineId = lineId
                const sheet = Sheets.showAdaptiveSheet(page, lineReport, { colors: LampsNight, isScrollControlled: true, backgroundColor: LampsNight.background })
                // Reported or not, the line is hidden here once the report sheet closes.
                sheet.finished.connect(() => model.memberAction(page.memberUserId, "report"))
            }
        }
    }
    Component {
        id: circleReport
        ReportSheetContent { targetType: "circle"; targetId: model.circleId }
    }
    Component {
        id: lineReport
        ReportSheetContent { colors: LampsNight; targetType: "lamp_line"; targetId: page.reportLineId }
    }
    BlockAuthorDialog {
        id: blockDialog
        colors: LampsNight
        // Blocking hides the reader from this screen through the blocklist; the screen reloads either way.
        onClosed: model.refresh()
    }
}
