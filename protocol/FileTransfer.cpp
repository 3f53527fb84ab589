/*
 * Takes in files the server pushes as base64 and sends files back on request. A pushed file may be
 * posted as XML to the current screen handler, chosen by its suffix, and is then usually stored
 * through saveFile; a stored version.xml is also parsed into the server's version facts. Requests
 * go through sendFile, which cuts the reply into numbered-length lines. Version facts and original
 * file names are static, so all sessions share them, each group under its own mutex, while
 * settings.ini is read and written under the settings mutex.
 */
#include "FileTransfer.h"
#include "ProtocolLogging.h"

#include "ProtocolHandler.h"

#include "Diagnostics.h"
#include "DisplaySettings.h"
#include "Trace.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SettingsRepair.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMetaType>
#include <QMutexLocker>

#include <cstdio>

// Guards the five strings below as one group: they are written and read under a single lock, so a
// reader cannot get values from two different version files.
QMutex ProtocolHandler::s_versionFactsMutex;
QString ProtocolHandler::s_serverBriselVersion;
QString ProtocolHandler::s_serverPackageDate;
QString ProtocolHandler::s_serverDbAenderung;
QString ProtocolHandler::s_serverGenerated;
QString ProtocolHandler::s_serverVersionInfo;
QMutex ProtocolHandler::s_basenameMapMutex;
QHash<QString, QString> ProtocolHandler::s_basenameMap;

namespace {

// Base64 parts of a FILEREQUEST reply; no reply line grows beyond about 100 kB.
constexpr int fileRequestPart = 100000;

// The name is appended without a separator, so getPathToSettingsIni() has to end in one. saveFile
// builds its settings target the same way.
QString settingsIniPath()
{
    return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini");
}

} // namespace

// The suffix tests are separate ifs and case-sensitive. XML is posted from the element's own text
// before anything is stored, so the screen gets it even when the write fails.
void ProtocolHandler::handleFileCommand(const QDomElement &element)
{
    const QString name = element.attribute(QStringLiteral("NAME"));
    fprintf(stderr, ">>> FILE received: '%s'\n", name.toUtf8().constData());
    const QString trimmed = name.trimmed();
    const QString text = element.text();

    if (trimmed.endsWith(QLatin1String(".4tb")))
        HandlerCall::post(p_currSH, "handleXMLToolBar",
                          Q_ARG(QString, encodeXMLFile(text)));
    if (trimmed.endsWith(QLatin1String(".4ad")))
        HandlerCall::post(p_currSH, "handleXMLActions",
                          Q_ARG(QString, encodeXMLFile(text)));
    if (trimmed.endsWith(QLatin1String(".4st")))
        HandlerCall::post(p_currSH, "handleXMLStyles",
                          Q_ARG(QString, encodeXMLFile(text)));
    if (trimmed.endsWith(QLatin1String(".4cf")))
        HandlerCall::post(p_currSH, "handleXMLColors",
                          Q_ARG(QString, encodeXMLFile(text)));
    if (trimmed.endsWith(QLatin1String(".4id")) && trimmed.contains(QLatin1String("tesk4"))) {
        QDomDocument doc;
        doc.setContent(encodeXMLFile(text));
        // Without any node, as with empty text, neither call is posted, so the existing table is
        // not cleared for nothing.
        if (doc.hasChildNodes()) {
            // A queued call stores its arguments through Qt's meta-type system, which must know
            // QDomDocument by then. Registering it again for a later file does no harm.
            qRegisterMetaType<QDomDocument>();
            // Both queued on the handler's thread, so the table is cleared before it is filled.
            HandlerCall::post(p_currSH, "clearmenuCommands");
            HandlerCall::post(p_currSH, "parseXmlFile", Q_ARG(QDomDocument, doc));
        }
    }
    if (trimmed.endsWith(QLatin1String(".4sm"))) {
        HandlerCall::post(p_currSH, "handleXMLStartMenu",
                          Q_ARG(QString, encodeXMLFile(text)));
        // A start menu is only shown: it is neither written to disk nor entered in the basename
        // map.
        return;
    }
    // The empty name makes saveFile derive the target from NAME. The path for parsing is rebuilt
    // by the same rule, so both places must change together.
    if (saveFile(element, QString()) && trimmed.endsWith(QLatin1String("version.xml"))) {
        // The file just stored, whatever its name ends with before "version.xml".
        parseServerVersionXml(FileTransfer::transferDir() + QLatin1Char('/') + FileTransfer::reducedFileName(name));
    }
}

