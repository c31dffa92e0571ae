#include "features/ai/domain/chunk_glossary.h"

#include "core/state/app_scope.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

constexpr int kMaxCandidates = 15;

QString collapsedBlanks(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

bool isMarkerLine(const QString &line)
{
    static const QRegularExpression marker(QStringLiteral("^[\\s*_`#>\\-]*<{2,3}\\s*TERMS\\s*>{2,3}[\\s*_`#>\\-]*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return marker.match(line).hasMatch();
}

std::optional<GlossaryKind> kindOf(const QString &name)
{
    static const QHash<QString, GlossaryKind> kinds = {
        {QStringLiteral("character"), GlossaryKind::character}, {QStringLiteral("person"), GlossaryKind::character},
        {QStringLiteral("place"), GlossaryKind::place},         {QStringLiteral("location"), GlossaryKind::place},
        {QStringLiteral("org"), GlossaryKind::org},             {QStringLiteral("organization"), GlossaryKind::org},
        {QStringLiteral("organisation"), GlossaryKind::org},    {QStringLiteral("sect"), GlossaryKind::org},
        {QStringLiteral("skill"), GlossaryKind::skill},         {QStringLiteral("technique"), GlossaryKind::skill},
        {QStringLiteral("rank"), GlossaryKind::rank},           {QStringLiteral("title"), GlossaryKind::rank},
        {QStringLiteral("item"), GlossaryKind::item},           {QStringLiteral("artifact"), GlossaryKind::item},
        {QStringLiteral("other"), GlossaryKind::other},
    };
    const auto it = kinds.constFind(name.trimmed().toLower());
    if (it == kinds.cend())
        return std::nullopt;
    return *it;
}

QStringList fieldsOf(const QString &line)
{
    static const QRegularExpression bar(QStringLiteral("[|\\x{FF5C}]"));
    QStringList fields = line.split(bar);
    for (QString &f : fields)
        f = f.trimmed();
    return fields;
}

// A bare list line: source|target|kind with a known kind and short fields.
bool isBareLine(const QString &line)
{
    const QStringList f = fieldsOf(line);
    return f.size() == 3 && !f[0].isEmpty() && f[0].size() <= 40 && !f[1].isEmpty() && f[1].size() <= 60
        && kindOf(f[2]).has_value();
}

QList<GlossaryCandidate> candidatesOf(const QStringList &lines, const QString &chunk)
{
    QList<GlossaryCandidate> out;
    QSet<QString> seen;
    for (const QString &line : lines) {
        if (out.size() >= kMaxCandidates)
            break;
        const QStringList f = fieldsOf(line);
        if (f.size() < 2)
            continue;
        const QString &source = f[0];
        const QString &target = f[1];
        if (source.isEmpty() || target.isEmpty() || source.size() > 40 || target.size() > 60)
            continue;
        // The template line of the instructions is no term.
        if (source.compare(QLatin1String("source"), Qt::CaseInsensitive) == 0
            || target.startsWith(QLatin1String("translation you used"), Qt::CaseInsensitive))
            continue;
        if (!chunk.contains(source) || seen.contains(source))
            continue;
        seen.insert(source);
        out.append({source, target, f.size() > 2 ? kindOf(f[2]).value_or(GlossaryKind::other) : GlossaryKind::other});
    }
    return out;
}

} // namespace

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

ChunkGlossarySource &ChunkGlossarySource::instance()
{
    return AppScope::instance().get<ChunkGlossarySource>();
}

std::unique_ptr<ChunkGlossarySource> ChunkGlossarySource::create(AppScope &)
{
    return std::make_unique<ChunkGlossarySource>();
}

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
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!isMarkerLine(lines.at(i)))
            continue;
        QStringList before = lines.mid(0, i);
        QString text = before.join(u'\n');
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        return {candidatesOf(lines.mid(i + 1), chunk), text};
    }
    if (!bareAllowed)
        return {{}, reply};
    // A trailing run of bare list lines (blank lines inside the run are allowed).
    qsizetype start = lines.size();
    bool any = false;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() && !any)
            continue;
        if (line.isEmpty() || !isBareLine(line))
            break;
        any = true;
        start = i;
    }
    if (!any)
        return {{}, reply};
    QString text = lines.mid(0, start).join(u'\n');
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (text.trimmed().isEmpty())
        return {{}, reply}; // the whole reply is such lines: it is the translation
    return {candidatesOf(lines.mid(start), chunk), text};
}
