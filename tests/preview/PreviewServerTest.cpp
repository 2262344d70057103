/*
 * Tests the local preview server end to end, then its helper functions. The Preview fixture builds
 * song pools and a user profile and points TMPDIR at a per-test folder. Its tests drive
 * TPreviewServer::startPreview and compare what it serves with what a publish build writes,
 * fetching files over a raw TCP connection with httpGet. Further tests cover replacing a running
 * preview, a failed content step ending the preview, cleanup when the server is destroyed, and a
 * port already taken. PreviewFiles, PreviewRanges and PreviewTypes check ResolvePreviewFile,
 * ParseByteRange and PreviewContentType directly against tables of cases.
 */
#include "AppError.h"
#include "AppUtils.h"
#include "TestSupport.h"
#include "uAppResource.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uPreviewHttp.h"
#include "uPreviewServer.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <memory>

using namespace testsupport;

namespace {

// The server needs an event loop, and so a Qt application, for the whole program.
QCoreApplication &application()
{
    // Function-local statics: the first call creates the one application and later calls reuse it.
    // argc and argv are static because QCoreApplication keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "test_preview";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Result of httpGet. connected tells whether the TCP connection was ever made, and status is the
// three-digit code from the status line. head and body are split at the first blank line, and all
// of them keep their defaults when no complete header block arrived.
struct HttpAnswer {
    bool connected = false;
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One raw request, the target sent as written (no client tidies ".." away); the loop
// runs until the server closes or the answer is complete, at most five seconds.
HttpAnswer httpGet(quint16 port, const QByteArray &target, const QByteArray &extraHeaders = {})
{
    application();
    HttpAnswer answer;
    QTcpSocket socket;
    QEventLoop loop;
    QByteArray received;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The request goes out only once connected. Each line in extraHeaders must end with its own
    // CRLF, since the final CRLF only closes the header block.
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        answer.connected = true;
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    });
    // A refused or closed connection ends the wait at once instead of running to the time-out; for
    // a refused one, connected stays false.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        received += socket.readAll();
        // Nothing is decided until the whole header block has arrived.
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qint64 length = 0;
        // The header name is compared in lower case, and mid(15) skips the 15 characters of
        // "content-length:". Without that header the length stays 0, so the answer counts as
        // complete at its blank line.
        for (const QByteArray &line : received.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // Body bytes are everything after the four-byte blank line. With end at 100 and 150 bytes
        // received, 46 body bytes are in, which satisfies any length up to 46.
        if (received.size() - end - 4 >= length)
            loop.quit();
    });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Five seconds at most, so a silent server cannot hang the test.
    timeout.start(5000);
    loop.exec();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end >= 0) {
        answer.head = received.left(end);
        answer.body = received.mid(end + 4);
        // In a status line such as "HTTP/1.1 200 OK" the code sits at offsets 9 to 11.
        answer.status = received.mid(9, 3).toInt();
    }
    return answer;
}

// A song with levels of the given values, one dot each.
TRhythmInfo *song(const QString &name, const QString &file, const QString &icon, std::vector<int> levels)
{
    // The song is returned as a raw pointer, and the caller hands it to an owning pool, as
    // project() does. A level value of 8 gives TLevelInfo(8) with one TDotInfo(4.0, 3), from 0.5·8
    // and 8 % 5.
    auto *s = new TRhythmInfo;
    s->musicName = name;
    s->musicFile = file;
    s->musicIcon = icon;
    for (int value : levels) {
        auto level = std::make_unique<TLevelInfo>(value);
        level->addDot(std::make_unique<TDotInfo>(0.5 * value, value % 5));
        s->addLevel(std::move(level));
    }
    return s;
}

