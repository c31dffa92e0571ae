/*
 * Builds the list of voices that characters can speak with, from the system's voices or from an
 * installed model, and deals those voices out to cast slots. A pool's voices and narrator id are
 * what autoCast takes; its choices can then go to unknownSpeakerVoice, which finds a voice for
 * lines without a known speaker. Genders are reduced to "f", "m" or "u" before they are compared,
 * and "u" fits either. Ties are broken by list order, so the order in which a pool is built
 * affects who gets which voice. The functions keep no state between calls.
 */
#include "features/tts/domain/multi_voice/auto_cast.h"

#include "features/tts/domain/tts_language.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// Pitch factors for successive slots on one voice, the unaltered 1.0 first. autoCast wraps its
// index with a literal 5, which must match the number of entries.
constexpr double kPitchSteps[] = {1.0, 0.9, 1.1, 0.84, 1.16};

bool mismatched(const QString &slotGender, const QString &voiceGender)
{
    return slotGender != u"u" && voiceGender != u"u" && slotGender != voiceGender;
}

QString localeTag(const QString &locale)
{
    // Works on a copy because replace edits in place; "en_US" becomes "en-US".
    return QString(locale).replace(u'_', u'-').trimmed();
}

int qualityRank(const QString &quality)
{
    if (quality == u"premium")
        return 2;
    if (quality == u"enhanced")
        return 1;
    return 0;
}

// American and British ids share the family "en", so either kind can be cast beside the other; any
// other first letter is a family of its own. A missing or empty id has no family, which
// kokoroCastableVoices takes as no filter.
std::optional<QString> kokoroFamily(const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    const QChar first = id->at(0);
    if (first == u'a' || first == u'b')
        return QStringLiteral("en");
    return QString(first);
}

} // namespace

// The pointer refers into this pool's list, so it must not be kept after the list changes or the
// pool is gone.
const CastableVoice *VoicePool::find(const QString &id) const
{
    for (const CastableVoice &v : voices)
        if (v.id == id)
            return &v;
    return nullptr;
}

// Also true for an empty pool. Without a narrator id, a single voice is enough to make it false.
bool VoicePool::narratorOnly() const
{
    return std::none_of(voices.cbegin(), voices.cend(),
                        [this](const CastableVoice &v) { return !narratorId || v.id != *narratorId; });
}

QString CastChoice::toString() const
{
    return QStringLiteral("CastChoice(") + voiceId + QStringLiteral(", ") + QString::number(pitch)
        + (changed ? QStringLiteral(", changed") : QString()) + u')';
}

