/*
 * Asks a language model who speaks the quotes of a chapter and turns its replies into a SpeakerMap
 * that can be merged and stored as JSON. speakerChunks cuts the chapter into paragraph ranges,
 * speakerAttributionPrompt writes the request for one range, and parseSpeakerReply reads the
 * answer against that same range and known cast. merge joins partial maps, while encode and decode
 * carry a map to and from text. The readers at the top serve both decode and parseSpeakerReply,
 * and skip a bad entry instead of rejecting the whole. Slugs from castIdFor tie speakers, cast and
 * known characters together.
 */
#include "features/tts/domain/multi_voice/speaker_map.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// Text of a scalar JSON value, so a number or a boolean where a string is expected still counts.
// Arrays, objects and missing keys give an empty string. A JSON null gives the word "null", which
// is why mood and speaker are tested for null before they get here.
QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are printed as integers because QString::number keeps six significant
        // digits of a double: 1234567 would come out as "1.23457e+06". The limit also keeps the
        // cast to qint64 in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    default: return {};
    }
}

// A whole number of the JSON value's number, none when it is not finite or does not fit.
std::optional<qint64> integerPart(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound lies just under 2^63, about 9.223e18, so the cast below cannot overflow. The
    // fraction is cut towards zero: 3.9 gives 3.
    if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(d));
}

// Reads a quote id in the forms a model may send: 12, "12", "q12" or the whole marker copied from
// the prompt all give 12. Text with other letters, such as "12a", gives none, and so does anything
// above the int range.
std::optional<int> quoteIdOf(const QJsonValue &v)
{
    if (v.isDouble()) {
        const auto n = integerPart(v);
        if (!n || *n < 0 || *n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(*n);
    }
    if (!v.isString())
        return std::nullopt;
    // \W and \d in the ASCII sense: the markers' brackets count as non-word characters.
    static const QRegularExpression re(QStringLiteral("^\\W*q?(\\d+)\\W*$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(v.toString().trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    // A run of digits too long for 64 bits clears ok, so ok has to be tested before n means
    // anything.
    if (!ok || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}

// Reads "cast" of a stored map and "new_cast" of a reply. An entry without a name is dropped.
// Repeated ids are kept here; parseSpeakerReply sorts them out for replies.
QList<AiCastMember> castFrom(const QJsonValue &value)
{
    QList<AiCastMember> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &el : value.toArray()) {
        if (!el.isObject())
            continue;
        const QJsonObject o = el.toObject();
        AiCastMember m;
        m.name = valueText(o.value(u"name")).trimmed();
        if (m.name.isEmpty())
            continue;
        QString id = valueText(o.value(u"id")).trimmed();
        // The two reserved words stand for no character, so an entry using one as its id gets its
        // id from its name, as does an entry without an id.
        if (id.isEmpty() || id == u"narrator" || id == u"unknown")
            id = m.name;
        // A given id goes through castIdFor too, so "Zir Odud" and "zir-odud" both end up as
        // "zir_odud" and can be compared with other slugs.
        m.id = castIdFor(id);
        if (o.value(u"aliases").isArray()) {
            for (const QJsonValue &a : o.value(u"aliases").toArray()) {
                const QString alias = valueText(a).trimmed();
                if (!alias.isEmpty())
                    m.aliases << alias;
            }
        }
        const QString gender = valueText(o.value(u"gender")).toLower();
        // Only the exact letters count, after lower-casing: "F" becomes "f", but "female" becomes
        // "u". An age outside the list below becomes empty, which toJson leaves out.
        m.gender = gender == u"m" || gender == u"f" ? gender : QStringLiteral("u");
        const QString age = valueText(o.value(u"age")).toLower();
        static const QStringList ages = {QStringLiteral("child"), QStringLiteral("young"), QStringLiteral("adult"),
                                         QStringLiteral("elder")};
        m.age = ages.contains(age) ? age : QString();
        out << m;
    }
    return out;
}

QList<SceneCue> scenesFrom(const QJsonValue &value)
{
    QList<SceneCue> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &el : value.toArray()) {
        const QJsonObject o = el.toObject();
        const auto p = integerPart(o.value(u"p"));
        const QString setting = valueText(o.value(u"setting")).toLower();
        // toObject gives an empty object for anything that is not one, so the lookups above do no
        // harm before this test. The int limits must hold before the cast below. Whether p lies in
        // the right paragraph range is left to parseSpeakerReply, as decode has no range to
        // compare with.
        if (!el.isObject() || !p || *p < std::numeric_limits<int>::min() || *p > std::numeric_limits<int>::max()
            || !sceneSettings().contains(setting))
            continue;
        SceneCue cue{int(*p), setting, std::nullopt};
        if (o.contains(u"mood") && !o.value(u"mood").isNull())
            cue.mood = valueText(o.value(u"mood"));
        out << cue;
    }
    return out;
}

// Follows the rules of scenesFrom, with the effect checked against soundEffects. Case is ignored
// but spelling is not: "Door_Slam" passes, "door slam" is dropped.
QList<SoundCue> cuesFrom(const QJsonValue &value)
{
    QList<SoundCue> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &el : value.toArray()) {
        const QJsonObject o = el.toObject();
        const auto p = integerPart(o.value(u"p"));
        const QString sfx = valueText(o.value(u"sfx")).toLower();
        if (!el.isObject() || !p || *p < std::numeric_limits<int>::min() || *p > std::numeric_limits<int>::max()
            || !soundEffects().contains(sfx))
            continue;
        out << SoundCue{int(*p), sfx};
    }
    return out;
}

QString stringArray(const QStringList &items)
{
    QStringList quoted;
    for (const QString &s : items)
        quoted << jsonQuoted(s);
    return u'[' + quoted.join(u',') + u']';
}

} // namespace

