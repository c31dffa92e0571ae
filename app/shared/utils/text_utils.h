#pragma once

#include "l10n/gen/keys/time.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QFont>
#include <QString>
#include <QTextOption>
#include <functional>
#include <optional>

// Words in a text: each kana, CJK ideograph or Hangul syllable counts one; then each maximal run of Latin
// (basic, accented, extended, Vietnamese), combining marks, Cyrillic and digits counts one.
int estimateWordCount(const QString &text);
// 0 when either is below 1; else words / wordsPerMinute rounded half away from zero, at least 1.
int estimateReadMinutes(int words, int wordsPerMinute);
// 999, 1k, 1.3k, 10k, 15k.
QString formatCompactWordCount(qint64 count);
// Plain text of an HTML snippet: line-ending tags become line breaks, other tags go, the common entities are
// decoded (&amp; last), runs of three or more line breaks become two, ends trimmed.
QString stripHtml(const QString &html);
// The first `units` UTF-16 code units of a text, or the whole text when shorter; a character of two units that
// the cut would halve is left out whole, so the result never ends in half a character.
QString leftWholeCharacters(const QString &text, qsizetype units);
// Characters as the user sees them (grapheme clusters): an emoji, or a letter with its combining marks, is one.
int countVisibleCharacters(const QString &text);

// The lines `text` takes in `font` when wrapped at `width` (what a text item with that wrap mode shows).
int wrappedLineCount(const QString &text, const QFont &font, double width,
                     QTextOption::WrapMode wrap = QTextOption::WordWrap);
// The length in UTF-16 code units of the first `characters` characters as the user sees them, or of the whole
// text when it has no more: how much of a typed or pasted text a field of that many characters keeps.
qsizetype visibleCharactersLength(const QString &text, int characters);

// The catalogue texts of a short age; the text catalogue supplies them (English by default here).
// The short age units, from the interface language in force when the formatter runs.
struct RelativeTimeTexts {
    std::function<QString(int)> years = [](int n) { return L10n::timeYearsShort(n); };
    std::function<QString(int)> months = [](int n) { return L10n::timeMonthsShort(n); };
    std::function<QString(int)> days = [](int n) { return L10n::timeDaysShort(n); };
    std::function<QString(int)> hours = [](int n) { return L10n::timeHoursShort(n); };
    std::function<QString(int)> minutes = [](int n) { return L10n::timeMinutesShort(n); };
    QString now = L10n::timeNow();
};

// The short age of a past time: years (days > 364, days / 365), months (days > 29, days / 30), days, hours,
// "now" below five minutes (and for a time in the future), else minutes. `now` defaults to the clock's time.
QString formatRelativeTime(const QDateTime &time, const RelativeTimeTexts &texts,
                           std::optional<QDateTime> now = std::nullopt);

// The claims of a three-part token (middle part: base64url, UTF-8, JSON object); none on any failure. The
// signature is not checked: the claims are only read to schedule a refresh.
std::optional<QJsonObject> jwtClaims(const QString &token);
// False only when the claims carry an integer "exp" and now (whole seconds since the epoch) < exp - 60.
bool isJwtExpired(const QString &token, std::optional<qint64> nowSecs = std::nullopt);

// Copies the trimmed title to the clipboard; false (and nothing copied) for a blank title. The view shows the
// "Title copied" snack bar for 1 s when this answers true.
bool copyTitleToClipboard(const QString &title);

// The script that calls a novel site's list interface from inside an embedded browser page and reports through
// the page's "QuillNestListApi" channel (stages fetch_started, fetch_done, http_error, body_read, empty_body,
// done, js_exception). `headers` is a JSON object, `body` any JSON value; both are embedded as JSON literals.
QString buildListApiAjaxJs(const QJsonValue &body, const QJsonObject &headers, const QString &method,
                           const QString &url);

// Where `offset` of `before` stands in `after`, when `after` is `before` with its lines changed in place (text
// rules never add or take away a line): the same line, as far into it in proportion to its new length. Texts
// of a different number of lines keep the offset, within `after`.
int carriedOffset(const QString &before, const QString &after, int offset);
