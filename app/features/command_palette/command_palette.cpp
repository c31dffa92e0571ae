/*
 * Builds and runs the command palette, one list that mixes recent reading, library and chapter
 * matches, shortcut commands and a text search row. The model starts with commands alone, then
 * load() brings the entries and after them the chapter titles; a new query or new data rebuilds
 * the whole list through buildPaletteItems(). Activating a row dispatches its command or pushes
 * its location. The launcher turns the shortcut hook into a request to open, and one shared flag
 * keeps a second palette from opening.
 */
#include "features/command_palette/command_palette.h"

#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "features/library/data/library_search_service.h"
#include "features/library/presentation/screens/library_search_controller.h"
#include "l10n/app_localizations_qml.h"
#include "shared/navigation/reader_location.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

namespace {

const char *groupKey(PaletteGroup group)
{
    switch (group) {
    case PaletteGroup::continueReading: return "paletteGroupContinue";
    case PaletteGroup::library: return "paletteGroupLibrary";
    case PaletteGroup::chapters: return "paletteGroupChapters";
    case PaletteGroup::commands: return "paletteGroupCommands";
    case PaletteGroup::text: return "paletteGroupText";
    }
    return "";
}

// A book with key 12 leads to /books/12, another entry to /novel/12. No command is set, so
// activate() follows the location.
PaletteItem entryItem(PaletteGroup group, const LibrarySearchEntry &entry)
{
    return PaletteItem{group,
                       entry.isBook() ? QStringLiteral("menu_book") : QStringLiteral("auto_stories"),
                       entry.title,
                       entry.author,
                       {},
                       (entry.isBook() ? QStringLiteral("/books/") : QStringLiteral("/novel/")) + entry.key(),
                       std::nullopt};
}

bool &openFlag()
{
    // Held outside the model, so the launcher can ask whether a palette is open without having a
    // model at hand.
    static bool open = false;
    return open;
}

} // namespace

QList<PaletteItem> buildPaletteItems(const QString &query, const QList<LibrarySearchEntry> &entries,
                                     const ChapterTitleIndex &chapters, const ShortcutBindings &bindings,
                                     const std::function<bool(ShortcutScope)> &hasHandler,
                                     const std::function<QString(const char *)> &labelOf,
                                     const std::function<QString(const QString &)> &searchTextTitle)
{
    QList<PaletteItem> items;
    QString q = query.trimmed();
    // A leading '>' limits the list to commands: " > Zoom " becomes "Zoom", and ">" alone lists
    // commands of all handled scopes, not just the app's.
    const bool commandsOnly = q.startsWith(QLatin1Char('>'));
    if (commandsOnly)
        q = q.mid(1).trimmed();
    const bool searchable = isSearchableQuery(q);
    if (!commandsOnly) {
        if (q.isEmpty()) {
            // Sorting needs a copy, as the entries are const. Entries with equal activity keep
            // their given order, and the five latest are shown.
            QList<LibrarySearchEntry> recent = entries;
            std::stable_sort(recent.begin(), recent.end(),
                             [](const auto &a, const auto &b) { return a.lastActivity > b.lastActivity; });
            for (qsizetype i = 0; i < std::min<qsizetype>(5, recent.size()); ++i)
                items << entryItem(PaletteGroup::continueReading, recent[i]);
        } else if (searchable) {
            const QList<LibraryEntryMatch> matches = matchEntries(entries, q);
            for (qsizetype i = 0; i < std::min<qsizetype>(6, matches.size()); ++i)
                items << entryItem(PaletteGroup::library, matches[i].entry);
            const auto [held, total] = chapters.match(q);
            Q_UNUSED(total);
            for (qsizetype i = 0; i < std::min<qsizetype>(8, held.size()); ++i) {
                const ChapterTitleMatch &match = held[i];
                items << PaletteItem{PaletteGroup::chapters, QStringLiteral("format_list_bulleted"), match.title,
                                     match.entry.title, {}, ReaderRoutes::readerLocation(match.entry.readerKey, match.chapterIndex),
                                     std::nullopt};
            }
        }
    }
    // Commands match by lower-cased substring, so "the" finds "Theme", and they are searched even
    // when isSearchableQuery() rejects the query.
    const QString c = q.toLower();
    for (const AppShortcutInfo &info : appShortcuts()) {
        if (info.shortcut == AppShortcut::searchEverything || !hasHandler(info.scope))
            continue;
        const QString label = labelOf(info.labelKey);
        if (!c.isEmpty() && !label.toLower().contains(c))
            continue;
        // With nothing typed, only app-wide commands join the recent entries; the others appear
        // once the user types or starts with '>'.
        if (c.isEmpty() && !commandsOnly && info.scope != ShortcutScope::app)
            continue;
        const QList<ShortcutChord> chords = bindings.chordsFor(info.shortcut);
        // Only the first chord is shown, its parts joined by '+'; a command without a chord gets
        // an empty key cap.
        items << PaletteItem{PaletteGroup::commands, QStringLiteral("keyboard_alt"), label, {},
                             chords.isEmpty() ? QString() : chords.first().parts().join(QLatin1Char('+')), {},
                             info.shortcut};
    }
    if (!commandsOnly && searchable) {
        // The query is encoded into the location: "red fox" gives /library-search?q=red%20fox.
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("q"), q);
        items << PaletteItem{PaletteGroup::text, QStringLiteral("manage_search"), searchTextTitle(q), {}, {},
                             QStringLiteral("/library-search?") + params.toString(QUrl::FullyEncoded), std::nullopt};
    }
    return items;
}

