/*
 * Turns key presses into chords, finds the action a chord is bound to, and passes an action to the
 * handler registered last for its scope. A chord is a key code with a modifier mask; it is built
 * from a key event or from stored JSON and compared as a value. The catalogue gives each action
 * its scope and default chords, and ShortcutBindings lays the user's own lists over those
 * defaults. Edits return a new ShortcutBindings and leave the old one as it was. The dispatcher
 * knows nothing of chords: it takes an action that has already been looked up.
 */
#include "core/shortcuts/shortcuts.h"

#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>

#include <cmath>

namespace {

using C = ShortcutChord;

// Read in both directions: keyCode() goes from the Qt key to the code, keyLabel() from the code
// back to a Qt key, where the first row with that code wins.
struct KeyRow
{
    int qtKey;
    qint64 code;
};

// Qt keys that type no character, and their codes. Shift+Tab arrives as Backtab: it is the Tab key.
const KeyRow kNamedKeys[] = {
    {Qt::Key_Backspace, C::kBackspace},
    {Qt::Key_Tab, C::kTab},
    {Qt::Key_Backtab, C::kTab},
    {Qt::Key_Return, C::kEnter},
    {Qt::Key_Escape, C::kEscape},
    {Qt::Key_Delete, C::kDelete},
    {Qt::Key_Down, C::kArrowDown},
    {Qt::Key_Left, C::kArrowLeft},
    {Qt::Key_Right, C::kArrowRight},
    {Qt::Key_Up, C::kArrowUp},
    {Qt::Key_End, C::kEnd},
    {Qt::Key_Home, C::kHome},
    {Qt::Key_PageDown, C::kPageDown},
    {Qt::Key_PageUp, C::kPageUp},
    {Qt::Key_Insert, 0x100000407},
    {Qt::Key_Menu, 0x100000505},
    {Qt::Key_Pause, 0x100000509},
    {Qt::Key_Print, 0x100000608},
    {Qt::Key_ScrollLock, 0x10000010C},
    {Qt::Key_NumLock, 0x10000010A},
};

// Keys of Qt's own that no table here names keep a code of their own above every named one, so they still
// read back as the same key.
constexpr qint64 kOtherKeyBase = 0x1100000000;

// Keys that only modify others. Holding Ctrl and then pressing K sends two key presses, and only
// the second may become a chord.
bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<qint64> ShortcutChord::keyCode(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (isModifierKey(qtKey) || qtKey == 0 || qtKey == Qt::Key_unknown)
        return std::nullopt;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so the two can be
    // told apart without the keypad flag.
    if (qtKey == Qt::Key_Enter)
        return kNumpadEnter;
    // The function keys' codes run on from kF1 as Qt's do from Key_F1: F11 becomes kF1 + 10, the
    // form in which the catalogue writes its default for full screen.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return kF1 + (qtKey - Qt::Key_F1);
    // Searched before the keypad flag is used, so an arrow or Home pressed on the keypad gets the
    // same code as the main key.
    for (const KeyRow &row : kNamedKeys) {
        if (row.qtKey == qtKey)
            return row.code;
    }
    // Character keys: Qt names them by their character (letters in upper case).
    if (qtKey >= 0x20 && qtKey <= 0xFFFF && QChar(char16_t(qtKey)).isPrint()) {
        // Lower case is the stored form, whatever the state of Shift: Key_K is 0x4B and becomes
        // 0x6B, the 'k' used in the catalogue. Shift is kept in the mask instead.
        const qint64 point = QChar(char16_t(qtKey)).toLower().unicode();
        // A character typed on the keypad gets its own range, so it can be bound apart from the
        // same character on the main keys. The space keeps its plain code even with the keypad
        // flag.
        if (keypad && point != 0x20)
            return kNumpadBase + point;
        return point;
    }
    return kOtherKeyBase + qtKey;
}

std::optional<ShortcutChord> ShortcutChord::fromKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const auto code = keyCode(qtKey, modifiers);
    if (!code)
        return std::nullopt;
    // The constructor takes meta, control, alt and shift in that order, so the catalogue's
    // C(C::kSpace, false, false, false, true) is Shift+Space. The keypad flag is left out of the
    // mask because the key code already carries it.
    return ShortcutChord(*code, modifiers.testFlag(Qt::MetaModifier), modifiers.testFlag(Qt::ControlModifier),
                         modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ShiftModifier));
}

