/*
 * Runs the comic reading screen: it opens a book's session, arranges its pages in sheets (one page
 * or a spread) or in a vertical strip, and turns input into page moves. m_page is the reader's
 * place, and the sheet index is derived from it whenever the sheets are rebuilt. Keys, taps and
 * the wheel go through step(), which scrolls the strip, starts a curl or moves the pager; strip
 * scrolls and settled curls report back and move the page. Each move marks the place unsaved and
 * restarts the save timer, and leaving, closing or losing the foreground writes it at once.
 */
#include "comic_reader_controller.h"

#include "shared/components/ui_switches.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/router/launch_resume.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/shortcuts/shortcuts.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_parse_limits.h"
#include "features/books/data/comic/comic_pages.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_keep_awake.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/comic.h"
#include "shared/layout/breakpoints.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("ComicReader");

// Marking, clearing and reporting a session must all use this same key: a book key `abc` becomes
// `book:abc`.
QString familyKeyOf(const QString &bookKey) { return QStringLiteral("book:") + bookKey; }

// The comic readers opened on a book and not closed yet.
QList<const ComicReaderController *> &openComicReaders()
{
    // The pointers are not owned. Each reader takes itself out in close(), which its destructor
    // also runs, so none outlives its reader here.
    static QList<const ComicReaderController *> readers;
    return readers;
}

// Runs a task nobody waits for. The coroutine holds the task and label as parameters, so both live
// until it ends, and a failure becomes a log line starting with `what`.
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

ComicReaderController::ComicReaderController(QObject *parent) : QObject(parent), m_curl(new PageCurl(this))
{
    // Every page move starts this timer anew, so leafing quickly through ten pages leads to one
    // write, kSaveDelayMs after the last of them.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ComicReaderController::flushSave);
    connect(m_curl, &PageCurl::settled, this, &ComicReaderController::onCurlSettled);
    // Page turns go without the curl while a screen reader is attached.
    m_screenReader = UiSwitches::instance().screenReader();
    connect(&UiSwitches::instance(), &UiSwitches::changed, this,
            [this] { setScreenReader(UiSwitches::instance().screenReader()); });
    // The spread mode and the turn style apply as soon as they change, not at the next resize.
    if (auto *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        connect(prefs, &ReaderPrefsNotifier::prefsChanged, this, &ComicReaderController::prefsChanged);
    // Taken last, since curlStyle() depends on the screen reader state read above. prefsChanged()
    // compares against it to notice a switch.
    m_lastCurlStyle = curlStyle();
}

ComicReaderController::~ComicReaderController()
{
    *m_alive = false;
    // With `alive` already false, a load or save that resumes later stops before touching this
    // object. After an earlier close() this call does nothing.
    close();
}

// Takes the first non-empty book key and ignores later calls. An index of 0 or more asks for that
// page; a missing or negative one leaves the start to the repository.
void ComicReaderController::open(const QVariantMap &args)
{
    const QString key = args.value(QStringLiteral("bookKey")).toString();
    const int index = args.value(QStringLiteral("index"), -1).toInt();
    if (key.isEmpty() || !m_bookKey.isEmpty())
        return;
    // Set before the load, so that a second open() is refused while the first is waiting and
    // setActive() can report the book by its key.
    m_bookKey = key;
    try {
        ReaderWakeLock::instance().acquire(this);
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("wake lock: ") + QString::fromUtf8(e.what()));
    }
    openComicReaders().append(this);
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

// The first outcome stays: once there is a session or the pages are known to be missing, later
// calls change nothing. No session means missing pages, which is announced without building a
// layout.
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
    // One page shape for the whole book, so the open book keeps the same rectangle from spread to
    // spread.
    m_trimAspect = comicTrimAspect(aspects);
    m_sheets.clear();
    // One unset entry per page; pageSource() fills each on first use.
    m_pageSources = QList<std::optional<QString>>(m_manifest.pages.size());
    relayout(true);
    emit changed();
    emit chaptersChanged();
}

// One resize can raise the count twice, in relayout() and again in setSurfaceSize(), so only the
// fact that it changed has a meaning, not by how much.
void ComicReaderController::bumpLayout()
{
    ++m_layoutRevision;
    emit layoutChanged();
}

