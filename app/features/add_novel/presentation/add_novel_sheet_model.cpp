/*
 * Backs the add-novel sheet: it starts resolves and adds through ResolveNotifier and turns the
 * notifier's state into what the view shows. A resolve's result arrives through stateChanged, on
 * which sync copies the preview into m_shown; the getters combine that copy with shared sets
 * looked up by novel key. After a success a one-shot timer gives the cover time to load before a
 * client fetch is asked for. Adding runs as a detached coroutine that checks whether the sheet
 * still exists before touching it. The two report methods turn the same data into a feedback
 * request.
 */
#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "shared/navigation/navigation_requests.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/add_novel/presentation/resolve_notifier.h"
#include "features/byo/domain/client_fetch.h"
#include "l10n/gen/keys/add.h"
#include "shared/components/feedback_sheet_door.h"
#include "shared/utils/source_url.h"

#include <QPointer>

namespace {

// The page the service could not read, loaded in the visible dialog where the user can pass a site check.
QCoro::Task<QString> pageFromVisibleDialog(QString url)
{
    auto fetch = HtmlFetcher::instance().fetchVisible(url);
    co_return co_await fetch;
}

// Runs a task that nobody awaits. The task is moved into the coroutine's parameter and so lives
// until it ends; the lambda captures nothing, because captures would die with the temporary lambda
// while the coroutine is suspended. The catch is the one place where a failure of the step becomes
// visible.
void startLogged(QCoro::Task<> task)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AddNovelSheet"), QStringLiteral("step failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task));
}

