// Renders the desktop views (caption strip, sidebar in its forms, the command palette, the keyboard shortcuts
// screen while recording and in conflict, a context menu, the update dialog, the force-update screen and the
// optional-update sheet) in dark and light. Pictures land in
// $VELMORA_DESKTOP_SHOTS (default: desktop-shots/ beside the test program); run under xvfb-run to see them as
// a user would.
#include "app/root_shell.h"
#include "core/app_update/app_update_config.h"
#include "core/app_update/app_update_provider.h"
#include "core/desktop/desktop_window.h"
#include "core/app_update/presentation/desktop_update_dialog.h"
#include "core/app_update/presentation/optional_update_sheet.h"
#include "support/https_fake.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "app/root_view.h"
#include "support/shown_root.h"
#include "app/splash_gate.h"
#include "core/desktop/overlay_popups.h"
#include "core/desktop/sidebar_layout.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/shortcuts/app_shortcuts_host.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "features/command_palette/command_palette.h"
#include "features/library/data/library_search_service.h"
#include "features/settings/shortcuts/shortcut_editor.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDateTime>
#include <QQmlEngine>
#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQuickItem>
#include <functional>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixes the variable name and the fallback folder for the support library's two-argument overload,
// so the tests that save pictures write to one place.
QString shotDirectory()
{
    return shotDirectory("VELMORA_DESKTOP_SHOTS", QStringLiteral("desktop-shots"));
}

// Walks the visual tree depth first and returns the first match, or null. At each item it looks at
// the direct QObject children before it goes down into the child items, because an object that
// isn't an item, such as an editor declared inside a QML item, appears among the QObject children
// and not among childItems(). The starting item itself is not tested, and it must not be null.
template <class T>
T *findObject(QQuickItem *item)
{
    if (T *direct = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
        return direct;
    for (QQuickItem *child : item->childItems())
        if (T *found = findObject<T>(child))
            return found;
    return nullptr;
}

// Searches the visual tree in pre-order, the starting item included, and gives null when nothing
// carries the name. When several items share a name, the first in child order wins, which need not
// be the topmost on screen. Started from a window's content item it also reaches open popups,
// since the overlay they sit on is a child of that item.
QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

// Switches the process-wide theme, so the choice outlasts the call and stays in force for whatever
// is drawn next. Only the exact text "dark" selects dark; any other string gives light.
void setTheme(const char *theme)
{
    AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                           : AppThemeModeNotifier::Light);
}

// The root view in a window of the given width, shown, past its splash.
struct ShownRoot {
    // Declared before the view on purpose: the view is built on a pointer to this window, and
    // members are destroyed in reverse order, so the view goes first.
    QQuickWindow window;
    std::unique_ptr<RootView> view;
    explicit ShownRoot(int width)
    {
        // The window gets its size before the view is made, so the view is laid out for this width
        // from the start. Showing is left to show(), whose result a test can assert on; a
        // constructor could not report it.
        window.resize(width, 860);
        view = std::make_unique<RootView>(&window);
    }
    bool show() { return showRootView(window, *view, 400); }
};

// The root view at 1000 wide on the shelf, with popups made from a QML item laid on it; each popup is one of
// the item's aliases.
struct PopupsOnRoot {
    // The order of these members is the order of teardown read backwards: the QML item goes first,
    // then the root view it was laid on, then the app scope, and the data directory last.
    TempDataDir dataDir;
    ScopedAppScope scope;
    std::unique_ptr<ShownRoot> root;
    std::unique_ptr<QObject> made;
    QString error;
    // False (with `error` set) when the root did not show or the QML did not make an item.
    bool make(const char *qml)
    {
        // Onboarding state and route are set before the root view is built, so the shelf is the
        // first page it shows and no move between screens happens while the popups are being made.
        OnboardingStatus::instance().setRow(true);
        AppRouter::instance().go(QStringLiteral("/"));
        root = std::make_unique<ShownRoot>(1000);
        if (!root->show()) {
            error = QStringLiteral("the root view did not show");
            return false;
        }
        // Uses the root view's own engine, so the new item shares its import paths, singletons and
        // styles. A separate engine would have its own QML singletons, and the popups would not
        // belong to the same application.
        QQmlComponent component(qmlEngine(root->view->rootItem()));
        component.setData(qml, QUrl());
        made.reset(component.create());
        // One check covers two failures: create() returns null when the QML has errors, and the
        // cast returns null when the root object is not an item.
        auto *item = qobject_cast<QQuickItem *>(made.get());
        if (!item) {
            error = component.errorString();
            return false;
        }
        // This sets the visual parent only; `made` still owns the item. Being in the window is
        // what gives `Overlay.overlay` inside the QML a value, so popups that use it as their
        // parent cannot open before this line.
        item->setParentItem(root->view->rootItem());
        return true;
    }
    // `name` must be an alias or property declared by the QML given to make(). For an unknown name
    // the result is null, and isOpen() and open() use the pointer without a check.
    QObject *popup(const char *name) const { return made->property(name).value<QObject *>(); }
    // Reads `visible`, which turns true as a popup starts to appear and stays true until its
    // closing transition is over. A false result therefore means the popup has gone completely,
    // not that it is on its way out.
    bool isOpen(const char *name) const { return popup(name)->property("visible").toBool(); }
    void open(const char *name) const
    {
        // Calls the popup's open() by name and then waits for `opened`, which turns true only
        // after the opening transition. A caller can go on to press keys or the wheel at once. A
        // popup that doesn't open within two seconds is recorded as a failure under its name, and
        // the test carries on.
        QMetaObject::invokeMethod(popup(name), "open");
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup(name)->property("opened").toBool(); }, 2000)) << name;
    }
};

} // namespace

// In edit mode a row moves by its drag handle: dragged two rows down and let go, it lands there, and the
// layout keeps the new order.
TEST(DesktopViews, EditModeRowsMoveByDraggingTheirHandle)
{
    // The directory is declared before the scope so that it outlives it; the scope is torn down
    // while its data directory still exists.
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1400);
    ASSERT_TRUE(root.show());
    QQuickWindow &window = root.window;
    // The drag handles are looked for only after edit mode is on and the sidebar has had time to
    // show them.
    SidebarLayoutNotifier::instance().setEditing(true);
    QTest::qWait(300);

    QQuickItem *handle = nullptr;
    // Larger than any position in the window, so the first visible handle is taken and each higher
    // one replaces it. With handles met at 200, 160 and 240, `top` becomes 200, then 160, and the
    // third is passed over. Child order need not be the order on screen, hence the comparison by
    // scene position.
    double top = 1e9;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("sidebarDragHandle") && item->isVisible()
            && item->mapToScene(QPointF(0, 0)).y() < top) {
            top = item->mapToScene(QPointF(0, 0)).y();
            handle = item;
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(window.contentItem());
    ASSERT_TRUE(handle) << "the first row of the library section has a handle";
    // The distance from one row to the next, taken from the handle's height plus a gap of 2. For a
    // handle 36 high it is 38, so two rows down is 76.
    const double pitch = handle->height() + 2;
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, start);
    // The way down is cut into ten moves with the event loop running between them, because a drag
    // starts only once the pointer has travelled past a threshold while pressed, and a single jump
    // would not resemble one. With a pitch of 38 the offsets run 7, 15, 22 and so on up to 76, the
    // same point at which the button is released.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(&window, start + QPoint(0, int(step * 2 * pitch / 10)));
        QTest::qWait(16);
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, start + QPoint(0, int(2 * pitch)));
    QTest::qWait(100);
    // The row that was first now stands third: novels has passed books and highlights, and
    // collections, below the drop point, has not moved.
    EXPECT_EQ(SidebarLayoutNotifier::instance().layout().of(SidebarSection::library),
              (QList<SidebarEntry>{SidebarEntry::books, SidebarEntry::highlights, SidebarEntry::novels,
                                   SidebarEntry::collections}));
    // The notifier is shared by the whole process, so edit mode is switched off here and does not
    // leak into the next test.
    SidebarLayoutNotifier::instance().setEditing(false);
}

