// The chrome around a form (header and customer logo, branding panel, colour bar, start menu,
// style file), its hard copy, and the help and table entries of its context menus.
#include "FglForm.h"
#include "FormsLogging.h"

#include "Action.h"
#include "ActionMenu.h"
#include "BrandingHeader.h"
#include "Diagnostics.h"
#include "FieldLooks.h"
#include "FileDialogs.h"
#include "followTheme.h"
#include "HostingWindow.h"
#include "LineEdit.h"
#include "Trace.h"
#include "ModalScope.h"
#include "ModuleContainer.h"
#include "RingMenu.h"
#include "ScreenHandler.h"
#include "SheetPane.h"
#include "StatusBar.h"
#include "TableView.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "XML2Menu.h"
#include "XML2Style.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPageSize>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

// ---- header, logo, branding, colour bar ----

void FglForm::setHeaderLogo(QPixmap pixmap)
{
    // A picture file that cannot be read arrives from the path overload as a null pixmap;
    // returning here keeps the logo already shown or waiting.
    if (pixmap.isNull())
        return;
    // The header is built on demand by headerWidget(). Until then the picture waits with its
    // scaling mode, and headerWidget() passes both to showLogo(); a second call before that
    // replaces the waiting picture.
    if (!m_header) {
        m_pendingLogo = pixmap;
        m_pendingLogoMode = Qt::SmoothTransformation;
        return;
    }
    static_cast<BrandingHeader *>(m_header)->showLogo(pixmap);
    m_logoLabel->adjustSize();
}

void FglForm::setHeaderLogo(QString path)
{
    setHeaderLogo(QPixmap(path));
}

void FglForm::setLogo(QString path)
{
    // Stored before anything below can fail, so the path is kept even when no picture can be
    // loaded from it.
    m_chrome.customerLogoPath = path;
    TESK::appendDiagnosticLog(QStringLiteral("mdi.log"),
                              QStringLiteral("LOGO setLogo form=%1 path='%2' mdiMode=%3 hasParent=%4")
                                  .arg(m_windowName, path, QString::number(int(m_window.mdiMode)),
                                       QString::number(int(parentWidget() != nullptr))));
    if (!path.isEmpty()) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // Just the file name of the path is used, and it is looked up in the temporary directory:
        // "/srv/img/logo.png" gives "logo.png" and, with "/tmp" as that directory, the lookup
        // "/tmp/logo.png". A path without a slash gives an empty name, which the test below treats
        // like an unreadable picture.
        const QString logoName = slash > 0 ? path.mid(slash + 1) : QString();
        const QString lookup = QDir::tempPath() + QLatin1Char('/') + logoName;
        const bool exists = QFileInfo::exists(lookup);
        std::fprintf(stderr, ">>> FglForm::setLogo: logoName='%s' lookup='%s' exists=%d\n", qPrintable(logoName),
                     qPrintable(lookup), int(exists));
        TESK::appendDiagnosticLog(QStringLiteral("mdi.log"),
                                  QStringLiteral("LOGO setLogo lookup logoName='%1' fullPath='%2' exists=%3")
                                      .arg(logoName, lookup, QString::number(int(exists))));
        qCDebug(lcForms) << "setLogo: logoPath=" << path << "logoName=" << logoName;
        const QPixmap picture(lookup);
        if (picture.isNull() || logoName.isEmpty()) {
            std::fprintf(stderr, ">>> FglForm::setLogo: FAILED to load pixmap from '%s' \u2014 will keep form default\n",
                         qPrintable(lookup));
        } else {
            // Either shown at once or left for headerWidget(). The mode must be stored with the
            // picture, or the late header would scale it differently from one that already exists.
            if (m_header) {
                static_cast<BrandingHeader *>(m_header)->showLogo(picture, Qt::FastTransformation);
            } else {
                m_pendingLogo = picture;
                m_pendingLogoMode = Qt::FastTransformation;
            }
            std::fprintf(stderr, ">>> FglForm::setLogo: APPLIED customer logo on form label from '%s'\n",
                         qPrintable(lookup));
        }
    }
    // The walk runs for an empty path too, so the ancestors also learn that the logo was cleared.
    // It ends at the first ancestor that takes the news; hop is there for the log alone.
    int hop = 0;
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget(), ++hop) {
        TESK::appendDiagnosticLog(QStringLiteral("mdi.log"), QStringLiteral("LOGO setLogo walk hop=%1 className='%2'")
                                                                 .arg(hop)
                                                                 .arg(QString::fromLatin1(ancestor->metaObject()->className())));
        auto *hosting = qobject_cast<HostingWindow *>(ancestor);
        // A HostingWindow counts only if it is the one hosting this very form; another one higher
        // up is passed over and the walk goes on. It is told to refresh without being given the
        // path, unlike the ModuleContainer below.
        if (hosting && hosting == HostingWindow::hosting(this)) {
            hosting->updateBranding();
            return;
        }
        if (auto *container = qobject_cast<ModuleContainer *>(ancestor)) {
            std::fprintf(stderr, ">>> FglForm::setLogo: propagating to ModuleContainer (contextId=%s)\n",
                         qPrintable(container->contextId()));
            TESK::appendDiagnosticLog(QStringLiteral("mdi.log"),
                                      QStringLiteral("LOGO setLogo propagate ModuleContainer contextId='%1'")
                                          .arg(container->contextId()));
            container->setCustomerLogo(path);
            return;
        }
    }
    // Reached when the form has no parent, or none of its ancestors took the logo; the path then
    // stays in m_chrome.customerLogoPath.
    TESK::appendDiagnosticLog(QStringLiteral("mdi.log"),
                              QStringLiteral("LOGO setLogo NO ModuleContainer in parent chain (form=%1) \u2014 stored for later adopt")
                                  .arg(m_windowName));
}

