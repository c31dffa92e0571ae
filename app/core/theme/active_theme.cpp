/*
 * Works out which theme applies and moves the shown palette towards it. Changes of mode, switches,
 * accent, system look or loan all end in refresh, which picks a theme from the cached pair or the
 * loan, copies it into m_theme and starts the animation. Each animation step mixes m_from with
 * m_theme.colors into m_shown, the palette that painted windows follow.
 */
#include "core/theme/active_theme.h"

#include "core/state/app_scope.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/theme_mode.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQuickWindow>

ActiveTheme::ActiveTheme()
{
    m_systemDark = paletteLooksDark();
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(changeDurationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = m_from.lerp(m_theme.colors, value.toDouble());
        emit colorsChanged();
    });
    connect(&AppThemeModeNotifier::instance(), &AppThemeModeNotifier::modeChanged, this, &ActiveTheme::refresh);
    connect(&AppEinkModeNotifier::instance(), &AppEinkModeNotifier::enabledChanged, this, &ActiveTheme::refresh);
    connect(&AppAmoledModeNotifier::instance(), &AppAmoledModeNotifier::enabledChanged, this, &ActiveTheme::refresh);
    connect(&AppAccentNotifier::instance(), &AppAccentNotifier::choiceChanged, this, &ActiveTheme::refresh);
    if (qApp)
        qApp->installEventFilter(this);
    refresh();
    m_shown = m_theme.colors;
}

ActiveTheme::~ActiveTheme()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

ActiveTheme &ActiveTheme::instance()
{
    return AppScope::instance().get<ActiveTheme>();
}

void ActiveTheme::setSystemPrefersDark(bool dark)
{
    if (m_systemDark == dark)
        return;
    m_systemDark = dark;
    refresh();
}

bool ActiveTheme::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application object and so sees events for other objects too; only the
    // application's own palette change counts.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        setSystemPrefersDark(paletteLooksDark());
    return QObject::eventFilter(watched, event);
}

bool ActiveTheme::paletteLooksDark()
{
    // This Qt has no colour-scheme hint; the system palette's window colour tells light from dark.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    // Lightness runs from 0 to 255, so a window colour of #202020 (32) is dark and #F0F0F0 (240)
    // is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void ActiveTheme::lendTheme(const AppTheme *theme)
{
    if (theme == m_lent)
        return;
    m_lent = theme;
    refresh();
}

void ActiveTheme::paintWindow(QQuickWindow &window)
{
    window.setColor(m_shown.background);
    // The window is the connection's context, so the connection ends with it. Each call adds
    // another connection, so one call per window is enough.
    connect(this, &ActiveTheme::colorsChanged, &window,
            [this, shown = QPointer<QQuickWindow>(&window)] { if (shown) shown->setColor(m_shown.background); });
}

void ActiveTheme::refresh()
{
    const bool eink = AppEinkModeNotifier::instance().enabled();
    const bool amoled = AppAmoledModeNotifier::instance().enabled();
    const AccentChoice accent = CurrentAccentSlot::instance().current();
    const AppThemePair &pair = m_cache.themesFor(accent, eink, amoled);

    bool dark = true;
    switch (AppThemeModeNotifier::instance().mode()) {
    case AppThemeModeNotifier::Light:
        dark = false;
        break;
    case AppThemeModeNotifier::Dark:
        dark = true;
        break;
    case AppThemeModeNotifier::System:
        dark = m_systemDark;
        break;
    }
    const AppTheme &next = m_lent ? *m_lent : dark ? pair.dark : pair.light;
    // Both comparisons need the old values, so they come before m_theme and m_lastAccent are
    // overwritten.
    const bool paletteMoved = next.colors != m_theme.colors;
    const bool accentMoved = next.accent.rgba() != m_lastAccent || next.accentText.rgba() != m_theme.accentText.rgba();
    m_theme = next;
    m_lastAccent = next.accent.rgba();

    if (paletteMoved) {
        // Stopping first keeps a running animation from overwriting m_shown. Starting again from
        // m_shown lets a change made halfway continue from the colours on screen without a jump.
        m_animation.stop();
        m_from = m_shown;
        // A default palette means nothing has been shown yet, so the first theme appears at once.
        if (eink || m_from == AppColors()) {
            m_shown = m_theme.colors;
            emit colorsChanged();
        } else {
            m_animation.start();
        }
    }
    // Sent on every refresh, also when only the accent differs and no animation runs.
    emit themeChanged();
    if (accentMoved)
        emit accentChanged();
}
