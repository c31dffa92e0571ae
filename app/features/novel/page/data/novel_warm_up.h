#pragma once

#include "core/database/tables/generated/novels_table.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class ChapterListingService;
class NovelUpdateChecker;

// What the warm-up needs of the page that started it.
struct NovelWarmUpPage {
    // The page is still shown.
    std::function<bool()> shown;
    // The row the page shows now (it may have changed while the listing was asked for).
    std::function<std::optional<NovelLocal>()> currentRow;
    // Reloads the page's chapter list once the capture stored its chapters.
    std::function<void()> reloadChapters;
};

// Once per page: asks the service for the novel's chapter listing. A novel the service lists needs nothing more.
// When the service answers that the client must fetch the pages itself, an unmarked row is marked client-fetched
// and the chapter list is captured through the embedded browser; a client-fetched or NovelUpdates novel is
// captured even without that answer. Never throws; a failed capture is logged and ignored.
QCoro::Task<> warmUpNovelPage(NovelLocal row, ChapterListingService &listing, NovelUpdateChecker &checker,
                              NovelWarmUpPage page);
