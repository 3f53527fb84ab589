#pragma once

#include "IDesktopServices.h"
#include "ISessionHost.h"
#include "ProtocolParser.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class ScreenHandler;
class DesktopProtocolAdapter;

// One protocol session: the conversation with one connection of a 4GL runtime. The feeder
// (ClientSocket, SSHTunnel) appends received bytes to inputBuffer under inputMutex and starts
// the batch; a batch is one run of the thread, or one turn of a kept thread (setKeepThread).
class ProtocolHandler : public QThread
{
    Q_OBJECT

public:
    // ---- session and transport ----
    explicit ProtocolHandler(QObject *parent = nullptr);
    ~ProtocolHandler() override;

    // Answers to "USER?", "PASSWORD?" and "PROGRAMNAME?"; the password never leaves the
    // connection it was asked on.
    void setHandshakeAnswers(const QString &user, const QString &password, const QString &program);
    // Clears the record/replay flags and sets them again from "-d [file]" and "-r [file]".
    void setRecordReplayOptions(const QStringList &arguments);
    // Appends bytes under the input mutex. A kept thread's feeder may append while a batch runs:
    // the batch takes the buffer out under the mutex, and what arrives meanwhile waits for the
    // next turn, which startBatch() asks for.
    void appendInput(const QByteArray &bytes);
    // A kept thread stays alive between batches and waits for the next one, instead of a thread
    // started and ended per batch; batchFinished() then marks the end of each batch. Set before
    // the first batch. The listener's connections keep their thread.
    void setKeepThread(bool keep);
    bool keepsThread() const { return m_keepThread; }
    // Runs the input appended so far as one batch: wakes the kept thread, or starts the thread.
    void startBatch();
    // Ends a kept thread once its current batch is done and waits for it.
    void endThread();
    QByteArray pendingInput() const;
    // A kept thread: true while a batch runs or waits to run.
    bool batchBusy() const;
    // Bytes appended and not yet searched by a batch: the tail that waits for its envelope end
    // is not counted, the bound on unframed input holds it.
    qsizetype pendingInputSize() const;
    // A kept thread: true when no batch runs or waits; else idle() is emitted once the thread
    // has nothing left to do, so a feeder learns of it without a signal for every batch.
    bool idleOrNotify();

    bool recordEnabled() const { return recordFlag; }
    bool replayEnabled() const { return replayFlag; }
    QString recordReplayFileName() const { return recordReplayFile; }

    // Cuts every complete envelope off the front of `buffer` in one linear pass; bytes after
    // the last "</ENVELOPE>" stay in `buffer`. Returns the frames as received bytes.
    static QList<QByteArray> cutEnvelopes(QByteArray &buffer);
    // A batch tail without any "</ENVELOPE>" beyond this many bytes is dropped (diagnostic
    // line and incident "framelimit"). Tests lower it.
    static qsizetype s_maxUnframedBytes;

    // Encoding name: empty until the first run, then "UTF-8", replaced by DB_LOCALE of the
    // program's start-up. Written on the protocol thread and read by the reply writers on the
    // GUI thread, hence the accessors.
    QString encodingName() const;
    void setEncodingName(const QString &name);
    // Whether replies go out as UTF-8 (the encoding names a utf8 codeset), read without the
    // input mutex: the writer asks for every reply while the session thread may hold it.
    bool repliesInUtf8() const { return m_repliesInUtf8.load(std::memory_order_acquire); }
    // Whether the running batch still holds envelopes behind the one being served: their
    // replies may follow this one, so a writer may gather them. Read without the input mutex.
    bool repliesMayFollow() const { return m_framesAhead.load(std::memory_order_acquire) > 0; }

    // Writes one reply line (as fglFormResponse hands it on) to the connection from the session
    // thread; false when it did not, and the reply takes the GUI thread's road. The feeder sets
    // it before the first batch.
    using StraightWriter = std::function<bool(const QString &reply)>;
    void setStraightWriter(StraightWriter writer) { m_straightWriter = std::move(writer); }
    // Session thread: writes the reply of the envelope's front call itself, where the handler's
    // sendDirect would only pass it on: a windowless program, the GUI thread through with all
    // this session sent it, no envelope of the batch behind, neither recording nor debug text.
    // A lone front call then costs one hop to this thread and none back. False: not written.
    bool replyStraight(ScreenHandler *handler, const QString &reply);

    QList<ScreenHandler *> boundScreenHandlers() const;
    // Binds `handler` to the program `programId` of this session; the binding goes (under the
    // input mutex, on the thread that deletes it) when the handler does.
    void rememberScreenHandler(int programId, ScreenHandler *handler);
    // The handler bound to the program, or null; under the input mutex.
    ScreenHandler *boundScreenHandler(int programId) const;

