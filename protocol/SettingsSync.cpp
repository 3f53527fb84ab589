/*
 * Serves named actions that move settings.ini between client and server and that query the
 * desktop; runTeskAction picks the branch and the reply goes into call.values. An upload reads and
 * sanitises the file under settingsIniMutex, then leaves as a snapshot file or as chunks, where
 * GETSETTINGS_START must come before GETSETTINGS_NEXT. A download gathers in m_settingsIncoming,
 * from SETSETTINGS_START and its chunks or from one transfer file, and is then merged into the
 * local file. The pending screen forms reset ties both directions together: while it is set,
 * server settings are discarded, and reading the file for upload clears it.
 */
#include "FrontCalls.h"
#include "ProtocolLogging.h"

#include "FileTransfer.h"

#include "Diagnostics.h"
#include "DisplaySettings.h"
#include "IDesktopServices.h"
#include "Incidents.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SettingsFileWriter.h"
#include "SettingsRepair.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QSharedPointer>

#include <cstdio>
#include <memory>

// Number of handlers whose own upload flag is set, shared by all instances. Only
// setSettingsUploadActive changes it, and only when a flag flips, so it cannot drift through
// repeated calls.
QAtomicInt ProtocolHandler::s_settingsUploadsActive;

namespace {

// Nothing is put between directory and file name, so getPathToSettingsIni() has to end with a
// separator: "/x/" gives "/x/settings.ini".
QString settingsFilePath()
{
    return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini");
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Only key lines travel, each after its section line, every line followed by "|NL|".
QString encodeForUpload(const QString &cleanText)
{
    QString out;
    QString section;
    bool sectionWritten = false;
    for (const QString &line : cleanText.split(QLatin1Char('\n'))) {
        // A section line is only remembered here; it is written when its first key line turns up.
        // This test comes before the search for "=", so a section name containing "=" is still
        // taken as a section.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line;
            sectionWritten = false;
            continue;
        }
        if (line.isEmpty() || !line.contains(QLatin1Char('=')))
            continue;
        if (!sectionWritten) {
            if (!section.isEmpty())
                out += section + QLatin1String("|NL|");
            sectionWritten = true;
        }
        out += line + QLatin1String("|NL|");
    }
    return out;
}

} // namespace

// The early return makes the call idempotent for one handler: setting true twice raises the shared
// counter once, and clearing an already clear flag cannot push it below zero.
void ProtocolHandler::setSettingsUploadActive(bool active)
{
    if (active == m_settingsUploadActive)
        return;
    m_settingsUploadActive = active;
    s_settingsUploadsActive.fetchAndAddOrdered(active ? 1 : -1);
}

// True while at least one handler is uploading: with two active the counter is 2, and after one
// ends it is 1, so the answer stays true. The atomic load needs no lock.
bool ProtocolHandler::settingsUploadInProgress()
{
    return s_settingsUploadsActive.loadAcquire() > 0;
}

// Ends the upload state whichever way it was begun. In snapshot mode the flag stays set after the
// reply, since no last chunk exists to clear it, and the file has to remain until the other side
// has fetched it. May be called repeatedly: an empty name means there is no file to remove.
void ProtocolHandler::endSettingsTransfer()
{
    setSettingsUploadActive(false);
    if (!m_settingsSnapshotName.isEmpty()) {
        QFile::remove(FileTransfer::transferDir() + QLatin1Char('/') + m_settingsSnapshotName);
        m_settingsSnapshotName.clear();
    }
}

