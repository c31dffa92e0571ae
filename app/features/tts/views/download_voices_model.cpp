/*
 * Turns the voice library's state into the tabs, rows and texts of the download page. A load fills
 * the catalogue, and rebuild() then derives every tab from the catalogue, the installed voices and
 * the filters; the library's signals and each filter change run it again. Progress and sample
 * state stay out of the rows: they are asked by voice id, and a revision counter tells when to ask
 * again. Actions go to the library and don't touch the rows themselves; the change comes back
 * through its signals.
 */
#include "features/tts/views/download_voices_model.h"

#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/router/app_router.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/data/tts_model_catalog_service.h"
#include "features/tts/data/voice_perf_store.h"
#include "features/tts/presentation/voice_library.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

#include <QSet>

namespace {

// This order fixes the tab numbers: the families are tabs 0 to 2, and rebuild() appends the
// downloaded tab after them as 3. The downloaded tab groups its voices in the same order.
constexpr VoiceFamily kFamilies[] = {VoiceFamily::natural, VoiceFamily::light, VoiceFamily::multilingual};

QString familyLabel(VoiceFamily family)
{
    switch (family) {
    case VoiceFamily::natural:
        return L10n::ttsVoicesTabNatural();
    case VoiceFamily::light:
        return L10n::ttsVoicesTabLight();
    case VoiceFamily::multilingual:
        break;
    }
    return L10n::ttsVoicesTabMultilingual();
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QVariantMap sectionRow(const QString &title, const QString &trailing, bool gender = false)
{
    return {{QStringLiteral("kind"), QStringLiteral("section")},
            {QStringLiteral("title"), title},
            {QStringLiteral("trailing"), trailing},
            {QStringLiteral("gender"), gender}};
}

QVariantMap textRow(const char *kind, const QString &text)
{
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("text"), text}};
}

// The trailing text is the number of voices, except for the variety pack, which adds its size (0
// when none is given), and the gender sections, which carry none.
QVariantMap sectionHeader(const VoiceSection &section)
{
    const int count = int(section.models.size());
    const QString countText = L10n::ttsVoicesFilterCount(count);
    switch (section.kind) {
    case VoiceSectionKind::topPicks:
        return sectionRow(L10n::ttsVoicesSectionTopPicks(), countText);
    case VoiceSectionKind::locale:
        return sectionRow(voiceLocaleLabel(section.locale.value_or(QString())), countText);
    case VoiceSectionKind::bestQuality:
        return sectionRow(L10n::ttsVoicesSectionBestQuality(), countText);
    case VoiceSectionKind::singles:
        return sectionRow(L10n::ttsVoicesSectionSingles(), countText);
    case VoiceSectionKind::varietyPack:
        return sectionRow(L10n::ttsVoicesSectionVarietyPack(),
                          L10n::ttsVoicesPackHint(count, int(section.packSizeMb.value_or(0))));
    case VoiceSectionKind::gender:
        break;
    }
    // Gender sections leave the switch and end here; a gender other than "female" gets the male
    // title.
    return sectionRow(section.gender == QLatin1String("female") ? L10n::ttsVoicesGenderFemale() : L10n::ttsVoicesGenderMale(),
                      QString(), true);
}

QVariantMap deviceChip(VoiceDeviceClass c)
{
    QString label;
    QString tone = QStringLiteral("muted");
    switch (c) {
    case VoiceDeviceClass::any:
        break;
    case VoiceDeviceClass::midRange:
        label = L10n::ttsVoicesDeviceMidRange();
        break;
    case VoiceDeviceClass::flagship:
        label = L10n::ttsVoicesDeviceFlagship();
        tone = QStringLiteral("accent");
        break;
    case VoiceDeviceClass::measuredOk:
        label = L10n::ttsVoicesDeviceMeasuredOk();
        break;
    case VoiceDeviceClass::measuredHeavy:
        label = L10n::ttsVoicesDeviceMeasuredHeavy();
        tone = QStringLiteral("accent");
        break;
    case VoiceDeviceClass::measuredTooSlow:
        label = L10n::ttsVoicesDeviceMeasuredTooSlow();
        tone = QStringLiteral("red");
        break;
    }
    // The label survives only for a class that voiceDeviceClassWarns accepts. For the others it is
    // emptied whatever the switch chose, while the tone is still filled in.
    return {{QStringLiteral("label"), voiceDeviceClassWarns(c) ? label : QString()}, {QStringLiteral("tone"), tone}};
}

} // namespace

