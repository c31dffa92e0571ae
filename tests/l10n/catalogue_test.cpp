#include "l10n/app_localizations_qml.h"
#include "l10n/catalogue_data.h"
#include "l10n/gen/keys.h"
#include "l10n/localizations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace {

QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    return doc;
}

QJsonObject keysJson()
{
    return readJson(QStringLiteral(VELMORA_L10N_DATA_DIR "/keys.json")).object();
}

QJsonObject englishJson()
{
    return readJson(QStringLiteral(VELMORA_L10N_DATA_DIR "/en.json")).object();
}

std::unique_ptr<AppLocalizations> catalogue(const char *code)
{
    return lookupAppLocalizations(L10nLocale{QString::fromLatin1(code), {}, {}});
}

} // namespace

TEST(CatalogueData, KeyCountsMatchTheCatalogue)
{
    const QJsonObject keys = keysJson();
    int fixed = 0;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        fixed += it.value().toArray().isEmpty() ? 1 : 0;
    EXPECT_EQ(keys.size(), 3929);
    EXPECT_EQ(fixed, 3173);
    EXPECT_EQ(keys.size() - fixed, 756);
    EXPECT_EQ(l10nKeyCount, keys.size());
    EXPECT_EQ(l10nKeyIndex.keyCount, keys.size());
}

// Every feature area keeps the keys it was given, each still a fixed text or a method as before.
TEST(CatalogueData, EveryAreaHasItsStatedKeys)
{
    const QJsonObject keys = keysJson();
    const QJsonArray areas = readJson(QStringLiteral(VELMORA_L10N_TEST_DATA_DIR "/areas.json")).array();
    ASSERT_EQ(areas.size(), 47);
    int total = 0;
    for (const QJsonValue &value : areas) {
        const QJsonObject area = value.toObject();
        const QString name = area.value("area").toString();
        const QJsonArray list = area.value("list").toArray();
        int fixed = 0;
        int methods = 0;
        for (const QJsonValue &key : list) {
            ASSERT_TRUE(keys.contains(key.toString())) << key.toString().toStdString();
            (keys.value(key.toString()).toArray().isEmpty() ? fixed : methods)++;
        }
        EXPECT_EQ(list.size(), area.value("keys").toInt()) << name.toStdString();
        EXPECT_EQ(fixed, area.value("fixed").toInt()) << name.toStdString();
        EXPECT_EQ(methods, area.value("methods").toInt()) << name.toStdString();
        total += list.size();
    }
    EXPECT_EQ(total, 3511);
}

// The first 32 areas form one share of the catalogue with stated argument and plural figures.
TEST(CatalogueData, ArgumentAndPluralFiguresOfTheFeatureShare)
{
    const QJsonObject keys = keysJson();
    const QJsonObject english = englishJson();
    const QJsonArray areas = readJson(QStringLiteral(VELMORA_L10N_TEST_DATA_DIR "/areas.json")).array();
    int byArgs[4] = {0, 0, 0, 0};
    int plural = 0, withZero = 0, oneAndOther = 0, otherOnly = 0, grouped = 0, shareKeys = 0;
    const QRegularExpression pluralRe(QStringLiteral("\\{\\w+, plural,"));
    for (int i = 0; i < 32; ++i) {
        for (const QJsonValue &key : areas.at(i).toObject().value("list").toArray()) {
            ++shareKeys;
            const qsizetype args = keys.value(key.toString()).toArray().size();
            ASSERT_LE(args, 3);
            byArgs[args]++;
            const QString message = english.value(key.toString()).toString();
            if (message.contains(QStringLiteral(", number}")))
                ++grouped;
            if (!message.contains(pluralRe))
                continue;
            ++plural;
            const bool zero = message.contains(QStringLiteral("zero {"));
            const bool one = message.contains(QStringLiteral("one {"));
            if (zero)
                ++withZero;
            else if (one)
                ++oneAndOther;
            else
                ++otherOnly;
        }
    }
    EXPECT_EQ(shareKeys, 1699);
    EXPECT_EQ(byArgs[0], 1394);
    EXPECT_EQ(byArgs[1], 245);
    EXPECT_EQ(byArgs[2], 54);
    EXPECT_EQ(byArgs[3], 6);
    // 79 plurals and 66 with one and other as first written, then sixteen counted texts ("1 sections", "Added 1
    // books", "1 chapters", the backup preview's "1 new novels", the restore's "1 novels", ...) got the singular
    // they lacked (one of them a grouped count).
    EXPECT_EQ(plural, 95);
    EXPECT_EQ(withZero, 10);
    EXPECT_EQ(oneAndOther, 82);
    EXPECT_EQ(otherOnly, 3);
    EXPECT_EQ(grouped, 2);
}

// The key index that QML names keys through is the data's key table: every key by its name, with its argument
// kinds in order, and the same number as its typed key.
TEST(CatalogueData, KeyIndexFollowsTheKeyTable)
{
    const QJsonObject keys = keysJson();
    int expectedId = 0;
    for (auto it = keys.begin(); it != keys.end(); ++it, ++expectedId) {
        const std::string name = it.key().toStdString();
        ASSERT_EQ(AppLocalizationsQml::keyId(it.key()), expectedId) << name;
        QByteArray kinds;
        for (const QJsonValue &arg : it.value().toArray()) {
            const QString kind = arg.toArray().at(1).toString();
            kinds += kind == "int" ? 'i' : kind == "String" ? 's' : 'o';
        }
        EXPECT_EQ(QByteArray(l10nKeyIndex.kinds + l10nKeyIndex.kindOffsets[expectedId]), kinds) << name;
    }
    EXPECT_EQ(AppLocalizationsQml::keyId("achA11yEarned"), int(L10n::achA11yEarned.id()));
    EXPECT_EQ(AppLocalizationsQml::keyId("ttsSleepChaptersLeft"), int(L10n::ttsSleepChaptersLeft.id()));
    EXPECT_EQ(AppLocalizationsQml::keyId("noSuchKey"), -1);
}

namespace {

struct Sample
{
    const char *what;
    std::function<QString(const AppLocalizations &)> call;
    QString en, de, es;
};

class CatalogueOutputs : public ::testing::TestWithParam<Sample>
{
};

} // namespace

TEST_P(CatalogueOutputs, EachLanguageGivesItsText)
{
    const Sample &s = GetParam();
    EXPECT_EQ(s.call(*catalogue("en")), s.en) << s.what;
    EXPECT_EQ(s.call(*catalogue("de")), s.de) << s.what;
    EXPECT_EQ(s.call(*catalogue("es")), s.es) << s.what;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CatalogueOutputs,
    ::testing::Values(
        // one and other forms; no zero form, so 0 takes the other form built from the digit
        Sample{"chapters left 0", [](auto &l) { return l.text(L10n::ttsSleepChaptersLeft, 0); }, "0 chapters left",
               "Noch 0 Kapitel", "Quedan 0 capítulos"},
        Sample{"chapters left 1", [](auto &l) { return l.text(L10n::ttsSleepChaptersLeft, 1); }, "1 chapter left",
               "Noch 1 Kapitel", "Queda 1 capítulo"},
        Sample{"chapters left 21", [](auto &l) { return l.text(L10n::ttsSleepChaptersLeft, 21); }, "21 chapters left",
               "Noch 21 Kapitel", "Quedan 21 capítulos"},
        // Spanish puts a million in the category many; no text has that form, so the other form, plain digits
        Sample{"chapters left 1000000", [](auto &l) { return l.text(L10n::ttsSleepChaptersLeft, 1000000); },
               "1000000 chapters left", "Noch 1000000 Kapitel", "Quedan 1000000 capítulos"},
        // zero, one and other forms
        Sample{"folder books 0", [](auto &l) { return l.text(L10n::booksFolderBookCount, 0); }, "No books yet",
               "Noch keine Bücher", "Aún no hay libros"},
        Sample{"folder books 1", [](auto &l) { return l.text(L10n::booksFolderBookCount, 1); }, "1 book", "1 Buch", "1 libro"},
        Sample{"folder books 12", [](auto &l) { return l.text(L10n::booksFolderBookCount, 12); }, "12 books", "12 Bücher",
               "12 libros"},
        // a plural embedded after a value
        Sample{"category titles 0", [](auto &l) { return l.text(L10n::libraryCategoryA11yTitles, "Fantasy", 0); },
               "Fantasy, nothing yet", "Fantasy, noch leer", "Fantasy, vacía"},
        Sample{"category titles 3", [](auto &l) { return l.text(L10n::libraryCategoryA11yTitles, "Fantasy", 3); },
               "Fantasy, 3 titles", "Fantasy, 3 Titel", "Fantasy, 3 títulos"},
        // the count in the middle of the Spanish sentence, a fixed one form
        Sample{"failed files 1", [](auto &l) { return l.text(L10n::booksFolderFailedCount, 1); },
               "1 file couldn't be imported", "1 Datei konnte nicht importiert werden",
               "No se pudo importar 1 archivo"},
        Sample{"failed files 4", [](auto &l) { return l.text(L10n::booksFolderFailedCount, 4); },
               "4 files couldn't be imported", "4 Dateien konnten nicht importiert werden",
               "No se pudieron importar 4 archivos"},
        // arguments keep their order although the languages place them differently
        Sample{"reset to", [](auto &l) { return l.text(L10n::ambienceResetTo, 40); }, "Reset to 40%", "Auf 40 % zurücksetzen",
               "Restablecer al 40%"},
        Sample{"spend coins", [](auto &l) { return l.text(L10n::readerAdSpendCoins, 30, "1 h"); },
               "Use 30 coins — no ads for 1 h", "30 Münzen einsetzen — 1 h ohne Werbung",
               "Usar 30 monedas: sin anuncios durante 1 h"},
        // the one grouped key: grouping forced in German and Spanish for four digits
        Sample{"grouped", [](auto &l) { return l.text(L10n::epubExportDownloadedOf, 1234, 1234567); },
               "1,234 of 1,234,567 chapters downloaded", "1.234 von 1.234.567 Kapiteln heruntergeladen",
               "1.234 de 1.234.567 capítulos descargados"},
        // every other integer is plain digits, negative with a minus sign
        Sample{"plain digits", [](auto &l) { return l.text(L10n::epubExportProgress, 12345, -3); },
               "Saving chapter 12345 of -3", "Kapitel 12345 von -3 wird gesichert", "Guardando capítulo 12345 de -3"},
        Sample{"blank before unit", [](auto &l) { return l.text(L10n::settingsAccountEmailCodeResendIn, 30); },
               "Send a new code in 30s", "Neuer Code in 30 s", "Nuevo código en 30 s"},
        Sample{"value argument", [](auto &l) { return l.text(L10n::ttsHeavyVoiceNotice, QVariant(7)).left(13); },
               "7 is heavy fo", "7 ist eine sc", "7 es una voz "},
        Sample{"argument the text leaves out", [](auto &l) { return l.text(L10n::readerToolbarActionsLimit, 9); },
               "Up to 4 buttons, plus Display.", "Bis zu 4 Schaltflächen, plus Anzeige.",
               "Hasta 4 botones, más Visualización."},
        Sample{"two lines", [](auto &l) { return l.text(L10n::settingsFlashcardSessionSummary, 5, 80).section('\n', 0, 0); },
               "Reviewed 5 · 80% remembered.", "5 wiederholt · 80 % erinnert.", "Repasadas 5 · 80% recordadas."},
        Sample{"German by count, English by suffix", [](auto &l) { return l.text(L10n::coinsInsufficientMessage, 1, ""); },
               "You need 1 more coin to start this download.", "Dir fehlt noch 1 Münze für diesen Download.",
               "Necesitas 1 moneda más para empezar esta descarga."}));

