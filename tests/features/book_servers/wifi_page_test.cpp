// The upload page in a real browser engine against the transfer server on 127.0.0.1: dropped files go one PUT at
// a time with the newest card on top and end on the shelf, texts show literally, and a stopped server reads as
// lost. The picture goes to $VELMORA_SERVER_SHOTS (else "server_shots" beside the test program).
#include "features/book_servers/data/wifi_transfer_server.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QVariant runScript(QWebEnginePage &page, const QString &script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
}

TEST(WifiUploadPage, DroppedFilesGoOneAtATimeAndEndOnTheShelf)
{
    // The browser's sandbox refuses to start as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir dir;
    WifiTransferPageStrings strings;
    strings.lang = "en";
    strings.eyebrow = "Velmora · Wi-Fi transfer";
    strings.title = "Drop <b>books</b> & 'more'";
    strings.titleItalic = "They open on your computer.";
    strings.dropHint = "Drag files anywhere on this page";
    strings.choose = "Choose files";
    strings.formats = "EPUB · PDF · TXT";
    strings.session = "This session";
    strings.footer = "Files go straight to the computer over your local network.";
    strings.sending = "Sending";
    strings.importing = "Adding to your shelf";
    strings.done = "On your shelf";
    strings.duplicate = "Already on your shelf";
    strings.failed = "Couldn't import";
    strings.skipped = "Not a book, skipped";
    strings.lost = "Computer stopped answering";
    QStringList names;
    WifiTransferServer server(
        [&names](QString path, QString name) -> QCoro::Task<WifiImportResult> {
            names << name;
            QFile::remove(path);
            co_return WifiImportResult{name, nullptr, WifiUploadStatus::done};
        },
        strings, dir.filePath("in"));
    int mostReceiving = 0;
    QObject::connect(&server, &WifiTransferServer::uploadsChanged, [&] {
        int receiving = 0;
        for (const WifiUpload &u : server.uploads())
            receiving += u.status == WifiUploadStatus::receiving;
        mostReceiving = std::max(mostReceiving, receiving);
    });
    const QUrl address = server.start(QHostAddress::LocalHost);

    QWebEngineView view;
    view.resize(1200, 800);
    view.show();
    QWebEnginePage &page = *view.page();
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.load(address);
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(runScript(page, "document.querySelector('h1').childNodes[0].textContent").toString(), "Drop <b>books</b> & 'more'");

    // Three files dropped at once, each a little over 1 MiB so the sends could overlap if they were not queued.
    runScript(page, R"JS(
        const dt = new DataTransfer();
        for (const n of ['one.epub', 'two.epub', 'three.epub'])
            dt.items.add(new File([new Uint8Array(1100000).fill(65)], n));
        document.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
        true;
    )JS");
    ASSERT_TRUE(waitUntil([&] {
        return runScript(page, "Array.from(document.querySelectorAll('.status')).filter(s => s.textContent === 'On your shelf').length")
                   .toInt() == 3;
    }));
    EXPECT_EQ(names, (QStringList{"one.epub", "two.epub", "three.epub"}));
    EXPECT_EQ(mostReceiving, 1);
    EXPECT_EQ(runScript(page, "Array.from(document.querySelectorAll('.name')).map(n => n.textContent).join(',')").toString(),
              "three.epub,two.epub,one.epub");
    saveShot(view, shotDirectory("VELMORA_SERVER_SHOTS", "server_shots") + "/servers-wifi-page-1200.png");

    // Once the computer stops, the next file reads as lost.
    server.stop();
    runScript(page, R"JS(
        const lost = new DataTransfer();
        lost.items.add(new File(['x'], 'four.epub'));
        document.dispatchEvent(new DragEvent('drop', {dataTransfer: lost, bubbles: true, cancelable: true}));
        true;
    )JS");
    ASSERT_TRUE(waitUntil([&] {
        return runScript(page, "document.querySelector('.status').textContent").toString() == "Computer stopped answering";
    }));
    saveShot(view, shotDirectory("VELMORA_SERVER_SHOTS", "server_shots") + "/servers-wifi-page-lost-1200.png");
}

}  // namespace