DownloadVoicesModel::DownloadVoicesModel(QObject *parent) : DownloadVoicesModel(VoiceLibrary::instance(), parent)
{
}

// Connects only; nothing is fetched until setArgs() or refresh(). A library signal that comes
// before the catalogue is ready is harmless, as rebuild() then just announces the rows.
DownloadVoicesModel::DownloadVoicesModel(VoiceLibrary &library, QObject *parent) : QObject(parent), m_library(&library)
{
    // Installs, removals and a new active voice show at once, without a reload.
    connect(&library, &VoiceLibrary::installedChanged, this, &DownloadVoicesModel::rebuild);
    connect(&library, &VoiceLibrary::activeChanged, this, &DownloadVoicesModel::rebuild);
    // A row's strip follows the events that come while this page is open; what happened before (a download that
    // failed while the page was last open, say) is not shown again.
    connect(&library, &VoiceLibrary::progressChanged, this, [this](const QString &id) {
        m_progressSeen.insert(id);
        // Progress events can come often, so they only raise a counter that makes readers call
        // progressFor() again; the tabs are not built anew.
        ++m_progressRevision;
        emit progressRevisionChanged();
    });
    connect(&library, &VoiceLibrary::sampleChanged, this, [this] {
        ++m_sampleRevision;
        emit sampleRevisionChanged();
    });
    connect(&library, &VoiceLibrary::sampleFailed, this, &DownloadVoicesModel::previewFailed);
    // The failure line is made when read; a language chosen meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &DownloadVoicesModel::statusChanged);
    if (SupertonicQualityNotifier *quality = library.supertonicQuality())
        connect(quality, &SupertonicQualityNotifier::qualityChanged, this, &DownloadVoicesModel::qualityChanged);
}

DownloadVoicesModel::~DownloadVoicesModel() = default;

// The first call sets the focus, cast and language filters and starts the load. Later calls store
// and announce the arguments but leave the filters and the catalogue alone, so they can't undo
// what the user has chosen since.
void DownloadVoicesModel::setArgs(const QVariant &args)
{
    m_args = args;
    emit argsChanged();
    if (m_started)
        return;
    m_started = true;
    const QVariantMap map = args.toMap();
    const QString focus = map.value(QStringLiteral("focusId")).toString();
    m_focusId = focus.isEmpty() ? std::nullopt : std::optional<QString>(focus);
    m_castOnly = map.value(QStringLiteral("castOnly")).toBool();
    const QString language = ttsPrimarySubtag(map.value(QStringLiteral("language")).toString());
    if (!language.isEmpty()) {
        m_language = language;
        // Marks the language as decided, so the first rebuild() doesn't put the interface language
        // in its place. It holds even when the catalogue has no voice for it, and the tabs then
        // say so.
        m_languageResolved = true;
    }
    load(true);
}

void DownloadVoicesModel::refresh()
{
    // A refresh before any arguments came acts as the first start with whatever is stored, so a
    // page opened without arguments still loads. Later refreshes skip the HEAD check.
    if (!m_started) {
        setArgs(m_args);
        return;
    }
    load(false);
}

QString DownloadVoicesModel::errorText() const
{
    if (m_status == QLatin1String("failed"))
        return L10n::ttsVoicesLoadFailed(m_error);
    if (m_status == QLatin1String("empty"))
        return L10n::ttsVoicesNonePublished();
    return {};
}

