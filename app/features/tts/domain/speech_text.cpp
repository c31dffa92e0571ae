/*
 * Decides which parts of a chapter are spoken and how their text is altered before speech. Heading
 * detection compares folded text, so case, blanks and punctuation do not matter. The functions
 * keep no state and can be called independently.
 */
#include "features/tts/domain/speech_text.h"

#include "core/storage/book_storage.h"
#include "shared/utils/source_url.h"

namespace {

// Lower case with every run of characters that are neither letters nor numbers removed.
QString fold(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s.toLower())
        if (c.isLetterOrNumber())
            out.append(c);
    return out;
}

bool hasDigit(QStringView s)
{
    for (QChar c : s)
        if (c.isNumber())
            return true;
    return false;
}

// The shorter text ends or begins the longer one, and what is left is a short label with a number in it.
bool isLabelAround(const QString &longer, const QString &shorter)
{
    // Every string ends with the empty one, so an empty text would otherwise pass as a match.
    if (shorter.isEmpty())
        return false;
    QStringView rest;
    if (longer.endsWith(shorter))
        rest = QStringView(longer).left(longer.size() - shorter.size());
    else if (longer.startsWith(shorter))
        rest = QStringView(longer).mid(shorter.size());
    else
        return false;
    // "chapter12thestorm" around "thestorm" leaves "chapter12", which is short and has a digit.
    return rest.size() <= 16 && hasDigit(rest);
}

} // namespace

QStringList splitSpeechParagraphs(const QString &text)
{
    QStringList out;
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

bool isSpeechImageLine(const QString &line)
{
    return bookImagePathFromLine(line).has_value() || chapterImageUrlFromLine(line).has_value();
}

// Joins the folded paragraphs one by one and remembers the last count at which they matched the
// heading. For "Chapter 5: The Storm", a paragraph "Chapter 5" gives 1 and a following "The Storm"
// gives 2.
int chapterTitleEchoLength(const QString &title, const QStringList &paragraphs)
{
    const QString f = fold(title);
    if (f.isEmpty())
        return 0;
    QString a;
    int answer = 0;
    for (int i = 0; i < paragraphs.size() - 1 && i < 3; ++i) {
        const QString p = fold(paragraphs[i]);
        if (p.isEmpty()) {
            // A paragraph of symbols alone ends the search at the start, but is passed over once
            // text has been collected.
            if (a.isEmpty())
                break;
            continue;
        }
        a += p;
        if (a == f) {
            answer = i + 1;
            continue;
        }
        const bool fLonger = f.size() >= a.size();
        if (isLabelAround(fLonger ? f : a, fLonger ? a : f)) {
            answer = i + 1;
            continue;
        }
        if (f.startsWith(a) && a.size() <= 16 && hasDigit(a)) {
            answer = i + 1;
            continue;
        }
        // An unfinished heading is not counted yet; a later paragraph may complete it.
        if (f.startsWith(a))
            continue;
        // The body may leave out the heading's numbered label, so a match after such a label also
        // goes on.
        const qsizetype p0 = f.indexOf(a);
        if (p0 < 0)
            break;
        const QStringView before = QStringView(f).left(p0);
        if (before.size() > 16 || !hasDigit(before))
            break;
    }
    return answer;
}

QString applySpeechRules(const QString &text, const std::function<QString(const QString &)> &textRules,
                         const TtsFilterRuleList &filterRules)
{
    QString out = textRules ? textRules(text) : text;
    // Rules run in list order, each on the previous one's output. An empty pattern is skipped
    // because replacing it would insert text between all characters.
    for (const TtsFilterRule &rule : filterRules)
        if (rule.enabled && !rule.pattern.isEmpty())
            out.replace(rule.pattern, rule.replacement, Qt::CaseSensitive);
    return out;
}
