/*
 * Turns the stored reader preferences into the maps a settings sheet reads, and its taps and
 * slider moves into writes on the preferences notifier. Reads go through state(), which attaches
 * the shared notifier on first use if none was set. Writes start asynchronous tasks and change
 * nothing in the maps themselves; the notifier's prefsChanged signal comes back, resets the
 * spacing sliders and has the tabs read again. The model itself holds only what is not a
 * preference, such as the open tab, the theme slot being edited, the photo names and the sliders.
 */
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"

#include "core/logging/log.h"
#include "core/storage/reader_background_storage.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/reader/domain/reader_background.h"
#include "features/reader/domain/reader_fonts.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/domain/reader_theme_grid.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "features/reader/presentation/sheets/local_font_library.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "features/reader/presentation/sheets/sheet_choices.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/time.h"
#include "l10n/localizations.h"

#include <QUrl>

namespace {

using SheetRules::SpacingField;

// Any other name gives nullopt, on which the callers return without writing. The same three
// strings serve as the keys of m_sliders, so a name added here must stay valid in both directions.
std::optional<SpacingField> spacingFieldOf(const QString &name)
{
    if (name == QLatin1String("paragraphSpacing"))
        return SpacingField::paragraphSpacing;
    if (name == QLatin1String("lineHeight"))
        return SpacingField::lineHeight;
    if (name == QLatin1String("margin"))
        return SpacingField::margin;
    return std::nullopt;
}

// Gives the spacing as it is stored, which is text; SheetRules::spacingValue() turns it into the
// number a slider needs.
QString storedSpacing(const ReaderPrefs &p, SpacingField field)
{
    switch (field) {
    case SpacingField::paragraphSpacing:
        return p.paragraphSpacing;
    case SpacingField::lineHeight:
        return p.lineHeight;
    case SpacingField::margin:
        return p.margin;
    }
    // Reached only by a value outside the three cases; it keeps the function from running off its
    // end without a result.
    return {};
}

// Returns a copy with one spacing replaced. The writers call it on the record handed to their
// lambda, so the other fields keep the values they have when the write runs.
ReaderPrefs withSpacing(const ReaderPrefs &p, SpacingField field, const QString &value)
{
    switch (field) {
    case SpacingField::paragraphSpacing:
        return p.copyWith({.paragraphSpacing = value});
    case SpacingField::lineHeight:
        return p.copyWith({.lineHeight = value});
    case SpacingField::margin:
        return p.copyWith({.margin = value});
    }
    return p;
}

// The slider position and its label both come from the one parsed number, so they agree with each
// other even when the stored text is not itself a plain number.
QVariantMap spacingRow(const ReaderPrefs &p, SpacingField field)
{
    const QString stored = storedSpacing(p, field);
    const SheetRules::SpacingSpec spec = SheetRules::spacingSpec(field);
    const bool custom = ReaderTheme::isCustomSpacing(stored);
    const double value = SheetRules::spacingValue(field, stored);
    return {{"stored", stored},
            {"custom", custom},
            {"value", value},
            {"min", spec.min},
            {"max", spec.max},
            {"divisions", spec.divisions},
            {"valueText", SheetRules::spacingValueText(field, value)}};
}

} // namespace

QVariantMap sheetColorsMap(const ReaderSheetColors &c)
{
    return {{"bg", c.bg},           {"surface", c.surface}, {"text", c.text},
            {"textSecondary", c.textSecondary}, {"textTertiary", c.textTertiary},
            {"divider", c.divider}, {"border", c.border},   {"accent", c.accent},
            {"danger", c.danger},   {"handle", c.handle}};
}

// A snapshot from the shared notifier, for callers without a sheet model; a model given another
// notifier through setNotifier() answers from that one in colors() instead.
QVariantMap readerSheetColorsNow()
{
    return sheetColorsMap(ReaderTheme::sheetColorsForPrefs(ReaderPrefsNotifier::instance().state()));
}

