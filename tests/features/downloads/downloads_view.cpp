// A test view of the downloads screen and its sheets, written as a screenshot.
// Usage: downloads_view <width> <height> <light|dark>
//        <empty|running|translating|finished|failed|download|download-coins|auto|epub|epub-accepted|coin-notice|mobile-data|coins-short|offline>
//        <out.png>
#include "core/database/database_service.h"
#include "core/network/connectivity_guard.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/downloads/data/download_seams.h"
#include "features/downloads/data/epub_export_notifier.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

namespace {

// Builds a row in the shape the screen model takes. The job id doubles as the novel key, so rows
// that should share a novel must come from `jobOf` instead. An eta or rate that is not given stays
// an invalid variant rather than 0.
QVariantMap job(const QString &id, const QString &title, int start, int end, int progress, const QString &status,
                QVariant eta = {}, QVariant rate = {}, bool inLibrary = true)
{
    // Both ends of the range count, hence the + 1: chapters 1000 to 1999 make a total of 1000, and
    // 0 to 49 make 50.
    return {{"jobId", id}, {"novelKey", id}, {"title", title}, {"chStart", start}, {"chEnd", end}, {"progress", progress},
            {"total", end - start + 1}, {"status", status}, {"etaSeconds", eta}, {"rate", rate}, {"inLibrary", inLibrary}};
}

// Another job of the novel `novel`, from the request `batch` when given.
QVariantMap jobOf(const QString &novel, const QString &id, int start, int end, int progress, const QString &status,
                  const QString &batch = {})
{
    // Starts from a plain row with no title, then overwrites the novel key that `job` had filled
    // with the job id. Without a batch the key is still present but holds an invalid variant.
    QVariantMap row = job(id, {}, start, end, progress, status);
    row.insert("novelKey", novel);
    row.insert("batchId", batch.isEmpty() ? QVariant() : QVariant(batch));
    return row;
}

// A wallet that charges 2 coins a chapter, with `coins` coins and the notice not seen yet.
class PreviewWallet : public DownloadCoinWallet
{
public:
    explicit PreviewWallet(int coins) : m_coins(coins) {}
    bool downloadsCostCoins() const override { return true; }
    int chapterCost() const override { return 2; }
    int balance() const override { return m_coins; }
    bool costNoticeSeen() const override { return m_seen; }
    void markCostNoticeSeen() override { m_seen = true; }

private:
    int m_coins;
    bool m_seen = false;
};

} // namespace

