/*
 * Turns a picked preset or custom colour into the process-wide accent and keeps it in the
 * preferences. Picks from QML pass through choosePreset or chooseCustom into setAccent, which
 * updates the slot and m_choice, signals, and then writes to the store. Start-up runs the other
 * way: load decodes the stored values, and setInitialAppAccent installs a choice without writing
 * it back. The slot and m_choice must agree before choiceChanged is emitted.
 */
#include "core/theme/accent_notifier.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "core/theme/theme_mode.h"

#include <algorithm>

QString accentName(const AccentTexts &texts, const AccentChoice &choice)
{
    if (choice.isCustom())
        return texts.custom;
    // The preset holds a value here because the custom case has already returned. Without a
    // default label, a compiler can warn when a new preset has no name.
    switch (*choice.preset()) {
    case AppAccent::gold:
        return texts.gold;
    case AppAccent::coral:
        return texts.coral;
    case AppAccent::rose:
        return texts.rose;
    case AppAccent::lavender:
        return texts.lavender;
    case AppAccent::ocean:
        return texts.ocean;
    case AppAccent::teal:
        return texts.teal;
    case AppAccent::sage:
        return texts.sage;
    }
    return texts.gold;
}

double accentSwatchDiameter(double availableWidth, double maxSwatch)
{
    // A width of 400 gives 43, which a maxSwatch of 40 cuts to 40; a width of 200 gives 18, raised
    // to 28.
    const double d = (availableWidth - 56) / 8;
    return std::max(28.0, std::min(d, std::max(28.0, maxSwatch)));
}

std::unique_ptr<AppAccentNotifier> AppAccentNotifier::create(AppScope &)
{
    return std::unique_ptr<AppAccentNotifier>(new AppAccentNotifier());
}

AppAccentNotifier &AppAccentNotifier::instance()
{
    return AppScope::instance().get<AppAccentNotifier>();
}

AppAccentNotifier *AppAccentNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

AccentChoice AppAccentNotifier::load(PreferenceStore &store)
{
    const std::optional<QString> key = store.getString(ThemePrefKeys::accentColor);
    if (key == QLatin1String("custom")) {
        if (const std::optional<qint64> argb = store.getInt(ThemePrefKeys::accentCustom)) {
            // Narrowing to 32 bits recovers the ARGB bits even from a negative integer: -1 gives
            // 0xFFFFFFFF.
            QColor color = QColor::fromRgba(QRgb(quint32(*argb)));
            color.setAlpha(255);
            return AccentChoice::fromCustom(color);
        }
    }
    return AccentChoice::fromPreset(appAccentFromKey(key.value_or(QString())));
}

void AppAccentNotifier::setAccent(const AccentChoice &choice)
{
    if (choice == m_choice)
        return;
    // ActiveTheme::refresh reads the slot when the signal arrives, so a later write would leave it
    // on the old accent.
    CurrentAccentSlot::instance().set(choice);
    m_choice = choice;
    emit choiceChanged();
    PreferenceStore &store = AppScope::instance().prefs();
    if (choice.isCustom()) {
        store.setInt(ThemePrefKeys::accentCustom, qint64(choice.custom()->rgba()));
        store.setString(ThemePrefKeys::accentColor, QStringLiteral("custom"));
    } else {
        // The stored custom colour stays in place, so lastCustom can still offer it after a preset
        // is picked.
        store.setString(ThemePrefKeys::accentColor, appAccentKey(*choice.preset()));
    }
}

std::optional<QColor> AppAccentNotifier::lastCustom() const
{
    const std::optional<qint64> argb = AppScope::instance().prefs().getInt(ThemePrefKeys::accentCustom);
    if (!argb)
        return std::nullopt;
    return QColor::fromRgba(QRgb(quint32(*argb)));
}

QColor AppAccentNotifier::customDialogStartColor() const
{
    if (m_choice.isCustom())
        return *m_choice.custom();
    if (const std::optional<QColor> last = lastCustom())
        return *last;
    return m_choice.color();
}

QString AppAccentNotifier::key() const
{
    return m_choice.isCustom() ? QStringLiteral("custom") : appAccentKey(*m_choice.preset());
}

QStringList AppAccentNotifier::presetKeys() const
{
    QStringList keys;
    for (AppAccent accent : allAppAccents())
        keys.append(appAccentKey(accent));
    return keys;
}

void AppAccentNotifier::choosePreset(const QString &key)
{
    setAccent(AccentChoice::fromPreset(appAccentFromKey(key)));
}

void AppAccentNotifier::chooseCustom(const QColor &color)
{
    // An invalid colour would otherwise be stored as opaque black.
    if (!color.isValid())
        return;
    QColor opaque = color.toRgb();
    opaque.setAlpha(255);
    setAccent(AccentChoice::fromCustom(opaque));
}

void setInitialAppAccent(const AccentChoice &choice)
{
    CurrentAccentSlot::instance().set(choice);
    AppAccentNotifier &notifier = AppAccentNotifier::instance();
    if (notifier.m_choice != choice) {
        notifier.m_choice = choice;
        emit notifier.choiceChanged();
    }
}