// No notifier is attached here. That waits for setNotifier() or the first read, so a model that is
// handed its own notifier straight away never connects to the shared one.
ReaderSettingsSheetModel::ReaderSettingsSheetModel(QObject *parent)
    : QObject(parent), m_currentTab(SheetRules::rememberedTab())
{
    // The font tiles and the preview draw in the reader's faces, also on the preferences page opened before any
    // chapter: the bundled faces and the imported-font lookup are made ready here.
    prepareReaderFonts();
    // Of the tab maps only lookTab() depends on the edited slot, so a new slot re-reads that tab
    // alone.
    connect(&m_editSlot, &ReaderThemeEditSlot::slotChanged, this, &ReaderSettingsSheetModel::lookTabChanged);
    // readingTab() mixes preferences with values that are not stored in them, such as the window
    // width and the book flag, so it has to follow both signals. lookTab() uses none of those
    // values and follows the preferences only.
    connect(this, &ReaderSettingsSheetModel::inputsChanged, this, &ReaderSettingsSheetModel::readingTabChanged);
    connect(this, &ReaderSettingsSheetModel::prefsChanged, this, &ReaderSettingsSheetModel::readingTabChanged);
    connect(this, &ReaderSettingsSheetModel::prefsChanged, this, &ReaderSettingsSheetModel::lookTabChanged);
    // Theme names and choice labels are made when read; a language chosen meanwhile re-reads them like a change
    // of the preferences (the preferences page's pills are bound to the preferences too).
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &ReaderSettingsSheetModel::prefsChanged);
    // The term replacement link counts the open novel's rules; edits made in the list it opens show at once.
    connect(&TermRuleCounts::instance(), &TermRuleCounts::changed, this, [this](const QString &key) {
        // The key is compared when the signal arrives, so the connection stays right after
        // m_familyKey changes. Edits to another novel's rules cause no re-read.
        if (key == m_familyKey)
            emit readingTabChanged();
    });
}

void ReaderSettingsSheetModel::setFontLibrary(LocalFontLibrary *library)
{
    // The old library is let go first. Otherwise it would go on triggering re-reads, and setting
    // the same library twice would emit prefsChanged twice for each change.
    if (m_fontLibrary)
        disconnect(m_fontLibrary, nullptr, this, nullptr);
    m_fontLibrary = library;
    // A library change is passed on as a change of the preferences because the imported font's
    // chip in textTab() depends on the library's load state and names, not only on the stored
    // font.
    if (library)
        connect(library, &LocalFontLibrary::changed, this, &ReaderSettingsSheetModel::prefsChanged);
}

// Looks the library up on first use and keeps it. The const_cast is needed because the const
// textTab() gets here, while attaching a library stores the pointer and makes a connection.
LocalFontLibrary *ReaderSettingsSheetModel::fontLibrary() const
{
    if (!m_fontLibrary)
        const_cast<ReaderSettingsSheetModel *>(this)->setFontLibrary(
            LocalFontLibrary::currentOr(const_cast<ReaderSettingsSheetModel *>(this)));
    return m_fontLibrary;
}

ReaderSettingsSheetModel::~ReaderSettingsSheetModel() = default;

void ReaderSettingsSheetModel::setNotifier(ReaderPrefsNotifier *notifier)
{
    m_notifier = notifier;
    // Both old connections are dropped before the new ones are made, since connectNotifier()
    // overwrites the handles; after that the earlier notifier could no longer be disconnected
    // through them.
    disconnect(m_connection);
    disconnect(m_filesConnection);
    connectNotifier();
    // The new notifier may hold different preferences without having signalled a change, so the
    // sheet is told to read everything again.
    emit prefsChanged();
}

void ReaderSettingsSheetModel::connectNotifier()
{
    // The sliders are set to the new values before prefsChanged goes out, so whatever re-reads the
    // model on that signal finds them already in step with the record.
    m_connection = connect(m_notifier.data(), &ReaderPrefsNotifier::prefsChanged, this, [this] {
        for (auto it = m_sliders.cbegin(); it != m_sliders.cend(); ++it) {
            // Dereferencing without a check holds because spacingSlider() is what fills the map,
            // and it does so only after spacingFieldOf() has accepted the name.
            const SpacingField field = *spacingFieldOf(it.key());
            const SheetRules::SpacingSpec spec = SheetRules::spacingSpec(field);
            it.value()->configure(SheetRules::spacingValue(field, storedSpacing(state(), field)), spec.min, spec.max,
                                  spec.divisions);
        }
        emit prefsChanged();
    });
    // Photos live in storage rather than in the preferences, so this signal leads to a fresh
    // listing instead of a plain re-read.
    m_filesConnection = connect(m_notifier.data(), &ReaderPrefsNotifier::backgroundFilesChanged, this,
                                &ReaderSettingsSheetModel::refreshBackgroundFiles);
}