// The modifiers come in a fixed order and the key last, so a chord reads the same however it was
// pressed: Ctrl, Shift, then Z.
QStringList ShortcutChord::parts() const
{
    QStringList parts;
    if (control())
        parts << QStringLiteral("Ctrl");
    if (alt())
        parts << QStringLiteral("Alt");
    if (shift())
        parts << QStringLiteral("Shift");
    if (meta())
        parts << QStringLiteral("Win");
    parts << keyLabel(m_key);
    return parts;
}

// Gives a text for every code, including one read from stored JSON that matches no key, which ends
// as "?". The ranges are tried from the most specific to the most general. isReservedChord()
// compares these labels, so changing the text of a letter key also changes which chords are
// reserved.
QString ShortcutChord::keyLabel(qint64 key)
{
    switch (key) {
    case kArrowLeft: return QStringLiteral("←");
    case kArrowRight: return QStringLiteral("→");
    case kArrowUp: return QStringLiteral("↑");
    case kArrowDown: return QStringLiteral("↓");
    case kSpace: return QStringLiteral("Space");
    case kEnter: return QStringLiteral("Enter");
    case kNumpadEnter: return QStringLiteral("Num Enter");
    case kEscape: return QStringLiteral("Esc");
    case kTab: return QStringLiteral("Tab");
    case kBackspace: return QStringLiteral("Backspace");
    case kDelete: return QStringLiteral("Del");
    case kPageUp: return QStringLiteral("PgUp");
    case kPageDown: return QStringLiteral("PgDn");
    case kHome: return QStringLiteral("Home");
    case kEnd: return QStringLiteral("End");
    case 0x2D: return QStringLiteral("−");
    case kNumpadMinus: return QStringLiteral("Num −");
    case kNumpadPlus: return QStringLiteral("Num +");
    default: break;
    }
    // The reverse of the sum in keyCode(): kF1 + 10 gives 10 + 1, so "F11". The 35 matches the F1
    // to F35 range accepted there.
    if (key >= kF1 && key < kF1 + 35)
        return QStringLiteral("F%1").arg(key - kF1 + 1);
    if (key > kNumpadBase && key < kNumpadBase + 0x80)
        return QStringLiteral("Num ") + QChar(char16_t(key - kNumpadBase)).toUpper();
    // The space is excluded because it would make an invisible label; the switch above names it.
    // The lower-case code is shown in upper case, so 'k' reads "K".
    if (key > 0x20 && key <= 0xFFFF && QChar(char16_t(key)).isPrint())
        return QString(QChar(char16_t(key))).toUpper();
    // Reached by the named keys without a label of their own above, such as Insert or Pause; Qt
    // supplies their names.
    for (const KeyRow &row : kNamedKeys) {
        if (row.code == key) {
            const QString name = QKeySequence(row.qtKey).toString(QKeySequence::NativeText);
            return name.isEmpty() ? QStringLiteral("?") : name;
        }
    }
    // Undoes the offset added by keyCode(). The upper bound makes sure the difference fits an int
    // before the cast, since a stored code can be any whole number.
    if (key > kOtherKeyBase && key - kOtherKeyBase <= 0x7FFFFFFF) {
        const QString name = QKeySequence(int(key - kOtherKeyBase)).toString(QKeySequence::NativeText);
        if (!name.isEmpty())
            return name.toUpper();
    }
    return QStringLiteral("?");
}

