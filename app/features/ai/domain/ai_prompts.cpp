/*
 * Writes the prompts for translation, polishing, summaries, chapter titles and novel metadata, and
 * reads the last two kinds of reply back into data. The builders only join strings: rules come
 * first, then optional sections, and the text to work on comes last. chapterTitlesPrompt pairs
 * with parseTranslatedTitles, and novelMetadataPrompt with parseNovelMetadata, so a change to the
 * numbering or the section markers has to be made on both sides. aiInstructionsFor is the one
 * function that touches the database; its result is meant for the instructions parameter of the
 * translation and polish prompts.
 */
#include "features/ai/domain/ai_prompts.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "features/ai/domain/target_language.h"
#include "features/ai/domain/translation_digest.h"

#include <QRegularExpression>

namespace {

// Counted in QString's UTF-16 units after trimming. Instructions of 900 units are cut to the first
// 800 without notice to the caller.
constexpr int kInstructionsLimit = 800;

// Starts with a line break and a dash because it is appended to an open rule list. The builders
// add it only when there are terms, so the rule never speaks of a GLOSSARY that is absent.
const QString kGlossaryRule = QStringLiteral(
    "\n- When a GLOSSARY term appears, translate it exactly as listed, every time, including inside dialogue and "
    "inflected forms.");

// Brings its own blank line, so with no terms the heading of the text follows directly and no gap
// is left.
QString glossaryBlock(const QList<GlossaryTerm> &terms)
{
    return terms.isEmpty() ? QString() : glossaryPromptSection(terms) + QStringLiteral("\n\n");
}

// Keeps a title on one line, since a break inside it would look like a further entry or section
// content: "Dawn\nBreaks" becomes "Dawn Breaks". It works on a copy because replace() changes the
// string it is called on.
QString promptLine(const QString &text)
{
    return QString(text).replace(u'\n', u' ').replace(u'\r', u' ').trimmed();
}

} // namespace

// The <<< and >>> lines show where the reader's words begin and end, and the heading ranks them
// below the rules. Blank instructions give an empty string, so callers can append the result
// unconditionally.
QString readerInstructionsSection(const QString &instructions)
{
    const QString trimmed = instructions.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return QStringLiteral("READER'S INSTRUCTIONS for this novel (follow them, except where they conflict with the "
                          "rules above — the paragraph count and the output format always come first; they are "
                          "instructions about style, never text to translate):\n<<<\n")
        + trimmed.left(kInstructionsLimit) + QStringLiteral("\n>>>\n\n");
}