// Runs one window through a long chain of states, so the order matters: each part starts from the
// state left by the one before. The shell, sidebar, palette and shortcuts page are gone through
// once per theme; after that the update dialog is driven by updaters talking to a local https
// server, through an offer, a failed download and a cancelled install. Pictures are saved for a
// person to look at, and the checks in between guard the behaviour the pictures rely on.
TEST(DesktopViews, CaptionSidebarPaletteAndShortcutsScreen)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString out = shotDirectory();
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    // Maps the screen's name to its QML resource before the root view exists, so that the move to
    // the shortcuts route further down has a screen to load.
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("KeyboardShortcutsScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Shortcuts/KeyboardShortcutsScreen.qml")));
    // The registration returns a callable that undoes it. It is kept and called at the end,
    // because the dispatcher is a process-wide instance and would otherwise hold on to this
    // handler.
    auto unregister = ShortcutDispatcher::instance().registerHandler(ShortcutScope::app, [](AppShortcut s) {
        return AppShortcutsRules::run(s);
    });

    ShownRoot root(1400);
    ASSERT_TRUE(root.show());
    QQuickWindow &window = root.window;
    RootView &view = *root.view;

    // Each round has to leave the window as it found it: menu and palette closed, editing off,
    // default chords restored, route back at the shelf. Otherwise the dark pictures would start
    // from a different state than the light ones.
    for (const char *theme : {"light", "dark"}) {
        setTheme(theme);
        for (int width : {420, 800, 1000, 1280, 1400}) {
            window.resize(width, 860);
            // Fixed pauses before the pictures give layout and animations time to settle; a shot
            // taken right after the resize could catch a half-finished transition.
            QTest::qWait(350);
            saveShot(window, out + QStringLiteral("/shell-%1-%2.png").arg(width).arg(QLatin1String(theme)));
        }
        window.resize(1400, 860);
        SidebarLayoutNotifier::instance().setEditing(true);
        QTest::qWait(300);
        saveShot(window, out + QStringLiteral("/sidebar-editing-1400-%1.png").arg(QLatin1String(theme)));
        SidebarLayoutNotifier::instance().setEditing(false);
        QTest::qWait(200);

        // A context menu on the first sidebar row.
        QTest::mouseMove(&window, QPoint(80, 182));
        QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(80, 182));
        QTest::qWait(300);
        saveShot(window, out + QStringLiteral("/sidebar-menu-1400-%1.png").arg(QLatin1String(theme)));
        // A click in the page area, far from the menu at the left edge, dismisses the menu so that
        // it is neither in the next pictures nor in the way of later input.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(700, 600));
        QTest::qWait(300);

        window.resize(1000, 860);
        // Checks that the launcher seen by QML is the very object C++ reaches through instance().
        // If the engine had made one of its own, show() on the next line would signal an object
        // that no QML listens to, and the palette would never appear.
        EXPECT_EQ(qmlEngine(view.rootItem())->singletonInstance<CommandPaletteLauncher *>(
                      qmlTypeId("Velmora.CommandPalette", 1, 0, "CommandPaletteLauncher")),
                  &CommandPaletteLauncher::instance());
        CommandPaletteLauncher::instance().show();
        QTest::qWait(400);
        saveShot(window, out + QStringLiteral("/palette-1000-%1.png").arg(QLatin1String(theme)));
        // The text is typed key by key into the window instead of being set on a field, so it
        // arrives only if the palette has taken the focus. The leading ">" switches the list from
        // library entries to commands.
        for (const QChar c : QStringLiteral(">full"))
            QTest::keyClick(&window, c.toLatin1());
        QTest::qWait(300);
        saveShot(window, out + QStringLiteral("/palette-commands-1000-%1.png").arg(QLatin1String(theme)));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::qWait(300);
        // Waits for the palette to report itself closed before checking, since its closing may
        // take longer than the pause above on a slow machine.
        settleUntil([&] { return !(CommandPaletteModel::isOpen()); });
        EXPECT_FALSE(CommandPaletteModel::isOpen());

        AppRouter::instance().go(QStringLiteral("/settings/shortcuts"));
        QTest::qWait(500);
        saveShot(window, out + QStringLiteral("/shortcuts-1000-%1.png").arg(QLatin1String(theme)));
        // Looked up again in each round, as the route is left at the end of the round and an
        // editor pointer from the previous visit can't be relied on.
        ShortcutEditor *editor = findObject<ShortcutEditor>(window.contentItem());
        ASSERT_TRUE(editor);
        {
            // Clicking a row's add button starts a recording that takes the next keys typed in the window.
            QQuickItem *add = qobject_cast<QQuickItem *>(findNamed(window.contentItem(), "shortcut-add-reader.find_in_book"));
            ASSERT_TRUE(add);
            QTest::mouseClick(&window, Qt::LeftButton, {}, add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
            ASSERT_TRUE(waitUntil([&] { return editor->recording(); }));
            QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(waitUntil([&] { return !editor->recording(); })) << "the typed chord never reached the recorder";
            // Clean-up for both outcomes: stopRecording() matters if the expectation above failed
            // and the recording is still running, and resetAction() takes back the chord just
            // added, so that the next round and the pictures below start from the defaults.
            editor->stopRecording();
            editor->resetAction(QStringLiteral("reader.find_in_book"));
        }
        // Here the recording is started on the editor directly, because only the look of the state
        // is wanted; that a click starts it has been checked just above.
        editor->startRecording(QStringLiteral("reader.find_in_book"));
        QTest::qWait(250);
        saveShot(window, out + QStringLiteral("/shortcuts-recording-1000-%1.png").arg(QLatin1String(theme)));
        // Ctrl+K is handed straight to the recorder as a chord that already belongs to another
        // action, which brings up the conflict notice for the picture.
        editor->recordKey(Qt::Key_K, int(Qt::ControlModifier), false);
        QTest::qWait(250);
        saveShot(window, out + QStringLiteral("/shortcuts-conflict-1000-%1.png").arg(QLatin1String(theme)));
        editor->stopRecording();
        // The same route in a wide window, where the settings are laid out as a pane instead of
        // filling the narrow window.
        window.resize(1400, 860);
        QTest::qWait(400);
        saveShot(window, out + QStringLiteral("/settings-pane-1400-%1.png").arg(QLatin1String(theme)));
        AppRouter::instance().go(QStringLiteral("/"));
        QTest::qWait(300);
    }

    // The update dialog with a release offered, then after a download that did not match.
    QTemporaryDir work;
    HttpsFake fake(work.path());
    const QByteArray package = "package";
    fake.bodies["/desktop/latest.json"] =
        QStringLiteral(R"({"version":"1.4.0","build":57,"notes":"- Faster start\n- Keyboard shortcuts you can change\n- Fixed sync of notes%3","packages":{"linux-deb":{"url":"%1","sha256":"%2","size":7}}})")
            .arg(fake.url("/velmora.deb"), QString(64, QLatin1Char('a')),
                 // Notes taller than their 200-pixel area.
                 QStringLiteral("\\n- Smaller fix").repeated(12))
            .toUtf8();
    fake.bodies["/velmora.deb"] = package;
    QNetworkAccessManager network;
    DesktopUpdater updater(network, DesktopInstallKind::linuxDeb, 50, QUrl(fake.url("/desktop/latest.json")));
    // The manifest and the package are fetched over https from the local server, so the updater
    // needs the TLS configuration the server supplies; with the default one its certificate would
    // not be accepted.
    updater.setSslConfiguration(fake.trusting());
    // Downloads go beneath the temporary directory, so even the rejected package leaves nothing
    // behind on the machine.
    updater.setDownloadParent(work.path());
    ASSERT_TRUE(runTask(updater.check()));
    DesktopUpdateDialogModel model;
    // The model is bound after check() has succeeded, so the dialog has a release to offer the
    // first time it opens.
    model.setUpdater(&updater, DesktopInstallKind::linuxDeb);
    QQmlComponent component(qmlEngine(view.rootItem()),
                            QUrl(QStringLiteral("qrc:/qt/qml/Velmora/AppUpdate/presentation/DesktopUpdateDialog.qml")));
    // The model is passed as an initial property so that it is in place before the first bindings
    // are evaluated; setting it after creation would let them run once with no model.
    QObject *dialog = component.createWithInitialProperties({{"model", QVariant::fromValue(&model)}});
    ASSERT_TRUE(dialog) << component.errorString().toStdString();
    // Two different parents are needed. The QObject parent owns the dialog and deletes it with the
    // root item; the `parent` property set on the next line is the visual one, from which a popup
    // finds the window it opens in.
    dialog->setParent(view.rootItem());
    dialog->setProperty("parent", QVariant::fromValue(view.rootItem()));
    window.resize(1000, 860);
    // Light comes first and dark last, and the later parts depend on it: they don't set a theme
    // again, yet save their pictures under names ending in "dark".
    for (const char *theme : {"light", "dark"}) {
        setTheme(theme);
        QMetaObject::invokeMethod(dialog, "open");
        QTest::qWait(400);
        saveShot(window, out + QStringLiteral("/update-dialog-1000-%1.png").arg(QLatin1String(theme)));
        QMetaObject::invokeMethod(dialog, "close");
        QTest::qWait(300);
    }
    {
        // Opened, the primary button has the focus; the notes scroll in at most 200 pixels; the dialog keeps to
        // 60 % of a low window and scrolls; in a narrow one (340) the buttons stand in a column, the primary on top.
        window.resize(1000, 520);
        QMetaObject::invokeMethod(dialog, "open");
        // Looked up again at each poll, because the button may not be in the window until the
        // dialog has opened. The pointer that passes is kept and compared with the other buttons
        // below.
        QQuickItem *primary = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            primary = qobject_cast<QQuickItem *>(findNamed(window.contentItem(), "desktopUpdatePrimary"));
            return primary && primary->hasActiveFocus();
        }));
        auto *notes = qobject_cast<QQuickItem *>(findNamed(window.contentItem(), "desktopUpdateNotes"));
        ASSERT_TRUE(notes);
        EXPECT_LE(notes->height(), 200.0);
        // Together with the limit of 200 above, this shows that the notes really scroll: a short
        // text would meet the height limit without proving anything.
        EXPECT_GT(notes->property("contentHeight").toDouble(), notes->height());
        // 60 % of 520 is 312; the extra half pixel allows for rounding. It is waited for because
        // the dialog's height follows its content and the window over several layout passes.
        ASSERT_TRUE(waitUntil([&] { return dialog->property("height").toDouble() <= 0.6 * 520 + 0.5; }))
            << dialog->property("height").toDouble();
        auto *scroller = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        ASSERT_TRUE(scroller);
        // The content is taller than its viewport, so what does not fit in the low window is
        // reached by scrolling instead of being cut off.
        EXPECT_GT(scroller->property("contentHeight").toDouble(), scroller->height());
        // At a width of 1000 there is room for the buttons side by side, which makes the change to
        // a column below a real change and not the state they were in all along.
        EXPECT_FALSE(findNamed(window.contentItem(), "desktopUpdateButtons")->property("stacked").toBool());
        window.resize(340, 700);
        QTest::qWait(300);
        auto *row = findNamed(window.contentItem(), "desktopUpdateButtons");
        ASSERT_TRUE(waitUntil([&] { return row->property("stacked").toBool(); }));
        // Takes the first visible button other than the primary one. Hidden buttons are skipped
        // because their position says nothing about the layout on screen.
        QQuickItem *later = nullptr;
        for (QQuickItem *child : qobject_cast<QQuickItem *>(row)->childItems())
            if (child->isVisible() && child != primary && !later)
                later = child;
        ASSERT_TRUE(later);
        EXPECT_LT(primary->y(), later->y());
        // The shared dialog's frame: 24 from the window's sides, corners of 16 over a shadow.
        EXPECT_LE(dialog->property("width").toDouble(), 340 - 48.0);
        auto *frame = dialog->property("background").value<QQuickItem *>();
        ASSERT_TRUE(frame);
        QQuickItem *shadow = findItemByName(frame, QStringLiteral("updateDialogShadow"));
        ASSERT_TRUE(shadow) << "no shadow under the dialog";
        EXPECT_TRUE(shadow->isVisible());
        QQuickItem *panel = findItemByName(frame, QStringLiteral("updateDialogPanel"));
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->property("radius").toReal(), 16.0);
        saveShot(window, out + QStringLiteral("/update-dialog-340-dark.png"));
        QMetaObject::invokeMethod(dialog, "close");
        QTest::qWait(300);
        window.resize(1000, 860);
        QTest::qWait(200);
    }
    // The outcome is read from the model and not from the task: what counts is the reason shown to
    // the user. The seven bytes served have the announced size, so it is the digest of repeated
    // "a" that fails and gives "checksum".
    runTask(updater.install());
    EXPECT_EQ(model.error(), QStringLiteral("checksum"));
    QMetaObject::invokeMethod(dialog, "open");
    QTest::qWait(400);
    saveShot(window, out + QStringLiteral("/update-dialog-failed-1000-dark.png"));
    QMetaObject::invokeMethod(dialog, "close");
    QTest::qWait(300);

    // Installing: the privileged step waits for its password with the window alive, and "Cancel" stops it.
    const QString runner = work.path() + QStringLiteral("/waiting-pkexec");
    {
        QFile script(runner);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Takes the place of the program that asks for the password and simply doesn't finish for
        // 30 seconds, far longer than the steps below need. With exec the shell becomes the sleep
        // process, so stopping the one started process leaves no child running.
        script.write("#!/bin/sh\nexec sleep 30\n");
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing. The shell has to read the script as well as start it, hence both permissions on
        // the next line.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    // The manifest now carries the true SHA-256 of the served bytes, so this time the download
    // passes its check and the update reaches the installing step.
    fake.bodies["/desktop/latest.json"] =
        QStringLiteral(R"({"version":"1.4.0","build":57,"packages":{"linux-deb":{"url":"%1","sha256":"%2","size":7}}})")
            .arg(fake.url("/velmora.deb"),
                 QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()))
            .toUtf8();
    // A fresh updater reads the new manifest; the first one still holds the old digest and its
    // failure.
    DesktopUpdater installer(network, DesktopInstallKind::linuxDeb, 50, QUrl(fake.url("/desktop/latest.json")));
    installer.setSslConfiguration(fake.trusting());
    installer.setDownloadParent(work.path());
    DesktopUpdater::Platform platform;
    // Set before install() runs, so the privileged step starts the waiting script and never the
    // system's own password prompt.
    platform.privilegeRunner = runner;
    installer.setPlatform(platform);
    ASSERT_TRUE(runTask(installer.check()));
    model.setUpdater(&installer, DesktopInstallKind::linuxDeb);
    // Started but not waited for: the task is kept in `installing` while waitUntil() runs the
    // event loop and the download and the script's start go on. Waiting for the task here would
    // block until the script ended, and there would be no moment at which to cancel.
    auto installing = installer.install();
    ASSERT_TRUE(waitUntil([&] { return model.canCancel() && model.phase() == QStringLiteral("installing"); }));
    QMetaObject::invokeMethod(dialog, "open");
    QTest::qWait(400);
    saveShot(window, out + QStringLiteral("/update-dialog-installing-1000-dark.png"));
    model.cancel();
    // The task is run to its end after the cancel, so nothing is still in progress when the
    // updater and the temporary directory are destroyed.
    runTask(std::move(installing));
    // Cancelling is no failure: the model goes back to offering the same release, from which the
    // user can start again.
    EXPECT_EQ(model.phase(), QStringLiteral("available"));
    unregister();
}

