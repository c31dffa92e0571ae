/*
 * Backs the add-source sheet: it turns typed text into catalogue suggestions and a checked
 * address, then stores the source. The free functions hold the text rules and keep no state; the
 * model calls them with its current fields. A singleton passes open requests on as a signal, and
 * the model's start() sets the fields for a new round. Edits, pastes and picks change those fields
 * until submit() checks the address and launches save(), a coroutine that can outlive the sheet.
 * Bindings refresh through one shared changed() signal.
 */
#include "features/discover/screens/add_source_sheet_model.h"

#include "core/logging/log.h"
#include "features/discover/data/discover_sources.h"
#include "l10n/gen/keys/discover.h"
#include "shared/components/generated_book_cover.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QSet>
#include <QUrl>

namespace AddSourceRules {

QString suggestionQuery(const QString &address)
{
    QString query = address.trimmed().toLower();
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (query.startsWith(scheme)) {
            query.remove(0, scheme.size());
            break;
        }
    if (query.startsWith(QLatin1String("www.")))
        query.remove(0, 4);
    return query;
}

QList<SourceModel> suggestions(const QString &address, const QList<SourceModel> &suggestible, const QList<CustomSource> &custom)
{
    const QString query = suggestionQuery(address);
    // Every string contains the empty string, so without this check a blank query would match the
    // whole list.
    if (query.isEmpty())
        return {};
    QSet<QString> have;
    for (const CustomSource &source : custom)
        have.insert(source.host());
    QList<SourceModel> out;
    for (const SourceModel &source : suggestible) {
        if (have.contains(source.host))
            continue;
        if (source.host.toLower().contains(query) || (source.displayName && source.displayName->toLower().contains(query)))
            out << source;
        // Stops at the third match, so the order of the suggestible list decides which matches are
        // offered.
        if (out.size() == 3)
            break;
    }
    return out;
}

Checked checkAddress(const QString &address)
{
    QString url = address.trimmed();
    if (url.isEmpty())
        return {{}, QStringLiteral("discoverUrlRequired")};
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        url.prepend(QStringLiteral("https://"));
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {{}, QStringLiteral("discoverUrlInvalid")};
    if (!url.endsWith(u'/'))
        url += u'/';
    return {url, {}};
}

} // namespace AddSourceRules

AddSourceSheets &AddSourceSheets::instance()
{
    static AddSourceSheets *sheets = new AddSourceSheets();
    return *sheets;
}

AddSourceSheets *AddSourceSheets::create(QQmlEngine *, QJSEngine *)
{
    AddSourceSheets *sheets = &instance();
    // The engine would otherwise take ownership of the object returned here and could delete it
    // while C++ callers still use instance().
    QJSEngine::setObjectOwnership(sheets, QJSEngine::CppOwnership);
    return sheets;
}

void AddSourceSheets::open(const QString &initialUrl, const QString &initialDisplayName, bool autoFavorite)
{
    emit openRequested(initialUrl, initialDisplayName, autoFavorite);
}

namespace {

AddSourceSheetModel::Deps defaultDeps(DiscoverSources &sources)
{
    AddSourceSheetModel::Deps deps;
    // The lambda holds a reference, so the sources object must outlive every call made through it.
    deps.addFavorite = [&sources](QString host) { return sources.toggleFavorite(std::move(host), false); };
    return deps;
}

} // namespace

AddSourceSheetModel::AddSourceSheetModel(QObject *parent)
    : AddSourceSheetModel(DiscoverSources::instance(), defaultDeps(DiscoverSources::instance()), parent)
{
}

AddSourceSheetModel::AddSourceSheetModel(DiscoverSources &sources, Deps deps, QObject *parent)
    : QObject(parent), m_sources(&sources), m_deps(std::move(deps))
{
    // Suggestions follow the catalogue as it arrives.
    connect(&sources, &DiscoverSources::changed, this, &AddSourceSheetModel::changed);
}

void AddSourceSheetModel::setDisplayName(const QString &name)
{
    // Emitting only on a real change keeps a two-way binding from looping.
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

void AddSourceSheetModel::setAutoFavorite(bool on)
{
    if (on == m_autoFavorite)
        return;
    m_autoFavorite = on;
    emit changed();
}

void AddSourceSheetModel::start(const QString &initialUrl, const QString &initialDisplayName, bool autoFavorite)
{
    m_address = initialUrl;
    m_name = initialDisplayName;
    m_autoFavorite = autoFavorite;
    m_error.clear();
    m_saving = false;
    m_showSuggestions = false;
    emit changed();
}

// An error already shown stays during typing; the next submit, paste, clear or applied suggestion
// removes it.
void AddSourceSheetModel::editAddress(const QString &text)
{
    m_address = text;
    m_showSuggestions = !text.isEmpty();
    emit changed();
}

void AddSourceSheetModel::clearAddress()
{
    m_address.clear();
    m_error.clear();
    m_showSuggestions = false;
    emit addressReplaced(m_address);
    emit changed();
}

bool AddSourceSheetModel::paste(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_address = trimmed;
    m_error.clear();
    // The field reports the new text as an edit; suggestions stay hidden until the user's next change.
    emit addressReplaced(m_address);
    m_showSuggestions = false;
    emit changed();
    return true;
}

bool AddSourceSheetModel::pasteFromClipboard()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return paste(clipboard ? clipboard->text() : QString());
}

