#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Chooses the reader of a book: the comic reader for a comic format, the text reader for any other (an unknown
// book included, which the text reader reports). Nothing is chosen while the format loads.
class BookReaderChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool decided READ decided NOTIFY decidedChanged)
    Q_PROPERTY(bool comic READ comic NOTIFY decidedChanged)
public:
    explicit BookReaderChoice(QObject *parent = nullptr) : QObject(parent) {}
    ~BookReaderChoice() override { *m_alive = false; }

    Q_INVOKABLE void load(const QString &bookKey);
    // Tests and the loader: decide from a stored format name (none for an unknown book).
    void decide(const std::optional<QString> &format);
    bool decided() const { return m_decided; }
    bool comic() const { return m_comic; }

signals:
    void decidedChanged();

private:
    bool m_decided = false;
    bool m_comic = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
