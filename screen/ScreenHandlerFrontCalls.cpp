// Front calls on the current form's combo boxes, the progress window and status-line progress,
// and the file dialogs that hand paths and files between the user and the 4GL program.
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"
#include "ScreenLogging.h"

#include "ComboBox.h"
#include "FglForm.h"
#include "FileDialogs.h"
#include "FileTransfer.h"
#include "FileHelpers.h"
#include "FrontCallReply.h"
#include "LineEditDelegate.h"
#include "Trace.h"
#include "ModalScope.h"
#include "Progress.h"
#include "Diagnostics.h"
#include "Settings.h"
#include "StatusBar.h"
#include "WidgetHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// The class and object name of a dialog's parent window for the FILEDIALOG lines.
struct ParentInfo
{
    // Stays "none" when a dialog has no parent widget, so the log line still reads as a complete
    // sentence. The other two fields then stay empty and 0.
    QByteArray className = "none";
    QByteArray objectName;
    int visible = 0;
};

// Looks at the top-level window that holds the given widget, not at the widget itself. The names
// are copied into byte arrays, so the result can be printed without touching the window again.
ParentInfo parentInfo(const QWidget *parent)
{
    ParentInfo info;
    if (const QWidget *top = parent ? parent->window() : nullptr) {
        info.className = top->metaObject()->className();
        info.objectName = top->objectName().toUtf8();
        info.visible = top->isVisible() ? 1 : 0;
    }
    return info;
}

// Where a document the user picked for the 4GL program is copied: the client's own directory,
// readable by the user only, not the shared temporary directory where others could swap it.
QString privateCopyDirectory()
{
    return TESK::privateDirectory(QStringLiteral("openfile"));
}

// A copy of the chosen file under a fresh five-digit name with the file's suffix; the chosen
// path itself when no copy can be made. An existing file is never overwritten.
QString copyForProgram(const QString &chosen)
{
    // An empty directory name counts as a failure here, just like an unreadable source, and the
    // program gets the user's own path back.
    const QString dir = privateCopyDirectory();
    QFile source(chosen);
    if (dir.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        qCWarning(lcScreen, "FILEDIALOG openfile: cannot copy '%s' - using the original path", qPrintable(chosen));
        fflush(stderr);
        return chosen;
    }
    // Only the last part of the suffix is kept: "report.tar.gz" gives a copy such as "48213.gz",
    // and a name without a dot gives a copy without one.
    const QString suffix = QFileInfo(chosen).suffix();
    for (int attempt = 0; attempt < 50; ++attempt) {
        // bounded(90000) yields 0 to 89999, so the sum runs from 10000 to 99999 and has five
        // digits every time.
        QString name = QString::number(10000 + QRandomGenerator::global()->bounded(90000));
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        QFile copy(dir + QLatin1Char('/') + name);
        // NewOnly makes the open fail when the name is taken, which leaves no gap between a test
        // for the file and its creation. Any other open failure also moves on to a new name, so a
        // directory that cannot be written uses up the 50 attempts and ends at the warning below.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // The rights are narrowed while the file is still empty, so the document's content is not
        // written under wider ones.
        copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        bool ok = true;
        // Copies in blocks of up to 65536 bytes; a file of 150000 bytes takes reads of 65536,
        // 65536 and 18928. An empty block before the end means a read error, and a short write
        // also ends the loop. An empty source skips the loop and counts as a successful copy.
        while (ok && !source.atEnd()) {
            const QByteArray chunk = source.read(1 << 16);
            ok = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
        }
        // Writes are buffered, so a full disk may show only here. Without the flush the program
        // could be given the path of an incomplete copy.
        if (ok && copy.flush()) {
            qCDebug(lcScreen, "FILEDIALOG openfile: '%s' -> '%s'", qPrintable(chosen), qPrintable(copy.fileName()));
            fflush(stderr);
            return copy.fileName();
        }
        // The partial copy is removed and no further name is tried: the source has already been
        // read part of the way, so another round would start in the middle of the document.
        copy.remove();
        break;
    }
    qCWarning(lcScreen, "FILEDIALOG openfile: copy FAILED for '%s' - using the original path", qPrintable(chosen));
    fflush(stderr);
    return chosen;
}

// Copies through a temporary file beside the destination and a rename, so a failed copy leaves
// an existing destination as it was.
bool copyReplacing(const QString &sourcePath, const QString &destination)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to the temporary file until commit(). Every early return below leaves
    // without it, which is what keeps the old destination in place.
    QSaveFile target(destination);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    // The rename happens here, and commit() also reports a write error that came up earlier, so
    // its result decides whether the copy succeeded.
    return target.commit();
}

} // namespace

