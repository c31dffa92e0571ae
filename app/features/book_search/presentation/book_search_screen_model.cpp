/*
 * Turns what the reader types into searches of a novel's shared session, and the session's changes
 * back into the rows and values a screen displays. Text passes through a debounce timer, or skips
 * it on submit, a mode change or a recent query, and then runs on the session; its `changed`
 * signal leads to `onSessionChanged`. Hits, progress and mode are read through from the session,
 * with neutral answers while there is none. The novel key must therefore be set before `start`,
 * which does nothing without a session.
 */
#include "features/book_search/presentation/book_search_screen_model.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/started_task.h"
#include "features/library/presentation/screens/library_search_controller.h"

#include <QHash>
#include <QUrl>
#include <algorithm>

namespace {

// A search started from the screen and not awaited: a failure to list the chapters is logged.
void startSearch(BookSearchSession &session, const QString &text, SearchMatchMode mode)
{
    startLoggedTask(session.run(text, mode), QStringLiteral("BookSearch"), QStringLiteral("failed: "));
}

} // namespace

SearchMatchMode BookSearchPrefs::mode()
{
    try {
        // A store that throws must not stop the search, so the mode falls back to `anyCase`.
        return searchMatchModeFromKey(AppScope::instance().prefs().getString(kModeKey).value_or(QString()));
    } catch (...) {
        return SearchMatchMode::anyCase;
    }
}

void BookSearchPrefs::setMode(SearchMatchMode mode)
{
    // A failed write only loses the choice for later: the screen model hands the mode to the
    // running search itself.
    try {
        AppScope::instance().prefs().setString(kModeKey, searchMatchModeKey(mode));
    } catch (...) {
    }
}

QStringList BookSearchPrefs::recent()
{
    return RecentQueries::load(kRecentKey);
}

QStringList BookSearchPrefs::addRecent(const QString &query)
{
    return RecentQueries::add(kRecentKey, query);
}

void BookSearchPrefs::clearRecent()
{
    RecentQueries::clear(kRecentKey);
}

BookSearchScreenModel::BookSearchScreenModel(QObject *parent) : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &BookSearchScreenModel::runNow);
}

BookSearchScreenModel::~BookSearchScreenModel() = default;

void BookSearchScreenModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    // The old session can live on in other hands, and its signals would otherwise keep reaching
    // this model after the switch.
    if (m_session)
        disconnect(m_session.get(), nullptr, this, nullptr);
    m_session = key.isEmpty() ? nullptr : BookSearchSessions::instance().acquire(key);
    if (m_session)
        connect(m_session.get(), &BookSearchSession::changed, this, &BookSearchScreenModel::onSessionChanged);
    emit novelKeyChanged();
    onSessionChanged();
}

void BookSearchScreenModel::onSessionChanged()
{
    const int hits = m_session ? int(m_session->hits().size()) : 0;
    if (hits != m_rowsFor || hits == 0) {
        m_rows.clear();
        if (m_session) {
            for (const SearchHit &hit : m_session->hits()) {
                // The offsets are forced into the snippet, and the end never lies before the
                // start. For a snippet of 20 characters with offsets 15 and 30, `from` is 15 and
                // `to` is 20: the match is the last five characters and `after` is empty.
                const int from = std::clamp(hit.snippetStart, 0, int(hit.snippet.size()));
                const int to = std::clamp(hit.snippetEnd, from, int(hit.snippet.size()));
                m_rows.append(QVariantMap{{QStringLiteral("chapter"), hit.chapterIndex + 1},
                                          {QStringLiteral("before"), hit.snippet.left(from)},
                                          {QStringLiteral("match"), hit.snippet.mid(from, to - from)},
                                          {QStringLiteral("after"), hit.snippet.mid(to)},
                                          {QStringLiteral("snippet"), hit.snippet}});
            }
        }
        m_rowsFor = hits;
        emit rowsChanged();
    }
    emit stateChanged();
}

QString BookSearchScreenModel::body() const
{
    // A file count without a value means there is no result yet; a count of zero, tested next,
    // means there was nothing to search.
    if (!m_session || !isSearchableQuery(m_session->query()) || !m_session->fileCount())
        return QStringLiteral("idle");
    if (*m_session->fileCount() == 0)
        return QStringLiteral("nothingDownloaded");
    // Hits win over a running search: "searching" is given only while the list is still empty, so
    // the first hits show before the scan ends.
    if (m_session->hits().isEmpty())
        return m_session->running() ? QStringLiteral("searching") : QStringLiteral("noMatches");
    return QStringLiteral("hits");
}

bool BookSearchScreenModel::capped() const
{
    return m_session && m_session->capped();
}

bool BookSearchScreenModel::running() const
{
    return m_session && m_session->running();
}

double BookSearchScreenModel::progress() const
{
    // `running` also covers a missing session, and the total is tested because it is the divisor.
    // 30 of 120 scanned gives 0.25.
    if (!running() || m_session->total() <= 0)
        return 0;
    return double(m_session->scanned()) / m_session->total();
}

bool BookSearchScreenModel::statusShown() const
{
    // A file count of zero still counts as shown here; only an unset one hides the status.
    return m_session && isSearchableQuery(m_session->query()) && m_session->fileCount();
}

int BookSearchScreenModel::scanned() const
{
    return m_session ? m_session->scanned() : 0;
}

int BookSearchScreenModel::total() const
{
    return m_session ? m_session->total() : 0;
}

int BookSearchScreenModel::hitCount() const
{
    return m_session ? int(m_session->hits().size()) : 0;
}