void FglForm::showBranding(bool show, const QString &version)
{
    if (!show) {
        // Hiding must not build the panel, so a form that never showed it has nothing to do here.
        if (m_chrome.m_brandingWidget)
            m_chrome.m_brandingWidget->hide();
        return;
    }
    // Few windows ever show it: built the first time, not styled and kept in every window.
    if (!m_chrome.m_brandingWidget)
        buildBranding();
    // An empty version keeps the text set by an earlier call. The label is found by the object
    // name buildBranding() gives it, so the two names must stay equal.
    if (!version.isEmpty()) {
        if (auto *label = m_chrome.m_brandingWidget->findChild<QLabel *>(QStringLiteral("versionLabel")))
            label->setText(version);
    }
    m_chrome.m_brandingWidget->show();
    qCDebug(lcForms) << "FglForm::showBranding - showing branding widget";
}

void FglForm::showColorBar(QString colour)
{
    if (!m_colorBar)
        return;
    // A name Qt cannot parse gives an invalid colour; the style sheet is then left as it was, and
    // the bar is still shown.
    const QColor shade = QColor::fromString(colour);
    QPalette palette = m_colorBar->palette();
    palette.setBrush(QPalette::All, QPalette::Window, shade);
    m_colorBar->setPalette(palette);
    // The form's style sheet repolishes its children and would reset a palette alone.
    if (shade.isValid())
        m_colorBar->setStyleSheet(QStringLiteral("background-color: %1;").arg(shade.name()));
    m_colorBar->show();
}

// ---- declared properties ----

void FglForm::setWindowType(const QString &value)
{
    Q_UNUSED(value);
    TESK::trace("FglForm", "setWindowType", "const QString &sm");
}

void FglForm::setSizable(const QString &value)
{
    Q_UNUSED(value);
    TESK::trace("FglForm", "setSizable", "const QString &sm");
}

void FglForm::setDefaultStatusBar(const bool &value)
{
    Q_UNUSED(value);
    TESK::trace("FglForm", "setDefaultStatusBar", "const bool &sm");
}

// ---- start menu and style file ----