void ProtocolHandler::runTeskAction(FrontCall &call)
{
    const QString action = call.text(0);
    fprintf(stderr, ">>> ui.tesk.action: action='%s'\n", action.toUtf8().constData());

    // The pointer test is part of the condition, so without a desktop this action matches no later
    // branch either and is answered with "Unknown action".
    if (action == QLatin1String("NETBIRD_SETUP") && m_desktop)
        call.values << m_desktop->setUpVpn(call.text(1), call.text(2));
    else if (action == QLatin1String("VERSION"))
        call.values << TESK::clientVersion();
    else if (action == QLatin1String("DRAGDROP") || action == QLatin1String("DRAGZEIT")
             || action == QLatin1String("ZELLE"))
        formDropOrCellQuery(call, action);
    else if (action == QLatin1String("GETSETTINGS_START"))
        settingsUploadRead(call, false);
    else if (action == QLatin1String("GETSETTINGS_FILE"))
        settingsUploadRead(call, true);
    else if (action == QLatin1String("GETSETTINGS_NEXT"))
        settingsUploadNextChunk(call, false);
    else if (action == QLatin1String("GETSETTINGS_HASH"))
        settingsHash(call);
    else if (action == QLatin1String("SETSETTINGS_START")) {
        // Chunks are appended, so without this clearing a new transfer would be joined to whatever
        // an earlier one left in the buffer.
        m_settingsIncoming.clear();
        fprintf(stderr, ">>> SETSETTINGS_START: Buffer cleared, ready to receive\n");
        call.values << QStringLiteral("0") << QStringLiteral("OK");
    } else if (action == QLatin1String("SETSETTINGS_CHUNK")) {
        // The text stays encoded while it gathers, because a marker such as "|NL|" may be split
        // between two chunks; settingsDownloadMerge decodes the joined text. The reply is the
        // running total in characters: chunks of 300 and 200 are answered with 300 and 500.
        const QString chunk = call.text(1);
        m_settingsIncoming += chunk;
        fprintf(stderr, ">>> SETSETTINGS_CHUNK: Received %d bytes, total=%d\n", int(chunk.size()),
                int(m_settingsIncoming.size()));
        call.values << QStringLiteral("0") << QString::number(m_settingsIncoming.size());
    } else if (action == QLatin1String("SETSETTINGS_END"))
        settingsDownloadMerge(call, false);
    else if (action == QLatin1String("SETSETTINGS_FILE"))
        settingsDownloadMerge(call, true);
    else if (action == QLatin1String("GETSETTINGS"))
        settingsWholeRead(call);
    else if (action == QLatin1String("SETSETTINGS"))
        settingsWholeWrite(call);
    else if (action == QLatin1String("SETCONTEXT"))
        settingsSetContext(call);
    else
        call.values << QStringLiteral("1") << QStringLiteral("Unknown action");
}