// The first-novel reward after an add: whether this add earned it. Never fails the add; a failure answers false.
QCoro::Task<bool> afterAdded(QString novelKey)
{
    const auto &hook = AddNovelSheetHooks::instance().afterAdded;
    // Without a hook there is no reward, which is an ordinary outcome and is not logged.
    if (!hook)
        co_return false;
    try {
        auto reward = hook(novelKey);
        const bool paid = co_await reward;
        if (paid)
            logLine(QStringLiteral("AddNovelSheet"), QStringLiteral("first-novel reward granted"));
        co_return paid;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("AddNovelSheet"), QStringLiteral("first-novel reward failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

} // namespace

AddNovelSheetHooks &AddNovelSheetHooks::instance()
{
    // One set of hooks for the whole process, created on first use. The callers here skip a hook
    // that is not set.
    static AddNovelSheetHooks hooks;
    return hooks;
}

AddNovelSheetModel::AddNovelSheetModel(QObject *parent) : QObject(parent)
{
    m_coverGrace.setSingleShot(true);
    m_coverGrace.setInterval(kCoverGraceMs);
    // The fetch itself decides whether there is anything to do (a preview with a CDN cover or without any).
    connect(&m_coverGrace, &QTimer::timeout, this, [this] {
        // Nothing is fetched once the cover has appeared, the grace was dropped or the novel was
        // added.
        if (m_coverLoaded || !m_graceArmedFor || m_added)
            return;
        startLogged(ResolveNotifier::instance().fetchCoverFromClientIfMissing(m_shown.cover, m_shown.key, m_shown.page));
    });
    connect(&ResolveNotifier::instance(), &ResolveNotifier::stateChanged, this, &AddNovelSheetModel::sync);
    // These three are shared by all novels, so a signal may concern another one; the view then
    // just reads its values again. Only the notifier's own signal goes through sync, as it can
    // bring a new preview.
    connect(&ChaptersLoadingNovels::instance(), &NovelKeySet::changed, this, &AddNovelSheetModel::changed);
    connect(&CoverUploadingNovels::instance(), &NovelKeySet::changed, this, &AddNovelSheetModel::changed);
    connect(&ResolvedChapterCounts::instance(), &ResolvedChapterCounts::changed, this, &AddNovelSheetModel::changed);
    // Followed while the view lives, so "Add to category" comes and goes with the library's first and last category.
    if (DatabaseService::instance().isOpen()) {
        // With the database closed no watcher is made, and hasCategories stays false for the life
        // of this model.
        m_categories = DatabaseService::instance().db().watch<bool>(
            {QStringLiteral("library_categories")},
            [](SqlConnection &conn) {
                // Deleted categories remain as rows with deleted_at set, so they are filtered out.
                // One row is enough, as only existence is asked.
                return !conn.select(QStringLiteral("SELECT 1 FROM library_categories WHERE deleted_at IS NULL LIMIT 1")).isEmpty();
            },
            this);
        connect(m_categories.get(), &QueryWatcherBase::updated, this, &AddNovelSheetModel::changed);
    }
    // The notifier is shared and may already hold a result from before this sheet, which no signal
    // would announce again.
    sync();
}

bool AddNovelSheetModel::hasCategories() const
{
    // A watcher that has no result yet reads as "no categories"; its update then emits changed.
    return m_categories && m_categories->hasValue() && m_categories->value();
}

// Only an add made in this sheet leads to the added view, which then stays whatever the library does: a novel
// that is already in the library is previewed with its add button like any other (adding it again writes nothing).
bool AddNovelSheetModel::added() const
{
    return m_added;
}

QString AddNovelSheetModel::state() const
{
    if (added())
        return QStringLiteral("added");
    // Indexed by the position of the active alternative in the notifier's state, so this list must
    // keep the order of those alternatives.
    static const char *const kNames[] = {"idle", "loading", "needsHtml", "success", "error"};
    return QString::fromLatin1(kNames[ResolveNotifier::instance().state().index()]);
}

QString AddNovelSheetModel::errorMessage() const
{
    const auto *error = std::get_if<ResolveError>(&ResolveNotifier::instance().state());
    return error ? error->message : QString();
}

int AddNovelSheetModel::chapterCount() const
{
    // A count resolved separately goes before the preview's: with 0 in the preview and 120
    // resolved for the key, the sheet shows 120.
    return ResolvedChapterCounts::instance().countFor(m_shown.key).value_or(m_shown.count);
}

bool AddNovelSheetModel::chaptersLoading() const
{
    const auto *success = std::get_if<ResolveSuccess>(&ResolveNotifier::instance().state());
    // Loading is reported by either of two places: the flag in the success state or the shared set
    // for this novel's key.
    return (success && success->chaptersLoading) || ChaptersLoadingNovels::instance().contains(m_shown.key);
}

bool AddNovelSheetModel::coverUploading() const
{
    return CoverUploadingNovels::instance().contains(m_shown.key);
}

void AddNovelSheetModel::sync()
{
    // Only a success replaces m_shown. In other states the old values stay, so the added view
    // still has its title and its key to open.
    if (const auto *success = std::get_if<ResolveSuccess>(&ResolveNotifier::instance().state())) {
        const NovelPreview &p = success->preview;
        m_shown = Shown{p.novelKey(), p.title(), p.author(), p.coverUrl(), p.cdnCoverUrl().value_or(QString()),
                        p.status(), p.sourceUrl(), int(p.chapterCount())};
        // A success state puts the sheet back to a preview, so the outcome of an earlier add no
        // longer applies.
        m_added = false;
        m_rewarded = false;
        armCoverGrace();
    } else {
        // Loading, failed, idle or added: the preview card is gone, and its grace with it.
        dropCoverGrace();
    }
    emit changed();
}

void AddNovelSheetModel::armCoverGrace()
{
    // The address the card shows: the CDN's copy, else the site's own (empty when there is neither).
    const QString shown = !m_shown.cdnCover.isEmpty() ? m_shown.cdnCover : m_shown.cover;
    // sync can run several times for one card; restarting the timer each time would keep pushing
    // the fetch back. An unset address differs from an empty one, so a card without any cover is
    // still armed once.
    if (m_graceArmedFor == shown)
        return;
    m_graceArmedFor = shown;
    m_coverLoaded = false;
    m_coverGrace.start();
}

void AddNovelSheetModel::dropCoverGrace()
{
    m_coverGrace.stop();
    // Forgetting the address lets the same cover be armed afresh when its preview comes back.
    m_graceArmedFor.reset();
    m_coverLoaded = false;
}

void AddNovelSheetModel::coverAppeared()
{
    // Holds until another address is armed or the grace is dropped, so a repeated sync for this
    // cover does not start the wait again.
    m_coverLoaded = true;
    m_coverGrace.stop();
}

void AddNovelSheetModel::resolve(const QString &address)
{
    resolveGiven(address.trimmed());
}

void AddNovelSheetModel::resolveGiven(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A blank address changes nothing: the current state and the remembered address stay.
    if (trimmed.isEmpty())
        return;
    m_added = false;
    // Kept for errorTip and reportResolveError, which need the address after the resolve has
    // failed.
    m_address = trimmed;
    startLogged(ResolveNotifier::instance().resolve(address, pageFromVisibleDialog));
}

void AddNovelSheetModel::resolveCaptured(const QString &address, const std::optional<QString> &html,
                                         const std::optional<QString> &chapterListHtml)
{
    // Any page handed over, even an empty one, makes a failure the browser page's; only a page with text is
    // parsed here instead of by the service.
    if (html)
        m_fromBrowser = true;
    if (!html || html->isEmpty()) {
        resolve(address);
        return;
    }
    // This path does not pass through resolveGiven, so it has to set the same two members itself.
    m_added = false;
    m_address = address.trimmed();
    startLogged(ResolveNotifier::instance().resolveWithHtml(*html, pageFromVisibleDialog, chapterListHtml, address.trimmed()));
}

// Not awaited: the add is done whatever becomes of the site's custom source.
void coverNovelSite(const QString &sourceUrl)
{
    const auto &hook = AddNovelSheetHooks::instance().coverNovelSite;
    if (!hook)
        return;
    // Hook and address are passed by value and live in the coroutine, so both outlast a suspension
    // even if the stored hook is replaced meanwhile.
    [](std::function<QCoro::Task<>(QString)> cover, QString url) -> QCoro::Task<> {
        try {
            auto covering = cover(url);
            co_await covering;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ResolveNotifier"), QStringLiteral("ensureForNovelUrl failed: ") + QString::fromUtf8(e.what()));
        }
    }(hook, sourceUrl);
}

void AddNovelSheetModel::addToLibrary()
{
    const auto *success = std::get_if<ResolveSuccess>(&ResolveNotifier::instance().state());
    // There must be a resolved preview to add, and m_adding turns away a second request while the
    // first still runs.
    if (!success || m_adding)
        return;
    m_adding = true;
    emit changed();
    // The preview is taken by value because `success` points into the notifier's state, which may
    // change while the add is awaited.
    [](AddNovelSheetModel *self, NovelPreview preview) -> QCoro::Task<> {
        // The sheet may be closed during an await. The add and the reward carry on regardless, but
        // `self` may be used only after the guard has been tested.
        QPointer<AddNovelSheetModel> guard(self);
        try {
            auto add = ResolveNotifier::instance().addToLibrary(preview);
            co_await add;
            // Reached only when the add did not throw, so a failed add starts neither the site's
            // custom source nor the reward.
            coverNovelSite(preview.sourceUrl());
            auto reward = afterAdded(preview.novelKey());
            const bool rewarded = co_await reward;
            if (!guard)
                co_return;
            // Set after the last await, because a sync that finds a success state in between would
            // clear it again.
            self->m_added = true;
            self->m_rewarded = rewarded;
            self->dropCoverGrace(); // the added view asks for no fetch of its own
        } catch (const std::exception &e) {
            if (!guard)
                co_return;
            emit self->addFailed(QString::fromUtf8(e.what()));
        }
        // Success and failure both pass here, so after a failed add the button can be used again.
        self->m_adding = false;
        emit self->changed();
    }(this, success->preview);
}

void AddNovelSheetModel::reset()
{
    m_added = false;
    m_rewarded = false;
    m_adding = false;
    m_fromBrowser = false;
    dropCoverGrace();
    // Comes last so that a state change from the notifier finds this sheet's own flags already
    // cleared.
    ResolveNotifier::instance().reset();
}

void AddNovelSheetModel::openNovel(bool closeScreenBelow)
{
    if (novelKey().isEmpty())
        return;
    // Going back has to come before the push; the other way round it would leave the novel's page
    // just opened.
    if (closeScreenBelow)
        NavigationRequests::instance().back();
    // Encoding keeps the key a single path segment: "a/b" becomes "/novel/a%2Fb".
    NavigationRequests::instance().push(QStringLiteral("/novel/") + QString::fromLatin1(QUrl::toPercentEncoding(novelKey())));
}

void AddNovelSheetModel::openBrowser(const QString &address)
{
    QString location = QStringLiteral("/discover/browser");
    // Encoded so that a "&" or "#" inside the address is not read as part of this route. A blank
    // address opens the browser without the parameter.
    if (!address.trimmed().isEmpty())
        location += QStringLiteral("?url=") + QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed()));
    NavigationRequests::instance().push(location);
}