// Works in two passes: slots whose present voice can stay are settled first, then the rest are
// dealt the least used voices. The first pass must finish before the second starts, because its
// usage counts steer the dealing. With no voices the result is empty; otherwise each slot gets a
// choice.
QHash<QString, CastChoice> autoCast(const QList<CastSlot> &castSlots, const std::optional<QString> &narratorId,
                                    const QList<CastableVoice> &voices)
{
    QHash<QString, CastChoice> out;
    if (voices.isEmpty())
        return out;
    QHash<QString, const CastableVoice *> byId;
    QList<const CastableVoice *> pool;
    // The narrator's voice stays in byId, so a slot already on it can keep it, but is left out of
    // the pool for new assignments.
    for (const CastableVoice &v : voices) {
        byId.insert(v.id, &v);
        if (!narratorId || v.id != *narratorId)
            pool << &v;
    }
    QHash<QString, int> usage;
    QList<CastSlot> rest;
    for (const CastSlot &slot : castSlots) {
        const CastableVoice *current = slot.voiceId ? byId.value(*slot.voiceId) : nullptr;
        if (current) {
            const bool anyCompatible = std::any_of(pool.cbegin(), pool.cend(), [&slot](const CastableVoice *v) {
                return !mismatched(slot.gender, v->gender);
            });
            // A voice of the wrong gender is still kept when the slot is locked or when no voice
            // in the pool would fit better. An "f" slot on an "m" voice therefore moves only if
            // the pool holds an "f" or "u" voice.
            if (slot.locked || !mismatched(slot.gender, current->gender) || !anyCompatible) {
                out.insert(slot.id, CastChoice{current->id, slot.pitch, false});
                usage[current->id] += 1;
                continue;
            }
        }
        // Slots without a voice, and slots whose voice is no longer listed, end up here too,
        // locked ones included.
        rest << slot;
    }
    // Slots with the most lines choose first, while unused voices and the unaltered pitch are
    // still to be had. The stable sort keeps the given order among equals.
    std::stable_sort(rest.begin(), rest.end(), [](const CastSlot &a, const CastSlot &b) { return a.lines > b.lines; });
    for (const CastSlot &slot : std::as_const(rest)) {
        QList<const CastableVoice *> candidates = pool;
        // The pool is empty here only when the narrator's is the sole voice, so all remaining
        // slots share it and differ by pitch.
        if (candidates.isEmpty()) {
            const CastableVoice *narrator = narratorId ? byId.value(*narratorId) : nullptr;
            if (!narrator)
                continue;
            candidates << narrator;
        }
        QList<const CastableVoice *> preferred;
        for (const CastableVoice *v : std::as_const(candidates))
            if (!mismatched(slot.gender, v->gender))
                preferred << v;
        // Gender is a preference: when no candidate fits, the slot takes one of the others rather
        // than going without.
        if (preferred.isEmpty())
            preferred = candidates;
        const CastableVoice *chosen = nullptr;
        for (const CastableVoice *v : std::as_const(preferred)) {
            if (!chosen) {
                chosen = v;
                continue;
            }
            // Lowest usage comes first. On equal usage a voice of the slot's own gender beats a
            // "u" voice; otherwise the earlier one stays. For an "f" slot, an unused "u" voice
            // still beats an "f" voice used once.
            const int u = usage.value(v->id);
            const int best = usage.value(chosen->id);
            if (u < best)
                chosen = v;
            else if (u == best && slot.gender != u"u" && v->gender == slot.gender && chosen->gender != slot.gender)
                chosen = v;
        }
        const bool onNarrator = narratorId && chosen->id == *narratorId;
        // The count is read before this slot is added to it. The first slot on a voice gets 1.0,
        // the second 0.9, and the sixth is back at 1.0. On the narrator's voice the steps shift by
        // one, so the first character there starts at 0.9. A locked slot keeps its own pitch even
        // when its voice had to be replaced.
        const double pitch = slot.locked ? slot.pitch : kPitchSteps[(usage.value(chosen->id) + (onNarrator ? 1 : 0)) % 5];
        usage[chosen->id] += 1;
        const bool changed = !(slot.voiceId && *slot.voiceId == chosen->id && slot.pitch == pitch);
        out.insert(slot.id, CastChoice{chosen->id, pitch, changed});
    }
    return out;
}

// Picks the voice that the fewest choices use, leaving out the narrator's; the earlier voice wins
// a tie. With counts of 2, 0 and 0 the second voice is returned. Nothing is returned when the list
// holds no voice besides the narrator's.
std::optional<CastableVoice> unknownSpeakerVoice(const QHash<QString, CastChoice> &choices,
                                                 const std::optional<QString> &narratorId,
                                                 const QList<CastableVoice> &voices)
{
    QHash<QString, int> counts;
    for (const CastChoice &c : choices)
        counts[c.voiceId] += 1;
    std::optional<CastableVoice> best;
    int bestCount = 0;
    for (const CastableVoice &v : voices) {
        if (narratorId && v.id == *narratorId)
            continue;
        const int n = counts.value(v.id);
        if (!best || n < bestCount) {
            best = v;
            bestCount = n;
        }
    }
    return best;
}

// Matches on the first letter, so "Female" and "F" both give "f"; "woman" needs its own test
// because of its initial. Missing or unrecognised values give "u".
QString normaliseGender(const std::optional<QString> &gender)
{
    const QString g = gender.value_or(QString()).toLower();
    if (g.startsWith(u'f') || g == u"woman")
        return QStringLiteral("f");
    if (g.startsWith(u'm') || g == u"man")
        return QStringLiteral("m");
    return QStringLiteral("u");
}

// Asks the tags first, then the voice's own gender field, then its name. The first source that has
// a value decides, even if that value comes out as "u". The tag key is the name and the unaltered
// locale joined by "|", the same form systemVoicePool uses for ids.
QString systemVoiceGender(const QVariantMap &voice, const QHash<QString, QString> &tags)
{
    const QString key = voice.value(QStringLiteral("name")).toString() + u'|' + voice.value(QStringLiteral("locale")).toString();
    if (const auto tag = tags.constFind(key); tag != tags.cend())
        return normaliseGender(*tag);
    const QString own = voice.value(QStringLiteral("gender")).toString().trimmed();
    if (!own.isEmpty())
        return normaliseGender(own);
    const QString name = voice.value(QStringLiteral("name")).toString().toLower();
    // Must come before the test for "male", which "female" also contains.
    if (name.contains(u"female"))
        return QStringLiteral("f");
    if (name.contains(u"male"))
        return QStringLiteral("m");
    return QStringLiteral("u");
}

