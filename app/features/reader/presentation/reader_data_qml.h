#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <memory>

class ReaderChapterList;
class ReaderNotifier;
class ReadingProgressWatch;

// A QML holder of one reader: while it lives (and names a family key) it keeps the reader of (familyKey,
// initialIndex) alive, so every view of the same chapter family shares one ReaderNotifier.
class ReaderSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString familyKey READ familyKey WRITE setFamilyKey NOTIFY notifierChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY notifierChanged)
    Q_PROPERTY(ReaderNotifier *notifier READ notifier NOTIFY notifierChanged)
    // The chapter list of the drawer and the scrubber, shared by every session of the family key.
    Q_PROPERTY(ReaderChapterList *chapterList READ chapterList NOTIFY notifierChanged)
    // A novel's saved chapter index, following its changes (null for a book).
    Q_PROPERTY(ReadingProgressWatch *progress READ progress NOTIFY notifierChanged)

public:
    explicit ReaderSession(QObject *parent = nullptr);
    ~ReaderSession() override;

    QString familyKey() const { return m_familyKey; }
    void setFamilyKey(const QString &key);
    int initialIndex() const { return m_initialIndex; }
    void setInitialIndex(int index);
    ReaderNotifier *notifier() const { return m_notifier.get(); }
    ReaderChapterList *chapterList() const { return m_chapterList.get(); }
    ReadingProgressWatch *progress() const { return m_progress.get(); }

signals:
    void notifierChanged();

private:
    void reacquire();

    QString m_familyKey;
    int m_initialIndex = 0;
    std::shared_ptr<ReaderNotifier> m_notifier;
    std::shared_ptr<ReaderChapterList> m_chapterList;
    std::unique_ptr<ReadingProgressWatch> m_progress;
};

// The font choices for QML: the built-in chips, the web-font families, and the family a stored value draws in.
class ReaderFontsQml : public QObject
{
    Q_OBJECT
    // Each built-in choice as {key, label, family, previewWeight, previewSize}.
    Q_PROPERTY(QVariantList builtIn READ builtIn CONSTANT)
    Q_PROPERTY(QStringList webFamilies READ webFamilies CONSTANT)

public:
    // The pickers show the bundled faces: they are registered (once) before the first choice is drawn.
    explicit ReaderFontsQml(QObject *parent = nullptr);
    QVariantList builtIn() const;
    QStringList webFamilies() const;
    Q_INVOKABLE bool isChosen(const QString &key, const QString &fontFamily) const;
    // The family the reader body is drawn in for a stored value.
    Q_INVOKABLE QString bodyFamily(const QString &fontFamily) const;
};

// Installs the imported-font lookup and registers the bundled reader faces with the stand-ins of missing
// catalogue families (once). Only reader text draws them: the reader screen and the font pickers call this when
// they are made. Registered at start-up, the hundred faces cost tens of milliseconds before the first frame and
// slowed every font match; registered right after it, the window laid all of its text out again while the
// launch screen played and a book named on the command line was being imported.
void prepareReaderFonts();

// Registers the reader data types with QML (module Velmora.Reader.Data).
void registerReaderDataQml();
