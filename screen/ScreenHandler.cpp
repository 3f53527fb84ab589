#include "ScreenHandler.h"

#include "Context.h"
#include "DashboardView.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "FglTypes.h"
#include "FrontCallReply.h"
#include "HtmlEditor.h"
#include "MainFrame.h"
#include "Settings.h"
#include "TextEditorWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>
#include <QXmlStreamWriter>

namespace {

constexpr int protocolTimeoutMs = 5000;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Protocol tests may run without a widget application; windows are then only counted.
bool widgetsAvailable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QString listText(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}

} // namespace

ScreenHandler::ScreenHandler(QObject *parent)
    : QObject(parent)
    , m_windowCount(0)
    , m_protocolTimer(new QTimer(this))
{
    qRegisterMetaType<QDomDocument>("QDomDocument");
    m_protocolTimer->setSingleShot(true);
    m_protocolTimer->setInterval(protocolTimeoutMs);
}

QPointer<ScreenHandler> ScreenHandler::pendingRunParent;
int ScreenHandler::pendingRunMode = 0;

ScreenHandler::~ScreenHandler()
{
    qDeleteAll(ql_keybuffer);
    qDeleteAll(ql_context);
    // Windows without parent belong to the handler.
    for (const QPointer<FglForm> &form : std::as_const(m_forms))
        delete form.data();
    for (const QPointer<HtmlEditor> &editor : std::as_const(m_editors))
        delete editor.data();
    delete m_textEditor.data();
}

// ---- recording log ----

void ScreenHandler::record(const char *slot, const QStringList &arguments)
{
    QMutexLocker lock(&m_logMutex);
    m_invocations.append({QString::fromLatin1(slot), arguments});
}

void ScreenHandler::finish(const char *slot)
{
    emit invoked(QString::fromLatin1(slot));
}

QList<ScreenHandler::Invocation> ScreenHandler::invocations() const
{
    QMutexLocker lock(&m_logMutex);
    return m_invocations;
}

QStringList ScreenHandler::invokedSlots() const
{
    QMutexLocker lock(&m_logMutex);
    QStringList names;
    names.reserve(m_invocations.size());
    for (const Invocation &invocation : m_invocations)
        names.append(invocation.slot);
    return names;
}

void ScreenHandler::clearInvocations()
{
    QMutexLocker lock(&m_logMutex);
    m_invocations.clear();
}

// ---- fields ----

void ScreenHandler::setDirectReplySession(QObject *session)
{
    QMutexLocker lock(&m_stateMutex);
    m_directSession = session;
}

QObject *ScreenHandler::directReplySession() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_directSession.data();
}

QString ScreenHandler::programName() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_programName;
}

QString ScreenHandler::database() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_database;
}

QString ScreenHandler::contextCompanyId() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_company.isEmpty() ? m_windowCompany : m_company;
}

QString ScreenHandler::envValue(const QString &name) const
{
    QMutexLocker lock(&m_stateMutex);
    return m_environment.value(name);
}

QHash<QString, QString> ScreenHandler::environment() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_environment;
}

int ScreenHandler::getCurrForm() const
{
    return m_windowCount.loadAcquire() - 1;
}

int ScreenHandler::getCurrWindow() const
{
    return m_windowCount.loadAcquire() - 1;
}

FglForm *ScreenHandler::currForm() const
{
    return p_fglform.data();
}

DashboardView *ScreenHandler::dashboard() const
{
    return mDashboard.data();
}

void ScreenHandler::setDashboard(DashboardView *view)
{
    mDashboard = view;
}

HtmlEditor *ScreenHandler::currentEditor() const
{
    return m_currentEditor.data();
}

bool ScreenHandler::hasOpenWindow() const
{
    for (const QPointer<FglForm> &form : m_forms) {
        if (form)
            return true;
    }
    return false;
}

int ScreenHandler::heldReplyCount() const
{
    return m_heldReplies.size();
}

bool ScreenHandler::isProtocolTimerActive() const
{
    return m_protocolTimer->isActive();
}

// ---- replies ----

