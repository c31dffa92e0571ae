#include "comic_reader_controller.h"

#include "core/logging/log.h"
#include "core/router/launch_resume.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/shortcuts/shortcuts.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_parse_limits.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_keep_awake.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/comic.h"
#include "shared/layout/breakpoints.h"
#include "shared/navigation/navigation_requests.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("ComicReader");

QString familyKeyOf(const QString &bookKey) { return QStringLiteral("book:") + bookKey; }

void startLogged(QCoro::Task<> task, QString what)
{
    [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(kTag, label + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

}  // namespace

ComicReaderController::ComicReaderController(QObject *parent) : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ComicReaderController::flushSave);
}

ComicReaderController::~ComicReaderController()
{
    *m_alive = false;
    close();
}

void ComicReaderController::open(const QVariantMap &args)
{
    const QString key = args.value(QStringLiteral("bookKey")).toString();
    const int index = args.value(QStringLiteral("index"), -1).toInt();
    if (key.isEmpty() || !m_bookKey.isEmpty())
        return;
    m_bookKey = key;
    try {
        ReaderWakeLock::instance().acquire(this);
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("wake lock: ") + QString::fromUtf8(e.what()));
    }
    startLogged(ReaderSessionStore::markOpen(familyKeyOf(key)), QStringLiteral("resume marker: "));
    setActive(true);
    ComicRepository *repo = m_repo ? m_repo : &ComicRepository::instance();
    const std::optional<int> start = index >= 0 ? std::optional<int>(index) : std::nullopt;
    [](ComicReaderController *self, std::shared_ptr<bool> alive, ComicRepository *repository, QString bookKey,
       std::optional<int> page) -> QCoro::Task<> {
        std::optional<ComicSession> session;
        try {
            auto opening = repository->open(bookKey, page);
            session = co_await opening;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("open failed: ") + QString::fromUtf8(e.what()));
        }
        if (*alive)
            self->takeSession(bookKey, std::move(session));
    }(this, m_alive, repo, key, start);
}

void ComicReaderController::takeSession(const QString &bookKey, std::optional<ComicSession> session)
{
    if (m_session || m_pagesMissing)
        return;
    m_bookKey = bookKey;
    if (!session) {
        m_pagesMissing = true;
        emit changed();
        return;
    }
    m_session = std::move(session);
    m_manifest = m_session->manifest;
    m_mode = m_manifest.mode;
    m_page = m_session->startPage;
    QList<double> aspects;
    for (int i = 0; i < m_manifest.pages.size(); ++i)
        aspects.append(m_manifest.aspectOf(i));
    m_trimAspect = comicTrimAspect(aspects);
    rebuildSheets();
    emit changed();
}

void ComicReaderController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    flushSave();
    if (m_bookKey.isEmpty() || !m_active)
        return;
    setActive(false);
    if (auto *lock = AppScope::instance().find<ReaderWakeLock>())
        lock->release(this);
    startLogged(ReaderSessionStore::clearIf(familyKeyOf(m_bookKey)), QStringLiteral("resume marker: "));
}

void ComicReaderController::setActive(bool active)
{
    if (m_active == active)
        return;
    if (!active)
        flushReadingTime();
    m_active = active;
    if (active)
        m_readingSince.start();
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
        hooks->setReaderActive(active);
}

void ComicReaderController::flushReadingTime()
{
    if (!m_active || !m_readingSince.isValid())
        return;
    const qint64 seconds = m_readingSince.elapsed() / 1000;
    m_readingSince.start();
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>(); hooks && hooks->readingSecondsSink && seconds > 0)
        hooks->readingSecondsSink(int(seconds));
}

void ComicReaderController::setAppState(const QString &state)
{
    if (m_bookKey.isEmpty() || m_closed)
        return;
    setActive(state == QLatin1String("resumed"));
    if (state != QLatin1String("resumed"))
        flushSave();
}

void ComicReaderController::setInstant(bool instant)
{
    if (m_instant == instant)
        return;
    m_instant = instant;
    emit changed();
}

