import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Settings.Admin

// "/settings/dev/recipes": the client-recipe debug page. The recipe-first override, the manifest in memory,
// the recipes kept since they were fetched and the last recipe run.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/settings/dev/recipes"
    title: AppLocalizations.of.tr("byoRecipeDebugTitle")

    RecipeDebugModel { id: debug }

    // The model reads the services when it is made; read them again whenever the page comes back into view.
    onVisibleChanged: if (visible) debug.reload()

    component SectionHeader: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        topPadding: 10
        elide: Text.ElideRight
        color: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.letterSpacing: AppTheme.tracking(0.6, text)
        font.capitalization: Font.AllUppercase
    }

    component Line: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }

    component Mono: TextEdit {
        textFormat: TextEdit.PlainText
        width: parent ? parent.width : 0
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        color: AppColors.text
        font.family: AppTheme.monoFamily
        font.pixelSize: 12
    }

    component Card: Rectangle {
        default property alias content: inner.data
        width: parent ? parent.width : 0
        height: inner.height + 24
        radius: 12
        color: AppColors.surface
        border.color: AppColors.hairline
        border.width: 1
        Column {
            id: inner
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 6
        }
    }

    Flickable {
        id: flick
        objectName: "recipeDebugFlick"
        anchors.fill: parent
        clip: true
        contentHeight: column.height + 40
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 20
            y: 16
            width: flick.width - 40
            spacing: 10

            SectionHeader { text: AppLocalizations.of.tr("byoRecipeDebugRecipeFirstHeader") }
            Card {
                Text {
                    textFormat: Text.PlainText
                    objectName: "recipeFirstState"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr(debug.recipeFirst ? "byoRecipeDebugRecipeFirstOn" : "byoRecipeDebugRecipeFirstOff")
                    color: AppColors.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }
                Line {
                    text: AppLocalizations.of.tr(debug.overrideMode === "remote" ? "byoRecipeDebugFromRemote" : "byoRecipeDebugFromOverride")
                }
                Item { width: 1; height: 4 }
                Row {
                    id: choices
                    objectName: "overrideChoices"
                    width: parent.width
                    spacing: 8
                    readonly property var modes: [
                        { mode: "remote", key: "byoRecipeDebugChoiceRemote" },
                        { mode: "on", key: "byoRecipeDebugChoiceOn" },
                        { mode: "off", key: "byoRecipeDebugChoiceOff" }
                    ]
                    Repeater {
                        model: choices.modes
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool selected: debug.overrideMode === modelData.mode
                            objectName: "override_" + modelData.mode
                            width: (choices.width - 2 * choices.spacing) / 3
                            height: 38
                            radius: 19
                            color: selected ? AppColors.accent : "transparent"
                            border.color: selected ? AppColors.accent : AppColors.border
                            border.width: 1
                            Accessible.role: Accessible.RadioButton
                            Accessible.checked: selected
                            Accessible.name: label.text
                            Text {
                                textFormat: Text.PlainText
                                id: label
                                anchors.fill: parent
                                anchors.leftMargin: 6
                                anchors.rightMargin: 6
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                text: AppLocalizations.of.tr(parent.modelData.key)
                                color: parent.selected ? AppColors.onAccent : AppColors.text
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: debug.setOverrideMode(parent.modelData.mode)
                            }
                        }
                    }
                }
            }

            SectionHeader { text: AppLocalizations.of.tr("byoRecipeDebugManifestHeader") }
            Card {
                Mono { objectName: "manifestUrl"; text: debug.manifestUrl }
                Line {
                    objectName: "manifestState"
                    text: debug.fetching ? AppLocalizations.of.tr("byoRecipeDebugManifestFetching")
                        : debug.fetchedAt !== "" ? AppLocalizations.of.tr("byoRecipeDebugManifestFetchedAt", debug.fetchedAt)
                        : AppLocalizations.of.tr("byoRecipeDebugManifestNotFetched")
                }
                Line {
                    objectName: "manifestError"
                    visible: debug.fetchError !== ""
                    text: AppLocalizations.of.tr("byoRecipeDebugManifestFailed", debug.fetchError)
                    color: AppColors.error
                }
                Line {
                    visible: debug.manifestLoaded
                    text: AppLocalizations.of.tr("byoRecipeDebugSchema", debug.schemaMax, debug.schemaSupported)
                    color: debug.schemaMax < debug.schemaSupported ? AppColors.error : AppColors.textSecondary
                }
                Line {
                    visible: debug.manifestLoaded
                    text: AppLocalizations.of.tr(debug.defaultsMatch ? "byoRecipeDebugDefaultsMatch" : "byoRecipeDebugDefaultsDiffer")
                    color: debug.defaultsMatch ? AppColors.textSecondary : AppColors.error
                }
                Line {
                    visible: debug.manifestLoaded
                    text: AppLocalizations.of.tr("byoRecipeDebugMinChars", debug.minChars)
                }
                Item { width: 1; height: 4 }
                FilledButton {
                    objectName: "fetchManifest"
                    text: AppLocalizations.of.tr("byoRecipeDebugManifestFetchNow")
                    outlined: true
                    busy: debug.fetching
                    enabled: !debug.fetching
                    onClicked: debug.refreshManifest()
                }
            }

            SectionHeader {
                visible: debug.manifestLoaded
                text: AppLocalizations.of.tr("byoRecipeDebugHostsHeader", debug.hosts.length)
            }
            Card {
                visible: debug.manifestLoaded
                Line {
                    visible: debug.hosts.length === 0
                    text: AppLocalizations.of.tr("byoRecipeDebugNoHosts")
                }
                Repeater {
                    objectName: "hostRows"
                    model: debug.hosts
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: parent.width
                        spacing: 2
                        Rectangle {
                            visible: index > 0
                            width: parent.width
                            height: 1
                            color: AppColors.hairline
                        }
                        Item {
                            width: parent.width
                            height: hostName.height
                            Text {
                                textFormat: Text.PlainText
                                id: hostName
                                anchors.left: parent.left
                                anchors.right: cachedBadge.visible ? cachedBadge.left : parent.right
                                anchors.rightMargin: 8
                                topPadding: index > 0 ? 6 : 0
                                elide: Text.ElideRight
                                text: modelData.host
                                color: AppColors.text
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: cachedBadge
                                anchors.right: parent.right
                                anchors.bottom: hostName.bottom
                                visible: modelData.cached
                                text: AppLocalizations.of.tr("byoRecipeDebugCachedBadge")
                                color: AppColors.accentText
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 12
                            }
                        }
                        Line {
                            text: AppLocalizations.of.tr("byoRecipeDebugVersionLine", modelData.version,
                                                         modelData.fetch + (modelData.waitFor !== "" ? " · " + modelData.waitFor : ""))
                        }
                        Mono {
                            visible: modelData.url !== ""
                            text: modelData.url
                            color: AppColors.textMuted
                            font.pixelSize: 11
                        }
                    }
                }
            }

            SectionHeader { text: AppLocalizations.of.tr("byoRecipeDebugCachedHeader", debug.cachedRecipes.length) }
            Card {
                Line {
                    objectName: "cachedEmpty"
                    visible: debug.cachedRecipes.length === 0
                    text: AppLocalizations.of.tr("byoRecipeDebugCachedEmpty")
                }
                Repeater {
                    objectName: "cachedRows"
                    model: debug.cachedRecipes
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: parent.width
                        spacing: 2
                        Rectangle {
                            visible: index > 0
                            width: parent.width
                            height: 1
                            color: AppColors.hairline
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            topPadding: index > 0 ? 6 : 0
                            elide: Text.ElideRight
                            text: modelData.host
                            color: AppColors.text
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                        Line {
                            text: AppLocalizations.of.tr("byoRecipeDebugVersionLine", modelData.version, modelData.fetch)
                        }
                        Mono {
                            text: modelData.container + (modelData.body !== "" ? "  ›  " + modelData.body : "")
                                  + (modelData.remove !== "" ? "\n− " + modelData.remove : "")
                            color: AppColors.textSecondary
                        }
                    }
                }
            }

            SectionHeader { text: AppLocalizations.of.tr("byoRecipeDebugLastRunHeader") }
            Card {
                Line {
                    objectName: "lastRunEmpty"
                    visible: !debug.hasLastRun
                    text: AppLocalizations.of.tr("byoRecipeDebugLastRunEmpty")
                }
                Column {
                    objectName: "lastRun"
                    visible: debug.hasLastRun
                    width: parent.width
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: debug.hasLastRun ? debug.lastRun.host : ""
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    Line {
                        objectName: "lastRunOutcome"
                        text: !debug.hasLastRun ? ""
                            : debug.lastRun.ok ? AppLocalizations.of.tr("byoRecipeDebugLastRunOk", debug.lastRun.textLength, debug.lastRun.durationMs)
                            : AppLocalizations.of.tr("byoRecipeDebugLastRunFailed", debug.lastRun.reason, debug.lastRun.durationMs)
                        color: debug.hasLastRun && !debug.lastRun.ok ? AppColors.error : AppColors.textSecondary
                    }
                    Line {
                        text: debug.hasLastRun ? AppLocalizations.of.tr("byoRecipeDebugVersionLine", debug.lastRun.version, debug.lastRun.at) : ""
                    }
                    Mono {
                        text: debug.hasLastRun ? debug.lastRun.url : ""
                        color: AppColors.textMuted
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