void ScreenHandler::makeFglFormResponse(QString reply)
{
    QObject *session = directReplySession();
    if (session) {
        QMetaObject::invokeMethod(session, "fglFormResponse", Qt::DirectConnection,
                                  Q_ARG(QString, reply));
        return;
    }
    emit fglFormResponse(reply);
}

void ScreenHandler::answerFrontCall(const QString &value)
{
    makeFglFormResponse(FrontCallReply::oneLine(value));
}

void ScreenHandler::sendDirect(QString reply)
{
    record("sendDirect", {reply});
    if (p_fglform && !p_fglform->isWaitingForResponse()) {
        m_heldReplies.append(reply);
    } else {
        m_lastReplyKind = QStringLiteral("sendDirect");
        if (p_fglform)
            p_fglform->setWaitingForResponse(false);
        makeFglFormResponse(reply);
        m_protocolTimer->start();
    }
    finish("sendDirect");
}

void ScreenHandler::stopProtocolTimer()
{
    record("stopProtocolTimer");
    if (TESK::protocolTraceEnabled())
        fprintf(stderr, "GUI: stopProtocolTimer entered, this=%p p_fglform=%p\n",
                static_cast<void *>(this), static_cast<void *>(p_fglform.data()));
    m_protocolTimer->stop();
    finish("stopProtocolTimer");
}

void ScreenHandler::waitForEvent()
{
    record("waitForEvent");
    if (!m_heldReplies.isEmpty()) {
        const QString reply = m_heldReplies.takeFirst();
        m_lastReplyKind = QStringLiteral("sendDirect");
        makeFglFormResponse(reply);
        m_protocolTimer->start();
    } else if (p_fglform) {
        p_fglform->setWaitingForResponse(true);
    }
    finish("waitForEvent");
}

void ScreenHandler::batchEventConsumed()
{
    record("batchEventConsumed");
    finish("batchEventConsumed");
}

// ---- program start and environment ----

void ScreenHandler::setProgramName(QString name)
{
    record("setProgramName", {name});
    name.remove(QStringLiteral("./"));
    {
        QMutexLocker lock(&m_stateMutex);
        m_programName = name;
    }
    programm_name = name;
    MainFrame::check_new_pids();
    finish("setProgramName");
}

void ScreenHandler::setEnv(QString name, QString env)
{
    record("setEnv", {name, env});
    if (name == QLatin1String("DBMONEY")) {
        const QString local =
            TESK::readSettingsFromLocalIni(QString(), QStringLiteral("setDBMONEY"));
        if (local != QLatin1String("-1"))
            env = local;
        // Money already shown in open windows must not change its format underneath them.
        if (Fgl::env.contains(name)) {
            const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
            for (const ScreenHandler *handler : handlers) {
                if (handler && handler->hasOpenWindow()) {
                    finish("setEnv");
                    return;
                }
            }
        }
    }
    {
        QMutexLocker lock(&m_stateMutex);
        m_environment.insert(name, env);
    }
    Fgl::env.insert(name, env);
    finish("setEnv");
}

void ScreenHandler::setSearchPaths()
{
    const QDir work(QDir::currentPath());
    QStringList paths;
    for (const QString &sub : {QStringLiteral("pics"), QStringLiteral("images")}) {
        if (work.exists(sub))
            paths.append(work.absoluteFilePath(sub));
    }
    paths.append(QDir::searchPaths(QStringLiteral("pics")));
    paths.append(QStringLiteral(":/pics/"));
    paths.removeDuplicates();
    QDir::setSearchPaths(QStringLiteral("pics"), paths);
}

void ScreenHandler::setFirmaAndDatabase(QString company, QString database)
{
    record("setFirmaAndDatabase", {company, database});
    {
        QMutexLocker lock(&m_stateMutex);
        m_company = company;
        m_database = database;
    }
    qs_firma = company;
    qs_databaseName = database;
    finish("setFirmaAndDatabase");
}

void ScreenHandler::setRuninfo(int mode, QString cmd, int runCount, bool start)
{
    record("setRuninfo", {QString::number(mode), cmd, QString::number(runCount), boolText(start)});
    finish("setRuninfo");
}