void ComicReaderController::close()
{
    if (m_closed)
        return;
    // Set before the curl is aborted, so a settled() arriving from here on no longer moves the
    // page, and a failed last save is not scheduled again.
    m_closed = true;
    // Taken out before the search further down, which can then only find another reader of the
    // same book.
    openComicReaders().removeAll(this);
    m_curl->abort();
    flushSave();
    if (m_bookKey.isEmpty() || !m_active)
        return;
    setActive(false);
    if (auto *lock = AppScope::instance().find<ReaderWakeLock>())
        lock->release(this);
    // A reader of the same book that took this one's place is open and has marked the session already.
    const QString bookKey = m_bookKey;
    if (std::any_of(openComicReaders().cbegin(), openComicReaders().cend(),
                    [&bookKey](const ComicReaderController *r) { return r->m_bookKey == bookKey; }))
        return;
    startLogged(ReaderSessionStore::clearIf(familyKeyOf(m_bookKey)), QStringLiteral("resume marker: "));
}

void ComicReaderController::setActive(bool active)
{
    if (m_active == active)
        return;
    // Must come before m_active changes, because flushReadingTime() counts nothing for an inactive
    // reader.
    if (!active)
        flushReadingTime();
    m_active = active;
    // The clock starts afresh on each activation, so time spent in the background is not counted
    // as reading.
    if (active)
        m_readingSince.start();
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>()) {
        // The comic is marked before it counts as a reader and after it stopped, so the window never takes the
        // text reader's page colours in between.
        if (active)
            hooks->setComicShown(true);
        hooks->setReaderActive(active);
        if (!active)
            hooks->setComicShown(false);
        hooks->reportReadingActivity(familyKeyOf(m_bookKey), active);
    }
}

void ComicReaderController::flushReadingTime()
{
    if (!m_active || !m_readingSince.isValid())
        return;
    // Whole seconds only: 61.9 s reports 61, and the clock starts again from zero. Under one
    // second nothing is reported.
    const qint64 seconds = m_readingSince.elapsed() / 1000;
    m_readingSince.start();
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>(); hooks && seconds > 0)
        emit hooks->readingSecondsCounted(int(seconds));
}

// Any state but "resumed" stops the reading clock and writes the place at once instead of waiting
// for the timer. Before open() and after close() there is nothing to switch.
void ComicReaderController::setAppState(const QString &state)
{
    if (m_bookKey.isEmpty() || m_closed)
        return;
    setActive(state == QLatin1String("resumed"));
    if (state != QLatin1String("resumed"))
        flushSave();
}

void ComicReaderController::setEink(bool on)
{
    if (m_eink == on)
        return;
    m_eink = on;
    prefsChanged();
}

void ComicReaderController::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    prefsChanged();
}

// curlStyle() is false while a screen reader is on, so turning one on in the middle of a curl
// drops that curl through prefsChanged().
void ComicReaderController::setScreenReader(bool on)
{
    if (m_screenReader == on)
        return;
    m_screenReader = on;
    prefsChanged();
}

// From here on the given mode wins over the stored preference in spreadMode().
void ComicReaderController::setSpreadMode(const QString &mode)
{
    m_spreadModeOverride = mode;
    prefsChanged();
}

void ComicReaderController::setPageTurnStyle(const QString &style)
{
    m_turnStyleOverride = style;
    prefsChanged();
}