void FglForm::setStartMenu(QDomDocument doc)
{
    TESK::trace("FglForm", "setStartMenu", "const QDomDocument &doc");
    // An empty document leaves the form without a start menu, before any object is created.
    if (!doc.hasChildNodes())
        return;
    // This object reads the document and passes on the commands, but stays hidden itself: what the
    // user sees is the view returned by getMenu(). As a child of the form it is deleted with it. A
    // position other than "tree" or "menu" places no view.
    auto *startMenu = new XML2Menu(m_startMenuPosition, m_formName);
    startMenu->setParent(this);
    startMenu->hide();
    startMenu->setForm(this);
    startMenu->readXML(doc);
    connect(startMenu, &XML2Menu::sendMenuCommand, this, &FglForm::sendMenuCommand);
    QWidget *view = startMenu->getMenu();
    if (m_startMenuPosition == QLatin1String("tree") && view) {
        auto *splitter = new QSplitter(this);
        // Together with the width limits below, this keeps the tree between 224 and 321 pixels
        // wide, so dragging the splitter cannot close it.
        splitter->setChildrenCollapsible(false);
        splitter->addWidget(view);
        view->setMinimumWidth(224);
        view->setMaximumWidth(321);
        view->setFont(QFont(QStringLiteral("Open Sans Semibold"), 10));
        splitter->setContentsMargins(0, 0, 0, 0);
        m_chrome.m_startMenuSplitter = splitter;
        addToMainRow(splitter);
        startMenu->applyExpandedFromSettings();
    } else if (m_startMenuPosition == QLatin1String("menu")) {
        // The main window takes ownership of the menu bar it is given.
        if (auto *bar = qobject_cast<QMenuBar *>(view))
            setMenuBar(bar);
    }
}

void FglForm::setStyles(const QDomDocument &doc)
{
    TESK::trace("FglForm", "setStyles", "const QDomDocument& doc");
    XML2Style converter;
    converter.readXML(doc);
    // The sheet given now replaces one still waiting from setStyleSheetOnArrival(). With the flag
    // left on, the next polish or parent change would put the older sheet over this one.
    m_styleSheetPending = false;
    // The field looks go last, and setThemeSheet() puts the frame's rules in front, so they remain
    // the end of the composed sheet.
    setThemeSheet(converter.getStyleSheet() + FieldLooks::rules());
}

void FglForm::setStyleSheetOnArrival(const QString &sheet)
{
    m_pendingStyleSheet = sheet;
    m_styleSheetPending = true;
    // A form with no parent, no polish and no fields yet keeps the sheet waiting, and event()
    // applies it on the first parent change or polish. If one of the three is already there, that
    // moment may have passed, so it is applied at once. A newer sheet simply replaces a waiting
    // one.
    if (parentWidget() || testAttribute(Qt::WA_WState_Polished) || !m_fields.m_fieldWidgets.isEmpty())
        applyPendingStyleSheet();
}

void FglForm::applyPendingStyleSheet()
{
    if (!m_styleSheetPending)
        return;
    // Cleared before ensurePolished(), which sends a Polish event back through event(); with the
    // flag still on, that would enter this method again.
    m_styleSheetPending = false;
    // The frame's rules come with it, not on the frame for the polish below.
    m_themeSheetSet = true;
    // Polished first, with the application's style: set on a form not yet polished, the sheet
    // restyled the form's tree, and the polish that followed made the rules of every widget
    // under it, and parsed the theme, once more.
    ensurePolished();
    setThemeSheet(m_pendingStyleSheet);
    m_pendingStyleSheet.clear();
}

QString FglForm::intendedStyleSheet() const
{
    // Answers with the sheet the form is meant to have, without the frame's rules: first the
    // waiting one, then the theme's, and otherwise whatever was set directly on the form.
    if (m_styleSheetPending)
        return m_pendingStyleSheet;
    const QString theme = appliedThemeSheet();
    // A null string means that no theme sheet is in force, so the test is isNull() and not
    // isEmpty(): an applied sheet that is empty but not null is still returned as it is.
    return theme.isNull() ? styleSheet() : theme;
}

QString FglForm::appliedThemeSheet() const
{
    // If other code has called setStyleSheet() on the form, its sheet no longer equals m_formSheet
    // and the theme does not count as applied. The flag is needed as well, because before the
    // first theme both strings can be empty and would compare equal.
    return m_themeSheetSet && styleSheet() == m_formSheet ? m_themeSheet : QString();
}

// The frame's own look: its background, and a scroll area and form widget that let it show
// through (a sheet of the scroll area's own would restyle its scroll bars, and give every field
// one more sheet to match).
QString FglForm::frameRules()
{
    return QStringLiteral("#fglFormFrame { background-color: %1; } "
                          "QScrollArea#formScrollArea { background-color: transparent; } "
                          "QScrollArea#formScrollArea #viewport { background-color: transparent; }\n")
        .arg(ThemeColors::backgroundColor().name());
}