// Common first half of both upload forms. The snapshot form replies "0" and a file name or "1" and
// a text; the chunk form replies with a status word and a chunk, and "ERROR" with an empty chunk
// on failure. The lock covers reading, cleaning, the snapshot and the reset flag as one step, so
// the flag that is cleared belongs to the content that was read.
void ProtocolHandler::settingsUploadRead(FrontCall &call, bool toSnapshotFile)
{
    const QString action = toSnapshotFile ? QStringLiteral("GETSETTINGS_FILE") : QStringLiteral("GETSETTINGS_START");
    const QByteArray actionName = action.toUtf8();
    const QString path = settingsFilePath();

    // The geometry save writes settings.ini itself on the GUI thread, so it runs before the
    // lock is taken.
    if (IDesktopServices *desktop = m_desktop)
        FrontCalls::runAndWait([desktop]() { desktop->saveWindowGeometries(); },
                               [this]() { return blockingWaitsCancelled(); });

    // Held by hand rather than by a block, so that it can be released before the incident and log
    // writes further down, which need only the local copies.
    QMutexLocker locker(TESK::settingsIniMutex());
    QString errorText;
    QString raw;
    QString clean;
    QList<QString> removed;
    bool failed = false;
    bool resetWasPending = false;
    {
        // The inner block closes the file before the clean rewrite replaces it. Text mode turns
        // CRLF into LF; encodeForUpload splits at LF, and a CR left at the end of a section line
        // would hide its closing bracket.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            errorText = file.errorString();
            failed = true;
        } else {
            raw = QString::fromUtf8(file.readAll());
        }
    }
    if (!failed) {
        // The cleaned text is what gets uploaded. A failed rewrite is only logged and does not set
        // failed, because the upload does not depend on the local file having been repaired.
        clean = TESK::sanitizeIniContent(raw, &removed);
        if (clean != raw && !TESK::writeSettingsIniContent(utf8(clean)))
            qCWarning(lcProtocol, ">>> %s: clean rewrite of %s failed - the file stays as it was",
                      actionName.constData(), path.toUtf8().constData());
    }
    if (!failed && toSnapshotFile) {
        // The name is stored in the member before the write because endSettingsTransfer later
        // finds the file through it.
        m_settingsSnapshotName = QStringLiteral("tesk5_upload_%1_%2.dat")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(pid);
        const QString snapshotPath = FileTransfer::transferDir() + QLatin1Char('/') + m_settingsSnapshotName;
        QString writeError;
        if (!FileTransfer::writeFileAtomically(snapshotPath, utf8(clean), &writeError)) {
            errorText = QStringLiteral("snapshot ") + snapshotPath + QStringLiteral(": ") + writeError;
            // Whatever the failed write left is removed and the name cleared, so that
            // endSettingsTransfer does not look for a snapshot that was never offered.
            QFile::remove(snapshotPath);
            m_settingsSnapshotName.clear();
            failed = true;
        }
    }
    // Reached only with the content in hand and, in file form, the snapshot written. After any
    // failure the reset stays pending, so a later download is still kept from bringing the old
    // forms back.
    if (!failed) {
        resetWasPending = TESK::screenFormsResetPending();
        if (resetWasPending)
            TESK::clearScreenFormsResetPending();
    }
    locker.unlock();

    // Both a settings file that cannot be opened and a snapshot that cannot be written end here;
    // errorText in the incident tells them apart, the latter starting with "snapshot ". The active
    // flag is dropped in case an earlier upload of this handler had set it.
    if (failed) {
        setSettingsUploadActive(false);
        fprintf(stderr, ">>> %s: Cannot open %s\n", actionName.constData(), path.toUtf8().constData());
        TESK::writeIncident(QStringLiteral("settingsfail"),
                            QStringLiteral("settings.ini READ FAILED (logout sync)\npath: %1\nerror: %2\naction: %3")
                                .arg(path, errorText, action));
        if (toSnapshotFile)
            call.values << QStringLiteral("1") << QStringLiteral("Cannot read settings.ini");
        else
            call.values << QStringLiteral("ERROR") << QString();
        return;
    }

    // The incident is written even if the rewrite failed, as it depends only on the two texts
    // differing. Both sizes count characters of the decoded text.
    if (clean != raw) {
        fprintf(stderr, ">>> %s: Corruption detected, rewriting clean settings.ini\n", actionName.constData());
        TESK::writeIncident(
            QStringLiteral("settingsfail"),
            QStringLiteral("settings.ini CORRUPTION detected and auto-rewritten clean\npath: %1\nraw bytes: %2  clean bytes: %3\naction: %4 (logout sync read)\nremoved (%5):\n%6\nraw sample (first 400): %7")
                .arg(path, QString::number(raw.size()), QString::number(clean.size()), action,
                     QString::number(removed.size()), QStringList(removed).join(QLatin1Char('\n')), raw.left(400)));
    }
    if (resetWasPending) {
        fprintf(stderr, ">>> %s: reset settings uploaded, screenFormsReset=0\n", actionName.constData());
        TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                  QStringLiteral("LOGOUT reset settings uploaded, screenFormsReset cleared"));
    }

    if (toSnapshotFile) {
        setSettingsUploadActive(true);
        fprintf(stderr, "%s >>> GETSETTINGS_FILE: snapshot %s, %d chars\n", TESK::logStamp(),
                m_settingsSnapshotName.toUtf8().constData(), int(clean.size()));
        call.values << QStringLiteral("0") << m_settingsSnapshotName;
        return;
    }
    // The encoded text is kept in the member because later GETSETTINGS_NEXT calls read on from it;
    // settings.ini is not opened again, so the chunks all come from one state of the file.
    m_settingsOutgoing = encodeForUpload(clean);
    settingsUploadNextChunk(call, true);
}