QString ShortcutChord::toJsonText() const
{
    return QStringLiteral("{\"k\":%1,\"m\":%2}").arg(m_key).arg(m_mask);
}

std::optional<ShortcutChord> ShortcutChord::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue k = object.value(QLatin1String("k"));
    const QJsonValue m = object.value(QLatin1String("m"));
    // JSON numbers arrive as doubles. Only whole values below 2^53 in size are accepted, the range
    // in which a double holds every integer exactly, so the casts below neither round nor
    // overflow; 2.5 is refused.
    const auto integral = [](const QJsonValue &v) {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        return std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9.007199254740992e15;
    };
    if (!integral(k) || !integral(m))
        return std::nullopt;
    // Only the four modifier bits are kept, so a stored mask of 19 (binary 10011) is read as 3.
    return withMask(qint64(k.toDouble()), int(qint64(m.toDouble()) & 0xF));
}

// Tells which chords may not be bound. Tab is reserved with any modifiers or none. Otherwise a
// chord must have Ctrl or Win, and no Alt, to be reserved.
bool isReservedChord(const ShortcutChord &chord)
{
    if (chord.key() == ShortcutChord::kTab)
        return true;
    if ((!chord.control() && !chord.meta()) || chord.alt())
        return false;
    const QString label = ShortcutChord::keyLabel(chord.key()).toUpper();
    // With Shift held only Z is kept, so Ctrl+Shift+Z is reserved while Ctrl+Shift+C can be bound.
    // Keypad characters never match here, as their labels begin with "Num ".
    if (chord.shift())
        return label == QLatin1String("Z");
    static const QStringList kept{"C", "V", "X", "A", "Z", "Q", "W"};
    return kept.contains(label);
}

// ---------------------------------------------------------------------------------------------------------

