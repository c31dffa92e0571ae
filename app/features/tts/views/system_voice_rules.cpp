/*
 * Turns the raw voice list of a system synthesiser into what a picker can show: readable names,
 * languages, regions, genders, an order, a search and a sample sentence. A voice's language and
 * region are read from its locale text at each call, and the language goes on to
 * prettifyVoiceName, whose result the sort, the search and the settings line share. The functions
 * keep no state but constant tables and patterns, so they may be called in any order. Text that
 * fits no known form falls back to the raw name, to none or to English, and no failure is
 * reported.
 */
#include "features/tts/views/system_voice_rules.h"

#include "features/tts/domain/voice_filters.h"
#include "l10n/gen/keys/settings.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// A missing map entry arrives as an invalid QVariant, whose text is empty, so absent and blank
// values both become none. Lower-casing here lets resolvedGender and isEnhanced compare plain
// lower-case words: " Female " is kept as "female".
std::optional<QString> blankAsNone(const QVariant &value)
{
    const QString text = value.toString().trimmed().toLower();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The name and locale stay exactly as reported, because key() is built from them and a trimmed or
// re-cased part would no longer match a stored key. The four values follow the order of the
// struct's fields.
DeviceVoice DeviceVoice::fromMap(const QVariantMap &map)
{
    return {map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("locale")).toString(),
            blankAsNone(map.value(QStringLiteral("gender"))), blankAsNone(map.value(QStringLiteral("quality")))};
}

QString DeviceVoice::languageCode() const
{
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    // A locale without a separator is taken whole, so "en" gives "en" and "zh-Hant-TW" gives "zh";
    // an empty locale gives "".
    return locale.section(separator, 0, 0).trimmed().toLower();
}

QString DeviceVoice::regionCode() const
{
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    const QStringList parts = locale.split(separator);
    // Starts at the second part, or the two letters of the language itself would pass for a
    // region. In "zh-Hant-TW" the four-letter "Hant" is passed over and "TW" found; "es-419" has
    // no part of two characters and gives "".
    for (int i = 1; i < parts.size(); ++i)
        if (parts.at(i).size() == 2)
            return parts.at(i).toUpper();
    return {};
}

QString DeviceVoice::displayName() const
{
    return prettifyVoiceName(name, languageCode());
}

std::optional<QString> DeviceVoice::resolvedGender() const
{
    // Any other word in the field, such as "neutral", counts as no answer and leaves the decision
    // to the name.
    if (gender && (*gender == QLatin1String("male") || *gender == QLatin1String("female")))
        return gender;
    const QString lower = name.toLower();
    // "female" contains "male", so it has to be looked for first; the other way round every female
    // voice would come out male.
    if (lower.contains(QLatin1String("female")))
        return QStringLiteral("female");
    if (lower.contains(QLatin1String("male")))
        return QStringLiteral("male");
    return std::nullopt;
}

bool DeviceVoice::isEnhanced() const
{
    // The name is searched too, so a voice listed without a quality still counts when its
    // identifier says so, as "com.apple.voice.premium.en-GB.Narrator" does. The name is matched as
    // written, in lower case only.
    const QString q = quality.value_or(QString());
    return q == QLatin1String("enhanced") || q == QLatin1String("premium") || name.contains(QLatin1String("enhanced"))
           || name.contains(QLatin1String("premium"));
}

bool DeviceVoice::isNetwork() const
{
    return name.endsWith(QLatin1String("-network")) || name.contains(QLatin1String("#network"));
}

