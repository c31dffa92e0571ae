/*
 * Keeps one slot per paragraph of a chapter and picks which empty slots to translate next. The
 * constructor fills the slots of paragraphs with nothing to translate, so an empty slot means work
 * left. A caller alternates nextBatch, which names slots, and fill, which takes their
 * translations, until complete is true; view can be read at any point between. The anchors are
 * read afresh by each nextBatch call, so moving them redirects the work.
 */
#include "features/ai/domain/basic_chapter_run.h"

#include "features/ai/domain/bilingual.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr int kWindowMax = 30;
constexpr int kWindowSmall = 8;
constexpr int kWindowChars = 1200;
constexpr int kFirstBatch = 4;
constexpr int kFirstChars = 500;
constexpr int kBatch = 16;
constexpr int kBatchChars = 1800;

} // namespace

bool basicTranslatable(const QString &text)
{
    if (isImageLine(text))
        return false;
    // Surrogate pairs are joined first, since half a pair is neither letter nor digit: a line
    // holding one ideograph beyond U+FFFF still counts, while "***" does not.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

BasicChapterRun::BasicChapterRun(QString source, QString lang)
    : m_source(std::move(source)), m_lang(std::move(lang)), m_paragraphs(splitBodyParagraphs(m_source))
{
    for (const QString &p : m_paragraphs)
        m_out << (basicTranslatable(p) ? std::nullopt : std::optional<QString>(p));
}

// Filled paragraphs count towards the window too. With paragraphs of 100 characters it ends after
// 12, at 1200 characters; with paragraphs of 20 it runs to the cap of 30.
QList<int> BasicChapterRun::window(int start) const
{
    QList<int> out;
    int chars = 0;
    for (int i = start; i < m_paragraphs.size(); ++i) {
        if (out.size() >= kWindowMax || (out.size() >= kWindowSmall && chars >= kWindowChars))
            break;
        out << i;
        chars += int(m_paragraphs[i].size());
    }
    return out;
}

QList<int> BasicChapterRun::nextBatch(bool nearAnchors) const
{
    const int count = int(m_paragraphs.size());
    if (count == 0)
        return {};
    const auto clamp = [count](int i) { return std::clamp(i, 0, count - 1); };
    QList<int> candidates;
    const auto addEmpty = [&](int i) {
        if (!m_out[i] && !candidates.contains(i))
            candidates << i;
    };
    if (nearAnchors) {
        if (narrationAnchor)
            for (int i : window(clamp(*narrationAnchor)))
                addEmpty(i);
        for (int i : window(clamp(readerAnchor)))
            addEmpty(i);
    } else {
        const int anchor = clamp(readerAnchor);
        for (int i = anchor; i < count; ++i)
            addEmpty(i);
        for (int i = 0; i < anchor; ++i)
            addEmpty(i);
    }
    const bool small = !nearAnchors && !anyTranslated();
    const int maxCount = small ? kFirstBatch : kBatch;
    const int maxChars = small ? kFirstChars : kBatchChars;
    QList<int> batch;
    int chars = 0;
    // The first candidate is taken whatever its length, so a batch is empty only when there are no
    // candidates. A later one that does not fit ends the batch instead of being skipped: in a
    // first batch, 300 then 250 characters send just the first, as 550 exceeds 500.
    for (int i : candidates) {
        const int size = int(m_paragraphs[i].size());
        if (!batch.isEmpty() && (batch.size() >= maxCount || chars + size > maxChars))
            break;
        batch << i;
        chars += size;
    }
    return batch;
}

void BasicChapterRun::fill(const QList<int> &indexes, const QStringList &texts)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"));
    for (qsizetype i = 0; i < std::min(indexes.size(), texts.size()); ++i) {
        const int slot = indexes[i];
        if (slot < 0 || slot >= m_out.size())
            continue;
        const QString text = QString(texts[i]).replace(lineBreak, QStringLiteral(" ")).trimmed();
        // A slot filled with its own source counts as done, so nextBatch does not offer it again.
        m_out[slot] = text.isEmpty() ? m_paragraphs[slot] : text;
    }
}

QString BasicChapterRun::view() const
{
    QStringList out;
    for (qsizetype i = 0; i < m_paragraphs.size(); ++i)
        out << m_out[i].value_or(m_paragraphs[i]);
    return out.join(QStringLiteral("\n\n"));
}

bool BasicChapterRun::complete() const
{
    return std::all_of(m_out.cbegin(), m_out.cend(), [](const auto &slot) { return slot.has_value(); });
}

bool BasicChapterRun::anyTranslated() const
{
    // The slots filled by the constructor must not count, or a chapter with a picture would lose
    // its small first batch.
    for (qsizetype i = 0; i < m_paragraphs.size(); ++i)
        if (m_out[i] && basicTranslatable(m_paragraphs[i]))
            return true;
    return false;
}

bool BasicChapterRun::isEmpty() const
{
    return std::none_of(m_paragraphs.cbegin(), m_paragraphs.cend(), basicTranslatable);
}

// A range wholly past the last paragraph is empty after clamping and gives true.
bool BasicChapterRun::translatedAhead(int from, int count) const
{
    const int n = int(m_paragraphs.size());
    const int start = std::clamp(from, 0, n);
    const int end = std::clamp(from + count, 0, n);
    for (int i = start; i < end; ++i)
        if (!m_out[i])
            return false;
    return true;
}
