// Desktop services for the 4GL program: mails, sounds, the clipboard, local files, and the
// request to end the program. File names the server sends are kept inside their directory.
#include "ScreenHandler.h"
#include "ScreenLogging.h"

#include "Diagnostics.h"
#include "DownloadManager.h"
#include "FileOpener.h"
#include "FileTransfer.h"
#include "FglForm.h"
#include "LoginForm.h"
#include "LoginUpdateHost.h"
#include "MainFrame.h"
#include "MasterUpdate.h"
#include "OfficeProgramWindow.h"
#include "Settings.h"
#include "SoundModule.h"

#include <QClipboard>
#include <QMessageBox>
#include <QTimer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <cstdio>

namespace {

// Hands mails, local files, sounds and clipboard text from the 4GL program to the desktop. File
// names and attachment names pass insideTransferDir first; an empty result makes the caller log
// through refused and stop before anything is started. Both attachment mails rewrite their text
// with anchorAttachments and then launch through startProgram, which prefers the process-wide
// s_programStarter when one is set. playSound and getOpenWithProgram report back through
// answerFrontCall. The last part runs the update check and keeps one window for choosing the
// Office programs.
ScreenHandler::ProgramStarter s_programStarter;

// Program and arguments stay separate list elements down to the starter, so callers do no quoting
// of their own.
bool startProgram(const QString &program, const QStringList &arguments)
{
    if (s_programStarter)
        return s_programStarter(program, arguments);
    return FileOpener::startDetachedWithCleanDesktopEnv(program, arguments);
}

const char *const thunderbird = "/usr/bin/thunderbird";

// Callers return right after this; nothing is sent to the program from here.
void refused(const char *what, const QString &name)
{
    qCWarning(lcScreen, ">>> %s: '%s' lies outside the transfer directory - refused", what, qPrintable(name));
    // Flushed so that the refusal is written out before the program goes on.
    fflush(stderr);
}

// The transfer directory's file that `name` means, or empty when the name leads outside it.
QString insideTransferDir(const QString &name)
{
    // An empty `resolved` has two meanings: with `outside` set the name is refused at once,
    // without it the file was just not found and the plain path below is tried.
    bool outside = false;
    const QString resolved = FileTransfer::resolveInTransferDir(name, &outside);
    if (outside)
        return QString();
    if (!resolved.isEmpty())
        return resolved;
    // A file not (yet) there keeps its plain place, as long as it stays inside.
    const QString dir = QDir::cleanPath(FileTransfer::transferDir());
    // cleanPath folds the ".." parts before the comparison. With directory /tmp/x the name
    // "a/../../b" becomes /tmp/b and fails.
    const QString plain = QDir::cleanPath(dir + QLatin1Char('/') + name);
    // The slash belongs to the comparison: without it /tmp/x2/f would pass as lying inside /tmp/x.
    // An empty name cleans to the directory itself, lacks the slash and gives an empty result too.
    return plain.startsWith(dir + QLatin1Char('/')) ? plain : QString();
}

// Puts the transfer directory in front of every attachment name after `marker`. False when a
// name leads outside the directory; `text` is then left as it was.
bool anchorAttachments(QString *text, const QString &marker, const QChar separator, const char *what)
{
    // The result grows in `out` and replaces `text` only after the last name was accepted, which
    // is what keeps a refused text unchanged. With directory /t, separator ',' and marker
    // "attachment=", the text "to=a,attachment='x.pdf',subject=b" becomes
    // "to=a,attachment='/t/x.pdf',subject=b".
    QString out;
    int from = 0;
    for (int at = text->indexOf(marker); at >= 0; at = text->indexOf(marker, from)) {
        int start = at + marker.size();
        // Copies everything since the previous name, the marker included.
        out += text->mid(from, start - from);
        QChar quote;
        if (start < text->size() && (text->at(start) == QLatin1Char('\'') || text->at(start) == QLatin1Char('"'))) {
            // The opening quote goes to the output but not into the name, or the path lookup would
            // search for a file with a quote in its name.
            quote = text->at(start);
            out += quote;
            ++start;
        }
        int end = start;
        while (end < text->size() && text->at(end) != separator && (quote.isNull() || text->at(end) != quote))
            ++end;
        const QString name = text->mid(start, end - start);
        const QString path = insideTransferDir(name);
        if (path.isEmpty()) {
            refused(what, name);
            return false;
        }
        out += QDir::toNativeSeparators(path);
        // The search goes on at the character that ended the name, so a closing quote or separator
        // is copied with the next stretch.
        from = end;
    }
    // Without a marker this copies the whole text, and the result is true.
    out += text->mid(from);
    *text = out;
    return true;
}

} // namespace