CommandPaletteModel::CommandPaletteModel(QObject *parent) : QObject(parent)
{
    rebuild();
}

// Tells a load() that is still waiting that the model is gone; the coroutine shares ownership of
// the flag, so it can read it afterwards.
CommandPaletteModel::~CommandPaletteModel()
{
    *m_alive = false;
}

bool CommandPaletteModel::isOpen() { return openFlag(); }

bool CommandPaletteModel::tryOpen()
{
    // A true result takes the flag, and closed() must follow to release it, or no palette can open
    // again.
    if (openFlag())
        return false;
    openFlag() = true;
    return true;
}

void CommandPaletteModel::closed() { openFlag() = false; }

void CommandPaletteModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_selected = 0;
    rebuild();
    emit selectionChanged();
}

void CommandPaletteModel::setData(QList<LibrarySearchEntry> entries, ChapterTitleIndex chapters)
{
    m_entries = std::move(entries);
    m_chapters = std::move(chapters);
    rebuild();
}

void CommandPaletteModel::rebuild()
{
    const ShortcutDispatcher &dispatcher = ShortcutDispatcher::instance();
    m_items = buildPaletteItems(
        m_query, m_entries, m_chapters, ShortcutBindingsNotifier::instance().bindings(),
        [&dispatcher](ShortcutScope scope) { return dispatcher.hasHandler(scope); },
        [](const char *key) { return AppLocalizationsQml::text(QString::fromLatin1(key), {}); },
        [](const QString &q) { return AppLocalizationsQml::text(QStringLiteral("paletteSearchText"), {q}); });
    // A shorter list can leave the index past its end: index 6 with 4 items goes back to 0. An
    // index that still fits is kept.
    if (m_selected >= m_items.size()) {
        m_selected = 0;
        emit selectionChanged();
    }
    emit rowsChanged();
}