TEST(CatalogueOutputs, LanguagesKeepTheirOwnPluralForms)
{
    // German has one text for every count here; English picks by count.
    EXPECT_EQ(catalogue("en")->text(L10n::settingsStatsMinutesValue, 1), "1 min");
    EXPECT_EQ(catalogue("de")->text(L10n::settingsStatsMinutesValue, 1), "1 Min.");
    EXPECT_EQ(catalogue("de")->text(L10n::lampsReadersCount, 1, "1"), "1 Leser");
    // German puts a plural where English inserts the number directly.
    EXPECT_EQ(catalogue("en")->text(L10n::settingsStatsLedeSame, 1), "About the same as the day before.");
    EXPECT_EQ(catalogue("de")->text(L10n::settingsStatsLedeMore, "2 h", 7), "Das sind 2 h mehr als in den 7 Tagen davor.");
    // A counted text has its singular in the languages that inflect, and keeps one text where the language has one.
    EXPECT_EQ(catalogue("en")->text(L10n::booksDetailSections, 1), "1 section");
    EXPECT_EQ(catalogue("en")->text(L10n::booksDetailSections, 2), "2 sections");
    EXPECT_EQ(catalogue("de")->text(L10n::booksImportedCount, 1), "1 Buch zum Regal hinzugefügt");
    EXPECT_EQ(catalogue("ja")->text(L10n::booksDetailSections, 1), "1 セクション");
    // A plural with only the other form uses it for 1 too.
    EXPECT_EQ(catalogue("en")->text(L10n::libraryGroupSourcesSubtitle, 1), "This novel is in your library from 1 sources");
}

TEST(CatalogueOutputs, LocaleNameIsTheLanguageCode)
{
    EXPECT_EQ(catalogue("en")->localeName(), "en");
    EXPECT_EQ(catalogue("de")->localeName(), "de");
    EXPECT_EQ(catalogue("es")->localeName(), "es");
    EXPECT_EQ(catalogue("fr")->localeName(), "fr");
    EXPECT_EQ(catalogue("id")->localeName(), "id");
    EXPECT_EQ(catalogue("ja")->localeName(), "ja");
    EXPECT_EQ(catalogue("ko")->localeName(), "ko");
    EXPECT_EQ(catalogue("pt")->localeName(), "pt");
    EXPECT_EQ(catalogue("ru")->localeName(), "ru");
    EXPECT_EQ(catalogue("zh")->localeName(), "zh");
    EXPECT_EQ(catalogue("th")->localeName(), "th");
    EXPECT_EQ(catalogue("vi")->localeName(), "vi");
}

// A hint that tells the reader which control to use quotes that control's own label, so the word it names is the
// word on the screen.
TEST(CatalogueOutputs, HintsQuoteTheLabelsOfTheControlsTheyName)
{
    const struct
    {
        const char *hint;
        L10nKey<> hintKey;
        L10nKey<> labelKey;
    } pairs[] = {{"tap zones / off", L10n::readerTapZoneHint, L10n::readerTapZoneOff},
                 {"tap zones / top and bottom", L10n::readerTapZoneHint, L10n::readerTapZoneTopBottom},
                 {"empty category / add to category", L10n::libraryCategoryEmptyHint, L10n::libraryAddToCategory},
                 {"empty book category / add to category", L10n::booksCategoryEmptyHint, L10n::libraryAddToCategory}};
    for (const QString &code : l10nOfferedLanguageCodes()) {
        const auto l10n = lookupAppLocalizations(L10nLocale{code, {}, {}});
        for (const auto &p : pairs)
            EXPECT_TRUE(l10n->text(p.hintKey).contains(l10n->text(p.labelKey)))
                << code.toStdString() << " " << p.hint << ": " << l10n->text(p.hintKey).toStdString();
    }
}

// The audiobook's metered-network question names the setting between two straight double quotes in English,
// German and Spanish alike (the single-chapter question quotes it with each language's own marks).
TEST(CatalogueOutputs, AudiobookMeteredQuestionQuotesTheSettingStraight)
{
    for (const char *code : {"en", "de", "es"}) {
        const auto l10n = lookupAppLocalizations(L10nLocale{QString::fromLatin1(code), {}, {}});
        const QString question = l10n->text(L10n::audiobookCatalogMobileData, QStringLiteral("120 MB"));
        EXPECT_TRUE(question.contains(u'"' + l10n->text(L10n::settingsWifiOnlyTitle) + u'"'))
            << code << ": " << question.toStdString();
        EXPECT_TRUE(question.contains(QLatin1String("120 MB"))) << code;
    }
}

// French puts 0 with 1 (category one) and whole millions in many, which no French text has, so they take the
// other form; a zero form or a one form still wins for exactly 0 or 1.
TEST(FrenchCatalogue, PluralFormsFollowTheFrenchRules)
{
    const auto fr = catalogue("fr");
    const QString one = QStringLiteral("Nouvelle réponse à votre commentaire");
    const QString other = QStringLiteral("Nouvelles réponses à votre commentaire");
    const struct
    {
        qint64 count;
        bool one;
    } counts[] = {{0, true},    {1, true},     {2, false},    {3, false},  {5, false},  {11, false},
                  {21, false},  {22, false},   {25, false},   {101, false}, {1234, false}, {1000000, false},
                  {2000000, false}, {-1, false}};
    for (const auto &c : counts)
        EXPECT_EQ(fr->text(L10n::notifCommentReplyTitle, c.count), c.one ? one : other) << c.count;

    // a one form written without the count serves 0 as well
    EXPECT_EQ(fr->text(L10n::desktopDropQueued, 0), QStringLiteral("Import d’un livre"));
    EXPECT_EQ(fr->text(L10n::desktopDropQueued, 7), QStringLiteral("Import de 7 livres"));
    // a zero form comes first
    EXPECT_EQ(fr->text(L10n::desktopDropSkipped, 0, "a.xyz"), QStringLiteral("Pas un fichier de livre : a.xyz"));
    EXPECT_EQ(fr->text(L10n::desktopDropSkipped, 1, "a.xyz"), QStringLiteral("Import d’un livre · ignoré a.xyz"));
    // two plurals, each on its own count
    EXPECT_EQ(fr->text(L10n::downloadsSpendConfirm, 1, 5),
              QStringLiteral("Dépenser 1 pièce pour télécharger 5 chapitres ?"));
    EXPECT_EQ(fr->text(L10n::notifNewChapterBody1, 1000000), QStringLiteral("1000000 nouveaux chapitres sont prêts"));
}

