/*
 * Turns feature calls into named events with parameters and hands them to one optional backend.
 * The named helpers build a parameter list and go through logEvent, which cleans it with sanitize
 * and swallows exceptions; setUserId and setUserProperty go straight to the backend without either
 * step. Nothing is queued: a call made before init has obtained a backend is dropped for good.
 */
#include "core/analytics/analytics_service.h"

#include "core/state/app_scope.h"

#include <exception>

AnalyticsService &AnalyticsService::instance()
{
    return AppScope::instance().get<AnalyticsService>();
}

void AnalyticsService::init()
{
    // Once a backend is held, a further init keeps it and does not run the factory again. After a
    // factory that returned null or threw, a later init tries afresh. An empty factory ends here
    // too, instead of throwing std::bad_function_call below.
    if (m_backend || !m_factory)
        return;
    try {
        m_backend = m_factory();
    } catch (...) {
        m_backend.reset();
    }
}

// Builds a new list and leaves the input alone; order and repeated names are kept. For example {a:
// true, b: invalid, c: ["x", "y"]} becomes {a: 1, c: "[x, y]"}.
AnalyticsParams AnalyticsService::sanitize(const AnalyticsParams &params)
{
    AnalyticsParams out;
    for (const auto &[name, value] : params) {
        // In Qt 6 a null QString inside a QVariant does not make the variant null, so an empty
        // text stays in the list as a parameter; only a variant without a value is left out.
        if (!value.isValid() || value.isNull())
            continue;
        switch (value.typeId()) {
        case QMetaType::Bool:
            // Both arms are int, so the backend receives a number, and false is sent as 0 rather
            // than left out.
            out.append({name, value.toBool() ? 1 : 0});
            break;
        // These keep their own type: a qint64 amount reaches the backend as a number, not as text.
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::QString:
            out.append({name, value});
            break;
        case QMetaType::QStringList:
            // An empty list gives "[]" and is still sent.
            out.append({name, QStringLiteral("[%1]").arg(value.toStringList().join(QStringLiteral(", ")))});
            break;
        default:
            // The type's name stands in only when the text is empty and the type has no conversion
            // to QString. A convertible value whose text is empty stays empty, so the name never
            // hides a real value.
            out.append({name, value.toString().isEmpty() && !value.canConvert<QString>()
                                  ? QString::fromUtf8(value.typeName())
                                  : value.toString()});
            break;
        }
    }
    return out;
}

void AnalyticsService::logEvent(const QString &name, const AnalyticsParams &params)
{
    // Checked before sanitize, so an inert service does no conversion work for the event.
    if (!m_backend)
        return;
    // The try covers sanitize as well as the backend, and the catch takes exceptions of every
    // type, so the helpers below need no handling of their own for what happens in here.
    try {
        m_backend->logEvent(name, sanitize(params));
    } catch (...) {
        // Usage reporting never disturbs the caller.
    }
}

void AnalyticsService::setUserId(const std::optional<QString> &id)
{
    // An empty optional is handed on as it is, so the backend sees the difference between no id
    // and an empty one. There is no try here: what the backend throws reaches the caller.
    if (m_backend)
        m_backend->setUserId(id);
}

void AnalyticsService::setUserProperty(const QString &name, const std::optional<QString> &value)
{
    // Name and value skip sanitize, and an exception passes through to the caller, as in
    // setUserId.
    if (m_backend)
        m_backend->setUserProperty(name, value);
}

