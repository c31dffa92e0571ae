#pragma once

#include "features/add_novel/data/resolve_service.h"
#include "features/add_novel/domain/novel_preview.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>

class AppScope;
class HttpClient;

// Writes a resolved novel into the local library (its novels row and one chapters row per known title) and,
// for a signed-in account, tells the server library about it.
class AddNovelService
{
public:
    static AddNovelService &instance();
    static std::unique_ptr<AddNovelService> create(AppScope &);
    // `api` null: the shared client of DioClient.
    explicit AddNovelService(HttpClient *api = nullptr);

    // Does nothing for a novel already in the library. The presence check and the writes are one
    // transaction, so two calls for the same key never both insert. Database failures are passed on.
    QCoro::Task<> addNovel(NovelPreview preview, bool isAuthed, QList<ChapterHeading> chapters = {}, bool isByoHtml = false);
    // Brings the titles of a novel already in the library up to date and drops rows past `count` that hold
    // nothing of the user's (no body, no custom title). Nothing for a novel not in the library.
    QCoro::Task<> saveChapters(QList<ChapterHeading> chapters, int count, QString novelKey);

private:
    HttpClient &api();
    HttpClient *m_api = nullptr;
};