void ScreenHandler::setProgramStarter(ProgramStarter starter)
{
    // Replaces the starter for every ScreenHandler, because the variable is not part of an object.
    s_programStarter = std::move(starter);
}

void ScreenHandler::openEmail(QString target)
{
    MainFrame::teskdebug("ScreenHandler", "openEmail", "QString target");
    const QUrl url(target, QUrl::TolerantMode);
    // Only a mail link; any other address would start whatever program handles it.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) {
        qCWarning(lcScreen, ">>> openEmail: '%s' is no mailto link - refused", qPrintable(target));
        fflush(stderr);
        return;
    }
    QDesktopServices::openUrl(url);
}

void ScreenHandler::openEmailWithAttach(QString target)
{
    MainFrame::teskdebug("ScreenHandler", "openEmailWithAttach", "QString target");
    QString text = target;
    // Names are anchored before the Thunderbird test, so a refused attachment ends the command
    // without a message box about the installation.
    if (!anchorAttachments(&text, QStringLiteral("attachment="), QLatin1Char(','), "openEmailWithAttach"))
        return;
    if (!QFileInfo::exists(QString::fromLatin1(thunderbird))) {
        displayError(tr("Cannot find Thunderbird installation."));
        return;
    }
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("openEmailWithAttach"),
                         QStringLiteral("prog:%1 -compose \"%2\"").arg(QString::fromLatin1(thunderbird), text));
    // Detached: the GUI goes on while the mail program starts.
    startProgram(QString::fromLatin1(thunderbird), {QStringLiteral("-compose"), text});
}

void ScreenHandler::openEmailWithTobit(QString target)
{
    MainFrame::teskdebug("ScreenHandler", "openEmailWithTobit", "QString target");
    QString text = target;
    // The '&' ends one name and also begins the next marker. It stays unread in the text when a
    // name ends, so a following attachment is still found.
    if (!anchorAttachments(&text, QStringLiteral("&attachment="), QLatin1Char('&'), "openEmailWithTobit"))
        return;
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("openEmailWithTobit"),
                         QStringLiteral("runtxt: ") + text);
    startProgram(QStringLiteral("rundll32"), {QStringLiteral("url.dll,FileProtocolHandler"), text});
}

void ScreenHandler::openLocalFile(QString name)
{
    MainFrame::teskdebug("ScreenHandler", "openLocalFile", "QString name");
    const QString path = insideTransferDir(name);
    if (path.isEmpty()) {
        refused("openLocalFile", name);
        return;
    }
    // insideTransferDir builds on whatever form transferDir returns; the opener gets an absolute
    // path in each case.
    FileOpener::openLocalFileWithDesktop(QFileInfo(path).absoluteFilePath());
}

// Every path runs down to the one answer at the end: 1 when play reports success, 0 for a refused
// name, a missing file, no sound functions or a failed play. An early return would leave the front
// call unanswered.
void ScreenHandler::playSound(QString file)
{
    MainFrame::teskdebug("ScreenHandler", "playSound", "QString file");
    QDir soundDir(QCoreApplication::applicationDirPath() + QStringLiteral("/media"));
    if (!soundDir.exists())
        soundDir = QDir(QCoreApplication::applicationDirPath());
    const QString dir = QDir::cleanPath(soundDir.absolutePath());
    // The same test as in insideTransferDir, here against the sound directory.
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + file);
    int result = 0;
    if (!path.startsWith(dir + QLatin1Char('/'))) {
        qCWarning(lcScreen, ">>> playSound: '%s' lies outside the sound directory - refused", qPrintable(file));
        fflush(stderr);
    } else if (QFileInfo(path).isFile()) {
        const SoundFunctions *sounds = SoundModule::functions();
        result = sounds && sounds->play(path, this) ? 1 : 0;
    }
    answerFrontCall(QString::number(result));
}

