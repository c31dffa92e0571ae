import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.App
import Velmora.Desktop
import Velmora.Shortcuts
import Velmora.Library
import Velmora.Downloads

// The left navigation of wide windows: the user's places in three sections (library, find, you), the search
// button, the settings row below; collapsed to icons (64 wide) or expanded (240). Editing shows each section
// with move and hide buttons and an "Add…" row.
Rectangle {
    id: sidebar
    property bool collapsed: false
    // Beside a page pushed over the shell: a tab row first closes the pages above the shell.
    property bool leavePagesFirst: false
    readonly property bool editing: SidebarLayoutModel.editing && !collapsed
    readonly property string path: Router.path
    readonly property var sections: SidebarLayoutModel.sections
    width: collapsed ? 64 : 240
    color: Qt.tint(AppColors.background, Qt.rgba(AppColors.surface.r, AppColors.surface.g, AppColors.surface.b, 0.55))
    // The first width is the one laid out for the window's size, not a widening from the collapsed one while the
    // shell learns its width; only a later change (the user's switch, a resize across the threshold) moves it.
    property bool widthMoves: false
    Behavior on width { enabled: sidebar.widthMoves; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    Timer {
        interval: 250
        running: !sidebar.widthMoves && sidebar.Window.window !== null && sidebar.Window.width > 0
        onTriggered: sidebar.widthMoves = true
    }

    function hasEntry(id) {
        for (const s of sections)
            for (const e of s.entries)
                if (e.id === id)
                    return true
        return false
    }
    function tabLabel(branch) {
        for (const t of RootShell.allTabs)
            if (t.branch === branch)
                return t.label
        return ""
    }
    function labelOf(entry, inMenu) {
        // "Novels" only while the shelf shows novels alone and books have a row of their own; the add menu
        // names the entry itself.
        if (entry.id === "tab:library")
            return inMenu || (LibraryShelfKind.kind === "novels" && hasEntry("tab:books"))
                   ? AppLocalizations.of.tr("desktopSidebarNovels") : tabLabel(0)
        return entry.labelKey !== "" ? AppLocalizations.of.tr(entry.labelKey) : tabLabel(entry.branch)
    }
    // A route entry shown now wins over the tab rows.
    readonly property bool routeSelected: {
        for (const s of sections)
            for (const e of s.entries)
                if (e.route !== "" && e.route === path)
                    return true
        return false
    }
    // The category rows count the items of the tab beside them: books while the Books tab is shown, else novels.
    readonly property bool booksShown: {
        for (const t of RootShell.allTabs)
            if (t.id === "books")
                return RootShell.currentBranch === t.branch
        return false
    }
    readonly property var categories: booksShown ? LibraryCollectionsDoor.bookCategories : LibraryCollectionsDoor.categories
    readonly property string selectedCategory: LibraryCollectionsDoor.selectedCategory
    function selected(entry) {
        if (entry.route !== "")
            return entry.route === path
        // The library tab is not the place shown while one of its categories is.
        if (entry.branch === 0 && selectedCategory !== "")
            return false
        return entry.branch >= 0 && !routeSelected && RootShell.currentBranch === entry.branch
    }
    function openCategory(id) {
        if (leavePagesFirst)
            Router.popToFirst()
        LibraryCollectionsDoor.selectCategory(id)
    }
    function open(entry) {
        if (entry.id === "collections") {
            if (leavePagesFirst)
                Router.popToFirst()
            LibraryCollectionsDoor.open()
            return
        }
        if (entry.branch >= 0) {
            if (leavePagesFirst)
                Router.popToFirst()
            // The library tab shows every novel: a category picked before is left.
            if (entry.branch === 0 && selectedCategory !== "")
                LibraryCollectionsDoor.selectCategory("")
            RootShell.selectFromSidebar(entry.branch)
            return
        }
        if (entry.route === "" || entry.route === path)
            return
        if (entry.inShell)
            Router.go(entry.route)
        else
            Router.push(entry.route)
    }
    // The downloads row counts the jobs that are queued or running.
    readonly property int activeDownloads: DownloadEngine.activeCount
    function trailingOf(entry) {
        return entry.id === "tab:downloads" && activeDownloads > 0
               ? AppLocalizations.of.tr("desktopSidebarActive", activeDownloads) : ""
    }
    // The sidebar row (or category row) under a point of the list's content, or null.
    function rowAt(item, x, y) {
        const child = item.childAt(x, y)
        if (!child)
            return null
        if (child.sidebarRow === true)
            return child
        const p = item.mapToItem(child, x, y)
        return rowAt(child, p.x, p.y)
    }
    function sectionTitle(name) {
        return name === "library" ? tabLabel(0)
             : name === "find" ? AppLocalizations.of.tr("desktopSidebarFind") : AppLocalizations.of.tr("desktopSidebarYou")
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppColors.hairline
    }

    Flickable {
        id: list
        anchors.top: parent.top
        anchors.bottom: footer.top
        width: parent.width
        contentHeight: column.height + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // A secondary click on the list where no row answers it: add places or edit the sidebar.
        TapHandler {
            acceptedButtons: Qt.RightButton
            enabled: !sidebar.collapsed && !sidebar.editing
            onTapped: (point) => {
                const p = column.mapFromItem(null, point.scenePosition.x, point.scenePosition.y)
                if (!sidebar.rowAt(column, p.x, p.y))
                    sidebar.openEmptyAreaMenu()
            }
        }

        Column {
            id: column
            x: 8
            y: 12
            width: sidebar.width - 16
            // Every gap is its own: rows keep 2 below them, the search button 6, section titles 16 and 6.
            spacing: 0

            // Brand header.
            Row {
                visible: !sidebar.collapsed && !sidebar.editing
                spacing: 9
                height: 42
                leftPadding: 6
                Rectangle {
                    width: 26; height: 26; radius: 7
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppColors.surfaceRaised
                    border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35)
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "V"
                        font.family: AppTheme.serifFamily
                        font.italic: true
                        font.pixelSize: 17
                        color: AppColors.accentInk
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Velmora"
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: AppColors.text
                }
            }

            // Edit header, or the search button.
            Item {
                visible: sidebar.editing
                width: column.width
                height: 40
                Text {
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("desktopSidebarEditTitle")
                    font: AppTheme.font(AppTheme.sansFamily, 13.5, 600)
                    color: AppColors.text
                }
                Rectangle {
                    id: doneButton
                    objectName: "sidebarEditDone"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: doneText.implicitWidth + 20
                    height: 26
                    radius: 13
                    color: AppColors.accent
                    // A button of the sidebar's keyboard round like its rows: Tab or the pane key reaches it.
                    activeFocusOnTab: true
                    border.width: activeFocus ? 2 : 0
                    border.color: AppColors.text
                    Accessible.role: Accessible.Button
                    Accessible.name: doneText.text
                    Accessible.onPressAction: SidebarLayoutModel.editing = false
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            SidebarLayoutModel.editing = false
                            event.accepted = true
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: doneText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr("commonDone")
                        font: AppTheme.font(AppTheme.sansFamily, 12.5, 600)
                        color: "black"
                    }
                    TapHandler { onTapped: SidebarLayoutModel.editing = false }
                }
            }
            Rectangle {
                id: searchButton
                visible: !sidebar.editing
                readonly property string hint: { Shortcuts.revision; return Shortcuts.firstLabel("app.search_everything") }
                readonly property string label: AppLocalizations.of.tr("shortcutSearchEverything")
                width: column.width
                height: sidebar.collapsed ? 40 : 32
                radius: sidebar.collapsed ? 10 : 8
                color: sidebar.collapsed ? (searchHover.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent")
                                         : AppColors.surfaceRaised
                border.color: activeFocus ? AppColors.accent : sidebar.collapsed ? "transparent" : AppColors.hairline
                border.width: activeFocus ? 2 : 1
                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.onPressAction: Shortcuts.dispatch("app.search_everything")
                // The first stop of the sidebar's keyboard round (Tab, or the pane key from the page).
                objectName: "sidebarSearch"
                activeFocusOnTab: true
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        Shortcuts.dispatch("app.search_everything")
                        event.accepted = true
                    }
                }
                AppIcon {
                    name: "search"
                    size: sidebar.collapsed ? 19 : 17
                    color: AppColors.textSecondary
                    x: sidebar.collapsed ? (parent.width - size) / 2 : 10
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !sidebar.collapsed
                    x: 35
                    anchors.verticalCenter: parent.verticalCenter
                    text: searchButton.label
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: AppColors.textSecondary
                    elide: Text.ElideRight
                    width: parent.width - 45 - (hintCap.visible ? hintCap.width : 0)
                }
                Rectangle {
                    id: hintCap
                    visible: !sidebar.collapsed && searchButton.hint !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: hintText.implicitWidth + 10
                    height: 18
                    radius: 4
                    color: "transparent"
                    border.color: AppColors.border
                    Text {
                        textFormat: Text.PlainText
                        id: hintText
                        anchors.centerIn: parent
                        text: searchButton.hint
                        font: AppTheme.font(AppTheme.monoFamily, 10.5)
                        color: AppColors.textSecondary
                    }
                }
                HoverHandler { id: searchHover }
                TapHandler { id: searchTap; onTapped: Shortcuts.dispatch("app.search_everything") }
                SidebarToolTip {
                    shown: sidebar.collapsed && searchHover.hovered
                    pressed: searchTap.pressed
                    text: ComponentRules.plainForAutoText(searchButton.hint !== "" ? searchButton.label + " (" + searchButton.hint + ")" : searchButton.label)
                }
            }
            Item { width: 1; height: 6; visible: !sidebar.editing }

            Repeater {
                model: sidebar.sections
                Column {
                    id: sectionColumn
                    required property var modelData
                    required property int index
                    readonly property bool shown: sidebar.editing || modelData.entries.length > 0
                    readonly property bool firstShown: {
                        for (let i = 0; i < index; ++i)
                            if (sidebar.sections[i].entries.length > 0)
                                return false
                        return true
                    }
                    visible: shown
                    width: column.width
                    spacing: 0
                    // The "Add…" row, like every row, keeps 2 below it.
                    bottomPadding: sidebar.editing ? 2 : 0

                    Item {
                        visible: !sidebar.collapsed
                        width: parent.width
                        height: 16 + 6 + sectionText.implicitHeight
                        Text {
                            textFormat: Text.PlainText
                            id: sectionText
                            x: 10
                            y: 16
                            text: sidebar.sectionTitle(sectionColumn.modelData.section).toUpperCase()
                            font: AppTheme.font(AppTheme.sansFamily, 10.5, 600, AppTheme.tracking(0.8, text))
                            color: AppColors.textSecondary
                        }
                    }
                    Item {
                        visible: sidebar.collapsed && !sectionColumn.firstShown
                        width: parent.width
                        height: 17
                        Rectangle { x: 6; y: 8; width: parent.width - 12; height: 1; color: AppColors.hairline }
                    }
                    Repeater {
                        model: sectionColumn.modelData.entries
                        Column {
                            id: entryColumn
                            required property var modelData
                            required property int index
                            readonly property int count: sectionColumn.modelData.entries.length
                            // Collections stands for the library's categories, one row each, while the sidebar is
                            // expanded; collapsed, or with no visible category, it shows no row at all (the
                            // categories are made from the library's own manager). Editing shows the one row, so
                            // the entry can still be moved or hidden.
                            readonly property bool asCategories: modelData.id === "collections" && !sidebar.editing
                            width: sectionColumn.width
                            spacing: 2
                            bottomPadding: entryRow.visible || categoryRows.count > 0 ? 2 : 0
                            // A dragged row is drawn over the rows after it.
                            z: entryRow.dragging ? 1 : 0
                            SidebarRow {
                                id: entryRow
                                readonly property var modelData: entryColumn.modelData
                                visible: !entryColumn.asCategories
                                width: parent.width
                                collapsed: sidebar.collapsed
                                editing: sidebar.editing
                                icon: sidebar.selected(modelData) ? modelData.activeIcon : modelData.icon
                                outlined: modelData.outlined
                                label: sidebar.labelOf(modelData, false)
                                trailing: sidebar.trailingOf(modelData)
                                trailingAccent: true
                                selected: !sidebar.editing && sidebar.selected(modelData)
                                onActivated: sidebar.open(modelData)
                                onMenuRequested: sidebar.openRowMenu(modelData.id, entryColumn.index, entryColumn.count)
                                // Rows of a section stand one row height and the 2 below it apart.
                                onDropped: (offset) => SidebarLayoutModel.dropInSection(sectionColumn.modelData.section,
                                                                                        entryColumn.index, offset,
                                                                                        entryColumn.height)
                                onHideRequested: SidebarLayoutModel.hideById(modelData.id)
                            }
                            Repeater {
                                id: categoryRows
                                model: entryColumn.asCategories && !sidebar.collapsed ? sidebar.categories : []
                                SidebarRow {
                                    required property var modelData
                                    // Categories stand indented under the place they belong to.
                                    x: 14
                                    width: entryColumn.width - 14
                                    objectName: "sidebarCategoryRow"
                                    dot: modelData.color
                                    label: modelData.label
                                    trailing: modelData.counted ? String(modelData.count) : ""
                                    selected: RootShell.currentBranch === 0 && sidebar.selectedCategory === modelData.id
                                    onActivated: sidebar.openCategory(modelData.id)
                                    // Hiding or moving acts on the whole group.
                                    onMenuRequested: sidebar.openRowMenu("collections", entryColumn.index, entryColumn.count)
                                }
                            }
                        }
                    }
                    SidebarRow {
                        id: addRow
                        visible: sidebar.editing
                        width: parent.width
                        icon: "add"
                        muted: true
                        label: AppLocalizations.of.tr("desktopSidebarAddHere")
                        onActivated: sidebar.openAddMenu(DesktopMenuAnchors.anchorOf(addRow), sectionColumn.modelData.section)
                    }
                }
            }
            // Set 14 apart from the last section's "Add…" row.
            Item {
                visible: sidebar.editing
                width: column.width
                height: 14 + resetRow.height
                SidebarRow {
                    id: resetRow
                    objectName: "sidebarResetRow"
                    y: 14
                    width: parent.width
                    icon: "restart_alt"
                    muted: true
                    label: AppLocalizations.of.tr("desktopSidebarReset")
                    onActivated: SidebarLayoutModel.resetLayout()
                }
            }
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: settingsRow.height + 17
        Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
        SidebarRow {
            id: settingsRow
            objectName: "sidebarSettingsRow"
            x: 8
            y: 8
            width: parent.width - 16
            collapsed: sidebar.collapsed
            readonly property bool isSelected: RootShell.currentBranch === 3 && !sidebar.routeSelected
            icon: "tune"
            // Filled while the settings are the place shown, outlined otherwise.
            outlined: !isSelected
            selected: isSelected
            label: sidebar.tabLabel(3)
            // Beside a pushed page (Voices, say) the page closes first, as for the tab rows above.
            onActivated: sidebar.open({ id: "settings", branch: 3, route: "" })
        }
    }

    // Menus open at the pointer (row menus) or below the row that asked (the "Add…" rows).
    DesktopMenu { id: menu; objectName: "sidebarMenu" }
    function openRowMenu(id, index, count) {
        menu.entries = [
            { icon: "visibility_off", label: AppLocalizations.of.tr("desktopSidebarHide"), action: () => SidebarLayoutModel.hideById(id) },
            { icon: "arrow_upward", label: AppLocalizations.of.tr("desktopSidebarMoveUp"), enabled: index > 0,
              action: () => SidebarLayoutModel.moveById(id, -1) },
            { icon: "arrow_downward", label: AppLocalizations.of.tr("desktopSidebarMoveDown"), enabled: index < count - 1,
              action: () => SidebarLayoutModel.moveById(id, 1) },
            { divider: true }
        ].concat(addAndEditEntries(DesktopMenuAnchors.pointerAnchor()))
        menu.openAt(DesktopMenuAnchors.pointerAnchor())
    }
    // The list's empty area offers what every row menu ends with.
    function openEmptyAreaMenu() {
        menu.entries = addAndEditEntries(DesktopMenuAnchors.pointerAnchor())
        menu.openAt(DesktopMenuAnchors.pointerAnchor())
    }
    // "Add to sidebar" opens its menu where the first menu was opened, not where its entry was clicked.
    function addAndEditEntries(anchor) {
        return [
            { icon: "add", label: AppLocalizations.of.tr("desktopSidebarAdd"), action: () => openAddMenu(anchor, "") },
            { icon: "tune", label: AppLocalizations.of.tr("desktopSidebarEdit"), action: () => { SidebarLayoutModel.editing = true } }
        ]
    }
    function openAddMenu(anchor, section) {
        const hidden = SidebarLayoutModel.hiddenEntries
        const entries = []
        for (const e of hidden)
            entries.push({ icon: e.icon, outlined: e.outlined, label: labelOf(e, true),
                           action: () => SidebarLayoutModel.addById(e.id, section) })
        if (entries.length === 0)
            entries.push({ icon: "check", label: AppLocalizations.of.tr("desktopSidebarAllAdded"), enabled: false, action: null })
        menu.entries = entries
        menu.openAt(anchor)
    }
}
