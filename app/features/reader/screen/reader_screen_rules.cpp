/*
 * Holds the reader screen's decisions as free functions that work from their arguments and keep no
 * state between calls, apart from constant tables and patterns built once. They cover reading
 * speed and time left, the jump field, the texts and buttons of the error and loading views, book
 * links, and the arithmetic of the chapter drawer. Some build on others: errorViewTexts picks
 * between humanise and userFacingMessage, loadingStatusText asks byoStatusText first, and
 * drawerInitialOffset counts with drawerGroupCount. Chapter and section indexes are zero-based
 * here and gain one only when shown or reported.
 */
#include "features/reader/screen/reader_screen_rules.h"

#include <QRegularExpression>

#include "features/books/domain/book_nav.h"
#include "features/reader/domain/chapter_parse.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace ReaderScreenRules {

// Both edges belong to the zones. When the height is no more than the two zones together, every
// position counts as inside.
bool inHoverZone(double y, double height)
{
    return !(y > kHoverTopZone && y < height - kHoverBottomZone);
}

// The current size is clamped before the step as well as after it, so a size out of range still
// reacts to the first press: 80 with a delta of -1 gives 59, not 60.
double stepFontSize(double current, int delta)
{
    return std::clamp(std::clamp(current, 15.0, 60.0) + delta, 15.0, 60.0);
}

// Under 300 seconds or one word there is too little to measure, so 220 stands in; this also keeps
// the division away from zero. Otherwise 2500 words in 600 seconds give 250, and results are held
// between 100 and 600.
int resolveWpm(double seconds, double words)
{
    if (seconds < 300 || words < 1)
        return 220;
    const double wpm = words / seconds * 60.0;
    return std::clamp(int(std::lround(wpm)), 100, 600);
}

int remainingReadMinutes(int words, int wpm, double fraction)
{
    // NaN is caught first because std::clamp would let it through, and it counts as nothing read.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const int remaining = int(std::lround(words * (1.0 - f)));
    if (remaining < 1 || wpm < 1)
        return 0;
    // Any words left show as at least one minute. For 1000 words at 220 a minute with a quarter
    // read, 750 remain, which is 3.4 and rounds to 3.
    return std::max(1, int(std::lround(double(remaining) / wpm)));
}

QString ttsLocaleForLang(const QString &code)
{
    static const QHash<QString, QString> locales{
        {QStringLiteral("en"), QStringLiteral("en-US")}, {QStringLiteral("ru"), QStringLiteral("ru-RU")},
        {QStringLiteral("ar"), QStringLiteral("ar-SA")}, {QStringLiteral("fr"), QStringLiteral("fr-FR")},
        {QStringLiteral("ja"), QStringLiteral("ja-JP")}, {QStringLiteral("tr"), QStringLiteral("tr-TR")},
        {QStringLiteral("de"), QStringLiteral("de-DE")}, {QStringLiteral("ko"), QStringLiteral("ko-KR")},
        {QStringLiteral("pl"), QStringLiteral("pl-PL")}, {QStringLiteral("es"), QStringLiteral("es-ES")},
        {QStringLiteral("zh"), QStringLiteral("zh-CN")}, {QStringLiteral("id"), QStringLiteral("id-ID")},
        {QStringLiteral("it"), QStringLiteral("it-IT")}, {QStringLiteral("vi"), QStringLiteral("vi-VN")},
        {QStringLiteral("th"), QStringLiteral("th-TH")}, {QStringLiteral("pt"), QStringLiteral("pt-PT")},
        {QStringLiteral("hi"), QStringLiteral("hi-IN")}, {QStringLiteral("nl"), QStringLiteral("nl-NL")},
    };
    // The lookup is exact, so a code not in the table, including one that already carries a
    // region, comes back unchanged.
    return locales.value(code, code);
}

// The newest place sits at the end, and the oldest are dropped from the front once the limit is
// passed.
void pushReturnPlace(QList<ReturnPlace> &places, ReturnPlace place)
{
    places.append(std::move(place));
    while (places.size() > kMaxReturnPlaces)
        places.removeFirst();
}

// Distance counts the same forwards and backwards, and a jump of exactly the threshold is
// remembered.
bool seekRemembers(double from, double to)
{
    return std::abs(to - from) >= kSeekRememberDistance;
}

