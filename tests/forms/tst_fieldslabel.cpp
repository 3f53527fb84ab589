/*
 * Checks how Label, the widget for a form field's text, picture, animation or PDF, starts up,
 * chooses what to show, sizes itself and reports double clicks. Many labels are built from a small
 * XML form element through build(), the others directly where sizes or colours are set by hand.
 * Picture and PDF fixtures are written into the temporary directory at run time and handed over by
 * showPdf() or showFieldValue(). Slots ending in _data fill a table first, then the slot of the
 * same name runs once per row. Messages the label prints are checked by capturing stderr around
 * the call under test.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "Label.h"
#include "PdfPane.h"
#include "Screenshot.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "VisibilitySettings.h"
#include "WidgetHelper.h"
#include "isClientFile.h"

#include <QBuffer>
#include <QDomDocument>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScopedPointer>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_fieldslabel {

namespace {

// Parses xml into doc, replacing what doc held before, and returns the root element. The caller
// supplies the document so that it outlives the element. Malformed XML ends the whole run, because
// it is an error in the test's own fixture and not in Label.
QDomElement fieldElement(QDomDocument &doc, const QString &xml)
{
    if (!doc.setContent(xml))
        qFatal("bad fixture %s", qPrintable(xml));
    return doc.documentElement();
}

// A real PDF document of `pages` pages.
// The document of the label's PDF pane, a Qt Pdf view of the PDF module.
QPdfDocument *document(Label *label)
{
    // The cast gives nullptr when the pane uses another view class, and so does the function.
    auto *view = qobject_cast<QPdfView *>(label->pdfPane->view());
    return view ? view->document() : nullptr;
}

void writePdf(const QString &path, int pages)
{
    // The painter is declared after the writer and so destroyed first, which ends the painting.
    // The file is complete when the function returns and can be loaded at once.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // A QPdfWriter starts with its first page already open, so three pages need two newPage()
        // calls.
        if (page > 0)
            writer.newPage();
        // A solid block in the upper left gives hasColor() an exact colour to find. It ends at a
        // quarter of the page height, while the text area starts at a third, so the two do not
        // overlap.
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 4), Qt::darkBlue);
        QFont font = painter.font();
        font.setPointSize(24);
        painter.setFont(font);
        painter.drawText(QRect(0, writer.height() / 3, writer.width(), writer.height() / 3), Qt::AlignCenter,
                         QStringLiteral("Seite %1").arg(page + 1));
    }
}

// Samples each fourth pixel in both directions, so an area of at least 4x4 pixels is found and a
// thinner one can be missed. The comparison is exact: blended edge pixels do not count. An empty
// image gives false.
bool hasColor(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

// Delivers the double click synchronously, so signals the target emits while handling it are
// already counted when this returns. No press or release goes ahead of it.
void doubleClick(QWidget *target, Qt::MouseButton button)
{
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared, so
// a new test needs its slot here. The names cleanup and the suffix _data have a fixed meaning
// there and are not run as tests themselves.
class tst_FieldsLabel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void accessibleName_data();
    void accessibleName();
    void startsHiddenByFlagsAndUserChoice_data();
    void startsHiddenByFlagsAndUserChoice();
    void imageFromElement();
    void logoPanel();
    void imageBox_data();
    void imageBox();
    void widthFollowingImageRescalesOnWidthChangesOnly();
    void showsPdfAndItsPageCount();
    void unreadablePdfHidesTheLabel();
    void pdfOutsideTheClientsDirectoriesIsRefused_data();
    void pdfOutsideTheClientsDirectoriesIsRefused();
    void fieldValues_data();
    void fieldValues();
    void sameAnimationIsNotRestarted();
    void doubleClickSendsTheAction_data();
    void doubleClickSendsTheAction();
    void doubleClickOnAPdfSendsTheAction();
    void headerColorNotifiesOnChange();

private:
    Label *build(const QString &xml, QWidget *parent);
    // Refilled by each build() call; a member so that the element handed to the widget factory has
    // a living document behind it.
    QDomDocument m_doc;
};

// Qt Test calls this after each test function and after each row of a table, so settings stored
// there by one row do not reach the next. A missing file is no problem, as the result is not
// looked at.
void tst_FieldsLabel::cleanup()
{
    QFile::remove(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
}

// Goes through the same factory that turns form elements into widgets, so attribute parsing is
// tested too. The result is null if the element yields something other than a Label. The parent
// matters beyond layout: noshow takes effect on a form but not on a plain widget.
Label *tst_FieldsLabel::build(const QString &xml, QWidget *parent)
{
    return qobject_cast<Label *>(WidgetHelper::createFormWidget(fieldElement(m_doc, xml), parent));
}

void tst_FieldsLabel::accessibleName_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The prefix is dropped together with the rest of the name, giving an empty accessible name.
    // It needs the dot, ignores case and applies to Label elements but not to Image.
    QTest::newRow("formonly.") << "Label" << "formonly.summe" << "";
    QTest::newRow("FormOnly. in capitals") << "Label" << "FormOnly.summe" << "";
    QTest::newRow("formonly without dot") << "Label" << "formonlysumme" << "formonlysumme";
    QTest::newRow("table field") << "Label" << "kunde.name" << "kunde.name";
    QTest::newRow("image keeps formonly.") << "Image" << "formonly.bild" << "formonly.bild";
}

void tst_FieldsLabel::accessibleName()
{
    QFETCH(QString, widget);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QWidget parent;
    Label *label = build(QStringLiteral("<FormField name=\"%1\" colName=\"c\" sqlTabName=\"t\"><%2/></FormField>")
                             .arg(name, widget),
                         &parent);
    QVERIFY(label);
    QCOMPARE(label->accessibleName(), expected);
    // The raw name is kept even where the accessible name was emptied.
    QCOMPARE(label->name, name);
    QCOMPARE(label->colName, QStringLiteral("c"));
    QCOMPARE(label->sqlTabName, QStringLiteral("t"));
}

void tst_FieldsLabel::startsHiddenByFlagsAndUserChoice_data()
{
    QTest::addColumn<QString>("flags");
    // The marker -2 belongs to this table and is not written to the settings. The value -1 is
    // really stored and has to act like no choice at all; 0 shows the field and 1 hides it.
    QTest::addColumn<int>("choice"); // stored choice, -2 none stored
    QTest::addColumn<bool>("onForm");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("plain") << "" << -2 << true << false;
    QTest::newRow("noshow, no choice") << "noshow=\"1\"" << -2 << true << true;
    QTest::newRow("noshow, choice reset") << "noshow=\"1\"" << -1 << true << true;
    // A stored 0 overrules noshow, but not the stronger hidden flag two rows below.
    QTest::newRow("noshow, shown by the user") << "noshow=\"1\"" << 0 << true << false;
    QTest::newRow("hidden by the user") << "" << 1 << true << true;
    QTest::newRow("hidden flag beats the choice") << "hidden=\"1\"" << 0 << true << true;
    // Away from a form noshow has no effect, whereas hidden still does.
    QTest::newRow("noshow off the form") << "noshow=\"1\"" << -2 << false << false;
    QTest::newRow("hidden off the form") << "hidden=\"1\"" << -2 << false << true;
}

void tst_FieldsLabel::startsHiddenByFlagsAndUserChoice()
{
    QFETCH(QString, flags);
    QFETCH(int, choice);
    QFETCH(bool, onForm);
    QFETCH(bool, hidden);
    FglForm form(QStringLiteral("w_kunde"), 0, 0);
    form.setFormName(QStringLiteral("kunde_form"));
    QWidget plain;
    // The choice has to be stored before build(), because the label's starting state is examined
    // right after it is created.
    if (choice != -2)
        VisibilitySettings::saveFieldOverride(&form, QStringLiteral("bemerkung"), choice);
    Label *label = build(QStringLiteral("<FormField name=\"b\" colName=\"bemerkung\" %1 nohidemenu=\"1\">"
                                        "<Label width=\"12\" comments=\"Notiz\"/></FormField>")
                             .arg(flags),
                         onForm ? static_cast<QWidget *>(&form) : &plain);
    QVERIFY(label);
    // isHidden() reports the label's own state, so it is meaningful although the form is never
    // shown; isVisible() would be false in all rows.
    QCOMPARE(label->isHidden(), hidden);
    // The flag mirrors the XML and not the outcome: with noshow="1" and a stored 0 it is true
    // while the label is not hidden.
    QCOMPARE(label->noshow, flags.contains(QLatin1String("noshow")));
    QCOMPARE(label->hidden, flags.contains(QLatin1String("hidden")));
    QVERIFY(label->nohidemenu);
    QCOMPARE(label->fieldWidth, 12);
    QCOMPARE(label->toolTip(), QStringLiteral("Notiz"));
    QVERIFY(!label->isImage);
}

void tst_FieldsLabel::imageFromElement()
{
    QWidget parent;
    StderrCapture stderrCapture;
    Label *sized = build(QStringLiteral("<FormField name=\"i\" colName=\"bild\" sqlTabName=\"art\">"
                                        "<Image pixelWidth=\"200\" pixelHeight=\"100\" autoScale=\"1\" "
                                        "action=\"f3\"/></FormField>"),
                         &parent);
    Label *bare = build(QStringLiteral("<FormField colName=\"leer\"><Image/></FormField>"), &parent);
    const QStringList lines = stderrCapture.lines();
    QVERIFY(lines.contains(
        QStringLiteral(">>> createImage: name=i colName=bild tabName=art w=200 h=100 hidden=0")));

    QVERIFY(sized->isImage && sized->autoScale);
    QCOMPARE(sized->action, QStringLiteral("f3"));
    // For an image the field width comes from pixelWidth, for a text label from width, as with the
    // 12 in the test above.
    QCOMPARE(sized->fieldWidth, 200);
    QCOMPARE(QSize(sized->boxWidth, sized->boxHeight), QSize(200, 100));
    // Equal minimum and maximum pin the label to its box, so a layout cannot stretch it.
    QCOMPARE(sized->minimumSize(), QSize(200, 100));
    QCOMPARE(sized->maximumSize(), QSize(200, 100));
    QVERIFY(sized->isHidden()); // until a value gives it something to show
    QVERIFY(sized->isEnabled());

    // Without pixel sizes the maximum is 0x0, so the empty image takes up no room.
    QCOMPARE(bare->maximumSize(), QSize(0, 0));
    QCOMPARE(bare->imageBox(), QSize(0, 0));
    QVERIFY(!bare->autoScale);
}

// This column name turns an Image into a ready-made panel of two child labels in a layout. It is
// visible without any value, records no box, and uses the pixel sizes as its maximum size.
void tst_FieldsLabel::logoPanel()
{
    QWidget parent;
    Label *logo = build(QStringLiteral("<FormField colName=\"brisel_logo\"><Image pixelWidth=\"300\" "
                                       "pixelHeight=\"260\"/></FormField>"),
                        &parent);
    QVERIFY(logo);
    QVERIFY(!logo->isHidden());
    QCOMPARE(QSize(logo->boxWidth, logo->boxHeight), QSize(0, 0));
    QCOMPARE(logo->maximumSize(), QSize(300, 260));
    // Restricted to direct children, so labels nested deeper would not change the count.
    const QList<QLabel *> children = logo->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(children.size(), 2);
    QCOMPARE(children.at(0)->text(), QStringLiteral("12"));
    QCOMPARE(children.at(0)->font().pointSize(), 100);
    QVERIFY(logo->layout());
    // Leaves room for the panel's maximum of 300x260 in the screenshot.
    parent.resize(320, 280);
    parent.show();
    saveScreenshot(logo, QStringLiteral("fields-logo-panel"));
}

void tst_FieldsLabel::imageBox_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("followWidth");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("fixed box") << QSize(200, 100) << false << 450 << QSize(200, 100);
    // The height follows the box's aspect ratio: 450 * 100 / 200 = 225.
    QTest::newRow("follows width") << QSize(200, 100) << true << 450 << QSize(450, 225);
    // 4 * 2 / 3 is 2.67 and is cut to 2, not rounded to 3.
    QTest::newRow("follows width, truncated") << QSize(3, 2) << true << 4 << QSize(4, 2);
    // The width is raised to at least 1; the height is then 1 * 100 / 200, cut to 0.
    QTest::newRow("zero width") << QSize(200, 100) << true << 0 << QSize(1, 0);
    // A box width of 0 means no box, even with a height of 100, so the label's own 450x30 is used.
    QTest::newRow("no box: the label's size") << QSize(0, 100) << true << 450 << QSize(450, 30);
}

void tst_FieldsLabel::imageBox()
{
    QFETCH(QSize, box);
    QFETCH(bool, followWidth);
    QFETCH(int, labelWidth);
    QFETCH(QSize, expected);
    Label label;
    label.boxWidth = box.width();
    label.boxHeight = box.height();
    label.followWidth = followWidth;
    // The height of 30 differs from the heights expected for a box, so a result taken from the
    // label instead of the box would be noticed.
    label.setFixedSize(labelWidth, 30);
    QCOMPARE(label.imageBox(), expected);
}

void tst_FieldsLabel::widthFollowingImageRescalesOnWidthChangesOnly()
{
    Label label;
    label.isImage = true;
    label.autoScale = true;
    label.followWidth = true;
    label.boxWidth = 200;
    label.boxHeight = 100;
    QPixmap picture(400, 200);
    picture.fill(Qt::darkGreen);
    label.sourcePixmap = picture;
    // The hint follows the box width of 200, not the picture's 400.
    QCOMPARE(label.sizeHint().width(), 200);
    label.resize(200, 100);
    label.show();
    label.showScaledImage(picture);
    QCOMPARE(label.pixmap().size(), QSize(200, 100));
    QCOMPARE(label.maximumHeight(), 100);

    // Only the width changes here. The new height is 300 * 100 / 200 = 150, and the label has to
    // grow from 100 to hold it.
    label.resize(300, 100);
    // Runs the event loop while waiting, since the rescaled pixmap need not be there when resize()
    // returns.
    QTRY_COMPARE(label.pixmap().size(), QSize(300, 150));
    QCOMPARE(label.height(), 150); // the box keeps its aspect ratio

    // The cache key identifies the pixmap's content. Scaling again would give a new key even at an
    // equal size, so an unchanged key shows that no rescaling took place.
    const qint64 shown = label.pixmap().cacheKey();
    // The label limits its own height to fit the picture; without lifting these limits, resize()
    // could not reach 40.
    label.setMaximumHeight(QWIDGETSIZE_MAX);
    label.setMinimumHeight(0);
    label.resize(300, 40);
    QCOMPARE(label.height(), 40);
    QCOMPARE(label.pixmap().cacheKey(), shown);
}

void tst_FieldsLabel::showsPdfAndItsPageCount()
{
    const QString path = QDir::tempPath() + QStringLiteral("/rechnung.pdf");
    writePdf(path, 3);
    QWidget parent;
    Label *label = build(QStringLiteral("<FormField colName=\"beleg\"><Image pixelWidth=\"240\" "
                                        "pixelHeight=\"320\"/></FormField>"),
                         &parent);
    parent.resize(260, 340);
    parent.show();
    label->showPdf(path);
    QVERIFY(label->pdfPane);
    QCOMPARE(label->pdfPane->pageCount(), 3);
    // The document is ready as soon as showPdf() returns; rendering the pages is what happens
    // later.
    QCOMPARE(document(label)->status(), QPdfDocument::Status::Ready);
    QVERIFY(!label->pdfPane->view()->isHidden());
    QVERIFY(!label->isHidden());
    QCOMPARE(label->pdfPane->view()->geometry(), QRect(0, 0, 240, 320));
    QCOMPARE(label->currentValue, path);
    // The view must not take the keyboard focus away from the form's input fields.
    QCOMPARE(label->pdfPane->view()->focusPolicy(), Qt::NoFocus);
    // Pages render in the background; the first page's blue block shows when it is drawn.
    QTRY_VERIFY(hasColor(label->grab().toImage(), QColor(Qt::darkBlue)));
    saveScreenshot(label, QStringLiteral("fields-image-pdf-three-pages"));

    // The same unchanged file is not loaded again; a changed one is.
    QSignalSpy statusChanges(document(label), &QPdfDocument::statusChanged);
    label->showPdf(path);
    // Loading changes the document's status, so zero signals mean that the pages already loaded
    // were kept.
    QCOMPARE(statusChanges.count(), 0);
    writePdf(path, 2);
    label->showPdf(path);
    QVERIFY(statusChanges.count() > 0);
    QCOMPARE(label->pdfPane->pageCount(), 2);

    label->clearPdf();
    QVERIFY(label->pdfPane->view()->isHidden());
    // A null string, which is stricter than an empty one.
    QVERIFY(label->currentValue.isNull());
    QCOMPARE(label->pdfPane->content().size(), 0);
    label->clearPdf(); // nothing shown: nothing happens
    QVERIFY(label->pdfPane); // kept for the next document
}

void tst_FieldsLabel::unreadablePdfHidesTheLabel()
{
    const QString broken = QDir::tempPath() + QStringLiteral("/kaputt.pdf");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The signature is right but no PDF structure follows, so the failure comes from parsing the
    // content.
    file.write("%PDF-1.4 this is no document");
    file.close();
    Label label;
    label.isImage = true;
    // Shown first, so that being hidden afterwards is the work of showPdf() and not the initial
    // state.
    label.show();
    StderrCapture stderrCapture;
    label.showPdf(broken);
    QVERIFY(stderrCapture.lines().contains(QStringLiteral(">>> Image: PDF not readable: ") + broken));
    QVERIFY(label.isHidden());
    QVERIFY(label.pdfPane->view()->isHidden());
    QCOMPARE(label.pdfPane->content().size(), 0);

    // A fresh capture, so the message about the broken file cannot satisfy the check for the
    // missing one.
    StderrCapture missing;
    label.showPdf(QDir::tempPath() + QStringLiteral("/fehlt.pdf"));
    QVERIFY(label.isHidden());
    QVERIFY(missing.text().contains(QLatin1String("PDF not readable")));
}

void tst_FieldsLabel::pdfOutsideTheClientsDirectoriesIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("dot-dot out of the temporary directory") << "dotdot";
    QTest::newRow("symbolic link leading out") << "link";
}

void tst_FieldsLabel::pdfOutsideTheClientsDirectoriesIsRefused()
{
    QFETCH(QString, how);
    // The test's HOME and TMPDIR share one parent; a file there belongs to neither.
    const QString outsideDir = QFileInfo(QDir::tempPath() + QStringLiteral("/..")).canonicalFilePath();
    const QString outside = outsideDir + QStringLiteral("/fremd.pdf");
    writePdf(outside, 1);
    // This path starts with the temporary directory as text yet leads out of it. The link below
    // has an entirely ordinary path inside it, and only its target lies outside. Comparing path
    // prefixes would accept both.
    QString named = QDir::tempPath() + QStringLiteral("/../fremd.pdf");
    if (how == QLatin1String("link")) {
        named = QDir::tempPath() + QStringLiteral("/link.pdf");
        // QFile::link() does not replace an existing file, so a leftover link has to go first.
        QFile::remove(named);
        QVERIFY(QFile::link(outside, named));
    }
    Label label;
    label.isImage = true;
    label.show();
    StderrCapture stderrCapture;
    label.showPdf(named);
    const QString text = stderrCapture.text();
    QVERIFY2(text.contains(QLatin1String("refused file outside the client's directories")), qPrintable(text));
    QVERIFY(label.isHidden());
    QCOMPARE(label.pdfPane->pageCount(), 0);
    QVERIFY(!isClientFile(named));
    // The counterpart: a directory of the client's own is accepted, so the check does not simply
    // refuse everything.
    QVERIFY(isClientFile(QDir::homePath()));
    QFile::remove(outside);
}

void tst_FieldsLabel::fieldValues_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("before"); // value written first, empty: none
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shows"); // "text", "picture", "pdf" or "nothing"
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("currentValue"); // "~/" stands for the temporary directory

    QTest::newRow("text") << false << "" << "Kunde 4711" << "text" << true << "Kunde 4711";
    QTest::newRow("a text label shows a PDF name as text") << false << "" << "report.PDF" << "text" << true
                                                          << "report.PDF";
    // Surrounding blanks are trimmed and the ending is matched regardless of case.
    QTest::newRow("an image shows the PDF from the temporary directory")
        << true << "" << " report.PDF " << "pdf" << true << "~/report.PDF";
    QTest::newRow("picture from the temporary directory") << true << "" << "logo.png" << "picture" << true
                                                          << "~/logo.png";
    // Pictures are recognised on text labels as well, unlike PDF names, which stay text there.
    QTest::newRow("picture on a text label") << false << "" << "logo.png" << "picture" << true << "~/logo.png";
    QTest::newRow("ending need not close the value") << true << "" << "logo.png.old" << "picture" << true
                                                     << "~/logo.png.old";
    QTest::newRow("missing picture") << true << "" << "fehlt.jpg" << "nothing" << false << "~/fehlt.jpg";
    // An empty value is still appended to the directory, so currentValue becomes the temporary
    // directory itself.
    QTest::newRow("empty value after a picture") << true << "logo.png" << "" << "nothing" << false << "~/";
    // Blanks are not the same as empty: they are kept untrimmed as text and get no directory, but
    // the image label stays hidden.
    QTest::newRow("blank value on an image") << true << "" << "  " << "text" << false << "  ";
    QTest::newRow("a PDF replaces a picture") << true << "logo.png" << "report.PDF" << "pdf" << true
                                              << "~/report.PDF";
    QTest::newRow("a picture replaces a PDF") << true << "report.PDF" << "logo.png" << "picture" << true
                                              << "~/logo.png";
    // The refused path is still recorded in currentValue, though nothing is shown.
    QTest::newRow("dot-dot out of the temporary directory") << true << "" << "../fremd.png" << "nothing" << false
                                                            << "~/../fremd.png";
}

void tst_FieldsLabel::fieldValues()
{
    QFETCH(bool, image);
    QFETCH(QString, before);
    QFETCH(QString, value);
    QFETCH(QString, shows);
    QFETCH(bool, visible);
    QFETCH(QString, currentValue);
    const QString temp = QDir::tempPath() + QLatin1Char('/');
    QPixmap picture(40, 20);
    picture.fill(Qt::red);
    QVERIFY(picture.save(temp + QStringLiteral("logo.png")));
    // QFile::copy() does not overwrite. From the second row on it fails, and the copy left by an
    // earlier row is accepted instead.
    QVERIFY(QFile::copy(temp + QStringLiteral("logo.png"), temp + QStringLiteral("logo.png.old"))
            || QFile::exists(temp + QStringLiteral("logo.png.old")));
    // The file really exists outside the directory, so showing nothing results from the refusal
    // and not from a missing file.
    QVERIFY(picture.save(temp + QStringLiteral("../fremd.png")));
    writePdf(temp + QStringLiteral("report.PDF"), 1);

    QWidget parent;
    Label *label = build(image ? QStringLiteral("<FormField colName=\"c\"><Image pixelWidth=\"80\" "
                                                "pixelHeight=\"60\"/></FormField>")
                               : QStringLiteral("<FormField colName=\"c\"><Label/></FormField>"),
                         &parent);
    parent.show();
    // Written ahead of the capture, so messages about the earlier value do not mix with those of
    // the value under test.
    if (!before.isEmpty())
        label->showFieldValue(before);
    StderrCapture stderrCapture;
    label->showFieldValue(value);
    const QString diagnostics = stderrCapture.text();

    // Asks whether the label would be visible once the parent is, which does not depend on the
    // window system having shown the window yet.
    QCOMPARE(label->isVisibleTo(&parent), visible);
    QCOMPARE(label->currentValue, QString(currentValue).replace(QLatin1String("~/"), temp));
    // The pane may not exist yet, and after a PDF was replaced it may exist with its view hidden;
    // both count as no PDF shown.
    const bool pdfShown = label->pdfPane && !label->pdfPane->view()->isHidden();
    QCOMPARE(pdfShown, shows == QLatin1String("pdf"));
    QCOMPARE(!label->pixmap().isNull(), shows == QLatin1String("picture"));
    if (shows == QLatin1String("text"))
        QCOMPARE(label->text(), value);
    // The picture keeps its 40x20 although the box is 80x60, as the element does not ask for
    // autoScale.
    if (shows == QLatin1String("picture"))
        QCOMPARE(label->pixmap().size(), QSize(40, 20));
    // Compares both ways: the message has to appear for the dot-dot row and must be absent in the
    // others.
    QCOMPARE(diagnostics.contains(QLatin1String("refused file outside")), value.startsWith(QLatin1String("..")));
    QFile::remove(temp + QStringLiteral("../fremd.png"));
}

void tst_FieldsLabel::sameAnimationIsNotRestarted()
{
    const QString gif = QDir::tempPath() + QStringLiteral("/lauf.gif");
    QFile file(gif);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The smallest valid GIF: one transparent pixel.
    file.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
    file.close();
    QWidget parent;
    Label *label = build(QStringLiteral("<FormField colName=\"c\"><Image/></FormField>"), &parent);
    label->showFieldValue(QStringLiteral("lauf.gif"));
    QMovie *first = label->movie();
    QVERIFY(first);
    QVERIFY(!label->isHidden());
    QCOMPARE(label->currentValue, gif);
    label->showFieldValue(QStringLiteral("lauf.gif"));
    // The same object means the running animation was left alone; setting the value again must not
    // begin it anew.
    QCOMPARE(label->movie(), first);
}

void tst_FieldsLabel::doubleClickSendsTheAction_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("attribute"); // empty: no event

    // Names of keys are translated to a numeric code sent as text, while other action names pass
    // through as they are.
    QTest::newRow("key name becomes its code") << "<Image action=\"f3\"/>" << int(Qt::LeftButton) << "3002";
    QTest::newRow("action name unchanged") << "<Image action=\"print\"/>" << int(Qt::LeftButton) << "print";
    QTest::newRow("right button") << "<Image action=\"f3\"/>" << int(Qt::RightButton) << "";
    QTest::newRow("image without action") << "<Image/>" << int(Qt::LeftButton) << "";
    // A text label ignores the attribute, so an action alone is not enough; it takes an image.
    QTest::newRow("text label") << "<Label action=\"f3\"/>" << int(Qt::LeftButton) << "";
}

void tst_FieldsLabel::doubleClickSendsTheAction()
{
    QFETCH(QString, widget);
    QFETCH(int, button);
    QFETCH(QString, attribute);
    QWidget parent;
    Label *label = build(QStringLiteral("<FormField colName=\"c\">%1</FormField>").arg(widget), &parent);
    QSignalSpy spy(label, &Label::fieldEvent);
    doubleClick(label, Qt::MouseButton(button));
    // An ordinary press follows in each row and must add no event, so the count stays at 1, or at
    // 0 where none is expected.
    QMouseEvent single(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(label, &single);
    QCOMPARE(spy.count(), attribute.isEmpty() ? 0 : 1);
    if (attribute.isEmpty())
        return;
    const auto event = spy.at(0).at(0).value<Fgl::Event>();
    QCOMPARE(event.type, int(Fgl::ON_ACTION));
    QCOMPARE(event.attribute, attribute);
    QVERIFY(event.id.isEmpty() && event.inField.isEmpty());
}

void tst_FieldsLabel::doubleClickOnAPdfSendsTheAction()
{
    const QString path = QDir::tempPath() + QStringLiteral("/plan.pdf");
    writePdf(path, 1);
    QWidget parent;
    Label *label = build(QStringLiteral("<FormField colName=\"plan\"><Image action=\"enter\" pixelWidth=\"100\" "
                                        "pixelHeight=\"100\"/></FormField>"),
                         &parent);
    parent.show();
    label->showPdf(path);
    QSignalSpy spy(label, &Label::fieldEvent);
    // The view covers the label, and a scroll area receives its mouse events through the viewport.
    // The click therefore has to reach the label's action from there.
    doubleClick(label->pdfPane->view()->viewport(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Fgl::Event>().attribute, QStringLiteral("2016"));
}

void tst_FieldsLabel::headerColorNotifiesOnChange()
{
    Label label;
    QSignalSpy spy(&label, &Label::headerColorChanged);
    // A new label has no valid colour, so setting an invalid one changes nothing and must not
    // signal.
    label.setHeaderColor(QColor());
    QCOMPARE(spy.count(), 0);
    label.setHeaderColor(QColor(Qt::red));
    label.setHeaderColor(QColor(Qt::red));
    QCOMPARE(spy.count(), 1);
    // Read by name to check that the colour is also available as a Qt property.
    QCOMPARE(label.property("headerColor").value<QColor>(), QColor(Qt::red));
}

TESK_TEST_MAIN(tst_FieldsLabel)
} // namespace tst_fieldslabel

#include "tst_fieldslabel.moc"