// Every file below folder by relative path.
QStringList filesBelow(const QString &folder)
{
    QStringList names;
    // Hidden files count too. Paths are made relative to folder so two trees can be compared, and
    // sorting removes any dependence on iteration order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Each test gets its own temporary tree: input songs and pictures under in/, and a tmp/ folder
// that TMPDIR points to during the test.
class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        SetProgramFolder(programDir() + "/");
        // The English table supplies the texts that MessageText and FormatMessage produce for the
        // comparisons below.
        LoadMessageTable(programDir() + "/Language/English.lng");
        // The work folder follows the temporary folder: each test has its own.
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.file("tmp").toLocal8Bit());
        QDir().mkpath(tmp.file("tmp"));

        // Song files hold short marker strings, so a served file can be traced to its source by
        // its bytes. The pictures are real 6x4 PNGs in three colours.
        writeFile(tmp.file("in/a.wav"), "RIFF song A");
        writeFile(tmp.file("in/b.MP3"), "song B");
        writeFile(tmp.file("in/c.ogg"), "song C");
        writeFile(tmp.file("in/a.png"), pictureBytes(Qt::red, "PNG", {6, 4}));
        writeFile(tmp.file("in/b.png"), pictureBytes(Qt::green, "PNG", {6, 4}));
        writeFile(tmp.file("in/logo.png"), pictureBytes(Qt::blue, "PNG", {6, 4}));
        // These profile values reach the built files; a later test looks for lng_Exit inside
        // language.xml.
        user.lng_Exit = "Leave";
        user.speed = 240;
        user.gameLogo = tmp.file("in/logo.png");
    }
    void TearDown() override
    {
        qputenv("TMPDIR", oldTmp);
        SetProgramFolder(QString());
    }

    // Songs that the pool owns; `shared` refers to them as a build's pool does.
    TRhythmInfoPool &project(std::initializer_list<TRhythmInfo *> list)
    {
        // Each call replaces both pools, so one test can start a second project. owned holds the
        // songs, and shared refers to the same ones in SharesSongs mode; shared is the pool handed
        // to the code under test.
        owned = std::make_unique<TRhythmInfoPool>();
        shared = std::make_unique<TRhythmInfoPool>(TRhythmInfoPool::SharesSongs);
        for (TRhythmInfo *s : list) {
            owned->put(s);
            shared->put(s);
        }
        return *shared;
    }

    TempDir tmp;
    QByteArray oldTmp;
    TUser user;
    // owned is declared before shared, so shared is destroyed first and never outlives the songs
    // it refers to.
    std::unique_ptr<TRhythmInfoPool> owned, shared;
};

// The preview folder must match a real build's output file by file and byte by byte; only
// classes.dex and resources.arsc may be absent from it.
TEST_F(Preview, WritesWhatABuildWritesWithoutThePackageParts)
{
    TRhythmInfoPool &songs = project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3, 8}),
                                      song("B", tmp.file("in/b.MP3"), tmp.file("in/b.png"), {})});
    TPreviewServer preview;
    QStringList texts;
    // startPreview must emit progress exactly twice, with message 107 and then message 108.
    QObject::connect(&preview, &TPreviewServer::progress, [&](const QString &t) { texts << t; });
    const QUrl address = preview.startPreview(songs, user);
    EXPECT_EQ(texts, (QStringList{MessageText(107), MessageText(108)}));

    // The build's own steps over the same songs, into a build folder of the test's.
    const QString build = tmp.file("build/");
    // The publisher's own resource copy and content copy produce the reference tree in build/.
    TPulsoraPublish publisher(&songs, user);
    publisher.InitAppSource(0);
    ASSERT_TRUE(publisher.appResource()->CopyResources(build, 1));
    publisher.copyResources(build, QString());

    const QString served = preview.servedFolder();
    // The work folder lies under the temporary folder, which TMPDIR has moved into this test's
    // tree.
    ASSERT_TRUE(served.startsWith(GetTempFolder() + "vexlo/Tunorama/Preview/")) << served.toStdString();
    QStringList buildFiles = filesBelow(build);
    buildFiles.removeAll("classes.dex");
    buildFiles.removeAll("resources.arsc");
    ASSERT_EQ(filesBelow(served), buildFiles);
    for (const QString &name : buildFiles)
        EXPECT_EQ(readFile(served + name), readFile(build + name)) << name.toStdString();
    // The second song's file becomes music2.MP3, keeping the case of its extension.
    EXPECT_TRUE(buildFiles.contains("assets/music2.MP3"));
    EXPECT_TRUE(buildFiles.contains("assets/game/index.html"));

    // Served at the address it gave, under its token.
    EXPECT_EQ(address.host(), "127.0.0.1");
    EXPECT_EQ(address, preview.gameAddress());
    // "/token/assets/game/index.html" splits into an empty piece, the token, and three path parts:
    // five pieces, with the token at index 1.
    const QStringList path = address.path().split('/');
    ASSERT_EQ(path.size(), 5);
    EXPECT_EQ(path.mid(2), (QStringList{"assets", "game", "index.html"}));
    EXPECT_GE(path.at(1).size(), 32);
    // Any file under the token can be fetched, not only the page the address names.
    const HttpAnswer musics = httpGet(address.port(), ("/" + path.at(1) + "/assets/musics.xml").toUtf8());
    EXPECT_EQ(musics.status, 200);
    EXPECT_EQ(musics.body, readFile(build + "assets/musics.xml"));

    // Another run, another token.
    TPreviewServer other;
    // A second server draws a fresh token.
    EXPECT_NE(other.startPreview(songs, user).path().split('/').at(1), path.at(1));
}