// A non-empty fileName is used as the target unchanged; otherwise NAME decides. False means a
// wrong node, no usable name or a failed write. True can also mean that a settings.ini push was
// deliberately skipped.
bool ProtocolHandler::saveFile(const QDomNode &element, QString fileName)
{
    TESK::trace("ProtocolHandler", "saveFile", "QDomNode element, QString fileName");
    if (element.nodeName() != QLatin1String("FILE"))
        return false;
    const QDomElement fileElement = element.toElement();

    QString target = fileName;
    if (target.isEmpty()) {
        const QString baseName = FileTransfer::reducedFileName(fileElement.attribute(QStringLiteral("NAME")));
        if (baseName.isEmpty()) {
            qCWarning(lcProtocol, ">>> FILE: no usable file name in '%s' - nothing stored",
                      fileElement.attribute(QStringLiteral("NAME")).toUtf8().constData());
            return false;
        }
        // Only the settings file itself goes beside the settings; "settings.ini.lock" and
        // the like would sit among the writer's own companions.
        target = baseName == QLatin1String("settings.ini")
                     ? TESK::getPathToSettingsIni() + baseName
                     : FileTransfer::transferDir() + QLatin1Char('/') + baseName;
    }
    // Tested on the last path component, so a target passed in by the caller counts too. That
    // branch hands the writer only the content, not the target path.
    const bool isSettingsFile = QFileInfo(target).fileName() == QLatin1String("settings.ini");

    auto blockedByReset = []() {
        fprintf(stderr, ">>> FILE settings.ini: screen forms were reset - not writing the server's copy over it\n");
        TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                  QStringLiteral("STARTUP settings.ini file push blocked by screenFormsReset"));
        // Counts as success, so the caller sees no failure and the user gets no error box for a
        // skipped push.
        return true;
    };
    if (isSettingsFile && TESK::screenFormsResetPending())
        return blockedByReset();

    // Qt's default decoding skips characters outside the base64 alphabet, so line breaks in the
    // element do no harm. Empty text gives zero bytes, which still go to the writer.
    const QByteArray content = QByteArray::fromBase64(fileElement.text().toUtf8());

    bool written = false;
    QString error;
    if (isSettingsFile) {
        QMutexLocker locker(TESK::settingsIniMutex());
        // Asked again under the lock, because a reset may have begun since the first check or
        // while this thread waited. The first check merely saves the decoding.
        if (TESK::screenFormsResetPending())
            return blockedByReset();
        written = TESK::writeSettingsIniContent(content);
        if (!written)
            error = QStringLiteral("settings.ini could not be replaced");
    } else {
        written = FileTransfer::writeFileAtomically(target, content, &error);
    }

    // BASENAME wins and CLIENTNAME is the fallback. If both are blank the map stays untouched, and
    // getOriginalBasename keeps its earlier answer.
    QString recorded = fileElement.attribute(QStringLiteral("BASENAME")).trimmed();
    if (recorded.isEmpty())
        recorded = fileElement.attribute(QStringLiteral("CLIENTNAME")).trimmed();
    if (!recorded.isEmpty())
        setOriginalBasename(target, recorded);

    // Reached after the settings lock is released, so no slot connected to MsgBox runs while this
    // function holds it.
    if (!written) {
        qCWarning(lcProtocol, ">>> FILE: cannot write '%s': %s", target.toUtf8().constData(),
                  error.toUtf8().constData());
        emit MsgBox(QStringLiteral("Save File Error"), QStringLiteral("Filename: ") + target,
                    QStringLiteral("Warning"), QStringLiteral("Ok"), QStringLiteral("Ok"), 0);
        if (p_currSH)
            HandlerCall::post(p_currSH, "displayError",
                              Q_ARG(QString, QStringLiteral("Save File Error - Filename: ") + target));
    }
    return written;
}

