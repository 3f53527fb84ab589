// Windows that front calls open beside the program's forms: the help browser with its chat
// panel, numbered web browsers, the chart window and the editors.
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"
#include "ScreenLogging.h"

#include "AiAssistantPanel.h"
#include "ChartWidget.h"
#include "ContainerGroup.h"
#include "ContainerManager.h"
#include "EditorFiles.h"
#include "FglForm.h"
#include "FrontCallReply.h"
#include "HilfeChatClient.h"
#include "HtmlEditor.h"
#include "Trace.h"
#include "MarkdownEditor.h"
#include "ModalScope.h"
#include "ModuleContainer.h"
#include "TextEditorWidget.h"
#include "WebBrowser.h"
#include "WidgetHelper.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSplitter>

#include <cstdio>

namespace {

// The page's base name: its file name up to the first point.
QString baseTitle(const QUrl &url)
{
    // Only the path of the address is read, so a query or fragment does not reach the title: a
    // path ending in "kunde.v2.html" gives "kunde". A path that ends in a slash has no file name
    // and gives an empty title.
    const QString name = QFileInfo(url.path()).fileName();
    return name.section(QLatin1Char('.'), 0, 0);
}

// A grouped module container holding the window becomes its group's current one.
void activateGroupOf(QWidget *window)
{
    // The walk starts at the window itself, so a container may be passed directly. It ends at the
    // nearest ModuleContainer, whether or not that one is grouped.
    for (QWidget *up = window; up; up = up->parentWidget()) {
        if (auto *container = qobject_cast<ModuleContainer *>(up)) {
            if (container->state() == Container::Grouped && container->group())
                container->group()->setActiveContainer(container);
            return;
        }
    }
}

// A container made for this window has shown nothing yet: unshown, the window would never be
// seen, and the container would outlive the program with it, unseen. A grouped container is
// shown by its group.
void showContainerOf(ModuleContainer *container)
{
    // A container embedded in a group is not a window of its own and is left to the group. One
    // that is already visible is not shown again.
    if (container->isWindow() && container->isHidden())
        container->show();
}

} // namespace

WebBrowser *ScreenHandler::helpBrowser() const
{
    return m_helpBrowser.data();
}

// Picks the container that auxiliary windows of this handler go into. A null result tells the
// caller to show its window loose, so each caller has to handle both ways. The cast is there
// because the picker takes a non-const handler while this query is const.
ModuleContainer *ScreenHandler::auxiliaryModule() const
{
    return pickAuxiliaryContainer(const_cast<ScreenHandler *>(this));
}

void ScreenHandler::showLooseOverOpener(QWidget *window, bool maximised)
{
    showCenteredOverOpener(window, this, maximised);
}

// The animation belongs to the handler noted in the shared state, which need not be this one. With
// none noted, nothing happens.
void ScreenHandler::stopRunningLaunchAnimation()
{
    if (s_shared.s_launchAnimHandler)
        s_shared.s_launchAnimHandler->stopLaunchAnimation();
}

// ---- help browser ----

