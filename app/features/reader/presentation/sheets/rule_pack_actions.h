#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>

// What the rule-pack menu of the speech filter rules does. The rule packs' area installs the import and the
// export of the pronunciation rules; until then the menu is not offered.
class RulePackActionsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RulePackActions)
    QML_SINGLETON
    Q_PROPERTY(bool available READ available CONSTANT)
public:
    // host: the item the sheet opens over; popHost: the sheet holding it closes after a finished import or export.
    using Action = std::function<void(QQuickItem *host, bool popHost)>;
    explicit RulePackActionsQml(QObject *parent = nullptr) : QObject(parent) {}
    static void install(Action importRules, Action exportRules);
    static bool available();
    Q_INVOKABLE static void importPronunciation(QQuickItem *host, bool popHost);
    Q_INVOKABLE static void exportPronunciation(QQuickItem *host, bool popHost);
};