namespace {

// The palette's popup on the window's overlay and its model, once it is open.
QObject *openPalette(QQuickWindow &window)
{
    // Asks for the palette through the launcher, as a shortcut would, so the window's own palette
    // opens. The result is null if it has not opened within three seconds, and callers assert on
    // that.
    CommandPaletteLauncher::instance().show();
    QObject *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QObject *object : OverlayPopups::stack(window)) {
            // QML gives a type defined in a file a class name made of the type's name, "_QMLTYPE_"
            // and a number that varies, so only the beginning is compared. The popup must also be
            // fully open and have its model; otherwise keys or data sent right away could be lost.
            if (QString::fromLatin1(object->metaObject()->className()).startsWith(QLatin1String("CommandPalette_QMLTYPE"))
                && object->property("opened").toBool() && object->property("model").value<QObject *>())
                found = object;
        }
        return found != nullptr;
    }, 3000);
    return found;
}

// The palette's row showing `title`, laid out and on screen.
QQuickItem *paletteRow(QObject *palette, const QString &title)
{
    const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        // Delegates are recognised by their `modelData`; on other items the property is missing
        // and the variant invalid. The height test passes over a delegate that has been created
        // but not yet laid out, whose position could not be clicked. The title must match exactly.
        const QVariant row = item->property("modelData");
        if (row.isValid() && row.toMap().value(QStringLiteral("title")).toString() == title && item->height() > 0)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    auto *content = palette->property("contentItem").value<QQuickItem *>();
    // Null both when the palette has no content item yet and when no such row is there, so callers
    // can poll this function until the row appears.
    return content ? find(content) : nullptr;
}

