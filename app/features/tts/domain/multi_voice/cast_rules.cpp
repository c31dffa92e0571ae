/*
 * Groups castable models into packs that share one file, narrows voice lists, rounds voice
 * factors, picks a quote to preview a voice with, and settles which portrait is shown. Apart from
 * PortraitHold the functions keep no state and work on what is passed in. portraitFileUrl puts
 * each stored name through safePortraitName before building a path. PortraitHold is driven from
 * outside: request and release answer whether the shown portrait changed, and the owner's timer
 * calls release.
 */
#include "features/tts/domain/multi_voice/cast_rules.h"

#include "core/storage/character_portrait_storage.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/domain/voice_filters.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

// The earliest installed model in catalogue order wins. The reference points into the pack and
// must not outlive it.
const CatalogModel &MultiVoicePack::entry() const
{
    for (const CatalogModel &m : models)
        if (installedIds.contains(m.id))
            return m;
    return first();
}

QList<MultiVoicePack> multiVoicePacksFor(const QList<CatalogModel> &models, const QString &language,
                                         const QString &excludedChecksum, const QSet<QString> &installedIds)
{
    const QString primary = ttsPrimarySubtag(language);
    if (primary.isEmpty())
        return {};
    // QHash has no dependable order, so the checksums are also listed as first met; equal packs
    // then keep catalogue order through the stable sort.
    QStringList order;
    QHash<QString, QList<CatalogModel>> groups;
    for (const CatalogModel &m : models) {
        if (!isCastableVoice(m) || !m.speaks(language) || m.checksumSha256 == excludedChecksum)
            continue;
        if (!groups.contains(m.checksumSha256))
            order << m.checksumSha256;
        groups[m.checksumSha256] << m;
    }
    QList<MultiVoicePack> packs;
    for (const QString &checksum : std::as_const(order)) {
        const QList<CatalogModel> &group = groups[checksum];
        // A file with a single model left after the tests above offers no choice of voices and is
        // no pack.
        if (group.size() < 2)
            continue;
        MultiVoicePack pack{group, {}};
        // Only ids of this group are kept, since onDisk() takes a non-empty set to mean that this
        // very pack is installed.
        for (const CatalogModel &m : group)
            if (installedIds.contains(m.id))
                pack.installedIds.insert(m.id);
        packs << pack;
    }
    // Being on disk weighs more than being recommended: installed but not recommended scores 2,
    // recommended but not installed 1, both 3.
    auto score = [&primary](const MultiVoicePack &p) {
        const bool recommended = std::any_of(p.models.cbegin(), p.models.cend(),
                                             [&primary](const CatalogModel &m) { return m.recommendedFor.contains(primary); });
        return (p.onDisk() ? 2 : 0) + (recommended ? 1 : 0);
    };
    std::stable_sort(packs.begin(), packs.end(), [&score](const MultiVoicePack &a, const MultiVoicePack &b) {
        const int sa = score(a), sb = score(b);
        if (sa != sb)
            return sa > sb;
        return a.voiceCount() > b.voiceCount();
    });
    return packs;
}

QString multiVoicePackTitle(const MultiVoicePack &pack)
{
    if (pack.first().engine == TtsModelEngine::kokoro)
        return QStringLiteral("Kokoro");
    if (pack.first().engine == TtsModelEngine::supertonic)
        return QStringLiteral("Supertonic");
    QStringList names;
    for (int i = 0; i < pack.models.size() && i < 3; ++i)
        names << pack.models[i].name;
    return names.join(QStringLiteral(", ")) + (pack.models.size() >= 4 ? QStringLiteral("\u2026") : QString());
}

// The first part is the language and is passed over; the first later part of two units is the
// region. "Name|zh-Hans-CN" splits into zh, Hans, CN and gives "CN"; "Name|en" gives an empty
// string.
QString castVoiceRegion(const QString &voiceId)
{
    const qsizetype bar = voiceId.lastIndexOf(u'|');
    if (bar < 0)
        return {};
    const QStringList parts = voiceId.mid(bar + 1).split(QRegularExpression(QStringLiteral("[-_]")));
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2)
            return parts[i].toUpper();
    return {};
}

