#pragma once

#include "core/router/app_tab.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>
#include <optional>

class PreferenceStore;
class AppScope;
class QQmlEngine;
class QJSEngine;

enum class SidebarSection { library, find, you };

// The 25 places a sidebar row can stand for, in catalogue order.
enum class SidebarEntry {
    novels, books, highlights, collections, folders, libraryServers, notebook,
    discover, downloads, search, catalog, voices,
    stats, community, vocabulary, channels, wallet, notifications, readerPrefs, ttsPrefs, ai, appearance, backup,
    storage, shortcuts,
};
inline constexpr int kSidebarEntryCount = 25;

struct SidebarEntryInfo
{
    SidebarEntry entry;
    const char *id;
    SidebarSection defaultSection;
    std::optional<AppTab> tab;
    const char *route;    // nullptr when none
    const char *icon;     // own icon, nullptr when the tab's (or none)
    const char *labelKey; // nullptr for tab entries but novels
    bool outlined = false; // the own icon (or the collections glyph) is drawn in its outlined face
};

const std::array<SidebarEntryInfo, kSidebarEntryCount> &sidebarEntries();
const SidebarEntryInfo &sidebarEntryInfo(SidebarEntry entry);
// True for routes shown inside the root shell: "/settings/..." and exactly "/catalog", "/books/folders",
// "/books/servers".
bool sidebarEntryInShell(SidebarEntry entry);
QString sidebarSectionName(SidebarSection section);

// The user's arrangement: three sections of entries; an entry in no section is hidden. Every operation
// returns a new layout (or the same one when nothing changes).
class SidebarLayout
{
public:
    using Lists = std::array<QList<SidebarEntry>, 3>;

    SidebarLayout() = default;
    explicit SidebarLayout(Lists lists) : m_lists(std::move(lists)) {}
    static SidebarLayout defaults();

    // Never fails: unusable text gives the defaults; unknown ids and duplicates are dropped.
    static SidebarLayout fromJson(const std::optional<QString> &text);
    QString toJson() const;

    QList<SidebarEntry> of(SidebarSection section) const { return m_lists[size_t(section)]; }
    bool contains(SidebarEntry entry) const;
    QList<SidebarEntry> hidden() const;

    SidebarLayout remove(SidebarEntry entry) const;
    SidebarLayout add(SidebarEntry entry, std::optional<SidebarSection> section = std::nullopt) const;
    SidebarLayout move(SidebarEntry entry, int delta) const;
    SidebarLayout reorder(SidebarSection section, int oldIndex, int newIndex) const;
    // Where a row dragged `offset` pixels from its place `oldIndex` lands among `count` rows `pitch` apart, as the
    // gap index `reorder` takes: the slot its middle reaches, counted past the row itself when it moved down.
    static int dropGap(int oldIndex, double offset, double pitch, int count);

    bool operator==(const SidebarLayout &other) const { return toJson() == other.toJson(); }
    bool operator!=(const SidebarLayout &other) const { return !(*this == other); }

private:
    SidebarLayout with(SidebarSection section, const QList<SidebarEntry> &list) const;
    Lists m_lists;
};

// The layout in force: preloaded from "desktop_sidebar_layout_v1" before the first frame; each edit is
// stored at once (a failed write leaves the edit in force for the session). Also the sidebar's QML face.
class SidebarLayoutNotifier : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SidebarLayoutModel)
    QML_SINGLETON
    // [{section: "library"|"find"|"you", entries: [{id, tab (branch or -1), route, icon, activeIcon, labelKey}]}]
    Q_PROPERTY(QVariantList sections READ sections NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList hiddenEntries READ hiddenEntries NOTIFY layoutChanged)
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
public:
    static inline const QString kKey = QStringLiteral("desktop_sidebar_layout_v1");

    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<SidebarLayoutNotifier> create(AppScope &);
    static SidebarLayoutNotifier &instance();
    static SidebarLayoutNotifier *create(QQmlEngine *, QJSEngine *);
    static SidebarLayout load(PreferenceStore &store);

    const SidebarLayout &layout() const { return m_layout; }
    void add(SidebarEntry entry, std::optional<SidebarSection> section = std::nullopt);
    void hide(SidebarEntry entry);
    void move(SidebarEntry entry, int delta);
    void reorder(SidebarSection section, int oldIndex, int newIndex);
    void reset();

    QVariantList sections() const;
    QVariantList hiddenEntries() const;
    bool editing() const { return m_editing; }
    void setEditing(bool editing);

    Q_INVOKABLE void addById(const QString &id, const QString &section = QString());
    Q_INVOKABLE void hideById(const QString &id);
    Q_INVOKABLE void moveById(const QString &id, int delta);
    // Edit mode's drop: the row at `oldIndex` of the named section, dragged by `offset` over rows `pitch` apart.
    Q_INVOKABLE void dropInSection(const QString &section, int oldIndex, double offset, double pitch);
    Q_INVOKABLE void resetLayout() { reset(); }

signals:
    void layoutChanged();
    void editingChanged();

private:
    SidebarLayoutNotifier();
    void set(const SidebarLayout &layout);
    SidebarLayout m_layout;
    bool m_editing = false;
};