void DownloadVoicesModel::load(bool checkHead)
{
    // Only the newest load is followed; a late answer of an older one is ignored.
    const int turn = ++m_loadTurn;
    m_status = QStringLiteral("loading");
    emit statusChanged();
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<DownloadVoicesModel> self, QPointer<VoiceLibrary> library, int turn, bool head) -> QCoro::Task<> {
        QString error;
        QList<CatalogModel> models;
        bool failed = false;
        try {
            auto loading = library->loadCatalog(head);
            models = co_await loading;
        } catch (const std::exception &e) {
            failed = true;
            error = QString::fromUtf8(e.what());
        }
        // The page may have been closed during the wait, so self is tested before its turn is
        // read. With two loads running, the first holds turn 1 while m_loadTurn is 2, and its
        // answer or error is dropped here.
        if (!self || turn != self->m_loadTurn)
            co_return;
        // A failed load also drops the earlier catalogue, so find() finds no voice until a later
        // load succeeds.
        self->m_catalog = failed ? QList<CatalogModel>() : models;
        if (failed) {
            self->m_status = QStringLiteral("failed");
            // The catalogue's first line, then the error as thrown ("CatalogUnavailable: <cause>" when neither
            // the network nor the cache gave it), with Retry beside it.
            logLine(QStringLiteral("DownloadVoices"), QStringLiteral("catalogue not loaded: ") + error);
            self->m_error = error;
        } else if (models.isEmpty()) {
            self->m_status = QStringLiteral("empty");
            self->m_error.clear();
        } else {
            self->m_status = QStringLiteral("ready");
            self->m_error.clear();
        }
        // The status has to be set before this call, since rebuild() builds only when it is
        // "ready". The signal follows the rebuild, so whoever reacts to "ready" finds the tabs
        // already filled.
        self->rebuild();
        emit self->statusChanged();
    }(QPointer<DownloadVoicesModel>(this), m_library, turn, checkHead);
}

QString DownloadVoicesModel::interfaceLanguage() const
{
    const QString locale = CurrentLocalizations::instance().catalogue().localeName();
    // The part before the first underscore is taken, "pt" from "pt_BR", and normalized so it can
    // be compared with the catalogue's language codes.
    return l10nNormalizeLanguage(ttsPrimarySubtag(locale.section(u'_', 0, 0)));
}

bool DownloadVoicesModel::castShown() const
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("tts_multi_voice_enabled"));
}

bool DownloadVoicesModel::qualityHigh() const
{
    SupertonicQualityNotifier *quality = m_library ? m_library->supertonicQuality() : nullptr;
    return quality && quality->quality() == SupertonicQuality::high;
}

void DownloadVoicesModel::chooseHighQuality(bool on)
{
    if (SupertonicQualityNotifier *quality = m_library ? m_library->supertonicQuality() : nullptr)
        quality->choose(on ? SupertonicQuality::high : SupertonicQuality::saver);
}

// Counts are keyed by archive checksum, so the voices of one archive share a count. While the cast
// feature is switched off the map is empty, each lookup falls back to 0 and no row shows a
// character text.
QHash<QString, int> DownloadVoicesModel::characterCounts() const
{
    return castShown() ? characterVoiceCounts(m_catalog, m_language) : QHash<QString, int>();
}

// Keeps the catalogue's order and leaves gender out, because the header figure and the choice of
// the first tab use this wider list.
QList<CatalogModel> DownloadVoicesModel::languageFiltered(const QHash<QString, int> &counts) const
{
    const bool cast = castOn();
    QList<CatalogModel> out;
    for (const CatalogModel &m : m_catalog) {
        if (m_language && !m.speaks(*m_language))
            continue;
        // An archive missing from the counts reads as 0. With the cast filter on, archives counted
        // 0 or 1 are left out and those from 2 up stay.
        if (cast && counts.value(m.checksumSha256, 0) < 2)
            continue;
        out.append(m);
    }
    return out;
}

