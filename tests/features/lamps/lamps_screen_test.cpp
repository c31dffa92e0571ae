// The lamps screen on a loopback lamps service: the vessel's captions for today's reading, the hold (a move of
// 49 px lets go, 48 does not; a release before the end rewinds), a lighting refused with 429 that leaves the
// vessel unlit, and one that lands; pictures at three widths in light, dark and e-ink go to
// $VELMORA_LAMPS_SHOTS (else "lamps_shots" beside the program).

#include "l10n/localizations.h"
#include "app/qml_modules.h"
#include "core/network/dio_client.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "features/auth/domain/account_state.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/downloads/data/download_seams.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/glyphs/lamps_night.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/lamps/screens/lamps_screen_model.h"
#include "shared/components/app_notices.h"
#include "shared/components/ui_switches.h"
#include "support/await_task.h"
#include "support/catalogue_case.h"
#include "support/fake_circle_service.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The height the button's face is drawn at: the control style keeps insets above and below its background
// unless the button gives them up, which would draw a 50-high button 38 high.
double drawnHeight(const QObject *button)
{
    const auto *face = button ? button->property("background").value<QQuickItem *>() : nullptr;
    return face ? face->height() : -1;
}

// The logical-pixel size a text is set at: a whole size as pixels, a size between two (14.5) in points.
double textPx(const QObject *text)
{
    const QFont font = text ? text->property("font").value<QFont>() : QFont();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
}
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LampScreens
ApplicationWindow {
    color: AppColors.background
    LampsScreen { objectName: "screen"; anchors.fill: parent; args: ({ circles: false }) }
}
)";

const QByteArray kCards = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LampScreens
ApplicationWindow {
    color: AppColors.background
    Column {
        width: parent.width
        y: 16
        spacing: 12
        LampHeaderButton { objectName: "headerButton"; x: 20 }
        LampsEntryCard { objectName: "entryCard"; width: parent.width }
    }
}
)";

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// A file delivery whose user picks `answer` (none: cancels the save dialog).
class ChosenPlace : public ExportPlatform
{
public:
    std::optional<QString> answer;
    QStringList names;
    QCoro::Task<std::optional<QString>> deliverExportedFile(QString, QString, QString name) override
    {
        names.append(name);
        co_return answer;
    }
};

class LampsScreenTest : public ::testing::Test
{
protected:
    LampsScreenTest()
    {
        // The program's control style, which draws a button's text in capitals unless the button sets its case.
        if (QQuickStyle::name() != QLatin1String("Material"))
            QQuickStyle::setStyle(QStringLiteral("Material"));
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        DioClient::instance().init();
        DioClient::instance().setBaseUrl(server.origin());
        server.route("GET", "/lamps", [this](const FakeHttpRequest &) {
            if (unreachable)
                return FakeHttpReply::json(QJsonObject{{"detail", "unavailable"}}, 400);
            return FakeHttpReply::json(lit ? json(R"({"total": 1234, "countries": {"DE": 140, "VN": 61, "US": 500},
                "nightstand": [{"title": "The Quiet Shore", "readers": 3}],
                "mine": {"country": "DE", "lit_at": "2026-03-01T21:04:00Z", "country_lamps": 140}})")
                                         : json(R"({"total": 1233, "countries": {"DE": 139, "VN": 61, "US": 500},
                "nightstand": [{"title": "The Quiet Shore", "readers": 3}]})"));
        });
        server.route("POST", "/lamps", [this](const FakeHttpRequest &r) {
            ++posts;
            lastBody = r.json().toObject();
            if (refuse)
                return FakeHttpReply::json(QJsonObject(), 429);
            lit = true;
            return FakeHttpReply::json(json(R"({"total": 1234, "countries": {"DE": 140, "VN": 61, "US": 500},
                "mine": {"country": "DE", "lit_at": "2026-03-01T21:04:00Z", "country_lamps": 140}})"));
        });
    }
    ~LampsScreenTest() override { UiSwitches::instance().setAnimationsDisabled(false); }

    QString caption(QQuickItem *root) { return findNamed(root, "captionText")->property("text").toString(); }
    void press(QQuickWindow *window, QQuickItem *vessel, QPointF at)
    {
        QTest::mousePress(window, Qt::LeftButton, {}, vessel->mapToScene(at).toPoint());
    }
    void move(QQuickWindow *window, QQuickItem *vessel, QPointF at)
    {
        QTest::mouseMove(window, vessel->mapToScene(at).toPoint());
    }
    void release(QQuickWindow *window, QQuickItem *vessel, QPointF at)
    {
        QTest::mouseRelease(window, Qt::LeftButton, {}, vessel->mapToScene(at).toPoint());
    }

    TempDataDir data;
    ScopedAppScope scope;
    FakeHttpServer server;
    QString dir = shotDirectory("VELMORA_LAMPS_SHOTS", "lamps_shots");
    bool lit = false;
    bool refuse = true;
    bool unreachable = false;
    int posts = 0;
    QJsonObject lastBody;
};
} // namespace