// Builds a library entry last used now. The prefix of the key decides its kind:
// "book:local-harbor" keeps the whole text as its reader key and gets a book whose key is what
// follows the five characters of "book:", that is "local-harbor"; a key without the prefix leaves
// `book` empty and stands for a novel.
LibrarySearchEntry paletteEntry(const QString &key, const QString &title)
{
    LibrarySearchEntry e;
    e.readerKey = key;
    e.title = title;
    e.lastActivity = QDateTime::currentDateTimeUtc();
    if (key.startsWith(QLatin1String("book:"))) {
        e.book = UserBookLocal{};
        e.book->bookKey = key.mid(5);
    }
    return e;
}

} // namespace

// Walked by a screen reader, each action of the shortcuts page is a stop of its own with its chords stops inside
// it; recording from a chord's chip or from the add button still takes the keys typed in the window, also after
// the rows were made anew by an earlier recording, and a Tab while recording is a refused chord, not a move.
TEST(DesktopViews, EachShortcutRowIsAStopAndRecordingKeepsTheKeys)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("KeyboardShortcutsScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Shortcuts/KeyboardShortcutsScreen.qml")));
    ShownRoot root(1000);
    ASSERT_TRUE(root.show());
    QQuickWindow &window = root.window;
    AppRouter::instance().go(QStringLiteral("/settings/shortcuts"));
    ShortcutEditor *editor = nullptr;
    // The assignment inside the condition is intended: each poll looks for the editor again, and
    // the one finally found stays in `editor` for the rest of the test.
    ASSERT_TRUE(waitUntil([&] { return (editor = findObject<ShortcutEditor>(window.contentItem())); }));
    if (QQuickItem *filter = findItemByName(window.contentItem(), QStringLiteral("shortcutFilter")))
        EXPECT_EQ(unfilledFieldReason(filter).toStdString(), "") << "the filter field is a filled field";
    else
        ADD_FAILURE() << "no filter field";
    const QString find = QStringLiteral("reader.find_in_book");
    // Finds the button afresh at each call. Finishing a recording makes the rows anew, so a
    // pointer to a button or chip must not be kept across one.
    const auto add = [&](const QString &id) {
        return qobject_cast<QQuickItem *>(findNamed(window.contentItem(), QStringLiteral("shortcut-add-") + id));
    };
    // Climbs to the nearest ancestor marked as a stop, not counting the item itself. Null in gives
    // null out, so it can be called on a button that has not been created yet.
    const auto stopOf = [](QQuickItem *item) -> QQuickItem * {
        for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem())
            if (up->property("walkStop").toBool())
                return up;
        return nullptr;
    };
    // The chips of an action's row, in order, as a screen reader names them.
    const auto chips = [&](const QString &id) {
        QList<QQuickItem *> out;
        // Starts at the add button, the one item of a row with a name that can be searched for,
        // and climbs to the row by class name. If the button is missing or no row is above it,
        // `row` ends as null and the list stays empty.
        QQuickItem *row = add(id);
        while (row && !QByteArray(row->metaObject()->className()).startsWith("ShortcutRow"))
            row = row->parentItem();
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (QByteArray(child->metaObject()->className()).startsWith("ChordChip"))
                    out << child;
                walk(child);
            }
        };
        if (row)
            walk(row);
        // The walk delivers the chips in tree order; sorting by their horizontal scene position
        // gives the order in which they are seen, so first() is the leftmost.
        std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x(); });
        return out;
    };
    const auto click = [&](QQuickItem *item) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    ASSERT_TRUE(waitUntil([&] { return stopOf(add(find)) && !chips(find).isEmpty(); }));

    // One stop per action, not merged; the chip is a stop inside its row's stop.
    QQuickItem *findStop = stopOf(add(find));
    QQuickItem *otherStop = stopOf(add(QStringLiteral("app.search_everything")));
    ASSERT_TRUE(findStop && otherStop);
    EXPECT_NE(findStop, otherStop);
    // A merged stop would fold the chords into the row's own text, and the chips could no longer
    // be reached one by one.
    EXPECT_FALSE(findStop->property("mergeDescendants").toBool());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(findStop);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Grouping);
    // A lambda cannot name itself, so it is handed to itself as `self` for the recursion. It
    // searches all levels below the node and not just the direct children, as other accessible
    // items may lie between the row and its chip.
    const auto reaches = [](auto &&self, QAccessibleInterface *n, QObject *target) -> bool {
        for (int i = 0; n && i < n->childCount(); ++i)
            if (n->child(i)->object() == target || self(self, n->child(i), target))
                return true;
        return false;
    };
    EXPECT_TRUE(reaches(reaches, node, chips(find).first()));

    // The Ctrl+F chip: a Tab is refused and moves nothing, then Ctrl+Shift+F ends the recording.
    QQuickItem *chip = chips(find).first();
    // Fixes the starting point: the leftmost chip carries the default chord. If an earlier change
    // of the shortcuts were still in force, the steps below would be recording over something
    // else.
    ASSERT_EQ(chip->property("chord").toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Ctrl+F"));
    click(chip);
    ASSERT_TRUE(waitUntil([&] { return editor->recording(); }));
    // Remembered while the recording is already on, so the comparison is with the item that holds
    // the keys now and not with the one focused before the click.
    QQuickItem *focused = window.activeFocusItem();
    QTest::keyClick(&window, Qt::Key_Tab);
    // There is no event to wait for when nothing should happen, so a short pause gives a wrongly
    // handled Tab the chance to show.
    QTest::qWait(50);
    EXPECT_TRUE(editor->recording()) << "a Tab ended the recording";
    EXPECT_EQ(window.activeFocusItem(), focused) << "a Tab moved the focus while recording";
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return !editor->recording(); })) << "the typed chord never reached the recorder";
    // The rows were made anew: the add button of the new row records too.
    ASSERT_TRUE(waitUntil([&] { return add(find) && stopOf(add(find)); }));
    // Clicks a button that was created after the first recording, which proves that the recorder's
    // hold on the keys is not tied to the rows that existed when the page opened.
    click(add(find));
    ASSERT_TRUE(waitUntil([&] { return editor->recording(); }));
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return !editor->recording(); })) << "the second recording lost the keys";
    // Puts the default chords back, so that neither Ctrl+Shift+F nor Ctrl+Shift+J stays bound
    // after the test.
    editor->resetAction(find);
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(100);
}