// Lets Qt do the escaping by wrapping the text in a one-element array, then cuts off the two
// bracket bytes. The surrounding quotes stay in the result, so callers must not add their own.
QString jsonQuoted(const QString &text)
{
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// The prompt offers these words and parseSpeakerReply checks against them, so a change here
// affects both. Words must be lower case and free of spaces, because the list is split at spaces
// and replies are lower-cased before the check.
const QStringList &speakerEmotions()
{
    static const QStringList list = QStringLiteral(
        "neutral happy excited angry shouting sad whisper scared calm cold mocking tired").split(u' ');
    return list;
}

// Besides feeding the prompt, this list filters scenes in scenesFrom, which decode uses as well:
// taking a word out also drops stored scenes that use it.
const QStringList &sceneSettings()
{
    static const QStringList list = QStringLiteral(
        "none rain storm forest night cave fire tavern city ocean wind battle snow river temple").split(u' ');
    return list;
}

const QStringList &soundEffects()
{
    // Every piece but the last must end in a space. Without it the words on either side of the
    // break would join into one, as in "glass_breakgunshot".
    static const QStringList list = QStringLiteral(
        "door_open door_slam knock footsteps running sword_draw sword_clash punch explosion thunder glass_break "
        "gunshot horse bell magic crowd_gasp crowd_cheer scream heartbeat wind_gust splash fire_crackle arrow roar "
        "whoosh coins paper chime").split(u' ');
    return list;
}

// Empty aliases and an empty age are left out; castFrom reads the missing keys back as empty, so
// nothing is lost.
QString AiCastMember::toJson() const
{
    QString out = QStringLiteral("{\"id\":") + jsonQuoted(id) + QStringLiteral(",\"name\":") + jsonQuoted(name);
    if (!aliases.isEmpty())
        out += QStringLiteral(",\"aliases\":") + stringArray(aliases);
    out += QStringLiteral(",\"gender\":") + jsonQuoted(gender);
    if (!age.isEmpty())
        out += QStringLiteral(",\"age\":") + jsonQuoted(age);
    return out + u'}';
}

QString SceneCue::toJson() const
{
    // The number is filled in before the quoted text is appended, so a "%1" inside that text is
    // never taken for a placeholder.
    QString out = QStringLiteral("{\"p\":%1,\"setting\":").arg(p) + jsonQuoted(setting);
    if (mood)
        out += QStringLiteral(",\"mood\":") + jsonQuoted(*mood);
    return out + u'}';
}

QString SoundCue::toJson() const
{
    return QStringLiteral("{\"p\":%1,\"sfx\":").arg(p) + jsonQuoted(sfx) + u'}';
}

// Writes a line as its quote id with an array of speaker and, when set, emotion:
// "12":["zir_odud","angry"]. The source is not stored; decode marks what it reads as "ai".
QString SpeakerMap::encode() const
{
    QStringList lineParts;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        QStringList values{it->speaker};
        if (it->emotion)
            values << *it->emotion;
        lineParts << jsonQuoted(QString::number(it.key())) + u':' + stringArray(values);
    }
    QStringList castParts, sceneParts, cueParts;
    for (const AiCastMember &m : cast)
        castParts << m.toJson();
    for (const SceneCue &s : scenes)
        sceneParts << s.toJson();
    for (const SoundCue &c : cues)
        cueParts << c.toJson();
    return QStringLiteral("{\"v\":1,\"lines\":{") + lineParts.join(u',') + QStringLiteral("},\"cast\":[")
        + castParts.join(u',') + QStringLiteral("],\"scenes\":[") + sceneParts.join(u',')
        + QStringLiteral("],\"cues\":[") + cueParts.join(u',') + QStringLiteral("]}");
}