    // The desktop services the front calls use: the installed ones unless replaced; without
    // any those calls are not served. Set before the first batch.
    void setDesktopServices(IDesktopServices *services) { m_desktop = services; }
    IDesktopServices *desktopServices() const { return m_desktop; }
    // The main window's side of the session: the installed host unless replaced; without one
    // no handler is made. Set before the first batch.
    void setSessionHost(ISessionHost *host) { m_host = host; }
    ISessionHost *sessionHost() const { return m_host; }

    QByteArray inputBuffer;                          // guarded by inputMutex
    // p_pid -> handler bound to this session. Written by the session thread under inputMutex,
    // read by the GUI thread under it; a handler's destruction removes its entry under it, so the
    // session thread never checks a pointer the GUI thread may be clearing.
    QHash<int, QPointer<ScreenHandler>> screenHandlers;
    QPointer<ScreenHandler> p_currSH;                // handler of the envelope being processed
    mutable QMutex inputMutex;
    int pid = 0;                                     // ID of the last envelope
    int p_pid = 0;                                   // PID of the last envelope
    QPointer<QObject> tunnel;                        // the SSHTunnel feeding this session, else null
    ProtocolParser parser;
    std::unique_ptr<DesktopProtocolAdapter> adapter;
    int desktopOpenResult = 0;                       // reset at the start of every run
    QStringList inputFieldList;                      // FIELD names of INPUT / CONSTRUCT

public slots:
    void fglFormResponse(QString reply);
    void closeAllScreenHandler();

signals:
    void makeResponse(QString reply);
    // A kept thread finished a batch (emitted on the session thread).
    void batchFinished();
    // A kept thread has no batch left, after idleOrNotify() found it busy (session thread).
    void idle();
    void MsgBox(QString title, QString text, QString logo, QString buttons, QString defButton, int reply);
    void debugtext(const QString &text);

protected:
    void run() override;

private:
    void runBatch();
    bool answerHandshake(const QByteArray &trimmedBatch);
    void processFrame(QByteArray frameBytes, bool *stopRun);
    // The frame as a DOM; a frame with array rows without them (they wait in frameRowsOfThisThread()).
    bool parseFrame(const QString &frame, QDomDocument *document, QString *errorText, int *errorLine,
                    int *errorColumn);
    // The same straight from the frame's bytes, for a frame that needs no repair and is
    // well-formed UTF-8; false leaves the frame to the text road.
    bool parseFrameBytes(const QByteArray &frameBytes, QDomDocument *document);
    ScreenHandler *bindScreenHandler(int envelopeId, int programId);
    void runCommandLoop(const QDomElement &commands, ScreenHandler *handler);

    QString m_user;
    QString m_password;
    QString m_programName;
    QString recordReplayFile;
    QString m_encodingName; // guarded by inputMutex
    std::atomic<bool> m_repliesInUtf8{false}; // follows m_encodingName
    std::atomic<int> m_framesAhead{0};        // envelopes of the running batch behind the current one
    // Bytes at the front of inputBuffer already searched without a "</ENVELOPE>" ending in
    // them, so a large envelope that arrives in many batches is scanned once, not per batch.
    qsizetype m_scannedBytes = 0; // guarded by inputMutex
    quint64 m_inputReplaced = 0;  // guarded by inputMutex; counts the buffers appendInput replaced
    bool replayFlag = false;
    bool recordFlag = false;
    bool m_keepThread = false;
    // Programs (p_pid) whose handler's protocol timer this batch stopped already: one wake-up of
    // the GUI thread per handler and batch, not one per envelope. By program, not by address: a
    // handler made where a deleted one lay is another handler.
    QList<int> m_timerStopped;
    int m_backgroundSerial = 0; // the handler this session last bound the background client to
    StraightWriter m_straightWriter;
    std::atomic<int> m_threadsStarted{0};
    std::atomic<bool> m_repliesStraight{false}; // the running thread may write replies itself
    void forgetScreenHandler(QObject *handler);
    // Wakes the kept thread, released only while it sleeps (m_threadAsleep), so it counts at most
    // one. Not a condition variable: waking from one took its internal lock while the feeder still
    // held it, a second sleep and wake-up for every batch. Not QWaitCondition either: that one
    // relocks the mutex inside Qt, where ThreadSanitizer cannot see it.
    QSemaphore m_batchWake;
    bool m_threadAsleep = false; // guarded by inputMutex
    bool m_batchPending = false; // guarded by inputMutex
    bool m_endThread = false;    // guarded by inputMutex
    bool m_inBatch = false;      // guarded by inputMutex
    bool m_notifyIdle = false;   // guarded by inputMutex
    // Queues the rows of a ROWS element to the screen handler in batches: those the stream
    // reader took from the frame being processed on this thread, or those of the DOM.
    void sendArrayRows(const QDomElement &rows, const QString &tableName, ScreenHandler *target);

public:
    // ---- element readers ----
    // Read one dialog or start-up element on the session thread and queue its work to
    // p_currSH in document order; they keep no state except inputFieldList.
    void handleEventsElement(const QDomNode &domNode);
    void handleDisplayArrayElement(const QDomNode &domNode, QString parentNodeName);
    void handleDisplayToElement(const QDomNode &domNode, QString parentNodeName);
    void handleStartup(const QDomNode &domNode);
    void handleMenuElement(const QDomNode &domNode);
    void handleInputElement(const QDomNode &domNode, int attribute);
    void handleConstructElement(const QDomNode &domNode);
    void handleWaitForEventElement(const QDomNode &domNode);

public:
    // ---- legacy dispatcher, front calls, settings sync, file transfer ----
    // Second stage of command dispatch: the commands the parser declined (PROGRAMSTARTUP,
    // PROGRAMSTOP, CALL, UIOPTION, FILE, REQUESTFILE, SETAPPLICATIONLAUNCHERXML, FRONTCALL
    // without an adapter answer). Protocol thread; dropped when p_currSH is null.
    void outputTree(QDomNode domNode);