// Looks in the catalogue of the last load only. An id that isn't there gives nothing, which makes
// the sample, download and activate actions return without doing anything.
std::optional<CatalogModel> DownloadVoicesModel::find(const QString &id) const
{
    for (const CatalogModel &m : m_catalog)
        if (m.id == id)
            return m;
    return std::nullopt;
}

// Needs a living library, which it does not test itself; callers check m_library first.
std::optional<InstalledModel> DownloadVoicesModel::installedFor(const QString &id) const
{
    std::optional<InstalledModel> found;
    // A later row of the same id wins, as the page's map of installed voices does.
    for (const InstalledModel &m : m_library->installed())
        if (m.id == id)
            found = m;
    return found;
}

void DownloadVoicesModel::rebuild()
{
    // Without a ready catalogue the tabs built last are left as they are and only announced.
    if (!m_library || m_status != QLatin1String("ready")) {
        emit rowsChanged();
        return;
    }
    const QList<InstalledModel> installed = m_library->installed();
    const QStringList languages = catalogLanguages(m_catalog, interfaceLanguage());
    // The interface language becomes the filter once, at the first ready catalogue, and only if
    // that catalogue lists it; otherwise all languages show. It is marked as decided either way,
    // so later rebuilds keep the user's choice, "all languages" included.
    if (!m_languageResolved) {
        const QString device = interfaceLanguage();
        if (!device.isEmpty() && languages.contains(device))
            m_language = device;
        m_languageResolved = true;
    }
    const QHash<QString, int> counts = characterCounts();
    const QList<CatalogModel> filtered = languageFiltered(counts);
    QList<CatalogModel> genderFiltered;
    for (const CatalogModel &m : filtered)
        if (voiceGenderMatches(m_gender, m))
            genderFiltered.append(m);
    QSet<QString> installedIds;
    for (const InstalledModel &m : installed)
        installedIds.insert(m.id);
    QList<CatalogModel> downloaded;
    // Goes through the catalogue rather than the installed list, so the rows have full catalogue
    // data and its order. An installed voice the catalogue does not list gets no row, though it
    // still counts in the header figures.
    for (const CatalogModel &m : m_catalog)
        if (installedIds.contains(m.id))
            downloaded.append(m);
    const QString activeId = m_library->activeModelId();

    // The opening tab is worked out once, when the catalogue, the active voice and the filters can
    // be weighed together. Later rebuilds, after an install or a filter change, must not move the
    // user off the chosen tab.
    if (!m_initialTabApplied) {
        m_initialTabApplied = true;
        const std::optional<QString> active = activeId.isEmpty() ? std::nullopt : std::optional<QString>(activeId);
        m_currentTab = initialVoiceTab(m_focusId, active, m_language, m_catalog, filtered);
        emit currentTabChanged();
    }

    // Header.
    const qint64 unique = uniqueInstalledBytes(installed);
    qint64 total = 0;
    for (const InstalledModel &m : installed)
        total += m.sizeBytes;
    // Installed voices against those the language and cast filters leave, whatever the gender
    // filter: 3 installed with 40 left reads "3 / 40". The first number ignores the filters.
    m_installedMetric = QStringLiteral("%1 / %2").arg(installed.size()).arg(filtered.size());
    m_installedHighlighted = !installed.isEmpty();
    m_onDeviceMetric = formatVoiceMb(unique);
    // The plain sum adds the size of each installed row, so two rows of 100 MB give 200 MB. It is
    // shown only where it differs from the unique figure, and the text is empty otherwise.
    m_virtualMetric = unique != total ? L10n::ttsVoicesMetricVirtual(formatVoiceMb(total)) : QString();

    // The two lists run in parallel: entry i of m_tabRows holds the rows of entry i of m_tabs.
    // Append to both together, or each later tab shows another tab's rows.
    m_tabs.clear();
    m_tabRows.clear();
    for (const VoiceFamily family : kFamilies) {
        // The largest size in the family over the whole catalogue, so the figure in the intro
        // doesn't change with the filters. Only the natural intro uses it.
        qint64 introMb = 0;
        for (const CatalogModel &m : m_catalog)
            if (voiceFamilyOf(m) == family)
                introMb = std::max(introMb, m.sizeMb);
        // The tab counts the voices its sections list: a family may leave some voices out of every section (the
        // multilingual tab groups only female and male voices), and the count must not promise those.
        const QList<VoiceSection> sections = voiceSectionsFor(family, genderFiltered);
        int familyCount = 0;
        for (const VoiceSection &section : sections)
            familyCount += int(section.models.size());
        m_tabs.append(QVariantMap{{QStringLiteral("label"), familyLabel(family)}, {QStringLiteral("count"), familyCount}});

        QVariantList rows;
        if (!sections.isEmpty()) {
            QString intro;
            switch (family) {
            case VoiceFamily::natural:
                intro = L10n::ttsVoicesIntroNatural(QString::number(introMb));
                break;
            case VoiceFamily::light:
                intro = L10n::ttsVoicesIntroLightDesktop();
                break;
            case VoiceFamily::multilingual:
                intro = (m_language ? L10n::ttsVoicesSupertonicIntroLanguage(ttsLanguageDisplayName(*m_language))
                                    : L10n::ttsVoicesSupertonicIntro())
                        + u' ' + L10n::ttsVoicesNoteSupertonicPack();
                break;
            }
            QVariantMap introRow = textRow("intro", intro);
            introRow.insert(QStringLiteral("quality"), family == VoiceFamily::multilingual);
            rows.append(introRow);
            int sectionIndex = 0;
            for (const VoiceSection &section : sections) {
                QVariantMap header = sectionHeader(section);
                // Numbers the headers alone, from 0 in each tab; intro and voice rows in between
                // don't count.
                header.insert(QStringLiteral("index"), sectionIndex++);
                rows.append(header);
                for (const CatalogModel &m : section.models)
                    rows.append(voiceRow(m, counts));
            }
        } else if (!m_language || !filtered.isEmpty()) {
            // Some voices remain in other tabs, or no language is set. The language is named only
            // for the multilingual family with a filter on; the check also keeps *m_language from
            // being read while empty.
            rows.append(textRow("empty", family == VoiceFamily::multilingual && m_language
                                             ? L10n::ttsVoicesSupertonicNoLanguage(ttsLanguageDisplayName(*m_language))
                                             : L10n::ttsVoicesNoneInTab()));
        } else {
            // Reached only with a language chosen and no voice left by the language and cast
            // filters, so *m_language has a value here. All three family tabs then show this row.
            rows.append(textRow("noVoice", L10n::ttsVoicesNoneForLanguage(ttsLanguageDisplayName(*m_language))));
        }
        m_tabRows.append(QVariant(rows));
    }

    // The downloaded tab: every downloaded voice whatever the filters, by family, the active one first.
    QVariantList rows;
    int familyIndex = 0;
    for (const VoiceFamily family : kFamilies) {
        QList<CatalogModel> voices;
        for (const CatalogModel &m : downloaded)
            if (voiceFamilyOf(m) == family)
                voices.append(m);
        if (voices.isEmpty())
            continue;
        // Only the active voice moves; the others keep catalogue order. With a, b, c and c active
        // the result is c, a, b.
        std::stable_partition(voices.begin(), voices.end(), [&](const CatalogModel &m) { return m.id == activeId; });
        QVariantMap header = sectionRow(familyLabel(family).toUpper(), L10n::ttsVoicesFilterCount(int(voices.size())));
        header.insert(QStringLiteral("index"), familyIndex++);
        rows.append(header);
        for (const CatalogModel &m : voices) {
            QVariantMap row = voiceRow(m, counts);
            // voiceRow() marks the voice the page was opened for; that mark belongs to the family
            // tabs and is cleared here.
            row.insert(QStringLiteral("highlighted"), false);
            rows.append(row);
        }
    }
    // As in the family tabs, an empty list gets a text row, so each tab has at least one row.
    if (rows.isEmpty())
        rows.append(textRow("empty", L10n::ttsVoicesNoneDownloaded()));
    m_tabs.append(QVariantMap{{QStringLiteral("label"), L10n::ttsVoicesTabDownloaded()},
                              {QStringLiteral("count"), int(downloaded.size())}});
    m_tabRows.append(QVariant(rows));
    emit rowsChanged();
}