void ScreenHandler::openHelpUrl(QString address, QString language, QString name)
{
    TESK::trace("ScreenHandler", "openHelpUrl", "QString path, QString lang, QString helpId");
    if (!widgetsAvailable())
        return;
    // The test is case-sensitive, and whatever does not begin with one of these two prefixes is
    // taken as a path on the local disk.
    const bool web = address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
    const QUrl url = web ? QUrl(address, QUrl::TolerantMode) : QUrl::fromLocalFile(address);
    stopRunningLaunchAnimation();

    WebBrowser *browser = m_helpBrowser.data();
    // A browser object without its page view counts as closed. The pointer alone is not enough to
    // reuse it, so such a browser is replaced by a new one below.
    if (browser && browser->view()) {
        browser->loadUrl(url);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(browser->parentWidget())) {
            sub->setWindowTitle(baseTitle(url));
            // Only the minimised bit is cleared, so a window that was maximised before stays
            // maximised when it comes back.
            sub->setWindowState(sub->windowState() & ~Qt::WindowMinimized);
            if (QMdiArea *area = sub->mdiArea())
                area->setActiveSubWindow(sub);
            activateGroupOf(sub);
        } else {
            browser->setWindowState(browser->windowState() & ~Qt::WindowMinimized);
            browser->show();
            browser->raise();
            browser->activateWindow();
        }
    } else {
        browser = WebBrowser::create();
        if (!browser)
            return;
        browser->createBrowser();
        browser->closeOnEscape();
        browser->loadUrl(url);
        if (ModuleContainer *container = auxiliaryModule()) {
            // The mark is set before addWindow(), so it is already there when the container takes
            // the browser in. A loose help browser does not get it.
            browser->setProperty("teskHelpCompanion", true);
            container->addWindow(browser, baseTitle(url), this);
            showContainerOf(container);
            activateGroupOf(container);
        } else {
            // A loose browser has no parent to delete it, so closing it must free it.
            browser->setAttribute(Qt::WA_DeleteOnClose);
            const bool maximised = browser->restoreWindowGeometry();
            showLooseOverOpener(browser, maximised);
        }
        // Both ways of showing end here, so the next call finds this browser and loads its page
        // there instead of opening a second window.
        m_helpBrowser = browser;
    }
    // What remains of the address is the scheme, host and port. A local file has no such origin,
    // so the call is left out for it.
    if (!url.isLocalFile())
        browser->setHelpOrigin(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment));

    QJsonObject context{{QStringLiteral("lang"), language},
                        {QStringLiteral("nr_hilfe"), name},
                        {QStringLiteral("module"), m_run.programm_name},
                        {QStringLiteral("firma"), contextCompanyId()}};
    // A web page opened without a help name is treated as documentation: the context then carries
    // the page address and the key F10 instead of form and field. A local file without a name
    // still takes the form branch.
    const bool documentation = name.isEmpty() && !url.isLocalFile();
    if (documentation) {
        context.insert(QStringLiteral("taste"), QStringLiteral("F10"));
        context.insert(QStringLiteral("doku"), url.toString());
    } else if (m_window.p_fglform) {
        context.insert(QStringLiteral("form"), m_window.p_fglform->formName());
        context.insert(QStringLiteral("field"), WidgetHelper::getWidgetColName(m_window.p_fglform->currentWidget()));
    }
    // Stored before the chat is looked at, so it holds the latest request even when no chat panel
    // opens.
    m_lastHelpContext = context;

    // The property lets the connection be made once per browser. Without it, each further
    // documentation call on a reused browser would add another handler for the same signal.
    if (documentation && browser->view() && !browser->property("teskDokuWatch").toBool()) {
        browser->setProperty("teskDokuWatch", true);
        const QPointer<WebBrowser> guarded(browser);
        connect(browser, &WebBrowser::pageUrlChanged, browser, [guarded](const QUrl &now) {
            if (!guarded)
                return;
            // The panel is looked up at each page change rather than captured, because
            // showHelpChat() may create it only after this connection is made.
            if (auto *panel = guarded->findChild<AiAssistantPanel *>())
                panel->setHelpDoku(now.toString());
        });
    }

    if (HilfeChatClient::isActive()) {
        showHelpChat(browser, context);
    } else {
        // The status callback can run after the user has closed the browser or the program has
        // ended. Browser, page view and handler are therefore checked again before the panel is
        // built.
        const QPointer<WebBrowser> guarded(browser);
        const QPointer<ScreenHandler> self(this);
        HilfeChatClient::checkStatus([guarded, self, context]() {
            if (guarded && guarded->view() && self)
                self->showHelpChat(guarded.data(), context);
        });
    }
}

