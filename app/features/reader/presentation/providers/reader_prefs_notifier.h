#pragma once

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/serial_turns.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
struct AppAuthState;

// The one live settings record of the application and its only regular writer. It loads row 1 of
// `reader_prefs` when created (repairing stored values out of range), writes every column but the six the
// speech controller owns on each change, and exchanges the speech filter rules with the account.
//
// Changes are taken one at a time in call order: each transform sees the record left by the change before it
// (and by the first load), so two quick changes never undo each other. A failed write is logged and reaches
// the caller; the published record stays as it was.
class ReaderPrefsNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap prefs READ prefsMap NOTIFY prefsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY prefsChanged)

public:
    using Transform = std::function<ReaderPrefs(const ReaderPrefs &)>;
    // No value: nothing is written and nothing published.
    using MaybeTransform = std::function<std::optional<ReaderPrefs>(const ReaderPrefs &)>;

    static ReaderPrefsNotifier &instance();
    static std::unique_ptr<ReaderPrefsNotifier> create(AppScope &);
    // `db` null: the database of DatabaseService, looked up when first needed.
    explicit ReaderPrefsNotifier(AppDatabase *db = nullptr, QObject *parent = nullptr);
    ~ReaderPrefsNotifier() override;

    const ReaderPrefs &state() const { return m_state; }
    QVariantMap prefsMap() const { return m_state.toVariantMap(); }
    // True once the row has been read (or found missing).
    bool loaded() const { return m_loaded; }
    // Completes when the first load has finished.
    QCoro::Task<> whenLoaded();

    QCoro::Task<> updatePrefs(Transform transform);
    QCoro::Task<> updatePrefsIf(MaybeTransform transform);
    QCoro::Task<> reloadFromDb();

    // Reader actions and the selection toolbar.
    QCoro::Task<> setReaderActions(QList<ReaderAction> actions);
    QCoro::Task<> toggleReaderAction(ReaderAction action, bool visible);
    QCoro::Task<> resetReaderActions();
    QCoro::Task<bool> setSelectionToolbarPlacement(SelectionQuickAction action, SelectionToolbarPlacement placement,
        std::optional<SelectionQuickAction> before = std::nullopt, bool toEnd = false);
    // Hides or shows one selection-toolbar action. True when the state now matches the request; false for an
    // action that cannot stand on the toolbar, or when hiding would leave no toolbar action visible.
    QCoro::Task<bool> setSelectionToolbarActionHidden(SelectionQuickAction action, bool hidden);

    // Highlight palette.
    QCoro::Task<> hideBuiltInHighlightColor(QString key);
    QCoro::Task<> addCustomHighlightColor(QRgb color);
    QCoro::Task<> removeCustomHighlightColor(QRgb color);

    // Themes.
    QCoro::Task<> syncThemeWithSystem();
    QCoro::Task<> pickTheme(QString key, std::optional<QString> customThemeId = std::nullopt,
                            std::optional<bool> forDark = std::nullopt);
    QCoro::Task<> setThemeFollowSystem(bool on);
    QCoro::Task<> saveCustomTheme(CustomReaderTheme theme);
    QCoro::Task<> toggleDayNight();
    QCoro::Task<> selectCustomThemeById(QString id, std::optional<bool> forDark = std::nullopt);
    // "ct_" and the clock's time in microseconds since 1970.
    static QString newCustomThemeId();
    // Removes a custom theme and repairs the references to it (selection, day and night slots).
    QCoro::Task<> deleteCustomTheme(QString id);

    // Backgrounds ("" none, "preset:<id>", "file:<name>") and their dimming.
    QCoro::Task<> clearBackground();
    QCoro::Task<> setPresetBackground(QString presetId);
    QCoro::Task<> selectCustomBackground(QString fileName);
    // Copies a picked picture into the background folder as "custom_<ms>.<ext>" and selects it; `bgImage`
    // changes only after the copy is complete. False for an empty path (nothing picked).
    QCoro::Task<bool> setCustomBackgroundFromPath(QString pickedPath);
    QCoro::Task<> deleteCustomBackground(QString fileName);
    QCoro::Task<> setBgOpacity(double value);
    // The stored name of a picked picture: "custom_<ms>." and its lower-cased extension when it is png, jpg,
    // jpeg or webp, else "jpg".
    static QString customBackgroundName(const QString &pickedPath, qint64 msSinceEpoch);

    // Speech filter rules.
    QCoro::Task<> addTtsFilterRule(TtsFilterRule rule);
    QCoro::Task<> updateTtsFilterRule(int index, TtsFilterRule rule);
    QCoro::Task<> replaceTtsFilterRules(QList<TtsFilterRule> rules);
    QCoro::Task<> addTtsFilterRules(QList<TtsFilterRule> rules);
    QCoro::Task<> reorderTtsFilterRule(int from, int to);
    QCoro::Task<> toggleTtsFilterRule(int index, bool enabled);
    QCoro::Task<> removeTtsFilterRule(int index);
    QCoro::Task<> pushTtsFilterRules();
    QCoro::Task<> syncTtsFilterRules();

    // Whether the desktop is in dark mode; replaceable (tests). The default asks the desktop portal's colour
    // scheme when one answers and reads the application palette otherwise.
    static std::function<bool()> &systemDarkProbe();
    static bool platformDark();
    // Logs a failure of a started, not awaited change.
    static void startLogged(QCoro::Task<> task, QString what);

    // From QML: plain fields by name (numbers, texts, flags); the write is not awaited, a failure is logged.
    Q_INVOKABLE void update(const QVariantMap &changes);
    Q_INVOKABLE void setTheme(const QString &key);
    Q_INVOKABLE void switchDayNight();

signals:
    void prefsChanged();
    // The stored background pictures changed (one added or deleted).
    void backgroundFilesChanged();
    void stateChanged(const ReaderPrefs &prefs);

private:
    AppDatabase &db();
    QCoro::Task<> load(bool repair);
    QCoro::Task<> repairTargetLang();
    QCoro::Task<> persistTtsFilterRules(QList<TtsFilterRule> rules);
    void onAccountChanged(const AppAuthState &previous, const AppAuthState &next);
    void publish(const ReaderPrefs &next);

    AppDatabase *m_db = nullptr;
    ReaderPrefs m_state;
    bool m_loaded = false;
    std::optional<bool> m_lastSystemDark;
    SerialTurns m_turns;
    quint64 m_generation = 0;
};