// Makes the row for both the family tabs and the downloaded tab. It reads the installed list
// afresh, so an install or removal shows at the next rebuild().
QVariantMap DownloadVoicesModel::voiceRow(const CatalogModel &m, const QHash<QString, int> &counts) const
{
    const std::optional<InstalledModel> installed = installedFor(m.id);
    QSet<QString> checksums;
    for (const InstalledModel &i : m_library->installed())
        checksums.insert(i.checksumSha256);
    const bool supported = m.engine != TtsModelEngine::vits;
    const bool active = installed && m.id == m_library->activeModelId();
    // The voice itself isn't installed, but another with the same archive checksum is. If A and B
    // share an archive and A is installed, B is offered as "add" instead of "download".
    const bool siblingOnDisk = !installed && checksums.contains(m.checksumSha256);
    const int characters = counts.value(m.checksumSha256, 0);

    QString note;
    if (m.voiceId && (m.engine == TtsModelEngine::piper || m.engine == TtsModelEngine::supertonic)) {
        if (siblingOnDisk)
            note = L10n::ttsVoicesNoteSharedInstalled();
    } else if (m.engine == TtsModelEngine::vits) {
        note = L10n::ttsVoicesNoteEngineWiring();
    }
    QString action;
    // The order of the tests decides. A voice not installed is tried as "add", then "download",
    // then "comingSoon"; an installed one as "active", then "setActive", then "awaiting".
    if (!installed)
        action = siblingOnDisk ? QStringLiteral("add") : supported ? QStringLiteral("download") : QStringLiteral("comingSoon");
    else
        action = active ? QStringLiteral("active") : supported ? QStringLiteral("setActive") : QStringLiteral("awaiting");
    const QStringList languages = m.languages();
    // "tappable" is true in just the case where the action is "setActive", so keep the two
    // conditions in step. The language text is the voice's own language field for up to one
    // language and a count from two up; the character text also starts at two.
    return {
        {QStringLiteral("kind"), QStringLiteral("voice")},
        {QStringLiteral("id"), m.id},
        {QStringLiteral("name"), m.name},
        {QStringLiteral("deviceChip"), deviceChip(voiceDeviceClassFor(m.engine, m_library->measuredCost(m.engine)))},
        {QStringLiteral("gender"), m.gender},
        {QStringLiteral("languageText"),
         languages.size() <= 1 ? m.language : L10n::ttsVoicesLanguageCount(int(languages.size()))},
        {QStringLiteral("sizeText"), QStringLiteral("%1 MB").arg(m.sizeMb)},
        {QStringLiteral("characterText"), characters > 1 ? L10n::ttsVoicesCharacterVoices(characters) : QString()},
        {QStringLiteral("description"), m.description},
        {QStringLiteral("note"), note},
        {QStringLiteral("hasSample"), !m.sampleUrl.isEmpty()},
        {QStringLiteral("action"), action},
        {QStringLiteral("installed"), installed.has_value()},
        {QStringLiteral("supported"), supported},
        {QStringLiteral("active"), active},
        {QStringLiteral("highlighted"), voiceRowHighlighted(m_focusId, m.id)},
        {QStringLiteral("tappable"), installed && !active && supported},
    };
}