void FglForm::setThemeSheet(const QString &sheet)
{
    // The frame's rules ride on the form's sheet: a sheet of the frame's own styled the form's
    // tree under it first, and the theme's restyled it all. They come first, so that the field
    // looks stay the sheet's end; by their ids they outrank the theme's rules of the same widgets.
    m_themeSheet = sheet;
    // From here on applyFrameLook() and event() leave the frame's own sheet alone, since the rules
    // now travel with the form's.
    m_themeSheetSet = true;
    // Every window's form has the same text: one copy, and the field looks compare it once.
    static QString s_frame;
    static QString s_theme;
    static QString s_composed;
    // Only the last pair is remembered. With frame rules F and theme T the text is FT, and the
    // next form with the same pair shares that string without a copy. A form with theme U makes it
    // FU, while earlier forms keep their FT through Qt's implicit sharing.
    const QString frame = frameRules();
    if (frame != s_frame || sheet != s_theme) {
        s_frame = frame;
        s_theme = sheet;
        s_composed = frame + sheet;
    }
    m_formSheet = s_composed;
    setStyleSheet(m_formSheet);
    // Removes the rules that event() or applyFrameLook() put on the frame before a theme arrived,
    // as they would now be there twice. The test for an empty sheet avoids a needless restyle of
    // the tree.
    if (centralWidget() == m_frame && !m_frame->styleSheet().isEmpty())
        m_frame->setStyleSheet(QString());
}

void FglForm::applyFrameLook()
{
    // Called through followTheme() from buildFrame(). The sheet is composed again only if it is
    // still ours and starts with outdated frame rules; with an unchanged background nothing is
    // restyled, and a sheet set by other code is left in place.
    if (m_themeSheetSet) {
        if (styleSheet() == m_formSheet && !m_formSheet.startsWith(frameRules()))
            setThemeSheet(m_themeSheet);
        return;
    }
    // Without a theme sheet the rules are refreshed only where the frame already carries them;
    // before the first polish it has none, and event() will set them.
    if (centralWidget() == m_frame && !m_frame->styleSheet().isEmpty())
        m_frame->setStyleSheet(frameRules());
}

bool FglForm::event(QEvent *event)
{
    // A form waiting for its sheet gets it when it is put under a parent or first polished,
    // whichever comes first. The sheet is applied before the base class handles the event.
    if (m_styleSheetPending && (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish))
        applyPendingStyleSheet();
    // A form polished without a theme's sheet carries the frame's rules on the frame.
    else if (event->type() == QEvent::Polish && !m_themeSheetSet && centralWidget() == m_frame)
        m_frame->setStyleSheet(frameRules());
    return QMainWindow::event(event);
}

// ---- hard copy ----

QPixmap FglForm::hardCopy(QWidget *widget)
{
    if (!widget)
        return QPixmap();
    // grab() draws the widget without its window decoration, so a title bar is painted above the
    // picture by hand. A widget without a title is returned as grabbed.
    const QPixmap picture = widget->grab();
    const QString title = widget->windowTitle();
    if (title.isEmpty())
        return picture;
    const QFont font = QApplication::font("QMdiSubWindowTitleBar");
    const QFontMetrics metrics(font);
    const int padding = metrics.height() / 4;
    QStyleOptionTitleBar option;
    option.initFrom(widget);
    const int barHeight = widget->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, widget);
    const qreal ratio = picture.devicePixelRatio();
    const int logicalWidth = qRound(picture.width() / ratio);
    // Pixmap sizes count device pixels, while the painter works in logical ones. At ratio 2, a
    // grab of 800 x 600 pixels is 400 wide for the painter; a bar of 24 makes the result 800 x
    // 648, and drawing the picture at y = 24 puts it at pixel row 48.
    QPixmap result(picture.width(), picture.height() + qRound(barHeight * ratio));
    result.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is filled before anything is painted.
    result.fill(widget->palette().color(QPalette::Window));
    QPainter painter(&result);
    painter.fillRect(QRect(0, 0, logicalWidth, barHeight), ThemeColors::mdiTitleBackground());
    painter.setPen(ThemeColors::mdiTitleTextActive());
    painter.setFont(font);
    const QRect textRect(padding, 0, logicalWidth - 2 * padding, barHeight);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(title, Qt::ElideRight, textRect.width()));
    painter.drawPixmap(0, barHeight, picture);
    return result;
}

