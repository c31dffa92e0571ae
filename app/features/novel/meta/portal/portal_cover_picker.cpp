/*
 * Opens the desktop file dialog for common picture extensions and returns the chosen path from a
 * coroutine, with registration making this class the one the CoverImagePicker factory builds.
 */
#include "features/novel/meta/portal/portal_cover_picker.h"

#include "core/desktop/file_dialogs.h"
#include "features/novel/meta/data/cover_image_file.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/novel.h"

namespace {

class DialogCoverPicker : public CoverImagePicker
{
public:
    QCoro::Task<std::optional<QString>> pickImage() override
    {
        const QStringList extensions{"jpg", "jpeg", "png", "webp", "gif", "bmp"};
        auto picking = FileDialogs::pickFiles(AppLocalizations::of().text(L10n::novelCustomizeChooseCover), extensions, false);
        const QStringList paths = co_await picking;
        // An empty list becomes nullopt, which the customise model takes as nothing chosen, not as
        // a failure.
        if (paths.isEmpty())
            co_return std::nullopt;
        co_return paths.first();
    }
};

} // namespace

void registerNovelMetaPortal()
{
    CoverImagePicker::installFactory([] { return std::make_unique<DialogCoverPicker>(); });
}
