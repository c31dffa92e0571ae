#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class AppScope;
class ChapterService;

// A chapter report as the feedback sheet takes it.
struct ChapterReport {
    QString title;   // the sheet's title
    QString type;    // "chapterError"
    QString summary; // "<key> · chapter <n>"
    QString message; // the prefilled message
    QVariantMap context;
};

// What the chapter actions reach in areas built later. `reload` drops a chapter's stored body and fetches it
// again (true when the fresh text is not empty); it defaults to reloadChapterNow. `openReport` opens the
// feedback sheet; until the feedback area installs it, a report goes nowhere and is logged.
class ChapterActionHooks : public QObject
{
    Q_OBJECT
public:
    static ChapterActionHooks &instance();
    static std::unique_ptr<ChapterActionHooks> create(AppScope &);

    std::function<QCoro::Task<bool>(QString novelKey, int idx)> reload;
    std::function<void(const ChapterReport &report)> openReport;
};

