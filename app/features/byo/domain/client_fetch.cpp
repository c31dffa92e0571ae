/*
 * Supplies the base HtmlFetcher, whose fetches all end in an exception, and the part of
 * RecipeChapterResolver that remembers things per chapter. Hidden fetches throw
 * ClientFetchUnavailableError and visible ones HtmlFetchCancelledException, so callers can tell
 * the two apart by type. The resolver keeps two maps under the same chapter key: lasting fallback
 * marks, and forced failures that are handed out once.
 */
#include "features/byo/domain/client_fetch.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

HtmlFetcher &HtmlFetcher::instance()
{
    return AppScope::instance().get<HtmlFetcher>();
}

std::unique_ptr<HtmlFetcher> HtmlFetcher::create(AppScope &)
{
    return std::make_unique<HtmlFetcher>();
}

bool HtmlFetcher::hasWarmCookiesFor(const QString &) const
{
    return false;
}

QCoro::Task<QString> HtmlFetcher::fetchHidden(QString, bool)
{
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is therefore stored in the task and comes out when the caller awaits it, not at
    // the call itself. The other throwing fetches here rely on the same pattern.
    throw ClientFetchUnavailableError();
    co_return QString();
}

QCoro::Task<QByteArray> HtmlFetcher::fetchImageBytes(QString)
{
    throw ClientFetchUnavailableError();
    co_return QByteArray();
}

QCoro::Task<QString> HtmlFetcher::fetchListApiHidden(QString, QString, QString, QMap<QString, QString>, QJsonObject)
{
    throw ClientFetchUnavailableError();
    co_return QString();
}

QCoro::Task<WebViewRawResponse> HtmlFetcher::fetchRawFromPageContext(std::optional<QString>, QList<QPair<QString, QString>>,
                                                                     QString, QString, QString)
{
    throw ClientFetchUnavailableError();
    co_return WebViewRawResponse();
}

RecipeChapterResolver &RecipeChapterResolver::instance()
{
    return AppScope::instance().get<RecipeChapterResolver>();
}

std::unique_ptr<RecipeChapterResolver> RecipeChapterResolver::create(AppScope &)
{
    return std::make_unique<RecipeChapterResolver>();
}

bool RecipeChapterResolver::recipeFirst() const
{
    return RecipeDebugSettings::recipeFirst();
}

QString RecipeChapterResolver::chapterKey(const QString &novelKey, int idx)
{
    // Novel "abc" with index 12 gives "abc#12". Since only digits and perhaps a minus sign follow
    // the last '#', different pairs cannot share a key even if the novel key contains '#'.
    return novelKey + QLatin1Char('#') + QString::number(idx);
}

void RecipeChapterResolver::markFallback(const QString &novelKey, int idx)
{
    m_fallbacks.insert(chapterKey(novelKey, idx), true);
}

bool RecipeChapterResolver::fellBack(const QString &novelKey, int idx) const
{
    // Only the presence of the key counts; the stored value is not looked at.
    return m_fallbacks.contains(chapterKey(novelKey, idx));
}

void RecipeChapterResolver::forceFailure(const QString &novelKey, int idx, int version)
{
    // A forced failure also counts as a fallback, and this mark stays after consumeForcedFailure
    // has taken the payload.
    markFallback(novelKey, idx);
    // Forcing the same chapter again before it is consumed replaces the payload, so the latest
    // version number wins.
    m_forced.insert(chapterKey(novelKey, idx),
                    QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("reason"), QStringLiteral("user_reload")}});
}

std::optional<QJsonObject> RecipeChapterResolver::consumeForcedFailure(const QString &novelKey, int idx)
{
    const QString key = chapterKey(novelKey, idx);
    if (!m_forced.contains(key))
        return std::nullopt;
    // Removes the entry while returning it, so a second call for the same chapter gives none until
    // a failure is forced again.
    return m_forced.take(key);
}

QCoro::Task<QString> HtmlFetcher::fetchVisible(QString)
{
    // The reason "no_navigator" separates a missing window from the exception's default,
    // "user_cancelled".
    throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    co_return QString();
}

QString toString(WtrLabGate gate)
{
    switch (gate) {
    case WtrLabGate::chapterLocked:
        return QStringLiteral("chapterLocked");
    case WtrLabGate::notLoggedIn:
        return QStringLiteral("notLoggedIn");
    case WtrLabGate::turnstile:
        return QStringLiteral("turnstile");
    // Shares the final return with any value outside the enumerators, so the function always
    // yields a text.
    case WtrLabGate::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QCoro::Task<QString> HtmlFetcher::fetchVisibleListApi(QString, QString, QString, QMap<QString, QString>, QJsonObject)
{
    throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    co_return QString();
}

QCoro::Task<WaitedPage> HtmlFetcher::fetchHiddenWaitFor(QString, QString)
{
    throw ClientFetchUnavailableError();
    co_return WaitedPage{};
}

QCoro::Task<QString> HtmlFetcher::fetchNovelUpdatesChapterListHidden(QString)
{
    throw ClientFetchUnavailableError();
    co_return QString();
}

QCoro::Task<QString> HtmlFetcher::fetchVisibleNovelUpdatesChapterList(QString)
{
    throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    co_return QString();
}

QCoro::Task<FetchedPage> HtmlFetcher::fetchExtnuChapterHidden(QString)
{
    throw ClientFetchUnavailableError();
    co_return FetchedPage{};
}

QCoro::Task<FetchedPage> HtmlFetcher::fetchVisibleExtnuChapter(QString)
{
    throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    co_return FetchedPage{};
}

QCoro::Task<QString> HtmlFetcher::fetchWtrLabRenderedHtml(QString, bool)
{
    throw ClientFetchUnavailableError();
    co_return QString();
}

QCoro::Task<bool> HtmlFetcher::openWtrLabLogin()
{
    // Unlike the fetches, signing in reports its failure as a plain false, so callers need no
    // exception handling for it.
    co_return false;
}

QCoro::Task<bool> HtmlFetcher::promptAndOpenWtrLabLogin()
{
    co_return false;
}