void FglForm::printHardCopy(QWidget *widget)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(600);
    // The server may close the form while the dialog waits: the form's deletion then waits
    // for the dialog's loop, so the dialog may sit over it as its child.
    QPointer<QWidget> target(widget);
    ModalScope scope({widget});
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, widget);
    scope.setDialog(dialog);
    // Events go on being handled while the dialog is open, so the widget can be gone afterwards,
    // and the dialog with it as its child. Both are therefore held in a QPointer and tested before
    // use.
    const int result = scope.exec();
    if (dialog)
        dialog->deleteLater();
    // Nothing is printed if the user declined, the scope was cancelled or the widget no longer
    // exists. The picture is taken after this test, so it shows the form as it is once the dialog
    // has closed.
    if (result != QDialog::Accepted || scope.cancelled() || !target)
        return;
    printHardCopyTo(&printer, target);
}

bool FglForm::printHardCopyTo(QPrinter *printer, QWidget *widget)
{
    // A null widget gives a null picture, so this one test covers both a missing widget and a
    // failed grab.
    const QPixmap picture = hardCopy(widget);
    if (!printer || picture.isNull())
        return false;
    QPainter painter(printer);
    // The painter stays inactive if the printer could not start the job.
    if (!painter.isActive())
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture fills the page as far as its proportions allow, from the top left corner: 800 x
    // 600 on a viewport of 4800 x 6800 could grow 6 times in width and 11.3 in height, so it takes
    // 6 and becomes 4800 x 3600.
    const QSize scaled = picture.size().scaled(painter.viewport().size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, 0), scaled), picture);
    return true;
}

void FglForm::saveHardCopy(QWidget *widget)
{
    // The same guard as in printHardCopy(): the form may be closed while the file dialog is open.
    QPointer<QWidget> target(widget);
    ModalScope scope({widget});
    const QString path = FileDialogs::getSaveFileName(widget, tr("Save File"), QStringLiteral("screenshot"),
                                                      QStringLiteral("Screenshot.png"),
                                                      tr("Image File(*.png *.gif *.jpg *.jpeg)"), QString(), QString());
    if (path.isEmpty() || scope.cancelled() || !target)
        return;
    // QPixmap::save() takes the image format from the file's suffix, so a name with an unknown
    // suffix or none fails here and is logged.
    if (!hardCopy(target).save(path))
        qCWarning(lcForms, "FglForm::saveHardCopy: could not write '%s'", qPrintable(path));
}

void FglForm::copyHardCopy(QWidget *widget)
{
    QApplication::clipboard()->setPixmap(hardCopy(widget), QClipboard::Clipboard);
}

void FglForm::saveScreenshot()
{
    saveHardCopy(this);
}

void FglForm::copyScreenshot()
{
    copyHardCopy(this);
}

// ---- context-menu entries ----

void FglForm::addHelpActions(QMenu *menu, QWidget *widget)
{
    if (!menu)
        return;
    QAction *moduleHelp = enabledActionForShortcut(QKeySequence(Qt::Key_F1));
    QAction *fieldHelp = nullptr;
    // Field help is offered only for the widget that is the current one. A caller that passes
    // null, as addTableMenuEntries() does, gets at most the module help.
    if (widget && widget == m_input.m_currentWidget.data())
        fieldHelp = enabledActionForShortcut(QKeySequence(Qt::Key_F2));
    // Leaving before the separator is added keeps the menu from ending in an empty section.
    if (!moduleHelp && !fieldHelp)
        return;
    menu->addSeparator();
    if (moduleHelp) {
        // The entry is a separate action with its own text that triggers the real one. The real
        // one may be deleted while the menu is open, and the entry then does nothing.
        QPointer<QAction> target(moduleHelp);
        connect(menu->addAction(tr("Module Help (F1)")), &QAction::triggered, this, [target] {
            if (target)
                target->trigger();
        });
    }
    if (fieldHelp) {
        QPointer<QAction> target(fieldHelp);
        connect(menu->addAction(tr("Field Help (F2)")), &QAction::triggered, this, [target] {
            if (target)
                target->trigger();
        });
    }
}