namespace {

// Each text against what it must read, named for the failure message.
struct NamedText
{
    const char *name;
    QString text;
    const char *expected;
};

void expectTexts(std::initializer_list<NamedText> cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.name;
}

} // namespace

// The one form of French and Portuguese also serves 0: a one form that writes a fixed 1 would tell the user
// "1 roman" when there is none, so every such form shows the count itself.
TEST(FrenchCatalogue, OneFormShowsTheCountForZero)
{
    const auto fr = catalogue("fr");
    const auto pt = catalogue("pt");
    expectTexts({
        {"fr storage novels 0", fr->text(L10n::settingsStorageNovelCount, 0), "0 roman"},
        {"fr storage novels 1", fr->text(L10n::settingsStorageNovelCount, 1), "1 roman"},
        {"fr storage novels 3", fr->text(L10n::settingsStorageNovelCount, 3), "3 romans"},
        {"fr loading chapters 0", fr->text(L10n::addNovelChaptersLoadingCount, 0), "0 chapitre (chargement…)"},
        {"fr minutes ago 0", fr->text(L10n::feedbackTimeMinutesAgo, 0), "il y a 0 min"},
        {"fr backup preview 0", fr->text(L10n::backupPreviewNovelsNew, 0), "0 nouveau roman"},
        {"fr two plurals 0 0", fr->text(L10n::downloadsSpendConfirm, 0, 0),
         "Dépenser 0 pièce pour télécharger 0 chapitre ?"},
        {"fr total 0", fr->text(L10n::downloadsFailedMissing, 0, 0), "Échec  ·  0 sur 0 chapitre manquants"},
        {"pt days 0", pt->text(L10n::adFreeOptionDays, 0), "0 dia"},
        {"pt days 1", pt->text(L10n::adFreeOptionDays, 1), "1 dia"},
        {"pt imported 0", pt->text(L10n::booksImportedSummary, 0), "0 livro adicionado à sua estante"},
    });
}

// The tips shown while the AI works keep their wording; only what belongs to a touch phone (a tap, a finger, the
// phone itself) speaks of a click and a computer. The control named in a Japanese tip stands in 「」.
TEST(FrenchCatalogue, WaitingTipsKeepTheirWordingOnTheDesktop)
{
    const auto fr = catalogue("fr");
    const auto id = catalogue("id");
    const auto ja = catalogue("ja");
    expectTexts({
        {"fr backup", fr->text(L10n::aiWaitTipBackup, "Sauvegarde"),
         "« Sauvegarde », dans les Réglages, garde une copie de votre bibliothèque, de vos notes et de votre "
         "progression, pour un nouvel ordinateur ou un mauvais jour."},
        {"fr curl", fr->text(L10n::aiWaitTipCurl, "Page"),
         "En mode page, l’effet « Page » tourne chaque page comme du papier."},
        {"id import", id->text(L10n::aiWaitTipImport, "Buku"),
         "Tab “Buku” membuka file EPUB, PDF, TXT, MOBI, DOCX, dan buku audio langsung di komputermu."},
        {"ja dictionary", ja->text(L10n::aiWaitTipDictionary, "辞書"),
         "単語を選んで「辞書」をクリックすると意味を調べられます。保存すれば、あとで単語カードで復習できます。"},
        {"ja notes", ja->text(L10n::storyCodexEmptyNotes, "キャラクター"),
         "自分でメモを残すこともできます：読みながら名前を選択して「キャラクター」をクリック。"},
        {"fr toolbar", fr->text(L10n::readerToolbarTapHint),
         "Choisissez 2 clics si la barre s'ouvre par accident pendant le défilement."},
    });
}

TEST(FrenchCatalogue, NumbersSpacesAndArgumentOrder)
{
    const auto fr = catalogue("fr");
    // the grouped pattern with a narrow no-break space; a plain placeholder never groups
    EXPECT_EQ(fr->text(L10n::epubExportDownloadedOf, 1234, 56789),
              QStringLiteral("1\u202F234 chapitres sur 56\u202F789 téléchargés"));
    EXPECT_EQ(fr->text(L10n::desktopUpdateDownloading, 42), QStringLiteral("Téléchargement… 42 %"));
    EXPECT_EQ(fr->text(L10n::timeHoursShort, 5), QStringLiteral("5 h"));
    EXPECT_EQ(fr->text(L10n::timeMonthsShort, 5), QStringLiteral("5mois"));
    // the plural in the middle, the title after it
    EXPECT_EQ(fr->text(L10n::notifDownloadCompleteBody6, "Dune", 3),
              QStringLiteral("Cliquez pour plonger dans 3 chapitres hors ligne de « Dune »"));
    EXPECT_EQ(fr->text(L10n::libraryChapterNumber, QVariant(12)), QStringLiteral("Chapitre 12"));
    // a text argument goes in unchanged, marks and line breaks included
    EXPECT_EQ(fr->text(L10n::notifReadingReminderBodyTitled7, "« a »\nb"), QStringLiteral("« « a »\nb » vous attend"));
}

// Indonesian has one plural category: a one form serves exactly 1, a zero form exactly 0, every other count
// (0 included when there is no zero form) takes the other form.
TEST(IndonesianCatalogue, PluralFormsAndNumbers)
{
    const auto id = catalogue("id");
    const struct
    {
        qint64 count;
        const char *text;
    } cases[] = {{0, "Belum ada yang dipilih"}, {1, "Salin 1 penanda"},     {2, "Salin 2 penanda"},
                 {3, "Salin 3 penanda"},        {5, "Salin 5 penanda"},     {11, "Salin 11 penanda"},
                 {21, "Salin 21 penanda"},      {22, "Salin 22 penanda"},   {25, "Salin 25 penanda"},
                 {101, "Salin 101 penanda"},    {1234, "Salin 1234 penanda"}, {-1, "Salin -1 penanda"}};
    for (const auto &c : cases)
        EXPECT_EQ(id->text(L10n::bookmarkTransferAction, c.count), QString::fromUtf8(c.text)) << c.count;
    // a text with only the other form prints the count for 1 and for 0 alike
    EXPECT_EQ(id->text(L10n::desktopDropQueued, 0), QStringLiteral("Mengimpor 0 buku"));
    EXPECT_EQ(id->text(L10n::desktopDropQueued, 1), QStringLiteral("Mengimpor 1 buku"));
    EXPECT_EQ(id->text(L10n::epubExportDownloadedOf, 1234, 56789),
              QStringLiteral("1.234 dari 56.789 bab terunduh"));
    EXPECT_EQ(id->text(L10n::libraryChapterNumber, QVariant(12)), QStringLiteral("Bab 12"));
    EXPECT_EQ(id->text(L10n::desktopUpdateDownloading, 42), QStringLiteral("Mengunduh… 42%"));
}

TEST(JapaneseCatalogue, CountersNumbersAndArgumentOrder)
{
    const auto ja = catalogue("ja");
    // one category only: the count follows the counter's place in every form
    for (qint64 count : {0, 1, 2, 21, 1000000})
        EXPECT_EQ(ja->text(L10n::desktopDropQueued, count), QString::number(count) + QStringLiteral(" 冊を読み込み中"));
    EXPECT_EQ(ja->text(L10n::bookmarkTransferAction, 0), QStringLiteral("選択なし"));
    EXPECT_EQ(ja->text(L10n::epubExportDownloadedOf, 1234, 56789), QStringLiteral("56,789 章中 1,234 章をダウンロード済み"));
    EXPECT_EQ(ja->text(L10n::libraryChapterNumber, QVariant(12)), QStringLiteral("第12話"));
    // the total comes first
    EXPECT_EQ(ja->text(L10n::readerFilterCountOf, 3, 12), QStringLiteral("12件中3件"));
    EXPECT_EQ(ja->text(L10n::coinsEarned, 5), QStringLiteral("+5コイン獲得!"));
}