const std::vector<AppShortcutInfo> &appShortcuts()
{
    using S = AppShortcut;
    using Sc = ShortcutScope;
    using G = ShortcutGroup;
    // The rows must stand in the order of the AppShortcut values, because shortcutInfo() uses the
    // value as an index. The order also decides which action wins when a chord is found on two of
    // them. The ids are the names written to the stored text, so changing one makes decode() drop
    // what was saved under the old id.
    static const std::vector<AppShortcutInfo> catalogue = {
        {S::pageForward, "reader.page_forward", Sc::reader, G::reading, true, "shortcutPageForward",
         {C::plain(C::kArrowRight), C::plain(C::kPageDown), C::plain(C::kSpace)}},
        {S::pageBack, "reader.page_back", Sc::reader, G::reading, true, "shortcutPageBack",
         {C::plain(C::kArrowLeft), C::plain(C::kPageUp), C(C::kSpace, false, false, false, true)}},
        {S::stepForward, "reader.step_forward", Sc::reader, G::reading, true, "shortcutStepForward",
         {C::plain(C::kArrowDown)}},
        {S::stepBack, "reader.step_back", Sc::reader, G::reading, true, "shortcutStepBack", {C::plain(C::kArrowUp)}},
        {S::nextChapter, "reader.next_chapter", Sc::reader, G::reading, false, "shortcutNextChapter",
         {C::primary(C::kArrowRight), C::primary(0x5D)}},
        {S::previousChapter, "reader.previous_chapter", Sc::reader, G::reading, false, "shortcutPreviousChapter",
         {C::primary(C::kArrowLeft), C::primary(0x5B)}},
        {S::findInBook, "reader.find_in_book", Sc::reader, G::reading, false, "shortcutFindInBook", {C::primary('f')}},
        {S::goToChapter, "reader.go_to_chapter", Sc::reader, G::reading, false, "shortcutGoToChapter", {C::primary('g')}},
        {S::contents, "reader.contents", Sc::reader, G::reading, false, "shortcutContents",
         {C::primary('c', false, true)}},
        {S::displayOptions, "reader.display_options", Sc::reader, G::reading, false, "shortcutDisplayOptions",
         {C::primary('d', false, true)}},
        {S::fontBigger, "reader.font_bigger", Sc::reader, G::reading, true, "shortcutFontBigger",
         {C::primary(0x3D), C::primary(0x2B), C::primary(C::kNumpadPlus)}},
        {S::fontSmaller, "reader.font_smaller", Sc::reader, G::reading, true, "shortcutFontSmaller",
         {C::primary(0x2D), C::primary(C::kNumpadMinus)}},
        {S::toggleToolbars, "reader.toggle_toolbars", Sc::reader, G::reading, false, "shortcutToggleToolbars",
         {C::plain(C::kEnter), C::plain(C::kNumpadEnter)}},
        {S::dismiss, "reader.dismiss", Sc::reader, G::reading, false, "shortcutDismiss", {C::plain(C::kEscape)}},
        {S::toggleTts, "reader.toggle_tts", Sc::reader, G::listening, false, "shortcutToggleTts", {C::plain('p')}},
        {S::speedRead, "reader.speed_read", Sc::reader, G::reading, false, "shortcutSpeedRead", {C::plain('r')}},
        {S::searchEverything, "app.search_everything", Sc::app, G::app, false, "shortcutSearchEverything",
         {C::primary('k')}},
        {S::importBook, "app.import_book", Sc::app, G::app, false, "shortcutImportBook", {C::primary('o')}},
        {S::openSettings, "app.open_settings", Sc::app, G::app, false, "shortcutOpenSettings", {C::primary(0x2C)}},
        {S::showShortcuts, "app.show_shortcuts", Sc::app, G::app, false, "settingsShortcutsTitle", {C::primary(0x2F)}},
        {S::toggleFullScreen, "app.toggle_full_screen", Sc::app, G::app, false, "shortcutToggleFullScreen",
         {C::plain(C::kF1 + 10)}},
        {S::toggleSidebar, "app.toggle_sidebar", Sc::app, G::app, false, "shortcutToggleSidebar", {C::primary(0x5C)}},
        {S::switchPane, "app.switch_pane", Sc::app, G::app, false, "shortcutSwitchPane", {C::plain(C::kF1 + 5)}},
    };
    return catalogue;
}

const AppShortcutInfo &shortcutInfo(AppShortcut shortcut)
{
    return appShortcuts()[size_t(shortcut)];
}

// An unknown id gives no action rather than an error, which lets decode() pass over names it does
// not know.
std::optional<AppShortcut> shortcutById(const QString &id)
{
    for (const AppShortcutInfo &info : appShortcuts()) {
        if (id == QLatin1String(info.id))
            return info.shortcut;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------

bool ShortcutBindings::hasEntry(AppShortcut shortcut) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == shortcut)
            return true;
    }
    return false;
}

// An entry replaces the defaults as a whole, even when its list is empty: an action whose last
// chord was removed has no chord, while an action without an entry has its default ones.
QList<ShortcutChord> ShortcutBindings::chordsFor(AppShortcut shortcut) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == shortcut)
            return entry.second;
    }
    return shortcutInfo(shortcut).defaults;
}

// Without a scope the whole catalogue is searched. The first action in catalogue order that holds
// the chord is returned.
std::optional<AppShortcut> ShortcutBindings::actionFor(const ShortcutChord &chord, std::optional<ShortcutScope> scope) const
{
    for (const AppShortcutInfo &info : appShortcuts()) {
        if (scope && info.scope != *scope)
            continue;
        if (chordsFor(info.shortcut).contains(chord))
            return info.shortcut;
    }
    return std::nullopt;
}

// Scopes are ignored here, so a reader action and an `app` action count as in conflict when they
// share a chord.
std::optional<AppShortcut> ShortcutBindings::conflictFor(const ShortcutChord &chord, AppShortcut shortcut) const
{
    for (const AppShortcutInfo &info : appShortcuts()) {
        if (info.shortcut != shortcut && chordsFor(info.shortcut).contains(chord))
            return info.shortcut;
    }
    return std::nullopt;
}