// The palette stands over the dimmed window on a strong shadow of its own, under its rounded panel.
TEST(DesktopViews, ThePaletteCastsItsShadowAndCutsLongRows)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(root.show());
    QObject *palette = openPalette(root.window);
    ASSERT_TRUE(palette);
    auto *background = palette->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    QQuickItem *shadow = findItemByName(background, QStringLiteral("paletteShadow"));
    ASSERT_TRUE(shadow) << "no shadow under the panel";
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_GE(shadow->property("glowRadius").toReal(), 20.0);
    EXPECT_GT(shadow->y(), 0.0) << "cast below the panel";

    // A row too long for the panel cuts its title and author with an ellipsis inside the row, and a screen
    // reader hears which row is selected.
    auto *model = palette->property("model").value<CommandPaletteModel *>();
    // The pointer rests away from the rows, so hovering selects none of them.
    QTest::mouseMove(&root.window, QPoint(2, root.window.height() - 2));
    // Forty times seven characters make a title of 280, and the author comes to 140: both far
    // wider than a palette inside a window of 1000.
    LibrarySearchEntry longOne = paletteEntry(QStringLiteral("long-novel"), QString(QStringLiteral("Harbor ")).repeated(40));
    longOne.author = QString(QStringLiteral("Author ")).repeated(20);
    LibrarySearchEntry shortOne = paletteEntry(QStringLiteral("short-novel"), QStringLiteral("Quay"));
    // A minute older than the long entry, so the two have a definite order by last use. The
    // selection checks below count on the long row being index 0 and this one being next.
    shortOne.lastActivity = longOne.lastActivity.addSecs(-60);
    // Replaces the palette's data directly, so the rows don't depend on what the library of this
    // test happens to hold.
    model->setData({longOne, shortOne}, {});
    QQuickItem *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = paletteRow(palette, longOne.title)) != nullptr; }, 3000));
    const std::function<QQuickItem *(QQuickItem *, const QString &)> textItem = [&](QQuickItem *item, const QString &text) -> QQuickItem * {
        for (QQuickItem *child : item->childItems()) {
            // Having a `truncated` property marks an item as a QML text. The comparison uses the
            // full string, because eliding changes only what is drawn and leaves `text` as it was
            // set.
            if (child->property("truncated").isValid() && child->property("text").toString() == text)
                return child;
            if (QQuickItem *found = textItem(child, text))
                return found;
        }
        return nullptr;
    };
    QQuickItem *title = textItem(row, longOne.title);
    QQuickItem *subtitle = textItem(row, longOne.author);
    ASSERT_TRUE(title && subtitle);
    EXPECT_TRUE(title->property("truncated").toBool()) << "the long title is not cut with an ellipsis";
    // Title, author and row each have their own coordinates, so their right edges are compared
    // after mapping to the scene.
    const qreal rowRight = row->mapToScene(QPointF(row->width(), 0)).x();
    EXPECT_LE(title->mapToScene(QPointF(title->width(), 0)).x(), rowRight) << "the title runs past its row";
    EXPECT_LE(subtitle->mapToScene(QPointF(subtitle->width(), 0)).x(), rowRight) << "the author runs past its row";

    // The selected row says so; moving down passes the selection on.
    const auto selectedOf = [](QQuickItem *rowItem) {
        // Looks at the row's direct children for the one that presents itself as a button to
        // screen readers and reports its selected state. The result is empty when there is none,
        // which keeps "not selected" apart from "not announced at all".
        for (QQuickItem *child : rowItem->childItems())
            if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(child);
                node && node->role() == QAccessible::Button)
                return std::optional<bool>(node->state().selected);
        return std::optional<bool>();
    };
    QQuickItem *other = paletteRow(palette, QStringLiteral("Quay"));
    ASSERT_TRUE(other);
    ASSERT_TRUE(selectedOf(row).has_value());
    model->setSelectedIndex(0);
    EXPECT_TRUE(*selectedOf(row));
    // The fallback is always the opposite of what is expected: true where false is wanted, false
    // where true is wanted. A row with no accessible button therefore fails the check instead of
    // passing by accident.
    EXPECT_FALSE(selectedOf(other).value_or(true));
    QTest::keyClick(&root.window, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectedOf(other).value_or(false); }, 3000));
    EXPECT_FALSE(selectedOf(row).value_or(true));
    QMetaObject::invokeMethod(palette, "close");
    // The open state is static and shared by the process, so the test waits until it is cleared
    // before the next one opens a palette.
    EXPECT_TRUE(QTest::qWaitFor([] { return !CommandPaletteModel::isOpen(); }, 3000));
}

// Each kind of row the palette lists opens what it names, clicked or chosen with Enter: a library novel, a
// book, a setting and a command; the palette is closed by then and the click does not reach the page below.
TEST(DesktopViews, ThePaletteOpensEveryKindOfRow)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    // The settings tab reaches the network through the shared client, on loopback.
    FakeApiServer api(1);
    // The shared client is pointed at the local server before the root view is built, so it is
    // already in place when a page first makes a request.
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1000));
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    auto unregister = ShortcutDispatcher::instance().registerHandler(ShortcutScope::app, [](AppShortcut s) {
        return AppShortcutsRules::run(s);
    });
    ShownRoot root(1000);
    ASSERT_TRUE(root.show());
    QQuickWindow &window = root.window;
    const QList<LibrarySearchEntry> library{paletteEntry(QStringLiteral("harbor-novel"), QStringLiteral("Harbor Lights")),
                                            paletteEntry(QStringLiteral("book:local-harbor"), QStringLiteral("Harbor Guide"))};

    // One line per kind of row: the text typed, the title of the row to choose, whether it is
    // chosen by keyboard or by mouse, and the location expected afterwards. A null location means
    // that it is taken from the row itself.
    const struct {
        const char *query;
        const char *row;
        bool byKeyboard;
        const char *lands;
    } cases[] = {
        {"harbor", "Harbor Lights", false, "/novel/harbor-novel"},
        {"harbor", "Harbor Guide", true, nullptr}, // the book's own location, read from its row
        {">settings", "Settings", false, "/settings"},
        {">shortcuts", "Keyboard shortcuts", true, "/settings/shortcuts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // Starting each case at the shelf makes the arrival a real move; otherwise a case could
        // pass because the previous one had already ended at its location.
        AppRouter::instance().go(QStringLiteral("/"));
        QTest::qWait(200);
        QObject *palette = openPalette(window);
        ASSERT_TRUE(palette);
        auto *model = palette->property("model").value<CommandPaletteModel *>();
        // Both entries contain "harbor", so the first two cases must tell two results of the same
        // query apart instead of opening the only one there is.
        model->setData(library, {});
        for (const QChar ch : QString::fromLatin1(c.query))
            QTest::keyClick(&window, ch.toLatin1());
        QQuickItem *row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (row = paletteRow(palette, QString::fromLatin1(c.row))) != nullptr; }, 3000));
        int index = -1;
        // Finds the row's position in the model, which is what selectedIndex() counts in, by
        // title. If the title is absent the index stays -1, and the assertion below stops the test
        // before the loop that presses Down could run without end.
        for (int i = 0; i < model->items().size(); ++i)
            if (model->items()[i].title == QLatin1String(c.row))
                index = i;
        ASSERT_GE(index, 0);
        // A copy, because the model's list may change once the palette acts on the choice and
        // closes, while the location is still needed for the comparison.
        const PaletteItem item = model->items()[index];
        if (c.byKeyboard) {
            // Walks down from whatever is selected at first until the wanted row is reached, so
            // the test doesn't depend on how many rows stand above it.
            while (model->selectedIndex() != index)
                QTest::keyClick(&window, Qt::Key_Down);
            QTest::keyClick(&window, Qt::Key_Return);
        } else {
            // The row's own line, below its group's heading when it has one.
            const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() - 22));
            // The pointer is moved onto the row before the press, as a real one would be, so hover
            // handling has taken place when the click arrives.
            QTest::mouseMove(&window, at.toPoint());
            QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        }
        const QString expected = c.lands ? QString::fromLatin1(c.lands) : item.location;
        // An empty location would make the comparison below meaningless, so a row without one is a
        // failure in itself.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return AppRouter::instance().location() == expected; }, 3000))
            << "at " << AppRouter::instance().location().toStdString();
        // Checked after the move in each case: the next round opens a palette again and must not
        // find the old one still closing.
        EXPECT_TRUE(QTest::qWaitFor([] { return !CommandPaletteModel::isOpen(); }, 3000)) << "the palette closed";
    }
    AppRouter::instance().go(QStringLiteral("/"));
    unregister();
}