QVariantList CommandPaletteModel::rows() const
{
    QVariantList out;
    std::optional<PaletteGroup> last;
    // Items of one group stand together, so a header is due wherever the group differs from the
    // row before: commands, commands, text gives true, false, true.
    for (const PaletteItem &item : m_items) {
        out << QVariantMap{{QStringLiteral("groupKey"), QString::fromLatin1(groupKey(item.group))},
                           {QStringLiteral("header"), !last || *last != item.group},
                           {QStringLiteral("icon"), item.icon},
                           {QStringLiteral("title"), item.title},
                           {QStringLiteral("subtitle"), item.subtitle},
                           {QStringLiteral("keyCap"), item.keyCap}};
        last = item.group;
    }
    return out;
}

void CommandPaletteModel::setSelectedIndex(int index)
{
    if (index == m_selected || index < 0 || index >= m_items.size())
        return;
    m_selected = index;
    emit selectionChanged();
}

void CommandPaletteModel::moveSelection(int delta)
{
    const int count = int(m_items.size());
    if (count == 0)
        return;
    // Wraps both ways; count is added because % keeps the sign of a negative number. With 5 items,
    // -1 from row 0 gives (-1 + 5) % 5 = 4, and +1 from row 4 gives 0.
    m_selected = ((m_selected + delta) % count + count) % count;
    emit selectionChanged();
}

void CommandPaletteModel::activate(int index)
{
    if (m_items.isEmpty())
        return;
    // An index outside the list is clamped: with 3 items, -1 runs the first and 9 the last.
    const PaletteItem item = m_items[std::clamp(index, 0, int(m_items.size()) - 1)];
    // On a later turn, so the row's page or command lands on the screen beneath once the palette has closed;
    // the palette's model is gone by then.
    if (item.command) {
        const AppShortcut command = *item.command;
        // The application is the timer's context because a timer tied to the model would be
        // cancelled when the model is destroyed.
        QTimer::singleShot(0, QCoreApplication::instance(), [command] { ShortcutDispatcher::instance().dispatch(command); });
    } else if (!item.location.isEmpty()) {
        const QString location = item.location;
        QTimer::singleShot(0, &AppRouter::instance(), [location] { AppRouter::instance().push(location); });
    }
}

void CommandPaletteModel::load()
{
    std::shared_ptr<bool> alive = m_alive;
    // The lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine's frame; captures would be lost with the lambda object when load() returns.
    auto run = [](CommandPaletteModel *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        try {
            LibrarySearchService service(DatabaseService::instance().db());
            auto entriesTask = service.loadEntries();
            QList<LibrarySearchEntry> entries = co_await entriesTask;
            // Has to be checked after each wait, before self is touched.
            if (!*alive)
                co_return;
            // Shows the entries while the chapter titles are still being read. The list is copied
            // because that read and the second setData() use it again.
            self->setData(entries, {});
            auto indexTask = service.loadChapterTitles(entries);
            ChapterTitleIndex index = co_await indexTask;
            if (!*alive)
                co_return;
            self->setData(entries, std::move(index));
        } catch (...) {
            // Without the library the palette still lists commands.
        }
    };
    QCoro::Task<> task = run(this, alive);
    Q_UNUSED(task);
}

#include "core/shortcuts/app_shortcuts_host.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

std::unique_ptr<CommandPaletteLauncher> CommandPaletteLauncher::create(AppScope &)
{
    return std::unique_ptr<CommandPaletteLauncher>(new CommandPaletteLauncher());
}

CommandPaletteLauncher::CommandPaletteLauncher()
{
    // The launcher is looked up when the hook is called, so the hook reaches the one in the
    // current scope.
    AppShortcutsHooks::instance().showCommandPalette = [] { CommandPaletteLauncher::instance().show(); };
}

CommandPaletteLauncher &CommandPaletteLauncher::instance()
{
    return AppScope::instance().get<CommandPaletteLauncher>();
}

CommandPaletteLauncher *CommandPaletteLauncher::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<CommandPaletteLauncher>();
}

void CommandPaletteLauncher::show()
{
    if (CommandPaletteModel::isOpen())
        return;
    // This only asks for a palette; the open flag is taken by tryOpen(), not here.
    emit openRequested();
}