void ScreenHandler::setWindowContext(QString moduleContext, QString contextType, QString companyId)
{
    record("setWindowContext", {moduleContext, contextType, companyId});
    {
        QMutexLocker lock(&m_stateMutex);
        if (!moduleContext.trimmed().isEmpty())
            m_moduleContext = moduleContext;
        m_windowCompany = companyId;
    }
    if (!moduleContext.trimmed().isEmpty())
        qs_moduleContext = moduleContext;
    qs_contextType = contextType;
    qs_companyId = companyId;
    finish("setWindowContext");
}

// ---- windows and forms ----

FglForm *ScreenHandler::findForm(const QString &name) const
{
    for (const QPointer<FglForm> &form : m_forms) {
        if (form && form->formName() == name)
            return form.data();
    }
    return nullptr;
}

void ScreenHandler::createWindow(QString windowTitle, QString style, int x, int y, int h, int w,
                                 QString id, QString windowId)
{
    record("createWindow", {windowTitle, style, QString::number(x), QString::number(y),
                            QString::number(h), QString::number(w), id, windowId});
    if (widgetsAvailable()) {
        auto *form = new FglForm(id, 0, 0, nullptr);
        form->setFormName(id);
        form->setWindowId(windowId.toInt());
        form->setWindowTitle(windowTitle);
        m_forms.append(form);
        p_fglform = form;
    }
    m_windowCount.fetchAndAddOrdered(1);
    finish("createWindow");
}

void ScreenHandler::closeWindow(QString windowName)
{
    record("closeWindow", {windowName});
    for (auto it = m_forms.begin(); it != m_forms.end();) {
        if (!*it || (*it)->formName() == windowName) {
            if (*it)
                (*it)->deleteLater();
            it = m_forms.erase(it);
        } else {
            ++it;
        }
    }
    if (p_fglform && p_fglform->formName() == windowName)
        p_fglform = nullptr;
    finish("closeWindow");
}

void ScreenHandler::activeWindow(QString windowName)
{
    record("activeWindow", {windowName});
    if (FglForm *form = findForm(windowName))
        p_fglform = form;
    finish("activeWindow");
}

void ScreenHandler::setWindowTitle(QString title)
{
    record("setWindowTitle", {title});
    if (p_fglform)
        p_fglform->setWindowTitle(title);
    finish("setWindowTitle");
}

void ScreenHandler::setInterfaceText(QString text)
{
    record("setInterfaceText", {text});
    m_interfaceText = text;
    for (const QPointer<FglForm> &form : std::as_const(m_forms)) {
        if (form)
            QMetaObject::invokeMethod(form.data(), "setWindowTitle", Qt::QueuedConnection,
                                      Q_ARG(QString, text));
    }
    finish("setInterfaceText");
}

void ScreenHandler::handleXMLForm(QString formName, QString xmlFormString, bool openWindow)
{
    record("handleXMLForm", {formName, xmlFormString, boolText(openWindow)});
    m_formTexts.insert(formName, xmlFormString);
    finish("handleXMLForm");
}

void ScreenHandler::handleAubitForm(QString formName, QString xmlFormString, bool openWindow)
{
    record("handleAubitForm", {formName, xmlFormString, boolText(openWindow)});
    m_formTexts.insert(formName, xmlFormString);
    finish("handleAubitForm");
}

void ScreenHandler::displayForm(QString formName)
{
    record("displayForm", {formName});
    finish("displayForm");
}

void ScreenHandler::setAttributes(QString field, QString attribute, QString value)
{
    record("setAttributes", {field, attribute, value});
    finish("setAttributes");
}

void ScreenHandler::setElementHidden(QString name, bool hidden)
{
    record("setElementHidden", {name, boolText(hidden)});
    finish("setElementHidden");
}

void ScreenHandler::setNewTabName(QString oldTitle, QString newTitle)
{
    record("setNewTabName", {oldTitle, newTitle});
    finish("setNewTabName");
}

void ScreenHandler::setColumnLabel(QString field, QString label)
{
    record("setColumnLabel", {field, label});
    finish("setColumnLabel");
}