TEST_F(LampsScreenTest, CaptionsHoldLimitAndLighting)
{
    InlineWindow s = InlineWindow::show(kWindow, 800, 900);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    QObject *screen = findNamed(root, "screen");
    ASSERT_TRUE(screen);
    auto *model = screen->findChild<LampsScreenModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return model->hasSnapshot(); }));
    EXPECT_EQ(model->readersText(), QStringLiteral("1,233 readers"));

    // Not enough read yet: the minutes still to go, rounded up, at least one.
    model->setMinReadSeconds(600);
    model->setToday(LampsToday{90, {}});
    EXPECT_EQ(caption(root), QStringLiteral("Read 9 more minutes today to light your lamp."));
    model->setToday(LampsToday{599, {}});
    EXPECT_EQ(caption(root), QStringLiteral("Read 1 more minute today to light your lamp."));
    EXPECT_EQ(lampsMinutesLeft(0, 0), 1);
    EXPECT_EQ(lampsMinutesRead(119), 1);

    // The library's tonight card: hidden below the minimum, shown at it, gone for the day once swiped away.
    EXPECT_FALSE(model->tonightCard());
    model->setToday(LampsToday{600, {}});
    EXPECT_TRUE(model->tonightCard());
    EXPECT_EQ(model->tonightRead(), QStringLiteral("You read 10 min"));
    {
        // Its "Light" button's face is drawn the whole 44 high.
        InlineWindow tonight = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.LampScreens
ApplicationWindow { TonightLampCard { width: 400 } }
)", 420, 120);
        ASSERT_TRUE(tonight.window);
        QObject *light = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (light = findNamed(tonight.window->contentItem(), "tonightLight")); }));
        EXPECT_EQ(drawnHeight(light), 44);
    }
    {
        // A language chosen while the page stays in the stack re-reads its words.
        QSignalSpy changed(model, &LampsScreenModel::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(changed.count(), 2);
    }
    {
        LampsScreenModel other;
        other.setMinReadSeconds(600);
        other.setToday(LampsToday{30, {}});
        EXPECT_FALSE(other.tonightCard());
        other.setMinReadSeconds(0);
        EXPECT_TRUE(other.tonightCard());
        EXPECT_EQ(other.tonightRead(), QString());
        other.dismissTonightCard();
        EXPECT_FALSE(other.tonightCard());
        EXPECT_FALSE(model->tonightCard());
    }

    model->setToday(LampsToday{700, {}});
    EXPECT_EQ(caption(root), QStringLiteral("Hold to light your lamp"));
    // Before lighting a change of the settings only goes into the preferences.
    model->setShare(false);
    model->pickCountry(QStringLiteral("DE"));
    QTest::qWait(100);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(findNamed(root, "captionAbove")->property("text").toString(), QStringLiteral("You read for 11 minutes today."));
    for (int w : {420, 800, 1400}) {
        s.window->resize(w, w == 1400 ? 900 : 860);
        saveThemeAndEinkShots(*s.window, dir, "lamps", "screen-before", w);
    }
    s.window->resize(800, 900);
    QTest::qWait(100);

    auto *vessel = qobject_cast<QQuickItem *>(findNamed(root, "lampVessel"));
    ASSERT_TRUE(vessel);
    const QPointF centre(90, 100);
    // 48 px away keeps the hold; 49 lets go, and the flame runs back to nothing.
    press(s.window, vessel, centre);
    EXPECT_EQ(screen->property("phase").toString(), QStringLiteral("holding"));
    move(s.window, vessel, centre + QPointF(48, 0));
    EXPECT_EQ(screen->property("phase").toString(), QStringLiteral("holding"));
    move(s.window, vessel, centre + QPointF(49, 0));
    ASSERT_TRUE(waitUntil([&] { return screen->property("phase").toString() == QStringLiteral("idle"); }));
    EXPECT_EQ(screen->property("holdValue").toDouble(), 0.0);
    release(s.window, vessel, centre + QPointF(49, 0));

    // A release at 90 % rewinds rather than lights.
    press(s.window, vessel, centre);
    ASSERT_TRUE(waitUntil([&] { return screen->property("holdValue").toDouble() >= 0.9; }));
    release(s.window, vessel, centre);
    EXPECT_EQ(screen->property("phase").toString(), QStringLiteral("holding"));
    ASSERT_TRUE(waitUntil([&] { return screen->property("phase").toString() == QStringLiteral("idle"); }));
    EXPECT_EQ(posts, 0);

    // A full hold lights; the service's limit shows its text and leaves the vessel unlit.
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    press(s.window, vessel, centre);
    ASSERT_TRUE(waitUntil([&] { return shown.count() > 0; }));
    release(s.window, vessel, centre);
    EXPECT_EQ(shown.first().at(1).toString(),
              QStringLiteral("Lots of lamps from this network today. Try again tomorrow."));
    EXPECT_EQ(screen->property("phase").toString(), QStringLiteral("idle"));
    EXPECT_EQ(screen->property("holdValue").toDouble(), 0.0);
    EXPECT_FALSE(model->mine());
    EXPECT_EQ(posts, 1);

    // Lit: the lamp lands, no book and no circles ask nothing, and the user's lamp card shows.
    // With motion on, the globe turns to the chosen country and the spark flies there before the lamp lands.
    refuse = false;
    UiSwitches::instance().setAnimationsDisabled(false);
    press(s.window, vessel, centre);
    if (waitUntil([&] { return screen->property("phase").toString() == QStringLiteral("flying")
                                     && screen->property("fly").toDouble() > 0.4; }))
        saveShot(*s.window, QStringLiteral("%1/lamps-screen-flight-800.png").arg(dir));
    ASSERT_TRUE(waitUntil([&] { return screen->property("phase").toString() == QStringLiteral("done"); }));
    release(s.window, vessel, centre);
    UiSwitches::instance().setAnimationsDisabled(true);
    EXPECT_TRUE(model->mine());
    EXPECT_EQ(caption(root), QStringLiteral("Your lamp is lit"));
    EXPECT_TRUE(findNamed(root, "myLampCard")->property("visible").toBool());
    QTest::qWait(200);

    // Lit: turning the title off sends an empty title.
    const int before = posts;
    model->setShare(false);
    ASSERT_TRUE(waitUntil([&] { return posts == before + 1 && !model->busy(); }));
    EXPECT_EQ(lastBody.value("title"), QJsonValue(QString()));
    EXPECT_FALSE(lastBody.contains("country_hint"));

    // A dismissed leave sheet with an earlier share choice yes still sends the book's title; a confirmed empty
    // answer with the choice no sends nothing.
    const int sent = posts;
    EXPECT_TRUE(model->applyLeave(false, QString(), QVariant(), QVariant(), QStringLiteral("The Quiet Shore"), true, {}));
    ASSERT_TRUE(waitUntil([&] { return posts == sent + 1; }));
    EXPECT_EQ(lastBody.value("title").toString(), QStringLiteral("The Quiet Shore"));
    EXPECT_FALSE(model->applyLeave(true, QStringLiteral("   "), false, QVariant(), QStringLiteral("The Quiet Shore"), true, {}));

    // The leave sheet returns the choices: the offered book kept (none), the switch, the trimmed line.
    screen->setProperty("leave", QVariantMap{{"offerLine", false}, {"book", QStringLiteral("The Quiet Shore")},
                                            {"share", true}, {"titles", QStringList{"The Quiet Shore", "Night Roads"}}});
    QVariant leaveResult = QStringLiteral("unset");
    QMetaObject::invokeMethod(screen, "openLeave", Q_ARG(QVariant, false));
    QQuickItem *done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = qobject_cast<QQuickItem *>(findNamed(root, "leaveDone"))); }));
    QTest::qWait(300);
    settleUntil([&] { return findNamed(root, "leaveChange")->property("visible").toBool(); });
    EXPECT_TRUE(findNamed(root, "leaveChange")->property("visible").toBool());
    saveThemeShots(*s.window, dir, "lamps", "leave-sheet", 800);
    EXPECT_TRUE(readsAsWritten(done)) << "Done, not in the control style's capitals";
    EXPECT_EQ(drawnHeight(done), 50) << "the Done face is drawn the full 50 high";
    QMetaObject::invokeMethod(done, "clicked");
    ASSERT_TRUE(waitUntil([&] { return screen->property("lastLeave").isValid()
                                             && !screen->property("lastLeave").isNull(); }));
    const QVariantMap result = screen->property("lastLeave").toMap();
    EXPECT_TRUE(result.value("show").toBool());
    EXPECT_EQ(result.value("line").toString(), QString());
    EXPECT_TRUE(result.value("book").isNull());

    // The sheets, pictured.
    QMetaObject::invokeMethod(screen, "openSettings");
    QTest::qWait(300);
    // A row's value in the sans face at 13.5 ("Automatic" under Country).
    QObject *countryValue = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (countryValue = findNamed(root, "lampRowValue")); }));
    EXPECT_NEAR(textPx(countryValue), 13.5, 0.01);
    saveThemeShots(*s.window, dir, "lamps", "settings", 800);
    QMetaObject::invokeMethod(screen, "closeSheet");
    QTest::qWait(300);
    QMetaObject::invokeMethod(screen, "openCountry", Q_ARG(QVariant, QVariant(QStringLiteral("VN"))));
    QTest::qWait(300);
    settleUntil([&] { return findNamed(root, "countryLine")->property("text").toString() == QStringLiteral("61 today · #3"); });
    EXPECT_EQ(findNamed(root, "countryLine")->property("text").toString(), QStringLiteral("61 today · #3"));
    saveThemeShots(*s.window, dir, "lamps", "country-sheet", 800);
    QMetaObject::invokeMethod(screen, "closeSheet");
    QTest::qWait(300);

    // The globe in full screen.
    auto *globeView = qobject_cast<QQuickItem *>(findNamed(root, "lampsGlobe"));
    ASSERT_TRUE(globeView);
    {
        // The globe names the countries in the program's language, not in the system's.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("ja"));
        QTest::qWait(50);
        EXPECT_EQ(globeView->property("language").toString(), QStringLiteral("ja"));
        CurrentLocalizations::instance().setChosenLanguage(was);
    }
    auto *globe = globeView->property("globe").value<LampGlobe *>();
    ASSERT_TRUE(globe);
    globe->openFullByClick();
    QTest::qWait(300);
    saveThemeShots(*s.window, dir, "lamps", "globe-full", 800);
    globe->closeFull();
    QTest::qWait(200);

    // The share card renders at 1080 by 1920 whatever the size of its preview.
    QMetaObject::invokeMethod(screen, "openShare");
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = qobject_cast<QQuickItem *>(findNamed(root, "shareCard"))); }));
    // Unlike the other lamp sheets, the share sheet sits on the page's background colour, not the raised surface.
    {
        QColor fill;
        for (QQuickItem *up = card; up && !fill.isValid(); up = up->parentItem())
            if (QObject *popup = up->parent(); popup && popup->property("fillColor").isValid())
                fill = popup->property("fillColor").value<QColor>();
        const LampsNight night;
        EXPECT_EQ(fill, night.background());
        EXPECT_NE(night.background(), night.surface());
    }
    QTest::qWait(300);
    settleUntil([&] { return findNamed(root, "shareLine")->property("text").toString() == QStringLiteral("I lit one of 1,234 reading lamps today."); });
    EXPECT_EQ(findNamed(root, "shareLine")->property("text").toString(),
              QStringLiteral("I lit one of 1,234 reading lamps today."));
    // Saving shows where the user put the file; pressed twice at once it saves once; a cancelled save dialog
    // keeps the earlier line.
    auto place = std::make_unique<ChosenPlace>();
    ChosenPlace *chosen = place.get();
    AppScope::instance().set<ExportPlatform>(std::move(place));
    chosen->answer = QStringLiteral("/home/reader/Pictures/lamp tonight.png");
    QObject *save = findNamed(root, "shareSave");
    QObject *savedLine = findNamed(root, "shareSaved");
    ASSERT_TRUE(save && savedLine);
    EXPECT_TRUE(readsAsWritten(save));
    EXPECT_GE(drawnHeight(save), 48) << "the Save face is drawn at least 48 high";
    // "Save" carries its download mark beside the word.
    QObject *saveIcon = findNamed(root, "shareSaveIcon");
    ASSERT_TRUE(saveIcon);
    EXPECT_EQ(saveIcon->property("name").toString(), QStringLiteral("download"));
    EXPECT_FALSE(savedLine->property("visible").toBool());
    QMetaObject::invokeMethod(save, "clicked");
    QMetaObject::invokeMethod(save, "clicked");
    ASSERT_TRUE(waitUntil([&] { return savedLine->property("visible").toBool() && save->property("enabled").toBool(); }));
    EXPECT_EQ(chosen->names, QStringList{QStringLiteral("velmora_reading_lamp.png")});
    EXPECT_EQ(savedLine->property("path").toString(), QStringLiteral("/home/reader/Pictures/lamp tonight.png"));
    saveThemeShots(*s.window, dir, "lamps", "share-saved", 800);
    chosen->answer.reset();
    QMetaObject::invokeMethod(save, "clicked");
    ASSERT_TRUE(waitUntil([&] { return chosen->names.size() == 2 && save->property("enabled").toBool(); }));
    EXPECT_EQ(savedLine->property("path").toString(), QStringLiteral("/home/reader/Pictures/lamp tonight.png"));
    auto rendered = awaitTask(LampsScreenModel::shareImage(card));
    ASSERT_TRUE(rendered.value);
    EXPECT_EQ(rendered.value->size(), QSize(1080, 1920));
    rendered.value->save(QStringLiteral("%1/lamps-share-card.png").arg(dir));
    QMetaObject::invokeMethod(screen, "closeSheet");
    QTest::qWait(300);

    for (int w : {420, 800, 1400}) {
        s.window->resize(w, w == 1400 ? 900 : 860);
        saveThemeShots(*s.window, dir, "lamps", "screen-lit", w);
        AppEinkModeNotifier::instance().setEnabled(true);
        QTest::qWait(200);
        saveShot(*s.window, QStringLiteral("%1/lamps-screen-lit-eink-%2.png").arg(dir).arg(w));
        AppEinkModeNotifier::instance().setEnabled(false);
    }

    // The entry cards once today's lamp is lit: the header button's lamp burns, the feed's card counts readers.
    InlineWindow cards = InlineWindow::show(kCards, 420, 200);
    ASSERT_TRUE(cards.window);
    QQuickItem *cardsRoot = cards.window->contentItem();
    ASSERT_TRUE(waitUntil([&] { return findNamed(cardsRoot, "lampsEntryReaders")->property("text").toString()
                                             == QStringLiteral("1,234 readers today"); }));
    EXPECT_TRUE(findNamed(cardsRoot, "headerButton")->property("visible").toBool());
    // The card's title at 14.5, its flame in the outlined face, on a glow that fades from the centre outwards.
    EXPECT_NEAR(textPx(findNamed(cardsRoot, "lampsEntryTitle")), 14.5, 0.01);
    QObject *flame = findNamed(cardsRoot, "lampsEntryFlame");
    ASSERT_TRUE(flame);
    EXPECT_TRUE(flame->property("drawnOutlined").toBool());
    QObject *glow = findNamed(cardsRoot, "lampsEntryGlow");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->property("centreX").toDouble(), 0.5) << "a radial wash, not a top-to-bottom gradient";
    saveThemeShots(*cards.window, dir, "lamps", "entry-cards", 420);
}