void FglForm::addTableMenuEntries(QMenu *menu, TableView *view, const QPoint &position)
{
    if (!menu || !view)
        return;
    // A persistent index follows its cell when rows are inserted or sorted while the menu is open,
    // and turns invalid when the row is removed. The position must be in the viewport's
    // coordinates.
    const QPersistentModelIndex cell(view->indexAt(position));
    // Below the last row there is no cell, but the column can still be told from x alone. A click
    // there disables the row and cell entries and keeps the column entry; to the right of the last
    // column columnAt() gives -1 and that one is disabled too.
    const int column = cell.isValid() ? cell.column() : view->columnAt(position.x());
    QPointer<TableView> table(view);
    connect(menu->addAction(tr("&Copy table")), &QAction::triggered, view, [table] {
        if (table)
            table->copyTable();
    });
    QAction *row = menu->addAction(tr("&Copy row"));
    row->setEnabled(cell.isValid());
    connect(row, &QAction::triggered, view, [table, cell] {
        if (table)
            table->copyRow(cell);
    });
    QAction *single = menu->addAction(tr("&Copy cell"));
    single->setEnabled(cell.isValid());
    connect(single, &QAction::triggered, view, [table, cell] {
        if (table)
            table->copyCell(cell);
    });
    QAction *columnEntry = menu->addAction(QStringLiteral("&Copy column"));
    columnEntry->setEnabled(column >= 0);
    connect(columnEntry, &QAction::triggered, view, [table, column] {
        if (table)
            table->copyColumn(column);
    });
    menu->addSeparator();
    menu->addAction(tr("&Save Hard Copy"), this, &FglForm::saveScreenshot);
    menu->addAction(tr("&Print Hard Copy"), this, &FglForm::printScreenshot);
    menu->addAction(tr("Copy Hard Copy to Clip&board"), this, &FglForm::copyScreenshot);
    addHelpActions(menu, nullptr);
}

void FglForm::createContextMenu(QPoint const &position)
{
    TESK::trace("FglForm", "createContextMenu", "const QPoint &pos");
    QPoint global = position;
    QMenu *popup = nullptr;
    QMenu *fields = nullptr;
    // sender() is set only when a signal led here. In a direct call the position is taken as
    // global and no standard menu is made.
    if (auto *origin = qobject_cast<QWidget *>(sender())) {
        global = origin->mapToGlobal(position);
        if (auto *line = qobject_cast<LineEdit *>(origin))
            popup = line->createStandardContextMenu();
        else if (auto *text = qobject_cast<TextEdit *>(origin))
            popup = text->createStandardContextMenu();
        if (popup) {
            // The flags are passed along because setParent() without them resets them, and the
            // menu would no longer be a popup window.
            popup->setParent(this, popup->windowFlags());
            if ((fields = createMenuHideShowFields(popup))) {
                popup->addSeparator();
                popup->addMenu(fields);
            }
        }
    }
    // Remembered for the end: a text field's standard menu is shown as it is, but a menu created
    // here only if something was added to it.
    const bool standard = popup != nullptr;
    if (!popup)
        popup = new QMenu(this);

    const Fgl::State state = currentState();
    QList<QAction *> candidates;
    // During input, construct or a screen record the action menu alone supplies the candidates; if
    // there is none, the list stays empty and the ring menu's actions are not used instead.
    if (state == Fgl::INPUT || state == Fgl::CONSTRUCT || screenRecord()) {
        if (actionMenu())
            candidates = actionMenu()->actions();
    } else if (RingMenu *ring = menu()) {
        candidates = ring->actions();
    }
    for (QAction *candidate : std::as_const(candidates)) {
        // Compared without case or surrounding blanks. This hides the action itself, not just its
        // entry here, so it disappears from other places that show the same action.
        if (candidate->text().trimmed().toLower() == QLatin1String("fgl_exit_menu"))
            candidate->setVisible(false);
    }
    // A candidate is added only if a visible ring button's text contains its own: "Print" is
    // matched by a button "Print (F5)". One match is enough, hence the break. Candidates from the
    // action menu pass the same test, so without a ring menu none is added.
    if (RingMenu *ring = menu()) {
        for (QAction *candidate : std::as_const(candidates)) {
            for (QPushButton *button : ring->buttons()) {
                if (button->isVisible() && button->text().contains(candidate->text())) {
                    if (!popup->actions().contains(candidate))
                        popup->addAction(candidate);
                    break;
                }
            }
        }
    }
    if (standard || !popup->actions().isEmpty())
        popup->exec(global);
    // The submenu goes first: a QObject leaves its parent when deleted, so the popup cannot delete
    // it again. The candidate actions survive, as adding an action to a menu does not make the
    // menu its owner.
    delete fields;
    delete popup;
}

