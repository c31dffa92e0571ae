#pragma once

// The keyboard actions of the application, the key chords that run them and the user's bindings.
//
// A chord is one key plus the Meta, Control, Alt and Shift flags. Keys are identified by stable 64-bit codes
// (stored in "shortcut_bindings_v1"): a key that types a character has the code point of its unshifted
// character (letters in lower case), other keys have codes above 0xFFFFFFFF, keypad keys 0x200000200 plus
// their character. `ShortcutChord::fromKey` is the one table from Qt's keys to these codes.

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class PreferenceStore;

enum class ShortcutScope { reader, app };
enum class ShortcutGroup { reading, listening, app };

// The 23 rebindable actions, in catalogue order (the order of lookups and of the editor's rows).
enum class AppShortcut {
    pageForward,
    pageBack,
    stepForward,
    stepBack,
    nextChapter,
    previousChapter,
    findInBook,
    goToChapter,
    contents,
    displayOptions,
    fontBigger,
    fontSmaller,
    toggleToolbars,
    dismiss,
    toggleTts,
    speedRead,
    searchEverything,
    importBook,
    openSettings,
    showShortcuts,
    toggleFullScreen,
    toggleSidebar,
    switchPane,
};
inline constexpr int kAppShortcutCount = 23;

class ShortcutChord
{
public:
    static constexpr int kMeta = 1;
    static constexpr int kControl = 2;
    static constexpr int kAlt = 4;
    static constexpr int kShift = 8;

    // Codes of the keys the catalogue names.
    static constexpr qint64 kSpace = 0x20;
    static constexpr qint64 kBackspace = 0x100000008;
    static constexpr qint64 kTab = 0x100000009;
    static constexpr qint64 kEnter = 0x10000000D;
    static constexpr qint64 kEscape = 0x10000001B;
    static constexpr qint64 kDelete = 0x10000007F;
    static constexpr qint64 kArrowDown = 0x100000301;
    static constexpr qint64 kArrowLeft = 0x100000302;
    static constexpr qint64 kArrowRight = 0x100000303;
    static constexpr qint64 kArrowUp = 0x100000304;
    static constexpr qint64 kEnd = 0x100000305;
    static constexpr qint64 kHome = 0x100000306;
    static constexpr qint64 kPageDown = 0x100000307;
    static constexpr qint64 kPageUp = 0x100000308;
    static constexpr qint64 kF1 = 0x100000801;
    static constexpr qint64 kNumpadBase = 0x200000200;
    static constexpr qint64 kNumpadEnter = 0x20000020D;
    static constexpr qint64 kNumpadPlus = 0x20000022B;
    static constexpr qint64 kNumpadMinus = 0x20000022D;

    ShortcutChord() = default;
    ShortcutChord(qint64 key, bool meta, bool control, bool alt, bool shift)
        : m_key(key), m_mask((meta ? kMeta : 0) | (control ? kControl : 0) | (alt ? kAlt : 0) | (shift ? kShift : 0))
    {
    }
    static ShortcutChord withMask(qint64 key, int mask) { return ShortcutChord(key, mask & kMeta, mask & kControl, mask & kAlt, mask & kShift); }
    // Ctrl plus the key (and Alt / Shift when asked).
    static ShortcutChord primary(qint64 key, bool alt = false, bool shift = false) { return ShortcutChord(key, false, true, alt, shift); }
    static ShortcutChord plain(qint64 key) { return ShortcutChord(key, false, false, false, false); }

    // The code of a Qt key; keypad keys by the keypad modifier. Nothing for a modifier key alone.
    static std::optional<qint64> keyCode(int qtKey, Qt::KeyboardModifiers modifiers);
    // The chord of a key press: nothing for a modifier key pressed alone.
    static std::optional<ShortcutChord> fromKey(int qtKey, Qt::KeyboardModifiers modifiers);

    qint64 key() const { return m_key; }
    int mask() const { return m_mask; }
    bool meta() const { return m_mask & kMeta; }
    bool control() const { return m_mask & kControl; }
    bool alt() const { return m_mask & kAlt; }
    bool shift() const { return m_mask & kShift; }