// May be called repeatedly for one browser. The first call puts page and panel side by side in a
// splitter; later calls find that panel and only give it the new context.
void ScreenHandler::showHelpChat(WebBrowser *browser, const QJsonObject &context)
{
    auto *panel = browser->findChild<AiAssistantPanel *>();
    // An existing panel has the splitter as its parent, because QSplitter::addWidget() reparents
    // what it is given.
    QSplitter *splitter = panel ? qobject_cast<QSplitter *>(panel->parentWidget()) : nullptr;
    const bool fresh = !panel;
    if (fresh) {
        splitter = new QSplitter(Qt::Horizontal);
        // Neither page nor panel can be dragged down to zero width.
        splitter->setChildrenCollapsible(false);
        // The page has to be taken out first: setCentralWidget() deletes the central widget it
        // replaces, and the page view would go with it.
        QWidget *page = browser->takeCentralWidget();
        if (page)
            splitter->addWidget(page);
        panel = new AiAssistantPanel;
        splitter->addWidget(panel);
        // Extra width goes to the page when the window grows, while the panel keeps its own.
        splitter->setStretchFactor(0, 1);
        browser->setCentralWidget(splitter);
        // Closing only hides the panel, so findChild() still finds it at the next help call and it
        // is shown again.
        connect(panel, &AiAssistantPanel::closeRequested, panel, &QWidget::hide);
        const QPointer<WebBrowser> guarded(browser);
        connect(panel, &AiAssistantPanel::helpPageRequested, browser, [guarded](const QUrl &url) {
            if (guarded)
                guarded->loadUrl(url);
        });
    }
    panel->openHelp(this, context);
    if (!browser->pageUrl().isEmpty())
        panel->setHelpDoku(browser->pageUrl().toString());
    // The split is set only when the panel newly appears. A panel that is already open keeps the
    // width the user has dragged it to.
    if (fresh || panel->isHidden()) {
        panel->show();
        if (splitter)
            splitter->setSizes(AiAssistantPanel::openingSplit(browser->width()));
    }
}

// ---- numbered web browsers ----

void ScreenHandler::createBrowser()
{
    TESK::trace("ScreenHandler", "createBrowser", "");
    if (!widgetsAvailable()) {
        // The number is used up although no browser exists, so the program still gets a distinct
        // answer. A later setUrl() with it finds nothing and answers 408.
        answerFrontCall(QString::number(m_browserCount++));
        return;
    }
    WebBrowser *browser = WebBrowser::create();
    if (!browser) {
        // No number for a browser that was never made: the answer for no such browser.
        answerFrontCall(QStringLiteral("408"));
        return;
    }
    // The old count is the number: with a count of 3 this browser becomes 3 and the next one 4.
    const int number = m_browserCount++;
    // The object name is the key that browserOfNumber() searches for, so it must stay the plain
    // decimal number.
    browser->setObjectName(QString::number(number));
    browser->createBrowser();
    // Loose windows without parent; they go with the handler.
    connect(this, &QObject::destroyed, browser, &QObject::deleteLater);
    stopRunningLaunchAnimation();
    // The window is not shown here; setUrl() shows it once there is a page to load.
    m_browsers.append(browser);
    answerFrontCall(QString::number(number));
}

WebBrowser *ScreenHandler::browserOfNumber(int id) const
{
    const QString name = QString::number(id);
    for (const QPointer<WebBrowser> &browser : m_browsers) {
        // Entries whose browser has been deleted are null and are passed over. If none matches,
        // the caller gets null.
        if (browser && browser->objectName() == name)
            return browser.data();
    }
    return nullptr;
}