// LevelFragment numbers only songs that have levels, counting from one, and gives an empty string
// for a song without levels or for any index out of range.
TEST_F(Preview, LevelLinkCountsListedSongsAndLevelsFromOne)
{
    TRhythmInfoPool &songs = project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3, 8}),
                                      song("B", tmp.file("in/b.MP3"), tmp.file("in/b.png"), {}),
                                      song("C", tmp.file("in/c.ogg"), tmp.file("in/a.png"), {6})});
    const struct {
        int song, level;
        const char *fragment;
    } cases[] = {
        {0, 0, "song=1&level=1"}, {0, 1, "song=1&level=2"},
        {2, 0, "song=2&level=1"},  // B has no levels, so the game lists C second
        {1, 0, ""}, {0, 2, ""}, {3, 0, ""}, {-1, 0, ""}, {0, -1, ""},
    };
    // For example (0, 2) is empty because A has only two levels, and (3, 0) is empty because there
    // is no fourth song.
    for (const auto &c : cases)
        EXPECT_EQ(TPreviewServer::LevelFragment(songs, c.song, c.level), c.fragment)
            << c.song << "," << c.level;

    TPreviewServer preview;
    // Asking for song 2, level 0 appends that level's fragment to the plain game address; without
    // those arguments no fragment is added.
    const QUrl level = preview.startPreview(songs, user, 2, 0);
    EXPECT_EQ(level.fragment(), "song=2&level=1");
    EXPECT_EQ(level.adjusted(QUrl::RemoveFragment), preview.gameAddress());
    EXPECT_FALSE(preview.startPreview(songs, user).hasFragment());
}

// Restarting the same server with another project keeps the address and token, removes the old
// folder, and serves only the new files.
TEST_F(Preview, ASecondPreviewReplacesTheFirstAtTheSameAddress)
{
    TPreviewServer preview;
    const QUrl first = preview.startPreview(
        project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3}),
                 song("B", tmp.file("in/b.MP3"), tmp.file("in/b.png"), {4}),
                 song("C", tmp.file("in/c.ogg"), tmp.file("in/b.png"), {5})}),
        user);
    const QString firstFolder = preview.servedFolder();
    // section('/', 0, 1) keeps "/token", the prefix for every asset request.
    const QByteArray base = first.path().section('/', 0, 1).toUtf8();
    EXPECT_EQ(httpGet(first.port(), base + "/assets/music3.ogg").body, "song C");

    user.lng_Exit = "Quit now";
    const QUrl second = preview.startPreview(
        project({song("New A", tmp.file("in/c.ogg"), tmp.file("in/a.png"), {7})}), user);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    const HttpAnswer musics = httpGet(first.port(), base + "/assets/musics.xml");
    EXPECT_TRUE(musics.body.contains("musicName=\"New A\"")) << musics.body.toStdString();
    EXPECT_FALSE(musics.body.contains("musicName=\"B\""));
    EXPECT_TRUE(httpGet(first.port(), base + "/assets/language.xml").body.contains("Quit now"));
    // New A uses c.ogg, so music1.ogg now holds song C, while the first run's music3.ogg and its
    // music1.wav are gone.
    EXPECT_EQ(httpGet(first.port(), base + "/assets/music1.ogg").body, "song C");
    EXPECT_EQ(httpGet(first.port(), base + "/assets/music3.ogg").status, 404);
    EXPECT_EQ(httpGet(first.port(), base + "/assets/music1.wav").status, 404);
}

