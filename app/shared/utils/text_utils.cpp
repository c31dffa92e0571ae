#include "shared/utils/text_utils.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <jansson.h>
#include <memory>

namespace {
bool countsAsOneWord(char16_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool isRunCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
        || (c >= 0x00C0 && c <= 0x024F) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x0400 && c <= 0x04FF)
        || (c >= 0x1E00 && c <= 0x1EFF);
}
} // namespace

int estimateWordCount(const QString &text)
{
    int words = 0;
    bool inRun = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (countsAsOneWord(c)) {
            ++words;
            inRun = false; // the character stands as a blank between runs
        } else if (isRunCharacter(c)) {
            if (!inRun)
                ++words;
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return words;
}

int estimateReadMinutes(int words, int wordsPerMinute)
{
    if (words < 1 || wordsPerMinute < 1)
        return 0;
    return std::max(1, int(std::lround(double(words) / wordsPerMinute)));
}

QString formatCompactWordCount(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    if (count < 10000) {
        const qint64 tenths = std::llround(double(count) / 100);
        if (tenths % 10 == 0)
            return QString::number(tenths / 10) + QLatin1Char('k');
        return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) + QLatin1Char('k');
    }
    return QString::number(std::llround(double(count) / 1000)) + QLatin1Char('k');
}

QString leftWholeCharacters(const QString &text, qsizetype units)
{
    if (units <= 0)
        return QString();
    if (text.size() <= units)
        return text;
    return text.left(text.at(units - 1).isHighSurrogate() ? units - 1 : units);
}

int countVisibleCharacters(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (graphemes.toNextBoundary() != -1 && graphemes.position() > 0)
        ++seen;
    return seen;
}

qsizetype visibleCharactersLength(const QString &text, int characters)
{
    if (characters <= 0)
        return 0;
    if (text.size() <= characters)
        return text.size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++seen == characters)
            return graphemes.position();
    }
    return text.size();
}