// Tonight's lamps that cannot be read offer Retry, as the catalogue writes it, and Retry reads them again.
TEST_F(LampsScreenTest, AFailedLoadOffersRetryWhichLoadsAgain)
{
    unreachable = true;
    // The process's store keeps the day an earlier test read; another reader's start forgets it.
    LampsStore::instance().setUserId(QStringLiteral("retrying-reader"));
    InlineWindow s = InlineWindow::show(kWindow, 800, 860);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    QObject *retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        retry = findNamed(root, "lampsRetry");
        return retry && findNamed(root, "lampsLoadError")->property("visible").toBool();
    }));
    EXPECT_TRUE(readsAsWritten(retry));
    EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Retry"));
    unreachable = false;
    QMetaObject::invokeMethod(retry, "clicked");
    ASSERT_TRUE(waitUntil([&] { return !findNamed(root, "lampsLoadError")->property("visible").toBool(); }));
    // Back to no reader, with the day read again before this test's service goes.
    QSignalSpy read(&LampsStore::instance(), &LampsStore::snapshotChanged);
    LampsStore::instance().setUserId(QString());
    ASSERT_TRUE(read.wait(kPatienceMs));
}

// A reader in a circle lights the lamp and leaves a line in the leave sheet: once the line has gone to the circle
// the day is answered, so the composer under the lamp card does not ask again; when the line could not be sent
// the composer offers it.
TEST_F(LampsScreenTest, TheComposerAsksForTheLineOnlyWhenTheSheetsLineWasNotSent)
{
    FakeCircleService circles(server);
    circles.addCircle("a", "Alpha");
    HttpClient circlesHttp(BaseOptions{server.origin()});
    scope.scope().set<Circles>(std::make_unique<Circles>(circlesHttp));
    AppAuthState reader;
    reader.loaded = true;
    reader.isGuest = false;
    reader.userId = QStringLiteral("me");
    AccountStateSource::instance().setState(reader);
    refuse = false;
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the line refused" : "the line sent");
        AppScope::instance().prefs().remove(QStringLiteral("lamps_line_day"));
        circles.fault = [refused](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
            if (refused && r.path == QLatin1String("/circles/lines"))
                return FakeHttpReply::json(QJsonObject{{"detail", "bad_word"}}, 400);
            return std::nullopt;
        };
        InlineWindow s = InlineWindow::show(kWindow, 800, 900);
        ASSERT_TRUE(s.window);
        QQuickItem *root = s.window->contentItem();
        QObject *screen = findNamed(root, "screen");
        auto *model = screen->findChild<LampsScreenModel *>();
        ASSERT_TRUE(waitUntil([&] { return model->hasSnapshot() && !model->mine(); }));
        model->setToday(LampsToday{0, {}});
        QMetaObject::invokeMethod(screen, "lightNow");
        ASSERT_TRUE(waitUntil([&] { return screen->property("phase").toString() == QStringLiteral("ask"); }))
            << screen->property("phase").toString().toStdString();
        QObject *field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = findNamed(root, "leaveLine")) && field->property("visible").toBool(); }));
        field->setProperty("text", QStringLiteral(" A quiet night "));
        QMetaObject::invokeMethod(findNamed(root, "leaveDone"), "clicked");
        ASSERT_TRUE(waitUntil([&] { return screen->property("phase").toString() == QStringLiteral("done"); }));
        QTest::qWait(300);
        EXPECT_EQ(lampLineDoneToday(AppScope::instance().prefs()), !refused);
        QObject *leave = findNamed(root, "lineLeave");
        const bool offered = leave && leave->property("visible").toBool();
        EXPECT_EQ(offered, refused);
        // The next round starts from a lamp not lit yet.
        lit = false;
        QSignalSpy refetched(&LampsStore::instance(), &LampsStore::snapshotChanged);
        LampsStore::instance().invalidate(lampsTodayKey());
        ASSERT_TRUE(waitUntil([&] { return refetched.count() > 0; }));
        QTest::qWait(100);
    }
    AccountStateSource::instance().setState(AppAuthState{});
}