int BookSearchScreenModel::notDownloaded() const
{
    // `statusShown` has to come first, since it proves that both the session and the file count
    // exist before they are dereferenced.
    if (!statusShown() || *m_session->fileCount() == 0)
        return 0;
    // 100 chapters with 40 files give 60. The chapter count is 0 until it is set from outside, and
    // the floor keeps that from giving a negative number.
    return std::max(0, m_chapterCount - *m_session->fileCount());
}

QString BookSearchScreenModel::query() const
{
    return m_session ? m_session->query() : QString();
}

int BookSearchScreenModel::mode() const
{
    return int(m_session ? m_session->mode() : SearchMatchMode::anyCase);
}

void BookSearchScreenModel::start(const QString &initialQuery)
{
    if (!m_session)
        return;
    m_text = initialQuery.isEmpty() ? m_session->query() : initialQuery;
    emit textChanged();
    m_recent = BookSearchPrefs::recent();
    emit recentChanged();
    const SearchMatchMode chosen = m_session->fileCount() ? m_session->mode() : BookSearchPrefs::mode();
    startSearch(*m_session, m_text, chosen);
    // Only a query handed in is added to the recent ones; the session's own last query, taken up
    // again on reopening, is not.
    if (!initialQuery.isEmpty() && isSearchableQuery(initialQuery)) {
        m_recent = BookSearchPrefs::addRecent(initialQuery);
        emit recentChanged();
    }
}

void BookSearchScreenModel::setText(const QString &text)
{
    // A field that echoes the text back after `textChanged` stops here, so it does not start
    // another search.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    // Starting a running timer begins its wait anew: changes at 0, 300 and 600 ms lead to one
    // search at 1100 ms.
    m_debounce.start();
}

void BookSearchScreenModel::runNow()
{
    if (!m_session)
        return;
    startSearch(*m_session, m_text, m_session->mode());
}

void BookSearchScreenModel::submit()
{
    // A pending timer would repeat the same search shortly after. Nothing typed is lost, because
    // `setText` stores the text at once and only delays the run.
    m_debounce.stop();
    runNow();
    remember();
}

void BookSearchScreenModel::remember()
{
    if (!isSearchableQuery(m_text))
        return;
    m_recent = BookSearchPrefs::addRecent(m_text);
    emit recentChanged();
}

void BookSearchScreenModel::setMode(int mode)
{
    // The number comes from QML, so it is checked before the cast; `exact` serves as the highest
    // mode.
    if (!m_session || mode < 0 || mode > int(SearchMatchMode::exact))
        return;
    const auto chosen = SearchMatchMode(mode);
    BookSearchPrefs::setMode(chosen);
    // The search below already uses the latest text, so a waiting run would only repeat it.
    m_debounce.stop();
    startSearch(*m_session, m_text, chosen);
}

void BookSearchScreenModel::useRecent(const QString &query)
{
    // Set directly rather than through `setText`, which would start the timer although `submit`
    // searches at once.
    m_text = query;
    emit textChanged();
    submit();
}

void BookSearchScreenModel::clearRecent()
{
    BookSearchPrefs::clearRecent();
    m_recent.clear();
    emit recentChanged();
}

QString BookSearchScreenModel::webSearchAddress(const QString &query)
{
    // Encoding keeps the query inside its parameter: "a & b" becomes "a%20%26%20b", where a bare
    // ampersand would end it.
    return QStringLiteral("https://www.google.com/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(query));
}

QString BookSearchScreenModel::wikipediaAddress(const QString &query, const QString &localeName)
{
    // Only the language is kept, whichever separator is used: "pt_BR" and "pt-BR" both give "pt".
    QString lang = localeName.section(u'_', 0, 0).section(u'-', 0, 0).trimmed().toLower();
    // Codes the platform replaced long ago still name the same editions under their new codes.
    static const QHash<QString, QString> kReplaced{{QStringLiteral("in"), QStringLiteral("id")},
                                                   {QStringLiteral("iw"), QStringLiteral("he")},
                                                   {QStringLiteral("ji"), QStringLiteral("yi")},
                                                   {QStringLiteral("jw"), QStringLiteral("jv")},
                                                   {QStringLiteral("mo"), QStringLiteral("ro")}};
    // The code itself is the default, so "iw" becomes "he" while "de" stays as it is.
    lang = kReplaced.value(lang, lang);
    // The language becomes part of the host: anything but letters would lead elsewhere.
    if (lang.isEmpty() || !std::all_of(lang.begin(), lang.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        lang = QStringLiteral("en");
    return QStringLiteral("https://") + lang + QStringLiteral(".wikipedia.org/w/index.php?search=")
        + QString::fromLatin1(QUrl::toPercentEncoding(query));
}

QString BookSearchScreenModel::outsideLookup(int tab, const QString &localeName)
{
    const QString q = normalizeSearchQuery(m_text);
    if (q.isEmpty() || tab < 0 || tab > 2)
        return QString();
    // Text that is not searchable in the book can still be looked up outside; it is just not
    // remembered.
    if (isSearchableQuery(q)) {
        m_recent = BookSearchPrefs::addRecent(q);
        emit recentChanged();
    }
    if (tab == 0)
        return webSearchAddress(q);
    if (tab == 1)
        return wikipediaAddress(q, localeName);
    return q;
}

QVariantMap BookSearchScreenModel::pick(int index)
{
    if (!m_session || index < 0 || index >= m_session->hits().size())
        return {};
    BookSearchPrefs::addRecent(m_text);
    // The selection stays in the session after the screen closes, so code that holds the same
    // session can go on from this hit.
    m_session->select(index);
    const SearchHit &hit = m_session->hits().at(index);
    // The index goes along so that the receiver can find the full hit, with its end, in the
    // session again.
    return {{QStringLiteral("chapterIdx"), hit.chapterIndex}, {QStringLiteral("start"), hit.start},
            {QStringLiteral("index"), index}};
}