    // "Ctrl", "Alt", "Shift", "Win" as held, then the key's label.
    QStringList parts() const;
    QString label() const { return parts().join(QLatin1Char('+')); }
    static QString keyLabel(qint64 key);
    QString toString() const { return QStringLiteral("ShortcutChord(") + label() + QLatin1Char(')'); }

    // {"k": code, "m": mask}.
    QString toJsonText() const;
    // An object whose "k" and "m" are integers; the low four bits of "m" are the flags.
    static std::optional<ShortcutChord> fromJson(const QJsonValue &value);

    bool operator==(const ShortcutChord &other) const { return m_key == other.m_key && m_mask == other.m_mask; }
    bool operator!=(const ShortcutChord &other) const { return !(*this == other); }

private:
    qint64 m_key = 0;
    int m_mask = 0;
};

inline size_t qHash(const ShortcutChord &chord, size_t seed = 0)
{
    return qHashMulti(seed, chord.key(), chord.mask());
}

// Chords that are never bound: Tab with anything (focus traversal), and with Ctrl or Win (no Alt) the
// letters C, V, X, A, Z, Q, W, or Shift+Z.
bool isReservedChord(const ShortcutChord &chord);

struct AppShortcutInfo
{
    AppShortcut shortcut;
    const char *id;
    ShortcutScope scope;
    ShortcutGroup group;
    bool repeatable;
    const char *labelKey; // the catalogue key of its label
    QList<ShortcutChord> defaults;
};

// The catalogue, in order.
const std::vector<AppShortcutInfo> &appShortcuts();
const AppShortcutInfo &shortcutInfo(AppShortcut shortcut);
std::optional<AppShortcut> shortcutById(const QString &id);

// The user's bindings: only customised actions have an entry (kept in insertion order); the others use their
// defaults; an empty entry means no chord at all. Every operation returns a new value.
class ShortcutBindings
{
public:
    using Entries = std::vector<std::pair<AppShortcut, QList<ShortcutChord>>>;

    ShortcutBindings() = default;
    explicit ShortcutBindings(Entries entries) : m_entries(std::move(entries)) {}

    const Entries &entries() const { return m_entries; }
    bool hasEntry(AppShortcut shortcut) const;
    QList<ShortcutChord> chordsFor(AppShortcut shortcut) const;
    std::optional<AppShortcut> actionFor(const ShortcutChord &chord, std::optional<ShortcutScope> scope = std::nullopt) const;
    std::optional<AppShortcut> conflictFor(const ShortcutChord &chord, AppShortcut shortcut) const;

    ShortcutBindings withChords(AppShortcut shortcut, const QList<ShortcutChord> &chords) const;
    ShortcutBindings assign(AppShortcut shortcut, const ShortcutChord &chord, const std::optional<ShortcutChord> &replacing) const;
    ShortcutBindings remove(AppShortcut shortcut, const ShortcutChord &chord) const;
    ShortcutBindings reset(AppShortcut shortcut) const;
    bool isDefault() const { return m_entries.empty(); }

    QString encode() const;
    static ShortcutBindings decode(const std::optional<QString> &text);

    bool operator==(const ShortcutBindings &other) const { return m_entries == other.m_entries; }

private:
    Entries m_entries;
};

// Runs actions by name: the most recently registered handler of the action's scope.
class ShortcutDispatcher
{
public:
    using Handler = std::function<bool(AppShortcut)>;

    static ShortcutDispatcher &instance();

    // Returns the function that unregisters this handler (a second call removes nothing).
    std::function<void()> registerHandler(ShortcutScope scope, Handler handler);
    bool dispatch(AppShortcut shortcut) const;
    bool hasHandler(ShortcutScope scope) const;
    // Called after every registration and removal.
    void setOnChanged(std::function<void()> listener) { m_onChanged = std::move(listener); }

private:
    struct Entry
    {
        quint64 id;
        Handler handler;
    };
    QHash<int, QList<Entry>> m_handlers;
    quint64 m_nextId = 1;
    std::function<void()> m_onChanged;
};