void ScreenHandler::setOptions(QString type, QString value)
{
    record("setOptions", {type, value});
    finish("setOptions");
}

void ScreenHandler::setWaitCursor()
{
    record("setWaitCursor");
    finish("setWaitCursor");
}

void ScreenHandler::checkFglformState()
{
    record("checkFglformState");
    if (p_fglform) {
        p_fglform->checkState();
        p_fglform->checkActions();
    }
    finish("checkFglformState");
}

// ---- fields ----

void ScreenHandler::setFieldBuffer(QStringList fieldNames, QStringList fieldValues, int attr)
{
    record("setFieldBuffer", {listText(fieldNames), listText(fieldValues), QString::number(attr)});
    finish("setFieldBuffer");
}

void ScreenHandler::setFieldBuffer(int fieldNo, QString fieldValue, int attr)
{
    record("setFieldBuffer", {QString::number(fieldNo), fieldValue, QString::number(attr)});
    finish("setFieldBuffer");
}

void ScreenHandler::clearFieldBuffer(QString fieldName)
{
    record("clearFieldBuffer", {fieldName});
    finish("clearFieldBuffer");
}

void ScreenHandler::setFieldEnabled(QString fieldName, bool enable, bool focus, int attr)
{
    record("setFieldEnabled",
           {fieldName, boolText(enable), boolText(focus), QString::number(attr)});
    finish("setFieldEnabled");
}

void ScreenHandler::setFieldHidden(QString fieldName, bool hidden)
{
    record("setFieldHidden", {fieldName, boolText(hidden)});
    finish("setFieldHidden");
}

void ScreenHandler::setFieldFocus(QString fieldName)
{
    record("setFieldFocus", {fieldName});
    finish("setFieldFocus");
}

void ScreenHandler::setFieldFocus()
{
    record("setFieldFocus");
    finish("setFieldFocus");
}

void ScreenHandler::setFieldOrder(QStringList fields)
{
    record("setFieldOrder", {listText(fields)});
    finish("setFieldOrder");
}

void ScreenHandler::setCursorPosition(int pos)
{
    record("setCursorPosition", {QString::number(pos)});
    finish("setCursorPosition");
}

void ScreenHandler::displayAt(int line, int column, bool clearLine, QString text)
{
    record("displayAt", {QString::number(line), QString::number(column), boolText(clearLine), text});
    finish("displayAt");
}

// ---- screen arrays ----

void ScreenHandler::setArrayBuffer(int row, QStringList fieldValues)
{
    record("setArrayBuffer", {QString::number(row), listText(fieldValues)});
    finish("setArrayBuffer");
}

void ScreenHandler::setArrayBuffer(int row, QString tabName, QStringList fieldValues)
{
    record("setArrayBuffer", {QString::number(row), tabName, listText(fieldValues)});
    finish("setArrayBuffer");
}

void ScreenHandler::loadArrayValues(QStringList values)
{
    record("loadArrayValues", {listText(values)});
    finish("loadArrayValues");
}

void ScreenHandler::setArrayColors(int row, QString tabName, QStringList cellBackgrounds,
                                   QStringList cellForegrounds, QString rowBackground,
                                   QString rowForeground)
{
    record("setArrayColors", {QString::number(row), tabName, listText(cellBackgrounds),
                              listText(cellForegrounds), rowBackground, rowForeground});
    finish("setArrayColors");
}

void ScreenHandler::clearArrayColors(QString tabName)
{
    record("clearArrayColors", {tabName});
    finish("clearArrayColors");
}

void ScreenHandler::clearArrayRowsFrom(QString tabName, int row)
{
    record("clearArrayRowsFrom", {tabName, QString::number(row)});
    finish("clearArrayRowsFrom");
}

void ScreenHandler::clearDisplayArrayRows(QStringList fieldNames)
{
    record("clearDisplayArrayRows", {listText(fieldNames)});
    finish("clearDisplayArrayRows");
}

void ScreenHandler::setArrLine(int line)
{
    record("setArrLine", {QString::number(line)});
    finish("setArrLine");
}