void FglForm::setFormName(const QString &name)
{
    m_formName = name;
    // Replaces the general object name that buildFrame() gave the form, so style rules that select
    // by id must use the form's name from here on.
    setObjectName(name);
}

void FglForm::showStatusProgress(QString text)
{
    // If no bar was set, statusBar() creates a plain QStatusBar; the cast then fails and the text
    // is dropped. createStatusBar() must have run first, and the same holds for
    // hideStatusProgress() and error().
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->showProgress(text);
}

void FglForm::hideStatusProgress()
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->hideProgress();
}

void FglForm::createStatusBar()
{
    TESK::trace("FglForm", "createStatusBar", "");
    auto *bar = new StatusBar(this);
    setStatusBar(bar);
}

ScreenHandler *FglForm::screenHandler() const
{
    return m_screenHandler.data();
}

void FglForm::setScreenHandler(ScreenHandler *handler)
{
    m_screenHandler = handler;
}

// ---- hard copy ----





void FglForm::printScreenshot()
{
    printHardCopy(this);
}

void FglForm::error(const QString &text)
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->displayError(text);
}

void FglForm::setMessageWithIcon(const QString &text, const QString &icon)
{
    QStatusBar *bar = statusBar();
    // Only one message with its icon is kept. removeWidget() merely takes a label out of the bar
    // and hides it, so the earlier pair has to be deleted as well.
    for (QLabel *earlier : {m_messageLabel.data(), m_messageIconLabel.data()}) {
        if (earlier) {
            bar->removeWidget(earlier);
            delete earlier;
        }
    }
    m_messageLabel = new QLabel(text, bar);
    // Stops the label at the size of its text, although it is added with a stretch factor below.
    m_messageLabel->setMaximumSize(m_messageLabel->sizeHint());
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_messageIconLabel = new QLabel(bar);
    m_messageIconLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label does not take ownership of a movie, so the movie is made its child and goes away
    // with it.
    auto *movie = new QMovie(icon, QByteArray(), m_messageIconLabel);
    m_messageIconLabel->setMovie(movie);
    movie->start();
    bar->addWidget(m_messageLabel, 1);
    bar->addWidget(m_messageIconLabel, 1);
}

void FglForm::closeMessageWithIcon()
{
    // The labels stay in the bar with nothing in them until the next message replaces them. The
    // emptied text also makes isWaitingForServer() false.
    if (m_messageLabel)
        m_messageLabel->clear();
    if (m_messageIconLabel)
        m_messageIconLabel->clear();
}

bool FglForm::isWaitingForServer() const
{
    // The state is read from the shown text: "Still waiting for data" counts, in any case and at
    // any position. Rewording or translating that message changes the answer; without a label it
    // is false.
    return m_messageLabel && m_messageLabel->text().contains(QLatin1String("Waiting"), Qt::CaseInsensitive);
}

// ---- form window frame, form layout and field visibility ----

void FglForm::buildFrame()
{
    m_frame = new SheetPane(this);
    // frameRules() selects the frame by this name, so the two must change together.
    m_frame->setObjectName(QStringLiteral("fglFormFrame"));
    // Its background rule (frameRules()) is always in force, on the form's sheet or its own.
    m_frame->setAttribute(Qt::WA_StyledBackground);
    m_colorBar = new QWidget(m_frame);
    m_colorBar->setFixedHeight(3);
    m_colorBar->setAutoFillBackground(true);
    m_colorBar->hide();
    m_chrome.m_frameLayout = new QVBoxLayout(m_frame);
    m_chrome.m_frameLayout->setSpacing(2);
    // The top margin keeps the header's strip free, because headerWidget() places the header by
    // its geometry and not through this layout.
    m_chrome.m_frameLayout->setContentsMargins(0, headerHeight, 0, 0);
    m_chrome.m_mainRowLayout = new QHBoxLayout;
    setAccessibleName(QStringLiteral("FGLFORM"));
    setObjectName(QStringLiteral("FGLFORM"));
    m_chrome.m_frameLayout->addLayout(m_chrome.m_mainRowLayout);
    m_chrome.m_frameLayout->addWidget(m_colorBar);

    followTheme(this, [this] { applyFrameLook(); });

    setCentralWidget(m_frame);
}