// Text that is not a JSON object gives an empty map, so a caller cannot tell broken text from a
// map with nothing in it. Within an object the four parts are read separately, and a missing one
// just stays empty.
SpeakerMap SpeakerMap::decode(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    SpeakerMap out;
    if (o.value(u"lines").isObject()) {
        const QJsonObject lines = o.value(u"lines").toObject();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            bool ok = false;
            const int qid = it.key().toInt(&ok);
            // Skips keys that are not int numbers and empty arrays, which also makes the read of
            // the first element below valid.
            if (!ok || !it.value().isArray() || it.value().toArray().isEmpty())
                continue;
            const QJsonArray values = it.value().toArray();
            LineAttribution line{valueText(values.at(0)), std::nullopt, QStringLiteral("ai")};
            if (values.size() > 1)
                line.emotion = valueText(values.at(1));
            out.lines.insert(qid, line);
        }
    }
    out.cast = castFrom(o.value(u"cast"));
    out.scenes = scenesFrom(o.value(u"scenes"));
    out.cues = cuesFrom(o.value(u"cues"));
    return out;
}

// Returns a new map and changes neither input. For a quote in both maps the later line wins, but
// for a cast id in both the entry of this map stays. Scenes and cues are appended without looking
// for repeats.
SpeakerMap SpeakerMap::merge(const SpeakerMap &later) const
{
    SpeakerMap out = *this;
    for (auto it = later.lines.cbegin(); it != later.lines.cend(); ++it)
        out.lines.insert(it.key(), it.value());
    QSet<QString> ids;
    for (const AiCastMember &m : cast)
        ids.insert(m.id);
    for (const AiCastMember &m : later.cast)
        if (!ids.contains(m.id))
            out.cast << m;
    out.scenes += later.scenes;
    out.cues += later.cues;
    return out;
}

// Keeps the cast members whose id is the speaker of at least one line, in cast order.
QList<AiCastMember> SpeakerMap::speakingCast() const
{
    QSet<QString> speakers;
    for (const LineAttribution &l : lines)
        speakers.insert(l.speaker);
    QList<AiCastMember> out;
    for (const AiCastMember &m : cast)
        if (speakers.contains(m.id))
            out << m;
    return out;
}

