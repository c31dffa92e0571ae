#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

struct FaqItem {
    QString question;
    QString answer;
};
// The 21 questions and answers in their fixed order, in the catalogue's language.
QList<FaqItem> faqItems(const AppLocalizations &l10n);

// The help page: the questions (following the interface language) and the replay of the welcome tutorial.
class FaqPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {question, answer} in order.
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
public:
    explicit FaqPage(QObject *parent = nullptr);
    QVariantList items() const;

    // Onboarding back to not completed, the replay recorded, then the welcome screens in place of this page
    // (only while the page is still there).
    Q_INVOKABLE void replayTutorial();

signals:
    void itemsChanged();
    void replayFailed(const QString &reason);
};