// Falls back to the shared notifier when none is held, and connects at the same moment so that the
// first read also starts the updates. Unlike setNotifier() it emits nothing, because its caller is
// in the middle of reading.
ReaderPrefsNotifier &ReaderSettingsSheetModel::notifier() const
{
    if (!m_notifier) {
        m_notifier = &ReaderPrefsNotifier::instance();
        const_cast<ReaderSettingsSheetModel *>(this)->connectNotifier();
    }
    return *m_notifier;
}

// The reference points into the notifier's own state, so use it at once and do not keep it across
// a write. The write lambdas work on the record passed to them for the same reason.
const ReaderPrefs &ReaderSettingsSheetModel::state() const
{
    return notifier().state();
}

QVariantMap ReaderSettingsSheetModel::prefs() const
{
    return state().toVariantMap();
}

QVariantMap ReaderSettingsSheetModel::colors() const
{
    return sheetColorsMap(ReaderTheme::sheetColorsForPrefs(state()));
}

// The colours of the page being read, as opposed to those of the sheet in colors().
QVariantMap ReaderSettingsSheetModel::themeColors() const
{
    const ReaderColors c = ReaderTheme::colorsForPrefs(state());
    return {{"bg", c.bg}, {"text", c.text}, {"textSecondary", c.textSecondary}};
}

bool ReaderSettingsSheetModel::eink() const
{
    return ReaderTheme::isEink(state());
}

// ---- Tabs ----

bool ReaderSettingsSheetModel::setTab(int index)
{
    // Valid tabs are 0 to 2. With tab 1 open, 1, -1 and 3 all return false and change nothing,
    // while 2 is stored, remembered and announced.
    if (index == m_currentTab || index < 0 || index > 2)
        return false;
    m_currentTab = index;
    // The constructor starts from this remembered value, so the next model opens on the same tab.
    SheetRules::setRememberedTab(index);
    emit currentTabChanged();
    return true;
}

// The report of a page move, with the same checks as setTab() but no result. A move that merely
// follows setTab() brings the index already stored and stops at the check, so no second signal
// goes out.
void ReaderSettingsSheetModel::pageChanged(int index)
{
    if (index == m_currentTab || index < 0 || index > 2)
        return;
    m_currentTab = index;
    SheetRules::setRememberedTab(index);
    emit currentTabChanged();
}

// Writes one preference by its field name. Neither the name nor the value is checked here, so a
// caller has to use the spelling that update() knows.
void ReaderSettingsSheetModel::set(const QString &field, const QVariant &value)
{
    notifier().update({{field, value}});
}

// ---- Text tab ----

QVariantMap ReaderSettingsSheetModel::textTab() const
{
    const ReaderPrefs &p = state();
    QVariantList chips;
    // The built-in fonts are listed every time. A web or imported font gets a chip only while it
    // is the reader font, which is why those chips are marked selected without a comparison.
    for (const ReaderFont &font : readerFonts()) {
        chips << QVariantMap{{"kind", "builtIn"},
                             {"key", font.key},
                             {"label", font.label},
                             {"family", font.family},
                             {"weight", font.previewWeight},
                             {"selected", readerFontChosen(font, p.fontFamily)}};
    }
    if (const auto web = ReaderTheme::googleFontNameOf(p.fontFamily))
        chips << QVariantMap{{"kind", "web"}, {"label", *web}, {"family", *web}, {"selected", true}};
    if (LocalFontLibrary *library = fontLibrary()) {
        const auto id = ReaderTheme::localFontIdOf(p.fontFamily, false);
        // An imported font that is not loaded yet gets no chip, since the chip carries the family
        // name to draw in. When the library reports a change, prefsChanged follows and the chip
        // can be added then.
        if (id && library->isLoaded(*id)) {
            for (const LocalFontEntry &font : library->fonts()) {
                if (font.id == *id) {
                    chips << QVariantMap{{"kind", "local"},
                                         {"label", font.displayName},
                                         {"family", library->familyFor(font.id)},
                                         {"selected", true}};
                    break;
                }
            }
        }
    }
    return {{"fontSlider", SheetRules::fontSliderPosition(p.fontSize)},
            {"fontSizeText", SheetRules::fontSizeText(p.fontSize)},
            {"chips", chips},
            {"paragraphSpacing", spacingRow(p, SpacingField::paragraphSpacing)},
            {"lineHeight", spacingRow(p, SpacingField::lineHeight)},
            {"margin", spacingRow(p, SpacingField::margin)}};
}

