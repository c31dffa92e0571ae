/*
 * Does the text work around a question: picking search terms, finding passages in chapter files,
 * fitting the excerpts into a budget, wording the prompt and reading the citations out of the
 * reply. Names and chapter text are compared in folded form. Chapters are counted from 0 in the
 * code and from 1 in the text exchanged with the AI, so each crossing adds or subtracts one. The
 * horizon is applied separately when files are listed, when the context is built and when
 * citations are read. Nothing is kept between calls except the compiled patterns.
 */
#include "features/story/ask/story_questions.h"

#include "features/library/domain/search_folding.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <cmath>

namespace {

// Matches forms such as "[ch 12]", "(chapters 3-5)" and "[Ch. 1, 2 and 4]" and captures the part
// with the numbers. The blanks in front belong to the match, so cutting a citation out leaves no
// gap before the next word or full stop.
const QRegularExpression &citationPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\s*[\\[(]\\s*(?:ch(?:apter)?s?\\.?)\\s*([0-9][0-9 ,;\u2013\\-and]*)\\s*[\\])]"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &spaceBeforePunctuation()
{
    static const QRegularExpression re(QStringLiteral("\\s+([.,;:!?\u3002\uFF0C\uFF1B\uFF1A\uFF01\uFF1F])"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Matches words of at least four characters, capitalised or not; askSearchTerms checks the case of
// the first letter itself.
const QRegularExpression &capitalisedWord()
{
    static const QRegularExpression re(QStringLiteral("[\\p{L}][\\p{L}\\p{M}'\u2019-]{3,}"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &whiteRuns()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QStringList namesOf(const DigestEntity &e)
{
    QStringList names{e.name};
    names += e.aliases;
    return names;
}

// Writes lines under a character budget; a line that does not fit ends its section.
class BudgetWriter
{
public:
    explicit BudgetWriter(int budget) : m_left(budget) {}
    // The line break counts too: with 10 left a line of 9 characters fits and leaves 0, one of 10
    // does not. A refused line changes nothing, so a shorter one may still be written afterwards.
    bool line(const QString &text)
    {
        if (m_left < text.size() + 1)
            return false;
        m_out += text;
        m_out += QLatin1Char('\n');
        m_left -= int(text.size()) + 1;
        return true;
    }
    void blank()
    {
        if (m_left > 0)
            line(QString());
    }
    QString text() const { return m_out.trimmed(); }

private:
    QString m_out;
    int m_left;
};

// Index 0 becomes "[ch 1] ", the form askPrompt wants citations in and citationPattern reads back.
QString chapterTag(int idx)
{
    return QStringLiteral("[ch %1] ").arg(idx + 1);
}

} // namespace

// Entities with the same name, ignoring case, become one. The first appearance fixes spelling and
// position; later chapters add aliases, replace a kind of "other" and overwrite the note unless
// theirs is empty. The QMap runs in ascending chapters, so the note that remains is the latest
// one.
QList<DigestEntity> mergeStoryEntities(const QMap<int, ChapterDigest> &digests, QMap<QString, int> *counts)
{
    QList<DigestEntity> merged;
    // Holds positions rather than pointers, because appending to merged can move its elements.
    QHash<QString, qsizetype> at;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        for (const DigestEntity &e : it->entities) {
            const QString key = e.name.toLower();
            if (counts)
                (*counts)[key] += 1;
            const auto found = at.constFind(key);
            if (found == at.cend()) {
                DigestEntity first = e;
                first.aliases.removeDuplicates();
                at.insert(key, merged.size());
                merged.append(first);
                continue;
            }
            DigestEntity &prev = merged[*found];
            if (prev.kind == QLatin1String("other"))
                prev.kind = e.kind;
            for (const QString &alias : e.aliases) {
                if (!prev.aliases.contains(alias))
                    prev.aliases.append(alias);
            }
            if (!e.note.isEmpty())
                prev.note = e.note;
        }
    }
    return merged;
}

// Tries three sources in turn, each only when the one before gave nothing: entities named in
// question or quote, a short quote as it stands, then capitalised words of the question.
QStringList askSearchTerms(const QList<DigestEntity> &entities, const QString &question, const QString &quote)
{
    const QString haystack = foldTextOnly(QString(question + QLatin1Char('\n') + quote));
    QStringList terms;
    QSet<QString> seen;
    for (const DigestEntity &e : entities) {
        const QStringList names = namesOf(e);
        bool named = false;
        for (const QString &name : names) {
            if (name.size() >= 2 && haystack.contains(foldTextOnly(name))) {
                named = true;
                break;
            }
        }
        if (!named)
            continue;
        // One matching name brings in all names of the entity: asking about "the Heron" also
        // searches for Lena when that is her alias, since chapters may use either. Names under two
        // characters are left out because they would match nearly anywhere.
        for (const QString &name : names) {
            if (name.size() < 2)
                continue;
            const QString lower = name.toLower();
            if (seen.contains(lower))
                continue;
            seen.insert(lower);
            terms.append(name);
        }
        // Further entities would be cut off by the limit of four at the end anyway.
        if (terms.size() >= 4)
            break;
    }
    if (terms.isEmpty()) {
        const QString q = quote.trimmed();
        // A longer or multi-line quote is a passage, not a name, and would hardly be found word
        // for word elsewhere.
        if (!q.isEmpty() && q.size() <= 40 && !q.contains(QLatin1Char('\n')))
            terms.append(q);
    }
    if (terms.isEmpty()) {
        auto words = capitalisedWord().globalMatch(question);
        bool first = true;
        while (words.hasNext()) {
            const QString word = words.next().captured(0);
            // The first match is passed over, as a sentence opens with a capital whatever the
            // word. "What about the Iron Gate" gives Iron and Gate.
            if (first) {
                first = false;
                continue;
            }
            // A letter outside the basic plane takes two QChars, and half of one has no case.
            // Scripts without upper and lower case yield no terms here.
            const QString head = word.left(word.at(0).isHighSurrogate() ? 2 : 1);
            if (head == head.toLower())
                continue;
            const QString lower = word.toLower();
            if (seen.contains(lower))
                continue;
            seen.insert(lower);
            terms.append(word);
        }
    }
    return terms.mid(0, 4);
}

QList<int> askAboutChapters(const QMap<int, ChapterDigest> &digests, const QList<DigestEntity> &entities)
{
    QSet<QString> names;
    for (const DigestEntity &e : entities) {
        for (const QString &name : namesOf(e)) {
            if (name.size() >= 2)
                names.insert(foldTextOnly(name));
        }
    }
    if (names.isEmpty())
        return {};
    QList<int> found;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        const bool hit = std::any_of(it->entities.cbegin(), it->entities.cend(), [&](const DigestEntity &e) {
            const QStringList all = namesOf(e);
            return std::any_of(all.cbegin(), all.cend(), [&](const QString &n) { return names.contains(foldTextOnly(n)); });
        });
        if (hit)
            found.append(it.key());
    }
    // Up to 14 chapters are returned as they are; more are thinned to 14 spread evenly, with the
    // first and last kept. For 27 chapters the step is 26 / 13 = 2, giving positions 0, 2, 4 up to
    // 26. From 15 on the step is above 1, so no chapter is picked twice.
    if (found.size() < 15)
        return found;
    QList<int> spread;
    const double n = double(found.size());
    for (int j = 0; j <= 13; ++j)
        spread.append(found.at(qsizetype(std::round(j * (n - 1) / 13.0))));
    return spread;
}

QString askPrompt(const QString &excerpts, int chapterNumber, const QString &langLabel, const QString &question,
                  const QString &quote)
{
    const QString n = QString::number(chapterNumber);
    // The wording is tied to the parser: the [ch N] form asked for here is what parseAskAnswer
    // finds and removes. A changed format has to change in both places.
    QString prompt = QStringLiteral("A reader of a novel asks about the story. They have read up to chapter ") + n
        + QStringLiteral(". Answer from the excerpts below only, in ") + langLabel
        + QStringLiteral(".\n\nRules:\n- Answer in 2 to 5 sentences, plainly, like a friend who has read the same "
                         "chapters.\n- After each statement, cite the chapter it comes from as [ch N], using the "
                         "chapter numbers in the excerpts.\n- Use only the excerpts. If they do not answer the "
                         "question, say the story has not said yet, and that you only know up to chapter ")
        + n
        + QStringLiteral(". When they do answer it, do not mention how far you have read.\n- Never guess or hint at "
                         "what happens later.\n- Output only the answer.\n\n");
    const QString q = quote.trimmed();
    if (!q.isEmpty())
        prompt += QStringLiteral("The reader selected this passage:\n\"") + q + QStringLiteral("\"\n\n");
    prompt += QStringLiteral("QUESTION: ") + question.trimmed() + QStringLiteral("\n\nEXCERPTS:\n") + excerpts;
    return prompt;
}

// Splits the reply into plain text and the cited chapter indexes, sorted and without duplicates.
// The text between the citations is copied piece by piece, with last marking the end of the
// previous citation.
StoryAnswer parseAskAnswer(const QString &reply, const StoryHorizon &horizon)
{
    static const QRegularExpression listSeparator(QStringLiteral("[,;]|and"));
    static const QRegularExpression rangeDash(QStringLiteral("[\u2013\\-]"));
    QSet<int> cited;
    QString text;
    qsizetype last = 0;
    auto matches = citationPattern().globalMatch(reply);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        text += reply.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        for (const QString &piece : m.captured(1).split(listSeparator)) {
            // "3-5" splits into 3 and 5; a single number gives one part and a range of just
            // itself. A piece that does not begin with a number is ignored.
            const QStringList parts = piece.trimmed().split(rangeDash);
            bool ok = false;
            const int from = parts.first().trimmed().toInt(&ok);
            if (!ok)
                continue;
            int to = from;
            if (parts.size() >= 2) {
                bool endOk = false;
                const int end = parts.last().trimmed().toInt(&endOk);
                if (endOk)
                    to = end;
            }
            const auto cite = [&](int number) {
                // Keeps citations within the horizon: at chapterIdx 4, chapter 5 is stored as
                // index 4 and chapter 6 is dropped, as is chapter 0.
                if (number - 1 >= 0 && number - 1 <= horizon.chapterIdx)
                    cited.insert(number - 1);
            };
            // Short ranges are written out: "3-6" cites four chapters. A wide one such as "3-9"
            // says little about where a statement comes from and counts as chapter 3 only.
            if (to - from <= 3) {
                for (int number = from; number <= to; ++number)
                    cite(number);
            } else {
                cite(from);
            }
        }
    }
    // The rest after the last citation, or the whole reply when there was none.
    text += reply.mid(last);
    // Closes the gap a removed citation can leave before a mark: "He left [ch 2] ." becomes "He
    // left."
    text.replace(spaceBeforePunctuation(), QStringLiteral("\\1"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]{2,}"));
    text.replace(blanks, QStringLiteral(" "));
    QList<int> sorted(cited.cbegin(), cited.cend());
    std::sort(sorted.begin(), sorted.end());
    return {text.trimmed(), sorted};
}

QString askExcerptAround(const QString &text, int offset)
{
    const int len = int(text.size());
    // Takes up to 350 characters on each side, then widens each cut to whitespace if there is some
    // within 40 characters. For offset 1000 the start is 650; with a space at 640 it moves to 641,
    // so no word is cut. Text without spaces keeps the plain cut.
    int start = std::clamp(offset - 350, 0, len);
    int end = std::clamp(offset + 350, 0, len);
    // Only the 40 characters beyond each cut matter; a regular expression's backward search would scan the whole
    // chapter from its start for every excerpt.
    int ws = -1;
    for (int i = std::min(start, len - 1); i >= 0 && start - i < 40; --i) {
        if (text.at(i).isSpace()) {
            ws = i;
            break;
        }
    }
    if (ws >= 0)
        start = ws + 1;
    for (int i = end; i < len && i - end < 40; ++i) {
        if (text.at(i).isSpace()) {
            end = i;
            break;
        }
    }
    QString piece = text.mid(start, end - start);
    // Line breaks become spaces, so that a passage takes a single line in the context.
    piece.replace(whiteRuns(), QStringLiteral(" "));
    piece = piece.trimmed();
    // The ellipses mark only the sides where text was really left out.
    if (start > 0)
        piece.prepend(QChar(0x2026));
    if (end < len)
        piece.append(QChar(0x2026));
    return piece;
}

// For each term, collects the first passage and the last one from each of the five latest files
// that contain it. First and latest go by the order of files, so the caller should pass them in
// chapter order. A term found in chapters 1 to 8 gives its first place in chapter 1 and its last
// places in chapters 4 to 8.
QList<AskPassage> findAskPassages(const QList<AskSearchFile> &files, const QStringList &terms)
{
    if (terms.isEmpty() || files.isEmpty())
        return {};
    struct Slot {
        QString folded;
        std::optional<AskPassage> first;
        QList<AskPassage> recent;
    };
    QList<Slot> perTerm;
    for (const QString &term : terms)
        perTerm.append({foldTextOnly(term), std::nullopt, {}});

    for (const AskSearchFile &file : files) {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            continue;
        // A file that is not UTF-8 is skipped rather than searched with replacement characters in its excerpts.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decode(bytes);
        if (decode.hasError())
            continue;
        // A partly read chapter is cut to the read part before searching, so no excerpt can reach
        // past the reader's place.
        if (file.share) {
            StoryHorizon read;
            read.chapterIdx = file.idx;
            read.readFraction = *file.share;
            text = read.readPartOf(text);
        }
        if (text.isEmpty())
            continue;
        // Folding can change the length of the text, so starts leads from a position in the folded
        // text back to the original, from which the excerpt is cut.
        const FoldedText folded = foldForSearch(text);
        for (Slot &slot : perTerm) {
            // An empty term would match at every position without moving on, and the loop below
            // would not end.
            if (slot.folded.isEmpty())
                continue;
            qsizetype at = folded.text.indexOf(slot.folded);
            if (at < 0)
                continue;
            if (!slot.first)
                slot.first = AskPassage{file.idx, askExcerptAround(text, folded.starts.at(at))};
            qsizetype lastAt = at;
            while ((at = folded.text.indexOf(slot.folded, at + slot.folded.size())) >= 0)
                lastAt = at;
            slot.recent.append(AskPassage{file.idx, askExcerptAround(text, folded.starts.at(lastAt))});
            if (slot.recent.size() > 5)
                slot.recent.removeFirst();
        }
    }

    QList<AskPassage> result;
    // A term that occurs once in a single file is both its first and its latest passage, and two
    // terms can share one; duplicates are dropped here.
    const auto add = [&result](const AskPassage &p) {
        if (!result.contains(p))
            result.append(p);
    };
    for (const Slot &slot : perTerm) {
        if (slot.first)
            add(*slot.first);
        for (const AskPassage &p : slot.recent)
            add(p);
    }
    return result;
}

// Writes the sections in order of weight, because what comes first uses up the budget: the current
// chapter, found passages, chapter summaries, then people and places.
QString buildAskContext(const QList<DigestEntity> &entities, const QMap<int, ChapterDigest> &digests,
                        const StoryHorizon &horizon, const QList<AskPassage> &passages, const QList<int> &extraIdxs,
                        const QList<int> &aboutIdxs, std::optional<int> currentIdx, const QString &currentRead)
{
    BudgetWriter out(kAskContextBudget);

    if (!currentRead.trimmed().isEmpty() && currentIdx) {
        // When too long, the end is kept, since that is the part closest to where the reader
        // stopped.
        const QString read = currentRead.size() > kAskCurrentChapterTail ? currentRead.right(kAskCurrentChapterTail)
                                                                         : currentRead;
        out.line(QStringLiteral("CHAPTER %1, UP TO WHERE THE READER IS:").arg(*currentIdx + 1));
        out.line(read.trimmed());
        out.blank();
    }

    QList<AskPassage> kept;
    for (const AskPassage &p : passages) {
        if (p.chapterIdx >= 0 && p.chapterIdx <= horizon.chapterIdx)
            kept.append(p);
    }
    // Puts the passages in story order; those of one chapter stay in the order they were found.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AskPassage &a, const AskPassage &b) { return a.chapterIdx < b.chapterIdx; });
    if (!kept.isEmpty() && out.line(QStringLiteral("PASSAGES:"))) {
        for (const AskPassage &p : kept) {
            if (!out.line(chapterTag(p.chapterIdx) + p.text))
                break;
        }
        out.blank();
    } else if (!kept.isEmpty()) {
        out.blank();
    }

    QList<int> candidates;
    for (const AskPassage &p : kept)
        candidates.append(p.chapterIdx);
    candidates += aboutIdxs;
    candidates += extraIdxs;
    QList<int> chapters;
    for (int i : candidates) {
        // A chapter can be proposed by a passage, by a named entity and by the recent list, but is
        // summarised once, and only if it has a digest. Passages from 7 and 2, entity chapters 2
        // and 5 and recent 8 give 2, 5, 7, 8.
        if (i >= 0 && i <= horizon.chapterIdx && digests.contains(i) && !chapters.contains(i))
            chapters.append(i);
    }
    std::sort(chapters.begin(), chapters.end());
    if (!chapters.isEmpty()) {
        if (out.line(QStringLiteral("CHAPTER SUMMARIES:"))) {
            for (int i : chapters) {
                // Stops at the first summary that does not fit, so the earlier chapters are kept
                // when space runs out.
                if (!out.line(chapterTag(i) + digests.value(i).summary))
                    break;
            }
        }
        out.blank();
    }

    if (!entities.isEmpty() && out.line(QStringLiteral("PEOPLE AND PLACES:"))) {
        for (const DigestEntity &e : entities) {
            QString line = QStringLiteral("- ") + e.name;
            if (!e.aliases.isEmpty())
                line += QStringLiteral(" (") + e.aliases.join(QStringLiteral(", ")) + QLatin1Char(')');
            line += QStringLiteral(": ") + e.note;
            if (!out.line(line))
                break;
        }
    }
    return out.text();
}

QList<AskSearchFile> askSearchFiles(const QList<std::pair<int, QString>> &downloaded,
                                    const QMap<int, QString> &translated, const StoryHorizon &horizon)
{
    QList<AskSearchFile> files;
    for (const auto &[idx, path] : downloaded) {
        if (idx < 0 || idx > horizon.chapterIdx)
            continue;
        AskSearchFile f;
        f.idx = idx;
        f.path = translated.value(idx, path);
        const bool finished = idx < horizon.chapterIdx || horizon.readFraction >= 1.0;
        if (!finished)
            f.share = horizon.readFraction;
        files.append(f);
    }
    return files;
}
