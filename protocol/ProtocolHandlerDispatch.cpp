/*
 * Turns one command element into work queued for the bound screen handler, plus log and incident
 * files written on the calling thread. outputTree picks a branch by element name. Program start
 * reads the local definition files and posts their contents ahead of the window creation, so the
 * posting order is the order of set-up. A program stop with a non-zero exit code gathers the
 * message lines once and uses them for the error log, the incident and the message box. The
 * branches share p_currSH as target, and it may become null while they run.
 */
#include "ProtocolHandler.h"

#include "Diagnostics.h"
#include "Incidents.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "Trace.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMetaObject>
#include <QMetaType>
#include <QPointer>

#include <cstdio>

namespace {

// The program's own definition file first, then the shared ones in the temporary directory.
struct DefinitionKind
{
    // Appended to the program name as it stands, so program "orders" with ".4st" looks for
    // "orders.4st".
    const char *suffix;
    // Order is priority: the first file that opens ends the search, and later names are not read
    // or merged.
    QStringList fallbacks;
    const char *slot; // null: an XML list parsed here and handed over as a document
};

// Built once on first use and kept for the life of the process, so the reference stays valid. The
// slot names are looked up by text when posted; renaming such a slot in the handler means changing
// it here too.
const QList<DefinitionKind> &definitionKinds()
{
    static const QList<DefinitionKind> kinds = {
        {".4st", {QStringLiteral("default.4st")}, "handleXMLStyles"},
        {".4tb", {QStringLiteral("default.4tb")}, "handleXMLToolBar"},
        {".4ad", {QStringLiteral("default.4ad"), QStringLiteral("tesk.4ad")}, "handleXMLActions"},
        {".4cf", {QStringLiteral("tesk.4cf")}, "handleXMLColors"},
        {".4id",
         {QStringLiteral("tesk4_en.4id"), QStringLiteral("tesk4_de.4id"), QStringLiteral("tesk4_fr.4id"),
          QStringLiteral("tesk4_es.4id"), QStringLiteral("tesk4.4id")},
         nullptr},
        {".4sc",
         {QStringLiteral("tesk_de.4sc"), QStringLiteral("tesk_en.4sc"), QStringLiteral("tesk_es.4sc"),
          QStringLiteral("tesk_fr.4sc"), QStringLiteral("tesk.4sc")},
         nullptr},
    };
    return kinds;
}

// Reads the first of the candidates that opens; false when none does.
bool readFirstOpenable(const QStringList &candidates, QByteArray *content)
{
    // An empty file that opens still counts as found and hides the candidates after it. When none
    // opens, the caller's content stays untouched.
    for (const QString &path : candidates) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *content = file.readAll();
            return true;
        }
    }
    return false;
}

} // namespace

void ProtocolHandler::outputTree(QDomNode domNode)
{
    if (!p_currSH)
        return;
    TESK::trace("ProtocolHandler", "outputTree", "QDomNode domNode");
    // Posted before the name is examined, so an element that matches no branch below stops the
    // timer as well.
    HandlerCall::post(p_currSH, "stopProtocolTimer");

    // A node that is not an element converts to a null element with an empty name, which matches
    // no branch and is dropped without a message.
    const QDomElement element = domNode.toElement();
    const QString name = element.nodeName();
    if (name == QLatin1String("PROGRAMSTARTUP"))
        handleProgramStartup(element);
    else if (name == QLatin1String("SETAPPLICATIONLAUNCHERXML"))
        handleApplicationLauncherXml(element);
    else if (name == QLatin1String("FILE"))
        handleFileCommand(element);
    else if (name == QLatin1String("REQUESTFILE"))
        handleRequestFile(element);
    else if (name == QLatin1String("CALL"))
        handleCall(element);
    else if (name == QLatin1String("FRONTCALL"))
        handleFrontCall(element);
    else if (name == QLatin1String("UIOPTION")) {
        // Accepted and without effect.
        (void)element.attribute(QStringLiteral("NAME"));
        (void)element.attribute(QStringLiteral("VALUE"));
    } else if (name == QLatin1String("PROGRAMSTOP"))
        handleProgramStop(element);
}

void ProtocolHandler::handleProgramStartup(const QDomElement &element)
{
    handleStartup(element);
    const QString programName = element.attribute(QStringLiteral("PROGRAMNAME"));
    HandlerCall::post(p_currSH, "setProgramName",
                      Q_ARG(QString, programName));
    if (m_host)
        m_host->checkNewPids();
    fprintf(stderr, "PROGRAMSTARTUP programName received: %s\n", programName.toUtf8().constData());
    // The envelope's PID, which the handler was bound by: the handler may be gone already.
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("STARTUP PROGRAMSTARTUP program=%1 pid=%2")
                                  .arg(programName, QString::number(p_pid)));
    // Must come before createWindow is posted, so that styles, actions and lists are queued ahead
    // of the window that uses them.
    loadLocalDefinitionFiles(programName);
    HandlerCall::post(p_currSH, "createWindow",
                      Q_ARG(QString, QStringLiteral("dummy_brisel")), Q_ARG(QString, QString()),
                      Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, 100), Q_ARG(int, 100),
                      Q_ARG(QString, QString()),
                      Q_ARG(QString, element.attribute(QStringLiteral("ID"))));
}