void ReaderSettingsSheetModel::setFontSize(double value)
{
    // Rounds to a whole size first and then limits it to 15 to 60: 17.6 becomes 18, 12 becomes 15
    // and 72 becomes 60.
    const double size = std::clamp(double(std::llround(value)), 15.0, 60.0);
    ReaderPrefsNotifier::startLogged(
        notifier().updatePrefs([size](const ReaderPrefs &p) { return p.copyWith({.fontSize = size}); }),
        QStringLiteral("font size"));
}

void ReaderSettingsSheetModel::tapCustomSpacing(const QString &name)
{
    const auto field = spacingFieldOf(name);
    if (!field)
        return;
    // No value means that this tap has nothing to write, and the stored spacing stays as it is.
    const auto value = SheetRules::customSpacingFromTap(*field, storedSpacing(state(), *field));
    if (!value)
        return;
    const SpacingField f = *field;
    const QString v = *value;
    ReaderPrefsNotifier::startLogged(
        notifier().updatePrefs([f, v](const ReaderPrefs &p) { return withSpacing(p, f, v); }),
        QStringLiteral("custom spacing"));
}

// The end of a slider move: the number is turned back into the stored text form and written to
// that one field. spacingSlider() connects each slider's committed signal to it.
void ReaderSettingsSheetModel::commitSpacing(const QString &name, double value)
{
    const auto field = spacingFieldOf(name);
    if (!field)
        return;
    const SpacingField f = *field;
    const QString v = ReaderTheme::spacingValueString(value);
    ReaderPrefsNotifier::startLogged(
        notifier().updatePrefs([f, v](const ReaderPrefs &p) { return withSpacing(p, f, v); }),
        QStringLiteral("spacing"));
}

ReaderSpacingSlider *ReaderSettingsSheetModel::spacingSlider(const QString &name)
{
    const auto field = spacingFieldOf(name);
    if (!field)
        return nullptr;
    // The lookup inserts a null entry for a name seen for the first time, and assigning through
    // the reference fills it. Unknown names have returned above, so none becomes a key.
    ReaderSpacingSlider *&slider = m_sliders[name];
    if (!slider) {
        // Made once per name and owned by this model as its parent. The connection belongs to this
        // branch too; made on each call, it would write one release of the slider several times.
        slider = new ReaderSpacingSlider(this);
        connect(slider, &ReaderSpacingSlider::committed, this,
                [this, name](double value) { commitSpacing(name, value); });
    }
    // A fresh configuration each time a custom row appears: the slider starts at the stored value.
    const SheetRules::SpacingSpec spec = SheetRules::spacingSpec(*field);
    slider->configure(SheetRules::spacingValue(*field, storedSpacing(state(), *field)), spec.min, spec.max,
                      spec.divisions);
    return slider;
}

// ---- Reading tab ----