QString prettifyVoiceName(const QString &name, const QString &languageCode)
{
    // The patterns below work on the trimmed text, but the fallbacks return the name as it came
    // in.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return name;
    // Apple voice identifiers: the voice's own name among the identifier's pieces.
    if (trimmed.startsWith(QLatin1String("com.apple."))) {
        static const QRegularExpression variant(QStringLiteral("[-_](compact|premium|enhanced|super-compact)$"));
        static const QRegularExpression siriPrefix(QStringLiteral("^siri[-_]"));
        static const QRegularExpression localeLike(QStringLiteral("^[a-z]{2}([-_][A-Za-z]{2,4})?$"));
        // Read from the whole identifier before the "siri_" prefix is cut from its last part,
        // since the cut text no longer shows it.
        const bool siri = trimmed.contains(QLatin1String("siri_")) || trimmed.contains(QLatin1String(".siri"));
        QString last = trimmed.split(u'.').last();
        // The variant goes first, then the prefix, then the locale pieces.
        // "com.apple.ttsbundle.siri_en-GB_Narrator_compact" has the last part
        // "siri_en-GB_Narrator_compact", which shrinks to "en-GB_Narrator"; its first piece that
        // is not a locale is "Narrator", shown as "Narrator (Siri)".
        last.remove(variant);
        last.remove(siriPrefix);
        const QStringList pieces = last.split(u'_', Qt::SkipEmptyParts);
        QString picked;
        if (!pieces.isEmpty()) {
            const auto named = std::find_if(pieces.begin(), pieces.end(),
                                            [](const QString &p) { return !localeLike.match(p).hasMatch(); });
            // When every piece looks like a locale the first one is taken, so the voice still gets
            // a short label.
            picked = (named != pieces.end() ? *named : pieces.first()).trimmed();
        }
        // An identifier that ends in a dot has an empty last part and no pieces; the full name is
        // then better than a blank row.
        if (picked.isEmpty())
            return name;
        return siri ? picked + QStringLiteral(" (Siri)") : picked;
    }
    // Locale identifiers with an extension part ("en-us-x-sfg-local"): the extension names the voice.
    static const QRegularExpression extension(QStringLiteral("^([a-z]{2,3})[-_]([a-z]{2,3})[-_]x[-_](.+)$"));
    // Matched in lower case, so "en-US-x-SFG-local" is recognised as well. The third capture is
    // all that follows the "x".
    if (const QRegularExpressionMatch m = extension.match(trimmed.toLower()); m.hasMatch()) {
        static const QRegularExpression where(QStringLiteral("[-_](local|network)$"));
        static const QRegularExpression genderNumber(QStringLiteral("^(male|female)[-_]?(\\d+)?$"));
        QString part = m.captured(3);
        // The source suffix must go before the "#" is looked for: "sfg#male_1-local" becomes
        // "sfg#male_1", then "male_1", which the gender pattern reads as "Male 1". With "-local"
        // still at the end that pattern, anchored at both ends, would not match.
        part.remove(where);
        part = part.trimmed();
        if (const qsizetype hash = part.lastIndexOf(u'#'); hash >= 0)
            part = part.mid(hash + 1);
        if (const QRegularExpressionMatch g = genderNumber.match(part); g.hasMatch()) {
            QString word = g.captured(1);
            // The pattern guarantees a non-empty word, so its first character exists.
            word[0] = word.at(0).toUpper();
            return g.captured(2).isEmpty() ? word : word + u' ' + g.captured(2);
        }
        // A part such as "sfg" becomes "SFG". Nothing is left when the text ends in "#", and the
        // raw name stands in.
        return part.isEmpty() ? name : part.toUpper();
    }
    // A bare locale: the language's own name and the region.
    static const QRegularExpression localeOnly(QStringLiteral("^([a-z]{2,3})[-_]([a-z]{2,3})([-_](language|local|network))?$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The language name comes from the caller's code and only the region from the match, so
    // "en-US-language" with "en" gives "English (US)". The pattern covers the whole name, which
    // keeps longer names with a locale inside them out of this branch.
    if (const QRegularExpressionMatch m = localeOnly.match(trimmed); m.hasMatch())
        return ttsLanguageDisplayName(languageCode) + QStringLiteral(" (") + m.captured(2).toUpper() + u')';
    return trimmed;
}

// Expects a bare language code in either case: "PT" finds the Portuguese sentence, while "pt-BR"
// matches no entry and gets the English one.
QString ttsPreviewText(const QString &languageCode)
{
    // One sentence, said alike in each language; Malay shares the Indonesian one.
    static const QHash<QString, QString> samples = [] {
        QHash<QString, QString> table = {
            {QStringLiteral("ar"), QStringLiteral("كان المساء هادئًا، وبدأت القصة تتكشف صفحة بعد صفحة.")},
            {QStringLiteral("cs"), QStringLiteral("Večer byl klidný a příběh se rozvíjel stránku po stránce.")},
            {QStringLiteral("de"), QStringLiteral("Der Abend war still, und die Geschichte entfaltete sich Seite für Seite.")},
            {QStringLiteral("el"), QStringLiteral("Το βράδυ ήταν ήσυχο και η ιστορία ξεδιπλωνόταν σελίδα με σελίδα.")},
            {QStringLiteral("en"), QStringLiteral("The evening was quiet, and the story unfolded page after page.")},
            {QStringLiteral("es"), QStringLiteral("La noche era tranquila y la historia se desplegaba página tras página.")},
            {QStringLiteral("fa"), QStringLiteral("شب آرام بود و داستان صفحه به صفحه پیش می\u200Cرفت.")},
            {QStringLiteral("fi"), QStringLiteral("Ilta oli hiljainen, ja tarina eteni sivu sivulta.")},
            {QStringLiteral("fr"), QStringLiteral("La soirée était calme, et l\u2019histoire se déroulait page après page.")},
            {QStringLiteral("hi"), QStringLiteral("शाम शांत थी, और कहानी पन्ना दर पन्ना खुलती गई।")},
            {QStringLiteral("hu"), QStringLiteral("Csendes este volt, és a történet lapról lapra bontakozott ki.")},
            {QStringLiteral("id"), QStringLiteral("Malam itu sunyi, dan ceritanya terbuka halaman demi halaman.")},
            {QStringLiteral("it"), QStringLiteral("La serata era tranquilla e la storia si svolgeva pagina dopo pagina.")},
            {QStringLiteral("ja"), QStringLiteral("静かな夜、物語は一ページずつ紡がれていった。")},
            {QStringLiteral("ko"), QStringLiteral("조용한 밤, 이야기는 한 장씩 펼쳐졌다.")},
            {QStringLiteral("nl"), QStringLiteral("De avond was stil en het verhaal ontvouwde zich bladzijde na bladzijde.")},
            {QStringLiteral("pl"), QStringLiteral("Wieczór był cichy, a historia rozwijała się strona po stronie.")},
            {QStringLiteral("pt"), QStringLiteral("A noite estava tranquila, e a história se desdobrava página após página.")},
            {QStringLiteral("ro"), QStringLiteral("Seara era liniștită, iar povestea se desfășura pagină după pagină.")},
            {QStringLiteral("ru"), QStringLiteral("Вечер был тихим, и история разворачивалась страница за страницей.")},
            {QStringLiteral("sv"), QStringLiteral("Kvällen var stilla, och berättelsen vecklade ut sig sida för sida.")},
            {QStringLiteral("th"), QStringLiteral("ค่ำคืนเงียบสงบ และเรื่องราวค่อย ๆ เผยออกมาทีละหน้า")},
            {QStringLiteral("tr"), QStringLiteral("Akşam sessizdi ve hikâye sayfa sayfa açılıyordu.")},
            {QStringLiteral("uk"), QStringLiteral("Вечір був тихим, і історія розгорталася сторінка за сторінкою.")},
            {QStringLiteral("vi"), QStringLiteral("Đêm yên tĩnh, và câu chuyện mở ra từng trang một.")},
            {QStringLiteral("zh"), QStringLiteral("夜色安静，故事一页一页地展开。")},
        };
        // Copied after the table is filled, because the Indonesian entry must already be there.
        table.insert(QStringLiteral("ms"), table.value(QStringLiteral("id")));
        return table;
    }();
    return samples.value(languageCode.toLower(), samples.value(QStringLiteral("en")));
}

namespace SystemVoiceRules {

void sortVoices(QList<DeviceVoice> &voices)
{
    // Each voice's keys are made once, not in every comparison: speech-dispatcher lists thirteen thousand voices,
    // and making a language's name and a readable voice name twice a comparison held the UI thread for seconds.
    struct Keyed {
        QString language;
        QString region;
        QString name;
        // The voice's position in the unsorted list, by which it is fetched once the keys are in
        // order.
        qsizetype at;
    };
    QHash<QString, QString> languageNames;
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(voices.size()));
    for (qsizetype i = 0; i < voices.size(); ++i) {
        const DeviceVoice &v = voices.at(i);
        const QString code = v.languageCode();
        auto language = languageNames.find(code);
        // Each language's name is made for its first voice and shared by the rest, so the cost
        // follows the number of languages.
        if (language == languageNames.end())
            language = languageNames.insert(code, ttsLanguageDisplayName(code).toLower());
        keyed.push_back({*language, v.regionCode(), v.displayName().toLower(), i});
    }
    // Stable, so voices alike in all three keys keep the order in which they were listed. A voice
    // without a region comes before those of the same language that have one, as "" is the
    // smallest string.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.language != b.language)
            return a.language < b.language;
        if (a.region != b.region)
            return a.region < b.region;
        return a.name < b.name;
    });
    // The positions refer to the old order, so the sorted voices are gathered in a second list and
    // the caller's list is replaced only at the end.
    QList<DeviceVoice> sorted;
    sorted.reserve(voices.size());
    for (const Keyed &k : keyed)
        sorted.append(voices.at(k.at));
    voices = std::move(sorted);
}