std::optional<int> parseGoToChapter(const QString &text, int chapterCount)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // isDigit also accepts digits of other scripts, so the upper bound narrows it to 0 to 9.
    // Signs, spaces inside and decimal points are refused here too.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    // A row of digits too long for an int passes the loop above, and is caught by this flag. The
    // accepted number is one-based, from 1 to chapterCount inclusive.
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 1 || n > chapterCount)
        return std::nullopt;
    return n;
}

QString userFacingMessage(const ChapterParseException &parse)
{
    // There is no default branch: the reasons that break out, and any value not listed, share the
    // last text, which carries the failure's code.
    switch (parse.reason) {
    case ChapterParseFailure::noBodyParser:
        return QStringLiteral("This translator site isn't supported yet \u2014 open the original page to keep "
                              "reading while we add support.");
    case ChapterParseFailure::emptyBody:
        if (parse.extractionAttempted == QStringLiteral("readability"))
            return QStringLiteral("No readable content was found on the page. It looks paywalled or rendered "
                                  "entirely in JavaScript \u2014 open the original to read it in your browser.");
        return QStringLiteral("We couldn't extract this chapter's text. Open the original page to read it in your "
                              "browser.");
    case ChapterParseFailure::unexpectedError:
        return QStringLiteral("The reader service crashed while extracting this chapter. You can open the original "
                              "page, or tap Report so we can fix it.");
    case ChapterParseFailure::serverError:
        return QStringLiteral("The reader service had a problem extracting this chapter (error %1). You can retry, "
                              "or open the original page.")
            .arg(parse.status);
    case ChapterParseFailure::payloadTooLarge:
        return QStringLiteral("This page was too big for the reader service to process. Open the original to read "
                              "it in your browser.");
    case ChapterParseFailure::badPayload:
    case ChapterParseFailure::unknownParseError:
        break;
    }
    return QStringLiteral("Couldn't read this chapter (%1). Open the original to read it in your browser.")
        .arg(parse.code.value_or(QStringLiteral("unknown error")));
}

QString humanise(const QString &errorText)
{
    static const QString httpType = QStringLiteral("HttpRequestError");
    static const QString exception = QStringLiteral("Exception:");
    const QString t = errorText.trimmed();
    if (t.startsWith(httpType)) {
        // Cuts at the first colon, so "HttpRequestError: timed out" becomes "timed out". The text
        // is already trimmed, so something other than spaces follows a colon that isn't last; with
        // no such colon the whole text is shown.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        if (colon >= 0 && colon < t.size() - 1)
            return t.mid(colon + 1).trimmed();
    }
    if (t.startsWith(exception)) {
        const QString rest = t.mid(exception.size()).trimmed();
        return rest.isEmpty() ? L10n::readerGenericError() : rest;
    }
    return t.isEmpty() ? L10n::readerGenericError() : t;
}

// A null parse means a failure without parse details: only the headline and the humanised text are
// set, and the other fields keep their defaults. With a parse, errorText is not used.
ErrorViewTexts errorViewTexts(const QString &errorText, const ChapterParseException *parse, int chapterIdx)
{
    ErrorViewTexts out;
    if (!parse) {
        out.headline = L10n::readerErrorChapterFailedToLoad(qint64(chapterIdx) + 1);
        out.message = humanise(errorText);
        return out;
    }
    out.parseFailure = true;
    switch (parse->reason) {
    case ChapterParseFailure::noBodyParser:
        out.headline = L10n::readerErrorTranslatorNotSupported();
        break;
    case ChapterParseFailure::emptyBody:
        out.headline = L10n::readerErrorNoReadableContent();
        break;
    case ChapterParseFailure::unexpectedError:
        out.headline = L10n::readerErrorServiceCrashed();
        break;
    case ChapterParseFailure::serverError:
        out.headline = L10n::readerErrorCouldNotReachService();
        break;
    case ChapterParseFailure::payloadTooLarge:
    case ChapterParseFailure::badPayload:
    case ChapterParseFailure::unknownParseError:
        out.headline = L10n::readerErrorCouldNotExtract();
        break;
    }
    out.message = userFacingMessage(*parse);
    out.serviceMessage = parse->message.value_or(QString());
    out.openOriginal = !parse->chapterUrl.isEmpty();
    // Retry needs a page address and is withheld in one case, a server error that did not come
    // from the cache. A cached server error still offers it.
    out.retryAnyway = out.openOriginal && !(parse->reason == ChapterParseFailure::serverError && !parse->cached);
    out.cachedNote = out.openOriginal && parse->cached;
    return out;
}

