/*
 * Carries a chapter's text to a digest and back: one function words the request, another reads the
 * model's reply, and two more fold several digests into one. A long chapter can first go through
 * storySkimExcerpt, whose result must then be sent with `skim` set so the prompt explains the gap.
 * The functions keep no state between calls. What ties them together is the reply format, which
 * the prompt spells out and parseDigestReply expects, so the two must change together.
 */
#include "features/story/domain/story_digest.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Matched exactly, case included, when a reply is read.
const QString kEntitiesLine = QStringLiteral("<<<ENTITIES>>>");

QString withoutTrailingBlanks(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString withoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// The label is dropped only at the very start, so the text is trimmed before the match: "Summary:
// Lin leaves." becomes "Lin leaves.". Runs of three or more line breaks shrink to one blank line.
// A reply holding just the label comes out empty, which the parser takes as no summary.
QString cleanSummary(const QString &raw)
{
    static const QRegularExpression label(QStringLiteral("^(summary|tóm tắt)\\s*:\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression breaks(QStringLiteral("\n{3,}"));
    QString text = raw.trimmed();
    text.remove(label);
    text.replace(breaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

// Expects lower-case input. These are fillers a model may write where the prompt asks for an empty
// field; kept as aliases, they would make mergeDigestEntities join unrelated entities.
bool isNoneAlias(const QString &lower)
{
    static const QStringList none = {QStringLiteral("none"), QStringLiteral("n/a"), QStringLiteral("na"),
                                     QStringLiteral("null"), QStringLiteral("-"),   QStringLiteral("—"),
                                     QStringLiteral("–")};
    return none.contains(lower);
}

// The form in which two names count as the same: " Jade Token" and "jade token" share a key.
QString nameKey(const QString &name)
{
    return name.trimmed().toLower();
}

} // namespace

QString chapterDigestPrompt(const QString &text, const std::optional<QString> &title, const QString &languageLabel,
                            bool skim)
{
    QString prompt = QStringLiteral("Summarize the following novel chapter in ") + languageLabel
        + QStringLiteral(", then list who and what appears in it.\n\nRules:\n- Write at most 4 sentences, at most 70 "
                         "words, covering the key events and character developments, in the order they happen.\n- "
                         "Use the names exactly as they appear in the text.\n- Base everything only on the text "
                         "below. Do not speculate about later chapters, and never comment on the text itself (its "
                         "length, repetition or formatting).\n");
    if (skim)
        prompt += QStringLiteral("- The text is only the opening and the ending of the chapter; […] marks the middle "
                                 "that is left out. Summarize what these parts show and do not guess what the middle "
                                 "holds.\n");
    // The field order here is the order parseDigestReply reads by position. The kinds come from
    // digestEntityKinds, so the request and the check of the reply use one list. The limit of 8 is
    // only a request; the parser accepts more.
    prompt += QStringLiteral("- After the summary, write the line ") + kEntitiesLine
        + QStringLiteral(" and then one line per named character, place, organization, technique, rank or item that "
                         "matters for following the story, at most 8, in this exact form:\nkind|name|other names, "
                         "comma-separated|one short line about it as of this chapter\n- kind is one of: ")
        + digestEntityKinds().join(QStringLiteral(", "))
        + QStringLiteral(".\n- List each thing once, under the name the text uses most; its other names (a title, a "
                         "nickname, \"the cracked token\" for \"the jade token\") go in the other-names field. Leave "
                         "that field empty when there are none.\n- Leave out unnamed or generic places and objects "
                         "(a gate, a stair, a room).\n- Write the short line in ")
        + languageLabel
        + QStringLiteral(", at most 12 words.\n- Output nothing else: no preamble, no headers, no bullet points.\n\n");
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    if (!trimmedTitle.isEmpty())
        prompt += QStringLiteral("Chapter title: ") + trimmedTitle + QStringLiteral("\n\n");
    // The chapter comes last, and whatever lies past the limit is dropped from its end.
    prompt += QStringLiteral(" TEXT:\n") + text.left(kDigestPromptTextLimit);
    return prompt;
}

std::optional<QString> storySkimExcerpt(const QString &text)
{
    const qsizetype length = text.size();
    if (length < kSkimMinLength)
        return std::nullopt;
    // A break at 2,400 is used as the cut; with the next one at 3,400, or none, the cut falls at
    // 2,000 even inside a line.
    qsizetype a = text.indexOf(u'\n', 2000);
    if (a < 0 || a > 3000)
        a = 2000;
    // The mirror of the first cut, searched backwards. For 6,000 characters a break from 3,000 to
    // 4,000 is taken, otherwise the ending starts at 4,000.
    qsizetype c = length - 2000 >= 0 ? text.lastIndexOf(u'\n', length - 2000) : -1;
    if (c < 0 || c < a || c < length - 3000)
        c = length - 2000;
    // Both searches can land on the same break: in 5,001 characters whose only break is at 2,500,
    // both cuts are 2,500 and nothing would be left out.
    if (a >= c)
        return std::nullopt;
    return withoutTrailingBlanks(text.left(a)) + QStringLiteral("\n\n[…]\n\n") + withoutLeadingBlanks(text.mid(c));
}

std::optional<ChapterDigest> parseDigestReply(const QString &reply)
{
    const qsizetype marker = reply.indexOf(kEntitiesLine);
    // Without the marker the whole reply counts as the summary, and the digest has no entities.
    const QString summary = cleanSummary(marker < 0 ? reply : reply.left(marker));
    if (summary.isEmpty())
        return std::nullopt;
    ChapterDigest digest;
    digest.summary = summary;
    if (marker < 0)
        return digest;
    static const QRegularExpression noteLead(QStringLiteral("^[\\s|]+"));
    QSet<QString> seen;
    for (const QString &raw : reply.mid(marker + kEntitiesLine.size()).split(u'\n')) {
        QString line = raw.trimmed();
        // Bullets are tolerated although the prompt forbids them; left in, the dash would spoil
        // the kind.
        if (line.startsWith(QStringLiteral("- ")))
            line = line.mid(2).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u'|');
        // Kind and name are the least a line needs; aliases and note may be missing.
        if (fields.size() < 2)
            continue;
        const QString name = fields[1].trimmed();
        // The first line for a name wins. A later one differing only in case is dropped along with
        // its aliases and note.
        if (name.isEmpty() || name.size() > 80 || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        DigestEntity entity;
        entity.kind = digestEntityKindOf(fields[0]);
        entity.name = name;
        if (fields.size() >= 3) {
            for (const QString &piece : fields[2].split(u',')) {
                const QString alias = piece.trimmed();
                if (alias.isEmpty() || alias == name || isNoneAlias(alias.toLower()))
                    continue;
                entity.aliases << alias;
            }
        }
        if (fields.size() >= 4) {
            // A note may itself contain "|", so the remaining fields are joined again. An extra
            // separator before it is stripped: "item|Jade Token||| now broken" gives the note "now
            // broken".
            QString note = fields.mid(3).join(u'|');
            note.remove(noteLead);
            entity.note = note.trimmed();
        }
        digest.entities << entity;
        if (digest.entities.size() >= 40)
            break;
    }
    return digest;
}

// Order matters, because a later note replaces an earlier one: pass digests in chapter order to
// end with the latest state. If one digest has "Jade Token" and the next "the cracked token" with
// alias "Jade Token", the result is one entry named "Jade Token" with the other name as its alias.
QList<DigestEntity> mergeDigestEntities(const QList<ChapterDigest> &digests)
{
    QList<DigestEntity> merged;
    // Maps each name key to a position in `merged`; positions stay valid while the list grows,
    // pointers might not.
    QHash<QString, qsizetype> at;
    for (const ChapterDigest &digest : digests) {
        for (const DigestEntity &entity : digest.entities) {
            const QStringList names = QStringList{entity.name} + entity.aliases;
            qsizetype found = -1;
            // The entity's own name is tried before its aliases, and the first hit decides the
            // entry.
            for (const QString &n : names) {
                if (at.contains(nameKey(n))) {
                    found = at.value(nameKey(n));
                    break;
                }
            }
            if (found < 0) {
                merged << entity;
                for (const QString &n : names)
                    at.insert(nameKey(n), merged.size() - 1);
                continue;
            }
            // This reference holds because nothing is appended to `merged` in the rest of this
            // pass.
            DigestEntity &earlier = merged[found];
            // A specific kind, once known, is kept; only the fallback gives way.
            if (earlier.kind == QStringLiteral("other"))
                earlier.kind = entity.kind;
            QStringList aliases = earlier.aliases;
            const auto addAlias = [&](const QString &alias) {
                if (alias.compare(earlier.name, Qt::CaseInsensitive) == 0 || aliases.contains(alias))
                    return;
                aliases << alias;
            };
            addAlias(entity.name);
            for (const QString &alias : entity.aliases)
                addAlias(alias);
            earlier.aliases = aliases;
            // An empty note must not wipe out what an earlier chapter said.
            if (!entity.note.isEmpty())
                earlier.note = entity.note;
            // Registers names learned just now, so a later digest using only one of them still
            // finds this entry.
            for (const QString &n : names)
                at.insert(nameKey(n), found);
        }
    }
    return merged;
}

std::optional<ChapterDigest> digestFromParts(const QList<QList<ChapterDigest>> &parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    QList<ChapterDigest> all;
    for (const QList<ChapterDigest> &chunk : parts) {
        // Giving up here keeps a digest from passing for the whole chapter when it covers only
        // part of it.
        if (chunk.isEmpty())
            return std::nullopt;
        all << chunk;
    }
    QStringList summaries;
    for (const ChapterDigest &d : all)
        summaries << d.summary.trimmed();
    const QString summary = summaries.join(u' ').trimmed();
    if (summary.isEmpty())
        return std::nullopt;
    ChapterDigest digest;
    digest.summary = summary;
    // The merge keeps first-seen order, so the cap drops the entities that appear latest.
    digest.entities = mergeDigestEntities(all).mid(0, 15);
    return digest;
}