QVariantMap ReaderSettingsSheetModel::readingTab() const
{
    const ReaderPrefs &p = state();
    const SheetRules::ReadingTabRows rows =
        SheetRules::readingTabRows(p, m_windowWidth, m_isBook, m_hasReload, m_hasReport);
    QVariantList holdOptions;
    // This is an optional: a stored key that matches no action leaves it empty, and then no option
    // is marked selected.
    const auto longPress = selectionQuickActionFromKey(p.selectionLongPressAction);
    for (const SelectionChoice &choice : selectionQuickActionOptions()) {
        holdOptions << QVariantMap{{"key", selectionQuickActionKey(choice.action)},
                                   {"icon", choice.icon},
                                   {"outlined", selectionActionIconOutlined(choice.action)},
                                   {"label", choice.label},
                                   {"selected", longPress == choice.action}};
    }
    QVariantList toolbarOptions;
    // The record keeps the hidden actions, so the mark is the reverse of the stored set: an action
    // absent from it shows as selected, and an empty set selects them all.
    for (const SelectionChoice &choice : selectionToolbarActionOptions()) {
        toolbarOptions << QVariantMap{{"key", selectionQuickActionKey(choice.action)},
                                      {"icon", choice.icon},
                                      {"outlined", selectionActionIconOutlined(choice.action)},
                                      {"label", choice.label},
                                      {"selected", !p.hiddenSelectionActions.contains(choice.action)}};
    }
    return {{"paged", rows.paged},
            {"spread", rows.spread},
            {"pageTurnGroup", rows.pageTurnGroup},
            {"infiniteScroll", rows.infiniteScroll},
            {"tapScroll", rows.tapScroll},
            {"tapScrollSlider", SheetRules::tapScrollSliderPosition(p.tapScrollPercent)},
            {"tapScrollText", QString::number(p.tapScrollPercent) + QLatin1Char('%')},
            {"chapterEndComments", rows.chapterEndComments},
            {"chapterEndNote", rows.chapterEndNote},
            {"chapterLinks", rows.chapterLinks},
            {"hasReload", m_hasReload},
            {"hasReport", m_hasReport},
            {"minutes5", L10n::timeMinutesShort(5)},
            {"minutes15", L10n::timeMinutesShort(15)},
            {"holdOptions", holdOptions},
            {"toolbarOptions", toolbarOptions},
            {"termRulesCount", L10n::readerTermRulesCount(TermRuleCounts::instance().countFor(m_familyKey))},
            {"toolbarCount", SheetRules::visibleToolbarActionCount(p.visibleReaderActions, m_familyKey, m_isBook)}};
}

void ReaderSettingsSheetModel::setTapScrollPercent(double value)
{
    // Rounds to the nearest whole percent, halves away from zero, so 62.4 is written as 62 and
    // 62.5 as 63.
    const int percent = int(std::lround(value));
    ReaderPrefsNotifier::startLogged(
        notifier().updatePrefs([percent](const ReaderPrefs &p) { return p.copyWith({.tapScrollPercent = percent}); }),
        QStringLiteral("tap scroll"));
}

void ReaderSettingsSheetModel::toggleBatteryPercent()
{
    // The opposite of what the record holds when the write runs, not when the tap happened.
    ReaderPrefsNotifier::startLogged(notifier().updatePrefs([](const ReaderPrefs &p) {
        return p.copyWith({.showBatteryPercent = !p.showBatteryPercent});
    }),
                                     QStringLiteral("battery percentage"));
}

void ReaderSettingsSheetModel::setLongPressAction(const QString &key)
{
    set(QStringLiteral("selectionLongPressAction"), key);
}

void ReaderSettingsSheetModel::toggleToolbarAction(const QString &key)
{
    // An unknown key is ignored, so it never reaches the notifier.
    const auto action = selectionQuickActionFromKey(key);
    if (!action)
        return;
    // The wanted end state is worked out here from the current record and passed on as such: an
    // action now shown gives true, one already hidden gives false.
    const bool hide = !state().hiddenSelectionActions.contains(*action);
    auto task = notifier().setSelectionToolbarActionHidden(*action, hide);
    // The task is moved in as a parameter, which lives in the coroutine's frame until it ends. A
    // capture would belong to the temporary lambda and be gone after this statement, while the
    // write may still be running.
    [](QCoro::Task<bool> running) -> QCoro::Task<> {
        // Nothing awaits this outer task, so a failure has to be caught and logged here; the bool
        // result is dropped.
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderPrefs"), QStringLiteral("selection toolbar failed: ") + e.what());
        }
    }(std::move(task));
}

void ReaderSettingsSheetModel::openReaderActions()
{
    QVariantList keys;
    // The list depends on the novel and on whether it is a book, the same two values that go into
    // the toolbar count in readingTab().
    for (ReaderAction action : SheetRules::availableReaderActions(m_familyKey, m_isBook))
        keys << readerActionKey(action);
    emit readerActionsRequested(keys);
}

// ---- Look tab ----