// The override comes first, then the user's preference, then the default of ReaderPrefs when no
// notifier exists.
QString ComicReaderController::pageTurnStyle() const
{
    if (m_turnStyleOverride)
        return *m_turnStyleOverride;
    if (auto *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        return prefs->state().pageTurnStyle;
    return ReaderPrefs{}.pageTurnStyle;
}

bool ComicReaderController::curlStyle() const
{
    return pageTurnStyle() == QLatin1String("curl") && !instant() && !m_screenReader;
}

void ComicReaderController::prefsChanged()
{
    // A turn in flight belongs to the surface being left: it goes with it.
    const bool curlNow = curlStyle();
    if (curlNow != m_lastCurlStyle) {
        m_curl->abort();
        resetDrag();
        m_lastCurlStyle = curlNow;
    }
    // Before a session there are no pages to arrange. The call is not forced, so sheets that still
    // fit the column count stay as they are.
    if (m_session)
        relayout();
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
    // An empty size is ignored, so a collapsed window keeps the last usable layout instead of
    // dividing pages over nothing.
    if (size == m_surface || width <= 0 || height <= 0)
        return;
    m_surface = size;
    relayout();
    // Even when the sheets stay, their rectangles follow the new size.
    bumpLayout();
    emit changed();
}

// Rebuilds the sheets when the choice between single pages and spreads changes, when there are
// none yet, or when forced for a new session. Otherwise it returns early, which lets a turn in
// flight survive a resize that keeps the column count.
void ComicReaderController::relayout(bool force)
{
    const bool wanted = !m_surface.isEmpty() && readerSpreadColumns(m_surface, spreadMode()) > 1;
    if (!force && wanted == m_spreads && !m_sheets.isEmpty())
        return;
    m_spreads = wanted;
    // A sheet number can mean other pages after the rebuild, so a curl or drag that holds one has
    // to go first.
    m_curl->abort();
    resetDrag();
    rebuildSheets();
    bumpLayout();
    // The same page may now sit on another sheet; the pager goes there without animation.
    if (!vertical() && m_session)
        emit pagerTo(m_sheetIndex, false);
}

// The page is the fixed point: m_page stays and the sheet index is looked up again in the new
// list.
void ComicReaderController::rebuildSheets()
{
    QList<double> aspects;
    for (int i = 0; i < m_manifest.pages.size(); ++i)
        aspects.append(m_manifest.aspectOf(i));
    m_sheets = comicSheets(aspects, m_spreads);
    m_sheetIndex = comicSheetOf(m_sheets, m_page);
}

// The strip has no sheets, and an index outside the list has none either; both fall back to the
// current page.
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

// A chapter is current when its whole mark equals the one holding m_page; before the first chapter
// none is.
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

// In spread mode each sheet gets the same book rectangle; a single page is fitted by its own
// aspect, so its rectangle can differ from sheet to sheet.
QRectF ComicReaderController::sheetRect(int sheetIndex) const
{
    if (sheetIndex < 0 || sheetIndex >= m_sheets.size() || m_surface.isEmpty())
        return {};
    // A device fold would give the spine; a desktop window has none, so the book opens about the middle.
    if (m_spreads)
        return comicBookRect(m_surface, std::nullopt, m_trimAspect);
    return comicFitRect(QRectF(QPointF(0, 0), m_surface), m_manifest.aspectOf(m_sheets[sheetIndex].first));
}

// The turning leaf is half of an open book: a sheet of 1000 by 700 gives a leaf of 500 by 700
// starting at 500. A single page is its own leaf starting at 0, and curlDragEnd() tells the two
// apart by that start.
ComicReaderController::Leaf ComicReaderController::leafOf(const QSizeF &sheetSize) const
{
    if (m_spreads)
        return {QSizeF(sheetSize.width() / 2, sheetSize.height()), sheetSize.width() / 2};
    return {sheetSize, 0};
}

// Places a sheet's pages in an area of the given size, as one map per leaf. An index outside the
// sheets gives an empty list.
QVariantList ComicReaderController::layoutFor(int sheetIndex, double width, double height, bool mirror) const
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
        // The leaves are laid out from the book's own corner, so they move to where the book lies
        // on the surface.
        for (ComicPlacedLeaf &leaf : leaves)
            leaf.rect.translate(book.topLeft());
    } else {
        leaves = {{ComicLeaf::both, sheet.first, QRectF(0, 0, width, height)}};
    }
    for (ComicPlacedLeaf &leaf : leaves) {
        // Mirrors places, not pictures: in a width of 1000 a leaf from 100 to 400 moves to 600 to
        // 900.
        if (mirror)
            leaf.rect.moveLeft(width - leaf.rect.right());
        const char *name = leaf.leaf == ComicLeaf::verso ? "verso" : leaf.leaf == ComicLeaf::recto ? "recto" : "both";
        out.append(QVariantMap{{QStringLiteral("page"), leaf.page}, {QStringLiteral("leaf"), QString::fromLatin1(name)},
                               {QStringLiteral("x"), leaf.rect.x()}, {QStringLiteral("y"), leaf.rect.y()},
                               {QStringLiteral("w"), leaf.rect.width()}, {QStringLiteral("h"), leaf.rect.height()}});
    }
    return out;
}

QString ComicReaderController::pageSource(int page) const
{
    if (page < 0 || page >= m_pageSources.size())
        return QString();
    // The path check touches the disk (links are resolved): once per page, not on every view made for it.
    std::optional<QString> &source = m_pageSources[page];
    if (!source) {
        const std::optional<QString> path = m_manifest.pagePath(m_bookKey, page);
        // A page without a usable path is stored as an empty string, which counts as resolved, so
        // the disk is not asked again.
        source = path ? QUrl::fromLocalFile(*path).toString() : QString();
    }
    return *source;
}