void AddNovelSheetModel::openSearch()
{
    NavigationRequests::instance().push(QStringLiteral("/discover/search"));
}

QString AddNovelSheetModel::clipboardText() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

bool AddNovelSheetModel::looksLikeChapterAddress(const QString &text) const
{
    return looksLikeChapterUrl(text);
}

QString AddNovelSheetModel::errorTip() const
{
    // The address is judged first: a chapter address gets its own tip even when the page came from
    // the browser. An empty answer means no tip.
    if (looksLikeChapterUrl(m_address))
        return QStringLiteral("chapterUrl");
    return m_fromBrowser ? QStringLiteral("wrongPage") : QString();
}

namespace {
// Shared by the warning and the report, so both judge by the same rule. A blank title with 0
// chapters after loading gives both parts, which missingParts joins as "title and chapter list".
QStringList missingPartsOf(const QString &title, int count, bool chaptersLoading)
{
    QStringList parts;
    if (title.trimmed().isEmpty())
        parts << QStringLiteral("title");
    // While chapters load, a count of 0 is only not known yet.
    if (!chaptersLoading && count == 0)
        parts << QStringLiteral("chapter list");
    return parts;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

QString AddNovelSheetModel::missingParts() const
{
    // Empty means no warning: there is no preview to judge, or the novel has just been added.
    if (!std::holds_alternative<ResolveSuccess>(ResolveNotifier::instance().state()) || m_added)
        return {};
    return missingPartsOf(m_shown.title, m_shown.count, chaptersLoading()).join(QStringLiteral(" and "));
}

void AddNovelSheetModel::reportIncomplete()
{
    if (!std::holds_alternative<ResolveSuccess>(ResolveNotifier::instance().state()))
        return;
    const QStringList parts = missingPartsOf(m_shown.title, m_shown.count, chaptersLoading());
    FeedbackSheetRequest request;
    request.title = L10n::addNovelReportTitle();
    request.type = QStringLiteral("novel_error");
    // A blank title is often the very thing being reported, so the key then identifies the novel.
    request.contextSummary = m_shown.title.trimmed().isEmpty() ? m_shown.key : m_shown.title;
    request.prefill = QStringList{QStringLiteral("Novel info looks incomplete after resolve."),
                                  QStringLiteral("Missing: ") + parts.join(QStringLiteral(" and ")),
                                  QStringLiteral("Title: ") + quoted(m_shown.title),
                                  QStringLiteral("Author: ") + quoted(m_shown.author),
                                  QStringLiteral("Chapters: ") + QString::number(m_shown.count)}
                          .join(QLatin1Char('\n'));
    // Repeats the facts as separate values beside the readable text. The missing parts are joined
    // with a comma here, "title,chapter list", and with " and " in the prefill.
    request.context = {{QStringLiteral("novel_key"), m_shown.key},
                       {QStringLiteral("title"), m_shown.title},
                       {QStringLiteral("author"), m_shown.author},
                       {QStringLiteral("chapter_count"), m_shown.count},
                       {QStringLiteral("cover_url"), m_shown.cover},
                       {QStringLiteral("missing_fields"), parts.join(QLatin1Char(','))}};
    feedbackSheetOpener()(request);
}

void AddNovelSheetModel::reportResolveError()
{
    // Read once, so the readable text and the error_detail value carry the same message.
    const QString message = errorMessage();
    FeedbackSheetRequest request;
    request.title = L10n::addNovelReportTitle();
    request.type = QStringLiteral("novel_error");
    request.contextSummary = m_address.isEmpty() ? QStringLiteral("no URL") : m_address;
    request.prefill = L10n::addNovelReportResolveErrorMessage(message);
    // Without an address the key is left out rather than sent empty; the summary then says "no
    // URL".
    if (!m_address.isEmpty())
        request.context.insert(QStringLiteral("source_url"), m_address);
    request.context.insert(QStringLiteral("error_detail"), message);
    feedbackSheetOpener()(request);
}