// Declared with the flag, or handed it just after the page is made, as the page host hands a route's arguments.
TEST_F(LampsScreenTest, OpenedForCirclesItScrollsToTheCirclesSection)
{
    for (const bool handedLater : {false, true}) {
        SCOPED_TRACE(handedLater ? "arguments handed after creation" : "arguments declared");
        // What an earlier test's windows left to delete goes first: Qt's note on stopping their animation driver
        // is not about this screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        MessageCollector messages;
        QByteArray qml = kWindow;
        qml.replace("args: ({ circles: false })", handedLater ? "" : "args: ({ circles: true })");
        InlineWindow s = InlineWindow::show(qml, 420, 700);
        ASSERT_TRUE(s.window);
        if (handedLater)
            findNamed(s.window->contentItem(), "screen")->setProperty("args", QVariantMap{{"circles", true}});
        auto *list = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "lampsList"));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->property("contentY").toDouble(), 0.0);
        ASSERT_TRUE(waitUntil([&] { return list->property("contentY").toDouble() > 100; }));
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
    }
}

TEST_F(LampsScreenTest, WithCirclesSwitchedOffTheirSectionTakesNoSpace)
{
    RemoteConfigManager::instance().setLocalBoolOverride("circles_enabled", false);
    InlineWindow s = InlineWindow::show(kWindow, 420, 700);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    ASSERT_TRUE(waitUntil([&] { return findNamed(root, "circlesSection") != nullptr; }));
    EXPECT_FALSE(findNamed(root, "circlesSection")->property("visible").toBool());
    QObject *above = findNamed(root, "circlesGapAbove");
    QObject *below = findNamed(root, "circlesGapBelow");
    ASSERT_TRUE(above && below);
    EXPECT_EQ(above->property("height").toDouble(), 0.0);
    EXPECT_EQ(below->property("height").toDouble(), 0.0);
    RemoteConfigManager::instance().setLocalBoolOverride("circles_enabled", std::nullopt);
    InlineWindow on = InlineWindow::show(kWindow, 420, 700);
    ASSERT_TRUE(on.window);
    ASSERT_TRUE(waitUntil([&] { return findNamed(on.window->contentItem(), "circlesSection") != nullptr; }));
    EXPECT_EQ(findNamed(on.window->contentItem(), "circlesGapAbove")->property("height").toDouble(), 16.0);
}