// For each bad input a good preview runs first. Restarting with a bad song must then fail with the
// build's message, stop serving, and remove both folders.
TEST_F(Preview, BadInputGivesTheBuildsMessageAndEndsServing)
{
    // A folder named like a picture, which can neither be read as an image nor copied as a file.
    QDir().mkpath(tmp.file("in/folder.png"));
    const QString missingSong = tmp.file("in/gone.wav");
    const QString missingIcon = tmp.file("in/gone.png");
    const QString folderIcon = tmp.file("in/folder.png");
    const struct {
        const char *what;
        QString file, icon;
        int message;
        QString source;
    } cases[] = {
        {"missing song", missingSong, tmp.file("in/a.png"), 117, missingSong},
        {"missing icon", tmp.file("in/a.wav"), missingIcon, 70, missingIcon},
        {"icon that is no picture and cannot be copied", tmp.file("in/a.wav"), folderIcon, 95, folderIcon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TPreviewServer preview;
        const QUrl good = preview.startPreview(
            project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3})}), user);
        ASSERT_EQ(httpGet(good.port(), good.path().toUtf8()).status, 200);
        const QString goodFolder = preview.servedFolder();

        TRhythmInfoPool &bad = project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3}),
                                        song("Bad", c.file, c.icon, {4})});
        QString message;
        try {
            preview.startPreview(bad, user);
        } catch (const EAppError &e) {
            message = e.message();
        }
        // The same text a build gives: the content step is the build's.
        QString expected;
        const QString target = preview.previewFolder() + "2/assets/" + (c.message == 117 ? "music2.wav" : "icon2.png");
        // Message 117 takes the missing song, its target and ENOENT; message 70 takes only the
        // missing icon; message 95 takes the icon, its target and an error code that is masked
        // below.
        if (c.message == 117)
            expected = FormatMessage(117, {c.source, target, ENOENT});
        else if (c.message == 70)
            expected = FormatMessage(70, {c.source});
        else
            expected = FormatMessage(95, {c.source, target, 0});
        // The system's error code is whatever copying a folder gives here.
        const QRegularExpression code(QStringLiteral("\\d+\\)"));
        // Digits followed by ")" become "N)" on both sides, so a text ending "(21)" compares as
        // "(N)" whatever the system reported.
        EXPECT_EQ(QString(message).replace(code, "N)"), QString(expected).replace(code, "N)"));

        // A failed restart also ends the earlier good preview: no listener, no address, and no
        // folders left.
        EXPECT_FALSE(preview.isServing());
        EXPECT_TRUE(preview.gameAddress().isEmpty());
        EXPECT_FALSE(httpGet(good.port(), good.path().toUtf8()).connected);
        EXPECT_FALSE(QFileInfo::exists(goodFolder));
        EXPECT_FALSE(QFileInfo::exists(preview.previewFolder()));
    }
}

// Destroying the server closes its port and deletes its folder, leaving the shared Preview work
// folder empty.
TEST_F(Preview, EndsWithItsOwner)
{
    quint16 port = 0;
    QString folder;
    QByteArray target;
    {
        TPreviewServer preview;
        const QUrl address = preview.startPreview(
            project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3})}), user);
        port = quint16(address.port());
        target = address.path().toUtf8();
        folder = preview.previewFolder();
        ASSERT_EQ(httpGet(port, target).status, 200);
        // Only its owner may look inside.
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }
    // Once the server has gone out of scope, nothing listens on its port any more.
    EXPECT_FALSE(httpGet(port, target).connected);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(GetTempFolder() + "vexlo/Tunorama/Preview").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