QStringList orderedLanguages(const QList<DeviceVoice> &voices, const QString &chosenLocale, const QString &appLanguage,
                             const QString &effectiveLanguage)
{
    QStringList all;
    // The set answers whether a code was met without searching the list for each of thousands of
    // voices.
    QSet<QString> seen;
    for (const DeviceVoice &v : voices) {
        const QString code = v.languageCode();
        if (!seen.contains(code)) {
            seen.insert(code);
            all.append(code);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const QString &a, const QString &b) {
        return ttsLanguageDisplayName(a).toLower() < ttsLanguageDisplayName(b).toLower();
    });
    QStringList priority;
    // An empty locale would add the language "", which would come first if some voice had no
    // locale.
    if (!chosenLocale.isEmpty())
        priority << DeviceVoice{QString(), chosenLocale, {}, {}}.languageCode();
    auto languageOf = [](const QString &locale) { return DeviceVoice{QString(), locale, {}, {}}.languageCode(); };
    // An empty app language means that none was chosen, and the effective one takes its place.
    // With a chosen voice "fr-FR", no app language and "en-US" in effect, the candidates are fr,
    // en, en; the loop below keeps fr and en once each, and drops fr if no voice speaks it.
    priority << languageOf(appLanguage.isEmpty() ? effectiveLanguage : appLanguage) << languageOf(effectiveLanguage);
    QStringList ordered;
    for (const QString &p : std::as_const(priority))
        if (all.contains(p) && !ordered.contains(p))
            ordered << p;
    for (const QString &l : std::as_const(all))
        if (!ordered.contains(l))
            ordered << l;
    return ordered;
}