// Optional details are left out of the map when absent, not sent as empty values, and without a
// parse only the first three keys are present.
QVariantMap errorReportContext(const QString &familyKey, int chapterIdx, const QString &detail,
                               const ChapterParseException *parse)
{
    QVariantMap m;
    m.insert(QStringLiteral("novel_key"), familyKey);
    m.insert(QStringLiteral("chapter_idx"), chapterIdx + 1);
    m.insert(QStringLiteral("error_detail"), detail);
    if (!parse)
        return m;
    const QString reason = toString(parse->reason); // "ChapterParseFailure.serverError"
    // Without a dot lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    m.insert(QStringLiteral("parse_failure_reason"), reason.mid(reason.lastIndexOf(QLatin1Char('.')) + 1));
    if (parse->code)
        m.insert(QStringLiteral("parse_failure_code"), *parse->code);
    m.insert(QStringLiteral("http_status"), parse->status);
    if (parse->errorClass)
        m.insert(QStringLiteral("error_class"), *parse->errorClass);
    if (parse->extractionAttempted)
        m.insert(QStringLiteral("extraction_attempted"), *parse->extractionAttempted);
    m.insert(QStringLiteral("cached"), parse->cached);
    m.insert(QStringLiteral("chapter_url"), parse->chapterUrl);
    return m;
}

// A count of zero or less means the length is not known, and skipping stays allowed. With 10 known
// chapters, index 8 may skip ahead and index 9 may not.
bool errorSkipAheadEnabled(int chapterIdx, int knownChapterCount)
{
    return knownChapterCount <= 0 || chapterIdx < knownChapterCount - 1;
}

std::optional<QString> byoStatusText(const QString &phase)
{
    if (phase == QLatin1String("discovering"))
        return L10n::readerByoDiscovering();
    if (phase == QLatin1String("cf_challenge"))
        return L10n::readerByoCfChallenge();
    if (phase == QLatin1String("extracting"))
        return L10n::readerByoExtracting();
    // No value tells loadingStatusText to fall back to its cycling lines.
    return std::nullopt;
}

QString loadingStatusText(const QString &phase, int step)
{
    if (const auto byo = byoStatusText(phase))
        return *byo;
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: step -1 gives 3, the last line.
    switch (((step % 4) + 4) % 4) {
    case 0:
        return L10n::readerLoadingStatus1();
    case 1:
        return L10n::readerLoadingStatus2();
    case 2:
        return L10n::readerLoadingStatus3();
    default:
        return L10n::readerLoadingStatus4();
    }
}

QString loadingSwitchKey(const QString &phase, int step)
{
    // The prefixes keep the two kinds of key apart. The step goes in unreduced, so steps 0 and 4
    // have different keys though their text is the same.
    return phase.isEmpty() ? QStringLiteral("cycle:") + QString::number(step) : QStringLiteral("byo:") + phase;
}

QString loadingTipText(int tipIndex)
{
    // Wrapped like the loading step, here over five tips, so a negative index also lands on one.
    switch (((tipIndex % 5) + 5) % 5) {
    case 0:
        return L10n::readerTip3();
    case 1:
        return L10n::readerTip4();
    case 2:
        return L10n::readerTip5();
    case 3:
        return L10n::readerTip6();
    default:
        return L10n::readerTip8();
    }
}

// An address without a scheme, such as a relative one, is ignored, and so is a web address without
// a host. A web link opens at once only when its visible text contains the host, ignoring case;
// text like "read more" asks for confirmation first.
BookLinkAction classifyBookLink(const QString &address, const QString &linkText)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return BookLinkAction::ignore;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("quillnest"))
        return BookLinkAction::appLink;
    if (scheme == QLatin1String("mailto"))
        return BookLinkAction::mailto;
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return BookLinkAction::ignore;
    return linkText.contains(url.host(), Qt::CaseInsensitive) ? BookLinkAction::open : BookLinkAction::confirmOpen;
}

// An address wins over the footnote flag, and the flag over the contents.
QString bookLinkLabel(const QString &address, bool footnote, int section, const QList<BookTocEntry> &toc)
{
    if (!address.isEmpty())
        return QStringLiteral("Link: ") + address;
    if (footnote)
        return L10n::readerLinkFootnote();
    // Only entries at the very start of the section count. The loop doesn't stop at a match, so
    // with several the last one gives the title; an empty title falls back to the chapter number.
    QString title;
    for (const BookTocEntry &e : toc)
        if (e.section == section && e.offset == 0)
            title = e.title;
    return title.isEmpty() ? L10n::libraryChapterNumber(qint64(section) + 1) : L10n::readerLinkToPlace(title);
}

