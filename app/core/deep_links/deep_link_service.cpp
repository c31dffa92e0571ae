/*
 * Turns link texts into calls on the callbacks wired by the app root. handleUri picks a handler by
 * scheme and then by host; handleUris first gathers a batch's file links into one import and
 * passes the rest through handleUri in turn. Novel and book links look the key up before building
 * a location, and navigation is handed to m_afterFrame instead of happening inside the handler.
 * Code that resumes after an await checks an OwnerGuard before it touches members again.
 */
#include "core/deep_links/deep_link_service.h"

#include "core/database/database_service.h"
#include "core/desktop/host_channels.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/supabase_service.h"
#include "core/platform/clock.h"
#include "core/router/route_table.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QCborArray>
#include <QCborMap>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Compared with a strict less-than in isDuplicate: a repeat after 1999 ms is skipped, one after
// 2000 ms is handled.
constexpr qint64 kDuplicateWindowMs = 2000;

// Splits the path while it is still percent-encoded and decodes each piece afterwards, so an
// encoded slash stays inside its segment: "/a%2Fb/reader/3" gives "a/b", "reader" and "3".
// Decoding first would give four pieces and shift the reader position.
QStringList pathSegments(const QUrl &link)
{
    QStringList out;
    for (const QString &raw : link.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out << QUrl::fromPercentEncoding(raw.toUtf8());
    return out;
}

QCoro::Task<bool> rowExists(QString sql, QString key)
{
    auto query = DatabaseService::instance().db().select(sql, {SqlValue(key)});
    const QList<SqlRow> rows = co_await query;
    co_return !rows.isEmpty();
}

} // namespace

DeepLinkService &DeepLinkService::instance()
{
    return AppScope::instance().get<DeepLinkService>();
}

DeepLinkService::DeepLinkService()
{
    m_novelExists = [](QString key) {
        return rowExists(QStringLiteral("SELECT 1 FROM \"novels\" WHERE \"novel_key\" = ? LIMIT 1"), key);
    };
    m_bookExists = [](QString key) {
        return rowExists(QStringLiteral("SELECT 1 FROM \"user_books\" WHERE \"book_key\" = ? LIMIT 1"), key);
    };
    m_backendAvailable = [] { return SupabaseService::isAvailable(); };
    // With this as the timer's context object, Qt drops a pending action when the service is
    // destroyed. The queued actions hold a bare this, so a scheduler given to setAfterFrame has to
    // keep the same promise.
    m_afterFrame = [this](std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); };
}

DeepLinkService::~DeepLinkService() = default;