TEST(LampsTextsTest, FlagsFoldingRanksAndTheCountrySearch)
{
    EXPECT_EQ(lampFlag("de"), lampFlag("DE"));
    EXPECT_EQ(lampFlag("DE"), QString::fromUtf8("\U0001F1E9\U0001F1EA"));
    EXPECT_TRUE(lampFlag("D").isEmpty());
    EXPECT_TRUE(lampFlag("DEU").isEmpty());

    EXPECT_EQ(lampFold(QString::fromUtf8("Hà Nội")), QStringLiteral("ha noi"));
    EXPECT_EQ(lampFold(QString::fromUtf8("Đà Nẵng")), QStringLiteral("da nang"));
    EXPECT_EQ(lampFold(QString::fromUtf8("Über")), QString::fromUtf8("über"));
    const QString hanoi = QString::fromUtf8("Hà Nội");
    EXPECT_TRUE(lampRegionMatches(hanoi, "Hanoi", "ha noi"));
    EXPECT_TRUE(lampRegionMatches(hanoi, "Hanoi", QString::fromUtf8("HÀ NỘI")));
    EXPECT_TRUE(lampRegionMatches(hanoi, "Hanoi", "hanoi"));
    // Typed with combining accents the query is not folded to the base letters.
    EXPECT_FALSE(lampRegionMatches(hanoi, "Hanoi", QString::fromUtf8("ha\u0300 no\u0302\u0323i")));
    EXPECT_TRUE(lampRegionMatches(hanoi, "Hanoi", "  "));

    const LampCounts counts{{"DE", 5}, {"VN", 12}, {"FR", 0}};
    EXPECT_EQ(lampCountryRank(counts, "VN"), 1);
    EXPECT_EQ(lampCountryRank(counts, "DE"), 2);
    EXPECT_EQ(lampCountryRank(counts, "FR"), std::nullopt);
    EXPECT_EQ(lampCountryRank(counts, "PL"), std::nullopt);

    LampAssets assets;
    const WorldDots &world = assets.worldDots();
    const auto vn = lampCountryEntries(world, "en", "vn");
    ASSERT_FALSE(vn.isEmpty());
    EXPECT_TRUE(std::any_of(vn.begin(), vn.end(), [](const auto &e) { return e.first == "VN"; }));
    const auto all = lampCountryEntries(world, "en", "");
    EXPECT_EQ(all.size(), world.countryCodes().size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.second.toLower() < b.second.toLower(); }));
    EXPECT_TRUE(lampCountryEntries(world, "en", "zzzz").isEmpty());
}