    // File transfer. Received files live in the transfer directory (QDir::tempPath()); the
    // server may read back only files inside it, and settings.ini.
    bool saveFile(const QDomNode &element, QString fileName);
    bool sendFile(QString name);
    QString encodeXMLFile(QString text);
    static void parseServerVersionXml(const QString &path);
    static void setOriginalBasename(const QString &path, const QString &name);
    static QString getOriginalBasename(const QString &path);

    // Server version facts from the last version file; written and read under
    // s_versionFactsMutex (serverVersionFacts() takes a consistent copy).
    struct ServerVersionFacts
    {
        QString briselVersion;
        QString packageDate;
        QString dbAenderung;
        QString generated;
        QString versionInfo;
    };
    static ServerVersionFacts serverVersionFacts();
    static QMutex s_versionFactsMutex;
    static QString s_serverBriselVersion;
    static QString s_serverPackageDate;
    static QString s_serverDbAenderung;
    static QString s_serverGenerated;
    static QString s_serverVersionInfo;
    static QMutex s_basenameMapMutex;
    static QHash<QString, QString> s_basenameMap; // file name -> name on the server side

    // Settings-file sync. The destructor must call endSettingsTransfer().
    static constexpr int SETTINGS_CHUNK_SIZE = 30000;
    static QAtomicInt s_settingsUploadsActive;
    void setSettingsUploadActive(bool active);
    static bool settingsUploadInProgress();
    // Ends an upload this session announced and removes its snapshot file.
    void endSettingsTransfer();
    QString settingsSnapshotName() const { return m_settingsSnapshotName; }

    // Opens temp/file with a desktop program (never a program or launcher itself); with
    // waitForFinish 1 waits until the office program released the file.
    void executeFile(int waitForFinish, QString file);

    // Ends every wait of a blocking front call (editor, document lock, combo-box form, macro
    // workbook). The feeder calls it when the connection goes away; the waits also end on
    // requestInterruption(), application shut-down, or when the screen handler is deleted.
    void cancelBlockingWaits();
    bool blockingWaitsCancelled() const;

private:
    struct FrontCall; // one FRONTCALL being served: parameters, values, expect count

    void handleProgramStartup(const QDomElement &element);
    void loadLocalDefinitionFiles(const QString &programName);
    void handleCall(const QDomElement &element);
    void handleProgramStop(const QDomElement &element);

    void handleFrontCall(const QDomElement &element);
    bool runWindowAndClientCall(FrontCall &call);
    bool runDesktopServiceCall(FrontCall &call);
    void runDashboardAddItem(const FrontCall &call);
    void runDashboardRemoveItem(const FrontCall &call);
    void runReportIncident(FrontCall &call);
    void runTeskAction(FrontCall &call);
    void runTeskExecute(FrontCall &call);
    void runComboBoxForName(FrontCall &call);
    bool waitForEditorClosed();
    bool sleepUnlessCancelled(int milliseconds, const QPointer<ScreenHandler> &handler) const;

    void settingsUploadRead(FrontCall &call, bool toSnapshotFile);
    void settingsUploadNextChunk(FrontCall &call, bool first);
    void settingsHash(FrontCall &call);
    void settingsDownloadMerge(FrontCall &call, bool fromTransferFile);
    void settingsWholeRead(FrontCall &call);
    void settingsWholeWrite(FrontCall &call);
    void settingsSetContext(FrontCall &call);
    void formDropOrCellQuery(FrontCall &call, const QString &action);

    void handleFileCommand(const QDomElement &element);
    void handleRequestFile(const QDomElement &element);
    void handleApplicationLauncherXml(const QDomElement &element);
    void writeFileRequestLine(const QString &fileId, int fileLen, const QString &chunk);

    QString m_settingsOutgoing;
    int m_settingsOutgoingOffset = 0;
    QString m_settingsIncoming;
    QString m_settingsSnapshotName;
    bool m_settingsUploadActive = false;
    int m_comboBoxId = 0; // id of the last "ui.combobox.clear"
    QAtomicInt m_blockingWaitsCancelled;
    IDesktopServices *m_desktop = IDesktopServices::installed();
    ISessionHost *m_host = ISessionHost::installed();
};