const QList<double> &ComicReaderController::stripOffsets(double stripWidth) const
{
    if (stripWidth != m_stripOffsetsWidth) {
        m_stripOffsetsWidth = stripWidth;
        m_stripOffsets.clear();
        double top = 0;
        // Each page's top is the sum of the heights above it, and one more entry holds the total:
        // a width of 100 with aspects 1.5 and 2 gives 0, 150 and 350.
        for (int i = 0; i < count(); ++i) {
            m_stripOffsets.append(top);
            top += m_manifest.aspectOf(i) * stripWidth;
        }
        m_stripOffsets.append(top);
    }
    return m_stripOffsets;
}

double ComicReaderController::stripOffsetOf(int page, double stripWidth) const
{
    const QList<double> &offsets = stripOffsets(stripWidth);
    // The clamp lets `page` equal the page count, which gives the strip's full height.
    return offsets[std::clamp(page, 0, int(offsets.size()) - 1)];
}

int ComicReaderController::stripPageAt(double scrollY, double viewportHeight, double stripWidth) const
{
    if (count() == 0)
        return 0;
    const QList<double> &offsets = stripOffsets(stripWidth);
    // The current page is the one under a line a quarter down the viewport. With tops 0 and 150, a
    // scroll of 100 in a viewport 400 high puts the line at 200, so page 1.
    const double line = scrollY + 0.25 * viewportHeight;
    // The search leaves out the total at the end. A line exactly on a page's top belongs to that
    // page, and the clamp takes a line above the strip to page 0.
    const auto it = std::upper_bound(offsets.begin(), offsets.end() - 1, line);
    return std::clamp(int(it - offsets.begin()) - 1, 0, count() - 1);
}

// Listens to a list's scrolling in place of the list followed before; null only ends the old
// connection. The properties are looked up once here, so a scroll step just reads them.
void ComicReaderController::followStrip(QObject *list)
{
    disconnect(m_stripConnection);
    m_strip = list;
    if (!list)
        return;
    const QMetaObject *mo = list->metaObject();
    // A name the list lacks gives an invalid property. contentY and pageWidth are required;
    // originY and jumpPending may be missing and are checked before each read.
    const auto prop = [mo](const char *name) { return mo->property(mo->indexOfProperty(name)); };
    m_stripY = prop("contentY");
    m_stripOriginY = prop("originY");
    m_stripHeight = prop("height");
    m_stripWidth = prop("pageWidth");
    m_stripJumping = prop("jumpPending");
    const int signal = mo->indexOfSignal("contentYChanged()");
    if (signal < 0 || !m_stripY.isValid() || !m_stripWidth.isValid())
        return;
    // The slot is found by its text, so stripScrolled() has to stay a slot without arguments under
    // this name.
    m_stripConnection = connect(list, mo->method(signal), this,
                                metaObject()->method(metaObject()->indexOfSlot("stripScrolled()")));
}

void ComicReaderController::stripScrolled()
{
    QObject *list = m_strip.data();
    // While the list reports a pending jump its position is passing through, and taking it would
    // overwrite the page jumpTo() has set.
    if (!list || (m_stripJumping.isValid() && m_stripJumping.read(list).toBool()))
        return;
    // A strip hidden or emptied (the screen leaving, a change of mode) falls back to its top: no page was read
    // there, and taking it would save the first page over the one the reader was on.
    if (!list->property("visible").toBool() || list->property("count").toInt() <= 0)
        return;
    // A ListView's content need not start at 0: contentY -300 with originY -500 is really 200 into
    // the strip.
    const double origin = m_stripOriginY.isValid() ? m_stripOriginY.read(list).toDouble() : 0;
    onStripScroll(m_stripY.read(list).toDouble() - origin, m_stripHeight.read(list).toDouble(),
                  m_stripWidth.read(list).toDouble());
}

void ComicReaderController::onStripScroll(double scrollY, double viewportHeight, double stripWidth)
{
    if (!vertical() || count() == 0 || stripWidth <= 0)
        return;
    const int page = stripPageAt(scrollY, viewportHeight, stripWidth);
    if (page == m_page)
        return;
    m_jumping = true;
    onPage(page);
    m_jumping = false;
}

