#include "core/network/needs_client_html.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>

std::optional<RecipeHint> RecipeHint::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue host = object.value(QLatin1String("host"));
    if (!host.isString() || host.toString().isEmpty())
        return std::nullopt;
    const QJsonValue mode = object.value(QLatin1String("mode"));
    if (!mode.isUndefined() && !mode.isNull() && mode != QJsonValue(QStringLiteral("client")))
        return std::nullopt;

    RecipeHint hint;
    hint.host = host.toString().toLower();
    hint.version = JsonRead::truncatedInt(object, QStringLiteral("version")).value_or(1);
    hint.fetch = JsonRead::string(object, QStringLiteral("fetch")).value_or(QStringLiteral("http"));
    hint.url = JsonRead::string(object, QStringLiteral("url"));
    if (const auto waitFor = JsonRead::string(object, QStringLiteral("wait_for"))) {
        const QString trimmed = waitFor->trimmed();
        if (!trimmed.isEmpty())
            hint.waitFor = trimmed;
    }
    return hint;
}

QJsonObject RecipeHint::toJson() const
{
    QJsonObject object{{QStringLiteral("host"), host},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("mode"), QStringLiteral("client")},
                       {QStringLiteral("fetch"), fetch}};
    if (url)
        object.insert(QStringLiteral("url"), *url);
    if (waitFor)
        object.insert(QStringLiteral("wait_for"), *waitFor);
    return object;
}

QByteArray RecipeHint::toJsonText() const
{
    auto quoted = [](const QString &text) {
        // A one-element array gives a correctly escaped JSON string.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    QByteArray text = "{\"host\":" + quoted(host) + ",\"version\":" + QByteArray::number(version)
        + ",\"mode\":\"client\",\"fetch\":" + quoted(fetch);
    if (url)
        text += ",\"url\":" + quoted(*url);
    if (waitFor)
        text += ",\"wait_for\":" + quoted(*waitFor);
    return text + "}";
}

QString RecipeHint::toString() const
{
    return QStringLiteral("RecipeHint(%1 v%2 fetch=%3)").arg(host).arg(version).arg(fetch);
}

NeedsClientHtmlException NeedsClientHtmlException::fromAnswer(const QJsonObject &a)
{
    using namespace JsonRead;
    NeedsClientHtmlException e;
    e.sourceUrl = string(a, QStringLiteral("source_url")).value_or(QString());
    e.hintUrl = string(a, QStringLiteral("hint_url")).value_or(string(a, QStringLiteral("source_url")).value_or(QString()));
    e.endpoint = string(a, QStringLiteral("endpoint")).value_or(QString());
    expectType(a, QStringLiteral("novel_key"), QJsonValue::String);
    e.discoverUrl = string(a, QStringLiteral("discover_url"));
    e.discoverEndpoint = string(a, QStringLiteral("discover_endpoint"));
    e.discoverPageNum = truncatedInt(a, QStringLiteral("discover_page_num"));
    expectType(a, QStringLiteral("discover_total_pages"), QJsonValue::Double);
    e.message = string(a, QStringLiteral("message"));

    const QJsonValue readerApi = a.value(QLatin1String("reader_api"));
    if (readerApi.isObject()) {
        const QJsonObject r = readerApi.toObject();
        e.readerApiUrl = string(r, QStringLiteral("url"));
        expectType(r, QStringLiteral("method"), QJsonValue::String);
        if (r.value(QLatin1String("body")).isObject())
            e.readerApiBody = r.value(QLatin1String("body")).toObject();
    }
    expectType(a, QStringLiteral("reader_endpoint"), QJsonValue::String);

    const QJsonValue listApi = a.value(QLatin1String("list_api"));
    if (listApi.isObject()) {
        const QJsonObject l = listApi.toObject();
        e.listApiUrl = string(l, QStringLiteral("url"));
        e.listApiMethod = string(l, QStringLiteral("method"));
        const QJsonValue headers = l.value(QLatin1String("headers"));
        if (headers.isObject()) {
            QMap<QString, QString> map;
            const QJsonObject h = headers.toObject();
            for (auto it = h.begin(); it != h.end(); ++it)
                map.insert(it.key(), textOf(it.value()));
            e.listApiHeaders = map;
        }
        if (l.value(QLatin1String("body")).isObject())
            e.listApiBody = l.value(QLatin1String("body")).toObject();
    }

    expectType(a, QStringLiteral("variant"), QJsonValue::String);
    expectType(a, QStringLiteral("variants"), QJsonValue::Array);
    e.recipe = RecipeHint::fromJson(a.value(QLatin1String("recipe")));
    return e;
}

namespace {

QString mapText(const QJsonObject &object)
{
    QStringList parts;
    for (auto it = object.begin(); it != object.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + JsonRead::textOf(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

QString NeedsClientHtmlException::toString() const
{
    QString text = QStringLiteral("NeedsClientHtmlException(sourceUrl=") + sourceUrl + QStringLiteral(", hintUrl=")
        + hintUrl + QStringLiteral(", endpoint=") + endpoint;
    if (discoverUrl)
        text += QStringLiteral(", discoverUrl=") + *discoverUrl;
    if (discoverPageNum)
        text += QStringLiteral(", discoverPageNum=") + QString::number(*discoverPageNum);
    if (hasReaderApi())
        text += QStringLiteral(", hasReaderApi=true");
    if (recipe)
        text += QStringLiteral(", recipe=") + recipe->toString();
    if (hasListApi())
        text += QStringLiteral(", hasListApi=true, listApiUrl=") + *listApiUrl + QStringLiteral(", listApiBody=")
            + (listApiBody ? mapText(*listApiBody) : QStringLiteral("null"));
    return text + QLatin1Char(')');
}

const char *NeedsClientHtmlException::what() const noexcept
{
    m_what = toString().toStdString();
    return m_what.c_str();
}

std::optional<QJsonObject> NeedsClientHtmlInterceptor::extractDetail(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    const QJsonValue detail = object.value(QLatin1String("detail"));
    if (detail.isObject())
        return detail.toObject();
    const QJsonValue code = object.value(QLatin1String("code"));
    if (!code.isUndefined() && !code.isNull())
        return object;
    return std::nullopt;
}

QCoro::Task<ErrorAction> NeedsClientHtmlInterceptor::onError(HttpRequestError error)
{
    if (!error.response() || error.response()->statusCode != 422)
        co_return ErrorAction::next(std::move(error));
    const std::optional<QJsonObject> answer = extractDetail(error.response()->data);
    if (!answer || answer->value(QLatin1String("code")) != QJsonValue(QStringLiteral("needs_client_html")))
        co_return ErrorAction::next(std::move(error));
    try {
        auto exception = std::make_shared<NeedsClientHtmlException>(NeedsClientHtmlException::fromAnswer(*answer));
        const QString message = exception->message.value_or(QString());
        co_return ErrorAction::reject(HttpRequestError(HttpErrorKind::BadResponse, error.request(), error.response(),
                                                       message, std::move(exception)));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("NeedsClientHtmlInterceptor"), QStringLiteral("parse failure: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
    co_return ErrorAction::next(std::move(error));
}
