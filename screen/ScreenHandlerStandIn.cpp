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

void ScreenHandler::answerFrontCall(const QString &value)
{
    makeFglFormResponse(FrontCallReply::oneLine(value));
}



















void ScreenHandler::createBrowser()
{
    const RecordScope recordScope = record("createBrowser");
    const int id = m_browserCount++;
    answerFrontCall(QString::number(id));
}

void ScreenHandler::setUrl(int id, QUrl url, bool isoEncoding)
{
    const RecordScope recordScope = record("setUrl", {QString::number(id), url.toString(), boolText(isoEncoding)});
    const bool known = id >= 0 && id < m_browserCount;
    answerFrontCall(known ? QStringLiteral("0") : QStringLiteral("408"));
}

void ScreenHandler::closeBrowser(int id)
{
    const RecordScope recordScope = record("closeBrowser", {QString::number(id)});
}

void ScreenHandler::getAbonnements(QString mandant, QString firma)
{
    const RecordScope recordScope = record("getAbonnements", {mandant, firma});
    answerFrontCall(TESK::getAllKeysFromGroup(QStringLiteral("Dashboard") + mandant + firma));
}

void ScreenHandler::addDashboardItem(QString aktivitaet, QString icon, QString text,
                                     QString runtxt, bool subscribed, QString historyJson,
                                     QString widgetType, QString secondaryText)
{
    const RecordScope recordScope = record("addDashboardItem", {aktivitaet, icon, text, runtxt, boolText(subscribed),
                                historyJson, widgetType, secondaryText});
}

void ScreenHandler::dial(QString number)
{
    const RecordScope recordScope = record("dial", {number});
}

void ScreenHandler::playSound(QString file)
{
    const RecordScope recordScope = record("playSound", {file});
    // No audio back end in this build: playback never starts.
    answerFrontCall(QStringLiteral("0"));
}

void ScreenHandler::openChartWindow(QString type, QString data)
{
    const RecordScope recordScope = record("openChartWindow", {type, data});
    // No chart window in this build: the builder's "not shown" result, so the program goes on.
    answerFrontCall(QStringLiteral("1"));
}

void ScreenHandler::createTextEditor(QString file, QString mode, int wrapColumn, bool isoEncoding,
                                     bool monospace)
{
    const RecordScope recordScope = record("createTextEditor", {file, mode, QString::number(wrapColumn), boolText(isoEncoding),
                                boolText(monospace)});
    if (!widgetsAvailable()) {
        return;
    }
    delete p_textEditor.data();
    p_textEditor = new TextEditorWidget(this, file, mode, wrapColumn, isoEncoding, monospace);
    p_textEditor->setAttribute(Qt::WA_DeleteOnClose);
    p_textEditor->show();
}

void ScreenHandler::createEditor(QString file)
{
    const RecordScope recordScope = record("createEditor", {file});
    if (!widgetsAvailable()) {
        return;
    }
    auto *editor = new HtmlEditor;
    editor->loadFile(file);
    m_editors.append(editor);
    m_currentEditor = editor;
    editor->show();
}

void ScreenHandler::printpdf(QString file)
{
    const RecordScope recordScope = record("printpdf", {file});
}

void ScreenHandler::openHelpUrl(QString address, QString language, QString name)
{
    const RecordScope recordScope = record("openHelpUrl", {address, language, name});
}

void ScreenHandler::openHelpEditor(QString language, QString name, QString title, QString kind)
{
    const RecordScope recordScope = record("openHelpEditor", {language, name, title, kind});
}

void ScreenHandler::setClipboard(QString text)
{
    const RecordScope recordScope = record("setClipboard", {text});
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->clipboard()->setText(text);
}

void ScreenHandler::getOpenWithProgram(QString ignored)
{
    const RecordScope recordScope = record("getOpenWithProgram", {ignored});
    answerFrontCall(QStringLiteral("libreoffice"));
}

void ScreenHandler::fileBrowser(QString function, QString defPath, QString fileNames,
                                QString fileTypes, QString caption)
{
    const RecordScope recordScope = record("fileBrowser", {function, defPath, fileNames, fileTypes, caption});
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
}

void ScreenHandler::getFileBrowser(QString function, QString file)
{
    const RecordScope recordScope = record("getFileBrowser", {function, file});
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
}

void ScreenHandler::openEmail(QString target)
{
    const RecordScope recordScope = record("openEmail", {target});
}