// Sends the next slice of m_settingsOutgoing and sets the upload flag to match what remains. With
// a chunk size of 4 and 10 characters the replies are 4 MORE, 4 MORE, 2 DONE; with 8 characters
// the second chunk already says DONE. Slices ignore marker borders, so the receiver has to join
// them before decoding.
void ProtocolHandler::settingsUploadNextChunk(FrontCall &call, bool first)
{
    const int total = m_settingsOutgoing.size();
    int chunkLength = 0;
    QString chunk;
    // The first call restarts at offset 0 whatever an earlier upload left. An empty text gives an
    // empty chunk with DONE at once.
    if (first) {
        m_settingsOutgoingOffset = 0;
        chunkLength = qMin(total, SETTINGS_CHUNK_SIZE);
        chunk = m_settingsOutgoing.left(chunkLength);
        m_settingsOutgoingOffset = chunkLength;
    } else {
        const int remaining = total - m_settingsOutgoingOffset;
        // Reached when asked again after the last chunk, or with nothing prepared. DONE with an
        // empty chunk makes such an extra call harmless to the receiver.
        if (remaining <= 0) {
            setSettingsUploadActive(false);
            call.values << QStringLiteral("DONE") << QString();
            return;
        }
        chunkLength = qMin(remaining, SETTINGS_CHUNK_SIZE);
        chunk = m_settingsOutgoing.mid(m_settingsOutgoingOffset, chunkLength);
    }
    // The old offset is kept for the log only; the end test below must see the advanced one, or
    // the last chunk would be reported as MORE.
    const int offsetBefore = first ? 0 : m_settingsOutgoingOffset;
    if (!first)
        m_settingsOutgoingOffset += chunkLength;
    const bool done = m_settingsOutgoingOffset >= total;
    const char *status = done ? "DONE" : "MORE";
    setSettingsUploadActive(!done);
    if (first)
        fprintf(stderr, ">>> GETSETTINGS_START: total=%d, chunk=%d, status=%s\n", total, chunkLength, status);
    else
        fprintf(stderr, ">>> GETSETTINGS_NEXT: offset=%d, chunk=%d, remaining=%d, status=%s\n", offsetBefore,
                chunkLength, total - m_settingsOutgoingOffset, status);
    call.values << QString::fromLatin1(status) << chunk;
}

// A change marker made from file size and modification second, not a digest of the content: 120
// bytes changed at second 5000 give "120_5000". A missing file gives "NONE", and the second value
// is "OK" in both cases.
void ProtocolHandler::settingsHash(FrontCall &call)
{
    const QFileInfo info(settingsFilePath());
    if (!info.exists()) {
        call.values << QStringLiteral("NONE") << QStringLiteral("OK");
        return;
    }
    call.values << QStringLiteral("%1_%2").arg(info.size()).arg(info.lastModified().toSecsSinceEpoch())
                << QStringLiteral("OK");
}