QString DeepLinkService::redacted(const QUrl &link)
{
    return link.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QCoro::Task<> DeepLinkService::start()
{
    if (m_started)
        co_return;
    // Set before the first await, so a second call made while the start link is still being
    // handled returns at once.
    m_started = true;
    const OwnerGuard self(this);
    try {
        const QString initial = HostChannels::instance().initialLink();
        if (!initial.isEmpty()) {
            auto first = handleUri(initial);
            co_await first;
        }
    } catch (...) {
        logRaw(QStringLiteral("[DeepLink] initial uri fetch failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    // Links handed over while the start link was handled waited in the channel and come now, in order.
    const QPointer<DeepLinkService> guard(this);
    // The channel may hold this callback longer than the service lives, so it captures a QPointer,
    // which turns null on destruction.
    HostChannels::instance().setLinkSink(
        [guard](const QStringList &links, std::function<void(const QCborValue &)> done) {
            if (guard)
                guard->handleUris(links, std::move(done));
        });
}

std::optional<QString> DeepLinkService::localFileOf(const QUrl &link, const QString &text)
{
    if (link.isLocalFile())
        return link.toLocalFile();
    logRaw(QStringLiteral("[DeepLink] bad file uri ") + text + QStringLiteral(": not a local file"));
    return std::nullopt;
}

QCoro::Task<> DeepLinkService::handleUris(QStringList links, std::function<void(const QCborValue &)> done)
{
    QStringList files;
    QStringList fileLinks; // the link each file came as
    QStringList others;
    for (const QString &text : links) {
        const QUrl link(text, QUrl::TolerantMode);
        if (link.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
            others << text;
        } else if (const auto path = localFileOf(link, text)) {
            // Both lists grow together: the reply below finds the link of an unkept path by its
            // index.
            files << *path;
            fileLinks << text;
        }
    }
    const OwnerGuard self(this);
    if (files.isEmpty()) {
        if (done)
            done(QCborValue(QCborValue::Null));
    } else {
        // The answer when no handler is wired or the handler throws: nothing queued and the whole
        // batch skipped, so three files report queued 0 and skipped 3.
        OpenedFiles opened{0, int(files.size()), {}};
        if (onOpenFiles) {
            try {
                auto opening = onOpenFiles(files);
                opened = co_await opening;
            } catch (...) {
                logRaw(QStringLiteral("[DeepLink] opened files not imported: ") + describeException(std::current_exception()));
            }
        } else {
            logRaw(QStringLiteral("[DeepLink] file uris but no handler wired"));
        }
        // Answered before the self check: done and the counts live in this coroutine's frame, so
        // the reply goes out even if the service was destroyed during the import.
        if (done) {
            QCborMap counts;
            counts.insert(QStringLiteral("queued"), opened.queued);
            counts.insert(QStringLiteral("skipped"), opened.skipped);
            QCborArray unkept;
            for (qsizetype i = 0; i < files.size(); ++i) {
                if (opened.unkept.contains(files[i]))
                    unkept.append(fileLinks[i]);
            }
            if (!unkept.isEmpty())
                counts.insert(QStringLiteral("unkept"), unkept);
            if (!opened.refused.isEmpty())
                counts.insert(QStringLiteral("refused"), QCborArray::fromStringList(opened.refused));
            done(counts);
        }
        if (!self)
            co_return;
    }
    for (const QString &text : others) {
        auto one = handleUri(text);
        co_await one;
        if (!self)
            co_return;
    }
}

// Other schemes and unknown hosts end here without a log line. A file link given here directly is
// imported as a batch of one, and the counts the handler returns are discarded.
QCoro::Task<> DeepLinkService::handleUri(QString text)
{
    const QUrl link(text, QUrl::TolerantMode);
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        if (!onOpenFiles) {
            logRaw(QStringLiteral("[DeepLink] file uri but no handler wired: ") + text);
            co_return;
        }
        if (const auto path = localFileOf(link, text)) {
            try {
                auto opening = onOpenFiles({*path});
                co_await opening;
            } catch (...) {
                logRaw(QStringLiteral("[DeepLink] bad file uri ") + text + QStringLiteral(": ")
                       + describeException(std::current_exception()));
            }
        }
        co_return;
    }
    if (scheme != QLatin1String("quillnest"))
        co_return;
    const QString host = link.host().toLower();
    if (host == QLatin1String("novel")) {
        auto t = handleNovel(link);
        co_await t;
    } else if (host == QLatin1String("book")) {
        auto t = handleBook(link);
        co_await t;
    } else if (host == QLatin1String("rules")) {
        auto t = handleRulePack(link);
        co_await t;
    } else if (host == QLatin1String("auth")) {
        auto t = handleAuth(link);
        co_await t;
    } else if (host == QLatin1String("stats")) {
        handleStats();
    } else if (host == QLatin1String("circle")) {
        const QStringList segments = pathSegments(link);
        const QString code = segments.isEmpty() ? QString() : segments.first();
        if (!code.isEmpty() && onNavigate)
            navigateAfterFrame(QStringLiteral("/circles/join/") + locationSegment(code), false);
    } else if (host == QLatin1String("share")) {
        if (!onShareLink) {
            logRaw(QStringLiteral("[DeepLink] share link but no handler wired"));
            co_return;
        }
        m_afterFrame([this, text] {
            if (onShareLink)
                onShareLink(text);
        });
    }
}

// Records the link on every call, duplicates included, so each repeat restarts the window: the
// same link at 0, 1500 and 3000 ms is handled once. A different link replaces the remembered one,
// so A, B, A in quick succession is handled three times.
bool DeepLinkService::isDuplicate(Recent &recent, const QString &link)
{
    const qint64 now = AppScope::instance().clock().monotonicMs();
    const bool duplicate = link == recent.link && recent.atMs && now - *recent.atMs < kDuplicateWindowMs;
    recent.link = link;
    recent.atMs = now;
    return duplicate;
}

void DeepLinkService::navigateAfterFrame(const QString &location, bool log)
{
    m_afterFrame([this, location, log] {
        if (log)
            logRaw(QStringLiteral("[DeepLink] navigating → ") + location);
        if (onNavigate)
            onNavigate(location);
    });
}

// The call to check and the await both sit inside the try, so a check that throws at once and one
// that fails later end the same way: logged and counted as found. check and key are references,
// which a coroutine does not copy, so the caller keeps them alive until the task completes.
QCoro::Task<bool> DeepLinkService::exists(const ExistsCheck &check, const QString &key, const char *what)
{
    try {
        auto lookup = check(key);
        co_return co_await lookup;
    } catch (...) {
        logRaw(QStringLiteral("[DeepLink] ") + QString::fromLatin1(what) + QStringLiteral(" check failed: ")
               + describeException(std::current_exception()));
        co_return true;
    }
}

QCoro::Task<> DeepLinkService::handleNovel(QUrl link)
{
    const QString text = link.toString();
    // The tests for a navigator and a key come before isDuplicate, so a link dropped here does not
    // start the window and can be handled when it is repeated.
    if (!onNavigate) {
        logRaw(QStringLiteral("[DeepLink] novel link but no navigator wired: ") + text);
        co_return;
    }
    const QStringList segments = pathSegments(link);
    if (segments.isEmpty() || segments.first().isEmpty())
        co_return;
    const QString key = segments.first();
    if (isDuplicate(m_novel, text)) {
        logRaw(QStringLiteral("[DeepLink] novel dedup skip: ") + text);
        co_return;
    }
    const OwnerGuard self(this);
    auto check = exists(m_novelExists, key, "novelExists");
    const bool found = co_await check;
    if (!self)
        co_return;
    QString location = QStringLiteral("/");
    if (found) {
        location = QStringLiteral("/novel/") + locationSegment(key);
        // With key abc, "novel/abc/reader/12" opens "/novel/abc/reader/12". A position that does
        // not parse becomes 0, and without a reader segment the link's own query is not carried
        // over.
        if (segments.size() >= 3 && segments[1] == QLatin1String("reader")) {
            const int n = parseDecimalInt(segments[2]).value_or(0);
            location = withReaderQuery(location + QStringLiteral("/reader/") + QString::number(n), link);
        }
    }
    navigateAfterFrame(location, true);
}

QCoro::Task<> DeepLinkService::handleBook(QUrl link)
{
    const QString text = link.toString();
    if (!onNavigate) {
        logRaw(QStringLiteral("[DeepLink] book link but no navigator wired: ") + text);
        co_return;
    }
    const QStringList segments = pathSegments(link);
    if (segments.isEmpty() || segments.first().isEmpty())
        co_return;
    const QString key = segments.first();
    if (isDuplicate(m_book, text)) {
        logRaw(QStringLiteral("[DeepLink] book dedup skip: ") + text);
        co_return;
    }
    const OwnerGuard self(this);
    auto check = exists(m_bookExists, key, "bookExists");
    const bool found = co_await check;
    if (!self)
        co_return;
    QString location = QStringLiteral("/");
    if (found) {
        location = QStringLiteral("/book/") + locationSegment(key);
        // Here the position travels as a query parameter: "book/abc/reader/12" gives
        // "/book/abc?idx=12", and text that does not parse gives idx=-1. withReaderQuery runs
        // afterwards so that it adds to idx; unlike for novels, it also runs without a reader
        // segment.
        if (segments.size() >= 3 && segments[1] == QLatin1String("reader"))
            location += QStringLiteral("?idx=") + QString::number(parseDecimalInt(segments[2]).value_or(-1));
        location = withReaderQuery(location, link);
    }
    navigateAfterFrame(location, true);
}

QCoro::Task<> DeepLinkService::handleRulePack(QUrl link)
{
    const QString text = link.toString();
    if (!onNavigate) {
        logRaw(QStringLiteral("[DeepLink] rule pack link but no navigator wired: ") + text);
        co_return;
    }
    const QUrlQuery query(link);
    const QString d = query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);
    if (d.isEmpty())
        co_return;
    if (isDuplicate(m_rules, text)) {
        logRaw(QStringLiteral("[DeepLink] rule pack dedup skip"));
        co_return;
    }
    // navigateAfterFrame would log the full location with the payload, so this action logs the
    // bare route itself. d was decoded when read and is encoded again, which keeps an "&" in it
    // from starting a new parameter.
    m_afterFrame([this, d] {
        logRaw(QStringLiteral("[DeepLink] navigating → /rules/import"));
        if (onNavigate)
            onNavigate(QStringLiteral("/rules/import?d=") + QString::fromLatin1(QUrl::toPercentEncoding(d)));
    });
    co_return;
}

void DeepLinkService::handleStats()
{
    if (!onNavigate) {
        logRaw(QStringLiteral("[DeepLink] stats link but no navigator wired"));
        return;
    }
    navigateAfterFrame(QStringLiteral("/settings/stats"), false);
}

// The query is searched before the fragment, and in each error_code wins over error:
// "?error=access_denied&error_code=otp_expired" yields otp_expired. Empty values count as missing.
// With no result, handleAuth goes on to the session exchange.
std::optional<QString> DeepLinkService::authErrorCode(const QUrl &link)
{
    const auto find = [](const QUrlQuery &q) -> std::optional<QString> {
        for (const char *name : {"error_code", "error"}) {
            const QString v = q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
            if (!v.isEmpty())
                return v;
        }
        return std::nullopt;
    };
    if (const auto fromQuery = find(QUrlQuery(link)))
        return fromQuery;
    // The fragment is read as a query string, in encoded form, so that an encoded "&" inside a
    // value does not split it.
    if (link.hasFragment())
        return find(QUrlQuery(link.fragment(QUrl::FullyEncoded)));
    return std::nullopt;
}

QString DeepLinkService::authErrorMessage(const std::optional<QString> &code)
{
    if (code == QStringLiteral("otp_expired") || code == QStringLiteral("access_denied"))
        return QStringLiteral(
            "This link has expired or was already used. Please request a new one and open it right away.");
    return QStringLiteral("We couldn't complete that link. Please request a new one and try again.");
}

QCoro::Task<> DeepLinkService::handleAuth(QUrl link)
{
    // Returns before the link is recorded, so the same link can be tried again once the back end
    // is available.
    if (!m_backendAvailable || !m_backendAvailable())
        co_return;
    const QString text = link.toString();
    // The whole link carries the sign-in code: logs show it without query and fragment.
    const QString shown = redacted(link);
    if (m_handledAuth.contains(text)) {
        logRaw(QStringLiteral("[DeepLink] dedup skip: ") + shown);
        co_return;
    }
    // Recorded before the exchange starts, so a second copy arriving during the await is skipped.
    // Nothing here removes an entry, so a link that failed is not tried again either.
    m_handledAuth.insert(text);
    logRaw(QStringLiteral("[DeepLink] handling ") + shown);
    if (const std::optional<QString> code = authErrorCode(link)) {
        logRaw(QStringLiteral("[DeepLink] auth callback error: ") + *code);
        if (onAuthError)
            onAuthError(authErrorMessage(code));
        co_return;
    }
    const OwnerGuard self(this);
    try {
        // Thrown inside the try so that a missing exchange ends like a refused link: a log line
        // and, as there is no code, the general message.
        if (!m_sessionFromLink)
            throw AuthLinkError(QStringLiteral("sign-in links are not accepted by this build"));
        auto exchange = m_sessionFromLink(text);
        const QString userId = co_await exchange;
        if (!self)
            co_return;
        logRaw(QStringLiteral("[DeepLink] getSessionFromUrl ok — userId=") + userId);
    } catch (const AuthLinkError &error) {
        if (!self)
            co_return;
        logRaw(QStringLiteral("[DeepLink] getSessionFromUrl failed: ") + QString::fromStdString(error.what())
               + QStringLiteral(" code=") + error.code().value_or(QStringLiteral("null")));
        if (onAuthError)
            onAuthError(authErrorMessage(error.code()));
    } catch (...) {
        if (!self)
            co_return;
        logRaw(QStringLiteral("[DeepLink] unexpected error: ") + describeException(std::current_exception()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        if (onAuthError)
            onAuthError(authErrorMessage(std::nullopt));
    }
}

// With neither parameter in the link the location comes back untouched; one present with an empty
// value is still carried. For example, "/book/abc?idx=12" and a link with hl=x give
// "/book/abc?idx=12&hl=x".
QString DeepLinkService::withReaderQuery(const QString &location, const QUrl &link)
{
    const QUrlQuery linkQuery(link);
    QList<QPair<QString, QString>> carried;
    for (const char *name : {"hl", "listen"}) {
        const QString key = QString::fromLatin1(name);
        if (linkQuery.hasQueryItem(key))
            carried.append({key, linkQuery.queryItemValue(key, QUrl::FullyDecoded)});
    }
    if (carried.isEmpty())
        return location;
    QUrl url(location, QUrl::TolerantMode);
    QUrlQuery query(url);
    // Removing first lets the link's value replace one already in the location. The decoded values
    // are encoded again, so "a&b" is stored as "a%26b" and stays one parameter.
    for (const auto &item : carried) {
        query.removeAllQueryItems(item.first);
        query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}
