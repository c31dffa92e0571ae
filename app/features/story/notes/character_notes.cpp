/*
 * Turns names as selected or typed into one cleaned form and a lower-cased key, and compares notes
 * by that key. Lookup, alias parsing and the selection test all go through cleanCharacterName(),
 * so a change to its rules also changes which stored keys still match. The alias list is kept as a
 * JSON array of strings.
 */
#include "features/story/notes/character_notes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QRegularExpression &whiteRuns()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &edgePunctuation()
{
    static const QRegularExpression re(QStringLiteral("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &possessive()
{
    static const QRegularExpression re(QStringLiteral("(?<=\\p{L})['\u2019]s$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &aliasSeparators()
{
    static const QRegularExpression re(QStringLiteral("[,\u060C\u3001\uFF0C;]"));
    return re;
}

QString stripEdges(QString text)
{
    return text.replace(edgePunctuation(), QString());
}

} // namespace

QString CharacterNote::key() const
{
    return characterNameKey(name);
}

bool CharacterNote::matches(const QString &text) const
{
    // Text of punctuation alone has an empty key; without the test below it would match an alias
    // that also cleans to nothing.
    const QString k = characterNameKey(text);
    if (k.isEmpty())
        return false;
    if (k == characterNameKey(name))
        return true;
    for (const QString &alias : aliases) {
        if (characterNameKey(alias) == k)
            return true;
    }
    return false;
}

QString cleanCharacterName(const QString &text)
{
    QString s = text;
    s.replace(whiteRuns(), QStringLiteral(" "));
    // The edges go first because the possessive must end the text: "Mara’s." becomes "Mara’s",
    // then "Mara".
    s = stripEdges(s.trimmed());
    const QRegularExpressionMatch m = possessive().match(s);
    if (m.hasMatch())
        s.remove(m.capturedStart(), m.capturedLength());
    return stripEdges(s);
}

QString characterNameKey(const QString &text)
{
    return cleanCharacterName(text).toLower();
}

std::optional<CharacterNote> findCharacterNote(const QList<CharacterNote> &notes, const QString &text)
{
    const QString k = characterNameKey(text);
    if (k.isEmpty())
        return std::nullopt;
    // List order decides: an earlier note with the alias "Mara" is returned before a later note
    // named "Mara".
    for (const CharacterNote &n : notes) {
        if (n.key() == k)
            return n;
        for (const QString &alias : n.aliases) {
            if (characterNameKey(alias) == k)
                return n;
        }
    }
    return std::nullopt;
}

QStringList parseCharacterAliases(const QString &text, const QString &name)
{
    // Name "Mara" with "mara; Red Fox, red fox" gives only "Red Fox": the first piece equals the
    // seeded key and the last repeats one.
    QSet<QString> seen{characterNameKey(name)};
    QStringList result;
    for (const QString &piece : text.split(aliasSeparators())) {
        const QString c = cleanCharacterName(piece);
        const QString lower = c.toLower();
        if (c.isEmpty() || seen.contains(lower))
            continue;
        seen.insert(lower);
        result.append(c);
    }
    return result;
}

bool isCharacterNoteCandidate(const QString &selected)
{
    // Tested on the raw text, since cleaning turns a line break into a space.
    if (selected.contains(QLatin1Char('\n')))
        return false;
    const QString c = cleanCharacterName(selected);
    if (c.isEmpty())
        return false;
    // toUcs4() counts a surrogate pair as one; splitting on a single space counts words because
    // cleaning has collapsed the runs.
    return c.toUcs4().size() <= 40 && c.split(QLatin1Char(' ')).size() <= 6;
}

QStringList decodeNameList(const QString &json)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // Text that does not parse gives a null document, which is no array either.
    if (!doc.isArray())
        return out;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString())
            out.append(v.toString());
    }
    return out;
}

QString encodeNameList(const QStringList &names)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}