QVariantMap ReaderSettingsSheetModel::lookTab() const
{
    const ReaderPrefs &p = state();
    // The first call fetches the probe and the second runs it, so the device's setting is asked
    // anew on each read.
    const bool systemDark = ReaderPrefsNotifier::systemDarkProbe()();
    const bool following = p.themeFollowSystem;
    // While the device is followed, the marked tile is the theme of the slot being edited, not
    // p.theme. Otherwise the slot stays empty and the stored theme decides.
    const QString slot = following ? readerThemeGridSlot(p, m_editSlot.slot(), systemDark) : QString();
    const auto active = p.activeCustomTheme();

    QVariantList themes;
    // Also the order in which the preset tiles appear, ahead of the custom themes.
    static const QStringList presetOrder{"light", "sepia", "sage", "dark", "oled", "amoled", "eink"};
    for (const QString &key : presetOrder) {
        const ReaderColors c = ReaderTheme::colorsFor(key);
        // Without following, the "oled" tile also stands for a stored theme of "black", which has
        // no tile of its own here; a record with "black" would otherwise show no preset selected.
        const bool selected = following ? readerPresetIsSlot(key, slot)
                                        : (p.theme == key || (key == QLatin1String("oled") && p.theme == QLatin1String("black")));
        themes << QVariantMap{{"key", key},          {"label", readerThemeSlotLabel(p, key)},
                              {"custom", false},     {"selected", selected},
                              {"bg", c.bg},          {"text", c.text},
                              {"secondary", c.textSecondary}, {"accent", c.accent}};
    }
    for (const CustomReaderTheme &theme : p.customThemes) {
        // The tile's colours come from a throwaway copy of the preferences in which this theme is
        // the chosen one, so they are worked out as they would be after picking it. Nothing is
        // written.
        const ReaderColors c = ReaderTheme::colorsForPrefs(
            p.copyWith({.theme = QStringLiteral("custom"), .selectedCustomThemeId = theme.id}));
        // Both the "custom" theme and the matching id are required, so an id still held while a
        // preset is in use marks no custom tile.
        const bool selected = following ? readerCustomIsSlot(p, theme.id, slot)
                                        : (p.theme == QLatin1String("custom") && active && active->id == theme.id);
        themes << QVariantMap{{"key", "custom"}, {"id", theme.id}, {"label", theme.name}, {"custom", true},
                              {"selected", selected}, {"bg", c.bg}, {"text", c.text}};
    }

    QVariantList follow;
    if (following) {
        for (const ReaderThemeFollowOption &o : readerThemeFollowOptions(p, m_editSlot.slot(), systemDark)) {
            follow << QVariantMap{{"dark", o.dark}, {"icon", o.icon}, {"label", o.label},
                                  {"selected", o.selected}, {"semantics", o.semantics}};
        }
    }

    const ReaderBgKind kind = readerBgKind(p.bgImage);
    QVariantList backgrounds;
    backgrounds << QVariantMap{{"kind", "none"}, {"label", L10n::readerBgNone()}, {"selected", kind == ReaderBgKind::none}};
    for (const ReaderBackground &bg : readerBackgrounds()) {
        // The stored background is a prefix plus a name, "preset:" for built-in ones and "file:"
        // for photos. With "file:custom_1.png" stored, the photo named custom_1.png is selected
        // and no preset tile is.
        backgrounds << QVariantMap{{"kind", "preset"}, {"id", bg.id}, {"label", bg.label},
                                   {"selected", p.bgImage == QStringLiteral("preset:") + bg.id}};
    }
    for (const QString &name : m_backgroundFiles) {
        backgrounds << QVariantMap{{"kind", "file"}, {"id", name}, {"label", L10n::readerBgPhoto()},
                                   {"path", backgroundPath(name)},
                                   {"selected", p.bgImage == QStringLiteral("file:") + name}};
    }
    backgrounds << QVariantMap{{"kind", "add"}, {"selected", false}};

    // The dim value is limited for display only: a stored 0.95 is shown as 0.85 and the record is
    // left alone.
    return {{"themes", themes},
            {"following", following},
            {"followOptions", follow},
            {"backgrounds", backgrounds},
            {"showDim", kind != ReaderBgKind::none},
            {"dim", std::clamp(p.bgOpacity, 0.0, 0.85)}};
}

// The edited slot goes along with the pick, the same value lookTab() uses to mark the selected
// tile, so both speak of the same slot.
void ReaderSettingsSheetModel::pickPreset(const QString &key)
{
    ReaderPrefsNotifier::startLogged(notifier().pickTheme(key, std::nullopt, m_editSlot.slot()),
                                     QStringLiteral("theme pick"));
}