// Sends one reply holding one SV element per value, in list order. The program tells the values
// apart by position alone, so callers must keep their order: getFileBrowser puts the status first
// and the text or path second. The writer escapes characters such as & and the angle brackets, so
// paths can be passed as they are.
void ScreenHandler::sendFrontCallValues(const QStringList &values)
{
    QString reply;
    QXmlStreamWriter xml(&reply);
    xml.writeStartElement(QStringLiteral("TRIGGERED"));
    xml.writeAttribute(QStringLiteral("ID"), QString::number(FrontCallReply::replyId));
    xml.writeStartElement(QStringLiteral("SVS"));
    for (const QString &value : values) {
        xml.writeStartElement(QStringLiteral("SV"));
        xml.writeCharacters(value); // closes the start tag: "<SV></SV>", not "<SV/>"
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    makeFglFormResponse(reply);
}

// ---- combo boxes ----

ComboBox *ScreenHandler::comboBoxOfField(int fieldId, bool columnTemplate) const
{
    // Null stands for every kind of miss: no form, no such field, or a field that is not a combo
    // box. Callers need only this one test. The calls that change items pass true for
    // columnTemplate and so reach screen-array columns too; the queries pass false and treat a
    // column like a missing field.
    if (!m_window.p_fglform)
        return nullptr;
    QObject *field = m_window.p_fglform->findFieldById(fieldId);
    if (auto *combo = qobject_cast<ComboBox *>(field))
        return combo;
    // A screen-array column keeps its combo box as the delegate's template.
    if (columnTemplate) {
        if (auto *delegate = qobject_cast<LineEditDelegate *>(field))
            return qobject_cast<ComboBox *>(delegate->templateWidget());
    }
    return nullptr;
}

void ScreenHandler::addComboBoxItem(int fieldId, QString value, QString text)
{
    TESK::trace("ScreenHandler", "addComboBoxItem", "int fieldId, QString value, QString text");
    // The text becomes the visible label and the value is stored as the item's data.
    // getItemNameComboBox later reads that data, getItemTextComboBox the label.
    if (ComboBox *combo = comboBoxOfField(fieldId, true))
        combo->addItem(QIcon(), text, value);
}

void ScreenHandler::removeComboBoxItem(int fieldId, QString text)
{
    TESK::trace("ScreenHandler", "removeComboBoxItem", "int fieldId, QString text");
    if (ComboBox *combo = comboBoxOfField(fieldId, true)) {
        // Items are looked up by visible label, not by stored value, and case matters: "Red" does
        // not remove "red". With duplicate labels only the first match goes.
        const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            combo->removeItem(index);
    }
}

void ScreenHandler::clearComboBox(int fieldId)
{
    TESK::trace("ScreenHandler", "clearComboBox", "int fieldId");
    // -1 is also what fornameComboBox answers when there is no form, so a program that passes that
    // answer on clears nothing.
    if (fieldId == -1)
        return;
    if (ComboBox *combo = comboBoxOfField(fieldId, true)) {
        combo->clear();
        // Removes typed text as well; this has an effect only on an editable combo box.
        combo->clearEditText();
    }
}

void ScreenHandler::getColumnNameComboBox(int fieldId)
{
    // The name stays empty when the field is missing, and the answer is sent all the same. The
    // other combo box queries follow this pattern: one reply on every path, because the program
    // waits for it.
    QString name;
    if (ComboBox *combo = comboBoxOfField(fieldId, false))
        name = WidgetHelper::getWidgetColName(combo);
    answerFrontCall(name);
}

void ScreenHandler::getTableNameComboBox(int fieldId)
{
    QString name;
    if (ComboBox *combo = comboBoxOfField(fieldId, false))
        name = WidgetHelper::getWidgetTabName(combo);
    answerFrontCall(name);
}

void ScreenHandler::getItemNameComboBox(int fieldId, int index)
{
    QString name;
    ComboBox *combo = comboBoxOfField(fieldId, false);
    // The program counts items from 1, Qt from 0. With three items, indexes 1 to 3 read rows 0 to
    // 2, while 0 or 4 gives an empty answer.
    if (combo && index >= 1 && index <= combo->count())
        name = combo->itemData(index - 1).toString();
    answerFrontCall(name);
}

void ScreenHandler::getItemTextComboBox(int fieldId, int index)
{
    QString text;
    ComboBox *combo = comboBoxOfField(fieldId, false);
    if (combo && index >= 1 && index <= combo->count())
        text = combo->itemText(index - 1);
    answerFrontCall(text);
}

void ScreenHandler::getItemCountComboBox(int fieldId)
{
    // -1 means there is no such combo box, which keeps it apart from 0 for one without items.
    int count = -1;
    if (ComboBox *combo = comboBoxOfField(fieldId, false))
        count = combo->count();
    answerFrontCall(QString::number(count));
}

void ScreenHandler::getIndexOfComboBox(int fieldId, QString value)
{
    // The same -1 is answered for a missing combo box and for a text that no item has.
    int index = -1;
    if (ComboBox *combo = comboBoxOfField(fieldId, false))
        index = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    answerFrontCall(QString::number(index));
}

void ScreenHandler::fornameComboBox(QString fieldName)
{
    const int id = m_window.p_fglform ? m_window.p_fglform->findFieldIdByName(fieldName) : -1;
    answerFrontCall(QString::number(id));
}

// ---- progress window ----

void ScreenHandler::createProgressWindow(int answer)
{
    TESK::trace("ScreenHandler", "createProgressWindow", "int answer");
    // Only one window can be reached; an earlier one would stay on screen for good.
    if (m_window.p_progress)
        delete m_window.p_progress.data();
    auto *progress = new Progress(nullptr);
    // The window has no parent widget; it goes with the handler.
    connect(this, &QObject::destroyed, progress, &QObject::deleteLater);
    m_window.p_progress = progress;
    m_hasProgressWindow = true;
    // With answer 0 the window is created silently; a caller that expects no reply must not be
    // sent one.
    if (answer != 0)
        answerFrontCall(QStringLiteral("0"));
}

int ScreenHandler::isProgressWindowOpen() const
{
    return m_window.p_progress ? 1 : 0;
}

void ScreenHandler::setProgressTitle(int id, QString title)
{
    // The id selects nothing, here and in the calls below: with one window at a time, they act on
    // the current one or do nothing.
    Q_UNUSED(id)
    if (m_window.p_progress)
        m_window.p_progress->setTitle(title);
}

void ScreenHandler::setProgressText(int id, QString text, int percent)
{
    Q_UNUSED(id)
    if (!m_window.p_progress)
        return;
    // A percent of 0 selects the image bar and shows the text alone, rather than a bar at 0%. Any
    // other value, such as 40, switches to the native bar and passes the number on with the text.
    // The mode is chosen anew on each call, so a program can alternate between them.
    if (percent != 0) {
        m_window.p_progress->showNativeProgressbar();
        m_window.p_progress->setText1(percent, text);
    } else {
        m_window.p_progress->showImageProgressbar();
        m_window.p_progress->setText1(text);
    }
}

void ScreenHandler::setProgressVisible(int id, bool visible)
{
    Q_UNUSED(id)
    if (!m_window.p_progress)
        return;
    if (!visible) {
        // Hiding keeps the window object, so it can be shown again without another
        // createProgressWindow call.
        m_window.p_progress->hide();
        return;
    }
    // Centred on the program's window; without one (or on the placeholder) on the screen.
    QPoint centre;
    if (m_window.p_fglform && !m_window.p_fglform->isDummy()) {
        // The progress window has no parent widget, so move() expects screen coordinates and the
        // form's centre must be mapped to them.
        centre = m_window.p_fglform->mapToGlobal(m_window.p_fglform->rect().center());
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        centre = screen->geometry().center();
    }
    // The size hint is used because a window that has not been shown yet may not have its final
    // size. For a hint of 301 by 101 and a centre of (960, 540), the offset is (150, 50) and the
    // top left corner lands at (810, 490).
    const QSize hint = m_window.p_progress->sizeHint();
    m_window.p_progress->move(centre - QPoint((hint.width() - 1) / 2, (hint.height() - 1) / 2));
    m_window.p_progress->show();
}

void ScreenHandler::closeProgressWindow(int id)
{
    Q_UNUSED(id)
    m_hasProgressWindow = false;
    // The flag above is cleared even if the window is already gone, so closing twice does no harm.
    if (!m_window.p_progress)
        return;
    m_window.p_progress->hide();
    delete m_window.p_progress.data();
    m_window.p_progress = nullptr;
}

// ---- status-line progress ----

void ScreenHandler::showStatusProgress(QString text)
{
    if (TESK::protocolTraceEnabled())
        fprintf(stderr, ">>> ScreenHandler::showStatusProgress p_fglform: %p\n", static_cast<void *>(m_window.p_fglform.data()));
    if (m_window.p_fglform)
        m_window.p_fglform->showStatusProgress(text);
    else
        fprintf(stderr, ">>> ERROR: p_fglform is NULL!\n");
}

void ScreenHandler::updateStatusProgress(int value, QString text)
{
    TESK::trace(QStringLiteral("ScreenHandler"), QStringLiteral("updateStatusProgress"),
                         QStringLiteral("%1%, %2").arg(value).arg(text));
    if (!m_window.p_fglform)
        return;
    // A form whose status bar is of another class, or that has none, ignores the update.
    if (auto *bar = qobject_cast<StatusBar *>(m_window.p_fglform->statusBar()))
        bar->updateProgress(value, text);
}

void ScreenHandler::hideStatusProgress()
{
    if (m_window.p_fglform)
        m_window.p_fglform->hideStatusProgress();
}

// ---- file dialogs ----

void ScreenHandler::fileBrowser(QString function, QString defPath, QString fileNames, QString fileTypes,
                                QString caption)
{
    TESK::trace("ScreenHandler", "fileBrowser",
                         "QString function, QString defPath, QString fileNames, QString fileTypes, QString caption");
    // A call that is put off returns here without a reply; the repeated call sends it. The lambda
    // copies the strings, since the arguments of this run are gone by then. Recording runs open no
    // dialog and go straight on.
    if (!isRecording()
        && ModalScope::deferWhileUnwinding(
            this, [=] { fileBrowser(function, defPath, fileNames, fileTypes, caption); }))
        return;
    QWidget *parent = m_window.p_fglform.data();
    // Builds a Qt name filter: "Images" and "*.png *.jpg" become "Images (*.png *.jpg)". Both
    // parts are filled in by one arg() call, so a "%2" inside the first is left alone.
    const QString filter = QStringLiteral("%1 (%2)").arg(fileNames, fileTypes);
    QString result;
    // The dialog is parented to the form's window, so the form must outlive its loop: closing
    // it meanwhile cancels the dialog (an empty path) and deletes the form afterwards.
    ModalScope scope({this, parent});
    // Recording runs have no user to close a modal dialog: they see it cancelled.
    if (!isRecording() && !scope.cancelled()) {
        // An unknown function matches no branch and leaves the path empty, so the program receives
        // the same answer as after a cancelled dialog.
        if (function == QLatin1String("opendir")) {
            if (caption.isEmpty())
                caption = tr("Open Directory");
            result = FileDialogs::getExistingDirectory(parent, caption, QStringLiteral("4gl-opendir"), defPath);
        } else if (function == QLatin1String("openfile")) {
            if (caption.isEmpty())
                caption = tr("Open File");
            result = FileDialogs::getOpenFileName(parent, caption, QStringLiteral("4gl-openfile"), filter, defPath,
                                                  QString());
        } else if (function == QLatin1String("savefile")) {
            if (caption.isEmpty())
                caption = tr("Save File");
            result = FileDialogs::getSaveFileName(parent, caption, QStringLiteral("4gl-savefile"), QString(), filter,
                                                  defPath, QString());
        }
    }
    // The dialog runs its own event loop, in which this handler may have come to its end. The test
    // must stay ahead of any use of members below, and no reply is sent in that case.
    if (scope.retired(this))
        return;
    // Drops a path the dialog may still have returned although the form was closed meanwhile.
    if (scope.cancelled())
        result.clear();

    // Built by hand instead of through sendFrontCallValues, because this reply has another shape:
    // the ID is RETURN, the process id goes along as ENVELOPEID, and the elements are indented.
    QString reply;
    QXmlStreamWriter xml(&reply);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartElement(QStringLiteral("TRIGGERED"));
    xml.writeAttribute(QStringLiteral("ID"), QStringLiteral("RETURN"));
    xml.writeAttribute(QStringLiteral("ENVELOPEID"), QString::number(m_run.pid));
    xml.writeStartElement(QStringLiteral("SVS"));
    xml.writeTextElement(QStringLiteral("SV"), result);
    xml.writeEndElement();
    xml.writeEndElement();
    // Automatic formatting can put line breaks around the document; trimmed() removes those at the
    // ends and keeps the inner ones.
    makeFglFormResponse(reply.trimmed());

    // The answer ends the input wait like every event reply.
    m_input.qs_lastDisarm = QStringLiteral("sendBeforeEvents");
    if (m_window.p_fglform)
        m_window.p_fglform->setWaitingForResponse(false);
}

void ScreenHandler::getFileBrowser(QString function, QString file)
{
    TESK::trace("ScreenHandler", "getFileBrowser", "QString function, QString file");
    QWidget *parent = m_window.p_fglform.data();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const ParentInfo info = parentInfo(parent);

    if (function == QLatin1String("savefile")) {
        bool outside = false;
        const QString source = FileTransfer::resolveInTransferDir(file, &outside);
        // A refused file opens no dialog, so no destination is chosen and the copy below is not
        // reached.
        if (outside) {
            qCWarning(lcScreen, "FILEDIALOG savefile: '%s' lies outside the transfer directory - refused",
                      qPrintable(file));
            fflush(stderr);
        }
        QString chosen;
        if (!outside && !isRecording()) {
            fprintf(stderr,
                    "FILEDIALOG open savefile parent=%s/'%s' visible=%d - the GUI is MODAL-blocked until this "
                    "dialog returns\n",
                    info.className.constData(), info.objectName.constData(), info.visible);
            // Flushed before the dialog opens, so the line can be read while the dialog is still
            // blocking.
            fflush(stderr);
            // This scope ends with the block, before the reply is sent. A form closed during the
            // dialog may be deleted then, so parent must not be used after the block.
            ModalScope scope({this, parent});
            // Takes the complete suffix, unlike copyForProgram: "report.tar.gz" offers "*.tar.gz".
            const QString filter =
                QStringLiteral("%1 (%2)").arg(QStringLiteral(" "), QStringLiteral("*.") + QFileInfo(file).completeSuffix());
            chosen = FileDialogs::getSaveFileName(parent, QStringLiteral("Save File"), QStringLiteral("documents"),
                                                  QFileInfo(file).fileName(), filter, QString(), desktop);
            if (scope.retired(this))
                return;
            if (scope.cancelled())
                chosen.clear();
            fprintf(stderr, "FILEDIALOG closed savefile -> '%s'\n",
                    chosen.isEmpty() ? "(cancelled)" : qPrintable(chosen));
            fflush(stderr);
        }
        // Starts from the user's choice: 0 with no text for a chosen path, 2 for none, which
        // includes recording runs. The checks below can replace it with 404 or 500.
        int status = chosen.isEmpty() ? 2 : 0;
        QString text = chosen.isEmpty() ? QStringLiteral("Save was aborted.") : QString();
        // Tested first, so a missing source outranks an aborted save and copyReplacing is not
        // called with an empty source path.
        if (source.isEmpty()) {
            TESK::trace("ScreenHandler", "getFileBrowser", "cannot find file");
            status = 404;
            text = QStringLiteral("File not found on the Client.");
        } else if (!chosen.isEmpty() && !copyReplacing(source, chosen)) {
            qCWarning(lcScreen, "%s", qPrintable(QStringLiteral("Failed to copy file: %1 to %2").arg(source, chosen)));
            status = 500;
            text = QStringLiteral("Failed to copy file.");
        }
        sendFrontCallValues({QString::number(status), text});
        return;
    }

    if (function == QLatin1String("openfile")) {
        QString path;
        if (!isRecording()) {
            fprintf(stderr, "FILEDIALOG open openfile parent=%s visible=%d - GUI modal-blocked\n",
                    info.className.constData(), info.visible);
            fflush(stderr);
            ModalScope scope({this, parent});
            const QString chosen = FileDialogs::getOpenFileName(parent, QStringLiteral("Open File"),
                                                                QStringLiteral("documents"), QString(), QString(),
                                                                desktop);
            if (scope.retired(this))
                return;
            // The program gets the path of the copy, or the chosen path if copying failed. A
            // cancelled dialog leaves it empty.
            if (!chosen.isEmpty() && !scope.cancelled())
                path = copyForProgram(chosen);
        }
        // The status is 0 even after a cancelled dialog or in a recording run; only the empty
        // second value tells the program that no file was picked.
        sendFrontCallValues({QStringLiteral("0"), path});
        return;
    }

    // Nothing to offer for another mode, but the program waits for this answer.
    qCWarning(lcScreen, "FILEDIALOG unknown mode '%s' - answered -1", qPrintable(function));
    fflush(stderr);
    // Keeps the two-value shape of the other modes, so the program can read status and text in the
    // same way.
    sendFrontCallValues({QStringLiteral("-1"), QString()});
}

// The common way out for calls that answer with a single value; replies with several values go
// through sendFrontCallValues.
void ScreenHandler::answerFrontCall(const QString &value)
{
    makeFglFormResponse(FrontCallReply::oneLine(value));
}
