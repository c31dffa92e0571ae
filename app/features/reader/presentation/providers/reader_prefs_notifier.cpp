#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/domain/target_language.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/setting_sync.h"
#include "features/reader/data/reader_prefs_row.h"
#include "features/reader/data/tts_filter_rules_setting.h"
#include "features/reader/domain/reader_theme.h"
#include "l10n/localizations.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString kPrefsTag = QStringLiteral("ReaderPrefs");

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Rules with an empty pattern and later repeats of a pattern dropped; the first occurrence wins.
QList<TtsFilterRule> distinctRules(const QList<TtsFilterRule> &rules)
{
    QList<TtsFilterRule> kept;
    QSet<QString> seen;
    for (const TtsFilterRule &rule : rules) {
        if (rule.pattern.isEmpty() || seen.contains(rule.pattern))
            continue;
        seen.insert(rule.pattern);
        kept << rule;
    }
    return kept;
}

std::optional<bool> portalPrefersDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // The answer is a variant, sometimes wrapped twice.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // 1 prefers dark, 2 prefers light, 0 states no preference (the palette decides then).
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

} // namespace

ReaderPrefsNotifier &ReaderPrefsNotifier::instance()
{
    return AppScope::instance().get<ReaderPrefsNotifier>();
}

std::unique_ptr<ReaderPrefsNotifier> ReaderPrefsNotifier::create(AppScope &)
{
    return std::make_unique<ReaderPrefsNotifier>();
}

ReaderPrefsNotifier::ReaderPrefsNotifier(AppDatabase *db, QObject *parent) : QObject(parent), m_db(db)
{
    m_state.translateTargetLang = googleTranslateCodeForLocale(QLocale::system());
    load(true);
    AccountStateSource &accounts = AccountStateSource::instance();
    connect(&accounts, &AccountStateSource::changed, this, &ReaderPrefsNotifier::onAccountChanged);
    if (accounts.current().signedIn())
        startLogged(syncTtsFilterRules(), QStringLiteral("tts filter rules sync"));
}

ReaderPrefsNotifier::~ReaderPrefsNotifier() = default;

void ReaderPrefsNotifier::startLogged(QCoro::Task<> task, QString what)
{
    [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(kPrefsTag, label + QStringLiteral(" failed: ") + describe(e));
        }
    }(std::move(task), std::move(what));
}

AppDatabase &ReaderPrefsNotifier::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

void ReaderPrefsNotifier::onAccountChanged(const AppAuthState &previous, const AppAuthState &next)
{
    if (!next.signedIn())
        return;
    if (!previous.loaded || previous.isGuest || previous.userId != next.userId)
        startLogged(syncTtsFilterRules(), QStringLiteral("tts filter rules sync"));
}

void ReaderPrefsNotifier::publish(const ReaderPrefs &next)
{
    const bool changed = !(next == m_state) || !m_loaded;
    m_state = next;
    m_loaded = true;
    if (changed) {
        emit stateChanged(m_state);
        emit prefsChanged();
    }
}

QCoro::Task<> ReaderPrefsNotifier::whenLoaded()
{
    const OwnerGuard self(this);
    while (self && !m_loaded) {
        auto turn = m_turns.take();
        SerialTurns::Ticket ticket = co_await turn;
    }
}

QCoro::Task<> ReaderPrefsNotifier::load(bool repair)
{
    const OwnerGuard self(this);
    if (repair)
        repairTargetLang();
    bool followSystem = false;
    {
        auto turn = m_turns.take();
        SerialTurns::Ticket ticket = co_await turn;
        if (!self)
            co_return;
        const quint64 generation = ++m_generation;
        std::optional<ReaderPrefsLocal> row;
        try {
            auto select = db().run([table = db().readerPrefs()](SqlConnection &conn) -> std::optional<ReaderPrefsLocal> {
                const QList<ReaderPrefsLocal> rows =
                    conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
                return rows.isEmpty() ? std::nullopt : std::optional<ReaderPrefsLocal>(rows.first());
            });
            row = co_await select;
        } catch (const std::exception &e) {
            if (self) {
                logLine(kPrefsTag, QStringLiteral("load failed: ") + describe(e));
                if (!m_loaded) {
                    m_loaded = true;
                    emit prefsChanged();
                }
            }
            co_return;
        }
        if (!self || generation != m_generation)
            co_return;
        if (row) {
            publish(readerPrefsFromRow(*row));
            followSystem = m_state.themeFollowSystem;
        } else if (!m_loaded) {
            m_loaded = true;
            emit prefsChanged();
        }
    }
    if (followSystem) {
        auto sync = syncThemeWithSystem();
        co_await sync;
    }
}

