/*
 * Arranges catalogue voices for display and picks among them: families and their sections, the
 * recommended voice, the first tab, language lists, labels, sizes and device classes. The
 * functions are free and keep no changing state; the only statics are constant tables.
 * voiceFamilyOf is the common base, as voiceSectionsFor filters by it and initialVoiceTab returns
 * its value as the tab number. Sorting is stable throughout, so voices that tie stay in the order
 * of the list passed in.
 */
#include "features/tts/domain/voice_filters.h"
#include "l10n/l10n_format.h"

#include "features/tts/domain/tts_language.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <set>

QString ttsLanguageDisplayName(const QString &raw)
{
    // Filled once, on the first call, and read-only afterwards. The names are UTF-8 literals,
    // hence fromUtf8 on each row.
    static const QHash<QString, QString> names = [] {
        const char *table[][2] = {
            {"af", "Afrikaans"}, {"am", "አማርኛ"}, {"ar", "العربية"}, {"az", "Azərbaycan"}, {"be", "Беларуская"},
            {"bg", "Български"}, {"bn", "বাংলা"}, {"bs", "Bosanski"}, {"ca", "Català"}, {"cs", "Čeština"},
            {"cy", "Cymraeg"}, {"da", "Dansk"}, {"de", "Deutsch"}, {"el", "Ελληνικά"}, {"en", "English"},
            {"eo", "Esperanto"}, {"es", "Español"}, {"et", "Eesti"}, {"eu", "Euskara"}, {"fa", "فارسی"},
            {"fi", "Suomi"}, {"fil", "Filipino"}, {"fr", "Français"}, {"ga", "Gaeilge"}, {"gl", "Galego"},
            {"gu", "ગુજરાતી"}, {"he", "עברית"}, {"hi", "हिन्दी"}, {"hr", "Hrvatski"}, {"hu", "Magyar"},
            {"hy", "Հայերեն"}, {"id", "Bahasa Indonesia"}, {"is", "Íslenska"}, {"it", "Italiano"}, {"iw", "עברית"},
            {"ja", "日本語"}, {"jv", "Basa Jawa"}, {"ka", "ქართული"}, {"kk", "Қазақша"}, {"km", "ភាសាខ្មែរ"},
            {"kn", "ಕನ್ನಡ"}, {"ko", "한국어"}, {"lt", "Lietuvių"}, {"lv", "Latviešu"}, {"mk", "Македонски"},
            {"ml", "മലയാളം"}, {"mn", "Монгол"}, {"mr", "मराठी"}, {"ms", "Bahasa Melayu"}, {"my", "မြန်မာ"},
            {"nb", "Norsk bokmål"}, {"ne", "नेपाली"}, {"nl", "Nederlands"}, {"no", "Norsk"}, {"pa", "ਪੰਜਾਬੀ"},
            {"pl", "Polski"}, {"pt", "Português"}, {"ro", "Română"}, {"ru", "Русский"}, {"si", "සිංහල"},
            {"sk", "Slovenčina"}, {"sl", "Slovenščina"}, {"sq", "Shqip"}, {"sr", "Српски"}, {"su", "Basa Sunda"},
            {"sv", "Svenska"}, {"sw", "Kiswahili"}, {"ta", "தமிழ்"}, {"te", "తెలుగు"}, {"th", "ไทย"},
            {"tr", "Türkçe"}, {"uk", "Українська"}, {"ur", "اردو"}, {"uz", "Oʻzbek"}, {"vi", "Tiếng Việt"},
            {"yue", "粵語"}, {"zh", "中文"}, {"zu", "isiZulu"}};
        QHash<QString, QString> out;
        for (const auto &row : table)
            out.insert(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
        return out;
    }();
    const QString code = raw.trimmed().toLower();
    // An unlisted code is shown in capitals. The tag is not cut at its region, so "en-US" comes
    // out as "EN-US"; pass the bare language to get "English".
    return names.value(code, code.toUpper());
}

QString ttsFlagEmoji(const QString &language, const QString &region)
{
    // A language code is no country code: "af" would be Afghanistan's flag, "ca" Canada's. Only the languages
    // named here have a usual country; any other shows a flag only with a region of its own.
    static const QHash<QString, QString> defaultCountry{
        {"ar", "SA"}, {"bn", "BD"}, {"cs", "CZ"}, {"da", "DK"}, {"el", "GR"}, {"en", "US"}, {"fa", "IR"},
        {"he", "IL"}, {"hi", "IN"}, {"iw", "IL"}, {"ja", "JP"}, {"ko", "KR"}, {"ms", "MY"}, {"nb", "NO"},
        {"sv", "SE"}, {"uk", "UA"}, {"vi", "VN"}, {"yue", "HK"}, {"zh", "CN"},
        // The languages whose code is also their country's.
        {"az", "AZ"}, {"bg", "BG"}, {"de", "DE"}, {"es", "ES"}, {"fi", "FI"}, {"fr", "FR"}, {"hr", "HR"},
        {"hu", "HU"}, {"id", "ID"}, {"is", "IS"}, {"it", "IT"}, {"lt", "LT"}, {"lv", "LV"}, {"mk", "MK"},
        {"mn", "MN"}, {"nl", "NL"}, {"no", "NO"}, {"pl", "PL"}, {"pt", "PT"}, {"ro", "RO"}, {"ru", "RU"},
        {"sk", "SK"}, {"th", "TH"}, {"tr", "TR"}, {"uz", "UZ"}};
    QString country = region.toUpper();
    // Any region that is not two characters long gives way to the language's usual country: "es"
    // with "419" shows the flag of ES. A language outside the table leaves the country empty and
    // yields no flag.
    if (country.size() != 2)
        country = defaultCountry.value(language.toLower());
    if (country.size() != 2)
        return {};
    QString flag;
    for (const QChar c : country) {
        // Two characters need not be letters; a region such as "12" ends here without a flag.
        if (c < u'A' || c > u'Z')
            return {};
        // Shifts a capital letter to its regional indicator symbol: 'A' is 65, and 65 + 127397 =
        // 127462, which is U+1F1E6. Two such symbols in a row are drawn as a flag. They lie beyond
        // 16 bits, so fromUcs4 is needed to make the surrogate pair.
        const char32_t symbol = char32_t(c.unicode()) + 127397;
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

VoiceFamily voiceFamilyOf(const CatalogModel &model)
{
    switch (model.engine) {
    case TtsModelEngine::kokoro: return VoiceFamily::natural;
    case TtsModelEngine::supertonic: return VoiceFamily::multilingual;
    // Every engine without a case of its own lands in the light family, a newly added one
    // included.
    default: return VoiceFamily::light;
    }
}

bool voiceGenderMatches(VoiceGenderFilter filter, const CatalogModel &model)
{
    switch (filter) {
    case VoiceGenderFilter::female: return model.gender == QLatin1String("female");
    case VoiceGenderFilter::male: return model.gender == QLatin1String("male");
    default: return true;
    }
}

namespace {

int genderRank(const CatalogModel &m)
{
    // Female first, male second, and any other or empty gender last.
    return m.gender == QLatin1String("female") ? 0 : m.gender == QLatin1String("male") ? 1 : 2;
}

// Stable sorts: equal keys keep the given order.
QList<CatalogModel> byGender(QList<CatalogModel> voices)
{
    std::stable_sort(voices.begin(), voices.end(), [](const CatalogModel &a, const CatalogModel &b) {
        return genderRank(a) < genderRank(b);
    });
    return voices;
}

QList<CatalogModel> byLocaleThenGender(QList<CatalogModel> voices)
{
    std::stable_sort(voices.begin(), voices.end(), [](const CatalogModel &a, const CatalogModel &b) {
        // Compares the raw tags, so "en-GB" comes before "en-US"; gender decides only within one
        // tag.
        const int c = a.language.compare(b.language);
        return c != 0 ? c < 0 : genderRank(a) < genderRank(b);
    });
    return voices;
}

// The voice id read as an integer the way a lenient parser does: blanks, a sign and a 0x prefix allowed; 0
// otherwise.
qint64 speakerNumber(const CatalogModel &m)
{
    if (!m.voiceId)
        return 0;
    QString t = m.voiceId->trimmed();
    bool negative = false;
    // The sign is taken off first so that the 0x test sees the prefix: "-0x1F" is read as 1F in
    // base 16, then negated to -31.
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    bool ok = false;
    const qint64 v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    // Text that is no number, or one too large for 64 bits, counts as 0 and sorts level with
    // speaker 0.
    return ok ? (negative ? -v : v) : 0;
}

} // namespace

QList<VoiceSection> voiceSectionsFor(VoiceFamily family, const QList<CatalogModel> &voices)
{
    QList<CatalogModel> mine;
    for (const CatalogModel &m : voices)
        if (voiceFamilyOf(m) == family)
            mine << m;
    QList<VoiceSection> out;
    switch (family) {
    case VoiceFamily::natural: {
        QList<CatalogModel> top;
        QMap<QString, QList<CatalogModel>> byLocale; // ordered by the raw tag
        for (const CatalogModel &m : mine) {
            // A premium voice appears among the top picks only and is not repeated under its
            // locale.
            if (m.quality == TtsModelQuality::premium)
                top << m;
            else
                byLocale[m.language] << m;
        }
        if (!top.isEmpty())
            out << VoiceSection{VoiceSectionKind::topPicks, byLocaleThenGender(top)};
        for (auto it = byLocale.cbegin(); it != byLocale.cend(); ++it)
            out << VoiceSection{VoiceSectionKind::locale, byGender(it.value()), it.key()};
        break;
    }
    case VoiceFamily::light: {
        QList<CatalogModel> best, singles;
        QStringList packOrder;
        QHash<QString, QList<CatalogModel>> packs;
        for (const CatalogModel &m : mine) {
            // Quality is tested before the voice id, so a pack's voice of another quality goes to
            // the best section and not to its pack.
            if (m.quality != TtsModelQuality::good) {
                best << m;
            } else if (!m.voiceId) {
                singles << m;
            } else {
                // Voices with the same archive checksum form one pack. QHash has no order of its
                // own, so packOrder records the packs as they are first seen.
                if (!packs.contains(m.checksumSha256))
                    packOrder << m.checksumSha256;
                packs[m.checksumSha256] << m;
            }
        }
        if (!best.isEmpty())
            out << VoiceSection{VoiceSectionKind::bestQuality, byLocaleThenGender(best)};
        if (!singles.isEmpty())
            out << VoiceSection{VoiceSectionKind::singles, byLocaleThenGender(singles)};
        for (const QString &sum : packOrder) {
            const QList<CatalogModel> pack = packs.value(sum);
            // The size is taken from one voice and not summed, as the pack's voices share one
            // archive. first() is valid because a checksum enters packOrder only together with a
            // voice.
            out << VoiceSection{VoiceSectionKind::varietyPack, byGender(pack), std::nullopt, std::nullopt, pack.first().sizeMb};
        }
        break;
    }
    case VoiceFamily::multilingual:
        // Fixes the order of the sections, female before male. A voice with any other gender value
        // is in neither.
        for (const char *gender : {"female", "male"}) {
            QList<CatalogModel> group;
            for (const CatalogModel &m : mine)
                if (m.gender == QLatin1String(gender))
                    group << m;
            // Sorted by number and not as text, so speaker "2" comes before "10".
            std::stable_sort(group.begin(), group.end(), [](const CatalogModel &a, const CatalogModel &b) {
                return speakerNumber(a) < speakerNumber(b);
            });
            if (!group.isEmpty())
                out << VoiceSection{VoiceSectionKind::gender, group, std::nullopt, QString::fromLatin1(gender)};
        }
        break;
    }
    return out;
}

std::optional<CatalogModel> recommendedVoiceFor(const QString &tag, const QList<CatalogModel> &voices)
{
    const QString primary = ttsPrimarySubtag(tag);
    QList<CatalogModel> candidates;
    // Voices of the vits engine are never recommended, even when they are the only ones for the
    // language.
    for (const CatalogModel &m : voices)
        if (m.engine != TtsModelEngine::vits && m.speaks(tag))
            candidates << m;
    if (candidates.isEmpty() || primary.isEmpty())
        return std::nullopt;
    auto key = [&](const CatalogModel &m) {
        // The smallest tuple wins, compared from left to right: recommended for the language, then
        // single-language, then smaller size. A recommended voice of 300 MB gives (0, 0, 300) and
        // beats an unlisted one of 60 MB with (1, 0, 60).
        return std::tuple(m.recommendedFor.contains(primary) ? 0 : 1, m.languages().size() < 2 ? 0 : 1, m.sizeMb);
    };
    return *std::min_element(candidates.begin(), candidates.end(), [&](const CatalogModel &a, const CatalogModel &b) {
        const auto ka = key(a), kb = key(b);
        // The id settles a full tie, so the pick does not depend on the catalogue's order.
        return ka != kb ? ka < kb : a.id.compare(b.id) < 0;
    });
}

QStringList catalogLanguages(const QList<CatalogModel> &catalog, const QString &interfaceLanguage)
{
    std::set<QString> codes;
    for (const CatalogModel &m : catalog)
        for (const QString &code : m.languages())
            codes.insert(code);
    QStringList out;
    const QString first = ttsPrimarySubtag(interfaceLanguage);
    // erase returns how many codes it removed, so the interface language leads only if some voice
    // has it, and it cannot turn up again in the rest.
    if (!first.isEmpty() && codes.erase(first))
        out << first;
    QStringList rest(codes.begin(), codes.end());
    // Sorts by the displayed name and not the code. The comparison goes by character value, so
    // "čeština" comes after "türkçe". Names that are equal, as for "he" and "iw", keep the code
    // order of the set.
    std::stable_sort(rest.begin(), rest.end(), [](const QString &a, const QString &b) {
        return ttsLanguageDisplayName(a).toLower().compare(ttsLanguageDisplayName(b).toLower()) < 0;
    });
    return out + rest;
}

int voiceCountFor(const QList<CatalogModel> &catalog, const QString &code)
{
    // A multilingual voice counts for each language it speaks, so the counts of several languages
    // can add up to more than the catalogue holds.
    return int(std::count_if(catalog.begin(), catalog.end(), [&](const CatalogModel &m) { return m.speaks(code); }));
}

QString voiceLocaleLabel(const QString &locale)
{
    // split gives at least one piece even for an empty text, so first() is valid. Only "-"
    // separates: "en_US" stays whole and is shown as "EN_US".
    const QStringList pieces = locale.split(u'-');
    const QString language = pieces.first();
    // The last piece is the region, which skips a script in the middle: "zh-Hant-TW" gives "TW".
    const QString region = pieces.size() >= 2 ? pieces.last().toUpper() : QString();
    const QString flag = ttsFlagEmoji(language, region);
    QString name = ttsLanguageDisplayName(language).toUpper();
    // "en-US" becomes the flag followed by "ENGLISH · US", while "af" becomes plain "AFRIKAANS",
    // without flag or region.
    if (!region.isEmpty())
        name += QStringLiteral(" · ") + region;
    return flag.isEmpty() ? name : flag + QLatin1Char(' ') + name;
}

bool isCastableVoice(const CatalogModel &m)
{
    // The checksum must be present because characterVoiceCounts groups the voices by it.
    return m.engine != TtsModelEngine::matcha && m.engine != TtsModelEngine::vits && m.voiceId &&
           !m.checksumSha256.isEmpty();
}

QHash<QString, int> characterVoiceCounts(const QList<CatalogModel> &models, const std::optional<QString> &language)
{
    QHash<QString, int> counts;
    for (const CatalogModel &m : models) {
        if (!isCastableVoice(m) || (language && !m.speaks(*language)))
            continue;
        // The first voice of an archive creates its entry at 0 before the increment. Archives
        // without a matching voice are missing from the result, not listed as 0.
        ++counts[m.checksumSha256];
    }
    return counts;
}

QString formatVoiceMb(qint64 bytes)
{
    if (bytes <= 0)
        return l10nDataSize(QStringLiteral("0"), L10nDataUnit::megabytes);
    const double x = double(bytes) / 1048576.0;
    // From 100 up the value is rounded to a whole number, from 10 up it has no decimals, and below
    // 10 it has one: 5767168 bytes give "5.5". The test uses the unrounded value, so 9.96 is shown
    // as "10.0".
    if (x >= 100)
        return l10nDataSize(QString::number(std::llround(x)), L10nDataUnit::megabytes);
    return l10nDataSize(QString::number(x, 'f', x < 10 ? 1 : 0), L10nDataUnit::megabytes);
}

qint64 uniqueInstalledBytes(const QList<InstalledModel> &installed)
{
    QHash<QString, qint64> byArchive;
    // Voices from the same archive share a checksum and take their space once. Two voices of one
    // 80 MB archive and a third of 60 MB add up to 140 MB, not 220.
    for (const InstalledModel &m : installed)
        byArchive.insert(m.checksumSha256, m.sizeBytes);
    qint64 total = 0;
    for (qint64 size : std::as_const(byArchive))
        total += size;
    return total;
}

int initialVoiceTab(const std::optional<QString> &focusId, const std::optional<QString> &activeId,
                    const std::optional<QString> &language, const QList<CatalogModel> &catalog,
                    const QList<CatalogModel> &languageFiltered)
{
    auto byId = [&](const std::optional<QString> &id) -> std::optional<CatalogModel> {
        if (!id || id->isEmpty())
            return std::nullopt;
        const QString wanted = focusedVoiceId(*id);
        // Searches the whole catalogue and not the filtered list, so a focused or active voice
        // decides the tab even when the language filter hides it.
        for (const CatalogModel &m : catalog)
            if (m.id == wanted)
                return m;
        return std::nullopt;
    };
    std::optional<CatalogModel> candidate = byId(focusId);
    // The order is the priority: the focused voice, then the active one, then the recommended one
    // for the language.
    if (!candidate)
        candidate = byId(activeId);
    if (!candidate && language)
        candidate = recommendedVoiceFor(*language, languageFiltered);
    // The tab number is the family's enum value, so the order of VoiceFamily and the order of the
    // tabs must agree.
    if (candidate)
        return int(voiceFamilyOf(*candidate));
    // Without a candidate, the first family that has a voice in the filtered list is opened, so
    // the user does not start on an empty tab while another has voices.
    for (VoiceFamily family : {VoiceFamily::natural, VoiceFamily::light, VoiceFamily::multilingual})
        for (const CatalogModel &m : languageFiltered)
            if (voiceFamilyOf(m) == family)
                return int(family);
    return 0;
}

QString focusedVoiceId(const QString &focusId)
{
    // Translates one special focus id into a catalogue id; any other passes through.
    // initialVoiceTab and voiceRowHighlighted both use it, so the opened tab and the marked row
    // refer to the same voice.
    return focusId == QLatin1String("recommend-amy") ? QStringLiteral("piper-en_US-amy-medium") : focusId;
}

bool voiceRowHighlighted(const std::optional<QString> &highlightId, const QString &voiceId)
{
    return highlightId && !highlightId->isEmpty() && focusedVoiceId(*highlightId) == voiceId;
}

VoiceDeviceClass voiceDeviceClassFor(TtsModelEngine engine, std::optional<double> measuredCost)
{
    // Until a cost has been measured, the engine alone gives the estimate; a measurement then
    // replaces it entirely.
    if (!measuredCost) {
        switch (engine) {
        case TtsModelEngine::kokoro:
            return VoiceDeviceClass::flagship;
        case TtsModelEngine::supertonic:
        case TtsModelEngine::matcha:
            return VoiceDeviceClass::midRange;
        case TtsModelEngine::piper:
        case TtsModelEngine::vits:
            break;
        }
        return VoiceDeviceClass::any;
    }
    // The limits belong to the slower class: 0.49 is measuredOk, 0.5 is already measuredHeavy and
    // 0.8 is measuredTooSlow.
    if (*measuredCost < 0.5)
        return VoiceDeviceClass::measuredOk;
    return *measuredCost < 0.8 ? VoiceDeviceClass::measuredHeavy : VoiceDeviceClass::measuredTooSlow;
}

bool voiceDeviceClassWarns(VoiceDeviceClass deviceClass)
{
    // The midRange estimate does not warn; among unmeasured voices only flagship does.
    return deviceClass == VoiceDeviceClass::flagship || deviceClass == VoiceDeviceClass::measuredHeavy
           || deviceClass == VoiceDeviceClass::measuredTooSlow;
}