void ScreenHandler::setUrl(int id, QUrl url, bool isoEncoding)
{
    TESK::trace("ScreenHandler", "setUrl", "int id, QUrl http, bool isoEncoding");
    WebBrowser *browser = browserOfNumber(id);
    if (!browser) {
        answerFrontCall(QStringLiteral("408"));
        return;
    }
    if (!browser->view()) {
        // A closed browser gave up its page view: a new window takes its place and number.
        WebBrowser *fresh = WebBrowser::create();
        if (!fresh) {
            answerFrontCall(QStringLiteral("408"));
            return;
        }
        // The number moves to the new window, so the program can go on using the one it was given.
        fresh->setObjectName(browser->objectName());
        fresh->createBrowser();
        connect(this, &QObject::destroyed, fresh, &QObject::deleteLater);
        // The old entry is replaced, not added to. The old browser lives until its deferred
        // deletion and bears the same number, so a second entry behind it would not be found.
        m_browsers.replace(m_browsers.indexOf(browser), fresh);
        browser->deleteLater();
        browser = fresh;
    }
    browser->loadUrl(url);
    // Size and position are restored at every call, also when the window is already open, and
    // before it is shown.
    const bool maximised = browser->restoreWindowGeometry();
    showLooseOverOpener(browser, maximised);
    if (!isoEncoding)
        browser->setDefaultTextEncoding(QStringLiteral("UTF-8"));
    answerFrontCall(QStringLiteral("0"));
}

void ScreenHandler::closeBrowser(int id)
{
    TESK::trace("ScreenHandler", "closeBrowser", "int id");
    // The geometry is saved while the window still has it. The browser's list entry is kept, so a
    // later setUrl() with this number can open a new window. An unknown number is ignored, and no
    // answer is sent either way.
    if (WebBrowser *browser = browserOfNumber(id)) {
        browser->saveWindowGeometry();
        browser->closeBrowser();
    }
}

// ---- chart window ----

void ScreenHandler::openChartWindow(QString type, QString data)
{
    TESK::trace("ScreenHandler", "openChartWindow", "QString type, QString data");
    // The previous chart is closed before anything else is checked, so it is gone even if the new
    // one cannot be made.
    if (m_chartWindow) {
        TESK::trace("ScreenHandler", "openChartWindow", "Closing previous chart window");
        m_chartWindow->close();
        m_chartWindow = nullptr;
    }
    if (!widgetsAvailable()) {
        answerFrontCall(QStringLiteral("1"));
        return;
    }
    auto *chart = new ChartWidget;
    int result = 0;
    if (type == QLatin1String("bar"))
        result = chart->createBarChart(data);
    else if (type == QLatin1String("line"))
        result = chart->createLineChart(data);
    else if (type == QLatin1String("pie"))
        result = chart->createPieChart(data);
    // A result other than 0 goes to the program as the answer. The chart has no parent at this
    // point and has to be deleted here.
    if (result != 0) {
        delete chart;
        answerFrontCall(QString::number(result));
        return;
    }
    chart->initialiseWidget();
    chart->setMinimumSize(400, 300);
    chart->resize(600, 400);
    if (ModuleContainer *container = auxiliaryModule()) {
        QMdiSubWindow *sub = container->addWindow(chart, QStringLiteral("Chart"), this);
        showContainerOf(container);
        // The frame is remembered, not the chart, so that the next call closes the whole
        // subwindow. Deleting the frame on close takes the chart inside with it.
        m_chartWindow = sub;
        if (sub) {
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->raise();
            sub->show();
        }
        chart->setFocus();
        TESK::trace("ScreenHandler", "openChartWindow", "Added chart to MDI container (on top)");
    } else {
        chart->setAttribute(Qt::WA_DeleteOnClose);
        chart->setWindowTitle(QStringLiteral("Chart"));
        showLooseOverOpener(chart, false);
        chart->raise();
        chart->activateWindow();
        TESK::trace("ScreenHandler", "openChartWindow", "Showing chart as standalone window");
    }
    answerFrontCall(QString::number(result));
}

// ---- editors ----

namespace {

// The editors take a file of the transfer directory; a name that means none opens nothing.
bool usableEditorFile(const char *call, const QString &file)
{
    QString why;
    // An empty path means that the name was refused; the reason filled in by transferPath() goes
    // into the log together with the front call's name.
    if (!EditorFiles::transferPath(file, &why).isEmpty())
        return true;
    qCWarning(lcScreen, ">>> %s: '%s' %s - no editor opened", call, file.toUtf8().constData(),
              why.toUtf8().constData());
    return false;
}

} // namespace