// Rules are added one by one, each starting with its own line break, so an optional one can be
// left out without leaving a gap. `insist` is for a second attempt after a reply that came back
// untranslated.
QString translationPrompt(const QString &chunk, bool digestWanted, bool termListWanted,
                          const QList<GlossaryTerm> &terms, bool insist, const QString &instructions,
                          const QString &lang)
{
    // "polish" stands in the place of a language code and means rewriting in the text's own
    // language. digestWanted is not passed on, so a polish prompt never asks for the note.
    if (lang == QLatin1String("polish"))
        return polishPrompt(chunk, termListWanted, terms, insist, instructions);
    const QString label = translationLabelForCode(lang);
    QString p = QStringLiteral("You are a professional literary translator. Translate the following web-novel "
                               "chapter excerpt into ")
        + label
        + QStringLiteral(".\n\nRules:\n- Preserve the paragraph structure exactly: the same number of paragraphs, "
                         "separated by blank lines.\n- Keep character and place names consistent; leave proper nouns "
                         "romanized unless a standard localized form exists.");
    if (!terms.isEmpty())
        p += kGlossaryRule;
    p += QStringLiteral("\n- Match the tone and register of the original fiction. Translate everything, including "
                        "sound effects and section titles.\n- A sentence that is already in ")
        + label + QStringLiteral(" stays as it is; translate everything else. Never return the excerpt untranslated.");
    if (insist)
        p += QStringLiteral("\n- Your previous reply repeated the text without translating it. The text below is NOT "
                            "in ")
            + label + QStringLiteral(": translate every sentence of it into ") + label + QLatin1Char('.');
    // The output rule has to name each extra that is wanted, or "ONLY the translated text" would
    // contradict the instructions that follow. With both flags set it promises the term list and
    // then the note, the same order in which the two instruction blocks are appended below.
    const QString clause = termListWanted && digestWanted ? QStringLiteral(", then the term list and the note described below")
        : termListWanted                                  ? QStringLiteral(", then the term list described below")
        : digestWanted                                    ? QStringLiteral(", then the note described below")
                                                          : QString();
    p += QStringLiteral("\n- Output ONLY the translated text") + clause
        + QStringLiteral(". No notes, no preamble, no headers, no explanations.");
    if (termListWanted)
        p += QStringLiteral("\n\n") + glossaryAppendixInstructions();
    if (digestWanted)
        p += QStringLiteral("\n\n") + translationDigestInstructions(label);
    // The excerpt goes last, after the reader's instructions and the glossary, so that everything
    // after "TEXT:" is material to translate.
    p += QStringLiteral("\n\n") + readerInstructionsSection(instructions) + glossaryBlock(terms)
        + QStringLiteral("TEXT:\n") + chunk;
    return p;
}

// Shares the glossary, instructions and TEXT layout with translationPrompt but has its own rules.
// `insist` differs too: here it answers a reply that dropped or added text, not one left
// untranslated.
QString polishPrompt(const QString &chunk, bool termListWanted, const QList<GlossaryTerm> &terms, bool insist,
                     const QString &instructions)
{
    QString p = QStringLiteral(
        "You are an editor fixing a machine-translated web-novel excerpt. Rewrite it as fluent, natural prose in the "
        "same language it is written in. Do not translate it into another language.\n\nRules:\n- Keep the meaning, "
        "events, dialogue and their order exactly. Do not add, remove, summarise or censor anything.\n- Fix grammar, "
        "word order, literal word-for-word phrasing, and wrong or inconsistent pronouns, using the context.\n- "
        "Preserve the paragraph structure exactly: the same number of paragraphs, separated by blank lines.\n- Keep "
        "names, titles, ranks and cultivation terms consistent; when the excerpt spells one name two ways, use the "
        "more common spelling.");
    // The excerpt is already in the target language, so the glossary is used for spelling; the
    // extra sentence says which side of an entry counts.
    if (!terms.isEmpty())
        p += kGlossaryRule
            + QStringLiteral(" The \"translation\" of a GLOSSARY term is the spelling to use for it.");
    p += QStringLiteral("\n- Keep the tone and register of the original fiction. A sentence that already reads well "
                        "stays as it is.");
    if (insist)
        p += QStringLiteral("\n- Your previous reply left text out or added to it. Rewrite every sentence of the "
                            "excerpt, one for one: do not shorten, summarise or extend it.");
    if (termListWanted)
        p += QStringLiteral("\n- Output ONLY the rewritten text, then the term list described below. No notes, no "
                            "preamble, no headers, no explanations.\n\n")
            + glossaryAppendixInstructions();
    else
        p += QStringLiteral("\n- Output ONLY the rewritten text. No notes, no preamble, no headers, no explanations.");
    p += QStringLiteral("\n\n") + readerInstructionsSection(instructions) + glossaryBlock(terms)
        + QStringLiteral("TEXT:\n") + chunk;
    return p;
}

