#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The settings pane beside every "/settings/..." page on windows from 1280 wide: section labels and the
// settings pages in a fixed order.
class DesktopSettingsNavModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{icon, labelKey, route ("" for a section label)}]
    Q_PROPERTY(QVariantList items READ items CONSTANT)
public:
    static std::unique_ptr<DesktopSettingsNavModel> create(AppScope &);
    static DesktopSettingsNavModel *create(QQmlEngine *, QJSEngine *);

    QVariantList items() const;
    // The page's own route, or one below it ("/settings/feedback/..."); never a longer name.
    Q_INVOKABLE static bool isSelected(const QString &path, const QString &route);
    // Opens a settings page (the router is the core's; the root's QML module is not needed for it).
    Q_INVOKABLE void open(const QString &route);

private:
    DesktopSettingsNavModel() = default;
};
