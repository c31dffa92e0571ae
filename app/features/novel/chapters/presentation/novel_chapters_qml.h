#pragma once

#include <QMap>
#include <QObject>
#include <memory>

class ChapterReadOverrides;
class ReadingProgressWatch;

// How many chapters of a novel count as read (readChapterCount over its reading index and its marks),
// following both; for the page's statistics.
class ChapterReadCountWatch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(int chapterCount READ chapterCount WRITE setChapterCount NOTIFY chapterCountChanged)
    Q_PROPERTY(int readCount READ readCount NOTIFY readCountChanged)
public:
    explicit ChapterReadCountWatch(QObject *parent = nullptr);
    ~ChapterReadCountWatch() override;

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    int chapterCount() const { return m_count; }
    void setChapterCount(int count);
    int readCount() const { return m_readCount; }

signals:
    void novelKeyChanged();
    void chapterCountChanged();
    void readCountChanged();

private:
    void update();

    QString m_key;
    int m_count = 0;
    int m_readCount = 0;
    std::unique_ptr<ReadingProgressWatch> m_progress;
    std::unique_ptr<ChapterReadOverrides> m_overrides;
};

// Registers the module Velmora.Novel.Chapters: NovelChapterListView and the chapter sheets, the list model,
// the rename request, ChapterReadCountWatch, and the singletons ChapterActions and ChapterSync.
void registerNovelChaptersQml();
