#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

// The end-of-chapter note card's data: whether (family key, chapter index) has a note and its body. Read once
// the key and index are set, and again whenever the notes area reports a change for the family key.
class ChapterEndNoteSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyKey READ familyKey WRITE setFamilyKey NOTIFY inputChanged)
    Q_PROPERTY(int chapterIdx READ chapterIdx WRITE setChapterIdx NOTIFY inputChanged)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY noteChanged)
    Q_PROPERTY(QString body READ body NOTIFY noteChanged)
public:
    explicit ChapterEndNoteSource(QObject *parent = nullptr);

    QString familyKey() const { return m_familyKey; }
    void setFamilyKey(const QString &key);
    int chapterIdx() const { return m_chapterIdx; }
    void setChapterIdx(int idx);
    bool hasNote() const { return m_body.has_value(); }
    QString body() const { return m_body.value_or(QString()); }

    // Opens the chapter note sheet (the "chapterNote" action) for this chapter; false without a handler.
    Q_INVOKABLE bool open(const QString &chapterTitle) const;

    // The stored note of a chapter: the hooks' reader when installed, else the "chapter_notes" row that is
    // not deleted; none on any failure.
    static QCoro::Task<std::optional<QString>> noteFor(QString familyKey, int chapterIdx);

signals:
    void inputChanged();
    void noteChanged();

private:
    void reload();

    QString m_familyKey;
    int m_chapterIdx = -1;
    std::optional<QString> m_body;
    int m_serial = 0;
};