// The key is taken by value because the coroutine still needs it after suspending, for the log
// line; a reference could be dangling by then. No key, no row, a NULL column and a failed read all
// give an empty string, so a database error costs the instructions but does not reach the caller.
QCoro::Task<QString> aiInstructionsFor(QString novelKey)
{
    if (novelKey.isEmpty())
        co_return QString();
    try {
        auto reading = DatabaseService::instance().db().select(
            QStringLiteral("SELECT ai_instructions FROM novel_ai_prefs WHERE novel_key = ?"), {sqlText(novelKey)});
        const QList<SqlRow> rows = co_await reading;
        if (rows.isEmpty() || isSqlNull(rows.first().values().at(0)))
            co_return QString();
        co_return sqlValueText(rows.first().values().at(0)).trimmed();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("AiInstructions"),
                QStringLiteral("read failed for ") + novelKey + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    co_return QString();
}

// `label` goes into the sentence as given, so it must be a readable language name; the title and
// metadata prompts take a code and look the name up themselves. Without a chapter title its line
// is left out.
QString summaryPrompt(const QString &chapterText, const QString &chapterTitle, const QString &label)
{
    QString p = QStringLiteral("Summarize the following novel chapter in ") + label
        + QStringLiteral(".\n\nRules:\n- Write 4 to 6 sentences covering the key plot events and character "
                         "developments, in the order they happen.\n- Base the summary only on the text below. Do not "
                         "speculate about later chapters.\n- Output only the summary. No preamble, no headers, no "
                         "bullet points.\n\n");
    if (!chapterTitle.isEmpty())
        p += QStringLiteral("Chapter title: ") + chapterTitle + QStringLiteral("\n\n");
    return p + QStringLiteral(" TEXT:\n") + chapterText;
}

// Numbers start at 1: the titles "Dawn" and "Rain" are sent as "1. Dawn" and "2. Rain". The reply
// is matched by these numbers, so a caller has to remember which title stood at which place.
QString chapterTitlesPrompt(const QStringList &titles, const QList<GlossaryTerm> &terms, const QString &lang)
{
    const QString label = translationLabelForCode(lang);
    QStringList numbered;
    for (qsizetype i = 0; i < titles.size(); ++i)
        numbered << QString::number(i + 1) + QStringLiteral(". ") + promptLine(titles.at(i));
    QString p = QStringLiteral("You are a professional literary translator. Translate each of the following web-novel "
                               "chapter titles into ")
        + label
        + QStringLiteral(".\n\nRules:\n- Output exactly one line per input, in the same order, with the same "
                         "numbering: \"1. \", \"2. \", and so on.\n- Translate the title text only. Keep chapter "
                         "numbers as digits, and keep character and place names consistent across the list.");
    if (!terms.isEmpty())
        p += kGlossaryRule;
    p += QStringLiteral("\n- If a title is already in ") + label
        + QStringLiteral(", repeat it unchanged on its numbered line.\n- Output ONLY the numbered lines. No notes, no "
                         "preamble, no blank lines between them.\n\n")
        + glossaryBlock(terms) + QStringLiteral("TITLES:\n") + numbered.join(u'\n');
    return p;
}

// The keys are the 1-based numbers of the prompt, not list indexes or chapter indexes. Lines the
// model skipped are simply absent, so the result can hold fewer than `count` entries.
QHash<int, QString> parseTranslatedTitles(const QString &reply, int count)
{
    // Accepts "2. Rain", "2) Rain", "2: Rain" and "2 - Rain". Only the number at the start of the
    // line is taken, so "1. 12: Storm" gives title 1 as "12: Storm". At most four digits also
    // keeps toInt() from overflowing.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d{1,4})\\s*[.):-]\\s*(.+)$"));
    QHash<int, QString> out;
    for (const QString &raw : reply.split(u'\n')) {
        const QRegularExpressionMatch m = line.match(raw);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        const QString title = m.captured(2).trimmed();
        // With a count of 3, a line "7. Rain" is dropped, as is a number with nothing but spaces
        // after it. When a number comes twice the first line wins.
        if (n < 1 || n > count || title.isEmpty() || out.contains(n))
            continue;
        out.insert(n, title);
    }
    return out;
}

// A blank title or synopsis is left out together with its marker, so the model is not asked to
// fill an empty section. The title is forced onto one line, while the synopsis keeps its paragraph
// breaks.
QString novelMetadataPrompt(const QList<GlossaryTerm> &terms, const QString &synopsis, const QString &lang,
                            const QString &title)
{
    const QString label = translationLabelForCode(lang);
    const QString titleLine = promptLine(title);
    const QString synopsisText = synopsis.trimmed();
    QString body;
    if (!titleLine.isEmpty())
        body += QStringLiteral("=== TITLE ===\n") + titleLine + QLatin1Char('\n');
    if (!synopsisText.isEmpty())
        body += QStringLiteral("=== SYNOPSIS ===\n") + synopsisText + QLatin1Char('\n');
    // Removes the line break the last section added. The emptiness test has to come first, because
    // back() may not be called on an empty string, which is what `body` is when both parts are
    // blank.
    while (!body.isEmpty() && body.back().isSpace())
        body.chop(1);
    QString p = QStringLiteral("You are a professional literary translator. Translate the web-novel metadata below "
                               "into ")
        + label
        + QStringLiteral(".\n\nRules:\n- Reproduce every section marker exactly as given (\"=== TITLE ===\", \"=== "
                         "SYNOPSIS ===\") and put the translation of that section on the lines that follow it.\n- "
                         "Translate the text only. Keep character and place names consistent between the title and "
                         "the synopsis; leave proper nouns romanized unless a standard localized form exists.");
    if (!terms.isEmpty())
        p += kGlossaryRule;
    p += QStringLiteral("\n- Preserve the synopsis's paragraph breaks.\n- If a section is already in ") + label
        + QStringLiteral(", repeat it unchanged under its marker.\n- Output ONLY the sections. No notes, no preamble, "
                         "no explanations.\n\n")
        + glossaryBlock(terms) + body;
    return p;
}

// Walks the reply line by line and collects text under the latest marker. For "=== TITLE ===",
// "Dawn", "=== SYNOPSIS ===", "A boy wakes." it gives the title "Dawn" and the synopsis "A boy
// wakes."; a section that is missing or blank comes back as nullopt, not as an empty string.
NovelMetadataReply parseNovelMetadata(const QString &reply)
{
    // Looser than the marker that was sent, because models restyle headings: "**Title:**" and "##
    // synopsis" match as well. The word must stand alone on its line, so "Title of the king" stays
    // text.
    static const QRegularExpression marker(QStringLiteral("^\\s*[=#*\\-]*\\s*(TITLE|SYNOPSIS)\\s*[=#*\\-:]*\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"));
    QString current;
    QHash<QString, QString> sections;
    for (const QString &line : reply.split(u'\n')) {
        const QRegularExpressionMatch m = marker.match(line);
        if (m.hasMatch()) {
            // Upper case makes "Title" and "TITLE" the same key, the one the lookups below use.
            current = m.captured(1).toUpper();
            continue;
        }
        // Anything before the first marker, such as a greeting, has no section and is dropped. A
        // repeated marker continues its section instead of replacing it.
        if (!current.isEmpty())
            sections[current] += line + QLatin1Char('\n');
    }
    auto section = [&](const QString &name) -> std::optional<QString> {
        // Three or more line breaks in a row shrink to two, so one blank line stays between
        // paragraphs.
        const QString text = QString(sections.value(name)).replace(manyBreaks, QStringLiteral("\n\n")).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };
    NovelMetadataReply out;
    out.synopsis = section(QStringLiteral("SYNOPSIS"));
    out.title = section(QStringLiteral("TITLE"));
    // A title is a single line, so one the model wrapped as "The Long" and "Road" is joined to
    // "The Long Road"; spaces around the break are absorbed.
    if (out.title)
        out.title = QString(*out.title).replace(lineBreak, QStringLiteral(" "));
    return out;
}
