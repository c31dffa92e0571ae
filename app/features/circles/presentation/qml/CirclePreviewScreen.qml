import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Circles
import Velmora.Lamps

// "/circles/join/:code" and "/circles/c/:id/preview": a circle seen from outside, by invite code or by id,
// with the one action that fits the reader's standing. An invite link only opens this page: joining always
// waits for the reader's press.
LampsNightScaffold {
    id: page
    property var args
    // The globe of the circle's faces, bound as it is made: it starts over the home, and a reloaded preview
    // (after a join or a cancel) moves its lamps too.
    property Component globe: Component {
        LampGlobeView {
            lamps: (page.view.faces || []).filter(f => f.country !== "").map(f => ({ label: f.nickname, country: f.country, lit: f.lit }))
            home: page.view.globeHome || ""
        }
    }
    title: AppLocalizations.of.tr("circlesEntryTitle")
    readonly property var view: preview.view

    CirclePreviewModel {
        id: preview
        code: page.args && page.args.code !== undefined ? page.args.code : ""
        circleId: page.args && page.args.circleId !== undefined ? page.args.circleId : ""
        onOpenCircle: id => { Navigation.back(); Navigation.push("/circles/c/" + encodeURIComponent(id)) }
    }

    actions: [
        HeaderIconButton {
            colors: LampsNight
            objectName: "previewReport"
            visible: preview.loaded
            icon: "flag"
            tooltip: AppLocalizations.of.tr("circlesReportCircle")
            onTapped: Sheets.showAdaptiveSheet(page, reportSheet, { colors: LampsNight, isScrollControlled: true, backgroundColor: LampsNight.background })
        }
    ]

    Item {
        anchors.fill: parent
        Text {
            textFormat: Text.PlainText
            objectName: "previewError"
            anchors.centerIn: parent
            visible: preview.failed
            text: AppLocalizations.of.tr("circlesErrorLoad")
            color: LampsNight.textSecondary
        }
        AccentSpinner { objectName: "circleLoading"; anchors.centerIn: parent; visible: !preview.loaded && !preview.failed; width: 22; height: 22; strokeWidth: 2; color: LampsNight.accent }

        Flickable {
            id: flick
            objectName: "previewBody"
            anchors.fill: parent
            visible: preview.loaded
            contentHeight: body.height + 48
            clip: true
            Column {
                id: body
                x: 20
                y: 8
                width: flick.width - 40
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    visible: preview.byCode
                    bottomPadding: 8
                    text: AppLocalizations.of.tr("circlesInvitedBy")
                    font { family: AppTheme.sansFamily; pixelSize: 13 }
                    color: LampsNight.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    text: (page.view.modeLabel || "").toUpperCase()
                    bottomPadding: 6
                    font { family: AppTheme.sansFamily; pixelSize: 11; letterSpacing: AppTheme.tracking(1.4, text) }
                    color: LampsNight.textMuted
                }
                Text {
                    objectName: "previewName"
                    width: parent.width
                    text: page.view.name || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.1)
                    font { family: AppTheme.serifFamily; pixelSize: 34 }
                    color: LampsNight.text
                }
                Text {
                    width: parent.width
                    visible: (page.view.about || "") !== ""
                    topPadding: 10
                    text: page.view.about || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.55)
                    font { family: AppTheme.sansFamily; pixelSize: 14 }
                    color: LampsNight.textSecondary
                }
                Text {
                    width: parent.width
                    topPadding: 10
                    text: page.view.facts || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: AppTheme.font(AppTheme.sansFamily, 12.5)
                    color: LampsNight.textSecondary
                }
                Loader {
                    objectName: "previewGlobeSlot"
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: page.globe !== null && page.view.globeWanted === true
                    sourceComponent: page.globe
                    width: active ? 260 : 0
                    height: active ? 278 : 0
                    onLoaded: if (item.eink !== undefined) item.eink = Qt.binding(() => LampsNight.eink)
                    Accessible.ignored: true
                }
                // Runs of 52-wide cells, 6 apart in a run and 8 between runs.
                Grid {
                    objectName: "previewFaces"
                    visible: !(page.globe !== null && page.view.globeWanted === true) && (page.view.faces || []).length > 0
                    width: parent.width
                    topPadding: 22
                    columnSpacing: 6
                    rowSpacing: 8
                    columns: Math.max(1, Math.floor((width + columnSpacing) / (52 + columnSpacing)))
                    Repeater {
                        model: page.view.faces || []
                        delegate: Column {
                            required property var modelData
                            objectName: "previewFace"
                            width: 52
                            MiniLamp { night: true; anchors.horizontalCenter: parent.horizontalCenter; size: 40; lit: modelData.lit }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.nickname
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font { family: AppTheme.sansFamily; pixelSize: 11 }
                                color: modelData.lit ? LampsNight.text : LampsNight.textSecondary
                            }
                        }
                    }
                }
                Item { width: 1; height: 20 }
                Rectangle {
                    objectName: "previewTonight"
                    width: parent.width
                    height: tonight.height + 32
                    radius: 18
                    color: LampsNight.surface
                    border.color: LampsNight.hairline
                    Column {
                        id: tonight
                        x: 16; y: 16
                        width: parent.width - 32
                        spacing: 6
                        Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesTonight").toUpperCase(); font { family: AppTheme.sansFamily; pixelSize: 11; letterSpacing: AppTheme.tracking(1.4, text) } color: LampsNight.textSecondary }
                        Text { textFormat: Text.PlainText; text: page.view.lampsLit || ""; font { family: AppTheme.serifFamily; pixelSize: 24 } color: LampsNight.text }
                        Text {
                            width: parent.width
                            visible: (page.view.nightstand || "") !== ""
                            topPadding: 4
                            text: page.view.nightstand || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.5)
                            font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 }
                            color: LampsNight.textSecondary
                        }
                    }
                }
                Item { width: 1; height: 18 }

                CircleNotice {
                    objectName: "previewSignIn"
                    visible: !preview.signedIn
                    width: parent.width
                    text: AppLocalizations.of.tr("circlesSignIn")
                    buttonLabel: AppLocalizations.of.tr("circlesSignInButton")
                    onPressed: Navigation.push("/account")
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "previewBanned"
                    visible: preview.signedIn && page.view.status === "banned"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: AppLocalizations.of.tr("circlesBanned")
                    color: LampsNight.textSecondary
                }
                CirclePillButton {
                    objectName: "previewOpen"
                    visible: preview.signedIn && page.view.status === "member"
                    width: parent.width
                    minHeight: 52
                    text: AppLocalizations.of.tr("circlesOpen")
                    onClicked: preview.openCircle(page.view.id)
                }
                Column {
                    objectName: "previewRequested"
                    visible: preview.signedIn && page.view.status === "requested"
                    width: parent.width
                    spacing: 12
                    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; lineHeightMode: Text.FixedHeight; lineHeight: AppTheme.lineStep(font, 1.45); text: AppLocalizations.of.tr("circlesRequested"); font: AppTheme.font(AppTheme.sansFamily, 13.5); color: LampsNight.text }
                    CirclePillButton {
                        objectName: "previewCancel"
                        width: parent.width
                        minHeight: 50
                        outlined: true
                        enabled: !preview.busy
                        text: AppLocalizations.of.tr("circlesCancelRequest")
                        onClicked: preview.cancel()
                    }
                }
                Column {
                    objectName: "previewJoinForm"
                    visible: preview.signedIn && page.view.status === "none"
                    width: parent.width
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        visible: note.visible
                        text: AppLocalizations.of.tr("circlesAskNote")
                        font { family: AppTheme.sansFamily; pixelSize: 12 }
                        color: LampsNight.textSecondary
                    }
                    LampTextArea {
                        id: note
                        objectName: "previewNote"
                        counterName: "previewNoteCount"
                        visible: page.view.showNote === true
                        width: parent.width
                        minLines: 1
                        maxLines: 2
                        maxLength: 140
                        textColor: LampsNight.text
                        fieldBackground: Rectangle { radius: 12; color: LampsNight.surface; border.color: LampsNight.hairline }
                    }
                    CirclePillButton {
                        objectName: "previewJoin"
                        width: parent.width
                        minHeight: 52
                        enabled: !preview.busy
                        text: page.view.primaryLabel || ""
                        onClicked: preview.join(note.visible ? note.text : "")
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: (page.view.inCount || "") !== ""
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: page.view.inCount || ""
                        font { family: AppTheme.sansFamily; pixelSize: 12 }
                        color: LampsNight.textSecondary
                    }
                }
                Item { width: 1; height: 18 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    text: AppLocalizations.of.tr("circlesPrivacyJoin")
                    font { family: AppTheme.sansFamily; pixelSize: 12 }
                    color: LampsNight.textSecondary
                }
            }
        }
    }

    Component {
        id: reportSheet
        ReportSheetContent { colors: LampsNight; targetType: "circle"; targetId: page.view.id || "" }
    }
}