bool ComicReaderController::pageTooLarge(int page) const
{
    // A page of unknown size is not held back.
    if (page < 0 || page >= m_manifest.sizes.size() || !m_manifest.sizes[page])
        return false;
    const ComicPageSize &s = *m_manifest.sizes[page];
    // Multiplied in 64 bits, since 60000 by 60000 would overflow an int.
    return qint64(s.width) * qint64(s.height) > BookParseLimits::defaults().maxComicPagePixels;
}

// Keeps both sides of the decoded picture within 8192 pixels. Width 1500 at a ratio of 2 asks for
// 3000, but with aspect 4 the cap is 2048, whose height is 8192. The result is at least 1.
int ComicReaderController::decodeWidthFor(double width, double devicePixelRatio, double aspect)
{
    const int wanted = int(std::lround(width * devicePixelRatio));
    const int cap = std::min(8192, int(std::floor(8192.0 / std::max(aspect, 1e-6))));
    return std::max(1, std::min(wanted, cap));
}

int ComicReaderController::decodeWidth(int page, double width, double devicePixelRatio, bool hiRes) const
{
    // Zoomed detail asks for 2.5 times the width: 400 at a ratio of 2 gives 2000 instead of 800,
    // still under the same cap.
    return decodeWidthFor(width * (hiRes ? 2.5 : 1.0), devicePixelRatio, m_manifest.aspectOf(page));
}

bool ComicReaderController::pageMipmapped(int page, double width, double height, double devicePixelRatio,
                                          bool hiRes) const
{
    if (hiRes || page < 0 || page >= m_manifest.sizes.size() || !m_manifest.sizes[page])
        return true;
    const double aspect = m_manifest.aspectOf(page);
    // The page is fitted into the box, so its height may limit it: 800 by 900 with aspect 1.5
    // shows 600 of 800 decoded pixels and needs mipmaps. At 800 by 1200 all 800 show and it does
    // not; the one pixel less forgives rounding.
    const double shownWidth = std::min(width, height / aspect) * devicePixelRatio;
    return shownWidth < decodeWidth(page, width, devicePixelRatio) - 1;
}

QString ComicReaderController::pageLabel(int page) const
{
    // Pages count from 0 inside and from 1 in the label.
    return AppLocalizations::of().text(L10n::comicPageSemantics, qint64(page + 1), qint64(count()));
}

// The sheet's first page becomes the reader's place: on a spread of pages 3 and 4 that is 3.
void ComicReaderController::onSheet(int index)
{
    if (m_sheets.isEmpty())
        return;
    index = std::clamp(index, 0, int(m_sheets.size()) - 1);
    // Remembered before the index is overwritten: a changed sheet is announced even when its first
    // page is already the current one.
    const bool moved = index != m_sheetIndex;
    m_sheetIndex = index;
    // One notice for the new sheet and its page together: what is bound to either is read once a turn, and
    // never sees the sheet moved on while the page has not.
    if (movePage(m_sheets[index].first) || moved)
        emit changed();
}

void ComicReaderController::onPage(int page)
{
    if (movePage(page))
        emit changed();
}

// Moves the place and returns whether it did. It does not emit changed(), so the caller can send
// one notice for everything it altered.
bool ComicReaderController::movePage(int page)
{
    if (page == m_page || count() == 0)
        return false;
    const std::optional<ComicChapterMark> chapterBefore = m_manifest.chapterAt(m_page);
    m_page = std::clamp(page, 0, count() - 1);
    if (m_manifest.chapterAt(m_page) != chapterBefore)
        emit chaptersChanged();
    m_zoomed = false;
    m_dirty = true;
    // A save that fails compares this number with the one it started with, to see whether a newer
    // page has taken over.
    ++m_pageSerial;
    scheduleSave();
    return true;
}

void ComicReaderController::scheduleSave() { m_saveTimer.start(); }