void ScreenHandler::createTextEditor(QString file, QString mode, int wrapColumn, bool isoEncoding, bool monospace)
{
    TESK::trace("ScreenHandler", "createTextEditor", "QString file, QString mode, int wrapColumn, bool, bool");
    if (!widgetsAvailable())
        return;
    if (!usableEditorFile("ui.tesk.texteditor", file)) {
        // The answer of an editor closed at once: the program does not wait for a window.
        makeFglFormResponse(FrontCallReply::oneLine(QStringLiteral("1")));
        return;
    }
    auto *editor = new TextEditorWidget(this, nullptr);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Name and encoding are set before the load, which takes no arguments and has to find both in
    // the editor.
    editor->setFileName(file);
    editor->setLatin1(isoEncoding);
    editor->loadFileFromLocal();
    if (monospace)
        editor->setMonoFont();
    // The wrap column counts only in the mode "wordwrap"; otherwise it is ignored.
    if (mode == QLatin1String("wordwrap"))
        editor->setWrapMode(wrapColumn);
    p_textEditor = editor;
    // Editors delete themselves on close and leave null pointers behind. These are cleared out
    // here so the list does not grow with each editor opened.
    m_textEditors.removeAll(QPointer<TextEditorWidget>());
    m_textEditors.append(editor);
    stopRunningLaunchAnimation();
    if (ModuleContainer *container = auxiliaryModule()) {
        container->addWindow(editor, QFileInfo(file).fileName(), this);
        showContainerOf(container);
    } else {
        const bool maximised = editor->readWindowSettings();
        showLooseOverOpener(editor, maximised);
    }
}

void ScreenHandler::closeTextEditors()
{
    // The members are emptied first and a copy is walked, so nothing reached through retire() can
    // alter the list during the loop.
    const QList<QPointer<TextEditorWidget>> editors = m_textEditors;
    m_textEditors.clear();
    p_textEditor = nullptr;
    for (const QPointer<TextEditorWidget> &editor : editors) {
        if (editor)
            ModalScope::retire(editor.data());
    }
}

void ScreenHandler::createEditor(QString file, bool latin1)
{
    TESK::trace("ScreenHandler", "createEditor", "QString file");
    if (!widgetsAvailable())
        return;
    if (!usableEditorFile("ui.tesk.openeditor", file)) {
        // No editor: the waiting session finds none and answers at once.
        m_currentEditor = nullptr;
        return;
    }
    // The previous editor is only forgotten: a waiting session may still read its flag.
    auto *editor = new HtmlEditor;
    editor->setFileName(file);
    editor->setLatin1(latin1);
    editor->loadIntoEditor();
    // The list keeps the earlier editors, while m_currentEditor moves on to the newest.
    m_editors.append(editor);
    m_currentEditor = editor;
    stopRunningLaunchAnimation();
    editor->show();
}

void ScreenHandler::openHelpEditor(QString language, QString name, QString title, QString kind)
{
    TESK::trace("ScreenHandler", "openHelpEditor", "QString lang, QString helpId, QString title, QString helpType");
    if (!widgetsAvailable())
        return;
    auto *editor = new MarkdownEditor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setScreenHandler(this);
    editor->loadHelp(language, name, title, kind);
    if (ModuleContainer *container = auxiliaryModule()) {
        container->addWindow(editor, title.isEmpty() ? QStringLiteral("Help Editor") : title, this);
        showContainerOf(container);
    } else {
        // A loose editor has no parent, so it is tied to the end of the handler. If the user
        // closes it earlier, it deletes itself and Qt drops this connection.
        connect(this, &QObject::destroyed, editor, &QObject::deleteLater);
        showLooseOverOpener(editor, false);
    }
}