// Korean has one plural category: a one form serves exactly 1 and a zero form exactly 0; every other count
// takes the other form, and only the grouped number gets separators.
TEST(KoreanCatalogue, PluralFormsNumbersAndArgumentOrder)
{
    const auto ko = catalogue("ko");
    const QString one = QStringLiteral("내 댓글에 새 답글이 달렸어요");
    const QString other = QStringLiteral("내 댓글에 새 답글들이 달렸어요");
    for (qint64 count : {0, 1, 2, 3, 5, 11, 21, 22, 25, 101, 1234, 1000000, -1})
        EXPECT_EQ(ko->text(L10n::notifCommentReplyTitle, count), count == 1 ? one : other) << count;

    const struct
    {
        qint64 count;
        const char *added;
        const char *rules;
    } cases[] = {{0, "글꼴 0개를 추가했습니다", "아직 없음"},
                 {1, "글꼴을 추가했습니다", "치환 1개"},
                 {2, "글꼴 2개를 추가했습니다", "치환 2개"},
                 {21, "글꼴 21개를 추가했습니다", "치환 21개"},
                 {1234, "글꼴 1234개를 추가했습니다", "치환 1234개"}};
    for (const auto &c : cases) {
        EXPECT_EQ(ko->text(L10n::readerLocalFontAdded, c.count), QString::fromUtf8(c.added)) << c.count;
        EXPECT_EQ(ko->text(L10n::readerTermRulesCount, c.count), QString::fromUtf8(c.rules)) << c.count;
    }

    // the total comes first; only this text groups its numbers
    EXPECT_EQ(ko->text(L10n::epubExportDownloadedOf, 1234, 56789), QStringLiteral("56,789화 중 1,234화 내려받음"));
    EXPECT_EQ(ko->text(L10n::epubExportDownloadedOf, 999, 1000), QStringLiteral("1,000화 중 999화 내려받음"));
    EXPECT_EQ(ko->text(L10n::readerChapterHeaderWithTitle, 1234, "시작"), QStringLiteral("1234화  ·  시작"));
    // the counted period comes before the amount, and exactly 1 day reads "the day before"
    EXPECT_EQ(ko->text(L10n::settingsStatsLedeMore, "2시간", 1), QStringLiteral("전날보다 2시간 많아요."));
    EXPECT_EQ(ko->text(L10n::settingsStatsLedeMore, "2시간", 7), QStringLiteral("이전 7일보다 2시간 많아요."));
    // a plural part inside a longer text
    EXPECT_EQ(ko->text(L10n::ttsVoicesPackHint, 1, 40), QStringLiteral("음성 1개 · 한 번에 40 MB"));
    EXPECT_EQ(ko->text(L10n::ttsVoicesPackHint, 3, 40), QStringLiteral("음성 3개 · 한 번에 40 MB"));
    // the count needs no English plural ending
    EXPECT_EQ(ko->text(L10n::coinsInsufficientMessage, 3, "s"), QStringLiteral("이 다운로드를 시작하려면 코인이 3개 더 필요해요."));
    // frames, sets and the wardrobe keep their English names
    EXPECT_EQ(ko->text(L10n::wardrobeTitle), QStringLiteral("Wardrobe"));
}

// Portuguese puts 0 with 1 (category one) and whole millions in many, which no Portuguese text has, so they take
// the other form; a zero form still wins for exactly 0.
TEST(PortugueseCatalogue, PluralFormsFollowThePortugueseRules)
{
    const auto pt = catalogue("pt");
    const struct
    {
        qint64 count;
        const char *readers;
        const char *rules;
    } cases[] = {{0, "0 leitor", "Nenhuma ainda"},
                 {1, "1 leitor", "1 substituição"},
                 {2, "2 leitores", "2 substituições"},
                 {3, "3 leitores", "3 substituições"},
                 {5, "5 leitores", "5 substituições"},
                 {11, "11 leitores", "11 substituições"},
                 {21, "21 leitores", "21 substituições"},
                 {22, "22 leitores", "22 substituições"},
                 {25, "25 leitores", "25 substituições"},
                 {101, "101 leitores", "101 substituições"},
                 {1234, "1234 leitores", "1234 substituições"},
                 {1000000, "1000000 leitores", "1000000 substituições"}};
    for (const auto &c : cases) {
        EXPECT_EQ(pt->text(L10n::progressBoardReaders, c.count), QString::fromUtf8(c.readers)) << c.count;
        EXPECT_EQ(pt->text(L10n::readerTermRulesCount, c.count), QString::fromUtf8(c.rules)) << c.count;
    }
    // a one form that names no count is the text for 1, and for 0 as well where the text has no zero form
    EXPECT_EQ(pt->text(L10n::readerLocalFontAdded, 1), QStringLiteral("Fonte adicionada"));
    EXPECT_EQ(pt->text(L10n::readerLocalFontAdded, 2), QStringLiteral("2 fontes adicionadas"));
    EXPECT_EQ(pt->text(L10n::coinsCheckInStreak, 0), QStringLiteral("Sua sequência começou"));
    // two plural parts choose their forms independently
    EXPECT_EQ(pt->text(L10n::downloadsSpendConfirm, 1, 3), QStringLiteral("Gastar 1 moeda para baixar 3 capítulos?"));
    // the count chooses the form; the English plural ending is not used
    EXPECT_EQ(pt->text(L10n::coinsInsufficientMessage, 1, QString()),
              QStringLiteral("Falta 1 moeda para iniciar este download."));
    EXPECT_EQ(pt->text(L10n::coinsInsufficientMessage, 3, QStringLiteral("s")),
              QStringLiteral("Faltam 3 moedas para iniciar este download."));
}