void ScreenHandler::setClipboard(QString text)
{
    MainFrame::teskdebug("ScreenHandler", "setClipboard", "QString text");
    // The clipboard exists only with a GUI application; under a plain QCoreApplication the cast
    // gives null and the text is dropped.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->clipboard()->setText(text, QClipboard::Clipboard);
}

void ScreenHandler::dial(QString number)
{
    Q_UNUSED(number)
}

void ScreenHandler::printpdf(QString file)
{
    Q_UNUSED(file)
}

void ScreenHandler::getOpenWithProgram(QString ignored)
{
    Q_UNUSED(ignored)
    answerFrontCall(QStringLiteral("libreoffice"));
}

void ScreenHandler::closeProgramm()
{
    MainFrame::teskdebug("ScreenHandler", "closeProgramm", "");
    // Does nothing while a form is open. Without one it sends the trigger itself, for pid 4711 as
    // <TRIGGERED ID="-999" ENVELOPEID="4711"/>.
    if (!m_window.p_fglform)
        return;
    makeFglFormResponse(QStringLiteral("<TRIGGERED ID=\"-999\" ENVELOPEID=\"") + QString::number(m_run.pid)
                        + QStringLiteral("\"/>"));
}

// ---- members no command reaches ----

void ScreenHandler::checkForUpdate()
{
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("STARTUP ScreenHandler::checkForUpdate program=%1 pid=%2")
                                  .arg(MainFrame::progName)
                                  .arg(m_run.p_pid));
    // A name with "TESK" goes on only if it also has "TESK4" or "TESK5", and "TESK_backup" stops
    // in any case. A name without "TESK" goes on as well.
    const QString program = MainFrame::progName;
    if (program.contains(QLatin1String("TESK_backup"))
        || (program.contains(QLatin1String("TESK")) && !program.contains(QLatin1String("TESK4"))
            && !program.contains(QLatin1String("TESK5"))))
        return;
    // Both delete themselves when done: the check may outlive this program's screen handler.
    (new MasterUpdate(nullptr))->run();
    auto *manager = new DownloadManager(false);
    // The login window the check logs in as: the main window's, when it still shows one.
    manager->setHost(std::make_unique<LoginUpdateHost>(
        MainFrame::lastmainframe ? qobject_cast<LoginForm *>(MainFrame::lastmainframe->centralWidget()) : nullptr));
    // Connected before the search is queued, since this signal is what frees the parentless
    // manager.
    connect(manager, &DownloadManager::checkFinished, manager, &QObject::deleteLater);
    QTimer::singleShot(0, manager, &DownloadManager::searchForUpdate);
}

void ScreenHandler::showUpdateError()
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Update"),
                                tr("This update needs a newer version of the operating system."), QMessageBox::Ok);
    // Nobody keeps the pointer: show returns at once and the box frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void ScreenHandler::createStdProgWindow()
{
    // A second request brings the open window to the front instead of creating another.
    if (m_officeWindow) {
        m_officeWindow->raise();
        m_officeWindow->activateWindow();
        return;
    }
    auto *window = new OfficeProgramWindow;
    window->setWindowTitle(tr("Please choose an Office installation: "));
    // The window has no parent, so this connection ties its life to the handler.
    connect(this, &QObject::destroyed, window, &QObject::deleteLater);
    connect(window, &OfficeProgramWindow::applyRequested, this, &ScreenHandler::saveOfficeInstallation);
    m_officeWindow = window;
    showLooseOverOpener(window, false);
}

void ScreenHandler::saveOfficeInstallation()
{
    auto *window = qobject_cast<OfficeProgramWindow *>(m_officeWindow.data());
    if (!window)
        return;
    // The choices are read from the window's boxes before it is closed.
    OfficeProgramWindow::storeChoice(window->tableProgramBox(), window->documentProgramBox());
    window->close();
}

void ScreenHandler::executeFile(int wait, QString fileName)
{
    Q_UNUSED(wait) // waiting for the office program belongs to the protocol engine
    const QString path = insideTransferDir(fileName);
    if (path.isEmpty()) {
        refused("executeFile", fileName);
        return;
    }
    FileOpener::openLocalFileWithDesktop(path);
}