// A screen opened just before midnight whose leave sheet is answered after it marks the day of the answer: the
// line composer, made after the sheet, reads that day and does not ask again.
TEST_F(LampsScreenTest, TheLineIsAnsweredForTheDayItWasAnswered)
{
    auto owned = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 9), QTime(23, 59), Qt::LocalTime).toUTC());
    FakeClock &clock = *owned;
    scope.scope().set<Clock>(std::move(owned));
    LampsScreenModel model;
    clock.advance(std::chrono::minutes(2));
    model.applyLeave(true, QString(), QVariant(), QVariant(), QVariant(), QVariant(), {});
    EXPECT_EQ(AppScope::instance().prefs().getInt(QStringLiteral("lamps_line_day")), 20260310);
    EXPECT_TRUE(lampLineDoneToday(AppScope::instance().prefs()));
    EXPECT_TRUE(model.leaveQuestions().value(QStringLiteral("lineDone")).toBool());
}

// The library's lamp views follow the calendar day: past midnight they show the new day's lamp and a card
// swiped away yesterday may come back, while an open lamps screen keeps the day it was opened on.
TEST_F(LampsScreenTest, TheEntryViewsMoveToTheNewDayAtMidnight)
{
    auto owned = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 9), QTime(23, 59), Qt::LocalTime).toUTC());
    FakeClock &clock = *owned;
    scope.scope().set<Clock>(std::move(owned));
    LampsScreenModel card;
    card.setFollowsToday(true);
    LampsScreenModel screen;
    card.dismissTonightCard();
    EXPECT_TRUE(LampsCardDismissal::dismissedToday(AppScope::instance().prefs(), card.dayKey()));
    clock.advance(std::chrono::minutes(2));
    card.followToday();
    EXPECT_EQ(card.dayKey(), 20260310);
    EXPECT_FALSE(LampsCardDismissal::dismissedToday(AppScope::instance().prefs(), card.dayKey()));
    EXPECT_EQ(screen.dayKey(), 20260309);
}