// A second server set to the first one's port must fail with a message naming that port, write no
// folder, and leave the first one serving.
TEST_F(Preview, ATakenPortIsReportedAndNothingIsWritten)
{
    TRhythmInfoPool &songs = project({song("A", tmp.file("in/a.wav"), tmp.file("in/a.png"), {3})});
    TPreviewServer first;
    const QUrl address = first.startPreview(songs, user);
    TPreviewServer second;
    second.setPort(quint16(address.port()));
    try {
        second.startPreview(songs, user);
        FAIL() << "a port in use was taken";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(QString::number(address.port()))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(second.previewFolder()));
    EXPECT_EQ(httpGet(quint16(address.port()), address.path().toUtf8()).status, 200);
}

// ---- what the server answers

class PreviewFiles : public ::testing::Test {
protected:
    // The served root holds ordinary files, a name with a blank, and a file literally named
    // %2e%2e. Three links are added: one to a file outside root, one to a folder outside root, and
    // one to a file inside root.
    void SetUp() override
    {
        writeFile(tmp.file("root/assets/game/index.html"), "<html>");
        writeFile(tmp.file("root/assets/music1.MP3"), "0123456789");
        writeFile(tmp.file("root/assets/my song.wav"), "spaced");
        writeFile(tmp.file("root/assets/%2e%2e"), "a file named so");
        writeFile(tmp.file("outside.txt"), "secret");
        QDir().mkpath(tmp.file("outdir"));
        writeFile(tmp.file("outdir/secret.txt"), "secret");
        QFile::link(tmp.file("outside.txt"), tmp.file("root/assets/out.txt"));
        QFile::link(tmp.file("outdir"), tmp.file("root/assets/outdir"));
        QFile::link(tmp.file("root/assets/music1.MP3"), tmp.file("root/assets/inside.mp3"));
        // root is canonical because answers come back with links followed, as inside.mp3 resolving
        // to music1.MP3 shows.
        root = QFileInfo(tmp.file("root")).canonicalFilePath();
    }
    TempDir tmp;
    QString root;
};

// Only a path whose first segment is exactly the token, and whose rest names a file inside root,
// gets an answer. Empty, dot and dot-dot segments, a changed case, encoded separators, an encoded
// NUL and links leading out are refused.
TEST_F(PreviewFiles, OnlyFilesInsideTheFolderUnderTheToken)
{
    const QString token = "t0k3n";
    const struct {
        const char *path;
        const char *file;  // relative to root, or null for refused
    } cases[] = {
        {"/t0k3n/assets/game/index.html", "assets/game/index.html"},
        {"/t0k3n/assets/music1.MP3", "assets/music1.MP3"},
        {"/t0k3n/assets/my%20song.wav", "assets/my song.wav"},
        {"/t0k3n/assets/%252e%252e", "assets/%2e%2e"},  // decoded once only
        {"/t0k3n/assets/inside.mp3", "assets/music1.MP3"},
        {"/assets/game/index.html", nullptr},
        {"/T0K3N/assets/game/index.html", nullptr},
        {"/t0k3n", nullptr},
        {"/t0k3n/", nullptr},
        {"/t0k3n/assets", nullptr},
        {"/t0k3n/assets/", nullptr},
        {"/t0k3n/assets/game//index.html", nullptr},
        {"/t0k3n/assets/../assets/music1.MP3", nullptr},
        {"/t0k3n/assets/./music1.MP3", nullptr},
        {"/t0k3n/../outside.txt", nullptr},
        {"/t0k3n/assets/%2e%2e/%2e%2e/outside.txt", nullptr},
        {"/t0k3n/assets/%2E%2E%2F%2E%2E%2Foutside.txt", nullptr},
        {"/t0k3n/assets/..%5c..%5coutside.txt", nullptr},
        {"/t0k3n/assets/out.txt", nullptr},
        {"/t0k3n/assets/outdir/secret.txt", nullptr},
        {"/x/../t0k3n/assets/music1.MP3", nullptr},
        {"/t0k3n/assets/music1.MP3%00.txt", nullptr},
    };
    for (const auto &c : cases) {
        // Percent-decoding happens a single time: %252e%252e becomes the literal name %2e%2e,
        // never a parent step.
        const std::optional<QString> file = ResolvePreviewFile(root, token, c.path);
        if (c.file)
            EXPECT_EQ(file.value_or("(refused)"), root + "/" + c.file) << c.path;
        else
            EXPECT_FALSE(file) << c.path << " -> " << file->toStdString();
    }
    // An empty root or an empty token gives no file, even for a path that would otherwise fit.
    EXPECT_FALSE(ResolvePreviewFile(QString(), token, "/t0k3n/assets/music1.MP3"));
    EXPECT_FALSE(ResolvePreviewFile(root, QString(), "//assets/music1.MP3"));
}

