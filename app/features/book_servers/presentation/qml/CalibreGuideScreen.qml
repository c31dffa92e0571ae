import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookServers

// "/books/servers/calibre": how to serve a Calibre library to this app, three steps with a small drawing of
// the Calibre element each one uses. Calibre's own labels are never translated.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/books/servers/calibre"
    title: "Calibre"

    // The text of a step with the first occurrence of Calibre's label in semi-bold; plain when a translation
    // lacks the label.
    function emphasised(text, term) {
        const esc = t => ComponentRules.escaped(t)
        const at = text.indexOf(term)
        if (at < 0)
            return esc(text)
        return esc(text.slice(0, at)) + "<span style=\"font-weight:600; color:" + AppColors.text + "\">" + esc(term)
            + "</span>" + esc(text.slice(at + term.length))
    }

    component StepCard: Rectangle {
        id: card
        property string numeral
        property string text
        property string term
        default property alias drawing: drawingHolder.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 16
        color: AppColors.surface
        ColumnLayout {
            id: cardColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            RemoteStep {
                Layout.fillWidth: true
                numeral: card.numeral
                Text {
                    objectName: "stepText"
                    textFormat: Text.RichText
                    text: page.emphasised(card.text, card.term)
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.sansFamily, 14.5)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.45)
                    color: Qt.alpha(AppColors.text, 0.82)
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: drawingHolder.childrenRect.height + 24
                radius: 10
                color: AppColors.background
                Accessible.ignored: true
                Item {
                    id: drawingHolder
                    x: 12
                    y: 12
                    width: parent.width - 24
                    height: childrenRect.height
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48 + page.contentPadding
        clip: true
        ColumnLayout {
            id: column
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 14

            RemoteTitle {
                Layout.fillWidth: true
                plain: AppLocalizations.of.tr("calibreGuideTitle")
                italic: AppLocalizations.of.tr("calibreGuideTitleItalic")
                size: 30
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("calibreGuideIntro")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: AppColors.textSecondary
            }

            StepCard {
                numeral: "i"
                term: "Connect/share"
                text: AppLocalizations.of.tr("calibreGuideStep1", term)
                // The toolbar: four buttons sharing the row by weight, the third lit and labelled.
                Row {
                    id: toolbar
                    width: parent.width
                    spacing: 6
                    readonly property var weights: [10, 10, 16, 10]
                    readonly property real unit: (width - 18) / 46
                    Repeater {
                        model: 4
                        Rectangle {
                            required property int index
                            readonly property bool lit: index === 2
                            width: toolbar.unit * toolbar.weights[index]
                            height: 26
                            radius: 5
                            color: lit ? "transparent" : AppColors.surfaceRaised
                            border.width: lit ? 1.5 : 0
                            border.color: AppColors.accent
                            Text {
                                textFormat: Text.PlainText
                                visible: parent.lit
                                anchors.centerIn: parent
                                width: parent.width - 6
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: "Connect/share"
                                font: AppTheme.font(AppTheme.sansFamily, 10.5)
                                color: AppColors.accentText
                            }
                        }
                    }
                }
            }
            StepCard {
                numeral: "ii"
                term: "Start Content server"
                text: AppLocalizations.of.tr("calibreGuideStep2", term)
                // The menu: its first row lit, two blank rows under it.
                Column {
                    width: Math.min(200, parent.width)
                    spacing: 4
                    Rectangle {
                        width: parent.width
                        height: 22
                        radius: 4
                        color: AppColors.accentDim
                        Text {
                            textFormat: Text.PlainText
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Start Content server"
                            font: AppTheme.font(AppTheme.sansFamily, 10.5)
                            color: AppColors.accentText
                        }
                    }
                    Repeater {
                        model: 2
                        Rectangle { width: parent.width; height: 22; radius: 4; color: AppColors.surfaceRaised }
                    }
                }
            }
            StepCard {
                numeral: "iii"
                term: "Connect/share"
                text: AppLocalizations.of.tr("calibreGuideStep3", term)
                // The status line Calibre shows once the server runs.
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.StyledText
                    text: "Content server: <font color=\"" + AppColors.accentText + "\">192.168.1.20:8080</font>"
                    font: AppTheme.font(AppTheme.monoFamily, 12, 400, AppTheme.tracking(0.4, text))
                    color: AppColors.textSecondary
                }
            }

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("calibreGuideFootnote")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                color: AppColors.textSecondary
            }
            RemotePrimaryButton {
                objectName: "guideDoneButton"
                Layout.fillWidth: true
                label: AppLocalizations.of.tr("calibreGuideDone")
                onClicked: Navigation.back()
            }
        }
    }
}
