/*
 * Turns text, times and screen sizes into what the listening screens show, without keeping any
 * state between calls. Paragraph text is either cut into sentences or weighed in words; the
 * weights are summed once into a table, so minutesLeft can follow a new position or rate without
 * reading the text again. The time labels drop part seconds and show negative times as zero. Popup
 * sizes are bounded at zero, so a very small screen cannot give a negative one.
 */
#include "features/tts/views/tts_player_rules.h"

#include "l10n/gen/keys/tts.h"

#include <algorithm>
#include <cmath>

namespace TtsPlayerRules {
namespace {

bool isTerminator(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == QChar(0x2026);
}
bool isFullWidthTerminator(QChar c)
{
    return c == QChar(0x3002) || c == QChar(0xFF01) || c == QChar(0xFF1F);
}
// Closing quotes and brackets stay with the sentence they end, so the next one does not begin with
// a stray mark.
bool isCloser(QChar c)
{
    switch (c.unicode()) {
    case u'"': case u'\'': case u')': case u']': case 0x201D: case 0x2019: case 0x00BB: case 0x300D: case 0x300F:
    case 0xFF09:
        return true;
    default:
        return false;
    }
}
constexpr int kMinSentence = 30;

QString twoDigits(qint64 v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Undoes the sRGB curve for one channel in 0..1, since luminance weights apply to linear light.
double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QStringList splitSentences(const QString &text)
{
    QStringList sentences;
    QList<int> starts;
    const int n = text.size();
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const bool fullWidth = isFullWidthTerminator(c);
        if (!fullWidth && !isTerminator(c)) {
            ++i;
            continue;
        }
        int j = i + 1;
        // Takes a whole run such as ?!" as one ending, so the cut falls after its last mark.
        while (j < n && (isTerminator(text.at(j)) || isCloser(text.at(j))))
            ++j;
        i = j;
        // A mark inside a number or name is no ending: in 3.14 a digit follows the point. The end
        // of the text counts as an ending.
        if (!fullWidth && j < n && text.at(j) != u' ')
            continue;
        // Leaving start where it is lets a short piece grow into the next: "Yes." has 4 units, so
        // the cut waits for a later ending.
        if (j - start < kMinSentence)
            continue;
        sentences.append(text.mid(start, j - start).trimmed());
        starts.append(start);
        start = j;
    }
    const QString rest = text.mid(start).trimmed();
    if (rest.isEmpty())
        return sentences;
    // A short tail is joined by cutting again from the last sentence's start, which keeps the
    // original spacing between them. With no earlier sentence, even a short text stands alone.
    if (sentences.isEmpty() || rest.size() >= kMinSentence)
        sentences.append(rest);
    else
        sentences.last() = text.mid(starts.last()).trimmed();
    return sentences;
}

Window paragraphWindow(int count, int current)
{
    if (count <= 0)
        return {};
    // The start lies one step before the current hundred: of 1000 paragraphs, 250 gives 100..399
    // and 950 gives 800..999. Moving within a hundred leaves the window unchanged.
    const int first = count > 300 ? std::max(0, (current / 100) * 100 - 100) : 0;
    return {first, std::min(count, first + 300) - 1};
}

// Scripts written without spaces are weighed by character, everything else by unbroken run. Such a
// character also ends a run, so letters on both sides of it count as two words. "Hello 世界" weighs
// 1 + 2 × 0.55 = 2.1.
double spokenWordWeight(const QString &text)
{
    int runs = 0;
    int cjk = 0;
    int southEastAsian = 0;
    bool inRun = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) {
            ++cjk;
            inRun = false;
        } else if ((c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF)) {
            ++southEastAsian;
            inRun = false;
        } else if (c == u'\t' || c == u'\n' || c == u' ' || c == 0x00A0 || c == 0x3000) {
            inRun = false;
        } else if (!inRun) {
            ++runs;
            inRun = true;
        }
    }
    return runs + 0.55 * cjk + 0.2 * southEastAsian;
}

// Sums from the back, so weights 10 and 20 give 30, 20, 0. The extra last entry lets the end
// position be looked up too.
QList<double> wordsLeftTable(const QStringList &paragraphs)
{
    QList<double> table(paragraphs.size() + 1, 0.0);
    for (int j = int(paragraphs.size()) - 1; j >= 0; --j)
        table[j] = table[j + 1] + spokenWordWeight(paragraphs.at(j));
    return table;
}