ShortcutBindings ShortcutBindings::withChords(AppShortcut shortcut, const QList<ShortcutChord> &chords) const
{
    Entries entries = m_entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == shortcut; });
    // An entry equal to the defaults is dropped instead of stored, so undoing a change by hand
    // leaves no trace of it. The comparison includes the order: the default chords in another
    // order are still an entry.
    if (chords == shortcutInfo(shortcut).defaults) {
        if (it != entries.end())
            entries.erase(it);
    } else if (it != entries.end()) {
        // Changed in place, so the entry keeps its position, and with it its position in the
        // encoded text; a new entry goes to the end.
        it->second = chords;
    } else {
        entries.emplace_back(shortcut, chords);
    }
    return ShortcutBindings(std::move(entries));
}

ShortcutBindings ShortcutBindings::assign(AppShortcut shortcut, const ShortcutChord &chord,
                                          const std::optional<ShortcutChord> &replacing) const
{
    ShortcutBindings bindings = *this;
    // The chord is first taken from the other action that holds it. Binding R to toggleTts in
    // place of P, from the defaults, leaves speedRead with an empty list and toggleTts with R
    // alone.
    if (const auto other = conflictFor(chord, shortcut)) {
        QList<ShortcutChord> left = chordsFor(*other);
        left.removeAll(chord);
        bindings = bindings.withChords(*other, left);
    }
    QList<ShortcutChord> next;
    bool replaced = false;
    for (const ShortcutChord &existing : bindings.chordsFor(shortcut)) {
        // Any earlier copy of the chord is skipped, so it ends up in the list once. With Right,
        // PageDown and Space on pageForward, assigning Space in place of Right puts Space first,
        // keeps PageDown and skips the old Space, giving Space, PageDown.
        if (existing == chord)
            continue;
        if (replacing && existing == *replacing) {
            next << chord;
            replaced = true;
            continue;
        }
        next << existing;
    }
    // With nothing to replace, or when the chord to replace is not in the list, the new chord is
    // added at the end and the first one, which labels show, stays first.
    if (!replaced)
        next << chord;
    return bindings.withChords(shortcut, next);
}

// Removing the last chord stores an empty list, which leaves the action unbound; it does not bring
// the defaults back. A chord the action does not hold changes nothing.
ShortcutBindings ShortcutBindings::remove(AppShortcut shortcut, const ShortcutChord &chord) const
{
    QList<ShortcutChord> left = chordsFor(shortcut);
    left.removeAll(chord);
    return withChords(shortcut, left);
}

// Erasing the entry is enough, since chordsFor() falls back to the catalogue when there is none.
ShortcutBindings ShortcutBindings::reset(AppShortcut shortcut) const
{
    Entries entries = m_entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == shortcut; }),
                  entries.end());
    return ShortcutBindings(std::move(entries));
}