QString ComicReaderController::spreadMode() const
{
    if (m_spreadModeOverride)
        return *m_spreadModeOverride;
    if (auto *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        return prefs->state().spreadMode;
    return QStringLiteral("auto");
}

void ComicReaderController::setSurfaceSize(double width, double height)
{
    const QSizeF size(width, height);
    if (size == m_surface || width <= 0 || height <= 0)
        return;
    m_surface = size;
    rebuildSheets();
    emit changed();
}

void ComicReaderController::rebuildSheets()
{
    QList<double> aspects;
    for (int i = 0; i < m_manifest.pages.size(); ++i)
        aspects.append(m_manifest.aspectOf(i));
    m_spreads = !m_surface.isEmpty() && readerSpreadColumns(m_surface, spreadMode()) > 1;
    m_sheets = comicSheets(aspects, m_spreads);
    m_sheetIndex = comicSheetOf(m_sheets, m_page);
}

int ComicReaderController::shownFirst() const
{
    if (vertical() || m_sheetIndex < 0 || m_sheetIndex >= m_sheets.size())
        return m_page;
    return m_sheets[m_sheetIndex].first;
}

int ComicReaderController::shownSecond() const
{
    if (vertical() || m_sheetIndex < 0 || m_sheetIndex >= m_sheets.size())
        return -1;
    return m_sheets[m_sheetIndex].second.value_or(-1);
}

QString ComicReaderController::chapterTitle() const
{
    const std::optional<ComicChapterMark> chapter = m_manifest.chapterAt(m_page);
    return chapter ? chapter->title : QString();
}

QVariantList ComicReaderController::chapters() const
{
    QVariantList out;
    const std::optional<ComicChapterMark> current = m_manifest.chapterAt(m_page);
    for (const ComicChapterMark &c : m_manifest.chapters)
        out.append(QVariantMap{{QStringLiteral("title"), c.title},
                               {QStringLiteral("start"), c.start},
                               {QStringLiteral("current"), current && *current == c}});
    return out;
}

QVariantMap ComicReaderController::sheetAt(int index) const
{
    if (index < 0 || index >= m_sheets.size())
        return {{QStringLiteral("first"), -1}, {QStringLiteral("second"), -1}};
    return {{QStringLiteral("first"), m_sheets[index].first},
            {QStringLiteral("second"), m_sheets[index].second.value_or(-1)}};
}

QVariantList ComicReaderController::layoutFor(int sheetIndex, double width, double height) const
{
    QVariantList out;
    if (sheetIndex < 0 || sheetIndex >= m_sheets.size())
        return out;
    const ComicSheet &sheet = m_sheets[sheetIndex];
    QList<ComicPlacedLeaf> leaves;
    if (m_spreads) {
        // The open book's area on the surface: two trim-shaped pages about the spine.
        const QRectF book = comicBookRect(QSizeF(width, height), std::nullopt, m_trimAspect);
        leaves = comicSpreadLayout(sheet, sheetIndex, book.size(), [this](int p) { return m_manifest.aspectOf(p); });
        for (ComicPlacedLeaf &leaf : leaves)
            leaf.rect.translate(book.topLeft());
    } else {
        leaves = {{ComicLeaf::both, sheet.first, QRectF(0, 0, width, height)}};
    }
    for (const ComicPlacedLeaf &leaf : leaves) {
        const char *name = leaf.leaf == ComicLeaf::verso ? "verso" : leaf.leaf == ComicLeaf::recto ? "recto" : "both";
        out.append(QVariantMap{{QStringLiteral("page"), leaf.page}, {QStringLiteral("leaf"), QString::fromLatin1(name)},
                               {QStringLiteral("x"), leaf.rect.x()}, {QStringLiteral("y"), leaf.rect.y()},
                               {QStringLiteral("w"), leaf.rect.width()}, {QStringLiteral("h"), leaf.rect.height()}});
    }
    return out;
}

QString ComicReaderController::pageSource(int page) const
{
    const std::optional<QString> path = m_manifest.pagePath(m_bookKey, page);
    return path ? QUrl::fromLocalFile(*path).toString() : QString();
}

bool ComicReaderController::pageTooLarge(int page) const
{
    if (page < 0 || page >= m_manifest.sizes.size() || !m_manifest.sizes[page])
        return false;
    const ComicPageSize &s = *m_manifest.sizes[page];
    return qint64(s.width) * qint64(s.height) > BookParseLimits::defaults().maxComicPagePixels;
}

int ComicReaderController::decodeWidthFor(double width, double devicePixelRatio, double aspect)
{
    const int wanted = int(std::lround(width * devicePixelRatio));
    const int cap = std::min(8192, int(std::floor(8192.0 / std::max(aspect, 1e-6))));
    return std::max(1, std::min(wanted, cap));
}

int ComicReaderController::decodeWidth(int page, double width, double devicePixelRatio, bool hiRes) const
{
    return decodeWidthFor(width * (hiRes ? 2.5 : 1.0), devicePixelRatio, m_manifest.aspectOf(page));
}

QString ComicReaderController::pageLabel(int page) const
{
    return AppLocalizations::of().text(L10n::comicPageSemantics, qint64(page + 1), qint64(count()));
}

void ComicReaderController::onSheet(int index)
{
    if (m_sheets.isEmpty())
        return;
    index = std::clamp(index, 0, int(m_sheets.size()) - 1);
    if (index != m_sheetIndex) {
        m_sheetIndex = index;
        emit changed();
    }
    onPage(m_sheets[index].first);
}

void ComicReaderController::onPage(int page)
{
    if (page == m_page || count() == 0)
        return;
    m_page = std::clamp(page, 0, count() - 1);
    m_zoomed = false;
    m_dirty = true;
    scheduleSave();
    emit changed();
}

void ComicReaderController::scheduleSave() { m_saveTimer.start(); }

void ComicReaderController::flushSave()
{
    m_saveTimer.stop();
    if (!m_dirty || !m_session)
        return;
    m_dirty = false;
    if (m_saver) {
        m_saver(m_bookKey, m_page, count());
        return;
    }
    ComicRepository *repo = m_repo ? m_repo : &ComicRepository::instance();
    startLogged(repo->savePage(m_bookKey, m_page, count()), QStringLiteral("save failed: "));
}

void ComicReaderController::jumpTo(int page)
{
    if (count() == 0)
        return;
    page = std::clamp(page, 0, count() - 1);
    m_jumping = true;
    if (vertical()) {
        emit stripToPage(page);
        onPage(page);
    } else {
        const int sheet = comicSheetOf(m_sheets, page);
        emit pagerTo(sheet, false);
        onSheet(sheet);
    }
    m_jumping = false;
}

void ComicReaderController::step(int delta)
{
    if (count() == 0 || delta == 0)
        return;
    if (vertical()) {
        const int target = std::clamp(m_page + delta, 0, count() - 1);
        if (target != m_page)
            emit stripBy(delta * 0.85, !m_instant);
        return;
    }
    const int target = std::clamp(m_sheetIndex + delta, 0, int(m_sheets.size()) - 1);
    if (target == m_sheetIndex)
        return;
    emit pagerTo(target, !m_instant);
    onSheet(target);
}

void ComicReaderController::stepChapter(int delta)
{
    const QList<ComicChapterMark> &marks = m_manifest.chapters;
    if (marks.isEmpty() || delta == 0)
        return;
    int b = -1;
    for (int i = 0; i < marks.size() && marks[i].start <= m_page; ++i)
        b = i;
    int target;
    if (delta < 0 && b >= 0 && marks[b].start < m_page)
        target = marks[b].start;
    else if (b < 0)
        target = marks.first().start;
    else
        target = marks[std::clamp(b + delta, 0, int(marks.size()) - 1)].start;
    jumpTo(target);
}

void ComicReaderController::toggleChrome()
{
    m_chromeShown = !m_chromeShown;
    emit changed();
}

void ComicReaderController::setMode(const QString &id)
{
    const ComicReadingMode next = comicReadingModeFromId(id);
    if (next == m_mode || !m_session)
        return;
    m_mode = next;
    m_zoomed = false;
    m_manifest = m_manifest.copyWith(next);
    rebuildSheets();
    emit changed();
    if (!vertical())
        emit pagerTo(m_sheetIndex, false);
    else
        emit stripToPage(m_page);
    startLogged(m_manifest.save(m_bookKey), QStringLiteral("mode not saved: "));
}

void ComicReaderController::setZoomed(bool zoomed)
{
    if (zoomed == m_zoomed)
        return;
    m_zoomed = zoomed;
    emit changed();
}

const ShortcutBindings &ComicReaderController::bindings() const
{
    if (m_bindings)
        return *m_bindings;
    return ShortcutBindingsNotifier::instance().bindings();
}

bool ComicReaderController::handleKey(int key, int modifiers, bool autoRepeat)
{
    const std::optional<ShortcutChord> chord = ShortcutChord::fromKey(key, Qt::KeyboardModifiers(modifiers));
    if (!chord)
        return false;
    const std::optional<AppShortcut> action = bindings().actionFor(*chord, ShortcutScope::reader);
    if (!action)
        return false;
    if (autoRepeat && !shortcutInfo(*action).repeatable)
        return true;
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
    const int d = rtl() && arrow ? -1 : 1;
    switch (*action) {
    case AppShortcut::pageForward:
    case AppShortcut::stepForward: step(d); return true;
    case AppShortcut::pageBack:
    case AppShortcut::stepBack: step(-d); return true;
    case AppShortcut::nextChapter: stepChapter(d); return true;
    case AppShortcut::previousChapter: stepChapter(-d); return true;
    case AppShortcut::contents:
    case AppShortcut::goToChapter:
        if (!m_manifest.chapters.isEmpty())
            emit chaptersRequested();
        return true;
    case AppShortcut::toggleToolbars: toggleChrome(); return true;
    case AppShortcut::dismiss: leave(); return true;
    default: return false;
    }
}

void ComicReaderController::tap(double x, double y, double width, double height)
{
    if (width <= 0 || height <= 0)
        return;
    if (m_zoomed) {
        toggleChrome();
        return;
    }
    if (vertical()) {
        const double f = y / height;
        if (f < 0.25)
            step(-1);
        else if (f > 0.75)
            step(1);
        else
            toggleChrome();
        return;
    }
    const double f = x / width;
    if (f < 1.0 / 3)
        step(rtl() ? 1 : -1);
    else if (f > 2.0 / 3)
        step(rtl() ? -1 : 1);
    else
        toggleChrome();
}

bool ComicReaderController::wheel(double dx, double dy, qint64 timestampMs)
{
    if (vertical() || m_zoomed)
        return false;
    const double delta = std::abs(dy) >= std::abs(dx) ? dy : dx;
    if (const int s = m_wheel.add(timestampMs, delta))
        step(s);
    return true;
}

void ComicReaderController::leave()
{
    flushSave();
    emit leaveRequested();
    if (auto *nav = AppScope::instance().find<NavigationRequests>())
        nav->back();
}
