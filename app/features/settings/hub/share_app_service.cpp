/*
 * Builds the recommendation texts and passes them on: appShare and novelShare only compose,
 * shareApp and shareNovel send the result through hand, which fills the clipboard and shows the
 * notice.
 */
#include "features/settings/hub/share_app_service.h"

#include "l10n/gen/keys/common.h"
#include "shared/components/app_notices.h"

#include <QClipboard>
#include <QGuiApplication>

ShareAppService::Share ShareAppService::appShare()
{
    return {QStringLiteral("I've been using Velmora to read novels offline — thought you might like it too.\n") + kWebPage,
            QStringLiteral("Velmora — Offline Novel Reader")};
}

// With title "T", author " A " and a source, the lines are "T", "by A", blank, the source, blank,
// the closing line. With a blank author and no source they are "T", blank, the closing line.
ShareAppService::Share ShareAppService::novelShare(const QString &title, const QString &author, const QString &sourceUrl)
{
    QString text = title + QLatin1Char('\n');
    const QString by = author.trimmed();
    if (!by.isEmpty())
        text += QStringLiteral("by ") + by + QLatin1Char('\n');
    if (!sourceUrl.isEmpty())
        text += QLatin1Char('\n') + sourceUrl + QLatin1Char('\n');
    text += QLatin1Char('\n') + QStringLiteral("Read it on Velmora: ") + kWebPage;
    return {text, title};
}

void ShareAppService::shareApp(std::optional<QRectF>)
{
    hand(appShare());
}

void ShareAppService::shareNovel(const QString &title, const QString &author, const QString &sourceUrl, std::optional<QRectF>)
{
    hand(novelShare(title, author, sourceUrl));
}

void ShareAppService::hand(const Share &share)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(share.text);
    AppNotices::instance().showText(L10n::commonCopied(), 2500);
}
