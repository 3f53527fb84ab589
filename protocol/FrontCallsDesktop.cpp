/*
 * Serves front calls for the desktop, help pages, office documents, combo boxes and progress
 * displays. runDesktopServiceCall compares the full call name in one chain of branches; a branch
 * appends answer values, posts a request to the screen handler, or both, and sets expect to 0
 * where the handler sends the answer. The editor, office file and combo box lookups that wait set
 * blocked first, then poll with short sleeps until done, or until the connection or screen handler
 * is gone. executeFile resolves a name against the transfer directory, refuses programs, and
 * leaves its outcome in desktopOpenResult, which runTeskExecute turns into the answer.
 */
#include "FrontCalls.h"

#include "FileTransfer.h"

#include "FileHelpers.h"
#include "IDesktopServices.h"
#include "LogCategories.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "TextHelpers.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>

#include <cstdio>

namespace {

// Only joins the two parts; it does not check that the result stays inside the directory. Both
// callers also put the name or the joined path through FileTransfer::resolveInTransferDir, and
// that result decides whether the file is used.
QString inTransferDir(const QString &fileName)
{
    return FileTransfer::transferDir() + QLatin1Char('/') + fileName;
}

// A received file must never be started as a program: executables, scripts and launchers
// are refused whatever their extension promises.
bool isProgramOrLauncher(const QString &path)
{
    // The tests run from cheap to costly: file kind, permission bit, suffix, and last the MIME
    // type, which may have to read the file. One hit is enough to refuse.
    const QFileInfo info(path);
    // A missing file or a directory is no program, so false here does not mean that the path can
    // be opened. A symlink is judged by the file it points to.
    if (!info.isFile())
        return false;
    // This is the permission of the current user, so a plain document with its execute bit set is
    // refused too.
    if (info.isExecutable())
        return true;
    static const QStringList programSuffixes = {
        QStringLiteral("desktop"), QStringLiteral("sh"),    QStringLiteral("bash"),    QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),   QStringLiteral("fish"),    QStringLiteral("run"),
        QStringLiteral("bin"),     QStringLiteral("appimage"), QStringLiteral("exe"),  QStringLiteral("com"),
        QStringLiteral("bat"),     QStringLiteral("cmd"),   QStringLiteral("msi"),     QStringLiteral("jar"),
        QStringLiteral("py"),      QStringLiteral("pl"),    QStringLiteral("rb"),      QStringLiteral("so"),
        QStringLiteral("elf"),     QStringLiteral("command"), QStringLiteral("scr"),   QStringLiteral("pif"),
        QStringLiteral("vbs"),     QStringLiteral("ps1"),   QStringLiteral("deb"),     QStringLiteral("rpm"),
    };
    // suffix() is the part after the last dot, and lower case makes the list match any spelling:
    // "Setup.EXE" gives "exe" and "notes.txt.sh" gives "sh". New entries in the list must be lower
    // case without a dot.
    if (programSuffixes.contains(info.suffix().toLower()))
        return true;
    // Base types are enough here, because the comparison below uses inherits(), which is true for
    // the type itself and for types derived from it.
    static const QStringList programTypes = {
        QStringLiteral("application/x-executable"),     QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),     QStringLiteral("application/x-executable-script"),
    };
    const QMimeDatabase mimes;
    // By content as well: a program does not become harmless by being named .ods.
    for (const QMimeType &type : {mimes.mimeTypeForFile(info, QMimeDatabase::MatchDefault),
                                  mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent)}) {
        for (const QString &programType : programTypes) {
            if (type.inherits(programType))
                return true;
        }
    }
    // Reached only when permission, suffix, name type and content type all gave no hit.
    return false;
}

// The data file is read and the output written by the generator, both by the names the
// server sent; neither may lead out of the transfer directory.
bool reportFilesStayInTransferDir(const QString &dataFile, const QString &outputFile)
{
    // Only the two flags count; the resolved paths are dropped on purpose. The output file usually
    // does not exist before the run, so an empty path must not be taken as a refusal.
    bool dataOutside = false;
    bool outputOutside = false;
    // Both names are resolved before either is judged, so the warning is written once and shows
    // the pair together.
    FileTransfer::resolveInTransferDir(dataFile, &dataOutside);
    FileTransfer::resolveInTransferDir(outputFile, &outputOutside);
    if (dataOutside || outputOutside)
        qCWarning(lcProtocol,
                  ">>> ui.tesk.repgen: data '%s' or output '%s' lies outside the transfer directory - refused",
                  dataFile.toUtf8().constData(), outputFile.toUtf8().constData());
    return !dataOutside && !outputOutside;
}

