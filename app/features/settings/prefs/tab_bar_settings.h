#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The tab bar page and the slot picker sheet: the two customisable tabs, the bar style and the two home
// gestures. Every value is the spine's notifiers'; this reads them and writes through them.
class TabBarSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString slot1 READ slot1 NOTIFY changed)
    Q_PROPERTY(QString slot2 READ slot2 NOTIFY changed)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY changed)
    // "floating" or "classic".
    Q_PROPERTY(QString navStyle READ navStyle NOTIFY changed)
    Q_PROPERTY(bool swipeTabs READ swipeTabs NOTIFY changed)
    Q_PROPERTY(bool pullSearch READ pullSearch NOTIFY changed)
    // The slottable tabs: {id, icon, label, description}.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    // The bar as shown: library, slot 1, slot 2, settings; each {id, icon, label}.
    Q_PROPERTY(QVariantList preview READ preview NOTIFY changed)
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY changed)
public:
    explicit TabBarSettings(QObject *parent = nullptr);

    QString slot1() const;
    QString slot2() const;
    bool isDefault() const;
    QString navStyle() const;
    bool swipeTabs() const;
    bool pullSearch() const;
    QVariantList options() const;
    QVariantList preview() const;
    QString previewLabel() const;

    // The id of the tab in `slot` (1 or 2).
    Q_INVOKABLE QString tabIn(int slot) const;
    // Whether choosing `id` for `slot` swaps it with the other slot's tab.
    Q_INVOKABLE bool swaps(int slot, const QString &id) const;
    // Puts the tab into the slot (a tab from the other slot swaps), dismisses the tabs hint and records the
    // configuration; the notifier stores only a change.
    Q_INVOKABLE void pickTab(int slot, const QString &id);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void setNavStyle(const QString &style);
    Q_INVOKABLE void setSwipeTabs(bool on);
    Q_INVOKABLE void setPullSearch(bool on);
    // Marks the customisable-tabs hint as seen (opening the page or the sheet).
    Q_INVOKABLE void dismissHint();

signals:
    void changed();
};
