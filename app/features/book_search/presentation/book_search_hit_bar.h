#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class BookSearchSession;

// A part of the reader screen's controller by its name ("actions", "navigation"); none without one. The search
// reaches the reader by names only, so any object with those names stands in for it.
QObject *readerScreenPart(QObject *controller, const char *name);

// The reader's hit bar over one novel's search: shown while the search has a picked hit and the bar is on.
// Stepping wraps around, jumps the reader to the hit and marks it; closing clears the mark and switches the
// bar off (the hits stay, so the search reopened shows the same list).
class BookSearchHitBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The reader screen's controller (its familyKey names the novel; its navigation jumps and marks, its
    // actions reopen the search).
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    explicit BookSearchHitBarModel(QObject *parent = nullptr);
    ~BookSearchHitBarModel() override;

    QObject *controller() const { return m_controller; }
    void setController(QObject *controller);
    bool shown() const;
    QString query() const;
    int index() const;
    int count() const;

    Q_INVOKABLE void prev() { step(-1); }
    Q_INVOKABLE void next() { step(1); }
    // Reopens the search over the reader with the current query and hits.
    Q_INVOKABLE void showAll();
    Q_INVOKABLE void close();

signals:
    void controllerChanged();
    void changed();

private slots:
    void follow();

private:
    void step(int by);

    QPointer<QObject> m_controller;
    QString m_key;
    std::shared_ptr<BookSearchSession> m_session;
};