// ParseByteRange accepts one bytes= range and clamps it to the file. For size 100, "10-" gives
// 10..99, "-10" gives 90..99, "-500" gives 0..99 and "90-200" gives 90..99. A start at or past the
// end, "-0", or any range on an empty file is unsatisfiable. Reversed, multiple, malformed or
// overflowing ranges fall back to the whole file.
TEST(PreviewRanges, OneRangeOfBytesOrTheWholeFile)
{
    const struct {
        const char *header;
        qint64 size;
        TRangeAnswer answer;
        qint64 first, last;
    } cases[] = {
        {"", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=0-9", 100, TRangeAnswer::Part, 0, 9},
        {"bytes=10-", 100, TRangeAnswer::Part, 10, 99},
        {"bytes=0-", 100, TRangeAnswer::Part, 0, 99},
        {"bytes=90-200", 100, TRangeAnswer::Part, 90, 99},
        {"bytes=-10", 100, TRangeAnswer::Part, 90, 99},
        {"bytes=-500", 100, TRangeAnswer::Part, 0, 99},
        {"bytes=99-99", 100, TRangeAnswer::Part, 99, 99},
        {" bytes=5-6 ", 100, TRangeAnswer::Part, 5, 6},
        {"bytes=100-", 100, TRangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=100-120", 100, TRangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, TRangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, TRangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=9-5", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=0-1,5-6", 100, TRangeAnswer::Whole, 0, 0},
        {"items=0-9", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=a-9", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=-", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=5", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=+5-9", 100, TRangeAnswer::Whole, 0, 0},
        {"bytes=99999999999999999999-", 100, TRangeAnswer::Whole, 0, 0},
    };
    for (const auto &c : cases) {
        // Both bounds start at -1, so a Part answer that left them unset would show.
        TByteRange range{-1, -1};
        EXPECT_EQ(ParseByteRange(c.header, c.size, range), c.answer) << c.header;
        // The bounds are checked only for Part; for the other answers the test leaves their values
        // open.
        if (c.answer == TRangeAnswer::Part) {
            EXPECT_EQ(range.first, c.first) << c.header;
            EXPECT_EQ(range.last, c.last) << c.header;
        }
    }
}

// The type follows the file's extension, and MP3 in capitals still maps to audio/mpeg. Text types
// carry charset=utf-8, and a name without an extension gets application/octet-stream.
TEST(PreviewTypes, TheGamesFilesGoOutWithTheirTypes)
{
    const std::pair<const char *, const char *> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"game.bundle.js", "text/javascript; charset=utf-8"},
        {"pulsora.css", "text/css; charset=utf-8"},
        {"musics.xml", "application/xml"},
        {"icon1.png", "image/png"},
        {"piano.jpg", "image/jpeg"},
        {"music1.MP3", "audio/mpeg"},
        {"music2.wav", "audio/wav"},
        {"music3.ogg", "audio/ogg"},
        {"music4.wma", "audio/x-ms-wma"},
        {"noextension", "application/octet-stream"},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(PreviewContentType(name), type) << name;
}

} // namespace