void AnalyticsService::logLogin(const QString &method)
{
    logEvent(QStringLiteral("login"), {{QStringLiteral("method"), method}});
}
void AnalyticsService::logSignUp()
{
    // The method is fixed, so the caller has nothing to supply, unlike logLogin.
    logEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), QStringLiteral("password")}});
}
void AnalyticsService::logSignOut()
{
    logEvent(QStringLiteral("sign_out"));
}
void AnalyticsService::logAccountDeleted()
{
    logEvent(QStringLiteral("account_deleted"));
}
void AnalyticsService::logSettingChange(const QString &key, const QVariant &value)
{
    // The value may be of any type and takes its final form in sanitize: a switch turned on is
    // sent as 1, a list of strings as one bracketed text. An invalid value drops out and leaves
    // only the key.
    logEvent(QStringLiteral("setting_change"), {{QStringLiteral("setting_key"), key}, {QStringLiteral("setting_value"), value}});
}
void AnalyticsService::logRatePromptShown(const QVariant &milestone, int count, const QString &surface)
{
    // The milestone is a QVariant so that a caller without one can pass an invalid value; sanitize
    // then removes that pair and the other two remain.
    logEvent(QStringLiteral("rate_prompt_shown"),
             {{QStringLiteral("milestone"), milestone}, {QStringLiteral("count"), count}, {QStringLiteral("surface"), surface}});
}
void AnalyticsService::logRatePromptChoice(const QString &choice, const QString &surface)
{
    logEvent(QStringLiteral("rate_prompt_choice"), {{QStringLiteral("choice"), choice}, {QStringLiteral("surface"), surface}});
}
void AnalyticsService::logRateReviewRequested(const QString &platform, const QString &path,
                                              const std::optional<QString> &reason)
{
    // The optional reason is appended only when set, so an unset one never enters the list.
    AnalyticsParams p{{QStringLiteral("platform"), platform}, {QStringLiteral("path"), path}};
    if (reason)
        p.append({QStringLiteral("reason"), *reason});
    logEvent(QStringLiteral("rate_review_requested"), p);
}
void AnalyticsService::logRateStoreOpened(const QString &platform, const QString &method, bool success,
                                          const QVariant &reason)
{
    // Here the reason is a QVariant and always enters the list; an absent one is removed later by
    // sanitize. The success flag is a bool at this point and leaves as 1 or 0.
    logEvent(QStringLiteral("rate_store_opened"), {{QStringLiteral("platform"), platform},
                                                   {QStringLiteral("method"), method},
                                                   {QStringLiteral("success"), success},
                                                   {QStringLiteral("reason"), reason}});
}
void AnalyticsService::logSpendVirtualCurrency(qint64 value, const QString &itemName)
{
    // Spending and earning share the "coins" currency name and are told apart by the event name;
    // the amount goes out just as the caller gives it.
    logEvent(QStringLiteral("spend_virtual_currency"), {{QStringLiteral("virtual_currency_name"), QStringLiteral("coins")},
                                                        {QStringLiteral("value"), value},
                                                        {QStringLiteral("item_name"), itemName}});
}
void AnalyticsService::logEarnVirtualCurrency(qint64 value, const QString &reason)
{
    logEvent(QStringLiteral("earn_virtual_currency"), {{QStringLiteral("virtual_currency_name"), QStringLiteral("coins")},
                                                       {QStringLiteral("value"), value},
                                                       {QStringLiteral("reason"), reason}});
}
void AnalyticsService::logTabSelect(const QString &tab, int slot, const QString &via)
{
    logEvent(QStringLiteral("tab_select"), {{QStringLiteral("tab"), tab}, {QStringLiteral("slot"), slot}, {QStringLiteral("via"), via}});
}
void AnalyticsService::logSearch(const QString &term, const QString &scope)
{
    logEvent(QStringLiteral("search"), {{QStringLiteral("search_term"), term}, {QStringLiteral("scope"), scope}});
}
void AnalyticsService::logAddNovelToLibrary(const QString &novelKey, const QString &source)
{
    logEvent(QStringLiteral("add_to_library"), {{QStringLiteral("novel_key"), novelKey}, {QStringLiteral("source"), source}});
}
void AnalyticsService::logResolveNovelUrl(bool success, const std::optional<QString> &source)
{
    // With success false and no source, the backend gets the single pair success = 0.
    AnalyticsParams p{{QStringLiteral("success"), success}};
    if (source)
        p.append({QStringLiteral("source"), *source});
    logEvent(QStringLiteral("resolve_novel_url"), p);
}
void AnalyticsService::logReaderOpen(const QString &novelKey, int chapterIdx, const std::optional<QString> &source)
{
    AnalyticsParams p{{QStringLiteral("novel_key"), novelKey}, {QStringLiteral("chapter_idx"), chapterIdx}};
    if (source)
        p.append({QStringLiteral("source"), *source});
    logEvent(QStringLiteral("reader_open"), p);
}
void AnalyticsService::logReaderChapterChange(const QString &novelKey, int chapterIdx)
{
    logEvent(QStringLiteral("reader_chapter_change"), {{QStringLiteral("novel_key"), novelKey}, {QStringLiteral("chapter_idx"), chapterIdx}});
}
void AnalyticsService::logDownloadStart(const QString &novelKey, int chapterCount)
{
    logEvent(QStringLiteral("download_start"), {{QStringLiteral("novel_key"), novelKey}, {QStringLiteral("chapter_count"), chapterCount}});
}
void AnalyticsService::logDownloadCancel(const QVariant &jobId)
{
    // An invalid job id is removed by sanitize, and the event is then sent without parameters.
    logEvent(QStringLiteral("download_cancel"), {{QStringLiteral("job_id"), jobId}});
}
void AnalyticsService::logTtsStart(const QString &novelKey, int chapterIdx, const QString &engine,
                                   const std::optional<QString> &voice, double speed)
{
    // The list is built in two steps so that the voice, when there is one, stands between engine
    // and speed. Without a voice, speed directly follows engine.
    AnalyticsParams p{{QStringLiteral("novel_key"), novelKey},
                      {QStringLiteral("chapter_idx"), chapterIdx},
                      {QStringLiteral("engine"), engine}};
    if (voice)
        p.append({QStringLiteral("voice"), *voice});
    p.append({QStringLiteral("speed"), speed});
    logEvent(QStringLiteral("tts_start"), p);
}
void AnalyticsService::logTtsStop()
{
    logEvent(QStringLiteral("tts_stop"));
}
void AnalyticsService::logTtsLanguage(const QString &language, const QString &source,
                                      const std::optional<QString> &fallbackReason)
{
    // A fallback reason is present only when the caller passes one; its absence is not sent as an
    // empty text.
    AnalyticsParams p{{QStringLiteral("language"), language}, {QStringLiteral("source"), source}};
    if (fallbackReason)
        p.append({QStringLiteral("fallback_reason"), *fallbackReason});
    logEvent(QStringLiteral("tts_language"), p);
}