// Escape closes the topmost popup of the window whether or not it holds the keyboard focus, one per press: a
// side panel with the focus inside, a dialog (rejected), a sheet that never took the focus; a notice laid over
// the page is no popup to close, and a popup that keeps itself open (a progress dialog) keeps those below too.
// A horizontal strip under an ordinary mouse wheel: a notch towards the user moves it on towards its end, a
// notch away brings it back.
TEST(DesktopViews, TheWheelMovesAHorizontalStripTheWayItTurns)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQmlEngine engine;
    // This engine is separate from the root view's and does not know the application's modules, so
    // `Velmora.Desktop` has to be made importable from the resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The content is 1000 wide in a view of 300, so the strip can travel from 0 to 700. It starts
    // at 100 to leave room on both sides; from 0, a turn back could not be told from no movement
    // at all.
    component.setData(R"(
import QtQuick
import Velmora.Desktop
Flickable {
    id: rail
    width: 300; height: 100
    contentWidth: 1000; contentHeight: 100
    flickableDirection: Flickable.HorizontalFlick
    contentX: 100
    DesktopWheelScroll { flickable: rail }
}
)", QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto *strip = qobject_cast<QQuickItem *>(made.get());
    ASSERT_TRUE(strip) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(300, 100);
    // Puts the strip into the window for display and input; `made` remains its owner.
    strip->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Sends one wheel event to the middle of the strip and returns the position right afterwards.
    // The angle is vertical only, 120 being one notch, and there is no pixel delta and no scroll
    // phase: this is how a plain mouse wheel reports, unlike a touchpad. Any sideways movement
    // must therefore come from the wheel handler translating the turn.
    const auto turn = [&](QPoint angle) {
        const QPointF at = strip->mapToScene(QPointF(150, 50));
        QWheelEvent wheel(at, window.mapToGlobal(at.toPoint()), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(&window, &wheel);
        return strip->property("contentX").toReal();
    };
    EXPECT_GT(turn(QPoint(0, -120)), 100.0) << "towards the user: on towards the end";
    // The second turn is measured against where the first one left the strip, not against the
    // starting 100, since the length of a step is not the point here.
    const qreal moved = strip->property("contentX").toReal();
    EXPECT_LT(turn(QPoint(0, 120)), moved) << "away from the user: back towards the start";
}