QWidget *FglForm::headerWidget()
{
    // The header is built once, on the first call after buildFrame(). Before that there is no
    // frame to hold it and the result is null.
    if (m_header || !m_frame)
        return m_header;
    auto *header = new BrandingHeader(12, 43, m_frame);
    m_header = header;
    m_headerPicture = header->pictureLabel();
    m_logoLabel = header->logoLabel();
    m_logoLabel->setFixedHeight(43);
    // Takes over a logo that arrived before the header existed, in the mode it came with, then
    // drops the waiting copy. Without one the default logo is shown.
    if (!m_pendingLogo.isNull()) {
        header->showLogo(m_pendingLogo, m_pendingLogoMode);
        m_logoLabel->adjustSize();
        m_pendingLogo = QPixmap();
    } else {
        header->showDefaultLogo();
    }
    // No layout manages the header: it lies over the frame's top margin and is raised above its
    // siblings.
    m_header->setGeometry(0, 0, width(), headerHeight);
    m_header->raise();
    // A form hosted in a tab or in MDI mode still gets its header and labels, but hidden.
    m_header->setVisible(!m_window.m_tabHosted && !m_window.mdiMode);
    return m_header;
}

void FglForm::buildBranding()
{
    const QColor gold = ThemeColors::brandingGold();
    m_chrome.m_brandingWidget = new QWidget(m_frame);
    // The panel is decoration, so mouse events pass through it to what lies beneath.
    m_chrome.m_brandingWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *brandingLayout = new QVBoxLayout(m_chrome.m_brandingWidget);
    brandingLayout->setAlignment(Qt::AlignCenter);
    brandingLayout->setSpacing(10);
    auto *number = new QLabel(QStringLiteral("12"), m_chrome.m_brandingWidget);
    QFont numberFont(QStringLiteral("Open Sans"), 140);
    numberFont.setWeight(QFont::Light);
    number->setFont(numberFont);
    number->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(gold.name()));
    number->setAlignment(Qt::AlignCenter);
    auto *about = new QLabel(m_chrome.m_brandingWidget);
    // Every window shows the same picture: decoded and scaled once.
    const QString aboutKey = QStringLiteral("fglform:about:50");
    QPixmap aboutPicture;
    // The cache may drop the picture at any time, in which case it is decoded again. A picture
    // that failed to load is not stored, and the text label below stands in for it.
    if (!QPixmapCache::find(aboutKey, &aboutPicture)) {
        aboutPicture = QPixmap(QStringLiteral(":pics/BRISEL_11_logo-about.png"));
        if (!aboutPicture.isNull()) {
            aboutPicture = aboutPicture.scaledToHeight(50, Qt::SmoothTransformation);
            QPixmapCache::insert(aboutKey, aboutPicture);
        }
    }
    if (!aboutPicture.isNull()) {
        about->setPixmap(aboutPicture);
    } else {
        QFont aboutFont(QStringLiteral("Open Sans"), 24);
        aboutFont.setWeight(QFont::Bold);
        about->setFont(aboutFont);
        about->setText(QStringLiteral("BRISEL ERP"));
        about->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(gold.name()));
    }
    about->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(m_chrome.m_brandingWidget);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    // This stretch and the one at the end share the spare height and keep the labels in the
    // middle.
    brandingLayout->addStretch();
    brandingLayout->addWidget(number);
    brandingLayout->addWidget(about);
    brandingLayout->addWidget(version);
    brandingLayout->addStretch();
    // Goes in front of whatever the row already holds, with a stretch of 1 to claim the spare
    // width.
    m_chrome.m_mainRowLayout->insertWidget(0, m_chrome.m_brandingWidget, 1);
    // The gold labels take their colour once, when the panel is built; the version's colour
    // depends on the theme and is left to followTheme().
    followTheme(version, [version] {
        version->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(ThemeColors::textColorDisabled().name()));
    });
}