void DownloadVoicesModel::setCurrentTab(int tab)
{
    // Tabs 0 to 2 are the families and 3 the downloaded voices. Choosing the current tab again
    // sends no signal, and no rebuild is needed because the rows of all tabs are kept ready.
    if (tab == m_currentTab || tab < 0 || tab > 3)
        return;
    m_currentTab = tab;
    emit currentTabChanged();
}

QString DownloadVoicesModel::languageChip() const
{
    if (!m_language)
        return L10n::ttsVoicesFilterAllLanguages();
    const QString flag = ttsFlagEmoji(*m_language, QString());
    // The space is added only along with a flag, so a language without one does not start with a
    // blank.
    return (flag.isEmpty() ? QString() : flag + u' ') + ttsLanguageDisplayName(*m_language);
}

QVariantList DownloadVoicesModel::languageRows() const
{
    auto row = [](const QString &code, const QString &flag, const QString &name, int count, bool selected) {
        return QVariantMap{{QStringLiteral("code"), code},
                           {QStringLiteral("flag"), flag},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("count"), L10n::ttsVoicesFilterCount(count)},
                           {QStringLiteral("selected"), selected}};
    };
    // The code "*" stands for no filter, and chooseLanguage() turns it back into that. The counts
    // come from the whole catalogue, so the gender and cast filters do not change them.
    QVariantList rows{row(QStringLiteral("*"), QStringLiteral("🌐"), L10n::ttsVoicesFilterAllLanguages(),
                          int(m_catalog.size()), !m_language)};
    for (const QString &code : catalogLanguages(m_catalog, interfaceLanguage()))
        rows.append(row(code, ttsFlagEmoji(code, QString()), ttsLanguageDisplayName(code), voiceCountFor(m_catalog, code),
                        m_language == code));
    return rows;
}