void ScreenHandler::setScrLine(int line)
{
    record("setScrLine", {QString::number(line)});
    finish("setScrLine");
}

void ScreenHandler::setScreenRecordEnabled(QString fieldName, bool enable, bool input)
{
    record("setScreenRecordEnabled", {fieldName, boolText(enable), boolText(input)});
    finish("setScreenRecordEnabled");
}

// ---- dialogs, menus and events ----

void ScreenHandler::setFormOpts(QString type, bool value, int context)
{
    record("setFormOpts", {type, boolText(value), QString::number(context)});
    finish("setFormOpts");
}

void ScreenHandler::setFormOpts(QString type, QString attribute, int value)
{
    record("setFormOpts", {type, attribute, QString::number(value)});
    finish("setFormOpts");
}

void ScreenHandler::setEvent(QString event, QString attribute, QString id)
{
    record("setEvent", {event, attribute, id});
    finish("setEvent");
}

void ScreenHandler::createActionMenu()
{
    record("createActionMenu");
    finish("createActionMenu");
}

void ScreenHandler::createMenu(QString title, QString comment, QString style, QString image)
{
    record("createMenu", {title, comment, style, image});
    finish("createMenu");
}

void ScreenHandler::createMenuButton(int buttonId, QString text, QString desc, QStringList keys)
{
    record("createMenuButton", {QString::number(buttonId), text, desc, listText(keys)});
    finish("createMenuButton");
}

void ScreenHandler::createMenuAction(int buttonId, QString text)
{
    record("createMenuAction", {QString::number(buttonId), text});
    finish("createMenuAction");
}

void ScreenHandler::setIconForCommand(QString text)
{
    record("setIconForCommand", {text});
    finish("setIconForCommand");
}

void ScreenHandler::showOption(QString name)
{
    record("showOption", {name});
    finish("showOption");
}

void ScreenHandler::hideOption(QString name)
{
    record("hideOption", {name});
    finish("hideOption");
}

void ScreenHandler::nextOption(QString name, int context)
{
    record("nextOption", {name, QString::number(context)});
    finish("nextOption");
}

void ScreenHandler::setKeyLabel(QString key, QString text)
{
    record("setKeyLabel", {key, text});
    finish("setKeyLabel");
}

void ScreenHandler::createPrompt(QString text, int charMode, int fieldAttribute, QString style)
{
    record("createPrompt",
           {text, QString::number(charMode), QString::number(fieldAttribute), style});
    finish("createPrompt");
}

// ---- resource files ----

void ScreenHandler::handleXMLStyles(QString text)
{
    record("handleXMLStyles", {text});
    finish("handleXMLStyles");
}

void ScreenHandler::handleXMLToolBar(QString text)
{
    record("handleXMLToolBar", {text});
    finish("handleXMLToolBar");
}

void ScreenHandler::handleXMLActions(QString text)
{
    record("handleXMLActions", {text});
    finish("handleXMLActions");
}

void ScreenHandler::handleXMLColors(QString text)
{
    record("handleXMLColors", {text});
    finish("handleXMLColors");
}

void ScreenHandler::handleXMLStartMenu(QString text)
{
    record("handleXMLStartMenu", {text});
    finish("handleXMLStartMenu");
}

void ScreenHandler::clearmenuCommands()
{
    record("clearmenuCommands");
    finish("clearmenuCommands");
}

void ScreenHandler::parseXmlFile(QDomDocument doc)
{
    record("parseXmlFile", {doc.toString(-1)});
    finish("parseXmlFile");
}

// ---- messages and boxes ----

void ScreenHandler::displayMessage(QString text)
{
    record("displayMessage", {text});
    finish("displayMessage");
}

void ScreenHandler::displayError(QString text)
{
    record("displayError", {text});
    finish("displayError");
}

void ScreenHandler::MsgBox(QString title, QString text, QString logo, QString buttons,
                           QString defButton, int reply)
{
    record("MsgBox", {title, text, logo, buttons, defButton, QString::number(reply)});
    finish("MsgBox");
}

// ---- front-call services ----