QString stripHtml(const QString &html)
{
    static const QRegularExpression lineEnd(QStringLiteral("<br\\s*/?>|</p>|</div>|</li>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    QString text = html;
    text.replace(lineEnd, QStringLiteral("\n"));
    text.remove(tag);
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&apos;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c.isSpace(); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString formatRelativeTime(const QDateTime &time, const RelativeTimeTexts &texts, std::optional<QDateTime> now)
{
    const QDateTime current = now ? *now : AppScope::instance().clock().now();
    const qint64 ms = time.msecsTo(current);
    const qint64 days = ms / 86400000;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000;
    if (days > 364)
        return texts.years(int(days / 365));
    if (days > 29)
        return texts.months(int(days / 30));
    if (days > 0)
        return texts.days(int(days));
    if (hours > 0)
        return texts.hours(int(hours));
    if (minutes < 5)
        return texts.now;
    return texts.minutes(int(minutes));
}

namespace {
// The middle part of a three-part token decoded from base64url (padding restored) and UTF-8.
std::optional<QString> jwtPayloadText(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    if (parts[1].size() != payload.size())
        return std::nullopt;
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// Whether the top-level member is a number written as an integer (the last one when repeated): Qt's reader
// keeps no difference between 1700000000 and 1700000000.0, Jansson does.
bool topLevelMemberIsInteger(const QString &json, const char *key)
{
    const QByteArray utf8 = json.toUtf8();
    json_error_t error;
    const std::unique_ptr<json_t, decltype(&json_decref)> root(json_loadb(utf8.constData(), size_t(utf8.size()), 0, &error),
                                                               &json_decref);
    return root && json_is_object(root.get()) && json_is_integer(json_object_get(root.get(), key));
}

std::optional<QJsonObject> parseClaims(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
} // namespace

std::optional<QJsonObject> jwtClaims(const QString &token)
{
    const std::optional<QString> text = jwtPayloadText(token);
    return text ? parseClaims(*text) : std::nullopt;
}

bool isJwtExpired(const QString &token, std::optional<qint64> nowSecs)
{
    const std::optional<QString> text = jwtPayloadText(token);
    const std::optional<QJsonObject> claims = text ? parseClaims(*text) : std::nullopt;
    if (!claims || !claims->value(QStringLiteral("exp")).isDouble())
        return true;
    if (!topLevelMemberIsInteger(*text, "exp"))
        return true;
    const qint64 exp = claims->value(QStringLiteral("exp")).toInteger();
    const qint64 now = nowSecs ? *nowSecs : AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    return !(now < exp - 60);
}

bool copyTitleToClipboard(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(trimmed);
    return true;
}

QString buildListApiAjaxJs(const QJsonValue &body, const QJsonObject &headers, const QString &method,
                           const QString &url)
{
    const auto literal = [](const QJsonValue &value) {
        // A one-element array keeps any JSON value (also a bare string or null) serialisable as a document.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    };
    QString script = QStringLiteral(R"JS((async function () {
  var CHANNEL = 'QuillNestListApi';
  function send(message) {
    var text;
    try { text = JSON.stringify(message); } catch (e) { return; }
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers[CHANNEL] && typeof handlers[CHANNEL].postMessage === 'function') {
      handlers[CHANNEL].postMessage(text);
    } else if (window[CHANNEL] && typeof window[CHANNEL].postMessage === 'function') {
      window[CHANNEL].postMessage(text);
    } else {
      console.log('[listApi] no channel available, dropped:', text);
    }
  }
  function report(stage, extra) {
    var message = { stage: stage, error: null, html: null };
    if (extra) { for (var k in extra) { if (Object.prototype.hasOwnProperty.call(extra, k)) message[k] = extra[k]; } }
    send(message);
  }
  try {
    var url = %1;
    var method = String(%2 || '').toUpperCase() || 'POST';
    var headers = %3 || {};
    var body = %4;
    var contentType = '';
    Object.keys(headers).forEach(function (name) {
      if (name.toLowerCase() === 'content-type') contentType = String(headers[name]).toLowerCase();
    });
    var bodyText;
    if (contentType.indexOf('application/json') !== -1) {
      bodyText = JSON.stringify(body);
    } else {
      var form = new URLSearchParams();
      if (body && typeof body === 'object') {
        Object.keys(body).forEach(function (name) { form.append(name, body[name]); });
      }
      bodyText = form.toString();
    }
    var init = { method: method, headers: headers, credentials: 'include' };
    if (method !== 'GET' && method !== 'HEAD') init.body = bodyText;
    report('fetch_started', { bodyPreview: bodyText });
    var response = await fetch(url, init);
    report('fetch_done', { status: response.status, ok: response.ok });
    if (!response.ok) { report('http_error', { error: 'http_' + response.status }); return; }
    var text = await response.text();
    report('body_read', { length: text.length });
    var trimmed = text.trim();
    if (trimmed === '' || trimmed === '0') { report('empty_body', { error: 'empty_response' }); return; }
    report('done', { html: text });
  } catch (e) {
    report('js_exception', { error: 'fetch_failed:' + String(e) });
  }
})();
)JS");
    return script.arg(literal(url), literal(method), literal(headers), literal(body));
}

int wrappedLineCount(const QString &text, const QFont &font, double width, QTextOption::WrapMode wrap)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int carriedOffset(const QString &before, const QString &after, int offset)
{
    const int at = std::clamp(offset, 0, int(before.size()));
    if (before.count(QLatin1Char('\n')) != after.count(QLatin1Char('\n')))
        return std::min(at, int(after.size()));
    const int line = int(QStringView(before).left(at).count(QLatin1Char('\n')));
    const int oldStart = at == 0 ? 0 : int(before.lastIndexOf(QLatin1Char('\n'), at - 1)) + 1;
    const auto lineEnd = [](const QString &text, int from) {
        const int found = int(text.indexOf(QLatin1Char('\n'), from));
        return found < 0 ? int(text.size()) : found;
    };
    int newStart = 0;
    for (int i = 0; i < line; ++i)
        newStart = lineEnd(after, newStart) + 1;
    const int oldLength = lineEnd(before, oldStart) - oldStart;
    const int newLength = lineEnd(after, newStart) - newStart;
    const int into = oldLength > 0 ? int(std::lround(double(at - oldStart) * newLength / oldLength)) : 0;
    return newStart + std::clamp(into, 0, newLength);
}