void DownloadVoicesModel::chooseLanguage(const QString &code)
{
    m_language = code == QLatin1String("*") || code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    // Without this, choosing "all languages" before the first rebuild() would be replaced by the
    // interface language.
    m_languageResolved = true;
    rebuild();
}

void DownloadVoicesModel::chooseGender(int filter)
{
    // The number is cast straight to the enum below, and a cast checks nothing, so values outside
    // 0 to 2 are refused here.
    if (filter < 0 || filter > 2)
        return;
    m_gender = VoiceGenderFilter(filter);
    rebuild();
}

void DownloadVoicesModel::toggleCast()
{
    m_castOnly = !m_castOnly;
    rebuild();
}

QVariantMap DownloadVoicesModel::progressFor(const QString &id) const
{
    const std::optional<DownloadProgress> p =
        m_library && m_progressSeen.contains(id) ? m_library->latestProgress(id) : std::nullopt;
    // Nothing is shown for a voice without an event since the page was made, nor once it is
    // installed, when its row tells that already. The map then holds "shown" alone.
    if (!p || p->phase == DownloadPhase::installed)
        return {{QStringLiteral("shown"), false}};
    QString label;
    QString tone;
    switch (p->phase) {
    case DownloadPhase::queued:
        label = L10n::ttsDownloadQueued();
        break;
    case DownloadPhase::downloading:
        // Rounded to the nearest whole percent: a fraction of 0.426 shows 43.
        label = L10n::ttsDownloadDownloading(int(std::lround(p->progressFraction() * 100)));
        break;
    case DownloadPhase::verifying:
        label = L10n::ttsDownloadVerifying();
        break;
    case DownloadPhase::extracting:
        label = L10n::ttsDownloadExtracting();
        break;
    case DownloadPhase::failed:
        label = L10n::ttsDownloadFailed(p->error.value_or(L10n::ttsDownloadFailureUnknown()));
        tone = QStringLiteral("failed");
        break;
    case DownloadPhase::cancelled:
        label = L10n::ttsDownloadCancelled();
        tone = QStringLiteral("cancelled");
        break;
    case DownloadPhase::installed:
        break;
    }
    // A fraction is given only while downloading with a known total. In the other phases, or when
    // the size is unknown, it is -1, which a reader must not take for progress.
    const bool known = p->phase == DownloadPhase::downloading && p->totalBytes > 0;
    // Failed and cancelled are the phases that set a tone, so an empty tone means work is still
    // under way and the bar shows.
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("bar"), tone.isEmpty()},
            {QStringLiteral("fraction"), known ? p->progressFraction() : -1.0},
            {QStringLiteral("label"), label},
            {QStringLiteral("tone"), tone}};
}