void ScreenHandler::createBrowser()
{
    record("createBrowser");
    const int id = m_browserCount++;
    answerFrontCall(QString::number(id));
    finish("createBrowser");
}

void ScreenHandler::setUrl(int id, QUrl url, bool isoEncoding)
{
    record("setUrl", {QString::number(id), url.toString(), boolText(isoEncoding)});
    const bool known = id >= 0 && id < m_browserCount;
    answerFrontCall(known ? QStringLiteral("0") : QStringLiteral("408"));
    finish("setUrl");
}

void ScreenHandler::closeBrowser(int id)
{
    record("closeBrowser", {QString::number(id)});
    finish("closeBrowser");
}

void ScreenHandler::getAbonnements(QString mandant, QString firma)
{
    record("getAbonnements", {mandant, firma});
    answerFrontCall(TESK::getAllKeysFromGroup(QStringLiteral("Dashboard") + mandant + firma));
    finish("getAbonnements");
}

void ScreenHandler::addDashboardItem(QString aktivitaet, QString icon, QString text,
                                     QString runtxt, bool subscribed, QString historyJson,
                                     QString widgetType, QString secondaryText)
{
    record("addDashboardItem", {aktivitaet, icon, text, runtxt, boolText(subscribed),
                                historyJson, widgetType, secondaryText});
    finish("addDashboardItem");
}

void ScreenHandler::dial(QString number)
{
    record("dial", {number});
    finish("dial");
}

void ScreenHandler::playSound(QString file)
{
    record("playSound", {file});
    // No audio back end in this build: playback never starts.
    answerFrontCall(QStringLiteral("0"));
    finish("playSound");
}

void ScreenHandler::openChartWindow(QString type, QString data)
{
    record("openChartWindow", {type, data});
    // No chart window in this build: the builder's "not shown" result, so the program goes on.
    answerFrontCall(QStringLiteral("1"));
    finish("openChartWindow");
}

void ScreenHandler::createTextEditor(QString file, QString mode, int wrapColumn, bool isoEncoding,
                                     bool monospace)
{
    record("createTextEditor", {file, mode, QString::number(wrapColumn), boolText(isoEncoding),
                                boolText(monospace)});
    if (!widgetsAvailable()) {
        finish("createTextEditor");
        return;
    }
    delete m_textEditor.data();
    m_textEditor = new TextEditorWidget(this, file, mode, wrapColumn, isoEncoding, monospace);
    m_textEditor->setAttribute(Qt::WA_DeleteOnClose);
    m_textEditor->show();
    finish("createTextEditor");
}

void ScreenHandler::createEditor(QString file)
{
    record("createEditor", {file});
    if (!widgetsAvailable()) {
        finish("createEditor");
        return;
    }
    auto *editor = new HtmlEditor;
    editor->loadFile(file);
    m_editors.append(editor);
    m_currentEditor = editor;
    editor->show();
    finish("createEditor");
}

void ScreenHandler::printpdf(QString file)
{
    record("printpdf", {file});
    finish("printpdf");
}

void ScreenHandler::openHelpUrl(QString address, QString language, QString name)
{
    record("openHelpUrl", {address, language, name});
    finish("openHelpUrl");
}

void ScreenHandler::openHelpEditor(QString language, QString name, QString title, QString kind)
{
    record("openHelpEditor", {language, name, title, kind});
    finish("openHelpEditor");
}

void ScreenHandler::setClipboard(QString text)
{
    record("setClipboard", {text});
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->clipboard()->setText(text);
    finish("setClipboard");
}

void ScreenHandler::getOpenWithProgram(QString ignored)
{
    record("getOpenWithProgram", {ignored});
    answerFrontCall(QStringLiteral("libreoffice"));
    finish("getOpenWithProgram");
}