void ReaderSettingsSheetModel::pickCustomTheme(const QString &id)
{
    ReaderPrefsNotifier::startLogged(notifier().selectCustomThemeById(id, m_editSlot.slot()),
                                     QStringLiteral("custom theme pick"));
}

void ReaderSettingsSheetModel::deleteCustomTheme(const QString &id)
{
    ReaderPrefsNotifier::startLogged(notifier().deleteCustomTheme(id), QStringLiteral("custom theme delete"));
}

void ReaderSettingsSheetModel::setFollowDevice(bool on)
{
    // Any slot picked for editing is forgotten before the switch, so following does not start out
    // on a choice made earlier.
    m_editSlot.reset();
    ReaderPrefsNotifier::startLogged(notifier().setThemeFollowSystem(on), QStringLiteral("follow device"));
}

// Changes only which slot is being edited; the slot's own signal then re-reads the look tab, and
// no preference is written here.
void ReaderSettingsSheetModel::editFollowSlot(bool dark)
{
    m_editSlot.edit(dark);
}

void ReaderSettingsSheetModel::clearBackground()
{
    ReaderPrefsNotifier::startLogged(notifier().clearBackground(), QStringLiteral("background"));
}

void ReaderSettingsSheetModel::setPresetBackground(const QString &presetId)
{
    ReaderPrefsNotifier::startLogged(notifier().setPresetBackground(presetId), QStringLiteral("background"));
}

void ReaderSettingsSheetModel::selectCustomBackground(const QString &fileName)
{
    ReaderPrefsNotifier::startLogged(notifier().selectCustomBackground(fileName), QStringLiteral("background"));
}

void ReaderSettingsSheetModel::importBackground(const QString &picked)
{
    const QUrl url(picked);
    const QString path = url.isLocalFile() ? url.toLocalFile() : picked;
    auto task = notifier().setCustomBackgroundFromPath(path);
    // Held and logged in the same way as in toggleToolbarAction(): the parameter keeps the import
    // alive until it finishes.
    [](QCoro::Task<bool> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderPrefs"), QStringLiteral("background import failed: ") + e.what());
        }
    }(std::move(task));
}

void ReaderSettingsSheetModel::deleteBackground(const QString &fileName)
{
    ReaderPrefsNotifier::startLogged(notifier().deleteCustomBackground(fileName),
                                     QStringLiteral("background delete"));
}

void ReaderSettingsSheetModel::setDim(double value)
{
    ReaderPrefsNotifier::startLogged(notifier().setBgOpacity(value), QStringLiteral("background dim"));
}

// Gives an empty path both when storage has no root and when the name is refused with an
// exception, so one bad name cannot break the building of lookTab().
QString ReaderSettingsSheetModel::backgroundPath(const QString &fileName) const
{
    if (!ReaderBackgroundStorage::hasRoot())
        return {};
    try {
        return ReaderBackgroundStorage::pathFor(fileName);
    } catch (const std::exception &) {
        return {};
    }
}

void ReaderSettingsSheetModel::refreshBackgroundFiles()
{
    if (!ReaderBackgroundStorage::hasRoot())
        return;
    // Each listing takes a new number, and only the latest may store its result. If listings 5 and
    // 6 overlap and 5 ends last, it finds 6 in the member and is dropped.
    const quint64 generation = ++m_listGeneration;
    // The model is passed as a QPointer because it can be destroyed while the listing runs.
    [](QPointer<ReaderSettingsSheetModel> self, quint64 generation) -> QCoro::Task<> {
        QStringList names;
        try {
            auto list = ReaderBackgroundStorage::list();
            names = co_await list;
        } catch (const std::exception &) {
            // While the list cannot be read it counts as empty.
        }
        // The pointer is tested first, since reading the generation needs a living model.
        if (!self || self->m_listGeneration != generation)
            co_return;
        QStringList photos;
        for (const QString &name : names) {
            // Only names with this prefix count as the user's photos: "custom_1.png" gets a tile,
            // "other.png" does not.
            if (name.startsWith(QLatin1String("custom_")))
                photos << name;
        }
        // An unchanged list emits nothing, which spares the look tab a needless rebuild.
        if (photos != self->m_backgroundFiles) {
            self->m_backgroundFiles = photos;
            emit self->lookTabChanged();
        }
    }(QPointer(this), generation);
}