QString DownloadVoicesModel::sampleStateFor(const QString &id) const
{
    if (!m_library)
        return QStringLiteral("idle");
    if (m_library->sampleLoadingId() == id)
        return QStringLiteral("loading");
    return m_library->samplePlayingId() == id ? QStringLiteral("playing") : QStringLiteral("idle");
}

void DownloadVoicesModel::toggleSample(const QString &id)
{
    const std::optional<CatalogModel> model = find(id);
    if (!model || !m_library)
        return;
    // Parameters instead of captures, as in load(). The page can close while the sample is
    // starting, so self is tested again before the signal; a sample that breaks off later reaches
    // the same signal through sampleFailed.
    [](QPointer<DownloadVoicesModel> self, QPointer<VoiceLibrary> library, QString voice, QString url) -> QCoro::Task<> {
        auto toggling = library->toggleSample(voice, url);
        const bool played = co_await toggling;
        if (!played && self)
            emit self->previewFailed();
    }(QPointer<DownloadVoicesModel>(this), m_library, id, model->sampleUrl);
}

// An empty map means there is nothing to ask. This only words the question; download() does not
// check whether it was asked.
QVariantMap DownloadVoicesModel::downloadQuestion(const QString &id) const
{
    const std::optional<CatalogModel> model = find(id);
    if (!model || !m_library)
        return {};
    if (model->engine == TtsModelEngine::kokoro || model->engine == TtsModelEngine::supertonic
        || model->engine == TtsModelEngine::matcha) {
        // Asks from a measured cost of 0.8 up: 1.23 asks and is shown as "1.2", while 0.5 does
        // not. An engine with no measurement yet brings no question.
        if (const std::optional<double> cost = m_library->measuredCost(model->engine); cost && *cost >= 0.8)
            return {{QStringLiteral("title"), L10n::ttsVoicesHardwareWarnTitle()},
                    {QStringLiteral("body"), L10n::ttsVoicesHeavyWarnBody(model->name, oneDecimal(*cost))}};
    }
    // This computer reports no memory figure to compare with the voice's need, so no memory warning is due.
    return {};
}

void DownloadVoicesModel::download(const QString &id)
{
    if (const std::optional<CatalogModel> model = find(id); model && m_library)
        m_library->enqueue(*model);
}

void DownloadVoicesModel::activate(const QString &id)
{
    const std::optional<CatalogModel> model = find(id);
    // The library is tested before installedFor(), which relies on it. Voices of the vits engine
    // and voices not installed can't become active.
    if (!model || !m_library || model->engine == TtsModelEngine::vits || !installedFor(id))
        return;
    // The task is started and not awaited, so its result is not read; the rows follow when the
    // library sends activeChanged.
    auto setting = m_library->setActiveOfflineModel(id);
    Q_UNUSED(setting);
}

QString DownloadVoicesModel::removeQuestion(const QString &id) const
{
    const std::optional<CatalogModel> model = find(id);
    // A voice the catalogue doesn't hold is named by its id, so the question is never left without
    // a name.
    return L10n::ttsVoicesRemoveBody(model ? model->name : id);
}

void DownloadVoicesModel::remove(const QString &id)
{
    if (!m_library)
        return;
    // The catalogue is not consulted, so an installed voice it no longer lists can still be
    // removed. The rows follow through installedChanged.
    auto removing = m_library->remove(id);
    Q_UNUSED(removing);
}

void DownloadVoicesModel::useDeviceVoices()
{
    AppRouter::instance().push(QStringLiteral("/tts-system-voices"));
}
