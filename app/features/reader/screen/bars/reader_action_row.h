#pragma once

#include "features/reader/domain/reader_actions.h"
#include "features/reader/screen/bars/reader_bar_rules.h"
#include "core/platform/clock_timer.h"

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The bottom bar's in-place editor of its action buttons: hold a button and slide it to another slot, or hold
// without sliding (or right-click, or the accessibility action) for its menu: one slot left or right, change it
// to another action, remove it, or edit them all in the sheet. Every change is written at once through the
// list operations, so actions this reader does not show keep their stored slots. The view reports the presses
// and shows `order`, `held` and the menu; the bars stay shown while `editing` is true.
class ReaderActionRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Inputs: the actions the bar renders, the stored list, the actions this reader offers (keys).
    Q_PROPERTY(QStringList rendered READ rendered WRITE setRendered NOTIFY renderedChanged)
    Q_PROPERTY(QStringList stored READ stored WRITE setStored NOTIFY storedChanged)
    Q_PROPERTY(QStringList available READ available WRITE setAvailable NOTIFY storedChanged)
    // What the row shows: the working order while a button is held, else the rendered actions.
    Q_PROPERTY(QStringList order READ order NOTIFY orderChanged)
    Q_PROPERTY(QString held READ held NOTIFY orderChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)
public:
    static constexpr int kMenuDelayMs = 300;
    static constexpr double kDragSlop = 12;

    explicit ReaderActionRowModel(QObject *parent = nullptr);
    ~ReaderActionRowModel() override;

    // Test seams: the clock of the menu timer, and the writer of the stored list (else the reader settings).
    void setClock(Clock *clock) { m_clock = clock; }
    std::function<void(const QList<ReaderAction> &)> writer;

    QStringList rendered() const { return m_rendered; }
    void setRendered(const QStringList &keys);
    QStringList stored() const { return readerActionKeysOf(m_stored); }
    void setStored(const QStringList &keys);
    QStringList available() const { return readerActionKeysOf(m_available); }
    void setAvailable(const QStringList &keys);
    QStringList order() const { return m_order ? *m_order : m_rendered; }
    QString held() const { return m_held.value_or(QString()); }
    bool menuOpen() const { return m_menuOpen; }

    // A long press began on `action` at a global position; `centres` holds the global x of every rendered
    // button's centre (taken once, not again while dragging).
    Q_INVOKABLE void holdStart(const QString &action, double globalX, double globalY, const QVariantList &centres);
    Q_INVOKABLE void holdMove(double globalX);
    Q_INVOKABLE void holdEnd();
    // The press was taken by another gesture: nothing is saved.
    Q_INVOKABLE void holdCancel();
    // The menu asked for by `menuRequested` has closed.
    Q_INVOKABLE void menuClosed();
    // The menu from accessibility or a right click (keeps the bars shown until `menuClosed`).
    Q_INVOKABLE void openMenuFor(const QString &action);
    // Any press on the row (restarts the bars' hide timer through `interacted`).
    Q_INVOKABLE void interact() { emit interacted(); }

    // The menu's choices and the two accessibility moves.
    Q_INVOKABLE bool canMoveLeft(const QString &action) const;
    Q_INVOKABLE bool canMoveRight(const QString &action) const;
    Q_INVOKABLE QStringList candidates(const QString &action) const;
    Q_INVOKABLE void moveBy(const QString &action, int by);
    Q_INVOKABLE void changeTo(const QString &action, const QString &replacement);
    Q_INVOKABLE void remove(const QString &action);

signals:
    void renderedChanged();
    void storedChanged();
    void orderChanged();
    void menuOpenChanged();
    // true on entering an edit, false when it is over and no menu is open.
    void editing(bool on);
    void interacted();
    // The view opens the action menu for `action` over its button.
    void menuRequested(const QString &action);

private:
    Clock &clock() const;
    void save(const QList<ReaderAction> &next);
    void clearHold();
    void showMenu(const QString &action);

    QStringList m_rendered;
    QList<ReaderAction> m_stored;
    QList<ReaderAction> m_available;
    std::optional<QStringList> m_order;
    std::optional<QString> m_held;
    bool m_dragged = false;
    bool m_pressing = false;
    bool m_menuOpen = false;
    bool m_menuFromRow = false;
    double m_pressX = 0;
    QList<double> m_centres;
    Clock *m_clock = nullptr;
    ClockTimer m_menuTimer;
};