// Groups whole paragraphs up to a size limit. Ranges include both ends, and one without quotes is
// left out, so the result can have gaps between ranges.
QList<SpeakerChunk> speakerChunks(const QStringList &paragraphs, const SegmentedChapter &chapter)
{
    QList<SpeakerChunk> out;
    int first = 0;
    qint64 size = 0;
    QList<int> qids;
    // Ends the open range at paragraph e. The start moves on even when the range is dropped for
    // having no quotes, so its paragraphs do not slip into the next one.
    auto close = [&](int e) {
        if (e >= first && !qids.isEmpty())
            out.append(SpeakerChunk{first, e, qids});
        first = e + 1;
        size = 0;
        qids.clear();
    };
    for (int i = 0; i < paragraphs.size(); ++i) {
        const qint64 cost = paragraphs[i].size() + 12;
        // Three paragraphs of 2000 characters cost 2012 each: two make 4024, the third would make
        // 6036, so the range closes after the second. A paragraph is never split; one that exceeds
        // the limit alone gets a range to itself.
        if (size > 0 && size + cost > 6000)
            close(i - 1);
        size += cost;
        if (i < chapter.paragraphs.size())
            for (const DialogueSegment &s : chapter.paragraphs[i])
                if (s.kind == SegmentKind::quote)
                    qids << s.qid;
    }
    // Closes the range still open after the loop. With no paragraphs the end is -1, below the
    // start, and nothing is added.
    close(int(paragraphs.size()) - 1);
    return out;
}