// Keeps the order of its input, so a sorted list stays sorted. The language filter is compared
// exactly and must be a lower-case code such as orderedLanguages returns. A blank query lets every
// voice of the language through; otherwise one match among the four texts is enough.
QList<DeviceVoice> filtered(const QList<DeviceVoice> &voices, const QString &query, const QString &languageFilter)
{
    const QString q = query.trimmed().toLower();
    QList<DeviceVoice> out;
    for (const DeviceVoice &v : voices) {
        if (!languageFilter.isEmpty() && v.languageCode() != languageFilter)
            continue;
        if (!q.isEmpty() && !v.displayName().toLower().contains(q) && !v.name.toLower().contains(q)
            && !v.locale.toLower().contains(q) && !ttsLanguageDisplayName(v.languageCode()).toLower().contains(q))
            continue;
        out.append(v);
    }
    return out;
}

std::optional<QString> genderBadge(const DeviceVoice &voice, const QHash<QString, QString> &tags)
{
    const QString tag = tags.value(voice.key());
    if (tag == QLatin1String("m"))
        return QStringLiteral("male");
    if (tag == QLatin1String("f"))
        return QStringLiteral("female");
    // Must return here: the tag says that the user wants no gender shown, and falling through
    // would bring back the voice's own. A voice without a tag reads as "" and does fall through.
    if (tag == QLatin1String("u"))
        return std::nullopt;
    return voice.resolvedGender();
}

double previewRate(double speed)
{
    // Speed 1 gives 0.5 and speed 2 gives 1.0; from 3 upwards the rate stays at 1.5, and below 0.2
    // it stays at 0.1.
    return std::clamp(0.5 * speed, 0.1, 1.5);
}

QString voiceLine(const QString &voiceKey)
{
    // The first bar divides the key. "en-us-x-sfg-local|en-US" gives the language "en", the region
    // "US" and the name "SFG", so the line reads flag, "SFG · English".
    const qsizetype bar = voiceKey.indexOf(QLatin1Char('|'));
    if (voiceKey.isEmpty() || bar < 0)
        return L10n::settingsLanguageSystemDefault();
    DeviceVoice voice;
    voice.name = voiceKey.left(bar);
    voice.locale = voiceKey.mid(bar + 1);
    const QString language = voice.languageCode();
    const QString flag = ttsFlagEmoji(language, voice.regionCode());
    return (flag.isEmpty() ? QString() : flag + QLatin1Char(' ')) + prettifyVoiceName(voice.name, language)
           + QStringLiteral(" · ") + ttsLanguageDisplayName(language);
}

} // namespace SystemVoiceRules
