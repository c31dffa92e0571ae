/*
 * Reads the session and route through the host's callbacks at each call, so the answers follow the
 * reader state and nothing is kept here. Loading texts combine the phase held by the
 * ReaderFetchSignals singleton with the step the view passes in. On the error side the failing
 * index is settled first, and the texts, switches, report and moves all count from it.
 */
#include "features/reader/screen/status/reader_screen_status_views.h"

#include "features/reader/domain/chapter_parse.h"
#include "features/reader/screen/reader_screen_seams.h"

using namespace ReaderScreenRules;

ReaderScreenStatusViews::ReaderScreenStatusViews(Host host, QObject *parent) : QObject(parent), m_host(std::move(host))
{
    // The singleton's signal is passed on as this object's own, which the byoPhase property names
    // as its notify signal.
    connect(&ReaderFetchSignals::instance(), &ReaderFetchSignals::byoPhaseChanged, this,
            &ReaderScreenStatusViews::byoPhaseChanged);
}

QString ReaderScreenStatusViews::byoPhase() const
{
    return ReaderFetchSignals::instance().byoPhase();
}

QString ReaderScreenStatusViews::loadingStatusText(int step) const
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return ReaderScreenRules::loadingStatusText(byoPhase(), step);
}

QString ReaderScreenStatusViews::loadingSwitchKey(int step) const
{
    return ReaderScreenRules::loadingSwitchKey(byoPhase(), step);
}

int ReaderScreenStatusViews::errorChapterIdx() const
{
    // The failing chapter when the reader state names it: after navigation the route's index is stale.
    const ReaderScreenSession *session = m_host.session();
    if (session && session->errorChapterIdx() >= 0)
        return session->errorChapterIdx();
    // A negative route index counts as 0, the first chapter.
    return std::max(m_host.routeIndex(), 0);
}

QVariantMap ReaderScreenStatusViews::errorView() const
{
    QVariantMap m;
    const ReaderScreenSession *session = m_host.session();
    if (!session || session->status() != ReaderScreenSession::Status::error)
        return m;
    const int idx = errorChapterIdx();
    const std::optional<ChapterParseException> parse = session->parseFailure();
    // The texts take a pointer into the local `parse`, which therefore has to outlive the call;
    // null means the failure was not a parse failure.
    const ErrorViewTexts t = errorViewTexts(session->errorText(), parse ? &*parse : nullptr, idx);
    m.insert(QStringLiteral("chapterIdx"), idx);
    m.insert(QStringLiteral("headline"), t.headline);
    m.insert(QStringLiteral("message"), t.message);
    m.insert(QStringLiteral("serviceMessage"), t.serviceMessage);
    m.insert(QStringLiteral("parseFailure"), t.parseFailure);
    m.insert(QStringLiteral("openOriginal"), t.openOriginal);
    m.insert(QStringLiteral("chapterUrl"), parse ? parse->chapterUrl : QString());
    m.insert(QStringLiteral("retryAnyway"), t.retryAnyway);
    m.insert(QStringLiteral("cachedNote"), t.cachedNote);
    m.insert(QStringLiteral("previousEnabled"), idx >= 1);
    // The count is the library row's: a failing first chapter has no chapter state to count from.
    const int known = m_host.isBook() || !m_host.knownChapterCount ? 0 : m_host.knownChapterCount();
    m.insert(QStringLiteral("skipEnabled"), errorSkipAheadEnabled(idx, known));
    return m;
}

QVariantMap ReaderScreenStatusViews::errorReportContext() const
{
    const ReaderScreenSession *session = m_host.session();
    if (!session)
        return {};
    const int idx = errorChapterIdx();
    const std::optional<ChapterParseException> parse = session->parseFailure();
    // Built from the same inputs as in errorView, so the report carries the message the reader
    // sees.
    const ErrorViewTexts t = errorViewTexts(session->errorText(), parse ? &*parse : nullptr, idx);
    return ReaderScreenRules::errorReportContext(m_host.familyKey(), idx, t.message, parse ? &*parse : nullptr);
}

void ReaderScreenStatusViews::retry()
{
    if (ReaderScreenSession *session = m_host.session())
        session->retry();
}

void ReaderScreenStatusViews::errorPrevious()
{
    const int idx = errorChapterIdx();
    ReaderScreenSession *session = m_host.session();
    // The same bound as previousEnabled: at index 0 nothing happens.
    if (session && idx >= 1)
        session->goToChapter(idx - 1);
}

void ReaderScreenStatusViews::errorNext()
{
    // Counted from the failing chapter: after a failure at 4 this asks for 5, even if the route
    // still says 2.
    if (ReaderScreenSession *session = m_host.session())
        session->goToChapter(errorChapterIdx() + 1);
}