// Second half of a download: obtain the text, decode and sanitise it, merge it under the lock,
// then report. There are three outcomes: a pending reset discards the text but answers success
// with size 0, a failed merge or missing file answers "1", and a merge answers "0" with the text
// size. The reset is checked first, so it hides a missing transfer file as well.
void ProtocolHandler::settingsDownloadMerge(FrontCall &call, bool fromTransferFile)
{
    const QString action = fromTransferFile ? QStringLiteral("SETSETTINGS_FILE") : QStringLiteral("SETSETTINGS_END");
    const QByteArray actionName = action.toUtf8();
    const QString path = settingsFilePath();

    bool transferPresent = true;
    if (fromTransferFile) {
        // Only the last path component: the transfer file lies in the transfer directory.
        const QString fileName = QFileInfo(call.text(1)).fileName();
        // A symlink planted under that name must not pull in a file from elsewhere.
        const QString resolved = FileTransfer::resolveInTransferDir(fileName);
        QFile transfer(resolved);
        // An empty resolved path counts as a missing file. The buffer is then cleared too, so that
        // text from an earlier chunk transfer cannot be taken for this one.
        if (!resolved.isEmpty() && transfer.open(QIODevice::ReadOnly | QIODevice::Text)) {
            m_settingsIncoming = QString::fromUtf8(transfer.readAll());
            transfer.close();
        } else {
            m_settingsIncoming.clear();
            transferPresent = false;
        }
        const QString transferPath = FileTransfer::transferDir() + QLatin1Char('/') + fileName;
        // The entry is removed whether or not it could be read, so each transfer file is used
        // once. With an empty name the path would be the transfer directory itself, hence the
        // test.
        if (!fileName.isEmpty() && !QFileInfo(transferPath).isDir())
            QFile::remove(transferPath);
    }

    // First look without the mutex, to spare the decoding when the text will be dropped anyway.
    // The binding check follows under the lock.
    bool resetPending = TESK::screenFormsResetPending();
    QString content;
    if (!resetPending) {
        // Only the chunk form carries markers; a transfer file holds plain text, in which the same
        // character sequence would be genuine content.
        content = m_settingsIncoming;
        if (!fromTransferFile)
            content.replace(QLatin1String("|NL|"), QLatin1String("\n"))
                .replace(QLatin1String("|QT|"), QLatin1String("\""))
                .replace(QLatin1String("|PC|"), QLatin1String("%"));
    }
    content = TESK::sanitizeIniContent(content, nullptr);

    // Values below zero are this method's own codes, outside the range of QSettings::Status. -1
    // stands until the incoming text has been opened as settings, -2 if there was no transfer
    // file.
    int mergeStatus = transferPresent ? -1 : -2;
    bool merged = false;
    int added = 0;
    int kept = 0;
    int dropped = 0;
    {
        QMutexLocker locker(TESK::settingsIniMutex());
        // Asked again because a reset may have been requested while the text was being decoded. A
        // true result from the first look is kept and not asked for again.
        if (!resetPending)
            resetPending = TESK::screenFormsResetPending();
        if (!resetPending && transferPresent) {
            const std::unique_ptr<QSettings> incoming =
                TESK::readIniContent(path, utf8(content), actionName.constData());
            if (incoming) {
                // QSettings delays its writes, so sync() has to come before status() for a write
                // error to show; an access error, for instance, gives status 1 and leaves merged
                // false. The object is destroyed inside this block, while the mutex is still held.
                QSettings local(path, QSettings::IniFormat);
                TESK::mergeServerSettings(local, *incoming, added, kept, dropped);
                local.sync();
                mergeStatus = local.status();
                merged = mergeStatus == QSettings::NoError;
            }
        }
    }

    if (resetPending) {
        fprintf(stderr, ">>> %s: screen forms were reset - discarding the %d bytes the server sent\n",
                actionName.constData(), int(m_settingsIncoming.size()));
        TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                  QStringLiteral("STARTUP settings restore blocked by screenFormsReset bytes=%1")
                                      .arg(m_settingsIncoming.size()));
        // The flag may have been seen only under the lock, with content already decoded. Clearing
        // it makes the reply say 0 characters in that case as well.
        content.clear();
    } else if (!merged) {
        fprintf(stderr, ">>> %s: Cannot merge into %s\n", actionName.constData(), path.toUtf8().constData());
        TESK::writeIncident(QStringLiteral("settingsfail"),
                            QStringLiteral("settings.ini MERGE/WRITE FAILED (login restore)\npath: %1\nstatus: %2 "
                                           "(-1=temp open failed; -2=transfer file missing; else QSettings::Status)\naction: %3")
                                .arg(path, QString::number(mergeStatus), action));
        call.values << QStringLiteral("1")
                    << (transferPresent ? QStringLiteral("Cannot write file") : QStringLiteral("Transfer file missing"));
        return;
    } else {
        fprintf(stderr, ">>> %s: merged DB settings into %s (added %d, kept %d local, cleaned %d)\n",
                actionName.constData(), path.toUtf8().constData(), added, kept, dropped);
    }

    // Reached after a merge and after a discarded download alike. The versions are saved last, so
    // the values of the running session win over those the merge brought. An empty environment
    // value leaves the stored key as it is.
    m_settingsIncoming.clear();
    if (p_currSH) {
        const QString a4glVersion = p_currSH->envValue(QStringLiteral("A4GL_VERSION"));
        const QString xmlVersion = p_currSH->envValue(QStringLiteral("XML_VERSION"));
        if (!a4glVersion.isEmpty())
            TESK::saveSettingsToIni(QString(), QStringLiteral("a4gl_version"), a4glVersion);
        if (!xmlVersion.isEmpty())
            TESK::saveSettingsToIni(QString(), QStringLiteral("xml_version"), xmlVersion);
    }
    // The count is the size of the sanitised text, not the number of keys taken over.
    call.values << QStringLiteral("0") << QString::number(content.size());
}

// Whole-file form: one reply, no sanitising and no upload flag. The lock is held until the return,
// so the reset flag is cleared together with the content it belongs to; if the file cannot be
// opened, the flag stays.
void ProtocolHandler::settingsWholeRead(FrontCall &call)
{
    const QString path = settingsFilePath();
    QMutexLocker locker(TESK::settingsIniMutex());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fprintf(stderr, ">>> GETSETTINGS: Cannot open %s\n", path.toUtf8().constData());
        call.values << QStringLiteral("1") << QString();
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    // CRLF has to go first, since replacing LF and CR singly would turn each pair into two markers
    // and so add empty lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("|NL|"))
        .replace(QLatin1String("\n"), QLatin1String("|NL|"))
        .replace(QLatin1String("\r"), QLatin1String("|NL|"));
    if (TESK::screenFormsResetPending()) {
        TESK::clearScreenFormsResetPending();
        fprintf(stderr, ">>> GETSETTINGS: reset settings uploaded, screenFormsReset=0\n");
    }
    fprintf(stderr, ">>> GETSETTINGS: Read %d bytes (encoded) from %s\n", int(text.size()), path.toUtf8().constData());
    call.values << QStringLiteral("0") << text;
}