QList<CastableVoice> filterVoices(const QList<CastableVoice> &voices, const VoiceFilter &filter,
                                  const std::function<QString(const CastableVoice &)> &genderOf,
                                  const QSet<QString> &keptIds,
                                  const std::function<QString(const CastableVoice &)> &labelOf)
{
    if (filter.isEmpty())
        return voices;
    const QString q = filter.query.trimmed().toLower();
    QList<CastableVoice> out;
    for (const CastableVoice &v : voices) {
        // Tested before the filters, so a kept voice stays at its usual place in the list even
        // when the filter would hide it.
        if (keptIds.contains(v.id)) {
            out << v;
            continue;
        }
        if (filter.gender && genderOf(v) != *filter.gender)
            continue;
        // castVoiceRegion answers in upper case, so the filter's region has to be upper case to
        // match.
        if (filter.region && castVoiceRegion(v.id) != *filter.region)
            continue;
        if (!q.isEmpty() && !labelOf(v).toLower().contains(q) && !v.id.toLower().contains(q))
            continue;
        out << v;
    }
    return out;
}

QString formatVoiceMultiplier(double value)
{
    return QString::number(value, 'f', 2) + QChar(0x00D7);
}

double roundVoiceFactor(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// 1.02 becomes 1.0, while 1.034 lies outside the band and becomes 1.03.
double snapVoiceFactor(double value)
{
    return std::abs(value - 1.0) < 0.025 ? 1.0 : roundVoiceFactor(value);
}

std::optional<QString> sampleLineFor(const ChapterVoicePlan &plan, const QStringList &paragraphs,
                                     const QString &characterId)
{
    std::optional<QString> best, fallback;
    // The comparison is strict, so of two lines equally far from 90, say 80 and 100 characters,
    // the earlier one stays.
    auto closer = [](const std::optional<QString> &current, const QString &text) {
        return !current || std::abs(int(text.size()) - 90) < std::abs(int(current->size()) - 90);
    };
    const qsizetype count = std::min(plan.paragraphs.size(), paragraphs.size());
    for (qsizetype p = 0; p < count; ++p) {
        const QString &text = paragraphs[p];
        for (const VoicedSegment &s : plan.paragraphs[p]) {
            // Offsets that do not fit this text are skipped, so a plan that disagrees with the
            // paragraphs yields no wrongly cut line.
            if (s.kind != SegmentKind::quote || s.end > text.size() || s.start < 0 || s.start > s.end)
                continue;
            const QString line = text.mid(s.start, s.end - s.start).trimmed();
            if (line.size() < 12 || line.size() > 240)
                continue;
            if (s.speakerId == characterId) {
                if (closer(best, line))
                    best = line;
            } else if (s.speakerId != u"narrator" && closer(fallback, line)) {
                fallback = line;
            }
        }
    }
    // Any fitting line of the character beats a better sized one of somebody else.
    return best ? best : fallback;
}

std::optional<QString> safePortraitName(const std::optional<QString> &stored)
{
    // Both separators are refused on every platform, and so is a null character, which would end
    // the name early in C path calls.
    if (!stored || stored->isEmpty() || *stored == u"." || *stored == u".." || stored->contains(u'/')
        || stored->contains(u'\\') || stored->contains(QChar(0)))
        return std::nullopt;
    return stored;
}

QUrl portraitFileUrl(const std::optional<QString> &stored)
{
    const std::optional<QString> name = safePortraitName(stored);
    if (!name || !CharacterPortraitStorage::hasRoot())
        return {};
    return QUrl::fromLocalFile(CharacterPortraitStorage::pathFor(*name));
}

std::optional<QString> portraitTarget(const std::optional<QString> &shown, bool inDialogue,
                                      const std::optional<QString> &speakerPortrait,
                                      const std::optional<QString> &speakerId)
{
    if (!speakerId)
        return std::nullopt;
    if (*speakerId != u"narrator")
        return speakerPortrait;
    // Narration between two quotes of one paragraph keeps the portrait, so the cover does not
    // blink at each "he said".
    return inDialogue ? shown : std::nullopt;
}

bool PortraitHold::request(const std::optional<QString> &portrait)
{
    // Asking for what is already shown also drops a waiting change: with A shown and B waiting, a
    // request for A leaves A in place and the running hold untouched.
    if (portrait == m_shown) {
        m_hasPending = false;
        return false;
    }
    if (!m_holding) {
        m_shown = portrait;
        m_holding = true;
        return true;
    }
    // An empty portrait is a valid request, so a separate flag tells whether something waits.
    m_pending = portrait;
    m_hasPending = true;
    return false;
}

bool PortraitHold::release()
{
    // The hold has to end first: request then shows the waiting portrait at once and starts a new
    // hold, where otherwise it would only queue it again.
    m_holding = false;
    if (!m_hasPending)
        return false;
    m_hasPending = false;
    return request(m_pending);
}
