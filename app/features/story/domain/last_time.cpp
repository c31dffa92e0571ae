/*
 * Prepares what a returning reader sees or hears, using plain text work and no model call.
 * lastSeenParagraphs finds the place in a chapter and shortens what it shows, spokenLength and
 * spokenLengthLabel turn a text into a listening time, and lastTimeRecapPrompt builds the request
 * that StoryAi::lastTime sends.
 */
#include "features/story/domain/last_time.h"

#include "core/storage/book_storage.h"
#include "shared/utils/source_url.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kParagraphCut = 220;

// Image lines of imported books and chapter image tags are no prose.
bool isProseLine(const QString &line)
{
    return !bookImagePathFromLine(line) && !chapterImageUrlFromLine(line);
}

QString cutParagraph(const QString &paragraph)
{
    if (paragraph.size() <= kParagraphCut)
        return paragraph;
    // A space counts only in the second half of the limit. One at 215 cuts there; if the last one
    // is at 80, the text is cut at 220 inside a word, so that the excerpt does not become too
    // short.
    const qsizetype space = paragraph.lastIndexOf(u' ', kParagraphCut);
    QString cut = paragraph.left(space > kParagraphCut / 2 ? space : kParagraphCut);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + QStringLiteral("…");
}

} // namespace

QStringList lastSeenParagraphs(const QString &text, double share)
{
    struct Paragraph {
        QString text;
        qsizetype end;
    };
    QList<Paragraph> paragraphs;
    qsizetype end = 0;
    for (const QString &line : text.split(u'\n')) {
        // Counts every line with its newline, blank and image lines too, so that each end is an
        // offset into the original text and can be compared with pos.
        end += line.size() + 1;
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && isProseLine(trimmed))
            paragraphs.append({trimmed, end});
    }
    if (paragraphs.isEmpty())
        return {};
    const qsizetype pos = qsizetype(std::floor(double(text.size()) * std::clamp(share, 0.0, 1.0)));
    // The last paragraph is the default, for a position that lies after all prose, such as in
    // trailing image lines.
    qsizetype i = paragraphs.size() - 1;
    for (qsizetype k = 0; k < paragraphs.size(); ++k) {
        // For the lines A, B and C the ends are 2, 4 and 6 and the size is 5. Share 1.0 gives
        // position 5, which falls in C, so B and C are returned; share 0.2 gives position 1 and A
        // alone.
        if (paragraphs[k].end >= pos) {
            i = k;
            break;
        }
    }
    QStringList out;
    for (qsizetype k = std::max<qsizetype>(i - 1, 0); k <= i; ++k)
        out << cutParagraph(paragraphs[k].text);
    return out;
}

int spokenLength(const QString &text, double rate)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    qsizetype words = 0;
    for (auto it = word.globalMatch(text); it.hasNext(); it.next())
        ++words;
    const double r = rate > 0 ? rate : 1.0;
    // 100 words at rate 1.0 take 38.46 seconds, rounded up to 39; at 2.0 they take 20. An empty
    // text still answers 1 because of the clamp below.
    const double seconds = std::ceil(double(words) / (r * 2.6));
    return int(std::clamp(seconds, 1.0, 3600.0));
}

QString spokenLengthLabel(int seconds)
{
    // Seconds are padded to two digits and minutes do not roll over into hours: 65 gives 1:05 and
    // 3600 gives 60:00.
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString lastTimeRecapPrompt(const QList<QPair<int, ChapterDigest>> &summaries, const QString &languageLabel)
{
    QString block;
    for (const auto &[number, digest] : summaries)
        block += QStringLiteral("Chapter ") + QString::number(number) + QStringLiteral(": ") + digest.summary + u'\n';
    return QStringLiteral("A reader is coming back to a novel after a break. Below are summaries of the chapters they "
                          "read last time, oldest first. Remind them where the story stands, in ")
        + languageLabel
        + QStringLiteral(".\n\nRules:\n- Write 3 or 4 sentences, at most 90 words, in the past tense, speaking to the "
                         "reader as a friend would.\n- Focus on what matters for picking up again: who is where, what "
                         "just happened, what is unresolved.\n- End with where they stopped.\n- Use only what the "
                         "summaries say. Do not guess what happens next.\n- Output only the reminder. No greeting, no "
                         "preamble, no chapter numbers.\n\nSUMMARIES:\n")
        + block.trimmed();
}