// Decodes, despite its name: base64 text in, XML text out, ready for a handler slot or a DOM
// parser.
QString ProtocolHandler::encodeXMLFile(QString text)
{
    QByteArray bytes = QByteArray::fromBase64(text.toUtf8());
    // Cuts at the first zero byte, since XML does not allow that character.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString xml = QString::fromUtf8(bytes);
    xml.remove(QLatin1Char('\n'));
    // The first removal comes before the test because the text normally starts with the
    // declaration's own '<', where a plain while loop would stop at once. The next '<' ends the
    // loop; if there is none, the text ends up empty.
    if (xml.contains(QLatin1String("?xml"))) {
        // Drops the declaration and anything before the root element.
        do {
            xml.remove(0, 1);
        } while (!xml.isEmpty() && !xml.startsWith(QLatin1Char('<')));
    }
    return xml;
}

// A file that cannot be opened or parsed returns before the lock, so the earlier facts stay. A
// parsed file replaces all five, with empty strings for missing tags.
void ProtocolHandler::parseServerVersionXml(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return;
    const QDomElement root = doc.documentElement();
    auto textOf = [&root](const char *tag) { return root.firstChildElement(QLatin1String(tag)).text(); };
    const QString a4gl = textOf("A4GL_VERSION");
    const QString brisel = textOf("BRISEL_VERSIONSNR");
    const QString packageDate = textOf("PACKAGE_DATE");
    const QString dbAenderung = textOf("DB_AENDERUNG");
    const QString generated = textOf("GENERATED");

    // Empty facts leave no gap: with only BRISEL 5 and DB 12 the line reads "BRISEL 5, DB#12".
    // GENERATED is kept but not shown in it.
    QStringList parts;
    if (!brisel.isEmpty())
        parts << QStringLiteral("BRISEL %1").arg(brisel);
    if (!a4gl.isEmpty())
        parts << QStringLiteral("A4GL %1").arg(a4gl);
    if (!packageDate.isEmpty())
        parts << packageDate;
    if (!dbAenderung.isEmpty())
        parts << QStringLiteral("DB#%1").arg(dbAenderung);
    const QString line = parts.join(QStringLiteral(", "));
    {
        QMutexLocker locker(&s_versionFactsMutex);
        s_serverBriselVersion = brisel;
        s_serverPackageDate = packageDate;
        s_serverDbAenderung = dbAenderung;
        s_serverGenerated = generated;
        s_serverVersionInfo = line;
    }
    fprintf(stderr, "version.xml parsed: %s\n", line.toUtf8().constData());
}

ProtocolHandler::ServerVersionFacts ProtocolHandler::serverVersionFacts()
{
    QMutexLocker locker(&s_versionFactsMutex);
    // The copies are made before the locker is destroyed. Their order must match the field order
    // of ServerVersionFacts.
    return {s_serverBriselVersion, s_serverPackageDate, s_serverDbAenderung, s_serverGenerated,
            s_serverVersionInfo};
}

void ProtocolHandler::setOriginalBasename(const QString &path, const QString &name)
{
    QMutexLocker locker(&s_basenameMapMutex);
    // The key drops the directory, so /a/x.pdf and /b/x.pdf share the entry "x.pdf" and the later
    // insert wins.
    s_basenameMap.insert(QFileInfo(path).fileName(), name);
}

QString ProtocolHandler::getOriginalBasename(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    QMutexLocker locker(&s_basenameMapMutex);
    // Without an entry the path's own file name comes back.
    return s_basenameMap.value(fileName, fileName);
}