void ProtocolHandler::loadLocalDefinitionFiles(const QString &programName)
{
    // A queued call can carry a QDomDocument only if its type is known to the meta-object system.
    // Repeating the registration is harmless.
    qRegisterMetaType<QDomDocument>();
    const QString tempDir = QDir::tempPath() + QLatin1Char('/');
    for (const DefinitionKind &kind : definitionKinds()) {
        // This name has no directory added, so a plain program name resolves against the current
        // directory, while the fallbacks get the temporary directory.
        QStringList candidates{programName + QLatin1String(kind.suffix)};
        for (const QString &fallback : kind.fallbacks)
            candidates << tempDir + fallback;
        QByteArray content;
        if (!readFirstOpenable(candidates, &content))
            continue;
        if (kind.slot) {
            HandlerCall::post(p_currSH, kind.slot,
                              Q_ARG(QString, QString::fromUtf8(content)));
            continue;
        }
        QDomDocument doc;
        doc.setContent(content); // a broken list simply gives an empty document
        // A document without nodes is not posted, so an unparsable list leaves the handler as it
        // was.
        if (doc.hasChildNodes())
            HandlerCall::post(p_currSH, "parseXmlFile",
                              Q_ARG(QDomDocument, doc));
    }
}

void ProtocolHandler::handleCall(const QDomElement &element)
{
    QStringList texts;
    QDomElement child = element.firstChildElement();
    // Always yields five texts, so the indexes below are valid. Children "openfile" and "/tmp"
    // give "openfile", "/tmp" and three empty texts; a sixth child is ignored.
    for (int i = 0; i < 5; ++i) {
        texts << child.text(); // a missing element gives an empty text
        if (!child.isNull())
            child = child.nextSiblingElement();
    }
    const QString &function = texts[0];
    if (function != QLatin1String("opendir") && function != QLatin1String("openfile")
        && function != QLatin1String("savefile"))
        return;
    HandlerCall::post(p_currSH, "fileBrowser", Q_ARG(QString, texts[0]),
                      Q_ARG(QString, texts[1]), Q_ARG(QString, texts[2]),
                      Q_ARG(QString, texts[3]), Q_ARG(QString, texts[4]));
}

void ProtocolHandler::handleProgramStop(const QDomElement &element)
{
    const QString exitCodeText = element.attribute(QStringLiteral("EXITCODE"));
    fprintf(stderr, "%s outputTree: PROGRAMSTOP entered, exitCode=%s p_currSH=%p\n", TESK::logStamp(),
            exitCodeText.toUtf8().constData(), static_cast<void *>(p_currSH));
    // Missing or non-numeric text counts as 0 and ends as a normal stop; "-1" or "3" goes on to
    // the reporting below.
    bool ok = false;
    int exitCode = exitCodeText.toInt(&ok, 10);
    if (!ok)
        exitCode = 0;
    if (exitCode == 0)
        return;

    QFile errorLog(QStringLiteral("error.log"));
    // Truncating keeps just the latest abort. A normal stop has returned by now and leaves the
    // previous log in place.
    const bool logOpen = errorLog.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (!logOpen) {
        fprintf(stderr, "PROGRAMSTOP: cannot write error.log in '%s' - continuing (incident and dialog are NOT skipped)\n",
                QDir::currentPath().toUtf8().constData());
        fflush(stderr);
    }
    QString messageText;
    // Takes direct children named exactly "line"; two of them holding "A" and "B" give "A\nB\n".
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.nodeName() != QLatin1String("line"))
            continue;
        const QString line = child.toElement().text() + QLatin1Char('\n');
        messageText += line;
        if (logOpen)
            errorLog.write(line.toUtf8());
    }
    if (logOpen)
        errorLog.close();

    // The handler lives on the GUI thread and goes when its connection ends, even while this runs.
    const QPointer<ScreenHandler> handler = p_currSH;
    const QString firmaDb = handler ? handler->contextCompanyId() + QLatin1Char('/') + handler->database()
                                    : QStringLiteral("unknown");
    const QString serverInfo = serverVersionFacts().versionInfo;
    // The exit code fills %1 first, then one call fills the other three places together. A "%1" or
    // "%2" inside the program's own message text is therefore kept literally and not replaced.
    TESK::writeIncident(QStringLiteral("4glabort"),
                        QStringLiteral("TESK 4GL ABORT\nexitcode : %1\nserver   : %2\nfirma/db : %3\n%4")
                            .arg(exitCode)
                            .arg(serverInfo.isEmpty() ? QStringLiteral("unknown") : serverInfo, firmaDb,
                                 messageText));

    QString title = QStringLiteral("Program stopped (TESK5 %1)").arg(TESK::clientVersion());
    if (!serverInfo.isEmpty())
        title += QStringLiteral(" | %1").arg(serverInfo);
    // Reply 0: the box sends nothing to the runtime.
    HandlerCall::post(p_currSH, "MsgBox", Q_ARG(QString, title),
                      Q_ARG(QString, messageText), Q_ARG(QString, QStringLiteral("Warning")),
                      Q_ARG(QString, QStringLiteral("Ok")), Q_ARG(QString, QStringLiteral("Ok")),
                      Q_ARG(int, 0));
}
