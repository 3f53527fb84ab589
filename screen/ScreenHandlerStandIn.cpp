// Slots whose full behaviour comes with the later work on windows, fields, arrays, menus,
// resource lists and front-call services. They keep the simple behaviour the protocol engine
// needs meanwhile: front-call queries answer as for a missing object, windows are only
// created and counted.
#include "ScreenHandler.h"

#include "Context.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "FrontCallReply.h"
#include "HtmlEditor.h"
#include "MainFrame.h"
#include "Settings.h"
#include "TextEditorWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QXmlStreamWriter>

namespace {

// Gives a flag the fixed spelling "true" or "false" for the recorded argument lists, where each
// argument is passed as text.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Protocol tests may run without a widget application; windows are then only counted.
bool widgetsAvailable()
{
    // The cast yields null both when no application object exists and when the instance is a plain
    // QCoreApplication, so one test covers both cases.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Packs a list into a single recorded argument: the entries "a" and "b" become "a|b", and an empty
// list becomes empty text. Entries are not escaped, so an entry that itself contains "|" reads
// like two.
QString listText(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}

} // namespace

// Sends the value back as the reply to a front call, after FrontCallReply::oneLine has put it into
// its reply form.
void ScreenHandler::answerFrontCall(const QString &value)
{
    makeFglFormResponse(FrontCallReply::oneLine(value));
}

// Stores an environment value twice: in this handler's m_environment and in Fgl::env, which the
// code reads across handlers. DBMONEY is special, because a local setting can override the value
// sent and an open window can block a change.
void ScreenHandler::setEnv(QString name, QString env)
{
    const RecordScope recordScope = record("setEnv", {name, env});
    if (name == QLatin1String("DBMONEY")) {
        const QString local =
            TESK::readSettingsFromLocalIni(QString(), QStringLiteral("setDBMONEY"));
        // "-1" stands for no local setting. With the server sending "A" and a local entry "B", env
        // becomes "B"; with "-1" it stays "A".
        if (local != QLatin1String("-1"))
            env = local;
        // Money already shown in open windows must not change its format underneath them.
        if (Fgl::env.contains(name)) {
            // The check runs only when DBMONEY already has a value, so the first one is accepted
            // even with windows open. The windows of all handlers in the snapshot count, not just
            // those of this one, because Fgl::env is shared between them.
            const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
            for (const ScreenHandler *handler : handlers) {
                if (handler && handler->hasOpenWindow()) {
                    // Leaving here skips both stores below, so m_environment and Fgl::env keep the
                    // old value together.
                    return;
                }
            }
        }
    }
    {
        // The surrounding block ends the lock before Fgl::env is written; the mutex covers
        // m_environment only.
        QMutexLocker lock(&m_stateMutex);
        m_environment.insert(name, env);
    }
    Fgl::env.insert(name, env);
}

// Rebuilds the list behind the "pics:" prefix. Qt tries the directories in list order and the
// first hit wins, so pictures in the working directory take precedence over paths registered
// earlier and over the built-in resources.
void ScreenHandler::setSearchPaths()
{
    const QDir work(QDir::currentPath());
    QStringList paths;
    for (const QString &sub : {QStringLiteral("pics"), QStringLiteral("images")}) {
        // Only subdirectories present now are added. If only "pics" exists below /app, the list
        // starts with /app/pics and "images" adds nothing.
        if (work.exists(sub))
            paths.append(work.absoluteFilePath(sub));
    }
    paths.append(QDir::searchPaths(QStringLiteral("pics")));
    paths.append(QStringLiteral(":/pics/"));
    // Repeated calls feed the registered paths back in through searchPaths. Dropping duplicates
    // keeps the first occurrence, so the list does not grow and the working directory's entries
    // stay in front.
    paths.removeDuplicates();
    QDir::setSearchPaths(QStringLiteral("pics"), paths);
}

// Keeps company and database in two sets of members: m_company and m_database under the mutex, at
// once, and qs_firma and qs_databaseName on the thread this object belongs to.
void ScreenHandler::setFirmaAndDatabase(QString company, QString database)
{
    const RecordScope recordScope = record("setFirmaAndDatabase", {company, database});
    {
        QMutexLocker lock(&m_stateMutex);
        m_company = company;
        m_database = database;
    }
    // Called directly from the protocol thread: the members the GUI side reads are set there.
    auto apply = [this, company, database]() {
        // The lambda holds its own copies of both strings, because a queued run happens after this
        // method has returned and its parameters are gone.
        qs_firma = company;
        qs_databaseName = database;
    };
    // On the object's own thread the members are set before the method returns. From another
    // thread the call is queued, so the caller must not expect qs_firma to be current straight
    // afterwards. Qt drops the queued call if the handler is destroyed first.
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void ScreenHandler::setRuninfo(int mode, QString cmd, int runCount, bool start)
{
    const RecordScope recordScope = record("setRuninfo", {QString::number(mode), cmd, QString::number(runCount), boolText(start)});
}

// Takes over module, context type and company for the windows. A blank module context, such as "
// ", keeps the previous one, while context type and company are overwritten even when they arrive
// empty.
void ScreenHandler::setWindowContext(QString moduleContext, QString contextType, QString companyId)
{
    const RecordScope recordScope = record("setWindowContext", {moduleContext, contextType, companyId});
    {
        QMutexLocker lock(&m_stateMutex);
        // Trimming serves the test only; a module context that passes is stored with its blanks.
        if (!moduleContext.trimmed().isEmpty())
            m_moduleContext = moduleContext;
        m_windowCompany = companyId;
    }
    if (!moduleContext.trimmed().isEmpty())
        qs_moduleContext = moduleContext;
    qs_contextType = contextType;
    qs_companyId = companyId;
}

// Builds a form, makes it the current one and raises the window counter. Position and size are
// only recorded, and height comes before width in the parameter list.
void ScreenHandler::createWindow(QString windowTitle, QString style, int x, int y, int h, int w,
                                 QString id, QString windowId)
{
    const RecordScope recordScope = record("createWindow", {windowTitle, style, QString::number(x), QString::number(y),
                            QString::number(h), QString::number(w), id, windowId});
    if (widgetsAvailable()) {
        auto *form = new FglForm(id, 0, 0, nullptr);
        form->setFormName(id);
        // toInt gives 0 for a window id that is not a number.
        form->setWindowId(windowId.toInt());
        form->setWindowTitle(windowTitle);
        form->setScreenHandler(this);
        // Events of the form now pass through this handler's eventFilter before the form sees
        // them.
        form->installEventFilter(this);
        connect(form, &FglForm::processResponse, this, &ScreenHandler::processResponse);
        // The form is both listed, so that closeWindow can find it by name, and made current, so
        // that calls without a window name reach it.
        ql_forms.append(form);
        p_fglform = form;
    }
    // Counted outside the widget branch, so the number of windows also rises when no widget
    // application is running.
    i_Frm.fetchAndAddOrdered(1);
}

// Closes every listed form with this name and clears the current form if it was one of them. No
// other form becomes current by itself; that takes a later createWindow or activeWindow.
void ScreenHandler::closeWindow(QString windowName)
{
    const RecordScope recordScope = record("closeWindow", {windowName});
    // There is no increment in the loop head, because erase already returns the following entry.
    // Entries that have become null are removed on the way.
    for (auto it = ql_forms.begin(); it != ql_forms.end();) {
        if (!*it || (*it)->formName() == windowName) {
            if (*it)
                (*it)->deleteLater();
            it = ql_forms.erase(it);
        } else {
            ++it;
        }
    }
    // Reading the name is still valid here, since deleteLater destroys the form only after control
    // is back in the event loop.
    if (p_fglform && p_fglform->formName() == windowName)
        p_fglform = nullptr;
}

void ScreenHandler::activeWindow(QString windowName)
{
    const RecordScope recordScope = record("activeWindow", {windowName});
    // An unknown name leaves the current form unchanged.
    if (FglForm *form = findForm(windowName))
        p_fglform = form;
}

void ScreenHandler::setWindowTitle(QString title)
{
    const RecordScope recordScope = record("setWindowTitle", {title});
    if (p_fglform)
        p_fglform->setWindowTitle(title);
}

// Keeps the form text under its name; a second text for the same name replaces the first. The
// openWindow flag is only recorded.
void ScreenHandler::handleXMLForm(QString formName, QString xmlFormString, bool openWindow)
{
    const RecordScope recordScope = record("handleXMLForm", {formName, xmlFormString, boolText(openWindow)});
    m_formTexts.insert(formName, xmlFormString);
}

void ScreenHandler::handleAubitForm(QString formName, QString xmlFormString, bool openWindow)
{
    const RecordScope recordScope = record("handleAubitForm", {formName, xmlFormString, boolText(openWindow)});
    // Uses the same store as handleXMLForm, so a form of the same name replaces the one held
    // there, whichever of the two calls delivered it.
    m_formTexts.insert(formName, xmlFormString);
}

void ScreenHandler::displayForm(QString formName)
{
    const RecordScope recordScope = record("displayForm", {formName});
}

void ScreenHandler::setAttributes(QString field, QString attribute, QString value)
{
    const RecordScope recordScope = record("setAttributes", {field, attribute, value});
}

void ScreenHandler::setElementHidden(QString name, bool hidden)
{
    const RecordScope recordScope = record("setElementHidden", {name, boolText(hidden)});
}

void ScreenHandler::setNewTabName(QString oldTitle, QString newTitle)
{
    const RecordScope recordScope = record("setNewTabName", {oldTitle, newTitle});
}

void ScreenHandler::setColumnLabel(QString field, QString label)
{
    const RecordScope recordScope = record("setColumnLabel", {field, label});
}

void ScreenHandler::setOptions(QString type, QString value)
{
    const RecordScope recordScope = record("setOptions", {type, value});
}

void ScreenHandler::setFieldBuffer(QStringList fieldNames, QStringList fieldValues, int attr)
{
    const RecordScope recordScope = record("setFieldBuffer", {listText(fieldNames), listText(fieldValues), QString::number(attr)});
}

// Recorded under the same name as the list overload, also with three values. The first value tells
// them apart: a field number here, names joined by "|" there.
void ScreenHandler::setFieldBuffer(int fieldNo, QString fieldValue, int attr)
{
    const RecordScope recordScope = record("setFieldBuffer", {QString::number(fieldNo), fieldValue, QString::number(attr)});
}

void ScreenHandler::clearFieldBuffer(QString fieldName)
{
    const RecordScope recordScope = record("clearFieldBuffer", {fieldName});
}

void ScreenHandler::setFieldEnabled(QString fieldName, bool enable, bool focus, int attr)
{
    const RecordScope recordScope = record("setFieldEnabled",
           {fieldName, boolText(enable), boolText(focus), QString::number(attr)});
}

void ScreenHandler::setFieldHidden(QString fieldName, bool hidden)
{
    const RecordScope recordScope = record("setFieldHidden", {fieldName, boolText(hidden)});
}

void ScreenHandler::setFieldFocus(QString fieldName)
{
    const RecordScope recordScope = record("setFieldFocus", {fieldName});
}

// Shares its recorded name with the overload that takes a field; the missing argument marks this
// one.
void ScreenHandler::setFieldFocus()
{
    const RecordScope recordScope = record("setFieldFocus");
}

void ScreenHandler::setFieldOrder(QStringList fields)
{
    const RecordScope recordScope = record("setFieldOrder", {listText(fields)});
}

void ScreenHandler::setCursorPosition(int pos)
{
    const RecordScope recordScope = record("setCursorPosition", {QString::number(pos)});
}

void ScreenHandler::displayAt(int line, int column, bool clearLine, QString text)
{
    const RecordScope recordScope = record("displayAt", {QString::number(line), QString::number(column), boolText(clearLine), text});
}

void ScreenHandler::setArrayBuffer(int row, QStringList fieldValues)
{
    const RecordScope recordScope = record("setArrayBuffer", {QString::number(row), listText(fieldValues)});
}

// The table name in second place makes three recorded values, against two for the overload without
// it.
void ScreenHandler::setArrayBuffer(int row, QString tabName, QStringList fieldValues)
{
    const RecordScope recordScope = record("setArrayBuffer", {QString::number(row), tabName, listText(fieldValues)});
}

void ScreenHandler::loadArrayValues(QStringList values)
{
    const RecordScope recordScope = record("loadArrayValues", {listText(values)});
}

void ScreenHandler::setArrayColors(int row, QString tabName, QStringList cellBackgrounds,
                                   QStringList cellForegrounds, QString rowBackground,
                                   QString rowForeground)
{
    const RecordScope recordScope = record("setArrayColors", {QString::number(row), tabName, listText(cellBackgrounds),
                              listText(cellForegrounds), rowBackground, rowForeground});
}

void ScreenHandler::clearArrayColors(QString tabName)
{
    const RecordScope recordScope = record("clearArrayColors", {tabName});
}

void ScreenHandler::clearArrayRowsFrom(QString tabName, int row)
{
    const RecordScope recordScope = record("clearArrayRowsFrom", {tabName, QString::number(row)});
}

void ScreenHandler::clearDisplayArrayRows(QStringList fieldNames)
{
    const RecordScope recordScope = record("clearDisplayArrayRows", {listText(fieldNames)});
}

void ScreenHandler::setArrLine(int line)
{
    const RecordScope recordScope = record("setArrLine", {QString::number(line)});
}

void ScreenHandler::setScrLine(int line)
{
    const RecordScope recordScope = record("setScrLine", {QString::number(line)});
}

void ScreenHandler::setScreenRecordEnabled(QString fieldName, bool enable, bool input)
{
    const RecordScope recordScope = record("setScreenRecordEnabled", {fieldName, boolText(enable), boolText(input)});
}

void ScreenHandler::createActionMenu()
{
    const RecordScope recordScope = record("createActionMenu");
}

void ScreenHandler::createMenu(QString title, QString comment, QString style, QString image)
{
    const RecordScope recordScope = record("createMenu", {title, comment, style, image});
}

void ScreenHandler::createMenuButton(int buttonId, QString text, QString desc, QStringList keys)
{
    const RecordScope recordScope = record("createMenuButton", {QString::number(buttonId), text, desc, listText(keys)});
}

void ScreenHandler::createMenuAction(int buttonId, QString text)
{
    const RecordScope recordScope = record("createMenuAction", {QString::number(buttonId), text});
}

void ScreenHandler::setIconForCommand(QString text)
{
    const RecordScope recordScope = record("setIconForCommand", {text});
}

void ScreenHandler::showOption(QString name)
{
    const RecordScope recordScope = record("showOption", {name});
}

void ScreenHandler::hideOption(QString name)
{
    const RecordScope recordScope = record("hideOption", {name});
}

void ScreenHandler::nextOption(QString name, int context)
{
    const RecordScope recordScope = record("nextOption", {name, QString::number(context)});
}

void ScreenHandler::setKeyLabel(QString key, QString text)
{
    const RecordScope recordScope = record("setKeyLabel", {key, text});
}

void ScreenHandler::handleXMLStyles(QString text)
{
    const RecordScope recordScope = record("handleXMLStyles", {text});
}

void ScreenHandler::handleXMLToolBar(QString text)
{
    const RecordScope recordScope = record("handleXMLToolBar", {text});
}

void ScreenHandler::handleXMLActions(QString text)
{
    const RecordScope recordScope = record("handleXMLActions", {text});
}

void ScreenHandler::handleXMLColors(QString text)
{
    const RecordScope recordScope = record("handleXMLColors", {text});
}

void ScreenHandler::handleXMLStartMenu(QString text)
{
    const RecordScope recordScope = record("handleXMLStartMenu", {text});
}

void ScreenHandler::clearmenuCommands()
{
    const RecordScope recordScope = record("clearmenuCommands");
}

void ScreenHandler::parseXmlFile(QDomDocument doc)
{
    // An indent of -1 makes Qt write the document without added whitespace, so the recorded text
    // does not depend on formatting.
    const RecordScope recordScope = record("parseXmlFile", {doc.toString(-1)});
}

// The three lookups from here on return an empty string for any input, so a caller has to be ready
// for no icon, no shortcut and no text.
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

void ScreenHandler::activeFocus()
{
    const RecordScope recordScope = record("activeFocus");
}

void ScreenHandler::closeAllWindows()
{
    const RecordScope recordScope = record("closeAllWindows");
}

void ScreenHandler::createPulldown(QString title, QString comment, QString style, QString image)
{
    const RecordScope recordScope = record("createPulldown", {title, comment, style, image});
}

void ScreenHandler::createPulldownButton(int buttonId, QString text, QString desc)
{
    const RecordScope recordScope = record("createPulldownButton", {QString::number(buttonId), text, desc});
}

// Recorded with values first and field names second; the overload without field names records one
// value only.
void ScreenHandler::loadArrayValues(QStringList values, QStringList fieldNames)
{
    const RecordScope recordScope = record("loadArrayValues", {listText(values), listText(fieldNames)});
}

void ScreenHandler::setArrayFocus(QWidget *table, QString fieldName)
{
    // The widget pointer has no text form to record, so the field name alone identifies the call.
    Q_UNUSED(table);
    const RecordScope recordScope = record("setArrayFocus", {fieldName});
}
