#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Marker items that tell content how it is being presented. Content asks by walking up its parent items
// (QML: ComponentRules.isDialog(item), .sideStrip(item), .stripPanel(item)); the answer never changes for a
// mounted item, so nothing listens.

// Content inside is presented as a dialog or side panel: SheetHandleBox draws nothing and SheetActions line
// up at the end.
// With `hearsPressesBeside`, a press anywhere in its window outside the dialog is told (`pressedBeside`): a
// dialog that may not be dismissed on its own lets its content decide whether such a press closes it.
class AdaptiveSheetScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hearsPressesBeside READ hearsPressesBeside WRITE setHearsPressesBeside NOTIFY
                   hearsPressesBesideChanged)
public:
    explicit AdaptiveSheetScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    static bool isDialog(QQuickItem *item);
    bool hearsPressesBeside() const { return m_hears; }
    void setHearsPressesBeside(bool hears);
signals:
    void hearsPressesBesideChanged();
    void pressedBeside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void watchWindow();
    bool m_hears = false;
    QPointer<QQuickWindow> m_watched;
};

// Content inside floats in a dock action panel beside the side strip.
class StripPanelScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The panel's route animation value (0 closed .. 1 open) and whether it is closing, for DockPanelItem.
    Q_PROPERTY(double animation MEMBER m_animation NOTIFY animationChanged)
    Q_PROPERTY(bool closing MEMBER m_closing NOTIFY animationChanged)
public:
    explicit StripPanelScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    static bool inStripPanel(QQuickItem *item);
    static StripPanelScope *of(QQuickItem *item);
signals:
    void animationChanged();

private:
    double m_animation = 1;
    bool m_closing = false;
};

// Published by the desktop side strip around the pages it shows: the strip's width and top offset, and the
// item that receives the buttons handed to the strip's dock action slot (DockActionSlot).
class SideStripScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double stripWidth MEMBER m_width NOTIFY stripChanged)
    Q_PROPERTY(double stripTop MEMBER m_top NOTIFY stripChanged)
    Q_PROPERTY(QQuickItem *dockSlot MEMBER m_dockSlot NOTIFY stripChanged)
public:
    explicit SideStripScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    // The strip hosting this place of the view tree, or null outside the strip.
    static SideStripScope *maybeOf(QQuickItem *item);
signals:
    void stripChanged();

private:
    double m_width = 0;
    double m_top = 0;
    QQuickItem *m_dockSlot = nullptr;
};