double scrubberShareAt(double x, double width)
{
    // Guards the division while the bar has no width. Positions past either end are pinned to 0 or
    // 1.
    if (width <= 0)
        return 0;
    return std::clamp(x / width, 0.0, 1.0);
}

// Rounds to the nearest whole, so 0.996 already reads as 100; the input is not clamped here.
int wholePercent(double fraction)
{
    return int(std::lround(fraction * 100.0));
}

int drawerGroupCount(int total)
{
    // Rounds up, so one chapter beyond a full group makes a second group.
    return total <= 0 ? 0 : (total + kDrawerGroupSize - 1) / kDrawerGroupSize;
}

std::pair<int, int> drawerGroupRange(int group, int total)
{
    const int first = group * kDrawerGroupSize;
    // Both ends are inclusive, and the last group is cut short at the final chapter.
    return {first, std::min(first + kDrawerGroupSize, total) - 1};
}

std::optional<double> drawerInitialOffset(int currentIdx, int total, bool descending, double viewportHeight,
                                          double maxExtent)
{
    const int g = currentIdx / kDrawerGroupSize;
    // The index is tested itself because division truncates towards zero: -1 would give group 0.
    if (currentIdx < 0 || g < 0)
        return std::nullopt;
    // The group's place on screen, counted from the top. The topmost group needs no scrolling, so
    // no offset is returned for it.
    const int p = descending ? drawerGroupCount(total) - 1 - g : g;
    if (p <= 0)
        return std::nullopt;
    // Rows above the current one inside its group; in descending order they count down from the
    // group's last chapter.
    const int r = descending ? std::min(kDrawerGroupSize * g + kDrawerGroupSize, total) - 1 - currentIdx
                             : currentIdx - kDrawerGroupSize * g;
    // Groups above count as a header each, with no rows. Their headers, this group's own and the
    // rows before the current one are added up, then half the viewport is taken off to bring the
    // row near the middle.
    const double target = kDrawerHeaderHeight * p + kDrawerHeaderHeight + kDrawerRowHeight * r - viewportHeight / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

// Finds the last entry in list order that starts no later than the section's beginning, or -1. For
// entries at sections 0, 2 and 5 with section 3 current, that is index 1; entries further into the
// current section don't count.
int bookContentsCurrentEntry(const QList<BookTocEntry> &toc, int currentSection)
{
    int current = -1;
    for (int i = 0; i < toc.size(); ++i) {
        const BookTocEntry &e = toc.at(i);
        if (e.section < currentSection || (e.section == currentSection && e.offset <= 0))
            current = i;
    }
    return current;
}

QString footnoteTextAt(const QString &text, int offset)
{
    constexpr int kShortLine = 12;
    constexpr int kMaxUnits = 1200;
    if (offset < 0 || offset >= text.size())
        return QString();
    QStringList lines;
    qsizetype at = offset;
    // Takes one line, or two when the first has at most 12 characters, as when a note's number
    // stands alone above its text.
    while (lines.size() < 2 && at < text.size()) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        // The book's way back from the note (a "↩", as text or emoji) leads nowhere in the peek: left out.
        static const QRegularExpression backLink(QStringLiteral("\\x{21A9}[\\x{FE0E}\\x{FE0F}]?"));
        const QString line = text.mid(at, end - at).remove(backLink).trimmed();
        // Moves on before the checks below, so a skipped line can't hold the loop in place.
        // Skipped lines don't count towards the two.
        at = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QChar(0xFFFC)) && line.size() > 1)
            continue; // an image line
        lines.append(line);
        if (line.size() > kShortLine)
            break;
    }
    QString joined = lines.join(u' ');
    if (joined.size() > kMaxUnits) {
        // Cuts at the last space within the limit so a word isn't split; without one the cut falls
        // at the limit itself.
        const qsizetype space = joined.lastIndexOf(u' ', kMaxUnits);
        joined = joined.left(space > 0 ? space : kMaxUnits) + QStringLiteral("\u2026");
    }
    return joined;
}

} // namespace ReaderScreenRules