void ComicReaderController::flushSave()
{
    m_saveTimer.stop();
    if (!m_dirty || !m_session)
        return;
    // Cleared before the write starts, so a page turned while it runs marks the place unsaved
    // again.
    m_dirty = false;
    // This write takes the place of a retry still waiting.
    m_saveRetry.cancel();
    QCoro::Task<> write = m_saver ? m_saver(m_bookKey, m_page, count())
                                  : (m_repo ? m_repo : &ComicRepository::instance())->savePage(m_bookKey, m_page, count());
    [](ComicReaderController *self, std::shared_ptr<bool> alive, QCoro::Task<> writing, quint64 serial)
        -> QCoro::Task<> {
        try {
            co_await writing;
            co_return;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
        }
        // The page stays pending, as a novel's place does: written again later unless a newer page took over or
        // the reader closed meanwhile.
        if (!*alive || self->m_closed || serial != self->m_pageSerial || self->m_dirty)
            co_return;
        // Set before the retry is scheduled, because flushSave() returns at once for a place that
        // counts as saved.
        self->m_dirty = true;
        self->m_saveRetry.schedule(self, [self] { self->flushSave(); });
    }(this, m_alive, std::move(write), m_pageSerial);
}

// Goes to a page without animation, from any distance; a page outside the book is brought to its
// nearest end. The view is asked to move and the place is set directly, not left to the view to
// report.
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
        m_curl->abort();
        resetDrag();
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
        // The strip is only asked to scroll here; m_page follows when onStripScroll() sees another
        // page under its line.
        if (target != m_page)
            emit stripBy(delta * 0.85, !instant());
        return;
    }
    // A curl turns one sheet whatever the size of `delta`, and the sheet index moves only once it
    // settles.
    if (curlStyle()) {
        curlStep(delta > 0);
        return;
    }
    const int target = std::clamp(m_sheetIndex + delta, 0, int(m_sheets.size()) - 1);
    if (target == m_sheetIndex)
        return;
    // Unlike a curl, the place moves at once and does not wait for the pager's animation.
    emit pagerTo(target, !instant());
    onSheet(target);
}

