#pragma once

#include "core/theme/theme_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"

#include <QQuickStyle>

// The design system's QML modules, in the Material style unless the environment names another: what every view
// test registers before its own modules.
inline void registerDesignSystemQml()
{
    // Set once: the style cannot change after the first view loaded the controls.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE") && QQuickStyle::name() != QLatin1String("Material"))
        QQuickStyle::setStyle(QStringLiteral("Material"));
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
}