// The folders whose pages "ui.tesk.openhelp" shows: the client's help and the transfer directory.
QStringList helpFolders()
{
    // Each entry of localPageFolders() is a pair, and its second half is the folder path that
    // localHelpPage compares against.
    QStringList paths;
    for (const auto &folder : FileTransfer::localPageFolders())
        paths << folder.second;
    return paths;
}

// The local help page a target means: the existing file itself when it lies in a help folder
// (symlinks followed), else the file of its reduced name in the transfer directory; empty when
// there is neither. A page elsewhere is never shown: the server could name any file.
QString localHelpPage(const QString &target)
{
    // canonicalFilePath() removes ".." and follows symlinks, so the comparison below sees where
    // the file really is. It is empty for a file that does not exist, and then only the reduced
    // name is tried.
    const QString canonical = QFileInfo(target).canonicalFilePath();
    if (!canonical.isEmpty() && QFileInfo(canonical).isFile()) {
        for (const QString &folder : helpFolders()) {
            // The added slash keeps the match on a folder boundary: with the folder /opt/help,
            // /opt/help/a.html matches but /opt/help-old/a.html does not.
            if (canonical.startsWith(folder + QLatin1Char('/')))
                return canonical;
        }
        // The warning does not end the search: the reduced name may still be found in the transfer
        // directory, and that file is returned instead of the one asked for.
        qCWarning(lcProtocol).noquote() << "ui.tesk.openhelp:" << target
                                        << "lies outside the help and transfer folders - not shown";
    }
    // A target that reduces to nothing must not be resolved, so the empty result is returned
    // directly.
    const QString reduced = FileTransfer::reducedFileName(target);
    return reduced.isEmpty() ? QString() : FileTransfer::resolveInTransferDir(reduced);
}

// The text after the last dot with its case kept: "list.tar.gz" gives "gz", while "README" and
// "list." both give an empty string. A caller that has to tell these two apart must look for the
// dot itself.
QString dotSuffix(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

} // namespace