// Builds the request from the known cast, the reply format, the rules and the marked text of one
// chunk. The key names spelled out here are the ones parseSpeakerReply looks up, so both must
// change together.
QString speakerAttributionPrompt(const QList<CastEntry> &known, const SegmentedChapter &chapter,
                                 const SpeakerChunk &chunk, const QStringList &paragraphs, bool cinematic)
{
    const QString sep = QStringLiteral(", ");
    QString out = QStringLiteral(
        "You label who speaks each line of dialogue in a novel chapter, for an audiobook read with a different "
        "voice per character.\n\nEvery paragraph starts with [P<n>]. Every quoted line starts with a marker "
        "\u27E6Q<id>\u27E7.\n\nKnown characters (reuse these ids exactly):\n");
    QStringList entries;
    for (const CastEntry &e : known) {
        QString entry = QStringLiteral("{\"id\":") + jsonQuoted(e.id) + QStringLiteral(",\"name\":") + jsonQuoted(e.name);
        if (!e.aliases.isEmpty())
            entry += QStringLiteral(",\"aliases\":") + stringArray(e.aliases);
        entries << entry + QStringLiteral(",\"gender\":") + jsonQuoted(e.gender) + u'}';
    }
    out += u'[' + entries.join(u',') + u']';
    out += QStringLiteral(
        "\n\nReply with JSON only, no prose, no code fence:\n{\n  \"lines\": [{\"q\": <marker number as a JSON "
        "number, e.g. 12 for \u27E6Q12\u27E7>, \"s\": \"<character id from the known list or new_cast, or "
        "narrator>\", \"e\":\"<one of: ");
    out += speakerEmotions().join(sep);
    out += QStringLiteral(
        ">\"}],\n  \"new_cast\": [{\"id\": \"<lowercase_slug>\", \"name\": \"<name as written>\", \"aliases\": "
        "[\"<other names>\"], \"gender\": \"m|f|u\", \"age\": \"child|young|adult|elder\"}]");
    if (cinematic) {
        out += QStringLiteral(",\n");
        out += QStringLiteral("  \"scenes\": [{\"p\": <paragraph number where the setting starts>, \"setting\": \"<one of: ");
        out += sceneSettings().join(sep);
        out += QStringLiteral(">\", \"mood\": \"<one word>\"}],\n  \"cues\": [{\"p\": <paragraph number>, \"sfx\": \"<one of: ");
        out += soundEffects().join(sep);
        out += QStringLiteral(">\"}]");
    }
    // The id example follows castIdFor, so the model makes the same ids as the device does.
    out += QStringLiteral(
        "\n}\n\nRules:\n- Label every \u27E6Q<id>\u27E7 marker. Use \"narrator\" for quoted text nobody says aloud (a "
        "sign, a letter, a term, inner narration).\n- A character not in the known list goes into \"new_cast\" once; "
        "use its id in \"lines\". Make the id from the name (\"Zir Odud\" \u2192 \"zir_odud\"), never a counter like "
        "\"new_cast_1\".\n- Use the name the text uses most for \"name\"; put titles and nicknames in \"aliases\".\n- "
        "Unnamed passers-by share one entry per kind: all crowd voices are \"crowd\", a man in the crowd is "
        "\"bystander_man\", a woman \"bystander_woman\". Never number them. A minor character who gets a role (\"the "
        "servant\", \"the guard\") is one entry under that role.\n- Never invent ids for markers that are not in the "
        "text.");
    if (cinematic)
        out += QStringLiteral(
            "\n- \"scenes\": only where the setting clearly changes; \"none\" when no sound fits.\n- \"cues\": at most "
            "one per four paragraphs, only for sounds the text describes happening.");
    out += QStringLiteral("\n\nChapter:\n");
    // Paragraphs carry their index in the whole chapter, counted from 0, not their place in the
    // chunk. The model's "p" values can therefore be compared directly with the chunk's bounds.
    for (int p = chunk.firstParagraph; p <= chunk.lastParagraph && p < paragraphs.size(); ++p) {
        const QString &text = paragraphs[p];
        out += QStringLiteral("[P%1] ").arg(p);
        const QList<DialogueSegment> segments = p < chapter.paragraphs.size() ? chapter.paragraphs[p]
                                                                               : QList<DialogueSegment>();
        if (segments.isEmpty())
            out += text;
        // The paragraph is rebuilt from its segments, with the marker right before each quote.
        // Text outside the segments would be missing from the prompt, so they have to cover the
        // paragraph.
        for (const DialogueSegment &s : segments) {
            if (s.kind == SegmentKind::quote)
                out += QStringLiteral("\u27E6Q%1\u27E7").arg(s.qid);
            out += text.mid(s.start, s.end - s.start);
        }
        out += u'\n';
    }
    return out;
}