// The position in voiceIds becomes the speaker index, so the list must be passed whole and in the
// model's speaker order. Skipped ids still use up their position: for "af_x", "ef_y", "bm_z" with
// own voice "af_x", the result holds indexes 0 and 2.
QList<CastableVoice> kokoroCastableVoices(const QStringList &voiceIds, const std::optional<QString> &ownVoiceId)
{
    const std::optional<QString> family = kokoroFamily(ownVoiceId);
    QList<CastableVoice> out;
    for (int i = 0; i < voiceIds.size(); ++i) {
        const QString &id = voiceIds[i];
        // The gender is read from the second character, so shorter ids cannot be used.
        if (id.size() < 2)
            continue;
        if (family && kokoroFamily(id) != family)
            continue;
        const QChar g = id[1];
        CastableVoice v;
        v.id = id;
        v.name = id;
        v.gender = g == u'f' ? QStringLiteral("f") : g == u'm' ? QStringLiteral("m") : QStringLiteral("u");
        v.override.speakerIndex = i;
        out << v;
    }
    return out;
}

// Accepts a bare name or a "name|locale" key. "bf_anna" becomes "Anna · UK", and
// "en-gb-x-rjs-local|en-GB" becomes "en-GB · RJS". Names that fit neither pattern come back
// trimmed but otherwise as they are.
QString castVoiceDisplayName(const QString &key)
{
    const QString name = key.section(u'|', 0, 0).trimmed();
    static const QRegularExpression kokoro(QStringLiteral("^([a-z])([fm])_([a-z]+)$"));
    static const QRegularExpression system(QStringLiteral("^([a-z]{2,3})-([a-z]{2})-x-([a-z0-9]{3,4})-(?:local|network)$"));
    if (const auto m = kokoro.match(name); m.hasMatch()) {
        QString shown = m.captured(3);
        shown[0] = shown[0].toUpper();
        if (m.captured(1) == u"a")
            shown += QStringLiteral(" \u00B7 US");
        else if (m.captured(1) == u"b")
            shown += QStringLiteral(" \u00B7 UK");
        return shown;
    }
    if (const auto m = system.match(name); m.hasMatch())
        return m.captured(1) + u'-' + m.captured(2).toUpper() + QStringLiteral(" \u00B7 ") + m.captured(3).toUpper();
    return name;
}

// Scales the voice's own rate and pitch, so differences set by casting survive: rate 1.2 and pitch
// 0.9 become 1.272 and 0.936 for "angry". Pass the voice without an emotion applied, since
// repeated calls multiply up. Emotions must match exactly, in lower case; others leave the voice
// unchanged.
TtsVoiceOverride withEmotion(const TtsVoiceOverride &voice, const std::optional<QString> &emotion)
{
    double rate = 1.0;
    double pitch = 1.0;
    const QString e = emotion.value_or(QString());
    if (e == u"angry" || e == u"shouting") {
        rate = 1.06; pitch = 1.04;
    } else if (e == u"excited" || e == u"happy") {
        rate = 1.05; pitch = 1.03;
    } else if (e == u"scared") {
        rate = 1.07; pitch = 1.05;
    } else if (e == u"sad" || e == u"tired") {
        rate = 0.93; pitch = 0.97;
    } else if (e == u"whisper") {
        rate = 0.94; pitch = 0.98;
    } else if (e == u"calm" || e == u"cold") {
        rate = 0.97; pitch = 0.99;
    } else if (e == u"mocking") {
        pitch = 1.02;
    }
    if (rate == 1.0 && pitch == 1.0)
        return voice;
    TtsVoiceOverride out = voice;
    out.rate = voice.rate * rate;
    out.pitch = voice.pitch * pitch;
    return out;
}