// The text is put together by hand to keep the order of the entries, which a QJsonObject would
// not. An action left without chords is written too, as in {"reader.speed_read":[]}, so that it
// stays unbound after a restart.
QString ShortcutBindings::encode() const
{
    QStringList members;
    for (const auto &[shortcut, chords] : m_entries) {
        QStringList items;
        for (const ShortcutChord &chord : chords)
            items << chord.toJsonText();
        // A QJsonDocument holds an array or an object, not a bare string. The id is therefore
        // wrapped in an array to have it quoted and escaped, and the two brackets are cut off
        // again: ["app.import_book"] becomes "app.import_book".
        const QByteArray name = QJsonDocument(QJsonArray{QString::fromLatin1(shortcutInfo(shortcut).id)})
                                    .toJson(QJsonDocument::Compact);
        members << QString::fromUtf8(name.mid(1, name.size() - 2)) + QStringLiteral(":[") + items.join(QLatin1Char(','))
                + QLatin1Char(']');
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

namespace {

// The names of a JSON object's members in the order they are written (the parsed object forgets it).
QStringList memberOrder(const QByteArray &text)
{
    // Expects text that has already parsed as JSON, as decode() makes sure. For
    // {"a":[{"k":1}],"b":[]} the result is a, b: "k" stands at depth 3 and is passed over.
    QStringList names;
    int depth = 0;
    bool expectName = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // string.
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            if (depth == 1 && expectName) {
                // The slice from quote to quote is parsed inside an array, which resolves escapes,
                // so the name matches the one the parsed object uses.
                const QJsonDocument decoded = QJsonDocument::fromJson("[" + text.mid(i, end - i + 1) + "]");
                names << decoded.array().at(0).toString();
                expectName = false;
            }
            // Jumps to the closing quote, so brackets and commas inside a string are not counted.
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            if (depth == 1 && c == '{')
                expectName = true;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectName = true;
        }
    }
    return names;
}

} // namespace

// Reads back what encode() wrote and accepts damaged text: text that is missing, empty or not a
// JSON object gives the defaults, while a single bad member or chord is skipped and the rest kept.
ShortcutBindings ShortcutBindings::decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    const QByteArray bytes = text->toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    Entries entries;
    for (const QString &name : memberOrder(bytes)) {
        const auto shortcut = shortcutById(name);
        const QJsonValue value = object.value(name);
        if (!shortcut || !value.isArray())
            continue;
        QList<ShortcutChord> chords;
        // An array in which no chord can be read gives an empty list, so that action is left
        // without chords.
        for (const QJsonValue &item : value.toArray()) {
            if (const auto chord = ShortcutChord::fromJson(item))
                chords << *chord;
        }
        // A name written twice appears twice in memberOrder(); updating the entry found keeps one
        // entry for each action.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == *shortcut; });
        if (it != entries.end())
            it->second = chords;
        else
            entries.emplace_back(*shortcut, chords);
    }
    return ShortcutBindings(std::move(entries));
}

// ---------------------------------------------------------------------------------------------------------

ShortcutDispatcher &ShortcutDispatcher::instance()
{
    return AppScope::instance().get<ShortcutDispatcher>();
}

// Handlers of a scope form a stack with the newest at the end. The function returned removes this
// one by its id, so handlers can be removed in any order, and calling it again does nothing. It
// holds a pointer to the dispatcher and must not be called after the dispatcher is gone.
std::function<void()> ShortcutDispatcher::registerHandler(ShortcutScope scope, Handler handler)
{
    const quint64 id = m_nextId++;
    m_handlers[int(scope)].append(Entry{id, std::move(handler)});
    if (m_onChanged)
        m_onChanged();
    return [this, scope, id] {
        QList<Entry> &list = m_handlers[int(scope)];
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].id == id) {
                list.removeAt(i);
                if (m_onChanged)
                    m_onChanged();
                return;
            }
        }
    };
}

// Only the newest handler of the action's scope is asked. If it declines, the result is false and
// the ones below it are not tried.
bool ShortcutDispatcher::dispatch(AppShortcut shortcut) const
{
    const auto it = m_handlers.constFind(int(shortcutInfo(shortcut).scope));
    if (it == m_handlers.constEnd() || it->isEmpty())
        return false;
    // Copied before the call, because a handler may unregister itself while it runs, which would
    // otherwise destroy the function being executed.
    const Handler handler = it->last().handler;
    return handler(shortcut);
}

bool ShortcutDispatcher::hasHandler(ShortcutScope scope) const
{
    const auto it = m_handlers.constFind(int(scope));
    // The list stays in the map after its last handler is removed, so finding the scope is not
    // enough.
    return it != m_handlers.constEnd() && !it->isEmpty();
}