void ComicReaderController::stepChapter(int delta)
{
    const QList<ComicChapterMark> &marks = m_manifest.chapters;
    if (marks.isEmpty() || delta == 0)
        return;
    // Forward counts from the last page on screen: a spread can show a chapter's first page beside the previous
    // chapter's last, and counting from its left page would land on that same spread again and again.
    int shown = m_page;
    if (delta > 0 && !vertical() && !m_sheets.isEmpty()) {
        const ComicSheet &sheet = m_sheets[comicSheetOf(m_sheets, m_page)];
        shown = sheet.second.value_or(sheet.first);
    }
    // The last chapter starting at or before the shown page; -1 stands for pages before the first
    // chapter, from where either direction goes to its start.
    int b = -1;
    for (int i = 0; i < marks.size() && marks[i].start <= shown; ++i)
        b = i;
    int target;
    // Back goes first to the start of the current chapter: with starts 0, 10 and 20, page 13 goes
    // to 10, and from 10 the next step goes to 0.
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

// Switches the reading mode on the same page. An unchanged mode, or none loaded yet, does nothing.
void ComicReaderController::setMode(const QString &id)
{
    const ComicReadingMode next = comicReadingModeFromId(id);
    if (next == m_mode || !m_session)
        return;
    m_curl->abort();
    resetDrag();
    m_mode = next;
    m_zoomed = false;
    m_manifest = m_manifest.copyWith(next);
    rebuildSheets();
    bumpLayout();
    // Sent before the view is positioned, so what is bound to the mode can switch first. Only the
    // surface of the new mode then gets a request.
    emit changed();
    if (!vertical())
        emit pagerTo(m_sheetIndex, false);
    else
        emit stripToPage(m_page);
    // The mode is stored with the book; if that fails it still holds for this session.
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
    // A held key whose action must not repeat is swallowed: true keeps the event from going on to
    // something else.
    if (autoRepeat && !shortcutInfo(*action).repeatable)
        return true;
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
    // Only the arrows follow the reading direction. In a right-to-left book Left bound to pageBack
    // gives step(1), so it goes forward, while other keys keep their meaning.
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

// The strip pages back in the top quarter and forward in the bottom one; sheets use the outer
// thirds, swapped for right-to-left. At a width of 900, x 250 goes back in a left-to-right book.
// The middle, and any spot of a zoomed page, toggles the toolbars.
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
    // The stronger axis counts, so a sideways swipe turns pages as well.
    const double delta = std::abs(dy) >= std::abs(dx) ? dy : dx;
    if (const int s = m_wheel.add(timestampMs, delta))
        step(s);
    // True even when no step is due yet, since the movement has been taken into the sum. The strip
    // and a zoomed page get false.
    return true;
}

void ComicReaderController::leave()
{
    flushSave();
    emit leaveRequested();
    // As the text reader leaves: the comic may be the only page (opened by a link, or reopened at launch), and a
    // Back that waits for a page below does nothing there.
    AppRouter::instance().popOrGoHome();
}

// Gives the sheet whose leaf turns, which lies between it and the next. With ten sheets at sheet
// 4, forward turns 4 and back turns 3; back from 0 or forward from 9 gives -1.
int ComicReaderController::turningSheet(bool forward) const
{
    const int sheet = forward ? m_sheetIndex : m_sheetIndex - 1;
    if (vertical() || sheet < 0 || sheet + 1 >= m_sheets.size())
        return -1;
    return sheet;
}

void ComicReaderController::curlStep(bool forward)
{
    // A turn in flight is finished before turningSheet() reads the sheet index, since settling
    // moves that index.
    m_curl->finishNow();
    const int sheet = turningSheet(forward);
    if (sheet < 0)
        return;
    const Leaf leaf = leafOf(sheetRect(sheet).size());
    m_curl->controller().animate(forward, sheet, leaf.size, leaf.left, 0.85 * leaf.size.height());
}

void ComicReaderController::onCurlSettled(int sheet)
{
    if (!m_closed)
        onSheet(sheet);
}

void ComicReaderController::resetDrag()
{
    m_dragStart.reset();
    m_dragForward.reset();
    m_dragRefused = false;
}

// Only notes where the finger went down; the direction is open until curlDragUpdate() sees
// sideways movement.
void ComicReaderController::curlDragStart(double x, double y)
{
    if (m_zoomed || vertical())
        return;
    m_curl->finishNow();
    m_dragStart = QPointF(x, y);
    m_dragForward.reset();
    m_dragRefused = false;
}

void ComicReaderController::curlDragUpdate(double x, double y)
{
    if (m_dragRefused || !m_dragStart)
        return;
    const double diff = x - m_dragStart->x();
    PageCurlController &curl = m_curl->controller();
    if (!m_dragForward) {
        if (diff == 0)
            return;
        const bool forward = diff < 0;
        const int sheet = turningSheet(forward);
        // Nothing to turn this way: the whole drag is ignored, even if it turns round later.
        if (sheet < 0) {
            m_dragRefused = true;
            return;
        }
        // Fixed for the rest of the drag: going back past the start flattens the same leaf and
        // does not begin a turn the other way.
        m_dragForward = forward;
        m_dragRect = sheetRect(sheet);
        const Leaf leaf = leafOf(m_dragRect.size());
        // How far from the book's outer edge the leaf was taken: with a book from 100 to 900 and a
        // start at 700, 600 for a forward turn and 200 for a backward one.
        const double grab = forward ? m_dragStart->x() - m_dragRect.left() : m_dragRect.right() - m_dragStart->x();
        m_dragGain = curlDragGain(m_spreads, forward, leaf.size.width(), grab);
        curl.begin(forward, sheet, leaf.size, leaf.left, m_dragStart->y() - m_dragRect.top());
    }
    const double w = curl.leafSize().width();
    // The corner runs from w (flat) to -w (turned over), so a backward turn begins at -w. With w
    // 400 and a gain of 1.5, 100 to the left takes a forward turn to 250; the clamp stops at
    // either end.
    const double cornerX = std::clamp((*m_dragForward ? w : -w) + diff * m_dragGain, -w, w);
    curl.dragTo(QPointF(cornerX, y - m_dragRect.top()));
}

void ComicReaderController::curlDragEnd(double velocityX)
{
    // Copied first, because resetDrag() clears it.
    const std::optional<bool> forward = m_dragForward;
    resetDrag();
    PageCurlController &curl = m_curl->controller();
    if (!forward || !curl.active())
        return;
    // Speed and progress decide between finishing the turn and letting it fall back; a leaf start
    // above 0 says that it belongs to a spread.
    curl.release(curlDragCompletes(*forward, curl.leafLeft() > 0, velocityX, curl.progress()));
}

// A cancelled drag ends on the sheet it began on, whatever its speed or progress.
void ComicReaderController::curlDragCancel()
{
    const std::optional<bool> forward = m_dragForward;
    resetDrag();
    // Back to where it started: a forward turn flat, a backward one turned over.
    if (forward && m_curl->controller().active())
        m_curl->controller().release(!*forward);
}
