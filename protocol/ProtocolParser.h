#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class IProtocolCallbacks;

// Turns command elements of the 4GL UI protocol into calls of IProtocolCallbacks.
// handleCommandElement is the entry the session thread uses for every command;
// processData is a self-framing stream entry kept so the class is complete on its own.
class ProtocolParser : public QObject
{
    Q_OBJECT

public:
    explicit ProtocolParser(QObject *parent = nullptr);

    void setCallbacks(IProtocolCallbacks *callbacks);
    IProtocolCallbacks *callbacks() const { return m_callbacks; }

    // Command entry: true when handled here, false when the caller must dispatch it elsewhere.
    bool handleCommandElement(const QDomElement &element);

    static QString filterUmlauts(const QString &text);

    // Stream entry
    void processData(const QByteArray &data);
    void processXmlMessage(const QString &message);
    void parseEnvelope(const QDomElement &envelope);
    void parseCommands(const QDomElement &commands);
    int envelopeId() const { return m_envelopeId; }
    int programId() const { return m_programId; }
    QByteArray pendingInput() const { return m_buffer; }

    // Windows, forms, messages and run information
    void handleOpenWindow(const QDomElement &element);
    void handleCloseWindow(const QDomElement &element);
    void handleDisplayForm(const QDomElement &element);
    void handleOpenForm(const QDomElement &element);
    void handleOpenWindowWithForm(const QDomElement &element);
    void handleDisplayAt(const QDomElement &element);
    void handlePrompt(const QDomElement &element);
    void handleMessage(const QDomElement &element);
    void handleError(const QDomElement &element);
    void handleRunInfo(const QDomElement &element);
    void handleExecute(const QDomElement &element);
    void handleSetKeyLabel(const QDomElement &element);
    void handleSetFocus(const QDomElement &element);
    void handleFree(const QDomElement &element);
    void handleActiveWindow(const QDomElement &element);
    void handleClear(const QDomElement &element);
    void handleProgramStartup(const QDomElement &element);
    void handleProgramStop(const QDomElement &element);

    // Dialogs, arrays, waits and front calls
    void handleMenu(const QDomElement &element);
    void handleInput(const QDomElement &element);
    void handleInputArray(const QDomElement &element);
    void handleConstruct(const QDomElement &element);
    void handleDisplayArray(const QDomElement &element);
    void handleDisplayTo(const QDomElement &element);
    void handleWaitForEvent(const QDomElement &element);
    void handleEvents(const QDomElement &element);
    void handleSetArrLine(const QDomElement &element);
    void handleSetScrLine(const QDomElement &element);
    void handleSetCurrentRow(const QDomElement &element);
    void handleFrontCall(const QDomElement &element);
    static QStringList extractFieldList(const QDomElement &element);
    static QList<QVariant> extractArrayRows(const QDomElement &element);
    static QStringList extractFrontCallParams(const QDomElement &element);

    // Files (stream entry only)
    void handleFile(const QDomElement &element);
    void handleRequestFile(const QDomElement &element);
    void handleSetApplicationLauncherXml(const QDomElement &element);
    static QString decodeFileContent(const QString &text);
    static QString encodeFileContent(const QString &text);
    static QString encodeXmlFile(const QString &text);
    static QString hexToString(const QString &text);

    // Shared reading rules: "A, else B, else d" and lenient base-10 numbers.
    static QString attributeOr(const QDomElement &element, const QStringList &names, const QString &fallback);
    static int toInt(const QString &text);
    static bool protocolTraceOn();
    // A FORM element as its own document whose document type names FORM; as text.
    static QDomDocument formDocument(const QDomNode &form);
    // The same document with the element moved out of its envelope instead of copied: for a
    // caller that needs the envelope no more.
    static QDomDocument takeFormDocument(QDomNode form);
    static QString formDocumentText(const QDomNode &form);

signals:
    void debugMessage(const QString &message);

private:
    // Command-entry reading of the front call; false when the answer was empty.
    bool handleFrontCallCommand(const QDomElement &element);
    void loadFormContent(const QDomElement &element, const QString &name, bool traceAsWindow);

    IProtocolCallbacks *m_callbacks = nullptr;
    QByteArray m_buffer;
    int m_envelopeId = 0;
    int m_programId = 0;
};
