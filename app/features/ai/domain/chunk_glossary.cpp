/*
 * Turns glossary terms into prompt text and reads the terms a model proposes back out of its
 * reply. On the way out, one function lists the terms to use and another asks for an appendix
 * after a marker line. On the way back, splitTermsAppendix cuts the reply into translation and
 * list, and candidatesOf filters that list against the excerpt. Prompt and parser share the line
 * format, the kind names and the cap on terms, so a change to one side needs the other. The
 * ChunkGlossarySource methods are the defaults for running without a glossary.
 */
#include "features/ai/domain/chunk_glossary.h"

#include "core/state/app_scope.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Used twice: the prompt states it to the model, and candidatesOf enforces it when the model lists
// more.
constexpr int kMaxCandidates = 15;

// Also turns line breaks into single blanks, which keeps a term on its one line of the prompt.
QString collapsedBlanks(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

// Looser than kTermsMarker, as a model may change case, drop a bracket or add Markdown: "**<<
// terms >>**" still counts. Other words on the line make it ordinary text. The pattern spells the
// marker out itself, so it must change together with the constant.
bool isMarkerLine(const QString &line)
{
    static const QRegularExpression marker(QStringLiteral("^[\\s*_`#>\\-]*<{2,3}\\s*TERMS\\s*>{2,3}[\\s*_`]*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return marker.match(line).hasMatch();
}

// A bare list line (only looked for when the reply has no marker): source|target|kind with a known kind word.
bool isBareLine(const QString &line)
{
    // Three columns and a listed kind are both required, which keeps prose that merely contains a
    // bar from being cut off the translation. The list is narrower than the names
    // glossaryKindFromName knows: "clan" is understood after a marker but does not make a bare
    // line.
    static const QRegularExpression bare(
        QStringLiteral("^[^|\\n]{1,40}\\|[^|\\n]{1,60}\\|\\s*(character|place|org|skill|rank|item|other|person|location|"
                       "organization|organisation|sect|technique|artifact|title)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return bare.match(line).hasMatch();
}

// Quotes, corner brackets, backticks and bold marks around a value, taken off once each.
QString unquoted(const QString &value)
{
    static const std::pair<QChar, QChar> pairs[] = {{u'"', u'"'},       {u'\'', u'\''},       {QChar(0x201C), QChar(0x201D)},
                                                    {QChar(0x300C), QChar(0x300D)}, {QChar(0x300E), QChar(0x300F)},
                                                    {u'`', u'`'}};
    QString v = value.trimmed();
    for (const auto &[open, close] : pairs) {
        // The length test keeps a lone quote character from serving as both its opening and
        // closing mark.
        if (v.size() >= 2 && v.front() == open && v.back() == close)
            v = v.mid(1, v.size() - 2).trimmed();
    }
    // Five characters means at least one between the marks, so "****" stays as it is.
    if (v.size() >= 5 && v.startsWith(QLatin1String("**")) && v.endsWith(QLatin1String("**")))
        v = v.mid(2, v.size() - 4).trimmed();
    return v;
}

// The template's own words and the usual fillers for "nothing".
bool isPlaceholder(const QString &value)
{
    // Compared with the whole value in lower case, so "None" is a filler but a longer name
    // containing it is not.
    static const QSet<QString> fillers{QStringLiteral("none"), QStringLiteral("n/a"), QStringLiteral("source"),
                                       QStringLiteral("translation you used"), QStringLiteral("-"),
                                       QString(QChar(0x2026)), QStringLiteral("...")};
    return fillers.contains(value.toLower());
}

// Keeps the order of the reply and skips a bad line without giving up on the rest. For example "1.
// 「林动」 | Lin Dong | person" loses its number and corner brackets and becomes 林动, Lin Dong,
// character, provided the chunk contains 林动.
QList<GlossaryCandidate> candidatesOf(const QStringList &lines, const QString &chunk)
{
    // The blank after the bullet or number is required, so a name that begins with a hyphen or
    // digits keeps them.
    static const QRegularExpression listPrefix(QStringLiteral("^\\s*(?:[-*\\x{2022}]|\\d{1,3}[.)])\\s+"));
    // The full-width bar separates columns too, and the blanks around a bar go with it.
    static const QRegularExpression bar(QStringLiteral("\\s*[|\\x{FF5C}]\\s*"));
    QList<GlossaryCandidate> out;
    QSet<QString> seen;
    for (const QString &raw : lines) {
        // Counts accepted terms, not lines read, so rejected lines use up none of the allowance.
        if (out.size() >= kMaxCandidates)
            break;
        const QString line = QString(raw).remove(listPrefix).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(bar);
        if (parts.size() < 2)
            continue;
        const QString source = unquoted(parts[0]);
        const QString target = unquoted(parts[1]);
        // A missing third column is allowed here and gives other, unlike in a bare line.
        const GlossaryKind kind = parts.size() > 2 ? glossaryKindFromName(unquoted(parts[2])) : GlossaryKind::other;
        if (source.isEmpty() || target.isEmpty() || source.size() > 40 || target.size() > 60
            || source.contains(u'\n') || target.contains(u'\n') || isPlaceholder(source) || isPlaceholder(target))
            continue;
        // The model must copy the name as the excerpt writes it: invented or altered names are dropped.
        if (!chunk.contains(source) || seen.contains(source))
            continue;
        // Recorded only once a line has passed every test: a rejected line does not block a later
        // good one for the same source, and among good ones the first wins.
        seen.insert(source);
        // The remaining fields keep their defaults, so a candidate starts with origin ai and
        // unlocked.
        out.append({source, target, kind});
    }
    return out;
}

// Trims the end only; blanks at the start of the translation are kept.
QString bodyText(const QStringList &lines)
{
    QString text = lines.join(u'\n');
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

// Each name returned here is also a key in glossaryKindFromName, so a kind survives the trip to
// text and back. A new kind needs an entry in both.
QString glossaryKindName(GlossaryKind kind)
{
    switch (kind) {
    case GlossaryKind::character: return QStringLiteral("character");
    case GlossaryKind::place: return QStringLiteral("place");
    case GlossaryKind::org: return QStringLiteral("org");
    case GlossaryKind::skill: return QStringLiteral("skill");
    case GlossaryKind::rank: return QStringLiteral("rank");
    case GlossaryKind::item: return QStringLiteral("item");
    case GlossaryKind::other: break;
    }
    return QStringLiteral("other");
}

GlossaryKind glossaryKindFromName(const QString &name)
{
    static const QHash<QString, GlossaryKind> kinds = {
        {"character", GlossaryKind::character}, {"person", GlossaryKind::character}, {"name", GlossaryKind::character},
        {"people", GlossaryKind::character},    {"place", GlossaryKind::place},      {"location", GlossaryKind::place},
        {"city", GlossaryKind::place},          {"realm", GlossaryKind::place},      {"org", GlossaryKind::org},
        {"organization", GlossaryKind::org},    {"organisation", GlossaryKind::org}, {"sect", GlossaryKind::org},
        {"clan", GlossaryKind::org},            {"faction", GlossaryKind::org},      {"skill", GlossaryKind::skill},
        {"technique", GlossaryKind::skill},     {"ability", GlossaryKind::skill},    {"spell", GlossaryKind::skill},
        {"move", GlossaryKind::skill},          {"rank", GlossaryKind::rank},        {"cultivation", GlossaryKind::rank},
        {"level", GlossaryKind::rank},          {"title", GlossaryKind::rank},       {"item", GlossaryKind::item},
        {"artifact", GlossaryKind::item},       {"object", GlossaryKind::item},      {"weapon", GlossaryKind::item},
        {"treasure", GlossaryKind::item},       {"other", GlossaryKind::other},
    };
    return kinds.value(name.trimmed().toLower(), GlossaryKind::other);
}

ChunkGlossarySource &ChunkGlossarySource::instance()
{
    return AppScope::instance().get<ChunkGlossarySource>();
}

std::unique_ptr<ChunkGlossarySource> ChunkGlossarySource::create(AppScope &)
{
    return std::make_unique<ChunkGlossarySource>();
}

// The result is a null pointer, not an empty glossary, so callers must test it before use.
QCoro::Task<std::shared_ptr<ChunkGlossary>> ChunkGlossarySource::open(QString, QString, int)
{
    co_return std::shared_ptr<ChunkGlossary>();
}

QCoro::Task<QList<GlossaryTerm>> ChunkGlossarySource::lookupTerms(QString, QString, QString)
{
    co_return QList<GlossaryTerm>();
}

QCoro::Task<bool> ChunkGlossarySource::enabledFor(QString)
{
    co_return false;
}

// Terms are written in the order given, with no filtering: leaving out ignored ones or cutting a
// long list is up to the caller.
QString glossaryPromptSection(const QList<GlossaryTerm> &terms)
{
    if (terms.isEmpty())
        return QString();
    QStringList lines;
    for (const GlossaryTerm &t : terms)
        lines << collapsedBlanks(t.source) + QStringLiteral(" → ") + collapsedBlanks(t.target) + QStringLiteral(" (")
                + glossaryKindName(t.kind) + QLatin1Char(')');
    return QStringLiteral("GLOSSARY (chosen by the reader — use these translations exactly):\n") + lines.join(u'\n');
}

// The kinds are built from glossaryKindName, so the words offered to the model are ones the parser
// maps back. The marker is requested even when there are no terms, which lets an empty list be
// told apart from a forgotten one.
QString glossaryAppendixInstructions()
{
    QStringList kinds;
    for (GlossaryKind k : {GlossaryKind::character, GlossaryKind::place, GlossaryKind::org, GlossaryKind::skill,
                           GlossaryKind::rank, GlossaryKind::item, GlossaryKind::other})
        kinds << glossaryKindName(k);
    const QString marker = QString::fromLatin1(kTermsMarker);
    return QStringLiteral("After the translation, output a line containing only ") + marker
        + QStringLiteral(", then one line per proper noun or coined term (character, place, organisation, skill, "
                         "rank, item) that appears in this excerpt and is NOT in the GLOSSARY:\nsource | translation "
                         "you used | kind\nKinds: ")
        + kinds.join(QStringLiteral(", ")) + QStringLiteral(". At most ") + QString::number(kMaxCandidates)
        + QStringLiteral(" lines. Copy \"source\" exactly as it is written in the excerpt. No common words. If there "
                         "are none, output ")
        + marker + QStringLiteral(" and nothing after it.");
}

TermsSplit splitTermsAppendix(const QString &reply, bool bareAllowed, const QString &chunk)
{
    const QStringList lines = reply.split(u'\n');
    // Searched from the end, so an earlier marker line stays in the text. A marker on the last
    // line gives no candidates, and one on the first line gives an empty text.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (isMarkerLine(lines.at(i)))
            return {candidatesOf(lines.mid(i + 1), chunk), bodyText(lines.mid(0, i))};
    }
    // Without permission to guess, the reply goes back untouched, trailing blanks included.
    if (!bareAllowed)
        return {{}, reply};
    // Without the marker: a trailing run of bare list lines, once the blank lines at the end are left out.
    qsizetype end = lines.size();
    while (end > 0 && lines.at(end - 1).trimmed().isEmpty())
        --end;
    qsizetype start = end;
    // Walks up until a line fails the pattern. With the lines "Text", "", "A|B|place", "" the end
    // is 3 and the start 2, so the third line is the list and the text is "Text". When no line
    // matches, start equals end and the list is empty.
    while (start > 0 && isBareLine(lines.at(start - 1).trimmed()))
        --start;
    if (start == 0) // the whole reply is such lines: it is the translation
        return {{}, bodyText(lines.mid(0, end))};
    // Lines rejected as candidates still leave the text, because the cut depends on their shape
    // alone.
    return {candidatesOf(lines.mid(start, end - start), chunk), bodyText(lines.mid(0, start))};
}