SpeakerMap parseSpeakerReply(const QString &reply, const SpeakerChunk &chunk, const QList<CastEntry> &known)
{
    // Cutting from the first to the last brace drops a code fence or prose around the JSON. No
    // such pair, or JSON that does not parse, gives an empty map.
    const qsizetype open = reply.indexOf(u'{');
    const qsizetype close = reply.lastIndexOf(u'}');
    if (open < 0 || close < 0 || open >= close)
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject o = doc.object();

    // Ids in use, and for each id the slugs of its names. Both grow as new characters are
    // accepted, so later entries of the same reply are checked against earlier ones too.
    QSet<QString> taken;
    QHash<QString, QSet<QString>> nameSlugs;
    for (const CastEntry &e : known) {
        taken.insert(e.id);
        for (const QString &n : e.names())
            nameSlugs[e.id].insert(castIdFor(n));
    }
    auto slugsOf = [](const QString &name, const QStringList &aliases) {
        QSet<QString> out{castIdFor(name)};
        for (const QString &a : aliases)
            out.insert(castIdFor(a));
        return out;
    };
    SpeakerMap out;
    QHash<QString, QString> redirects;
    for (AiCastMember m : castFrom(o.value(u"new_cast"))) {
        const QSet<QString> own = slugsOf(m.name, m.aliases);
        if (taken.contains(m.id)) {
            // The id is in use and a name matches, so this is the same character again: the
            // existing entry stays and lines with the id go to it.
            if (nameSlugs.value(m.id).intersects(own))
                continue;
            // Same id but no shared name means another character. If "guard" is known as "Guard"
            // and the reply uses it for "Tall Man", the new one becomes "tall_man", or
            // "tall_man_2" if that is taken. The redirect then moves this reply's "guard" lines to
            // the new id.
            const QString base = castIdFor(m.name);
            QString id = base;
            for (int n = 2; taken.contains(id); ++n)
                id = base + u'_' + QString::number(n);
            redirects.insert(m.id, id);
            m.id = id;
        }
        taken.insert(m.id);
        nameSlugs[m.id].unite(own);
        out.cast << m;
    }
    // Finds an id by name for replies that give a name instead of an id. New characters go in
    // last, so they win over a known one with the same name slug. Blank names are skipped because
    // castIdFor turns them all into "character".
    QHash<QString, QString> byName;
    for (const CastEntry &e : known)
        for (const QString &n : e.names())
            if (!n.trimmed().isEmpty())
                byName.insert(castIdFor(n), e.id);
    for (const AiCastMember &m : std::as_const(out.cast))
        for (const QString &n : QStringList{m.name} + m.aliases)
            if (!n.trimmed().isEmpty())
                byName.insert(castIdFor(n), m.id);
    auto speakerOf = [&](const QJsonValue &raw) -> std::optional<QString> {
        if (raw.isUndefined() || raw.isNull())
            return std::nullopt;
        const QString value = valueText(raw).trimmed();
        if (value.isEmpty())
            return std::nullopt;
        if (value.compare(u"narrator", Qt::CaseInsensitive) == 0)
            return QStringLiteral("narrator");
        const QString slug = castIdFor(value);
        // Must come before the tests on taken: a redirected id is also in taken, and the line
        // would otherwise go to the character who had the id first.
        if (const auto r = redirects.constFind(slug); r != redirects.cend())
            return *r;
        if (taken.contains(value))
            return value;
        if (taken.contains(slug))
            return slug;
        if (const auto n = byName.constFind(slug); n != byName.cend())
            return *n;
        // A speaker that matches no id or name gives none, and the line is left out instead of
        // pointing at an id without a cast entry.
        return std::nullopt;
    };
    const QSet<int> chunkQids(chunk.qids.cbegin(), chunk.qids.cend());
    if (o.value(u"lines").isArray()) {
        for (const QJsonValue &el : o.value(u"lines").toArray()) {
            if (!el.isObject())
                continue;
            const QJsonObject line = el.toObject();
            const std::optional<int> qid = quoteIdOf(line.value(u"q"));
            // Quote ids outside this chunk are ignored, so a reply cannot overwrite another
            // chunk's lines when the maps are merged.
            if (!qid || !chunkQids.contains(*qid))
                continue;
            const std::optional<QString> speaker = speakerOf(line.value(u"s"));
            if (!speaker)
                continue;
            const QString emotion = valueText(line.value(u"e")).toLower();
            std::optional<QString> kept;
            // "neutral" is stored as no emotion, and so is a word outside the list; the line
            // itself is kept either way. If a quote is listed twice, the last usable line counts.
            if (emotion != u"neutral" && speakerEmotions().contains(emotion))
                kept = emotion;
            out.lines.insert(*qid, LineAttribution{*speaker, kept, QStringLiteral("ai")});
        }
    }
    // Scenes and cues are read whether or not the prompt asked for them, but only those placed
    // within the chunk, both ends included, are kept.
    for (const SceneCue &s : scenesFrom(o.value(u"scenes")))
        if (s.p >= chunk.firstParagraph && s.p <= chunk.lastParagraph)
            out.scenes << s;
    for (const SoundCue &c : cuesFrom(o.value(u"cues")))
        if (c.p >= chunk.firstParagraph && c.p <= chunk.lastParagraph)
            out.cues << c;
    return out;
}
