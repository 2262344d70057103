// What the Help menu opens: the help documents that ship in the program folder,
// and the About box.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "uLanguage.h"
#include "uWinAbout.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using testsupport::child;
using testsupport::ScriptedDialogs;

namespace {

// The documents the messages name: help (61), building (62), publishing (57), testing (58).
const int documentMessages[] = {61, 62, 57, 58};

// Held through unique_ptr because pugi::xml_document cannot be copied. path is the canonical path,
// which is empty when the file does not exist.
struct TDocument {
    QString path;
    pugi::xml_document xml;
    pugi::xml_parse_result parsed;
};

std::unique_ptr<TDocument> loadDocument(const QString &path)
{
    auto doc = std::make_unique<TDocument>();
    doc->path = QFileInfo(path).canonicalFilePath();
    // load_file reports a parse error in the returned result instead of throwing, so callers test
    // parsed themselves.
    doc->parsed = doc->xml.load_file(path.toLocal8Bit().constData());
    return doc;
}

// Every attribute value naming another file or place: href and src.
QStringList references(const pugi::xml_document &xml)
{
    QStringList out;
    // An element with both attributes contributes both values, href first.
    for (const pugi::xpath_node &n : xml.select_nodes("//*[@href or @src]")) {
        for (const char *attr : {"href", "src"})
            if (pugi::xml_attribute a = n.node().attribute(attr))
                out << QString::fromUtf8(a.value());
    }
    return out;
}

bool hasId(const pugi::xml_document &xml, const QString &id)
{
    // The id is placed inside a single-quoted XPath string literal.
    const std::string query = "//*[@id='" + id.toStdString() + "']";
    return !xml.select_nodes(query.c_str()).empty();
}

TEST(HelpDocsTest, DocumentsNamedByTheMessagesAreWellFormedPagesInTheProgramFolder)
{
    for (int message : documentMessages) {
        SCOPED_TRACE(message);
        const QString name = MessageText(message);
        ASSERT_FALSE(name.isEmpty());
        // The name must be relative so that it can be joined to ProgramFolder.
        EXPECT_TRUE(QDir::isRelativePath(name)) << name.toStdString();
        const QString path = ProgramFolder() + name;
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        const auto doc = loadDocument(path);
        ASSERT_TRUE(doc->parsed) << doc->parsed.description() << " at offset " << doc->parsed.offset;
        const pugi::xml_node html = doc->xml.child("html");
        ASSERT_TRUE(html);
        // child_value gives "" for a missing or empty title, which fails here.
        EXPECT_STRNE(html.child("head").child_value("title"), "");
        EXPECT_TRUE(html.child("body").child("main").child("h1"));
        // One shared stylesheet, beside the documents.
        const pugi::xml_node style = html.child("head").find_child_by_attribute("link", "rel", "stylesheet");
        ASSERT_TRUE(style);
        // The stylesheet href is resolved from the document's own folder, as a browser would
        // resolve it.
        EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath() + QLatin1Char('/') +
                              QString::fromUtf8(style.attribute("href").value()))
                        .isFile());
    }
}

TEST(HelpDocsTest, LinksBetweenTheDocumentsResolveAndNothingLoadsFromOutside)
{
    // Walk every page reachable from the help file through relative links.
    const QString start = QFileInfo(ProgramFolder() + MessageText(61)).canonicalFilePath();
    ASSERT_FALSE(start.isEmpty());
    std::map<QString, std::unique_ptr<TDocument>> pages;
    QStringList queue{start};
    QList<std::pair<QString, QString>> anchors; // (page, id) pairs that links point at
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        // Pages are keyed by canonical path, so two relative spellings of one file load it only
        // once and link cycles end.
        if (pages.count(page))
            continue;
        auto doc = loadDocument(page);
        ASSERT_TRUE(doc->parsed) << page.toStdString() << ": " << doc->parsed.description();
        const QString folder = QFileInfo(page).absolutePath();
        // Only src attributes and stylesheet links load content, and an absolute or
        // protocol-relative address there would fetch from outside the program folder.
        for (const pugi::xpath_node &n : doc->xml.select_nodes("//*[@src] | //link[@href]")) {
            const QString target = QString::fromUtf8(
                n.node().attribute("src") ? n.node().attribute("src").value() : n.node().attribute("href").value());
            EXPECT_FALSE(target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("//")))
                << page.toStdString() << " loads " << target.toStdString();
        }
        for (const QString &ref : references(doc->xml)) {
            if (ref.contains(QLatin1String("://")) || ref.startsWith(QLatin1String("mailto:")))
                continue; // a link the author may follow in the browser
            // "page.html#part" splits into the file "page.html" and the id "part"; "#part" alone
            // has an empty file part and points into the current page.
            const qsizetype hash = ref.indexOf(QLatin1Char('#'));
            const QString file = hash < 0 ? ref : ref.left(hash);
            const QString id = hash < 0 ? QString() : ref.mid(hash + 1);
            const QString target = file.isEmpty() ? page : QFileInfo(folder + QLatin1Char('/') + file).canonicalFilePath();
            // A missing file gives an empty canonical path, which stops the test here.
            ASSERT_FALSE(target.isEmpty()) << page.toStdString() << " links to missing " << ref.toStdString();
            if (!id.isEmpty())
                anchors.append({target, id});
            // Only HTML targets are walked; pictures and other files are checked only for
            // existence.
            if (target.endsWith(QLatin1String(".html")))
                queue << target;
        }
        pages.emplace(page, std::move(doc));
    }
    // Anchors are checked after the walk because a link can point at a page that has not been
    // loaded yet. A target that is not an .html page is never loaded and fails the count check.
    for (const auto &[page, id] : anchors) {
        ASSERT_TRUE(pages.count(page));
        EXPECT_TRUE(hasId(pages.at(page)->xml, id)) << page.toStdString() << " has no #" << id.toStdString();
    }
    // The help file leads to every other document.
    for (int message : documentMessages)
        EXPECT_TRUE(pages.count(QFileInfo(ProgramFolder() + MessageText(message)).canonicalFilePath()))
            << "not reachable from the help file: " << MessageText(message).toStdString();
}

TEST(AboutBoxTest, ShowsTheProductItsVersionAndOpensItsWebPage)
{
    ScriptedDialogs dialogs;
    TfrmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(child<QLabel>(&about, QStringLiteral("lblProduct"))->text(), QStringLiteral("Tunorama"));
    // The version label need only contain the trimmed version text, so surrounding words are
    // allowed.
    EXPECT_TRUE(child<QLabel>(&about, QStringLiteral("lblVersion"))->text().contains(GetVersionText().trimmed()));
    EXPECT_FALSE(child<QLabel>(&about, QStringLiteral("imgAbout"))->pixmap().isNull());

    auto *link = child<QLabel>(&about, QStringLiteral("lblWebSite"));
    EXPECT_EQ(link->text(), TfrmAbout::WebAddress());
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened[0], QUrl(TfrmAbout::WebAddress()));

    QTest::mouseClick(child<QPushButton>(&about, QStringLiteral("btnOK")), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