QList<SourceModel> AddSourceSheetModel::currentSuggestions() const
{
    // No list is offered before the first edit, after the sources object is gone, or while the
    // catalogue is not in its Data state.
    if (!m_showSuggestions || !m_sources || m_sources->state() != DiscoverSources::State::Data)
        return {};
    return AddSourceRules::suggestions(m_address, m_sources->suggestibleSources(), m_sources->custom().sources());
}

QVariantList AddSourceSheetModel::suggestions() const
{
    QVariantList out;
    for (const SourceModel &source : currentSuggestions()) {
        // The host stands in only for a missing name. A name that is present but empty stays empty
        // and gets the letter "?".
        const QString name = source.displayName.value_or(source.host);
        out << QVariantMap{{"host", source.host},
                           {"name", name},
                           {"hasDisplayName", source.displayName.has_value()},
                           {"faviconUrl", source.faviconUrl.value_or(QString())},
                           {"letter", name.isEmpty() ? QStringLiteral("?") : firstGrapheme(name).toUpper()}};
    }
    return out;
}

void AddSourceSheetModel::applySuggestion(int index)
{
    // The list is computed afresh, so an index from an older list may be out of range and is then
    // ignored. The local copy also keeps the chosen entry intact while m_address changes below.
    const QList<SourceModel> list = currentSuggestions();
    if (index < 0 || index >= list.size())
        return;
    const SourceModel &source = list[index];
    m_address = source.baseUrl.isEmpty() ? QStringLiteral("https://") + source.host : source.baseUrl;
    emit addressReplaced(m_address);
    // A name the user has typed is kept; only a blank one is filled from the suggestion.
    if (m_name.trimmed().isEmpty() && source.displayName && !source.displayName->isEmpty()) {
        m_name = *source.displayName;
        emit nameReplaced(m_name);
    }
    m_error.clear();
    // Cleared after addressReplaced, because the view may report the new text through editAddress,
    // which turns suggestions on again.
    m_showSuggestions = false;
    emit changed();
}

void AddSourceSheetModel::submit()
{
    // A second tap during a running save must not start another one.
    if (m_saving)
        return;
    const AddSourceRules::Checked checked = AddSourceRules::checkAddress(m_address);
    if (!checked.errorKey.isEmpty()) {
        m_error = checked.errorKey == QLatin1String("discoverUrlRequired") ? L10n::discoverUrlRequired() : L10n::discoverUrlInvalid();
        emit changed();
        return;
    }
    m_error.clear();
    m_saving = true;
    emit changed();
    const QString name = m_name.trimmed();
    // The coroutine runs on after its task object is dropped, and it handles its own failures. A
    // blank name is passed as no name at all.
    QCoro::Task<> task = save(checked.url, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    Q_UNUSED(task);
}

QCoro::Task<> AddSourceSheetModel::save(QString url, std::optional<QString> name)
{
    // The destructor sets this shared flag to false. The copy outlives the model, so the coroutine
    // can tell after a suspension whether members may still be touched.
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<DiscoverSources> sources = m_sources;
    // Read before the first suspension: later changes to the switch do not affect this save, and
    // the member may be gone by then.
    const bool autoFavorite = m_autoFavorite;
    const auto addFavorite = m_deps.addFavorite; // the sheet may close while this runs
    const CustomSource source{url, name};
    try {
        if (!sources)
            throw std::runtime_error("no sources");
        auto adding = sources->custom().add(source, true);
        co_await adding;
        // A catalogue source the service hides becomes visible for this user; a failed lookup changes nothing.
        try {
            auto catalogue = sources->okCatalogue();
            const auto list = co_await catalogue;
            // The sources object may have been destroyed during the wait, so the pointer is tested
            // again after each suspension before use.
            if (sources && list)
                for (const SourceModel &entry : *list)
                    if (entry.host == source.host() && !entry.isVisible) {
                        sources->revealed().add({entry.host});
                        break;
                    }
        } catch (const std::exception &error) {
            logLine("AddSource", QStringLiteral("reveal lookup failed: ") + QString::fromUtf8(error.what()));
        }
        if (autoFavorite && sources && !sources->favoriteHosts().contains(source.host()) && addFavorite) {
            auto favorite = addFavorite(source.host());
            co_await favorite;
        }
    } catch (const std::exception &error) {
        logLine("AddSource", QStringLiteral("save failed: ") + QString::fromUtf8(error.what()));
        // With the sheet gone, the failure is only logged. Otherwise m_saving is released so the
        // user can submit again.
        if (*alive) {
            m_saving = false;
            m_error = L10n::discoverSourceSaveFailed();
            emit changed();
        }
        co_return;
    }
    // Reached only when the source was stored without an exception; a failed reveal lookup does
    // not prevent it. saved() comes last, when m_saving is already false.
    if (*alive) {
        m_saving = false;
        emit changed();
        emit saved();
    }
}