void ScreenHandler::fileBrowser(QString function, QString defPath, QString fileNames,
                                QString fileTypes, QString caption)
{
    record("fileBrowser", {function, defPath, fileNames, fileTypes, caption});
    // No file dialog in this build: answer as a cancelled dialog (an empty path) so the
    // program is not left waiting.
    QString reply;
    QXmlStreamWriter xml(&reply);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartElement(QStringLiteral("TRIGGERED"));
    xml.writeAttribute(QStringLiteral("ID"), QStringLiteral("RETURN"));
    xml.writeAttribute(QStringLiteral("ENVELOPEID"), QString::number(pid));
    xml.writeStartElement(QStringLiteral("SVS"));
    xml.writeTextElement(QStringLiteral("SV"), QString());
    xml.writeEndElement();
    xml.writeEndElement();
    makeFglFormResponse(reply.trimmed());
    finish("fileBrowser");
}

void ScreenHandler::getFileBrowser(QString function, QString file)
{
    record("getFileBrowser", {function, file});
    // No file dialog in this build: answer as a cancelled dialog so the program goes on.
    int status = 0;
    QString text;
    if (function == QLatin1String("savefile")) {
        const bool exists = !file.isEmpty() && QFileInfo::exists(QDir::tempPath() + QLatin1Char('/') + file);
        status = exists ? 2 : 404;
        text = exists ? QStringLiteral("Save was aborted.") : QStringLiteral("File not found on the Client.");
    }
    makeFglFormResponse(QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>%1</SV><SV>%2</SV></SVS></TRIGGERED>")
                            .arg(status)
                            .arg(text.toHtmlEscaped()));
    finish("getFileBrowser");
}

void ScreenHandler::openEmail(QString target)
{
    record("openEmail", {target});
    finish("openEmail");
}

void ScreenHandler::openEmailWithAttach(QString target)
{
    record("openEmailWithAttach", {target});
    finish("openEmailWithAttach");
}

void ScreenHandler::openEmailWithTobit(QString target)
{
    record("openEmailWithTobit", {target});
    finish("openEmailWithTobit");
}

void ScreenHandler::openLocalFile(QString name)
{
    record("openLocalFile", {name});
    finish("openLocalFile");
}

void ScreenHandler::showStatusProgress(QString text)
{
    record("showStatusProgress", {text});
    if (!p_fglform)
        fprintf(stderr, ">>> ERROR: p_fglform is NULL!\n");
    finish("showStatusProgress");
}

void ScreenHandler::updateStatusProgress(int value, QString text)
{
    record("updateStatusProgress", {QString::number(value), text});
    finish("updateStatusProgress");
}

void ScreenHandler::hideStatusProgress()
{
    record("hideStatusProgress");
    finish("hideStatusProgress");
}

void ScreenHandler::createProgressWindow(int answer)
{
    record("createProgressWindow", {QString::number(answer)});
    m_hasProgressWindow = true;
    if (answer != 0)
        answerFrontCall(QStringLiteral("0"));
    finish("createProgressWindow");
}

void ScreenHandler::setProgressVisible(int id, bool visible)
{
    record("setProgressVisible", {QString::number(id), boolText(visible)});
    finish("setProgressVisible");
}

void ScreenHandler::setProgressTitle(int id, QString title)
{
    record("setProgressTitle", {QString::number(id), title});
    finish("setProgressTitle");
}

void ScreenHandler::setProgressText(int id, QString text, int percent)
{
    record("setProgressText", {QString::number(id), text, QString::number(percent)});
    finish("setProgressText");
}

void ScreenHandler::closeProgressWindow(int id)
{
    record("closeProgressWindow", {QString::number(id)});
    m_hasProgressWindow = false;
    finish("closeProgressWindow");
}

void ScreenHandler::addComboBoxItem(int fieldId, QString value, QString text)
{
    record("addComboBoxItem", {QString::number(fieldId), value, text});
    finish("addComboBoxItem");
}

void ScreenHandler::removeComboBoxItem(int fieldId, QString text)
{
    record("removeComboBoxItem", {QString::number(fieldId), text});
    finish("removeComboBoxItem");
}

void ScreenHandler::clearComboBox(int fieldId)
{
    record("clearComboBox", {QString::number(fieldId)});
    finish("clearComboBox");
}

// The stand-in form has no combo boxes, so the queries answer as for a missing one.