// The highlights filter's chapter pill is a short label in every language, English too ("Ch 7", not the page
// header's capitals); the short forms are each catalogue's own and must not follow the English wording.
TEST(Catalogue, ChapterFilterKeepsEachLanguagesShortLabel)
{
    const struct { const char *language; const char *text; } cases[] = {
        {"en", "Ch 7"}, {"de", "Kap. 7"}, {"es", "Cap 7"}, {"fr", "Chap. 7"}, {"pt", "Cap 7"},
        {"ru", "Гл. 7"}, {"ko", "7화"}, {"th", "ตอน 7"}, {"vi", "Ch 7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalogue(c.language)->text(L10n::readerFilterChapter, 7), QString::fromUtf8(c.text)) << c.language;
}

// The flashcard undo borrows the wording of another action: the list's undo in most languages, the account's
// revert in Japanese and Russian, the plain cancel in French; the vocabulary text size that of the reader's.
TEST(Catalogue, BorrowedLabelsReadAsTheirSources)
{
    for (const char *language : {"de", "es", "id", "ko", "pt", "th", "vi", "zh"})
        EXPECT_EQ(catalogue(language)->text(L10n::settingsFlashcardUndo), catalogue(language)->text(L10n::libraryRemoveUndo))
            << language;
    for (const char *language : {"ja", "ru"})
        EXPECT_EQ(catalogue(language)->text(L10n::settingsFlashcardUndo), catalogue(language)->text(L10n::settingsAccountRevert))
            << language;
    EXPECT_EQ(catalogue("fr")->text(L10n::settingsFlashcardUndo), QStringLiteral("Annuler"));
    for (const char *language : {"en", "de", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"})
        EXPECT_EQ(catalogue(language)->text(L10n::settingsVocabTextSize), catalogue(language)->text(L10n::rsvpSettingsTextSize))
            << language;
    // The statistics' chapters figure reads as the palette's chapters, but in Japanese as the statistics count them.
    for (const char *language : {"en", "de", "es", "fr", "id", "ko", "pt", "ru", "th", "vi", "zh"})
        EXPECT_EQ(catalogue(language)->text(L10n::settingsStatsChaptersCell), catalogue(language)->text(L10n::paletteGroupChapters))
            << language;
    EXPECT_EQ(catalogue("ja")->text(L10n::settingsStatsChaptersCell), QString::fromUtf8("話"));
}

// The help answers are worded freely, but the lists they quote (theme names, formats, providers) are fixed.
TEST(Catalogue, HelpAnswersQuoteTheirFixedLists)
{
    const struct { const char *language; L10nKey<> key; const char *piece; } cases[] = {
        {"ko", L10n::settingsFaqAppearanceAnswer, "밝게, 어둡게, 세피아, 세이지, AMOLED, E-ink"},
        {"pt", L10n::settingsFaqAppearanceAnswer, "Claro, Escuro, Sépia, Sálvia, AMOLED ou E-ink"},
        {"ru", L10n::settingsFaqAppearanceAnswer, "Светлая, Тёмная, Сепия, Шалфей, AMOLED или E-ink"},
        {"ko", L10n::settingsFaqAiTranslateAnswer, "Gemini, OpenAI, DeepSeek, OpenRouter, Groq"},
        {"pt", L10n::settingsFaqImportBooksAnswer, "(M4B, MP3)"},
        {"ru", L10n::settingsFaqAddNovelAnswer, "EPUB, PDF, TXT, MOBI, DOCX"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(catalogue(c.language)->text(c.key).contains(QString::fromUtf8(c.piece))) << c.language << " " << c.piece;
}

// A help answer walks the settings by the labels the screens show: each step is the label of its row, and a
// Portuguese path starts from the settings screen's own title, "Preferências" (storage and feedback start from
// "Configurações").
TEST(Catalogue, HelpAnswersWalkTheSettingsByTheirLabels)
{
    const struct { const char *language; L10nKey<> key; const char *path; } cases[] = {
        {"pt", L10n::settingsFaqAccountAnswer, "Preferências > Conta"},
        {"pt", L10n::settingsFaqAiTranslateAnswer, "Preferências > Leitura > Recursos de IA"},
        {"pt", L10n::settingsFaqAmbienceAnswer, "Preferências > Leitura > Experiência de áudio"},
        {"pt", L10n::settingsFaqAppearanceAnswer, "Preferências > Leitura > Preferências do leitor"},
        {"pt", L10n::settingsFaqAppearanceAnswer, "Preferências > Aparência > Tema do app"},
        {"pt", L10n::settingsFaqCoinsAnswer, "Preferências > Moedas e recompensas"},
        {"pt", L10n::settingsFaqDeleteAccountAnswer, "Preferências > Conta"},
        {"pt", L10n::settingsFaqDictionaryAnswer, "Preferências > Leitura > Vocabulário"},
        {"pt", L10n::settingsFaqDownloadsAnswer, "Preferências > Downloads"},
        {"pt", L10n::settingsFaqEinkAnswer, "Preferências > Aparência"},
        {"pt", L10n::settingsFaqFeedbackAnswer, "Configurações > Suporte > Feedback"},
        {"pt", L10n::settingsFaqLanguageAnswer, "Preferências > Idioma"},
        {"pt", L10n::settingsFaqStorageAnswer, "Configurações > Dados > Armazenamento"},
        {"pt", L10n::settingsFaqTtsAnswer, "Preferências > Leitura > Preferências de TTS"},
        {"ru", L10n::settingsFaqAmbienceAnswer, "«Настройки > Чтение > Звуковая атмосфера»"},
        {"ru", L10n::settingsFaqFeedbackAnswer, "«Настройки > Поддержка > Отзывы»"},
        {"ko", L10n::settingsFaqAmbienceAnswer, "설정 > 읽기 > 사운드 환경"},
        {"ko", L10n::settingsFaqFeedbackAnswer, "설정 > 지원 > 피드백"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(catalogue(c.language)->text(c.key).contains(QString::fromUtf8(c.path)))
            << c.language << " " << c.path << " in " << catalogue(c.language)->text(c.key).toStdString();

    // the rows the paths end at carry the same words
    const struct { const char *language; L10nKey<> key; const char *label; } rows[] = {
        {"pt", L10n::settingsTitle, "Preferências"},  {"pt", L10n::ambienceTitle, "Experiência de áudio"},
        {"ru", L10n::ambienceTitle, "Звуковая атмосфера"}, {"ru", L10n::settingsFeedbackTitle, "Отзывы"},
        {"ko", L10n::ambienceTitle, "사운드 환경"},     {"ko", L10n::settingsFeedbackTitle, "피드백"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(catalogue(r.language)->text(r.key), QString::fromUtf8(r.label)) << r.language;
}

// Texts worded here rather than given use the words each feature area settles on for its things, so the same
// feature reads the same on its button, its sheet and its help.
TEST(Catalogue, FeatureTermsReadTheSameInEveryText)
{
    const struct { const char *language; L10nKey<> key; const char *text; } cases[] = {
        {"ru", L10n::readerActionSpeedRead, "Быстрое чтение"},
        {"ru", L10n::rsvpSettingsTitle, "Быстрое чтение"},
        {"ru", L10n::shortcutSpeedRead, "Быстрое чтение"},
        {"ru", L10n::rsvpClose, "Закрыть быстрое чтение"},
        {"ru", L10n::storyTabPeople, "Персонажи и места"},
        {"ru", L10n::characterNoteOpenPeople, "Открыть в «Персонажи и места»"},
        {"ru", L10n::storySoFarTitle, "Ранее в сюжете"},
        {"ru", L10n::rulePackPostBadge, "Набор правил"},
        {"ru", L10n::readerLinkFootnote, "Примечание"},
        {"ru", L10n::readerFootnoteTitle, "Примечание"},
        {"ru", L10n::ttsCastPitch, "Высота тона"},
        {"ru", L10n::ttsVoicesSubtitle, "Премиальные нейросетевые голоса для вашей читалки."},
        {"ru", L10n::progressBoardTitle, "Рейтинг"},
        {"ru", L10n::coinsHistoryEmpty, "Транзакций пока нет"},
        {"ru", L10n::adFreeBenefitRewarded, "Реклама за награду остаётся, чтобы вы могли зарабатывать монеты"},
        {"ru", L10n::shortcutToggleFullScreen, "Полноэкранный режим"},
        {"ru", L10n::notifCommunityReplyOwnTopicTitle1, "Новый ответ на вашу публикацию"},
        {"ru", L10n::libraryChapterMarkRead, "Отметить как прочитанную"},
        {"ru", L10n::circlesLineTitle, "Строчка у вашей лампы?"},
        {"ru", L10n::circlesLinePosted, "У вашей лампы этой ночью"},
        {"pt", L10n::discoverAddFavoriteSourceSubtitle,
         "Salve este site como fonte personalizada e fixe-o nos seus favoritos."},
        {"pt", L10n::booksComicPasswordTitle, "HQ protegida por senha"},
        {"pt", L10n::aiSheetAutoPolish, "Polir automaticamente"},
        {"pt", L10n::aiPolishedLabel, "Polido"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalogue(c.language)->text(c.key), QString::fromUtf8(c.text)) << c.language << " " << c.text;

    // the waiting tips call a web novel a romance in Portuguese; Russian also says роман
    EXPECT_TRUE(catalogue("pt")->text(L10n::aiWaitTipBulkTranslate, QStringLiteral("X")).contains(QStringLiteral("um romance inteiro")));
    EXPECT_TRUE(catalogue("pt")->text(L10n::aiWaitTipMetadata, QStringLiteral("X")).contains(QStringLiteral("do romance")));
    EXPECT_EQ(catalogue("pt")->text(L10n::aiWaitTipReplacements),
              QStringLiteral("As substituições corrigem um nome em todo um romance, na página e quando ele é lido em voz alta."));
    EXPECT_TRUE(catalogue("ru")->text(L10n::aiInstructionsSubtitle).startsWith(QStringLiteral("Ваша заметка для этого романа:")));

    // and no other text of the catalogue keeps the word it replaced
    const struct { const char *language; const char *word; } gone[] = {
        {"ru", "корочтени"}, {"ru", "Люди и места"}, {"ru", "нейронн"}, {"ru", "лидеров"}, {"ru", "с наградой"},
        {"ru", "сноск"}, {"ru", "Сноск"}, {"ru", "ваш пост"},
    };
    for (const auto &g : gone) {
        const QJsonObject texts =
            readJson(QStringLiteral(VELMORA_L10N_DATA_DIR "/") + QString::fromLatin1(g.language) + QStringLiteral(".json"))
                .object();
        for (auto it = texts.begin(); it != texts.end(); ++it)
            EXPECT_FALSE(it.value().toString().contains(QString::fromUtf8(g.word)))
                << g.language << " " << it.key().toStdString();
    }
}

// Texts the areas quote inside their descriptions (a closing sentence shared by three texts, a prefix before an
// example address, a verdict, a status in the reader's own voice) read exactly as quoted.
TEST(Catalogue, QuotedPiecesReadAsQuoted)
{
    const struct { const char *language; L10nKey<> key; const char *text; } exact[] = {
        {"ru", L10n::ttsCastAppliesNext, "Изменения вступят в силу со следующей реплики."},
        {"ru", L10n::libraryUpdateStatusNever, "не проверялось"},
        {"ru", L10n::libraryGroupDefaultBadge, "По умолчанию"},
        {"ru", L10n::discoverSectionFavorites, "Избранное"},
        {"ru", L10n::discoverUrlInvalid, "Введите корректную ссылку (напр. https://example.com)"},
        {"ru", L10n::achRuleHighlights, "Выделенные отрывки."},
        {"ru", L10n::readingStatusMarinating, "Коплю"},
    };
    for (const auto &c : exact)
        EXPECT_EQ(catalogue(c.language)->text(c.key), QString::fromUtf8(c.text)) << c.language << " " << c.text;

    const struct { const char *language; L10nKey<> key; const char *start; const char *end; } around[] = {
        {"ru", L10n::ttsCastIntro, "", " Изменения вступят в силу со следующей реплики."},
        {"ru", L10n::ttsCastEveryoneNote, "", " Изменения вступят в силу со следующей реплики."},
        {"ru", L10n::libraryServerAddressExamples, "напр. ", "/opds"},
        {"ko", L10n::libraryServerAddressExamples, "예: ", "/opds"},
        {"pt", L10n::libraryServerAddressExamples, "ex.: ", "/opds"},
        {"ko", L10n::onboardingReviewQuote1, "", " 최고."},
        {"pt", L10n::onboardingReviewQuote1, "", " Nível máximo."},
        {"ru", L10n::onboardingReviewQuote1, "", " Вершина."},
    };
    for (const auto &c : around) {
        const QString text = catalogue(c.language)->text(c.key);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start)) && text.endsWith(QString::fromUtf8(c.end)))
            << c.language << " " << text.toStdString();
    }
}

// The account screen of this build offers no Apple sign-in, so the help answer about accounts names only the
// e-mail ways (password, or the code and link sent to the inbox), and still ends by sending the reader there.
TEST(Catalogue, AccountHelpNamesOnlyTheSignInWaysOffered)
{
    for (const char *language : {"de", "en", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"}) {
        const QString answer = catalogue(language)->text(L10n::settingsFaqAccountAnswer);
        EXPECT_FALSE(answer.contains(QStringLiteral("Apple"))) << language;
        EXPECT_FALSE(answer.contains(QStringLiteral(",,")) || answer.contains(QStringLiteral(", ,"))) << language;
    }
    EXPECT_TRUE(catalogue("en")->text(L10n::settingsFaqAccountAnswer)
                    .endsWith(QStringLiteral("Go to Settings > Account to sign in with an email and password, or with "
                                             "a magic link sent to your inbox.")));
}

TEST(PortugueseCatalogue, NumbersLabelsAndKeptTexts)
{
    // Brazilian separators for every region: "." groups, 999 has none
    for (const char *name : {"pt", "pt_BR", "pt_PT"}) {
        const auto pt = lookupAppLocalizations(L10nLocale::fromString(name));
        EXPECT_EQ(pt->text(L10n::epubExportDownloadedOf, 1234567, 999),
                  QStringLiteral("1.234.567 de 999 capítulos baixados")) << name;
    }
    const auto pt = catalogue("pt");
    EXPECT_EQ(pt->text(L10n::epubExportDownloadedOf, 999, 1000), QStringLiteral("999 de 1.000 capítulos baixados"));
    EXPECT_EQ(pt->text(L10n::readerChapterHeaderWithTitle, 7, QStringLiteral("Névoa")),
              QStringLiteral("CAP 7  ·  Névoa"));
    EXPECT_EQ(pt->text(L10n::readerChapterLabelShort, 7), QStringLiteral("CAP.7"));
    EXPECT_EQ(pt->text(L10n::readerFilterChapter, 7), QStringLiteral("Cap 7"));
    // the sheet that customises a novel keeps its European wording
    EXPECT_EQ(pt->text(L10n::novelCustomizeAuthorHint), QStringLiteral("Introduz um autor personalizado"));
    EXPECT_EQ(pt->text(L10n::novelCustomizeResetCover), QStringLiteral("Restaurar capa original"));
    // frames, sets and the wardrobe keep their English texts, plurals chosen by the Portuguese rules
    EXPECT_EQ(pt->text(L10n::wardrobeTitle), QStringLiteral("Wardrobe"));
    EXPECT_EQ(pt->text(L10n::wardrobeLeavesIn, 0), QStringLiteral("Last day"));
    EXPECT_EQ(pt->text(L10n::wardrobeLeavesIn, 1), QStringLiteral("1 day left"));
    EXPECT_EQ(pt->text(L10n::wardrobeLeavesIn, 21), QStringLiteral("21 days left"));
}

// Russian chooses one, few or many by the last two digits; exact 0 takes a zero form first, and a text without a
// many form falls to its other form, never to another category's form.
TEST(RussianCatalogue, PluralFormsFollowTheLastDigits)
{
    const auto ru = catalogue("ru");
    EXPECT_EQ(ru->text(L10n::readerTermRulesCount, 0), QStringLiteral("Пока нет"));
    const struct
    {
        std::initializer_list<qint64> counts;
        QString word;
    } rules[] = {
        {{1, 21, 101}, QStringLiteral(" замена")},
        {{2, 3, 4, 22, 24, 1234}, QStringLiteral(" замены")},
        {{5, 11, 12, 14, 20, 25, 100, 111}, QStringLiteral(" замен")},
    };
    for (const auto &rule : rules)
        for (qint64 count : rule.counts)
            EXPECT_EQ(ru->text(L10n::readerTermRulesCount, count), QString::number(count) + rule.word) << count;
    for (qint64 count : {0, 5, 11, 25})
        EXPECT_EQ(ru->text(L10n::libraryCardDownloadedCount, count),
                  QStringLiteral("Скачано %1 глав").arg(count)) << count;
    // 0 without a zero form is in the many category
    EXPECT_EQ(ru->text(L10n::readerHighlightCount, 0), QStringLiteral("0 выделений"));
    // two plural parts choose their forms independently
    EXPECT_EQ(ru->text(L10n::downloadsSpendConfirm, 21, 3),
              QStringLiteral("Потратить 21 монету на скачивание 3 глав?"));
}

// A one form worded for exactly 1 ("someone answered") must not reach 21 or 31, which are in the same category:
// those counts read like any other count, while a one form that states no count and is meant for them keeps them.
TEST(RussianCatalogue, ExactlyOneFormServesOnlyOne)
{
    const auto ru = catalogue("ru");
    const struct
    {
        qint64 count;
        const char *text;
    } cases[] = {{1, "Кто-то откликнулся на вашу лампу"},
                 {21, "21 отклик на вашу лампу"},
                 {31, "31 отклик на вашу лампу"},
                 {101, "101 отклик на вашу лампу"},
                 {3, "3 отклика на вашу лампу"},
                 {11, "11 откликов на вашу лампу"},
                 {0, "0 откликов на вашу лампу"}};
    for (const auto &c : cases)
        EXPECT_EQ(ru->text(L10n::circlesReactNotifyTitle, c.count), QString::fromUtf8(c.text)) << c.count;
    // The same holds for every one form worded for a single thing: the count 1 reads it, 21 and 31 name their count.
    const struct
    {
        const char *name;
        L10nKey<qint64> key;
        qint64 count;
        const char *text;
    } single[] = {{"achIntroTitle", L10n::achIntroTitle, 1, "Одно у вас уже есть."},
                  {"achIntroTitle", L10n::achIntroTitle, 21, "У вас их уже 21."},
                  {"achIntroTitle", L10n::achIntroTitle, 31, "У вас их уже 31."},
                  {"coinsCheckInStreak", L10n::coinsCheckInStreak, 1, "Серия началась"},
                  {"coinsCheckInStreak", L10n::coinsCheckInStreak, 31, "31 день подряд"},
                  {"coinsCheckInStreak", L10n::coinsCheckInStreak, 101, "101 день подряд"},
                  {"coinsCheckInStreak", L10n::coinsCheckInStreak, 3, "3 дня подряд"},
                  {"lampsGlowsFor", L10n::lampsGlowsFor, 1, "Она будет гореть ещё час."},
                  {"lampsGlowsFor", L10n::lampsGlowsFor, 21, "Она будет гореть ещё 21 час."},
                  {"lampsGlowsFor", L10n::lampsGlowsFor, 24, "Она будет гореть ещё 24 часа."},
                  {"notifCommentReplyTitle", L10n::notifCommentReplyTitle, 1, "Новый ответ на ваш комментарий"},
                  {"notifCommentReplyTitle", L10n::notifCommentReplyTitle, 21, "Новые ответы на ваш комментарий"},
                  {"readerLocalFontAdded", L10n::readerLocalFontAdded, 1, "Шрифт добавлен"},
                  {"readerLocalFontAdded", L10n::readerLocalFontAdded, 21, "Добавлен 21 шрифт"},
                  {"readerLocalFontAdded", L10n::readerLocalFontAdded, 25, "Добавлено 25 шрифтов"}};
    for (const auto &c : single)
        EXPECT_EQ(ru->text(c.key, c.count), QString::fromUtf8(c.text)) << c.name << " " << c.count;
    // The first lamp of the day is the count 1 alone; 21 lamps are one of many.
    EXPECT_EQ(ru->text(L10n::lampsLitInCountry, 1, QStringLiteral("1"), QStringLiteral("Россия")),
              QStringLiteral("Первая лампа сегодня: Россия"));
    EXPECT_EQ(ru->text(L10n::lampsLitInCountry, 21, QStringLiteral("21"), QStringLiteral("Россия")),
              QStringLiteral("Одна из 21 лампы: Россия"));
    EXPECT_EQ(ru->text(L10n::lampsShareLine, 21, QStringLiteral("21")),
              QStringLiteral("Моя читательская лампа — одна из 21 зажжённой сегодня."));
    EXPECT_EQ(ru->text(L10n::lampsShareLine, 1, QStringLiteral("1")),
              QStringLiteral("Моя читательская лампа сегодня зажглась первой."));
    // Replacing every rule says how many go, for each count but exactly one (Portuguese puts 0 with 1).
    EXPECT_EQ(ru->text(L10n::rulePackReplaceConfirmBody, 1),
              QStringLiteral("Ваше правило будет удалено и заменено этим пакетом."));
    EXPECT_EQ(ru->text(L10n::rulePackReplaceConfirmBody, 21),
              QStringLiteral("Ваши правила (21) будут удалены и заменены этим пакетом."));
    const auto pt = catalogue("pt");
    EXPECT_EQ(pt->text(L10n::rulePackReplaceConfirmBody, 1),
              QStringLiteral("Sua regra existente é apagada e substituída por este pacote."));
    EXPECT_EQ(pt->text(L10n::rulePackReplaceConfirmBody, 0),
              QStringLiteral("Suas 0 regras existentes são apagadas e substituídas por este pacote."));
}

// The examples in the AI and glossary fields open with the language's own "for example" and give a server
// placeholder in the language, never the English sample.
TEST(Catalogue, ExampleHintsSpeakTheirLanguage)
{
    const struct
    {
        const char *language;
        L10nKey<> key;
        const char *text;
    } cases[] = {{"ko", L10n::aiBaseUrlHint, "https://내-서버/v1"},
                 {"pt", L10n::aiBaseUrlHint, "https://seu-servidor/v1"},
                 {"ru", L10n::aiBaseUrlHint, "https://ваш-сервер/v1"},
                 {"ru", L10n::glossaryTargetHint, "напр. Зир Одуд"}};
    for (const auto &c : cases)
        EXPECT_EQ(catalogue(c.language)->text(c.key), QString::fromUtf8(c.text)) << c.language;
    const struct { const char *language; const char *opening; } openings[] = {{"ko", "예: "}, {"pt", "ex. "}, {"ru", "напр. "}};
    for (const auto &o : openings)
        EXPECT_TRUE(catalogue(o.language)->text(L10n::aiInstructionsHint).startsWith(QString::fromUtf8(o.opening)))
            << o.language << ": " << catalogue(o.language)->text(L10n::aiInstructionsHint).toStdString();
}

// A count right before "монет", "глав" or "книг" takes the noun's form for that count: 1 and 21 one, 2 and 22
// few, 5 many.
TEST(RussianCatalogue, CoinChapterAndBookCountsTakeTheirForms)
{
    const auto ru = catalogue("ru");
    const struct
    {
        qint64 count;
        const char *earned;
        const char *watch;
        const char *ahead;
        const char *keep;
        const char *queued;
    } cases[] = {
        {1, "+1 монета получена!", "заработать 1 монету", "1 глава заранее", "Оставить 1 последнюю главу",
         "1 книга импортируется в фоне."},
        {2, "+2 монеты получены!", "заработать 2 монеты", "2 главы заранее", "Оставить 2 последние главы",
         "2 книги импортируются в фоне."},
        {5, "+5 монет получено!", "заработать 5 монет", "5 глав заранее", "Оставить 5 последних глав",
         "5 книг импортируются в фоне."},
        {21, "+21 монета получена!", "заработать 21 монету", "21 глава заранее", "Оставить 21 последнюю главу",
         "21 книга импортируется в фоне."},
        {22, "+22 монеты получены!", "заработать 22 монеты", "22 главы заранее", "Оставить 22 последние главы",
         "22 книги импортируются в фоне."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ru->text(L10n::coinsEarned, c.count), QString::fromUtf8(c.earned)) << c.count;
        EXPECT_EQ(ru->text(L10n::coinsWatchAdCta, c.count), QStringLiteral("Посмотреть рекламу · ") + QString::fromUtf8(c.watch))
            << c.count;
        EXPECT_EQ(ru->text(L10n::autoDownloadAheadValue, c.count), QString::fromUtf8(c.ahead)) << c.count;
        EXPECT_EQ(ru->text(L10n::autoDownloadKeepValue, c.count), QString::fromUtf8(c.keep)) << c.count;
        EXPECT_EQ(ru->text(L10n::discoverEpubsQueued, c.count), QString::fromUtf8(c.queued)) << c.count;
    }
    // after "не хватает" and "из" the noun is genitive: singular for 1 and 21, plural otherwise
    EXPECT_EQ(ru->text(L10n::readerAdEarnCoins, 21), QStringLiteral("Не хватает 21 монеты на час без рекламы — заработайте"));
    EXPECT_EQ(ru->text(L10n::readerAdEarnCoins, 22), QStringLiteral("Не хватает 22 монет на час без рекламы — заработайте"));
    EXPECT_EQ(ru->text(L10n::epubExportDownloadedOf, 1, 21), QStringLiteral("Загружено 1 из 21 главы"));
}

TEST(RussianCatalogue, NumbersQuotesAndArgumentOrder)
{
    const auto ru = catalogue("ru");
    // grouped by no-break spaces; 999 has no separator
    EXPECT_EQ(ru->text(L10n::epubExportDownloadedOf, 1234567, 999),
              QStringLiteral("Загружено 1\u00a0234\u00a0567 из 999 глав"));
    EXPECT_EQ(ru->text(L10n::readerChapterHeaderWithTitle, 7, QStringLiteral("Туман")),
              QStringLiteral("ГЛ 7  ·  Туман"));
    EXPECT_EQ(ru->text(L10n::readerLinkBack, QVariant(QStringLiteral("Пролог"))), QStringLiteral("Назад к «Пролог»"));
    EXPECT_EQ(ru->text(L10n::readerAdSkipGranted, 30), QStringLiteral("30 мин без полноэкранной рекламы. Баннеры и реклама в тексте останутся."));
    // the English plural ending is not used
    EXPECT_EQ(ru->text(L10n::coinsInsufficientMessage, 3, QStringLiteral("s")),
              QStringLiteral("Чтобы начать эту загрузку, не хватает ещё 3 монет."));
}

// Chinese has one plural category: a zero form serves exactly 0 and a one form exactly 1, and every other count,
// negative ones too, takes the other form.
TEST(ChineseCatalogue, PluralFormsServeOnlyExactZeroAndOne)
{
    const auto zh = catalogue("zh");
    for (qint64 count : {0, 1, 2, 3, 5, 11, 21, 22, 25, 101, 1234, -1}) {
        const QString n = QString::number(count);
        EXPECT_EQ(zh->text(L10n::bookmarkTransferAction, count),
                  count == 0 ? QStringLiteral("未选择") : QStringLiteral("复制 %1 个书签").arg(n)) << count;
        EXPECT_EQ(zh->text(L10n::readerTermRulesCount, count),
                  count == 0 ? QStringLiteral("暂无") : QStringLiteral("%1 条替换").arg(n)) << count;
        EXPECT_EQ(zh->text(L10n::autoDownloadKeepValue, count), QStringLiteral("保留最近 %1 章").arg(n)) << count;
    }
    // two counts choose their forms independently
    EXPECT_EQ(zh->text(L10n::downloadsSpendConfirm, 1, 21), QStringLiteral("花费 1 枚金币下载 21 章？"));
    // exactly 1 day is written as a word, with no blank before it
    EXPECT_EQ(zh->text(L10n::settingsStatsLedeMore, "2 小时", 1), QStringLiteral("比之前一天多了 2 小时。"));
    EXPECT_EQ(zh->text(L10n::settingsStatsLedeMore, "2 小时", 7), QStringLiteral("比之前 7 天多了 2 小时。"));
    // the count needs no English plural ending
    EXPECT_EQ(zh->text(L10n::coinsInsufficientMessage, 3, "s"), zh->text(L10n::coinsInsufficientMessage, 3, ""));
}

TEST(ChineseCatalogue, NumbersSpacingAndArgumentOrder)
{
    const auto zh = catalogue("zh");
    // only this text groups its numbers
    EXPECT_EQ(zh->text(L10n::epubExportDownloadedOf, 1234, 12345), QStringLiteral("已下载 1,234/12,345 章"));
    EXPECT_EQ(zh->text(L10n::epubExportDownloadedOf, 5, 40), QStringLiteral("已下载 5/40 章"));
    EXPECT_EQ(zh->text(L10n::readerErrorChapterFailedToLoad, 1200), QStringLiteral("第 1200 章加载失败"));
    EXPECT_EQ(zh->text(L10n::libraryChapterNumber, 7), QStringLiteral("第 7 章"));
    // two blanks on each side of the header's middle dot; the title is placed unchanged
    EXPECT_EQ(zh->text(L10n::readerChapterHeaderWithTitle, 3, QStringLiteral(" 序 ")), QStringLiteral("第 3 章  ·   序 "));
    EXPECT_EQ(zh->text(L10n::readerAutoScrollSpeedWithWpm, 40, 250), QStringLiteral("40 px/秒 · 约250词/分钟"));
    EXPECT_EQ(zh->text(L10n::readerAdSpendCoins, 20, QStringLiteral("1 小时")), QStringLiteral("使用 20 金币 —— 1 小时无广告"));
    EXPECT_EQ(zh->text(L10n::readerLinkToPlace, QStringLiteral("楔子")), QStringLiteral("指向楔子的链接"));
    EXPECT_EQ(zh->text(L10n::readerReportChapterPrefill, 4, QStringLiteral("超时")),
              QStringLiteral("第 4 章加载失败。\n错误：超时"));
    // one value placed twice
    EXPECT_EQ(zh->text(L10n::bookmarkTransferIntro, QStringLiteral("甲站")).count(QStringLiteral("甲站")), 2);
    // frame, set and wardrobe names stay as the English catalogue writes them
    EXPECT_EQ(zh->text(L10n::wardrobeTitle), QStringLiteral("Wardrobe"));
}

// Thai has one plural category: the zero and one forms serve exactly 0 and 1, and every other count, negative
// ones included, takes the other form. Integers are plain digits unless the text groups them.
TEST(ThaiCatalogue, PluralFormsNumbersAndArgumentOrder)
{
    const auto th = catalogue("th");
    const struct
    {
        qint64 count;
        const char *books;
        const char *streak;
        const char *lede;
    } cases[] = {
        {0, "นิยายแฟนตาซี, ไม่มีหนังสือ", "×2 ในอีก 0 วัน", "มากกว่าช่วง 0 วันก่อนหน้า 2 ชม."},
        {1, "นิยายแฟนตาซี, หนังสือ 1 เล่ม", "×2 ในอีก 1 วัน", "มากกว่าวันก่อนหน้า 2 ชม."},
        {2, "นิยายแฟนตาซี, หนังสือ 2 เล่ม", "×2 ในอีก 2 วัน", "มากกว่าช่วง 2 วันก่อนหน้า 2 ชม."},
        {21, "นิยายแฟนตาซี, หนังสือ 21 เล่ม", "×2 ในอีก 21 วัน", "มากกว่าช่วง 21 วันก่อนหน้า 2 ชม."},
        {1234, "นิยายแฟนตาซี, หนังสือ 1234 เล่ม", "×2 ในอีก 1234 วัน", "มากกว่าช่วง 1234 วันก่อนหน้า 2 ชม."},
        {-3, "นิยายแฟนตาซี, หนังสือ -3 เล่ม", "×2 ในอีก -3 วัน", "มากกว่าช่วง -3 วันก่อนหน้า 2 ชม."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(th->text(L10n::libraryCategoryA11yBooks, QStringLiteral("นิยายแฟนตาซี"), c.count),
                  QString::fromUtf8(c.books)) << c.count;
        EXPECT_EQ(th->text(L10n::progressStreakNext, QStringLiteral("2"), c.count), QString::fromUtf8(c.streak)) << c.count;
        EXPECT_EQ(th->text(L10n::settingsStatsLedeMore, QStringLiteral("2 ชม."), c.count), QString::fromUtf8(c.lede))
            << c.count;
    }
    // two plural parts choose their forms independently
    EXPECT_EQ(th->text(L10n::bookmarkTransferAction, 0), QStringLiteral("ยังไม่ได้เลือก"));
    EXPECT_EQ(th->text(L10n::downloadsSpendConfirm, 1, 12), QStringLiteral("ใช้ 1 เหรียญ เพื่อดาวน์โหลด 12 ตอน ไหม?"));

    // only the grouped number gets separators; every other integer stays plain
    EXPECT_EQ(th->text(L10n::epubExportDownloadedOf, 1234, 56789), QStringLiteral("ดาวน์โหลดแล้ว 1,234 จาก 56,789 ตอน"));
    EXPECT_EQ(th->text(L10n::readerMinutesLeft, 12345), QStringLiteral("เหลือ 12345 นาที"));
    EXPECT_EQ(th->text(L10n::libraryChapterNumber, 7), QStringLiteral("ตอนที่ 7"));
    // two blanks on each side of the middle dot; a text value keeps its own blanks
    EXPECT_EQ(th->text(L10n::readerChapterHeaderWithTitle, 3, QStringLiteral(" บทนำ ")),
              QStringLiteral("ตอน 3  ·   บทนำ "));
    // one value placed twice
    const QString intro = th->text(L10n::bookmarkTransferIntro, QStringLiteral("RoyalRoad"));
    EXPECT_EQ(intro.count(QStringLiteral("RoyalRoad")), 2) << intro.toStdString();
    // the count needs no English plural ending
    EXPECT_EQ(th->text(L10n::coinsInsufficientMessage, 3, QStringLiteral("s")),
              QStringLiteral("ต้องมีเหรียญอีก 3 เหรียญจึงจะเริ่มดาวน์โหลดได้"));
}

// Vietnamese has one plural category: a one form serves exactly 1 and a zero form exactly 0, every other count
// (negative ones too) takes the other form; only the grouped key separates thousands, with a dot.
TEST(VietnameseCatalogue, PluralFormsAndNumbers)
{
    const auto vi = catalogue("vi");
    for (qint64 count : {0, 2, 3, 5, 11, 21, 22, 25, 101, 1234, -1}) {
        EXPECT_EQ(vi->text(L10n::autoDownloadKeepValue, count),
                  QStringLiteral("Giữ lại %1 chương gần nhất").arg(count)) << count;
        EXPECT_EQ(vi->text(L10n::bookmarkTransferAction, count),
                  count == 0 ? QStringLiteral("Chưa chọn gì") : QStringLiteral("Chép %1 dấu trang").arg(count))
            << count;
    }
    EXPECT_EQ(vi->text(L10n::autoDownloadKeepValue, 1), QStringLiteral("Giữ lại 1 chương gần nhất"));
    EXPECT_EQ(vi->text(L10n::bookmarkTransferAction, 1), QStringLiteral("Chép 1 dấu trang"));
    // a zero form that is a sentence of its own, inside a longer text
    EXPECT_EQ(vi->text(L10n::settingsStatsBookPeriod, 0, QStringLiteral("2 giờ")), QStringLiteral("Chưa xong chương nào · 2 giờ"));
    EXPECT_EQ(vi->text(L10n::settingsStatsBookPeriod, 21, QStringLiteral("2 giờ")), QStringLiteral("21 chương · 2 giờ"));
    // two counts choose their forms independently
    EXPECT_EQ(vi->text(L10n::downloadsSpendConfirm, 1, 12), QStringLiteral("Dùng 1 xu để tải 12 chương?"));

    EXPECT_EQ(vi->text(L10n::epubExportDownloadedOf, 1234, 12345), QStringLiteral("Đã tải 1.234/12.345 chương"));
    EXPECT_EQ(vi->text(L10n::epubExportDownloadedOf, 5, 40), QStringLiteral("Đã tải 5/40 chương"));
    EXPECT_EQ(vi->text(L10n::readerErrorChapterFailedToLoad, 12345), QStringLiteral("Chương 12345 tải không thành công"));
    EXPECT_EQ(vi->text(L10n::libraryChapterNumber, 7), QStringLiteral("Chương 7"));
}

TEST(VietnameseCatalogue, ArgumentsLineBreaksAndQuotes)
{
    const auto vi = catalogue("vi");
    EXPECT_EQ(vi->text(L10n::readerAutoScrollSpeedWithWpm, 40, 250), QStringLiteral("40 px/s · ≈250 từ/phút"));
    EXPECT_EQ(vi->text(L10n::readerReportChapterPrefill, 3, QStringLiteral("timeout")),
              QStringLiteral("Chương 3 tải không thành công.\nLỗi: timeout"));
    EXPECT_EQ(vi->text(L10n::readerChapterHeaderWithTitle, 3, QStringLiteral("MỞ ĐẦU")), QStringLiteral("CH. 3  ·  MỞ ĐẦU"));
    // a text value keeps its blanks; a quoted value sits between ASCII double quotes
    EXPECT_EQ(vi->text(L10n::readerLinkBack, QVariant(QStringLiteral(" Mở đầu "))), QStringLiteral("Quay lại  Mở đầu "));
    EXPECT_EQ(vi->text(L10n::readerDictNoDefinition, QStringLiteral("mây")),
              QStringLiteral("Không tìm thấy định nghĩa cho \"mây\"."));
    // the count needs no English plural ending
    EXPECT_EQ(vi->text(L10n::coinsInsufficientMessage, 3, QStringLiteral("s")),
              QStringLiteral("Bạn cần thêm 3 xu nữa để bắt đầu tải."));
}

TEST(CatalogueOutputs, JapaneseSignInWordFollowsItsArea)
{
    // Japanese says ログイン in the confirmations after signing in and in the prompts of circles, coins,
    // cross-device statistics and library servers; サインイン belongs to the account screens.
    const auto ja = catalogue("ja");
    for (const auto &[name, text] : std::initializer_list<std::pair<const char *, QString>>{
             {"authSyncSignedIn", ja->text(L10n::authSyncSignedIn)},
             {"authSyncDonePartly", ja->text(L10n::authSyncDonePartly)},
             {"circlesSignIn", ja->text(L10n::circlesSignIn)},
             {"circlesSignInButton", ja->text(L10n::circlesSignInButton)},
             {"coinsGuestSignIn", ja->text(L10n::coinsGuestSignIn)},
             {"coinsGuestWarning", ja->text(L10n::coinsGuestWarning)},
             {"crossDeviceFooterSignIn", ja->text(L10n::crossDeviceFooterSignIn)},
             {"libraryServerSignInAgain", ja->text(L10n::libraryServerSignInAgain)},
         }) {
        EXPECT_TRUE(text.contains(QStringLiteral("ログイン"))) << name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("サインイン"))) << name << ": " << text.toStdString();
    }
    EXPECT_EQ(ja->text(L10n::settingsAccountSignIn), QStringLiteral("サインイン"));
}

TEST(CatalogueOutputs, BookmarkFrameUsesTheBookmarkWord)
{
    // Japanese keeps しおり for moving marks between sources, the app icon and one statistics remark; the profile
    // frame names the bookmark as the rest of the app does. Indonesian says penanda outside the reader.
    EXPECT_EQ(catalogue("ja")->text(L10n::cosFrameBookmark), QStringLiteral("ブックマークのリボン"));
    EXPECT_EQ(catalogue("ja")->text(L10n::appIconBookmark), QStringLiteral("しおり"));
    EXPECT_EQ(catalogue("id")->text(L10n::cosFrameBookmark), QStringLiteral("Pita penanda"));
}
