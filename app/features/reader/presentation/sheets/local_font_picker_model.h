#pragma once

#include "features/reader/presentation/sheets/local_font_library.h"

#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class ReaderPrefsNotifier;

// The outcome line of an import: "Font added", or the first failure's message, alone or after the added text
// and the number of skipped files, joined by " · "; empty when nothing was added and nothing failed.
QString localFontImportMessage(const LocalFontImportResult &result);

// The imported-fonts sheet's state: the selected font, the busy flag of an import, and which fonts this
// opening already asked the registry to load (fonts up to 3 MiB load when the sheet opens; a larger one only
// once it is selected).
class LocalFontPickerModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantList fonts READ fonts NOTIFY changed)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canUse READ canUse NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    static constexpr qint64 kAutoLoadLimit = 3 * 1024 * 1024;

    explicit LocalFontPickerModel(QObject *parent = nullptr);

    void setNotifier(ReaderPrefsNotifier *notifier);
    void setLibrary(LocalFontLibrary *library);

    // Made by the sheet, it follows the app's reader settings: the active imported font is the one selected as
    // the sheet opens, and a change of the reader font rebuilds it.
    void classBegin() override {}
    void componentComplete() override;

    QVariantList fonts() const;
    QVariantMap selected() const;
    bool busy() const { return m_busy; }
    bool canUse() const;
    bool empty() const;
    QString selectedId() const { return m_selectedId; }
    QSet<QString> requested() const { return m_requested; }

    Q_INVOKABLE void select(const QString &id);
    // Makes the selected font the reader font; `closeRequested` follows when that worked.
    Q_INVOKABLE void use();
    // The picked files (paths or file: URLs); none picked does nothing.
    Q_INVOKABLE void importFiles(const QStringList &picked);
    Q_INVOKABLE void rename(const QString &id, const QString &name);
    Q_INVOKABLE void remove(const QString &id);

signals:
    void changed();
    void message(const QString &text);
    void closeRequested();

private:
    QString activeId() const;
    void autoLoad();
    void refresh();
    QCoro::Task<> selectTask(QString id);

    QPointer<ReaderPrefsNotifier> m_notifier;
    QPointer<LocalFontLibrary> m_library;
    QString m_selectedId;
    bool m_busy = false;
    QSet<QString> m_requested;
};