void ProtocolHandler::handleApplicationLauncherXml(const QDomElement &element)
{
    const QString name = element.attribute(QStringLiteral("NAME")).trimmed();
    // Stays null for other suffixes, and then nothing is posted. The slot is chosen as a string at
    // run time, so the compiler does not catch a misspelled name.
    const char *slot = nullptr;
    if (name.endsWith(QLatin1String(".4tb")))
        slot = "handleXMLToolBar";
    else if (name.endsWith(QLatin1String(".4ad")))
        slot = "handleXMLActions";
    else if (name.endsWith(QLatin1String(".4st")))
        slot = "handleXMLStyles";
    else if (name.endsWith(QLatin1String(".4sm")))
        slot = "handleXMLStartMenu";
    if (slot)
        HandlerCall::post(p_currSH, slot,
                          Q_ARG(QString, encodeXMLFile(element.text())));
}

void ProtocolHandler::handleRequestFile(const QDomElement &element)
{
    const QString fileId = element.attribute(QStringLiteral("FILEID"));
    sendFile(fileId);
    // The snapshot is deleted only after sendFile has read it. The empty check keeps a blank
    // FILEID from matching when no snapshot is pending, and clearing the name makes this cleanup
    // run once per snapshot.
    if (!m_settingsSnapshotName.isEmpty() && fileId == m_settingsSnapshotName) {
        QFile::remove(FileTransfer::transferDir() + QLatin1Char('/') + m_settingsSnapshotName);
        m_settingsSnapshotName.clear();
        setSettingsUploadActive(false);
        fprintf(stderr, "%s >>> GETSETTINGS_FILE: snapshot sent\n", TESK::logStamp());
    }
}

bool ProtocolHandler::sendFile(QString name)
{
    TESK::trace("ProtocolHandler", "sendFile", "QString name");
    // An absent FILEID attribute arrives as a null string and gets no reply. A file that cannot be
    // read is still answered, with one line of FILELEN 0.
    if (name.isNull())
        return false;

    QByteArray content;
    if (name == QLatin1String("settings.ini")) {
        QMutexLocker locker(TESK::settingsIniMutex());
        QFile file(settingsIniPath());
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
    } else {
        // Only files inside the transfer directory go back to the server.
        bool outside = false;
        QString path = FileTransfer::resolveInTransferDir(name, &outside);
        bool fallbackOutside = false;
        if (path.isEmpty())
            path = FileTransfer::resolveInTransferDir(QFileInfo(name).fileName(), &fallbackOutside);
        if (outside || fallbackOutside)
            qCWarning(lcProtocol, ">>> REQUESTFILE: '%s' lies outside the transfer directory %s - refused%s",
                      name.toUtf8().constData(), FileTransfer::transferDir().toUtf8().constData(),
                      path.isEmpty() ? "" : ", sending the file of that name inside it");
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
            content = file.readAll();
    }

    // Encoded as a whole before cutting, so padding can occur only at the very end. FILELEN
    // therefore counts base64 characters, not file bytes.
    QString base64 = QString::fromLatin1(content.toBase64());
    int offset = 0;
    // A negative length marks a part with more to follow. 250000 characters give two lines of
    // -100000 and a last one of 50000; exactly 100000 give one full part and then a closing line
    // of 0.
    while (base64.size() - offset > fileRequestPart - 1) {
        writeFileRequestLine(name, -fileRequestPart, base64.mid(offset, fileRequestPart));
        offset += fileRequestPart;
    }
    writeFileRequestLine(name, base64.size() - offset, base64.mid(offset));
    return true;
}

void ProtocolHandler::writeFileRequestLine(const QString &fileId, int fileLen, const QString &chunk)
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside the file name is not
    // replaced. The chunk needs no escaping, as base64 has no XML special characters.
    const QString line = QStringLiteral("<TRIGGERED ID=\"FILEREQUEST\" FILEID=\"%1\" FILELEN=\"%2\"><SVS><SV>%3</SV></SVS></TRIGGERED>")
                             .arg(FileTransfer::escapeAttribute(fileId), QString::number(fileLen), chunk);
    // The session's reply road: the tunnel's writer or makeResponse, in order.
    fglFormResponse(line);
}
