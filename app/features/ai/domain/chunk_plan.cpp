/*
 * Cuts a chapter into chunks for the model and joins the results again. Both planners reduce the
 * text to trimmed, non-blank lines and pack these in order, differing only in the limit they pass.
 * The blank line that pack puts between paragraphs is what splitChunk later cuts at, so the two
 * must agree. Sizes are counted in QChar units.
 */
#include "features/ai/domain/chunk_plan.h"

#include "features/ai/domain/bilingual.h"
#include "features/library/domain/translated_titles.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace {

QStringList linesOf(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// Packs paragraphs in order; `limitFor` gives the limit of the chunk after `closed` chunks. A run of image
// lines is a chunk of its own, so that no picture's address goes to a model with the prose around it.
QStringList pack(const QStringList &paragraphs, const std::function<int(int closed)> &limitFor)
{
    // A paragraph is never cut: one longer than the limit becomes a chunk by itself. With a limit
    // of 1000, paragraphs of 600 and 398 fit together (600 + 398 + 2), while 600 and 399 do not.
    QStringList chunks;
    QStringList current;
    qsizetype size = 0;
    bool currentImages = false;
    for (const QString &p : paragraphs) {
        const qsizetype cost = p.size() + (current.isEmpty() ? 0 : 2);
        const bool image = isImageLine(p);
        if (!current.isEmpty() && (image != currentImages || size + cost > limitFor(int(chunks.size())))) {
            chunks << current.join(QStringLiteral("\n\n"));
            current.clear();
            size = 0;
        }
        // Worked out anew rather than taken from cost, since closing the chunk above removes the
        // need for a separator.
        size += p.size() + (current.isEmpty() ? 0 : 2);
        current << p;
        currentImages = image;
    }
    if (!current.isEmpty())
        chunks << current.join(QStringLiteral("\n\n"));
    return chunks;
}

} // namespace

int aiChunkLimitFor(const QString &text)
{
    const QStringView sample = QStringView(text).left(2000);
    if (sample.isEmpty())
        return 6000;
    qsizetype cjk = 0;
    for (const QChar c : sample) {
        const char16_t u = c.unicode();
        // Kana, Han ideographs and Hangul syllables.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF))
            ++cjk;
    }
    // Strictly more than a third of the sample: in 2000 characters, 667 give the limit 4000 and
    // 666 give 6000.
    return 3 * cjk > sample.size() ? 4000 : 6000;
}

QStringList chunkParagraphs(const QString &text)
{
    const int limit = aiChunkLimitFor(text);
    return pack(linesOf(text), [limit](int) { return limit; });
}

ReaderChunks chunkForReader(const QString &text)
{
    ReaderChunks plan;
    // Image chunks count as closed too, so an early picture uses up one of the smaller limits.
    plan.chunks = pack(linesOf(text), [](int closed) { return closed == 0 ? 1000 : closed < 3 ? 2000 : 4000; });
    for (int i = 0; i < plan.chunks.size(); ++i)
        plan.order << i;
    return plan;
}

bool isImageChunk(const QString &chunk)
{
    const QStringList lines = linesOf(chunk);
    // The emptiness test is needed because all_of is true for an empty list.
    return !lines.isEmpty() && std::all_of(lines.cbegin(), lines.cend(), [](const QString &l) { return isImageLine(l); });
}

QString joinChunks(const QStringList &texts)
{
    QStringList kept;
    for (const QString &t : texts) {
        const QString trimmed = t.trimmed();
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    return kept.join(QStringLiteral("\n\n"));
}

QStringList splitChunk(const QString &chunk)
{
    static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
    QStringList pieces;
    for (const QString &piece : chunk.split(blankLine)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    // A single element tells the caller that the chunk cannot be split further.
    if (pieces.size() < 2)
        return {chunk};
    qsizetype total = 0;
    for (const QString &p : pieces)
        total += p.size();
    qsizetype k = 1;
    qsizetype leading = pieces.first().size();
    // Adds pieces until the first part holds at least half the characters, always leaving one for
    // the second. Sizes 100, 300, 200 give 100 + 300 and 200.
    while (k < pieces.size() - 1 && leading * 2 < total)
        leading += pieces.at(k++).size();
    return {pieces.mid(0, k).join(QStringLiteral("\n\n")), pieces.mid(k).join(QStringLiteral("\n\n"))};
}

QString aiChunkJobKey(const QString &jobSalt, const QString &chunk, bool digestWanted, bool insist,
                      const QString &instructions)
{
    const QString note = instructions.trimmed();
    // Everything that should lead to a separate job goes into the hashed text. The note and digest
    // parts are added only when present, so a blank note gives the same key as none.
    const QString source = jobSalt + QLatin1Char('\n') + (insist ? QStringLiteral("insist") : QStringLiteral("first"))
                           + QLatin1Char('\n') + chunk + (note.isEmpty() ? QString() : QStringLiteral("\nnote:") + note)
                           + (digestWanted ? QStringLiteral("\ndigest") : QString());
    return QStringLiteral("chunk-") + aiSourceHash(source);
}