// Sets up storage, theme and the fake seams, loads a small QML window around the real screen,
// opens the sheet or presses the button the view asks for, and saves a grab. The exit code is 0
// after the grab, 1 when the QML does not load and 2 when the time limit runs out first.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList args = app.arguments();
    // Missing arguments fall back to a 420 by 820 light window showing "running". A width or
    // height that is no number becomes 0, since `toInt` reports failure that way.
    const int w = args.value(1, "420").toInt();
    const int h = args.value(2, "820").toInt();
    const bool dark = args.value(3) == "dark";
    const QString view = args.value(4, "running");
    const QString out = args.value(5, "downloads.png");

    const QDir fonts(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/fonts/newsreader"));
    for (const QString &name : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(name));

    // The temporary folder and the scope come before the database opens, and both stay alive until
    // `main` returns.
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerDownloadsQml();
    AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
    // The grab is taken after a fixed delay, so it should show a settled state and not a frame
    // from the middle of a transition.
    UiSwitches::instance().setAnimationsDisabled(true);

    // Bulk translations under "Translating": one running, one queued.
    if (view == "translating")
        DownloadsTranslatingSource::instance().rows = [] {
            return QVariantList{QVariantMap{{"novelKey", "t1"}, {"jobId", "translate:t1"}, {"title", "The Lantern Keeper of Veyl"},
                                            {"status", "running"}, {"done", 7}, {"failed", 1}, {"total", 20}, {"inLibrary", true}},
                                QVariantMap{{"novelKey", "t2"}, {"jobId", "translate:t2"}, {"title", "Salt & Iron"},
                                            {"status", "queued"}, {"done", 0}, {"failed", 0}, {"total", 12}, {"inLibrary", true}}};
        };
    DownloadsScreenModel screenModel;
    if (view == "empty") {
        screenModel.setRows({});
    } else if (view == "running" || view == "translating") {
        // One novel in three jobs of the same batch: chapters 0 to 999 done, 1000 to 1999 running
        // at 412 of 1000, and 2000 to 2399 queued. They are passed out of chapter order and with
        // another novel's row in between, so the screen has to bring them together itself.
        QVariantMap lantern = job("a", "The Lantern Keeper of Veyl", 1000, 1999, 412, "running", 540, 68.0);
        lantern.insert("batchId", "lantern");
        QVariantMap lanternRest = jobOf("a", "a3", 2000, 2399, 0, "queued", "lantern");
        QVariantMap lanternFirst = jobOf("a", "a1", 0, 999, 1000, "done", "lantern");
        screenModel.setRows({lantern, lanternRest, job("b", "Salt & Iron", 1000, 1999, 0, "queued"), lanternFirst,
                             job("c", "River of Quiet Names", 0, 49, 50, "done")});
    } else if (view == "finished") {
        // Covers the awkward finished rows: two separate ranges of one novel, a long title whose
        // job is done with 97 of 100 chapters, and a novel that is no longer in the library.
        screenModel.setRows({job("c", "River of Quiet Names", 0, 49, 50, "done"), jobOf("c", "c2", 120, 139, 20, "done"),
                             job("d", "A Very Long Title That Keeps Going Past The Edge Of Any Narrow Window", 100, 199, 97, "done"),
                             job("e", "Gone Novel", 0, 9, 10, "done", {}, {}, false)});
    } else {
        // The remaining views share these rows, so a sheet or a question is drawn over the failed
        // and cancelled jobs. Novels f and g have two stopped ranges each, while h has one.
        screenModel.setRows({job("f", "Salt & Iron", 0, 99, 61, "failed"), jobOf("f", "f2", 100, 199, 90, "failed"),
                             job("g", "Moth Queen", 200, 299, 12, "cancelled"), jobOf("g", "g2", 400, 409, 0, "cancelled"),
                             job("h", "Ash Orchard", 10, 19, 3, "cancelled"),
                             job("c", "River of Quiet Names", 0, 49, 50, "done")});
    }
    // The questions of a chapter's download button.
    if (view == "download-coins" || view == "coin-notice")
        AppScope::instance().set<DownloadCoinWallet>(std::make_unique<PreviewWallet>(150));
    // One coin is less than the 2 a single chapter costs, so even the smallest download cannot be
    // paid.
    if (view == "coins-short")
        AppScope::instance().set<DownloadCoinWallet>(std::make_unique<PreviewWallet>(1));
    if (view == "coins-short") {
        // The cast holds because the lines above have just put a `PreviewWallet` in the scope for
        // this view. The cost notice is marked as seen so that it does not come up in place of the
        // shortage.
        auto *wallet = static_cast<PreviewWallet *>(&DownloadCoinWallet::instance());
        wallet->markCostNoticeSeen();
    }
    // The network answers are fixed for every view, which keeps the picture independent of the
    // connection of the machine that draws it.
    if (view == "mobile-data")
        ConnectivityGuard::mediumProbe() = [] { return ConnectivityGuard::Medium::cellular; };
    else
        ConnectivityGuard::mediumProbe() = [] { return ConnectivityGuard::Medium::wifi; };
    // `offline` is copied into the closure, and the coroutine reads it from there, so the closure
    // has to stay stored in the probe while a check runs.
    ConnectivityGuard::probe() = [offline = view == "offline"]() -> QCoro::Task<bool> { co_return !offline; };
    AutoDownloadSheetModel autoModel;
    autoModel.setValues(10, QVariant(), QVariant(), 5, 0, false);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The context keeps plain pointers and does not own the models. Both are declared before the
    // engine and therefore outlive it.
    engine.rootContext()->setContextProperty("previewModel", &screenModel);
    engine.rootContext()->setContextProperty("previewAuto", &autoModel);
    QQmlComponent component(&engine);
    // The window holds the real screen plus one component for each sheet, and two functions that
    // C++ calls by name: `openSheet` and `press`. An unknown sheet name ends in the epub sheet,
    // which is how "epub-accepted" gets there. The download sheet starts at chapter 37 with twelve
    // chapters, 37 to 48, already downloaded.
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        import Velmora.Theme
        import Velmora.Components
        import Velmora.Downloads
        Window {
            id: window
            property string view
            visible: true
            Material.theme: AppColors.dark ? Material.Dark : Material.Light
            Material.accent: AppColors.accent
            color: AppColors.background
            DownloadsScreen { anchors.fill: parent; model: previewModel }
            Component { id: downloadSheet; DownloadSheetContent { chapterCount: 1240; title: "The Lantern Keeper of Veyl"; fromChapter: 37; downloadedChapters: Array.from({ length: 12 }, (_, i) => 37 + i); wifiOnly: false } }
            Component { id: coinSheet; DownloadSheetContent { chapterCount: 1240; novelKey: "n"; title: "The Lantern Keeper of Veyl"; fromChapter: 1; wifiOnly: false } }
            ChapterDownloadButton { id: chapterButton; novelKey: "n"; chapterIndex: 4; anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 8; z: 5 }
            function press() { chapterButton.startDownload() }
            Component { id: autoSheet; AutoDownloadSheetContent { novelKey: "n"; model: previewAuto } }
            Component { id: epubSheet; EpubExportSheetContent { novelKey: "n"; title: "Salt & Iron"; downloadedCount: 120; chapterCount: 300; firstDownloaded: 1; lastDownloaded: 120 } }
            function openSheet(name) {
                const c = name === "download" ? downloadSheet : name === "download-coins" ? coinSheet : name === "auto" ? autoSheet : epubSheet
                Sheets.showAdaptiveSheet(window.contentItem, c, { isScrollControlled: true })
            }
        })", QUrl(QStringLiteral("qrc:/view/Main.qml")));
    // Owned here and declared after the engine, so the window is destroyed while its engine still
    // exists.
    std::unique_ptr<QObject> owner(component.create());
    QObject *root = owner.get();
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root);
    window->resize(w, h);
    // Must happen before the timer opens the sheet, which otherwise still has the notice to ask
    // about.
    if (view == "epub-accepted")
        EpubExportNotifier::instance().acceptNotice();
    // Gives the window 400 ms to come up before anything is opened on it. Capturing by reference
    // works because the locals of `main` live until `exec` returns.
    QTimer::singleShot(400, [&] {
        // The prefix tests take in the variants: "download" and "download-coins", "epub" and
        // "epub-accepted". The list views match neither condition and are grabbed as they are.
        if (view.startsWith("download") || view == "auto" || view.startsWith("epub"))
            QMetaObject::invokeMethod(root, "openSheet", Q_ARG(QVariant, view));
        if (view == "coin-notice" || view == "mobile-data" || view == "coins-short" || view == "offline")
            QMetaObject::invokeMethod(root, "press");
        // A further 700 ms leaves time for the sheet or question to load and draw, so the picture
        // is taken about 1.1 seconds after the event loop starts.
        QTimer::singleShot(700, [&] {
            window->grabWindow().save(out);
            app.quit();
        });
    });
    // Ends a run that never reaches the grab, so a calling script does not hang.
    QTimer::singleShot(15000, &app, [&] { app.exit(2); });
    return app.exec();
}