QCoro::Task<> ReaderPrefsNotifier::repairTargetLang()
{
    const OwnerGuard self(this);
    try {
        // The language picked in the application's own setting speaks for the user before the system's does.
        const QString chosen = CurrentLocalizations::instance().chosenLanguage();
        const std::optional<QLocale> chosenLocale = chosen.isEmpty() ? std::nullopt : std::optional<QLocale>(QLocale(chosen));
        auto repair = TargetLanguageRepair::instance().repairSeededTargetLang(chosenLocale, QLocale::system());
        const std::optional<QString> code = co_await repair;
        if (code && self) {
            auto reload = load(false);
            co_await reload;
        }
    } catch (const std::exception &e) {
        logLine(kPrefsTag, QStringLiteral("target-language repair skipped: ") + describe(e));
    }
}

QCoro::Task<> ReaderPrefsNotifier::reloadFromDb()
{
    auto task = load(false);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::updatePrefs(Transform transform)
{
    auto task = updatePrefsIf([transform = std::move(transform)](const ReaderPrefs &p) {
        return std::optional<ReaderPrefs>(transform(p));
    });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::updatePrefsIf(MaybeTransform transform)
{
    const OwnerGuard self(this);
    auto turn = m_turns.take();
    SerialTurns::Ticket ticket = co_await turn;
    if (!self)
        co_return;
    const std::optional<ReaderPrefs> changed = transform(m_state);
    if (!changed)
        co_return;
    const ReaderPrefs next = *changed;
    try {
        const SqlStatement statement = db().readerPrefs().upsert(readerPrefsCompanion(next));
        auto write = db().run([statement](SqlConnection &conn) { return conn.execute(statement); });
        co_await write;
    } catch (const std::exception &e) {
        if (self)
            logLine(kPrefsTag, QStringLiteral("write failed: ") + describe(e));
        throw;
    }
    if (!self)
        co_return;
    ++m_generation; // a load that read the row before this write must not publish over it
    publish(next);
}

void ReaderPrefsNotifier::update(const QVariantMap &changes)
{
    QStringList rejected;
    (void)m_state.withVariantChanges(changes, &rejected);
    if (!rejected.isEmpty())
        logLine(kPrefsTag, QStringLiteral("update: not a plain field: ") + rejected.join(QStringLiteral(", ")));
    startLogged(updatePrefs([changes](const ReaderPrefs &p) { return p.withVariantChanges(changes); }),
                QStringLiteral("update"));
}

void ReaderPrefsNotifier::setTheme(const QString &key)
{
    startLogged(pickTheme(key), QStringLiteral("theme pick"));
}

void ReaderPrefsNotifier::switchDayNight()
{
    startLogged(toggleDayNight(), QStringLiteral("day/night switch"));
}

// ---- Reader actions ----

QCoro::Task<> ReaderPrefsNotifier::setReaderActions(QList<ReaderAction> actions)
{
    actions = readerActionsWithDisplay(actions);
    auto task = updatePrefs([actions](const ReaderPrefs &p) { return p.copyWith({.visibleReaderActions = actions}); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::toggleReaderAction(ReaderAction action, bool visible)
{
    if (action == ReaderAction::display)
        co_return;
    QList<ReaderAction> list = m_state.visibleReaderActions;
    if (list.contains(action) == visible)
        co_return;
    if (visible) {
        const qsizetype others = list.size() - list.count(ReaderAction::display);
        if (others >= 4)
            co_return;
        if (!list.isEmpty() && list.last() == ReaderAction::display)
            list.insert(list.size() - 1, action);
        else
            list << action;
    } else {
        list.removeAll(action);
    }
    auto task = updatePrefs([list](const ReaderPrefs &p) { return p.copyWith({.visibleReaderActions = list}); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::resetReaderActions()
{
    auto task = updatePrefs(
        [](const ReaderPrefs &p) { return p.copyWith({.visibleReaderActions = defaultReaderActions()}); });
    co_await task;
}

QCoro::Task<bool> ReaderPrefsNotifier::setSelectionToolbarPlacement(SelectionQuickAction action,
    SelectionToolbarPlacement placement, std::optional<SelectionQuickAction> before, bool toEnd)
{
    // Placed against the record the earlier changes left, not the one published when the call was made, so two
    // quick moves never undo each other.
    // A refused one writes nothing at all.
    auto refused = std::make_shared<bool>(false);
    auto place = [=](const ReaderPrefs &p) -> std::optional<ReaderPrefs> {
        const auto placed = placeSelectionToolbarAction(action, placement, before, p.hiddenSelectionActions,
                                                         p.mainSelectionActions, toEnd);
        if (!placed) {
            *refused = true;
            return std::nullopt;
        }
        return p.copyWith({.hiddenSelectionActions = placed->hidden, .mainSelectionActions = placed->main});
    };
    auto task = updatePrefsIf(std::move(place));
    co_await task;
    co_return !*refused;
}

// ---- Highlight palette ----

QCoro::Task<> ReaderPrefsNotifier::hideBuiltInHighlightColor(QString key)
{
    if (m_state.hiddenBuiltInHighlightKeys.contains(key))
        co_return;
    QStringList keys = m_state.hiddenBuiltInHighlightKeys;
    keys << key;
    auto task = updatePrefs([keys](const ReaderPrefs &p) { return p.copyWith({.hiddenBuiltInHighlightKeys = keys}); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::addCustomHighlightColor(QRgb color)
{
    if (m_state.customHighlightColors.contains(color))
        co_return;
    ColorList colors = m_state.customHighlightColors;
    colors << color;
    auto task = updatePrefs([colors](const ReaderPrefs &p) { return p.copyWith({.customHighlightColors = colors}); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::removeCustomHighlightColor(QRgb color)
{
    ColorList colors = m_state.customHighlightColors;
    if (colors.removeAll(color) == 0)
        co_return;
    auto task = updatePrefs([colors](const ReaderPrefs &p) { return p.copyWith({.customHighlightColors = colors}); });
    co_await task;
}

// ---- Themes ----

std::function<bool()> &ReaderPrefsNotifier::systemDarkProbe()
{
    static std::function<bool()> probe = &ReaderPrefsNotifier::platformDark;
    return probe;
}

bool ReaderPrefsNotifier::platformDark()
{
    if (const auto portal = portalPrefersDark())
        return *portal;
    const QPalette palette = QGuiApplication::palette();
    return ReaderTheme::luminance(palette.color(QPalette::Window)) < 0.5;
}

QCoro::Task<> ReaderPrefsNotifier::syncThemeWithSystem()
{
    if (!m_state.themeFollowSystem)
        co_return;
    const bool dark = systemDarkProbe()();
    if (m_lastSystemDark == dark)
        co_return;
    m_lastSystemDark = dark;
    if (ReaderTheme::slotOf(ReaderTheme::followingSystem(m_state, dark)) == ReaderTheme::slotOf(m_state))
        co_return;
    auto task = updatePrefs([dark](const ReaderPrefs &p) { return ReaderTheme::followingSystem(p, dark); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::pickTheme(QString key, std::optional<QString> customThemeId,
                                             std::optional<bool> forDark)
{
    const bool dark = systemDarkProbe()();
    m_lastSystemDark = dark;
    auto task = updatePrefs([=](const ReaderPrefs &p) {
        return ReaderTheme::rememberPick(p.copyWith({.theme = key, .selectedCustomThemeId = customThemeId}), dark,
                                         forDark);
    });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::setThemeFollowSystem(bool on)
{
    const bool dark = systemDarkProbe()();
    m_lastSystemDark = dark;
    auto task = updatePrefs([=](const ReaderPrefs &p) { return ReaderTheme::withFollowSystem(p, on, dark); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::saveCustomTheme(CustomReaderTheme theme)
{
    const bool dark = systemDarkProbe()();
    auto task = updatePrefs([this, theme, dark](const ReaderPrefs &p) {
        CustomThemeList themes = p.customThemes;
        bool replaced = false;
        for (CustomReaderTheme &existing : themes) {
            if (existing.id == theme.id) {
                existing = theme;
                replaced = true;
            }
        }
        if (!replaced)
            themes << theme;
        ReaderPrefs next =
            p.copyWith({.theme = QStringLiteral("custom"), .customThemes = themes, .selectedCustomThemeId = theme.id});
        if (!next.themeFollowSystem)
            return next;
        const QString slot = QStringLiteral("custom:") + theme.id;
        if (next.dayTheme != slot && next.nightTheme != slot) {
            // Placed by the brightness read here, so a later return to the foreground in the same brightness
            // leaves the shown slot alone, as after a pick.
            m_lastSystemDark = dark;
            return ReaderTheme::rememberPick(next, dark);
        }
        return ReaderTheme::followingSystem(next, dark);
    });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::toggleDayNight()
{
    auto task = updatePrefs([](const ReaderPrefs &p) { return ReaderTheme::dayNightSwitched(p); });
    co_await task;
}

// ---- Speech filter rules ----

QCoro::Task<> ReaderPrefsNotifier::persistTtsFilterRules(QList<TtsFilterRule> rules)
{
    const OwnerGuard self(this);
    const QDateTime now = AppScope::instance().clock().nowUtc().toLocalTime();
    auto write = updatePrefs([rules, now](const ReaderPrefs &p) {
        return p.copyWith({.ttsFilterRules = rules, .ttsFilterRulesUpdatedAt = now});
    });
    co_await write;
    if (self)
        startLogged(pushTtsFilterRules(), QStringLiteral("tts filter rules push"));
}

QCoro::Task<> ReaderPrefsNotifier::addTtsFilterRule(TtsFilterRule rule)
{
    if (rule.pattern.isEmpty())
        co_return;
    QList<TtsFilterRule> rules{rule};
    rules += m_state.ttsFilterRules;
    auto task = persistTtsFilterRules(rules);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::updateTtsFilterRule(int index, TtsFilterRule rule)
{
    if (index < 0 || index >= m_state.ttsFilterRules.size() || rule.pattern.isEmpty())
        co_return;
    QList<TtsFilterRule> rules = m_state.ttsFilterRules;
    rules[index] = rule;
    auto task = persistTtsFilterRules(rules);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::replaceTtsFilterRules(QList<TtsFilterRule> rules)
{
    auto task = persistTtsFilterRules(distinctRules(rules));
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::addTtsFilterRules(QList<TtsFilterRule> rules)
{
    QList<TtsFilterRule> merged = distinctRules(rules);
    if (merged.isEmpty())
        co_return;
    QSet<QString> imported;
    for (const TtsFilterRule &rule : merged)
        imported.insert(rule.pattern);
    for (const TtsFilterRule &existing : m_state.ttsFilterRules) {
        if (!imported.contains(existing.pattern))
            merged << existing;
    }
    auto task = persistTtsFilterRules(merged);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::reorderTtsFilterRule(int from, int to)
{
    const int n = int(m_state.ttsFilterRules.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        co_return;
    QList<TtsFilterRule> rules = m_state.ttsFilterRules;
    const TtsFilterRule moved = rules.takeAt(from);
    rules.insert(to, moved);
    auto task = persistTtsFilterRules(rules);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::toggleTtsFilterRule(int index, bool enabled)
{
    if (index < 0 || index >= m_state.ttsFilterRules.size() || m_state.ttsFilterRules.at(index).enabled == enabled)
        co_return;
    QList<TtsFilterRule> rules = m_state.ttsFilterRules;
    rules[index] = rules.at(index).withEnabled(enabled);
    auto task = persistTtsFilterRules(rules);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::removeTtsFilterRule(int index)
{
    if (index < 0 || index >= m_state.ttsFilterRules.size())
        co_return;
    QList<TtsFilterRule> rules = m_state.ttsFilterRules;
    rules.removeAt(index);
    auto task = persistTtsFilterRules(rules);
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::pushTtsFilterRules()
{
    const OwnerGuard self(this);
    if (!AccountStateSource::instance().current().signedIn())
        co_return;
    try {
        const TtsFilterRulesSetting setting(db());
        auto push = SettingSyncService::instance().push(setting);
        co_await push;
    } catch (const std::exception &e) {
        logLine(kPrefsTag, QStringLiteral("tts filter rules push failed: ") + describe(e));
    }
    if (!self)
        co_return;
    auto reload = reloadFromDb();
    co_await reload;
}

QCoro::Task<> ReaderPrefsNotifier::syncTtsFilterRules()
{
    const OwnerGuard self(this);
    if (!AccountStateSource::instance().current().signedIn())
        co_return;
    try {
        const TtsFilterRulesSetting setting(db());
        auto sync = SettingSyncService::instance().sync(setting);
        co_await sync;
    } catch (const std::exception &e) {
        logLine(kPrefsTag, QStringLiteral("tts filter rules sync failed: ") + describe(e));
    }
    if (!self)
        co_return;
    auto reload = reloadFromDb();
    co_await reload;
}