void ScreenHandler::getColumnNameComboBox(int fieldId)
{
    record("getColumnNameComboBox", {QString::number(fieldId)});
    answerFrontCall(QString());
    finish("getColumnNameComboBox");
}

void ScreenHandler::getTableNameComboBox(int fieldId)
{
    record("getTableNameComboBox", {QString::number(fieldId)});
    answerFrontCall(QString());
    finish("getTableNameComboBox");
}

void ScreenHandler::getItemNameComboBox(int fieldId, int index)
{
    record("getItemNameComboBox", {QString::number(fieldId), QString::number(index)});
    answerFrontCall(QString());
    finish("getItemNameComboBox");
}

void ScreenHandler::getItemCountComboBox(int fieldId)
{
    record("getItemCountComboBox", {QString::number(fieldId)});
    answerFrontCall(QStringLiteral("-1"));
    finish("getItemCountComboBox");
}

void ScreenHandler::getIndexOfComboBox(int fieldId, QString value)
{
    record("getIndexOfComboBox", {QString::number(fieldId), value});
    answerFrontCall(QStringLiteral("-1"));
    finish("getIndexOfComboBox");
}

// ---- interface of the later screen handler: no behaviour in the stand-in ----

Context *ScreenHandler::getContext(int index)
{
    Q_UNUSED(index);
    return nullptr;
}

void ScreenHandler::freeContext(int index)
{
    Q_UNUSED(index);
}

Context *ScreenHandler::getCurrentContext() const
{
    return ql_context.isEmpty() ? nullptr : ql_context.last();
}

QString ScreenHandler::getIconForCommand(QString const &text) const
{
    Q_UNUSED(text);
    return QString();
}

QString ScreenHandler::getShortcutForText(const QString &text) const
{
    Q_UNUSED(text);
    return QString();
}

QString ScreenHandler::getTextForShortcut(const QKeySequence &sequence) const
{
    Q_UNUSED(sequence);
    return QString();
}

bool ScreenHandler::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

void ScreenHandler::activeFocus()
{
    record("activeFocus");
    finish("activeFocus");
}

void ScreenHandler::processResponse()
{
    record("processResponse");
    finish("processResponse");
}

void ScreenHandler::replayKeyboard()
{
    record("replayKeyboard");
    finish("replayKeyboard");
}

void ScreenHandler::sendBeforeEvents()
{
    record("sendBeforeEvents");
    finish("sendBeforeEvents");
}

void ScreenHandler::startProtocolTimer()
{
    record("startProtocolTimer");
    m_protocolTimer->start();
    finish("startProtocolTimer");
}

void ScreenHandler::setClearEvents()
{
    record("setClearEvents");
    finish("setClearEvents");
}

void ScreenHandler::closeAllWindows()
{
    record("closeAllWindows");
    finish("closeAllWindows");
}

void ScreenHandler::closeProgramm()
{
    record("closeProgramm");
    finish("closeProgramm");
}

void ScreenHandler::createPulldown(QString title, QString comment, QString style, QString image)
{
    record("createPulldown", {title, comment, style, image});
    finish("createPulldown");
}

void ScreenHandler::createPulldownButton(int buttonId, QString text, QString desc)
{
    record("createPulldownButton", {QString::number(buttonId), text, desc});
    finish("createPulldownButton");
}

void ScreenHandler::getLastSort(QString formName)
{
    record("getLastSort", {formName});
    finish("getLastSort");
}

void ScreenHandler::loadArrayValues(QStringList values, QStringList fieldNames)
{
    record("loadArrayValues", {listText(values), listText(fieldNames)});
    finish("loadArrayValues");
}

void ScreenHandler::setArrayFocus(QWidget *table, QString fieldName)
{
    Q_UNUSED(table);
    record("setArrayFocus", {fieldName});
    finish("setArrayFocus");
}

void ScreenHandler::getItemTextComboBox(int fieldId, int index)
{
    record("getItemTextComboBox", {QString::number(fieldId), QString::number(index)});
    finish("getItemTextComboBox");
}

void ScreenHandler::fornameComboBox(QString fieldName)
{
    record("fornameComboBox", {fieldName});
    finish("fornameComboBox");
}