void ScreenHandler::openEmailWithAttach(QString target)
{
    const RecordScope recordScope = record("openEmailWithAttach", {target});
}

void ScreenHandler::openEmailWithTobit(QString target)
{
    const RecordScope recordScope = record("openEmailWithTobit", {target});
}

void ScreenHandler::openLocalFile(QString name)
{
    const RecordScope recordScope = record("openLocalFile", {name});
}

void ScreenHandler::updateStatusProgress(int value, QString text)
{
    const RecordScope recordScope = record("updateStatusProgress", {QString::number(value), text});
}

void ScreenHandler::createProgressWindow(int answer)
{
    const RecordScope recordScope = record("createProgressWindow", {QString::number(answer)});
    m_hasProgressWindow = true;
    if (answer != 0)
        answerFrontCall(QStringLiteral("0"));
}

void ScreenHandler::setProgressVisible(int id, bool visible)
{
    const RecordScope recordScope = record("setProgressVisible", {QString::number(id), boolText(visible)});
}

void ScreenHandler::setProgressTitle(int id, QString title)
{
    const RecordScope recordScope = record("setProgressTitle", {QString::number(id), title});
}

void ScreenHandler::setProgressText(int id, QString text, int percent)
{
    const RecordScope recordScope = record("setProgressText", {QString::number(id), text, QString::number(percent)});
}

void ScreenHandler::closeProgressWindow(int id)
{
    const RecordScope recordScope = record("closeProgressWindow", {QString::number(id)});
    m_hasProgressWindow = false;
}

void ScreenHandler::addComboBoxItem(int fieldId, QString value, QString text)
{
    const RecordScope recordScope = record("addComboBoxItem", {QString::number(fieldId), value, text});
}

void ScreenHandler::removeComboBoxItem(int fieldId, QString text)
{
    const RecordScope recordScope = record("removeComboBoxItem", {QString::number(fieldId), text});
}

void ScreenHandler::clearComboBox(int fieldId)
{
    const RecordScope recordScope = record("clearComboBox", {QString::number(fieldId)});
}

void ScreenHandler::getColumnNameComboBox(int fieldId)
{
    const RecordScope recordScope = record("getColumnNameComboBox", {QString::number(fieldId)});
    answerFrontCall(QString());
}

void ScreenHandler::getTableNameComboBox(int fieldId)
{
    const RecordScope recordScope = record("getTableNameComboBox", {QString::number(fieldId)});
    answerFrontCall(QString());
}

void ScreenHandler::getItemNameComboBox(int fieldId, int index)
{
    const RecordScope recordScope = record("getItemNameComboBox", {QString::number(fieldId), QString::number(index)});
    answerFrontCall(QString());
}

void ScreenHandler::getItemCountComboBox(int fieldId)
{
    const RecordScope recordScope = record("getItemCountComboBox", {QString::number(fieldId)});
    answerFrontCall(QStringLiteral("-1"));
}

void ScreenHandler::getIndexOfComboBox(int fieldId, QString value)
{
    const RecordScope recordScope = record("getIndexOfComboBox", {QString::number(fieldId), value});
    answerFrontCall(QStringLiteral("-1"));
}




void ScreenHandler::closeProgramm()
{
    const RecordScope recordScope = record("closeProgramm");
}



void ScreenHandler::getLastSort(QString formName)
{
    const RecordScope recordScope = record("getLastSort", {formName});
}

void ScreenHandler::getItemTextComboBox(int fieldId, int index)
{
    const RecordScope recordScope = record("getItemTextComboBox", {QString::number(fieldId), QString::number(index)});
}

void ScreenHandler::fornameComboBox(QString fieldName)
{
    const RecordScope recordScope = record("fornameComboBox", {fieldName});
}

void ScreenHandler::showStatusProgress(QString text)
{
    const RecordScope recordScope = record("showStatusProgress", {text});
    if (TESK::protocolTraceEnabled())
        fprintf(stderr, ">>> ScreenHandler::showStatusProgress p_fglform: %p\n", static_cast<void *>(p_fglform.data()));
    if (p_fglform)
        p_fglform->showStatusProgress(text);
    else
        fprintf(stderr, ">>> ERROR: p_fglform is NULL!\n");
}

void ScreenHandler::hideStatusProgress()
{
    const RecordScope recordScope = record("hideStatusProgress");
    if (p_fglform)
        p_fglform->hideStatusProgress();
}