// The sheet's busy state and its failure live as long as the sheet: closed while a change is on its way, the
// refusal is not told and the next opening starts idle; the open sheet's own refusal is told.
TEST_F(LampsScreenTest, TheSettingsSheetsBusyStateAndFailureEndWithIt)
{
    lit = true; // and every change refused
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.LampScreens
ApplicationWindow {
    LampsScreenModel { id: screenModel }
    Loader { objectName: "sheetLoader"; sourceComponent: LampSettingsSheet { lamps: screenModel; width: 400 } }
}
)", 420, 520);
    ASSERT_TRUE(s.window);
    QObject *loader = findNamed(s.window, "sheetLoader");
    ASSERT_TRUE(loader);
    const auto own = [&] { return qobject_cast<LampsScreenModel *>(findNamed(s.window, "lampSettingsToday")); };
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    ASSERT_TRUE(waitUntil([&] { return own() && own()->mine(); }));

    QPointer<LampsScreenModel> first = own();
    first->setShare(false);
    EXPECT_TRUE(first->busy());
    loader->setProperty("active", false);
    ASSERT_TRUE(waitUntil([&] { return posts == 1 && first.isNull(); }));
    loader->setProperty("active", true);
    ASSERT_TRUE(waitUntil([&] { return own() && own()->mine(); }));
    EXPECT_FALSE(own()->busy()) << "a sheet opened again starts idle";

    own()->setShare(false);
    EXPECT_TRUE(own()->busy());
    ASSERT_TRUE(waitUntil([&] { return posts == 2 && !own()->busy(); }));
    ASSERT_EQ(shown.count(), 1) << "only the open sheet's refusal is told";
    EXPECT_EQ(shown.first().at(1).toString(), QStringLiteral("Couldn't save that. Try again."));
}