VoicePool systemVoicePool(const QList<QVariantMap> &voices, const QString &language,
                          const QHash<QString, QString> &tags, const std::optional<QString> &currentVoice)
{
    // Compared with the whole name, which is why "Pipe Organ" is listed besides "Organ".
    static const QSet<QString> novelty = {
        QStringLiteral("Albert"), QStringLiteral("Bad News"), QStringLiteral("Bahh"), QStringLiteral("Bells"),
        QStringLiteral("Boing"), QStringLiteral("Bubbles"), QStringLiteral("Cellos"), QStringLiteral("Good News"),
        QStringLiteral("Jester"), QStringLiteral("Organ"), QStringLiteral("Superstar"), QStringLiteral("Trinoids"),
        QStringLiteral("Whisper"), QStringLiteral("Wobble"), QStringLiteral("Zarvox"), QStringLiteral("Deranged"),
        QStringLiteral("Hysterical"), QStringLiteral("Pipe Organ"),
    };
    const QString primary = ttsPrimarySubtag(language);
    QList<QVariantMap> ofLanguage;
    // Region is ignored: voices match on the primary subtag alone, once underscores in the locale
    // have become hyphens.
    for (const QVariantMap &v : voices)
        if (ttsPrimarySubtag(localeTag(v.value(QStringLiteral("locale")).toString())) == primary)
            ofLanguage << v;
    QList<QVariantMap> kept;
    for (const QVariantMap &v : std::as_const(ofLanguage))
        if (!v.value(QStringLiteral("name")).toString().contains(u"-network"))
            kept << v;
    // With fewer than two voices left, there would be too little to cast from, so the network
    // voices are let back in.
    if (kept.size() < 2)
        kept = ofLanguage;
    // Runs after the fallback above, which would otherwise bring these voices back. The pool can
    // end up empty.
    kept.removeIf([](const QVariantMap &v) { return novelty.contains(v.value(QStringLiteral("name")).toString()); });
    // Best quality first, then by name. This gives a repeatable order whatever order the system
    // lists its voices in, and autoCast favours earlier voices on ties.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int ra = qualityRank(a.value(QStringLiteral("quality")).toString());
        const int rb = qualityRank(b.value(QStringLiteral("quality")).toString());
        if (ra != rb)
            return ra > rb;
        return a.value(QStringLiteral("name")).toString() < b.value(QStringLiteral("name")).toString();
    });
    VoicePool pool;
    for (const QVariantMap &v : std::as_const(kept)) {
        CastableVoice c;
        c.name = v.value(QStringLiteral("name")).toString();
        c.id = c.name + u'|' + v.value(QStringLiteral("locale")).toString();
        c.gender = systemVoiceGender(v, tags);
        c.override.deviceVoice = c.id;
        pool.voices << c;
    }
    // Set even when that voice was filtered out above, so find may return null for the narrator.
    // It must have the "name|locale" form to match an id in the pool.
    if (currentVoice && !currentVoice->isEmpty())
        pool.narratorId = currentVoice;
    return pool;
}

// Collects the speakers of one installed model, by one of two routes: the given Kokoro order, or
// the catalogue entries that share the model's checksum. A Matcha model without that order gets
// neither, leaving the narrator alone in the pool, so autoCast can vary pitch only.
VoicePool offlineVoicePool(const InstalledModel &model, const std::optional<QStringList> &kokoroOrder,
                           const QList<CatalogModel> &catalogue,
                           const std::function<std::optional<int>(const QString &voiceId)> &speakerIndexFor)
{
    const QString narrator = model.voiceId && !model.voiceId->isEmpty() ? *model.voiceId : model.id;
    QList<CastableVoice> voices;
    if (kokoroOrder) {
        voices = kokoroCastableVoices(*kokoroOrder, model.voiceId);
    } else if (model.engine != TtsModelEngine::matcha) {
        QSet<QString> seen;
        const QString ownLanguage = ttsPrimarySubtag(model.language);
        for (const CatalogModel &m : catalogue) {
            // An equal checksum means the entry describes the same model file, just under another
            // voice.
            if (!m.voiceId || m.checksumSha256 != model.checksumSha256 || seen.contains(*m.voiceId))
                continue;
            // Supertonic voices are taken whatever language their entry gives; for other engines
            // the entry must match the model's language.
            if (model.engine != TtsModelEngine::supertonic && ttsPrimarySubtag(m.language) != ownLanguage)
                continue;
            const std::optional<int> index = speakerIndexFor ? speakerIndexFor(*m.voiceId) : std::nullopt;
            // Without a speaker index the voice cannot be selected. The id is marked as seen only
            // after this check, so a later entry with the same id still gets its chance.
            if (!index)
                continue;
            seen.insert(*m.voiceId);
            CastableVoice c;
            c.id = *m.voiceId;
            c.gender = normaliseGender(m.gender);
            c.override.speakerIndex = *index;
            c.name = m.name;
            voices << c;
        }
    }
    // Guarantees that the narrator can be found in the pool, even when the steps above produced no
    // voice with that id. The added entry carries no speaker index of its own.
    if (std::none_of(voices.cbegin(), voices.cend(), [&narrator](const CastableVoice &v) { return v.id == narrator; })) {
        CastableVoice own;
        own.id = narrator;
        own.name = model.name;
        voices << own;
    }
    return VoicePool{voices, narrator, true};
}