// Opens four popups on top of each other and presses Escape four times. The first three presses
// each take one popup from the top, and the fourth has only the notice left and closes nothing. A
// second part sets a popup with no automatic closing over a sheet and shows that it blocks Escape
// for the sheet until it is closed by code.
TEST(DesktopViews, EscapeClosesTheTopmostPopupEverywhere)
{
    PopupsOnRoot stage;
    ASSERT_TRUE(stage.make(R"(
import QtQuick
import QtQuick.Controls
Item {
    anchors.fill: parent
    property alias notice: notice
    property alias sheet: sheet
    property alias dialog: dialog
    property alias panel: panel
    property alias progress: progress
    property int rejections: 0
    Popup { id: notice; parent: Overlay.overlay; modal: false; closePolicy: Popup.NoAutoClose; width: 200; height: 40 }
    Popup { id: sheet; parent: Overlay.overlay; modal: true; width: 400; height: 300
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside }
    Dialog { id: dialog; parent: Overlay.overlay; modal: true; width: 300; height: 200; onRejected: rejections++ }
    Popup { id: panel; parent: Overlay.overlay; modal: true; dim: false; focus: true; width: 320; height: 600
            TextField { id: field; objectName: "panelField"; width: 200 } }
    Popup { id: progress; parent: Overlay.overlay; modal: true; closePolicy: Popup.NoAutoClose; width: 200; height: 100 }
}
)")) << stage.error.toStdString();
    QQuickWindow &window = stage.root->window;
    auto *popups = qobject_cast<QQuickItem *>(stage.made.get());
    const auto popup = [&](const char *name) { return stage.popup(name); };
    const auto isOpen = [&](const char *name) { return stage.isOpen(name); };
    const auto open = [&](const char *name) { stage.open(name); };

    // The order of opening is the order of stacking, so the panel ends on top and the notice at
    // the bottom. The table below follows from this and changes if the order does.
    for (const char *name : {"notice", "sheet", "dialog", "panel"})
        open(name);
    // The focus inside the panel, on a text field: its own Escape still closes the panel.
    QQuickItem *field = popups->findChild<QQuickItem *>(QStringLiteral("panelField"));
    ASSERT_TRUE(field);
    // A text field gets key presses before its popup does, which makes it the hardest place for
    // Escape to be heard from.
    field->forceActiveFocus();
    // One entry per press: the popup expected to close, then those that must remain. In the last
    // entry null stands for a press that closes nothing.
    const struct {
        const char *closes;
        QStringList stillOpen;
    } steps[] = {
        {"panel", {"notice", "sheet", "dialog"}},
        {"dialog", {"notice", "sheet"}},
        {"sheet", {"notice"}},
        {nullptr, {"notice"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.closes ? step.closes : "nothing");
        QTest::keyClick(&window, Qt::Key_Escape);
        if (step.closes) {
            // Waiting until the popup is completely gone also keeps the next press from meeting
            // one that is still closing and being spent on it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen(step.closes); }, 2000));
        }
        for (const QString &name : step.stillOpen)
            EXPECT_TRUE(isOpen(name.toLatin1().constData())) << name.toStdString();
    }
    // Exactly one: the dialog's own press rejected it, and the presses for the panel, the sheet
    // and the notice did not.
    EXPECT_EQ(popups->property("rejections").toInt(), 1) << "Escape rejects a dialog";

    open("sheet");
    open("progress");
    QTest::keyClick(&window, Qt::Key_Escape);
    // Nothing is expected to change, so there is no condition to wait for; the pause leaves time
    // for a wrong close to become visible.
    QTest::qWait(200);
    EXPECT_TRUE(isOpen("progress"));
    EXPECT_TRUE(isOpen("sheet")) << "Escape does not reach past a popup that keeps itself open";
    // Closed by code, the only way left for a popup whose close policy rules out closing by
    // itself. The next Escape then reaches the sheet again.
    QMetaObject::invokeMethod(popup("progress"), "close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("progress"); }, 2000));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("sheet"); }, 2000));
    QMetaObject::invokeMethod(popup("notice"), "close");
}

// A sheet opened over another sheet scrolls under the wheel like the first one does; a wheel turned over the
// scrim beside it reaches nothing beneath.
TEST(DesktopViews, TheWheelScrollsASheetOpenedOverAnotherSheet)
{
    PopupsOnRoot stage;
    ASSERT_TRUE(stage.make(R"(
import QtQuick
import QtQuick.Controls
Item {
    anchors.fill: parent
    property alias lower: lower
    property alias upper: upper
    property alias lowerList: lowerList
    property alias upperList: upperList
    Popup { id: lower; parent: Overlay.overlay; modal: true; x: 20; y: 20; width: 900; height: 700
            ListView { id: lowerList; anchors.fill: parent; model: 200; delegate: Text { text: "row " + index; height: 30 } } }
    Popup { id: upper; parent: Overlay.overlay; modal: true; x: 300; y: 150; width: 400; height: 400
            ListView { id: upperList; anchors.fill: parent; model: 200; delegate: Text { text: "row " + index; height: 30 } } }
}
)")) << stage.error.toStdString();
    QQuickWindow &window = stage.root->window;
    // Reads a list by its alias at each call, so the checks always ask the list itself for its
    // current position.
    const auto list = [&](const char *name) { return stage.made->property(name).value<QQuickItem *>(); };
    // Each turn carries its time, as the display's events do: a list measures its speed from them and takes
    // turns with no time between them for one.
    ulong stamp = 100000;
    // Turns the wheel three notches towards the user at a scene position, the events 60
    // milliseconds apart by their own timestamps. `stamp` lives outside the lambda, so time goes
    // on rising from one call to the next and never jumps back.
    const auto turnOver = [&](QPointF at) {
        for (int turn = 0; turn < 3; ++turn) {
            QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                              QPointingDevice::primaryPointingDevice());
            wheel.setTimestamp(stamp += 60);
            QCoreApplication::sendEvent(&window, &wheel);
        }
    };
    stage.open("lower");
    turnOver(list("lowerList")->mapToScene(QPointF(100, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list("lowerList")->property("contentY").toReal() > 0; }, 2000))
        << "one sheet alone scrolls";
    // A list coasts on after the last notch. Only once it is at rest is its position a fixed value
    // that can be compared for equality later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list("lowerList")->property("moving").toBool(); }, 3000));
    const qreal lowerAt = list("lowerList")->property("contentY").toReal();

    stage.open("upper");
    QQuickItem *upperList = list("upperList");
    turnOver(upperList->mapToScene(QPointF(upperList->width() / 2, upperList->height() / 2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return upperList->property("contentY").toReal() > 0; }, 2000))
        << "the sheet on top scrolls";
    // And goes on scrolling under later turns, with no press in it first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !upperList->property("moving").toBool(); }, 3000));
    const qreal upperAt = upperList->property("contentY").toReal();
    // The same spot again after the list has come to rest: the first turns must not have worked
    // merely because the popup had just been opened.
    turnOver(upperList->mapToScene(QPointF(upperList->width() / 2, upperList->height() / 2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return upperList->property("contentY").toReal() > upperAt; }, 2000))
        << "the sheet on top scrolls again";
    // The lower sheet starts at 20, 20, so this point lies near 80, 80 in the window, well left of
    // and above the upper sheet at 300, 150. It is over the scrim, with the lower list directly
    // beneath.
    turnOver(list("lowerList")->mapToScene(QPointF(60, 60)));
    QTest::qWait(300);
    // Exact equality is right here: the list was at rest when `lowerAt` was read, so any
    // difference means that the wheel got through the scrim.
    EXPECT_EQ(list("lowerList")->property("contentY").toReal(), lowerAt) << "the covered sheet stays where it was";
    QMetaObject::invokeMethod(stage.popup("upper"), "close");
    QMetaObject::invokeMethod(stage.popup("lower"), "close");
}

// A move to another screen made without a press (a shortcut, the palette, a link) closes the popovers and menus
// of the screen left; sheets, notices and what was opened from inside a sheet stay.
TEST(DesktopViews, AMoveToAnotherScreenClosesThePagePopovers)
{
    PopupsOnRoot stage;
    // `popover` and `inner` are the same kind of popup with the same default behaviour and differ
    // only in where they hang: one on a box of the page, the other on a box inside the sheet. So
    // the test tells apart closing by place from closing by type. The context menu is modal and
    // the sheet is too, which shows that being modal is not what saves a popup.
    ASSERT_TRUE(stage.make(R"(
import QtQuick
import QtQuick.Controls
Item {
    anchors.fill: parent
    property alias popover: popover
    property alias menu: menu
    property alias contextMenu: contextMenu
    property alias notice: notice
    property alias sheet: sheet
    property alias inner: inner
    Rectangle { id: anchorBox; width: 40; height: 30 }
    Popup { id: popover; parent: anchorBox; y: 34; width: 200; height: 60 }
    Menu { id: menu; parent: anchorBox; MenuItem { text: "One" } }
    Menu { id: contextMenu; parent: anchorBox; modal: true; MenuItem { text: "Two" } }
    Popup { id: notice; parent: Overlay.overlay; modal: false; closePolicy: Popup.NoAutoClose; width: 200; height: 40 }
    Popup { id: sheet; parent: Overlay.overlay; modal: true; width: 400; height: 300
            Rectangle { id: inSheet; width: 40; height: 30 }
            Popup { id: inner; parent: inSheet; y: 34; width: 120; height: 40 } }
}
)")) << stage.error.toStdString();
    // The sheet is opened before `inner`, whose parent is inside it and is on screen only while
    // the sheet is.
    for (const char *name : {"popover", "menu", "contextMenu", "notice", "sheet", "inner"})
        stage.open(name);

    // The route is changed by code with no press anywhere, so closing on an outside press plays no
    // part; what closes here is closed because of the move itself.
    AppRouter::instance().go(QStringLiteral("/settings"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !stage.isOpen("popover") && !stage.isOpen("menu") && !stage.isOpen("contextMenu"); }, 2000));
    for (const char *name : {"notice", "sheet", "inner"})
        EXPECT_TRUE(stage.isOpen(name)) << name;
    // From the inside out: the inner popup goes before the sheet that contains its parent.
    for (const char *name : {"inner", "sheet", "notice"})
        QMetaObject::invokeMethod(stage.popup(name), "close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stage.isOpen("sheet") && !stage.isOpen("notice"); }, 2000));
}

// A page may lift a view of its own onto the overlay (the reader globe's full screen) and give it the focus: the
// window keeps that focus there, so the view's own Escape is heard.
TEST(DesktopViews, AViewLiftedOntoTheOverlayKeepsTheKeys)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/settings"));
    ShownRoot root(1000);
    ASSERT_TRUE(root.show());
    // The page is built with the root view's engine, and the same engine supplies the context for
    // the two-step creation below.
    QQmlEngine *engine = qmlEngine(root.view->rootItem());
    QQmlComponent component(engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
Item {
    anchors.fill: parent
    property alias lifted: lifted
    property int escapes: 0
    Rectangle {
        id: lifted
        parent: Overlay.overlay
        anchors.fill: parent
        Keys.onEscapePressed: escapes++
    }
}
)", QUrl());
    // In the window before its bindings run, so the overlay it lifts onto is the window's.
    std::unique_ptr<QObject> made(component.beginCreate(engine->rootContext()));
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto *page = qobject_cast<QQuickItem *>(made.get());
    page->setParentItem(root.view->rootItem());
    component.completeCreate();
    auto *lifted = page->property("lifted").value<QQuickItem *>();
    ASSERT_TRUE(lifted);
    // The window is asked to become active first, because an item can take key presses only in a
    // window that has the keyboard.
    root.window.requestActivate();
    lifted->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lifted->hasActiveFocus(); }, 2000));
    QTest::keyClick(&root.window, Qt::Key_Escape);
    // One press, counted once: the key went to the lifted view and was not swallowed by the
    // window's own handling of Escape.
    EXPECT_EQ(page->property("escapes").toInt(), 1);
    EXPECT_TRUE(lifted->hasActiveFocus()) << "the window took the focus back from the lifted view";
}