// The settings sheet is about the current day: left open over midnight on a screen that keeps its own day, it
// shows the new day's book and sends its changes for the new day's lamp.
TEST_F(LampsScreenTest, TheSettingsSheetMovesToTheNewDayAtMidnight)
{
    auto owned = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59, 500), Qt::LocalTime).toUTC());
    FakeClock &clock = *owned;
    scope.scope().set<Clock>(std::move(owned));
    lit = true;
    LampsPrefsNotifier &prefs = AppScope::instance().get<LampsPrefsNotifier>();
    prefs.setShareTitle(true);
    prefs.setBook(20260309, QStringLiteral("Last Night's Book"));
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.LampScreens
ApplicationWindow {
    LampsScreenModel { id: screenModel; objectName: "screenModel" }
    LampSettingsSheet { lamps: screenModel; width: 400 }
}
)", 420, 520);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    auto *screen = qobject_cast<LampsScreenModel *>(findNamed(s.window, "screenModel"));
    ASSERT_TRUE(screen);
    const auto bookRow = [&] {
        QObject *row = findNamed(root, "settingsBook");
        QObject *value = row ? row->findChild<QObject *>("lampRowValue") : nullptr;
        return value ? value->property("text").toString() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return bookRow() == QStringLiteral("Last Night's Book"); }));

    clock.advance(std::chrono::seconds(1));
    // Nothing is read on the new day yet, so the book of last night is no longer today's.
    ASSERT_TRUE(waitUntil([&] { return bookRow() == QStringLiteral("Nothing read today yet"); }, 5000));
    EXPECT_EQ(screen->dayKey(), 20260309);

    // Once the new day's lamp is known to be lit, turning the title off sends an empty title for it.
    auto *own = qobject_cast<LampsScreenModel *>(findNamed(s.window, "lampSettingsToday"));
    ASSERT_TRUE(own);
    ASSERT_TRUE(waitUntil([&] { return own->mine(); }));
    QObject *share = findNamed(root, "settingsShare");
    ASSERT_TRUE(share);
    auto *item = qobject_cast<QQuickItem *>(share);
    const int before = posts;
    QTest::mouseClick(s.window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return posts == before + 1; }));
    EXPECT_EQ(lastBody.value("day_key").toInteger(), 20260310);
    EXPECT_EQ(lastBody.value("title"), QJsonValue(QString()));
}
