/*
 * Supplies a dialog service for window tests that records every question, message, file dialog and
 * folder dialog in asked, and answers each from its own queue, popped from the front. Tests fill
 * the queues in the order the program will ask, then drive the widgets. Constructing the object
 * installs it through SetDialogs and destroying it passes null back, so its lifetime must cover
 * all the code under test. When a queue is empty, the dialog becomes an ADD_FAILURE with a
 * cancel-like reply. waitFor pumps the event loop so that queued signals and timers run between
 * checks.
 */
#include "GuiTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace testsupport {

ScriptedDialogs::ScriptedDialogs() { SetDialogs(this); }
ScriptedDialogs::~ScriptedDialogs() { SetDialogs(nullptr); }

// Filters asked by kind, so the texts keep the order the program asked them in; messages() does
// the same for message boxes.
QStringList ScriptedDialogs::questions() const
{
    QStringList out;
    for (const Asked &a : asked)
        if (a.kind == QLatin1String("question"))
            out << a.text;
    return out;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Asked &a : asked)
        if (a.kind == QLatin1String("message"))
            out << a.text;
    return out;
}

QMessageBox::StandardButton ScriptedDialogs::question(QWidget *, const QString &text,
                                                      QMessageBox::StandardButtons buttons)
{
    // Recorded before the queue check, so an unexpected question still shows up in asked and in
    // questions().
    asked.append({QStringLiteral("question"), text, {}, {}});
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        // With nothing scripted, Cancel is returned when the box offers it and No otherwise; e.g.
        // a Yes|No box gets No and a Yes|No|Cancel box gets Cancel.
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
    }
    const auto a = answers.front();
    answers.pop_front();
    // A scripted answer the box does not offer is still returned, but this expectation fails the
    // test, so a script that drifts from the program's buttons is caught.
    EXPECT_TRUE(buttons.testFlag(a)) << "answer not offered for: " << text.toStdString();
    return a;
}

void ScriptedDialogs::message(QWidget *, QMessageBox::Icon, const QString &text)
{
    asked.append({QStringLiteral("message"), text, {}, {}});
}

QStringList ScriptedDialogs::openFiles(QWidget *, const QString &caption, const QString &folder,
                                       const QString &filter, bool)
{
    asked.append({QStringLiteral("open"), caption, folder, filter});
    // Each file and folder dialog has its own queue; with none left the test fails, and the code
    // under test receives an empty list or string.
    if (openAnswers.empty()) {
        ADD_FAILURE() << "unexpected open dialog: " << caption.toStdString();
        return {};
    }
    QStringList a = openAnswers.front();
    openAnswers.pop_front();
    return a;
}

QString ScriptedDialogs::saveFile(QWidget *, const QString &caption, const QString &folder,
                                  const QString &filter)
{
    asked.append({QStringLiteral("save"), caption, folder, filter});
    if (saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save dialog: " << caption.toStdString();
        return {};
    }
    QString a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
}

QString ScriptedDialogs::chooseFolder(QWidget *, const QString &title, const QString &folder)
{
    asked.append({QStringLiteral("folder"), title, folder, {}});
    if (folderAnswers.empty()) {
        ADD_FAILURE() << "unexpected folder dialog: " << title.toStdString();
        return {};
    }
    QString a = folderAnswers.front();
    folderAnswers.pop_front();
    return a;
}

bool ScriptedDialogs::openUrl(const QUrl &url)
{
    // Nothing is launched: the address is only recorded and reported as opened, so tests can
    // assert on opened.
    opened.append(url);
    return true;
}

QAction *action(QObject *root, const QString &name) { return child<QAction>(root, name); }

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // pred is checked first, so a condition that already holds returns at once without processing
    // events; after the deadline it is evaluated once more, so a condition met in the last round
    // still counts.
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        // Each round spends at most 20 ms on pending events and then sleeps 2 ms, so the loop does
        // not spin while nothing is pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testsupport