// Returns true when the name was handled here, even if the call failed and its answer says so.
// Branches that need the desktop interface test it in their condition, so without one those names
// fall through the chain and end in false, with the call left unchanged. The methods of the screen
// handler are named by strings, so renaming one there is not caught by the compiler here.
bool ProtocolHandler::runDesktopServiceCall(FrontCall &call)
{
    ScreenHandler *sh = p_currSH;
    const QString &name = call.name;
    // The handler belongs to the GUI thread and can be deleted while this thread waits. The
    // lambdas and the waits take this guarded pointer, which then becomes null, and not the raw
    // sh.
    const QPointer<ScreenHandler> handler(sh);
    IDesktopServices *desktop = m_desktop;

    if (name == QLatin1String("ui.tesk.printpdf")) {
        // The screen handler answers this call itself; without expect at 0 a second answer could
        // be expected from here.
        HandlerCall::post(sh, "printpdf", Q_ARG(QString, call.text(0)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.tesk.openeditor") && desktop) {
        const QString file = call.text(1);
        // The editor gets the session's encoding as a flag: true for every locale that is not
        // UTF-8.
        const bool latin1 = !isUtf8Locale(encodingName());
        // Set before the first wait, so that it holds however the wait ends.
        call.blocked = true;
        // Shared and captured by value, because runAndWait can return on cancellation while work
        // that has already started is still running and about to store its result. A reference to
        // a local variable would then dangle. The inner QPointer becomes null when the editor is
        // deleted.
        auto editor = QSharedPointer<QPointer<QObject>>::create();
        FrontCalls::runAndWait(
            [handler, file, latin1, editor, desktop]() {
                // The handler may have been deleted between queuing and running this work; the
                // editor pointer then stays null.
                if (!handler)
                    return;
                *editor = desktop->openEditor(handler, file, latin1);
            },
            [this]() { return blockingWaitsCancelled(); });
        // The editor sets its closed flag when it closes, saved or not; a deleted editor, a
        // deleted screen handler or a lost connection end the wait as well.
        forever {
            auto closed = QSharedPointer<QAtomicInt>::create(0);
            const bool asked = FrontCalls::runAndWait(
                [editor, closed, desktop]() { closed->storeRelease(desktop->isEditorClosed(editor->data()) ? 1 : 0); },
                [this]() { return blockingWaitsCancelled(); });
            if (!asked || closed->loadAcquire() || !sleepUnlessCancelled(100, handler))
                break;
        }
        // The answer is the same whether the editor was closed, never opened or the wait was
        // cancelled.
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.getdevice")) {
        call.values << QStringLiteral("desktop") << QStringLiteral("max");
    } else if (name == QLatin1String("ui.tesk.version")) {
        call.values << QStringLiteral("tesk5");
    } else if (name == QLatin1String("ui.tesk.mdi") && desktop) {
        call.values << (desktop->isMdiEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (name == QLatin1String("ui.tesk.history_add") && desktop) {
        // Every field is trimmed, the fifth before it is read as a number; there, text that is not
        // a number counts as 0.
        auto p = [&call](int i) { return call.text(i).trimmed(); };
        desktop->addToRecent(p(0), p(1), p(2), p(3), FrontCalls::toNumber(p(4)), p(5), p(6));
        call.values << QStringLiteral("1");
    } else if (name == QLatin1String("ui.tesk.systraymessage") && desktop) {
        desktop->showSystemTrayMessage(call.text(0, QStringLiteral("TESK")), call.text(1, QString()));
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.toast") && desktop) {
        // The defaults 3 and 4000 stand in only for missing parameters; one that is present but
        // not a number becomes 0.
        desktop->showToast(handler, call.text(0, QString()), call.number(1, 3), call.number(2, 4000));
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.fieldhelp") && desktop) {
        qCDebug(lcProtocol) << ">>> ui.tesk.fieldhelp called";
        const QString title = call.text(0, QStringLiteral("Help"));
        const QString text = call.text(1, QString());
        desktop->showFieldHelp(title, text);
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.progress_start")) {
        const QString text = call.text(0, QString());
        fprintf(stderr, ">>> ui.tesk.progress_start received\n");
        // The progress text is the program's value: written only with the protocol trace on.
        if (lcProtocol().isDebugEnabled())
            fprintf(stderr, ">>> text: %s, p_currScreenHandler: %p\n", text.toUtf8().constData(), static_cast<void *>(sh));
        // Without a screen handler nothing is shown, but the call still gets its "0" below.
        if (sh)
            HandlerCall::post(sh, "showStatusProgress", Q_ARG(QString, text));
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.progress_update")) {
        if (sh)
            HandlerCall::post(sh, "updateStatusProgress",
                              Q_ARG(int, call.number(0, -1)), Q_ARG(QString, call.text(1, QString())));
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.progress_stop")) {
        if (sh)
            HandlerCall::post(sh, "hideStatusProgress");
        call.values << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.openhelp")) {
        const QString language = call.text(0, QStringLiteral("de")).trimmed();
        const QString helpName = call.text(1, QString()).trimmed();
        const QString address = call.text(2, QString()).trimmed();
        QString target = address;
        // Answers of this call: "-2" when neither an address nor a help name was given, "-1" when
        // no page could be found, "0" when the page was handed to the screen handler. An address
        // takes precedence over the help name.
        if (target.isEmpty() && helpName.isEmpty()) {
            call.values << QStringLiteral("-2");
        } else {
            if (target.isEmpty()) {
                // The variable may also hold a web address: the target built from it goes through
                // the same http test below as an address sent by the server.
                QString base = qEnvironmentVariable("THELP");
                if (base.isEmpty())
                    base = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
                // The names stay names, as the FILE command takes them: no folder of their own.
                const QString page = FileTransfer::reducedFileName(helpName);
                const QString folder = language.isEmpty() ? language : FileTransfer::reducedFileName(language);
                // With the base /srv/help, the language "de" and the name "orders", the target is
                // /srv/help/html_de/orders.html. An empty language is allowed, but one that was
                // given and reduces to nothing leaves the target empty, which ends in "-1".
                if (!page.isEmpty() && (language.isEmpty() || !folder.isEmpty()))
                    target = QStringLiteral("%1/html_%2/%3.html").arg(base, folder, page);
            }
            // The test is case-sensitive and knows only these two schemes; any other target is
            // treated as a local file and must pass localHelpPage.
            if (target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"))) {
                HandlerCall::post(sh, "openHelpUrl", Q_ARG(QString, target),
                                  Q_ARG(QString, language), Q_ARG(QString, helpName));
                call.values << QStringLiteral("0");
            } else {
                target = target.isEmpty() ? QString() : localHelpPage(target);
                if (!target.isEmpty()) {
                    HandlerCall::post(sh, "openHelpUrl", Q_ARG(QString, target),
                                      Q_ARG(QString, language), Q_ARG(QString, helpName));
                    call.values << QStringLiteral("0");
                } else {
                    call.values << QStringLiteral("-1");
                }
            }
        }
    } else if (name == QLatin1String("ui.tesk.openhelpeditor")) {
        const QString language = call.text(0, QStringLiteral("de")).trimmed();
        const QString helpName = call.text(1, QString()).trimmed();
        const QString title = call.text(2, QString()).trimmed();
        const QString kind = call.text(3, QStringLiteral("module")).trimmed();
        qCDebug(lcProtocol) << ">>> ui.tesk.openhelpeditor called";
        qCDebug(lcProtocol) << ">>> openHelpEditor params:" << language << helpName << title << kind;
        // The help name is the one required parameter; language and kind have defaults, and the
        // title may be empty.
        if (helpName.isEmpty()) {
            call.values << QStringLiteral("-2");
        } else {
            HandlerCall::post(sh, "openHelpEditor", Q_ARG(QString, language),
                              Q_ARG(QString, helpName), Q_ARG(QString, title), Q_ARG(QString, kind));
            call.values << QStringLiteral("0");
        }
    } else if (name == QLatin1String("ui.tesk.setclipboard")) {
        HandlerCall::post(sh, "setClipboard", Q_ARG(QString, call.text(0)));
    } else if (name == QLatin1String("ui.tesk.ignoreofficeversion")) {
        const QString kind = call.text(0);
        // Only "ods" and "odt" have a setting behind them; for any other kind the key stays empty
        // and no value is appended.
        const QString key = kind == QLatin1String("ods")   ? QStringLiteral("rpgTemplates")
                            : kind == QLatin1String("odt") ? QStringLiteral("dgTemplates")
                                                           : QString();
        if (!key.isEmpty()) {
            const QString stored = TESK::readSettingsFromLocalIni(QString(), key);
            // A stored "-1" is reported as "1"; every other stored text goes out unchanged.
            call.values << (stored == QLatin1String("-1") ? QStringLiteral("1") : stored);
        }
    } else if (name == QLatin1String("ui.tesk.repgen") && desktop) {
        // "0" when the document was written; "500" for a refused template or a failed run.
        const QString templateFile = call.text(0);
        // completeSuffix() takes everything after the first dot, so "invoice.ods" is accepted
        // while "invoice.v2.ods" gives "v2.ods" and is refused with "500".
        const QString suffix = QFileInfo(templateFile).completeSuffix();
        bool written = false;
        // The checks stand left to right before the generator starts: the template must be of a
        // known kind and exist in the transfer directory, and data and output must stay inside it.
        // The generator gets the cancel test, so a lost connection can end a long run.
        if ((suffix == QLatin1String("ods") || suffix == QLatin1String("odt"))
            && !FileTransfer::resolveInTransferDir(templateFile).isEmpty()
            && reportFilesStayInTransferDir(call.text(1), call.text(2))) {
            written = desktop->generateReport(templateFile, call.text(1), call.text(2),
                                              [this]() { return blockingWaitsCancelled(); });
        }
        call.values << (written ? QStringLiteral("0") : QStringLiteral("500")) << QStringLiteral("0");
    } else if (name == QLatin1String("ui.tesk.checkodffile") && desktop) {
        const QFileInfo document(call.text(0));
        // baseName() and completeSuffix() drop any folder the server sent and together give the
        // plain name again: "tmp/letter.v1.odt" becomes "letter.v1.odt" in the transfer directory.
        const QString path = inTransferDir(document.baseName() + QLatin1Char('.') + document.completeSuffix());
        QFile file(FileTransfer::resolveInTransferDir(path));
        // Opening the file only proves that it exists and can be read; the document info is
        // created from the path, not from this handle. An empty name means that the path could not
        // be resolved.
        if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
            qCDebug(lcProtocol) << "Datei nicht geoffnet";
            call.values << QStringLiteral("0");
        } else {
            call.values << (desktop->createDocumentInfo(path, call.text(1)) ? QStringLiteral("1") : QStringLiteral("0"));
            file.close();
        }
    } else if (name == QLatin1String("ui.tesk.odftopdf")) {
        call.values << QStringLiteral("0") << QString();
    } else if (name == QLatin1String("ui.tesk.md5hashfile")) {
        const QString fileName = call.text(0);
        // This one name is looked up in the settings folder and not in the transfer directory. The
        // lock keeps the checksum from being taken while another holder of the mutex is working on
        // the file.
        if (fileName == QLatin1String("settings.ini")) {
            QMutexLocker locker(TESK::settingsIniMutex());
            call.values << TESK::md5hashfromfile(TESK::getPathToSettingsIni() + fileName);
        } else {
            bool outside = false;
            const QString path = FileTransfer::resolveInTransferDir(fileName, &outside);
            if (outside)
                qCWarning(lcProtocol, ">>> ui.tesk.md5hashfile: '%s' lies outside the transfer directory - refused",
                          fileName.toUtf8().constData());
            // "0" stands for a missing file as well as for one outside the directory; only the
            // second case is logged.
            call.values << (path.isEmpty() ? QStringLiteral("0") : TESK::md5hashfromfile(path));
        }
    } else if (name == QLatin1String("ui.tesk.getbasename")) {
        call.values << getOriginalBasename(call.text(0));
    } else if (name == QLatin1String("ui.tesk.execute") && desktop) {
        runTeskExecute(call);
    } else if (name == QLatin1String("ui.tesk.getstdtableprog") || name == QLatin1String("ui.tesk.getstdocumentprog")) {
        const bool table = name == QLatin1String("ui.tesk.getstdtableprog");
        const QString key = table ? QStringLiteral("stdTableProg") : QStringLiteral("stdDocumentProg");
        const int stored = FrontCalls::toNumber(TESK::readSettingsFromLocalIni(QString(), key));
        // A missing, non-numeric, zero or negative setting counts as not stored. The default 2 is
        // then saved, so the next call finds it and takes the first branch.
        if (stored > 0) {
            call.values << QString::number(stored);
        } else {
            TESK::saveSettingsToLocalIni(QString(), key, QStringLiteral("2"));
            fprintf(stderr, table ? ">>> Office: No stdTableProg stored, defaulting to %d\n"
                                  : ">>> Office: No stdDocumentProg stored, defaulting to %d\n",
                    2);
            call.values << QStringLiteral("2");
        }
    } else if (name == QLatin1String("ui.tesk.getopenwithprogram")) {
        HandlerCall::post(sh, "getOpenWithProgram", Q_ARG(QString, call.elementText(0)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.interface.settext")) {
        HandlerCall::post(sh, "setInterfaceText", Q_ARG(QString, call.elementText(0)));
    } else if (name == QLatin1String("ui.tesk.filebrowser")) {
        HandlerCall::post(sh, "getFileBrowser", Q_ARG(QString, call.text(0)),
                          Q_ARG(QString, call.text(1)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.combobox.additem")) {
        HandlerCall::post(sh, "addComboBoxItem", Q_ARG(int, call.number(0, -1)),
                          Q_ARG(QString, call.text(1, QString())), Q_ARG(QString, call.text(2, QString())));
    } else if (name == QLatin1String("ui.combobox.removeitem")) {
        HandlerCall::post(sh, "removeComboBoxItem", Q_ARG(int, call.number(0, -1)),
                          Q_ARG(QString, call.text(1, QString())));
    } else if (name == QLatin1String("ui.combobox.clear")) {
        // The id is kept in the session as well as posted, so it stays available after this call
        // has ended.
        m_comboBoxId = FrontCalls::toNumber(call.elementText(0));
        HandlerCall::post(sh, "clearComboBox", Q_ARG(int, m_comboBoxId));
    } else if (name == QLatin1String("ui.combobox.forname") && desktop) {
        runComboBoxForName(call);
    } else if (name == QLatin1String("ui.combobox.getcolumnname")) {
        HandlerCall::post(sh, "getColumnNameComboBox",
                          Q_ARG(int, FrontCalls::toNumber(call.elementText(0))));
        call.expect = 0;
    } else if (name == QLatin1String("ui.combobox.getitemname")) {
        HandlerCall::post(sh, "getItemNameComboBox", Q_ARG(int, call.number(0, -1)),
                          Q_ARG(int, call.number(1, -1)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.combobox.getitemcount")) {
        HandlerCall::post(sh, "getItemCountComboBox",
                          Q_ARG(int, FrontCalls::toNumber(call.elementText(0))));
        call.expect = 0;
    } else if (name == QLatin1String("ui.combobox.getitemtext")) {
        // The program waits for its answer: the screen handler gives the item's display text.
        HandlerCall::post(sh, "getItemTextComboBox", Q_ARG(int, call.number(0, -1)),
                          Q_ARG(int, call.number(1, -1)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.combobox.gettablename")) {
        HandlerCall::post(sh, "getTableNameComboBox",
                          Q_ARG(int, FrontCalls::toNumber(call.elementText(0))));
        call.expect = 0;
    } else if (name == QLatin1String("ui.combobox.gettag")) {
        // Nothing to do.
    } else if (name == QLatin1String("ui.combobox.getindexof")) {
        HandlerCall::post(sh, "getIndexOfComboBox", Q_ARG(int, call.number(0, -1)),
                          Q_ARG(QString, call.text(1, QString())));
        call.expect = 0;
    } else if (name == QLatin1String("ui.menu.showhide")) {
        QString option;
        // The parameters come in pairs of option name and flag: "save", "Y", "print", "N" shows
        // save and hides print. Every flag other than "Y" hides, and a last name without a flag
        // has no effect.
        for (int i = 0; i < call.count(); ++i) {
            if (i % 2 == 0) {
                option = call.text(i);
                continue;
            }
            if (call.text(i) == QLatin1String("Y"))
                HandlerCall::post(sh, "showOption", Q_ARG(QString, option));
            else
                HandlerCall::post(sh, "hideOption", Q_ARG(QString, option));
            option.clear();
        }
    } else if (name == QLatin1String("ui.progress.create")) {
        HandlerCall::post(sh, "createProgressWindow", Q_ARG(int, 1));
        call.expect = 0;
    } else if (name == QLatin1String("ui.progress.show") || name == QLatin1String("ui.progress.hide")) {
        HandlerCall::post(sh, "setProgressVisible", Q_ARG(int, call.number(0)),
                          Q_ARG(bool, name == QLatin1String("ui.progress.show")));
    } else if (name == QLatin1String("ui.progress.settitle")) {
        HandlerCall::post(sh, "setProgressTitle", Q_ARG(int, call.number(0)),
                          Q_ARG(QString, call.text(1)));
    } else if (name == QLatin1String("ui.progress.settext")) {
        HandlerCall::post(sh, "setProgressText", Q_ARG(int, call.number(0)),
                          Q_ARG(QString, call.text(1)), Q_ARG(int, call.number(2, 0)));
    } else if (name == QLatin1String("ui.progress.close")) {
        HandlerCall::post(sh, "closeProgressWindow", Q_ARG(int, call.number(0)));
    } else if (name == QLatin1String("ui.form.progress.start")) {
        HandlerCall::post(sh, "showStatusProgress", Q_ARG(QString, call.text(0, QString())));
    } else if (name == QLatin1String("ui.form.progress.update")) {
        HandlerCall::post(sh, "updateStatusProgress", Q_ARG(int, call.number(0, -1)),
                          Q_ARG(QString, call.text(1, QString())));
    } else if (name == QLatin1String("ui.form.progress.stop")) {
        HandlerCall::post(sh, "hideStatusProgress");
    } else {
        // No branch matched, so neither the values nor expect were touched.
        return false;
    }
    return true;
}

// Answers "0" for a missing name or a refused program, "1" for a file opened without waiting, "3"
// for docx, and for the waiting types the result of the opening. Text files go to the screen
// handler's editor, which sends the answer. The caller must have made sure that m_desktop is set,
// as it is used here without a test.
void ProtocolHandler::runTeskExecute(FrontCall &call)
{
    if (call.count() < 1) {
        // Nothing to open; a file name is required.
        call.values << QStringLiteral("0");
        return;
    }
    const QString file = call.text(0);
    const QString extension = dotSuffix(file);
    // A name without any dot counts as text, so "README" and "notes.txt" both go to the editor
    // while "notes.csv" goes on below.
    const bool textFile = extension == QLatin1String("txt") || !file.contains(QLatin1Char('.'));
    if (textFile) {
        HandlerCall::post(p_currSH, "createTextEditor", Q_ARG(QString, file),
                          Q_ARG(QString, QStringLiteral("nowrap")), Q_ARG(int, 0),
                          Q_ARG(bool, !isUtf8Locale(encodingName())), Q_ARG(bool, true));
        call.expect = 0;
        return;
    }

    const QString path = FileTransfer::resolveInTransferDir(file);
    // executeFile makes the same check, but the xlsm branch does not go through it, so the refusal
    // has to stand before the types are told apart.
    if (!path.isEmpty() && isProgramOrLauncher(path)) {
        qCWarning(lcProtocol, ">>> ui.tesk.execute: '%s' is a program or launcher - refused",
                  path.toUtf8().constData());
        HandlerCall::post(p_currSH, "MsgBox", Q_ARG(QString, QStringLiteral("ERROR")),
                          Q_ARG(QString, QStringLiteral("Refused to open %1: programs and launchers received "
                                                        "from the server are never started.")
                                             .arg(QFileInfo(path).fileName())),
                          Q_ARG(QString, QStringLiteral("Critical")), Q_ARG(QString, QStringLiteral("Ok")),
                          Q_ARG(QString, QStringLiteral("Ok")), Q_ARG(int, 0));
        // Reset here because executeFile, which normally sets it, is not reached; otherwise the
        // result of an earlier file would remain.
        desktopOpenResult = 0;
        call.values << QStringLiteral("0");
        return;
    }

    static const QStringList waitingTypes = {QStringLiteral("ods"), QStringLiteral("odt"), QStringLiteral("xls"),
                                             QStringLiteral("xlsx"), QStringLiteral("doc"), QStringLiteral("rtf"),
                                             QStringLiteral("csv"), QStringLiteral("html1")};
    if (waitingTypes.contains(extension)) {
        // Set before executeFile, which can hold this thread until the office program lets go of
        // the file.
        call.blocked = true;
        executeFile(1, file);
        call.values << QString::number(desktopOpenResult);
    } else if (extension == QLatin1String("xlsm")) {
        call.blocked = true;
        // Waits until the workbook was saved (its checksum changed), or about ten minutes.
        QThread *watcher = m_desktop->watchWorkbookUntilSaved(file);
        const QPointer<ScreenHandler> handler(p_currSH);
        // Leaving the loop early ends only the waiting of this thread; the watcher itself is not
        // stopped here.
        while (!watcher->isFinished()) {
            if (!sleepUnlessCancelled(5, handler))
                break;
        }
    } else if (extension == QLatin1String("docx")) {
        executeFile(0, file);
        call.values << QStringLiteral("3");
    } else {
        // The answer is fixed: a failure shows up only in the message box that executeFile posts,
        // not in the value.
        executeFile(0, file);
        call.values << QStringLiteral("1");
    }
}

// Opens the file with the desktop's program and sets desktopOpenResult to 1 or 0. With
// waitForFinish at 1 it then blocks until the program has released the file. The result tells only
// whether the opening worked; a wait that times out or is cancelled leaves it at 1.
void ProtocolHandler::executeFile(int waitForFinish, QString file)
{
    TESK::trace("ProtocolHandler", "executeFile", "int waitForFinish, QString file");
    bool outside = false;
    QString path = FileTransfer::resolveInTransferDir(file, &outside);
    // An unresolved name still needs a full path for the log and the message box. When the name
    // lies outside the directory, the flag set above makes sure that this path is never opened.
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(inTransferDir(file)).absoluteFilePath());
    qCDebug(lcProtocol) << "fileName: " << path;
    qCDebug(lcProtocol) << "waitForFinish: " << waitForFinish;
    // Taken before the desktop gets the file, so the moment passed to isFileHeldByEditor lies
    // before anything the program does with it.
    const QDateTime opened = QDateTime::currentDateTime();

    if (outside) {
        qCWarning(lcProtocol, ">>> executeFile: '%s' lies outside the transfer directory - refused",
                  file.toUtf8().constData());
        desktopOpenResult = 0;
    } else if (isProgramOrLauncher(path)) {
        qCWarning(lcProtocol, ">>> executeFile: '%s' is a program or launcher - refused", path.toUtf8().constData());
        desktopOpenResult = 0;
    } else {
        desktopOpenResult = m_desktop->openWithDesktop(path) ? 1 : 0;
    }
    // Refusals and failed openings meet here, so the user gets the same message for each and no
    // wait is started.
    if (!desktopOpenResult) {
        HandlerCall::post(p_currSH, "MsgBox", Q_ARG(QString, QStringLiteral("ERROR")),
                          Q_ARG(QString, QStringLiteral("Could not open file: %1").arg(path)),
                          Q_ARG(QString, QStringLiteral("Critical")), Q_ARG(QString, QStringLiteral("Ok")),
                          Q_ARG(QString, QStringLiteral("Ok")), Q_ARG(int, 0));
        return;
    }
    if (waitForFinish != 1)
        return;

    // Wait until the office program released the file: two free checks in a row after it
    // held the file once, or 60 seconds when it never showed a lock.
    const QPointer<ScreenHandler> handler(p_currSH);
    // Two states in one loop: until the file has been held once, only the time limit counts;
    // afterwards only free checks count and there is no time limit. The checks held, free, held,
    // free, free end at the fifth, because the third sets the count back to 0.
    bool heldOnce = false;
    int freeChecks = 0;
    QElapsedTimer clock;
    clock.start();
    forever {
        if (m_desktop->isFileHeldByEditor(path, opened)) {
            heldOnce = true;
            freeChecks = 0;
        } else if (heldOnce) {
            if (++freeChecks >= 2)
                break;
        } else if (clock.elapsed() >= 60000) {
            // The file was never seen as held, for example because the program takes no lock or
            // was closed between two checks.
            break;
        }
        if (!sleepUnlessCancelled(2000, handler))
            break;
    }
    qCDebug(lcProtocol) << "executeFile: editor held file:" << (heldOnce ? "true" : "false") << path;
}

// Answers the id of the combo box with the given field name, or "-1" when it is not found or the
// wait was cancelled. It waits in two stages, first for a form without a limit, then for the field
// in it for a limited number of tries.
void ProtocolHandler::runComboBoxForName(FrontCall &call)
{
    const QString fieldName = call.elementText(0);
    call.blocked = true;
    const QPointer<ScreenHandler> handler(p_currSH);
    auto cancelled = [this]() { return blockingWaitsCancelled(); };
    // Returns whether a form exists and the id found in it. Both results are shared pointers for
    // the same reason as in the editor call: started work may finish after a cancelled wait. If
    // the work never ran, the start values false and -1 are returned.
    auto lookUp = [&]() {
        auto id = QSharedPointer<int>::create(-1);
        auto hasForm = QSharedPointer<bool>::create(false);
        IDesktopServices *desktop = m_desktop;
        FrontCalls::runAndWait(
            [handler, fieldName, id, hasForm, desktop]() { *hasForm = desktop->fieldIdByName(handler, fieldName, id.data()); },
            cancelled);
        return qMakePair(*hasForm, *id);
    };

    // A form may still be on its way from the GUI thread.
    while (!lookUp().first) {
        // Only a cancelled wait or a vanished screen handler leaves this loop without a form.
        if (!sleepUnlessCancelled(100, handler)) {
            call.values << QStringLiteral("-1");
            return;
        }
    }
    // The form can be there before its field is, so -1 is not final at once: up to eleven checks
    // are made, each followed by a pause while the id is missing.
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (lookUp().second != -1)
            break;
        if (!sleepUnlessCancelled(100, handler))
            break;
    }
    // Asks once more, because the field may have appeared during the last pause; a field still
    // missing gives "-1".
    call.values << QString::number(lookUp().second);
}