// Replaces the whole file instead of merging, so local keys absent from the sent text are lost.
// Only "|NL|" is decoded here.
void ProtocolHandler::settingsWholeWrite(FrontCall &call)
{
    const QString path = settingsFilePath();
    QString content = call.text(1);
    content.replace(QLatin1String("|NL|"), QLatin1String("\n"));
    QMutexLocker locker(TESK::settingsIniMutex());
    // The check sits under the same lock as the write. The refusal is answered as success with 0
    // characters, so the caller does not see an error.
    if (TESK::screenFormsResetPending()) {
        fprintf(stderr, ">>> SETSETTINGS: screen forms were reset - not writing the server copy over it\n");
        call.values << QStringLiteral("0") << QStringLiteral("0");
        return;
    }
    // Atomic replacement: a failed write leaves the old file whole and is answered as such.
    if (!TESK::writeSettingsIniContent(utf8(content))) {
        fprintf(stderr, ">>> SETSETTINGS: Cannot write to %s\n", path.toUtf8().constData());
        call.values << QStringLiteral("1") << QStringLiteral("Cannot write file");
        return;
    }
    fprintf(stderr, ">>> SETSETTINGS: Wrote %d bytes to %s\n", int(content.size()), path.toUtf8().constData());
    call.values << QStringLiteral("0") << QString::number(content.size());
}

void ProtocolHandler::settingsSetContext(FrontCall &call)
{
    const QString company = call.text(1);
    const QString database = call.text(2);
    fprintf(stderr, ">>> SETCONTEXT: firma='%s' database='%s'\n", company.toUtf8().constData(),
            database.toUtf8().constData());
    // QPointer becomes null when the handler is deleted, which can happen before the queued lambda
    // runs; the test inside the lambda relies on that. A missing handler is logged with pid 0.
    const QPointer<ScreenHandler> handler(p_currSH);
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("STARTUP SETCONTEXT firma=%1 database=%2 pid=%3")
                                  .arg(company, database, QString::number(handler ? handler->processId() : 0)));
    // The second log line and the reply come after the wait, in that order. The reply is "0" and
    // "OK" even without a handler or when the wait was cancelled.
    FrontCalls::runAndWait(
        [handler, company, database]() {
            if (handler)
                handler->setFirmaAndDatabase(company, database);
        },
        [this]() { return blockingWaitsCancelled(); });
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("STARTUP context ready for deferred settings sync firma=%1 database=%2")
                                  .arg(company, database));
    call.values << QStringLiteral("0") << QStringLiteral("OK");
}

// Runs the query through runAndWait and forces the answer to a fixed number of values, so the
// caller can read them by position: six for DRAGDROP, three for DRAGZEIT and ZELLE.
void ProtocolHandler::formDropOrCellQuery(FrontCall &call, const QString &action)
{
    const QPointer<ScreenHandler> handler(p_currSH);
    // Shared ownership keeps both results alive as long as the lambda exists. References to locals
    // would dangle if a cancelled wait let this method return before the lambda had run.
    auto result = QSharedPointer<QStringList>::create();
    auto hasForm = QSharedPointer<bool>::create(false);
    IDesktopServices *desktop = m_desktop;
    FrontCalls::runAndWait(
        [handler, action, result, hasForm, desktop]() {
            *hasForm = desktop && desktop->formDropOrCell(handler, action, result.data());
        },
        [this]() { return blockingWaitsCancelled(); });

    QStringList values = *result;
    if (action == QLatin1String("ZELLE")) {
        // A cell answer is taken whole or not at all: without a form, or with a count other than
        // three, the reply is empty, "0", empty.
        if (!*hasForm || values.size() != 3)
            values = QStringList{QString(), QStringLiteral("0"), QString()};
    } else {
        // Drop answers are padded or cut instead: four values for DRAGDROP gain two empty ones,
        // eight are cut to six. A query without a result therefore gives only empty strings.
        const int wanted = action == QLatin1String("DRAGDROP") ? 6 : 3;
        while (values.size() < wanted)
            values << QString();
        values = values.mid(0, wanted);
    }
    call.values << values;
}
