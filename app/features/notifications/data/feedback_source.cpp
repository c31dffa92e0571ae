/*
 * Fetches one page of the user's feedback threads and turns the JSON into records whose type and
 * status are known strings. listMine sends the request, maps a 401 to FeedbackUnauthorizedError
 * and hands the body to parsePage. The label functions turn the same strings into localized text.
 * The hidden ids come from local preferences and are not applied by listMine, so the caller does
 * that filtering.
 */
#include "features/notifications/data/feedback_source.h"

#include "core/config/preference_store.h"
#include "core/network/dio_client.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "l10n/gen/keys/feedback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
std::optional<QString> text(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

QString feedbackStatusFromWire(const std::optional<QString> &wire)
{
    // An absent value compares unequal to each of these strings, so the dereference below is
    // reached only when a value is present.
    if (wire == QStringLiteral("triaged") || wire == QStringLiteral("resolved") || wire == QStringLiteral("spam"))
        return *wire;
    return QStringLiteral("new");
}

QString feedbackTypeFromWire(const std::optional<QString> &wire)
{
    static const QStringList known{QStringLiteral("general"), QStringLiteral("chapter_error"),
                                   QStringLiteral("novel_error"), QStringLiteral("source_error"),
                                   QStringLiteral("feature_request")};
    return wire && known.contains(*wire) ? *wire : QStringLiteral("general");
}

QList<FeedbackRecord> ApiFeedbackSource::parsePage(const QByteArray &body)
{
    QList<FeedbackRecord> out;
    // A body that is not a JSON object, or has no "items" array, ends as an empty list rather than
    // an error.
    const QJsonValue items = QJsonDocument::fromJson(body).object().value(QStringLiteral("items"));
    for (const QJsonValue &item : items.toArray()) {
        const QJsonObject o = item.toObject();
        FeedbackRecord r;
        const QJsonValue id = o.value(QStringLiteral("id"));
        // Ids may arrive as strings or numbers. Going through qint64 writes 1234567 as "1234567",
        // where formatting the double directly would give "1.23457e+06".
        r.id = id.isString() ? id.toString() : id.isDouble() ? QString::number(qint64(id.toDouble())) : QString();
        if (r.id.isEmpty())
            continue;
        r.type = feedbackTypeFromWire(text(o, "type"));
        r.status = feedbackStatusFromWire(text(o, "status"));
        r.adminComment = text(o, "admin_comment");
        if (const auto at = text(o, "last_message_at")) {
            // A time that does not parse leaves the field unset but keeps the record. Offsets are
            // normalized: "2024-05-01T10:00:00+02:00" is stored as 08:00 UTC.
            const QDateTime t = QDateTime::fromString(*at, Qt::ISODateWithMs);
            if (t.isValid())
                r.lastMessageAt = t.toUTC();
        }
        r.lastMessageRole = text(o, "last_message_role");
        out.append(r);
    }
    return out;
}

QCoro::Task<QList<FeedbackRecord>> ApiFeedbackSource::listMine(int limit)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("limit"), limit);
    HttpResponse response;
    try {
        auto request = DioClient::instance().dio().get(QStringLiteral("/feedback/mine"), options);
        response = co_await request;
    } catch (const HttpRequestError &e) {
        // A 401 is recognized both as a thrown request error and, after the try block, as a plain
        // response status, so callers have one exception to handle.
        if (e.statusCode() == 401)
            throw FeedbackUnauthorizedError();
        throw;
    }
    if (response.statusCode == 401)
        throw FeedbackUnauthorizedError();
    co_return parsePage(response.body);
}

QSet<QString> loadHiddenFeedbackIds()
{
    const QStringList ids =
        AppScope::instance().prefs().getStringList(QStringLiteral("feedback_hidden_ids_v1")).value_or(QStringList());
    // A missing preference gives an empty set, and duplicate ids in the stored list collapse.
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QString feedbackStatusLabel(const QString &wire)
{
    if (wire == QLatin1String("triaged"))
        return L10n::feedbackStatusTriagedLabel();
    if (wire == QLatin1String("resolved"))
        return L10n::feedbackStatusResolvedLabel();
    if (wire == QLatin1String("spam"))
        return L10n::feedbackStatusSpamLabel();
    return L10n::feedbackStatusNewLabel();
}

QString feedbackTypeLabel(const QString &wire)
{
    if (wire == QLatin1String("chapter_error"))
        return L10n::feedbackTypeChapterErrorLabel();
    if (wire == QLatin1String("novel_error"))
        return L10n::feedbackTypeNovelErrorLabel();
    if (wire == QLatin1String("source_error"))
        return L10n::feedbackTypeSourceErrorLabel();
    if (wire == QLatin1String("feature_request"))
        return L10n::feedbackTypeFeatureRequestLabel();
    return L10n::feedbackTypeGeneralLabel();
}
