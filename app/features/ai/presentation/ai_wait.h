#pragma once

#include "features/reader/domain/reader_actions.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AiTranslation;
class AppLocalizations;

// The thirty waiting tips in their order, each with its inserted label; the dictionary and search labels carry
// "⋯ › " when those actions are reached through the selection toolbar's More menu (`underMore`).
QStringList aiWaitTips(const AppLocalizations &catalogue, const QSet<SelectionQuickAction> &underMore);
// The toolbar actions reached through More with these preferences: not hidden, not highlight, not on the bar.
QSet<SelectionQuickAction> selectionActionsUnderMore(const QList<SelectionQuickAction> &hidden,
                                                    const QList<SelectionQuickAction> &main);

// What the reader's waiting view follows for the chapter on screen: whether its translation is awaited with no
// text shown yet, and whether the hosted assistant does it; the tips and where their rotation stands (one
// counter for the whole run of the application, so a new wait goes on with the next tip).
class AiWaitModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY inputsChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool hosted READ hosted NOTIFY changed)
    // The language shows its tips upright (Japanese, Korean, Chinese, Thai), others in italics.
    Q_PROPERTY(bool uprightTips READ uprightTips CONSTANT)
public:
    explicit AiWaitModel(QObject *parent = nullptr);
    ~AiWaitModel() override;
    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    bool waiting() const;
    bool hosted() const;
    static bool uprightTips();

    // The list as it stands now (the toolbar preferences are read each time, not watched).
    Q_INVOKABLE QStringList tips() const;
    // A wait begins: the index to show first (random on the first wait of the run), the next one remembered.
    Q_INVOKABLE int startTips();
    // The rotation moved on to `index`.
    Q_INVOKABLE void tipShown(int index);
    // Paper whose relative luminance is above one half.
    Q_INVOKABLE static bool lightPaper(const QColor &paper);

signals:
    void inputsChanged();
    void changed();

private:
    QString m_novelKey;
    int m_chapterIdx = -1;
    std::shared_ptr<AiTranslation> m_controller;
};