int minutesLeft(const QList<double> &wordsLeft, int index, double rate)
{
    if (index < 0 || index >= wordsLeft.size())
        return 0;
    // The lower bound also keeps a rate of 0 from dividing by zero. Rounding up means 331 words at
    // rate 2 take 2 minutes, and a little text left still shows 1.
    const double s = std::clamp(rate, 0.25, 4.0);
    return int(std::ceil(wordsLeft.at(index) / (s * 165.0)));
}

QString speedLabel(double rate)
{
    const double r = std::round(rate * 100.0) / 100.0;
    // Two fixed decimals guarantee a point, which stops the trimming of zeros: 10.00 becomes 10.
    // and then 10, never 1.
    QString number = QString::number(r, 'f', 2);
    while (number.endsWith(u'0'))
        number.chop(1);
    if (number.endsWith(u'.'))
        number.chop(1);
    return number + QChar(0x00D7);
}

QString clockLabel(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms / 1000);
    return QString::number(s / 60) + u':' + twoDigits(s % 60);
}

QString countdownLabel(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms / 1000);
    const qint64 h = s / 3600;
    const QString tail = twoDigits((s / 60) % 60) + u':' + twoDigits(s % 60);
    return h >= 1 ? QString::number(h) + u':' + tail : tail;
}

QString remainingLabel(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms / 1000);
    const qint64 h = s / 3600;
    if (h >= 1)
        return QString::number(h) + u':' + twoDigits((s / 60) % 60) + u':' + twoDigits(s % 60);
    return QString::number((s / 60) % 60) + u':' + twoDigits(s % 60);
}

QString sleepChaptersChoice(int n)
{
    return n == 1 ? L10n::ttsSleepEndOfChapter() : L10n::ttsSleepChapters(n);
}

QString sleepChaptersStatus(int n)
{
    return n == 1 ? L10n::ttsSleepEndOfChapter() : L10n::ttsSleepChaptersLeft(n);
}

PlayerLayout playerLayout(double width, double height)
{
    PlayerLayout layout;
    // A short, broad space is wide even below 700: 600 by 400 gets a side column of 264. A narrow
    // 400 by 800 gets a cover 160 high.
    layout.wide = !(width < 700 && width <= height);
    if (layout.wide) {
        layout.sideWidth = std::min(0.44 * width, 440.0);
        return layout;
    }
    if (height >= 600)
        layout.coverHeight = std::clamp(0.2 * height, 96.0, 190.0);
    return layout;
}

double sideCoverHeight(double sideHeight)
{
    const double h = std::clamp(sideHeight - 330.0, 0.0, 240.0);
    return h >= 90 ? h : 0;
}

double playerTextScale(double environmentScale)
{
    if (!std::isfinite(environmentScale) || environmentScale <= 0)
        return 1.0;
    return std::min(environmentScale, 1.3);
}

bool closesOnFling(double velocityDown)
{
    return velocityDown > 250.0;
}

double abovePopupMaxWidth(double screenWidth, const QMarginsF &insets)
{
    return std::max(0.0, std::min(300.0, screenWidth - insets.left() - insets.right() - 24));
}

QRectF abovePopupRect(const QSizeF &screen, const QMarginsF &insets, const QRectF &anchor, const QSizeF &card)
{
    const double w = std::min(card.width(), abovePopupMaxWidth(screen.width(), insets));
    const double h = std::min(card.height(), std::max(0.0, screen.height() - insets.top() - insets.bottom() - 24));
    // Unlike std::clamp, this allows hi below lo, which happens when the screen is too small for
    // the margins; lo then wins.
    auto clampTo = [](double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); };
    const double x = clampTo(anchor.center().x() - w / 2, insets.left() + 12, screen.width() - insets.right() - w - 12);
    // Near the top edge the card is pushed down and may cover its anchor, as it is not moved below
    // it.
    const double y = clampTo(anchor.top() - 8 - h, insets.top() + 12, screen.height() - insets.bottom() - h - 12);
    return QRectF(x, y, w, h);
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

bool playSymbolOnBackground(const QColor &accent, const QColor &background, const QColor &text)
{
    const double l = relativeLuminance(accent);
    // Accents up to a luminance of about 0.337 count as dark. A dark accent gets the lighter of
    // the background and text colours, a light accent the darker, so the result holds for light
    // and dark looks alike.
    const bool accentDark = (l + 0.05) * (l + 0.05) <= 0.15;
    const bool backgroundLighter = relativeLuminance(background) > relativeLuminance(text);
    return accentDark == backgroundLighter;
}

double chapterSheetOffset(int currentPosition)
{
    // Positions 0 to 2 need no scrolling; position 5 gives 3 × 56 = 168.
    return std::max(currentPosition - 2, 0) * 56.0;
}

} // namespace TtsPlayerRules
