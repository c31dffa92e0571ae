/*
 * Holds the catalogue of sidebar places, the user's arrangement of them, and the notifier that
 * puts an arrangement in force, saves it and shows it to QML. Saved text is parsed into a
 * preloaded slot, which the notifier copies when it is constructed, so `load` has to run first.
 * Edits from QML arrive as id and section strings, are resolved against the catalogue, and produce
 * a new `SidebarLayout` value. `set` then compares, publishes and stores that value. Rows go back
 * to QML as maps joining catalogue data with the tab's icons.
 */
#include "core/desktop/sidebar_layout.h"

#include "core/config/preference_store.h"
#include "core/router/settings_pages.h"
#include "core/state/app_scope.h"
#include "core/state/preloaded.h"
#include "core/state/qml_singleton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <QSet>

namespace {

using E = SidebarEntry;
using S = SidebarSection;

// The slot is shared by `load`, the notifier's constructor and `set`. It falls back to the
// defaults when nothing was loaded, so the dereference always finds a value.
SidebarLayout &preloadedLayout()
{
    std::optional<SidebarLayout> &slot = Preloaded<SidebarLayoutNotifier, SidebarLayout>::slot();
    if (!slot)
        slot = SidebarLayout::defaults();
    return *slot;
}

// This order decides the order of sections in the JSON and in QML, and which copy wins when saved
// text lists an entry twice.
constexpr S kSections[] = {S::library, S::find, S::you};

QString jsonText(const QString &text)
{
    // Wrapping the text in an array lets Qt do the quoting and escaping; cutting off the first and
    // last byte then drops the brackets: ["tab:books"] becomes "tab:books" with its quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

std::optional<SidebarEntry> entryById(const QString &id)
{
    for (const SidebarEntryInfo &info : sidebarEntries()) {
        if (id == QLatin1String(info.id))
            return info.entry;
    }
    return std::nullopt;
}

std::optional<SidebarSection> sectionByName(const QString &name)
{
    for (S section : kSections) {
        if (sidebarSectionName(section) == name)
            return section;
    }
    return std::nullopt;
}

// A settings page's row: its route, icon and name are the page's own.
SidebarEntryInfo settingsPageEntry(SidebarEntry entry, const char *id, const char *route)
{
    const SettingsPage *page = SettingsPages::byRoute(QString::fromLatin1(route));
    Q_ASSERT(page && *page->sidebarIcon);
    // Copies the page's pointers, not its text, so the page's strings must live as long as the
    // static catalogue. The route given must belong to a page that has a sidebar icon.
    return {entry, id, S::you, std::nullopt, page->route, page->sidebarIcon, page->titleKey, page->sidebarOutlined};
}

} // namespace

// Rows must stand in the order of the `SidebarEntry` enum, because `sidebarEntryInfo` uses the
// enum value as the index. The ids are what saved layouts contain: after an id is renamed, an
// entry saved under the old one is dropped on reading and turns up as hidden.
const std::array<SidebarEntryInfo, kSidebarEntryCount> &sidebarEntries()
{
    static const std::array<SidebarEntryInfo, kSidebarEntryCount> entries{{
        {E::novels, "tab:library", S::library, AppTab::library, nullptr, nullptr, "desktopSidebarNovels"},
        {E::books, "tab:books", S::library, AppTab::books, nullptr, nullptr, nullptr},
        {E::highlights, "tab:marks", S::library, AppTab::marks, nullptr, nullptr, nullptr},
        {E::collections, "collections", S::library, std::nullopt, nullptr, nullptr, "desktopSidebarCollections", true},
        {E::folders, "page:books-folders", S::library, std::nullopt, "/books/folders", "folder", "booksFolderTitle", true},
        {E::libraryServers, "page:library-servers", S::library, std::nullopt, "/books/servers", "dns", "libraryServersTitle", true},
        {E::notebook, "page:notebook", S::library, std::nullopt, "/notebook", "sticky_note_2", "notebookTitle", true},
        {E::discover, "tab:discover", S::find, AppTab::discover, nullptr, nullptr, nullptr},
        {E::downloads, "tab:downloads", S::find, AppTab::downloads, nullptr, nullptr, nullptr},
        {E::search, "tab:search", S::find, AppTab::search, nullptr, nullptr, nullptr},
        {E::catalog, "page:catalog", S::find, std::nullopt, "/catalog", "local_library", "catalogTitle", true},
        {E::voices, "page:tts-voices", S::find, std::nullopt, "/tts-voices", "record_voice_over", "ttsVoicesTitle", true},
        {E::stats, "tab:stats", S::you, AppTab::stats, nullptr, nullptr, nullptr},
        {E::community, "tab:community", S::you, AppTab::community, nullptr, nullptr, nullptr},
        {E::vocabulary, "tab:vocabulary", S::you, AppTab::vocabulary, nullptr, nullptr, nullptr},
        {E::channels, "page:channels", S::you, std::nullopt, "/channels", "tag", "socialChannelsTitle"},
        {E::wallet, "page:wallet", S::you, std::nullopt, "/wallet", "account_balance_wallet", "coinsWelcomeTitle", true},
        {E::notifications, "page:notifications", S::you, std::nullopt, "/notifications", "notifications_none", "settingsNotificationsTitle"},
        settingsPageEntry(E::readerPrefs, "page:reader-prefs", "/settings/reader-prefs"),
        settingsPageEntry(E::ttsPrefs, "page:tts-prefs", "/settings/tts-prefs"),
        settingsPageEntry(E::ai, "page:ai", "/settings/ai"),
        settingsPageEntry(E::appearance, "page:appearance", "/settings/appearance"),
        settingsPageEntry(E::backup, "page:backup", "/settings/backup"),
        settingsPageEntry(E::storage, "page:storage", "/settings/storage"),
        settingsPageEntry(E::shortcuts, "page:shortcuts", "/settings/shortcuts"),
    }};
    return entries;
}

const SidebarEntryInfo &sidebarEntryInfo(SidebarEntry entry)
{
    return sidebarEntries()[size_t(entry)];
}

// Tab entries and collections carry no route and give false, as do pages such as "/wallet" and
// "/notebook".
bool sidebarEntryInShell(SidebarEntry entry)
{
    const char *route = sidebarEntryInfo(entry).route;
    if (!route)
        return false;
    const QString text = QString::fromLatin1(route);
    return text.startsWith(QLatin1String("/settings/")) || text == QLatin1String("/catalog")
        || text == QLatin1String("/books/folders") || text == QLatin1String("/books/servers");
}

// These names are also the keys of the saved JSON and the section names QML passes back, so
// renaming one would make a saved section read as empty.
QString sidebarSectionName(SidebarSection section)
{
    switch (section) {
    case S::library: return QStringLiteral("library");
    case S::find: return QStringLiteral("find");
    case S::you: return QStringLiteral("you");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------

SidebarLayout SidebarLayout::defaults()
{
    // Ten of the 25 entries are placed; the other 15 start out hidden.
    return SidebarLayout(Lists{QList<E>{E::novels, E::books, E::highlights, E::collections},
                               QList<E>{E::discover, E::downloads, E::voices},
                               QList<E>{E::stats, E::community, E::appearance}});
}

SidebarLayout SidebarLayout::fromJson(const std::optional<QString> &text)
{
    if (!text)
        return defaults();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return defaults();
    const QJsonObject object = document.object();
    QSet<int> placed;
    Lists lists;
    for (S section : kSections) {
        const QJsonValue value = object.value(sidebarSectionName(section));
        // A missing section stays empty and does not take its default entries, so "{}" is a valid
        // layout with everything hidden. A section that is present but not an array, null
        // included, discards the whole text instead.
        if (value.isUndefined())
            continue;
        if (!value.isArray())
            return defaults();
        for (const QJsonValue &item : value.toArray()) {
            QString id;
            // Items that aren't strings are turned into text so that they go through the same
            // lookup. No catalogue id looks like a number, a boolean or null, so these are skipped
            // without costing the rest of the layout.
            if (item.isString())
                id = item.toString();
            else if (item.isDouble())
                id = QString::number(item.toDouble(), 'g', 17);
            else if (item.isBool())
                id = item.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            else if (item.isNull())
                id = QStringLiteral("null");
            else
                id = QString::fromUtf8(QJsonDocument(item.isArray() ? QJsonDocument(item.toArray()) : QJsonDocument(item.toObject())).toJson(QJsonDocument::Compact));
            const auto entry = entryById(id);
            // The first place wins, going by section order and not by order in the text: an entry
            // listed under both "you" and "library" stays in library.
            if (!entry || placed.contains(int(*entry)))
                continue;
            placed.insert(int(*entry));
            lists[size_t(section)] << *entry;
        }
    }
    return SidebarLayout(std::move(lists));
}

// Writes all three sections in a fixed order, even empty ones, as in
// {"library":["tab:library"],"find":[],"you":[]}. Equality compares this text, so the output must
// depend on nothing but the lists.
QString SidebarLayout::toJson() const
{
    QStringList members;
    for (S section : kSections) {
        QStringList ids;
        for (SidebarEntry entry : m_lists[size_t(section)])
            ids << jsonText(QString::fromLatin1(sidebarEntryInfo(entry).id));
        members << jsonText(sidebarSectionName(section)) + QStringLiteral(":[") + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool SidebarLayout::contains(SidebarEntry entry) const
{
    for (const auto &list : m_lists) {
        if (list.contains(entry))
            return true;
    }
    return false;
}

// Walks the catalogue, so hidden entries come in catalogue order, whatever order they were hidden
// in.
QList<SidebarEntry> SidebarLayout::hidden() const
{
    QList<SidebarEntry> out;
    for (const SidebarEntryInfo &info : sidebarEntries()) {
        if (!contains(info.entry))
            out << info.entry;
    }
    return out;
}

// Replaces one list without checking for duplicates; callers must keep each entry in at most one
// place.
SidebarLayout SidebarLayout::with(SidebarSection section, const QList<SidebarEntry> &list) const
{
    Lists lists = m_lists;
    lists[size_t(section)] = list;
    return SidebarLayout(std::move(lists));
}

SidebarLayout SidebarLayout::remove(SidebarEntry entry) const
{
    SidebarLayout result = *this;
    for (S section : kSections) {
        QList<SidebarEntry> list = result.of(section);
        if (list.removeOne(entry))
            result = result.with(section, list);
    }
    return result;
}

// Removing first keeps the entry unique: one that is already placed moves to the end of the target
// section. Without a section the catalogue's default is used.
SidebarLayout SidebarLayout::add(SidebarEntry entry, std::optional<SidebarSection> section) const
{
    const SidebarSection target = section.value_or(sidebarEntryInfo(entry).defaultSection);
    const SidebarLayout removed = remove(entry);
    QList<SidebarEntry> list = removed.of(target);
    list << entry;
    return removed.with(target, list);
}

// Moves within the entry's own section only and stops at its ends. In [A, B, C], moving A by 5
// clamps the target to 2 and gives [B, C, A]. A hidden entry leaves the layout as it is.
SidebarLayout SidebarLayout::move(SidebarEntry entry, int delta) const
{
    for (S section : kSections) {
        QList<SidebarEntry> list = of(section);
        const int index = int(list.indexOf(entry));
        if (index < 0)
            continue;
        const int target = std::clamp(index + delta, 0, int(list.size()) - 1);
        if (target == index)
            return *this;
        list.removeAt(index);
        list.insert(target, entry);
        return with(section, list);
    }
    return *this;
}

// With 4 rows 40 apart, dragging row 1 down by 95 gives 1 + 2.375, rounded to slot 3, returned as
// gap 4. Dragging row 2 up by 50 gives 0.75, so slot and gap are both 1. An empty section or a
// pitch of zero or less returns the old index, which also avoids dividing by zero.
int SidebarLayout::dropGap(int oldIndex, double offset, double pitch, int count)
{
    if (count <= 0 || pitch <= 0)
        return oldIndex;
    const int slot = std::clamp(int(std::lround(oldIndex + offset / pitch)), 0, count - 1);
    return slot > oldIndex ? slot + 1 : slot;
}

SidebarLayout SidebarLayout::reorder(SidebarSection section, int oldIndex, int newIndex) const
{
    QList<SidebarEntry> list = of(section);
    if (oldIndex < 0 || oldIndex >= list.size())
        return *this;
    const SidebarEntry item = list.takeAt(oldIndex);
    // `newIndex` counts gaps with the row still in place, so taking the row out shifts the later
    // gaps down by one: from 0 to gap 2 inserts at 1, between the former second and third rows.
    if (oldIndex < newIndex)
        --newIndex;
    // The list is already one shorter here, so its size is the append position and any larger gap
    // lands at the end.
    newIndex = std::clamp(newIndex, 0, int(list.size()));
    list.insert(newIndex, item);
    return with(section, list);
}

// ---------------------------------------------------------------------------------------------------------

SidebarLayoutNotifier::SidebarLayoutNotifier() : m_layout(preloadedLayout()) {}

std::unique_ptr<SidebarLayoutNotifier> SidebarLayoutNotifier::create(AppScope &)
{
    return std::unique_ptr<SidebarLayoutNotifier>(new SidebarLayoutNotifier());
}

SidebarLayoutNotifier &SidebarLayoutNotifier::instance()
{
    return AppScope::instance().get<SidebarLayoutNotifier>();
}

SidebarLayoutNotifier *SidebarLayoutNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<SidebarLayoutNotifier>();
}

// Fills only the preloaded slot. A notifier that already exists keeps its own copy and sends no
// signal.
SidebarLayout SidebarLayoutNotifier::load(PreferenceStore &store)
{
    preloadedLayout() = SidebarLayout::fromJson(store.getString(kKey));
    return preloadedLayout();
}

// Every edit ends here. An edit that changes nothing, such as moving the first row up, returns
// before any signal or write.
void SidebarLayoutNotifier::set(const SidebarLayout &layout)
{
    if (layout == m_layout)
        return;
    preloadedLayout() = layout;
    m_layout = layout;
    // The new layout is in place before the signal, so handlers that read `sections` get the new
    // rows. The write comes last, and its failure cannot hold back the change on screen.
    emit layoutChanged();
    try {
        AppScope::instance().prefs().setString(kKey, layout.toJson());
    } catch (...) {
        // In force for this session.
    }
}

void SidebarLayoutNotifier::add(SidebarEntry entry, std::optional<SidebarSection> section) { set(m_layout.add(entry, section)); }
void SidebarLayoutNotifier::hide(SidebarEntry entry) { set(m_layout.remove(entry)); }
void SidebarLayoutNotifier::move(SidebarEntry entry, int delta) { set(m_layout.move(entry, delta)); }
void SidebarLayoutNotifier::reorder(SidebarSection section, int oldIndex, int newIndex) { set(m_layout.reorder(section, oldIndex, newIndex)); }
void SidebarLayoutNotifier::reset() { set(SidebarLayout::defaults()); }

// Edit mode is kept in memory only and is not part of the saved layout.
void SidebarLayoutNotifier::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

namespace {
QVariantMap entryMap(SidebarEntry entry)
{
    const SidebarEntryInfo &info = sidebarEntryInfo(entry);
    const QString ownIcon = info.icon ? QString::fromLatin1(info.icon) : QString();
    const QString tabIcon = info.tab ? AppTabs::icon(*info.tab) : QString();
    const QString fallback = QStringLiteral("collections_bookmark");
    // The entry's own icon comes first, then its tab's. Collections has neither and takes the
    // fallback.
    const QString icon = !ownIcon.isEmpty() ? ownIcon : !tabIcon.isEmpty() ? tabIcon : fallback;
    // Only tabs have a separate selected glyph; other rows look the same when active.
    const QString active = info.tab ? AppTabs::selectedIcon(*info.tab) : icon;
    return {{QStringLiteral("id"), QString::fromLatin1(info.id)},
            {QStringLiteral("branch"), info.tab ? AppTabs::branch(*info.tab) : -1},
            {QStringLiteral("tab"), info.tab ? AppTabs::id(*info.tab) : QString()},
            {QStringLiteral("route"), info.route ? QString::fromLatin1(info.route) : QString()},
            {QStringLiteral("inShell"), sidebarEntryInShell(entry)},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("activeIcon"), active},
            // Tab rows take the tab's glyphs as they are; the places of their own name their outlined face.
            {QStringLiteral("outlined"), info.outlined},
            {QStringLiteral("labelKey"), info.labelKey ? QString::fromLatin1(info.labelKey) : QString()}};
}
} // namespace

// Sections without entries are still listed, so QML receives three items in a fixed order.
QVariantList SidebarLayoutNotifier::sections() const
{
    QVariantList out;
    for (S section : kSections) {
        QVariantList entries;
        for (SidebarEntry entry : m_layout.of(section))
            entries << entryMap(entry);
        out << QVariantMap{{QStringLiteral("section"), sidebarSectionName(section)}, {QStringLiteral("entries"), entries}};
    }
    return out;
}

QVariantList SidebarLayoutNotifier::hiddenEntries() const
{
    QVariantList out;
    for (SidebarEntry entry : m_layout.hidden())
        out << entryMap(entry);
    return out;
}

// An unknown id is ignored, while an empty or unknown section name sends the entry to its default
// section.
void SidebarLayoutNotifier::addById(const QString &id, const QString &section)
{
    if (const auto entry = entryById(id))
        add(*entry, sectionByName(section));
}

void SidebarLayoutNotifier::hideById(const QString &id)
{
    if (const auto entry = entryById(id))
        hide(*entry);
}

void SidebarLayoutNotifier::moveById(const QString &id, int delta)
{
    if (const auto entry = entryById(id))
        move(*entry, delta);
}

// Unlike `addById`, an unknown section is ignored here, because `oldIndex` means nothing outside
// its own list. The row count comes from the layout in force, and a row dropped back on its own
// slot yields an equal layout that `set` discards.
void SidebarLayoutNotifier::dropInSection(const QString &section, int oldIndex, double offset, double pitch)
{
    const std::optional<SidebarSection> place = sectionByName(section);
    if (!place)
        return;
    reorder(*place, oldIndex, SidebarLayout::dropGap(oldIndex, offset, pitch, int(m_layout.of(*place).size())));
}
