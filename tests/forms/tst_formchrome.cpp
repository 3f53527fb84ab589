/*
 * Tests what a form puts around its fields and what it offers beyond them: decoration, start menu,
 * pictures of itself and entries for context menus. Each test gets a fresh form of 480 by 320 from
 * init(). Tests that need real geometry show it and wait until the window is exposed, while tests
 * of hidden parts ask isHidden(), which also works on a form never shown. Menu tests let the form
 * fill an empty QMenu, then find entries by their text and trigger them. Logo results are partly
 * read from captured stderr.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "FglForm.h"
#include "Screenshot.h"
#include "StderrCapture.h"
#include "TableView.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>

namespace {

QStringList entryTexts(const QMenu &menu)
{
    QStringList texts;
    for (QAction *action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// The text must match exactly, including "&" and any key hint such as "(F1)". Returns null when
// there is no such entry.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Logo, branding, colour bar and start menu of a form; its hard copy and context-menu entries.
class tst_FormChrome : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void logoWithoutSlashKeepsTheDefault();
    void logoFromTheTemporaryDirectory();
    void colourBarAndBranding();
    void declaredPropertiesIgnoreWrites_data();
    void declaredPropertiesIgnoreWrites();
    void startMenu_data();
    void startMenu();
    void hardCopyWithoutTitleIsTheForm();
    void hardCopyWithTitleGetsABar();
    void hardCopySavedThroughTheFileDialog();
    void hardCopyPrintsOnePage();
    void panelEntriesLeaveOutTheWaysOut();
    void helpEntries();
    void tableEntries();

private:
    std::unique_ptr<FglForm> form;
};

void tst_FormChrome::init()
{
    form = std::make_unique<FglForm>(QStringLiteral("w_chrome"), 0, 0);
    form->setFormName(QStringLiteral("f_chrome"));
    form->resize(480, 320);
}

void tst_FormChrome::cleanup()
{
    form.reset();
}

void tst_FormChrome::logoWithoutSlashKeepsTheDefault()
{
    // The cache key identifies a pixmap's content, so an equal key afterwards means the default
    // logo was left in place.
    const qint64 before = form->logoLabel()->pixmap().cacheKey();
    StderrCapture capture;
    form->setLogo(QStringLiteral("kunde.png"));
    const QString written = capture.text();
    QVERIFY2(written.contains("FAILED to load pixmap"), qPrintable(written));
    // The path is remembered even though loading failed.
    QCOMPARE(form->customerLogoPath(), QStringLiteral("kunde.png"));
    QCOMPARE(form->logoLabel()->pixmap().cacheKey(), before);
}

void tst_FormChrome::logoFromTheTemporaryDirectory()
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // The form looks for the bare file name in the temporary directory: /srv/logos/kunde_logo.png
    // is found as kunde_logo.png here. The directory /srv/logos is not created by the test.
    const QString saved = QDir::tempPath() + QStringLiteral("/kunde_logo.png");
    QVERIFY(picture.save(saved));
    StderrCapture capture;
    form->setLogo(QStringLiteral("/srv/logos/kunde_logo.png"));
    QVERIFY(capture.text().contains("APPLIED customer logo"));
    // The picture is 100 high and is scaled down to 43.
    QCOMPARE(form->logoLabel()->pixmap().height(), 43);
    QFile::remove(saved);
}

void tst_FormChrome::colourBarAndBranding()
{
    QVERIFY(form->colorBar()->isHidden());
    form->showColorBar(QStringLiteral("#00ff00"));
    QVERIFY(!form->colorBar()->isHidden());
    // Reads the inactive colour group by name, so the bar must have its colour in a window without
    // focus too.
    QCOMPARE(form->colorBar()->palette().color(QPalette::Inactive, QPalette::Window), QColor(Qt::green));

    form->showBranding(true, QStringLiteral("5.0.1"));
    QVERIFY(!form->brandingWidget()->isHidden());
    QCOMPARE(form->brandingWidget()->findChild<QLabel *>("versionLabel")->text(), QStringLiteral("5.0.1"));
    // An empty version keeps the text shown before instead of clearing it.
    form->showBranding(true, QString());
    QCOMPARE(form->brandingWidget()->findChild<QLabel *>("versionLabel")->text(), QStringLiteral("5.0.1"));
    form->showBranding(false, QString());
    QVERIFY(form->brandingWidget()->isHidden());
}

void tst_FormChrome::declaredPropertiesIgnoreWrites_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("windowType") << "windowType" << QVariant(QStringLiteral("dialog"));
    QTest::newRow("sizable") << "sizable" << QVariant(QStringLiteral("no"));
    QTest::newRow("defaultStatusBar") << "defaultStatusBar" << QVariant(false);
}

void tst_FormChrome::declaredPropertiesIgnoreWrites()
{
    QFETCH(QString, property);
    QFETCH(QVariant, written);
    const QByteArray name = property.toLatin1();
    const QVariant before = form->property(name);
    QVERIFY(before.isValid());
    // setProperty() returns true only for a property the class declares; an unknown name would
    // become a dynamic property and give false. True together with an unchanged value therefore
    // means the write was accepted and dropped.
    QVERIFY(form->setProperty(name, written));
    QCOMPARE(form->property(name), before);
}

void tst_FormChrome::startMenu_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("splitter");
    const QString menu = "<StartMenu><StartMenuGroup text='Stammdaten'>"
                         "<StartMenuCommand text='Kunden' exec='kunden'/></StartMenuGroup></StartMenu>";
    QTest::newRow("tree beside the form") << "tree" << menu << true;
    QTest::newRow("menu bar") << "menu" << menu << false;
    // The empty text leaves a document without children, so no splitter is made although the
    // position asks for a tree.
    QTest::newRow("document without children") << "tree" << "" << false;
}

void tst_FormChrome::startMenu()
{
    QFETCH(QString, position);
    QFETCH(QString, text);
    QFETCH(bool, splitter);
    // Has to come before setStartMenu(), which places the menu according to the position.
    form->setStartMenuPosition(position);
    QDomDocument doc;
    doc.setContent(text);
    form->setStartMenu(doc);
    QCOMPARE(form->startMenuSplitter() != nullptr, splitter);
    if (splitter) {
        auto *holder = qobject_cast<QSplitter *>(form->startMenuSplitter());
        QVERIFY(holder);
        // Widget 0 is the tree side. The splitter can drag it only between these two widths.
        QCOMPARE(holder->widget(0)->minimumWidth(), 224);
        QCOMPARE(holder->widget(0)->maximumWidth(), 321);
    }
}

void tst_FormChrome::hardCopyWithoutTitleIsTheForm()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QPixmap copy = FglForm::hardCopy(form.get());
    const QString path = QDir::tempPath() + QStringLiteral("/Screenshot.png");
    // Saved and read back to compare real pixels: at a device pixel ratio of 2, the 480 by 320
    // form must give a file of 960 by 640. With no window title set, no bar is added to the
    // height.
    QVERIFY(copy.save(path));
    const QImage saved(path);
    QCOMPARE(saved.size(), form->size() * copy.devicePixelRatio());
}

void tst_FormChrome::hardCopyWithTitleGetsABar()
{
    // Repeated until it is far wider than the form. The copy must still keep the form's width and
    // grow in height only.
    form->setWindowTitle(QStringLiteral("Kundenstamm mit einem sehr langen Titel, der nicht umbricht ").repeated(4));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QPixmap copy = FglForm::hardCopy(form.get());
    QCOMPARE(copy.width(), form->width());
    QVERIFY(copy.height() > form->height());
    // The label only serves to turn the pixmap into a widget, which the screenshot helper takes.
    QLabel shown;
    shown.setPixmap(copy);
    shown.adjustSize();
    saveScreenshot(&shown, QStringLiteral("form_hardcopy_with_title"));
}

void tst_FormChrome::hardCopySavedThroughTheFileDialog()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QString path;
    bool answered = false;
    // saveScreenshot() does not return until its dialog is closed, so the answer must come from a
    // timer running inside the dialog's own event loop.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        // The dialog may still be open at the next tick, because accept is queued; this keeps it
        // from being answered twice.
        answered = true;
        // The suggested name, as a user would take it.
        path = dialog->selectedFiles().value(0);
        // Called by name because accept() is protected in QFileDialog, and queued so that the
        // dialog closes after this lambda has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start(20);
    form->saveScreenshot();
    poll.stop();
    QVERIFY(answered);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Screenshot.png"));
    const QImage saved(path);
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), form->size() * form->devicePixelRatio());
    QFile::remove(path);
}

void tst_FormChrome::hardCopyPrintsOnePage()
{
    form->show();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("hardcopy.pdf"));
    QPrinter printer(QPrinter::ScreenResolution);
    // Printing to a PDF file needs no printer on the machine.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QVERIFY(FglForm::printHardCopyTo(&printer, form.get()));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.startsWith("%PDF"));
    // "/Type /Page" also begins "/Type /Pages", the page tree, so the character after it must be a
    // line end or a blank for a page to count.
    QCOMPARE(content.count("/Type /Page\n") + content.count("/Type /Page\r") + content.count("/Type /Page "), 1);
    // Without a widget there is nothing to print, and the result is false.
    QVERIFY(!FglForm::printHardCopyTo(&printer, nullptr));
}

void tst_FormChrome::panelEntriesLeaveOutTheWaysOut()
{
    auto *panel = new ActionMenu(QString(), QString(), nullptr);
    form->setActionMenu(panel);
    form->setActionMenuEnabled(true);
    struct Button
    {
        const char *name;
        const char *text;
        const char *key;
    };
    // The first two have no key, so only their name or text can rule them out; the next two carry
    // Escape and F12. Only neu, with the ordinary key F6, may become an entry.
    const Button buttons[] = {{"accept", "OK", ""},      {"abbruch", "Abbruch", ""}, {"zurueck", "Zurück", "Escape"},
                              {"speichern", "Sichern", "F12"}, {"neu", "Neu", "F6"}};
    for (const Button &button : buttons) {
        auto *action = new Action(QString::fromUtf8(button.name), QString::fromUtf8(button.text), form.get());
        if (*button.key)
            action->setAcceleratorName(QString::fromLatin1(button.key));
        panel->createButton(action->name(), action->text(), QString(), action, -1);
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QMenu menu;
    form->addDialogActions(&menu);
    QCOMPARE(entryTexts(menu), QStringList{"Neu"});
    QAction *neu = entry(menu, "Neu");
    // The form is not waiting for a response yet, so the entry is listed but cannot be used.
    QVERIFY(!neu->isEnabled());
    // Armed while the menu is open: the entry follows within the refresh period.
    menu.popup(form->mapToGlobal(QPoint(10, 10)));
    form->setWaitingForResponse(true);
    QTRY_VERIFY_WITH_TIMEOUT(neu->isEnabled(), 1000);
    // Watches the panel's button, not the action: the entry must work by clicking that button,
    // once.
    QSignalSpy clicked(panel->buttonForAction("neu"), &QPushButton::clicked);
    neu->trigger();
    QCOMPARE(clicked.size(), 1);
    // popup() returns at once, unlike exec(), so the menu is still open here and is closed before
    // it goes out of scope.
    menu.hide();
}

void tst_FormChrome::helpEntries()
{
    QMenu none;
    form->addHelpActions(&none, nullptr);
    QVERIFY(none.actions().isEmpty());

    auto *module = new Action(QStringLiteral("hilfe"), QStringLiteral("Hilfe"), form.get());
    module->setAcceleratorName(QStringLiteral("F1"));
    auto *field = new Action(QStringLiteral("feldhilfe"), QStringLiteral("Feldhilfe"), form.get());
    field->setAcceleratorName(QStringLiteral("F2"));
    form->addFormAction(module);
    form->addFormAction(field);
    module->setEnabled(true);
    field->setEnabled(true);
    // Children of the form, yet on the stack: they are destroyed before cleanup() deletes the form
    // and take themselves off its child list.
    QWidget current(form.get());
    QWidget other(form.get());
    form->setCurrentWidget(&current);

    QMenu elsewhere;
    // Module help is offered for any widget, field help only for the form's current one.
    form->addHelpActions(&elsewhere, &other);
    QCOMPARE(entryTexts(elsewhere), QStringList{"Module Help (F1)"});
    QMenu onField;
    form->addHelpActions(&onField, &current);
    QCOMPARE(entryTexts(onField), (QStringList{"Module Help (F1)", "Field Help (F2)"}));
    // The entry must pass the trigger on to the form's own F2 action.
    QSignalSpy triggered(field, &QAction::triggered);
    entry(onField, "Field Help (F2)")->trigger();
    QCOMPARE(triggered.size(), 1);
}

void tst_FormChrome::tableEntries()
{
    auto *view = new TableView(form->centralWidget());
    QStandardItemModel model(2, 2);
    view->setModel(&model);
    view->resize(400, 200);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QMenu onCell;
    // visualRect() gives viewport coordinates, so the position passed in is in those too. The cell
    // is row 0, column 1.
    form->addTableMenuEntries(&onCell, view, view->visualRect(model.index(0, 1)).center());
    QVERIFY(entry(onCell, "&Copy row")->isEnabled());
    QVERIFY(entry(onCell, "&Copy column")->isEnabled());
    QVERIFY(entry(onCell, "&Save Hard Copy"));

    // Below the rows and right of the last column.
    QMenu outside;
    form->addTableMenuEntries(&outside, view, QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2));
    QVERIFY(!entry(outside, "&Copy row")->isEnabled());
    QVERIFY(!entry(outside, "&Copy cell")->isEnabled());
    QVERIFY(!entry(outside, "&Copy column")->isEnabled());
    // Copying the whole table needs no cell under the pointer, so it stays enabled.
    QVERIFY(entry(outside, "&Copy table")->isEnabled());
    // The model is on the stack and dies with this function, while the view lives until cleanup()
    // deletes the form.
    view->setModel(nullptr);
}

TESK_TEST_MAIN(tst_FormChrome)
#include "tst_formchrome.moc"