// The caption buttons lie above every popup and answer the first click whatever is open: with a modal sheet
// that closes on a press outside and a panel over the whole window, one click on Maximise fills the screen
// (no window manager here) and leaves both open, and one more restores the window.
TEST(DesktopViews, CaptionButtonsAnswerTheFirstClickOverAnyPopup)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(root.show());
    QQuickWindow &window = root.window;
    DesktopWindow &desktop = DesktopWindow::instance();
    // Makes the window behave as if no window manager were present, so maximising is done by
    // setting the geometry and can be checked exactly. The check belongs to a process-wide object
    // and is put back at the end.
    desktop.setWindowManagerCheck([] { return false; });
    runTask(desktop.init(&window));
    // Taken before the first click, as the reference for the second one: restoring must bring back
    // this exact position and size.
    const QRect normal = window.geometry();
    QQmlComponent component(qmlEngine(root.view->rootItem()));
    component.setData(R"(
import QtQuick
import QtQuick.Controls
Item {
    property alias sheet: sheet
    property alias panel: panel
    Popup { id: sheet; parent: Overlay.overlay; modal: true; x: 300; y: 200; width: 400; height: 300
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside }
    Popup { id: panel; parent: Overlay.overlay; modal: true; dim: false; x: 0; y: 0
            width: parent ? parent.width : 0; height: parent ? parent.height : 0
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            background: Rectangle { color: "red" } }
}
)", QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    qobject_cast<QQuickItem *>(made.get())->setParentItem(root.view->rootItem());
    QObject *sheet = made->property("sheet").value<QObject *>();
    QObject *panel = made->property("panel").value<QObject *>();
    // The sheet opens first and the panel last, so the panel, as large as the window, lies over
    // everything including the place of the caption buttons. Both are fully open before the click,
    // so a transition can't be the reason for the result.
    for (QObject *popup : {sheet, panel}) {
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 2000));
    }
    QQuickItem *maximize = findNamed(window.contentItem(), QStringLiteral("captionMaximize"));
    ASSERT_TRUE(maximize);
    const QPoint centre = maximize->mapToScene(QPointF(maximize->width() / 2, maximize->height() / 2)).toPoint();

    QTest::mouseMove(&window, centre);
    // A single click has to do the work. Both popups close on a press outside, so a press that
    // reached them first would close one of them and leave the window as it was.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.maximized(); }, 2000)) << "the first click maximises";
    ASSERT_NE(window.screen(), nullptr);
    EXPECT_EQ(window.geometry(), window.screen()->availableGeometry());
    EXPECT_TRUE(sheet->property("visible").toBool() && panel->property("visible").toBool())
        << "a press on the strip closes no popup";

    // Worked out again because the window has just grown and the button has moved with its edge;
    // the old point would now miss it.
    const QPoint again = maximize->mapToScene(QPointF(maximize->width() / 2, maximize->height() / 2)).toPoint();
    QTest::mouseMove(&window, again);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !desktop.maximized(); }, 2000));
    // The full rectangle is compared, so a window that got its size back but not its position
    // would fail.
    EXPECT_EQ(window.geometry(), normal);
    desktop.setWindowManagerCheck({});
}

// Goes through both kinds of update in one window. The forced decision is in place before the root
// view is built, so the blocking screen is the first thing it shows; then the decision is lifted,
// the shelf comes back, and the optional offer is opened as a sheet over it.
TEST(DesktopViews, ForceUpdateScreenAndOptionalUpdateSheet)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString out = shotDirectory();
    OnboardingStatus::instance().setRow(true);
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("ForceUpdateScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/AppUpdate/presentation/ForceUpdateScreen.qml")));
    AppUpdateConfig config;
    config.enabled = true;
    config.minSupportedVersion = QStringLiteral("1.3");
    config.latestVersion = QStringLiteral("1.4.0");
    config.storeUrl = QStringLiteral("https://velmora.app/download");
    config.title = QStringLiteral("A new version is available");
    config.messageOptional = QStringLiteral("Update to get the latest improvements and fixes.");
    config.messageForced = QStringLiteral("This version is no longer supported. Please update to continue.");
    config.ctaUpdate = QStringLiteral("Update now");
    config.ctaLater = QStringLiteral("Later");
    config.ctaSkipVersion = QStringLiteral("Skip this version");
    // Version 1.2.0 is below the smallest supported version, 1.3, so the decision is a forced
    // update and not merely an offer of 1.4.0.
    const AppUpdateDecision forced = config.evaluate(QStringLiteral("1.2.0"));
    ASSERT_TRUE(isForcedUpdate(forced));
    AppUpdateProviders::instance().setDecision(forced);
    // The decision goes to two places: the providers hold it for the update screens, and the
    // router uses it to redirect. With the first alone, the move to the shelf below would simply
    // reach the shelf.
    AppRouter::instance().setUpdateDecision(forced);
    AppRouter::instance().go(QStringLiteral("/"));
    // The shelf was asked for, but the router ends at the update screen; this is the redirect that
    // keeps the user from getting past it.
    ASSERT_EQ(AppRouter::instance().location(), QStringLiteral("/force-update"));

    ShownRoot root(1280);
    ASSERT_TRUE(root.show());
    QQuickWindow &window = root.window;
    ASSERT_TRUE(findNamed(window.contentItem(), QStringLiteral("forceUpdateScreen")));

    // Saves four pictures per name, two themes by two widths, for example
    // "force-update-420-light.png". It finishes in dark at 1280 wide, and that is the state in
    // which the next part begins.
    const auto shoot = [&](const QString &name) {
        for (const char *theme : {"light", "dark"}) {
            setTheme(theme);
            for (int width : {420, 1280}) {
                window.resize(width, 860);
                QTest::qWait(350);
                saveShot(window, out + QStringLiteral("/%1-%2-%3.png").arg(name).arg(width).arg(QLatin1String(theme)));
            }
        }
    };
    shoot(QStringLiteral("force-update"));

    // Both holders of the decision are cleared before the move; if the router still had the forced
    // one, it would send the shelf straight back to the update screen.
    AppUpdateProviders::instance().setDecision(NoUpdate{});
    AppRouter::instance().setUpdateDecision(NoUpdate{});
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(300);
    // The offer is built from the same configuration without going through evaluate(), and its
    // style is then set to popup so that it is shown as the sheet.
    OptionalUpdate offer = config.optionalUpdate(QStringLiteral("1.4.0"));
    offer.style = OptionalUpdateStyle::popup;
    OptionalUpdateSheet &sheet = OptionalUpdateSheet::instance();
    // The sheet object only holds the offer; something in the shown root view has to present it.
    // This makes a missing presenter fail here, instead of yielding pictures with no sheet in
    // them.
    ASSERT_TRUE(sheet.presenterReady());
    sheet.open(offer);
    QTest::qWait(500);
    shoot(QStringLiteral("optional-update"));
    // Answers the offer as the "Later" button would, so the shared sheet object is closed again
    // when the test ends.
    sheet.later();
    // The sheet finishes once its closing transition has run, which a loaded machine may stretch.
    EXPECT_TRUE(waitUntil([&] { return !sheet.isOpen(); }));
}
