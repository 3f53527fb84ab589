#include "TestMain.h"

#include "FileDialogs.h"
#include "ModalDialogs.h"
#include "ProcessMemory.h"
#include "Settings.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPixmapCache>
#include <QSemaphore>
#include <QTreeView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>

// Where a file dialog starts, what it remembers in settings.ini, which window it belongs to,
// and the real dialogs run modally and answered the way a user would.
namespace {

QString remembered(const QString &key)
{
    return TESK::readSettingsFromIni(QStringLiteral("FileDialogs"), key);
}

} // namespace

class tst_FileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void resolveStart_data();
    void resolveStart();
    void rememberChoice_data();
    void rememberChoice();
    void topLevelParent();
    void saveDialogOpensWhereTheNameSays();
    void cancelRemembersNothing();
    void directoryDialogRemembersTheDirectory();
    void windowClosedWhileTheDialogRuns();
    void repaintsLeaveNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_FileDialogs::init()
{
    TESK::resetSettingsIni();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("last")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("editor")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("fallback")));
}

void tst_FileDialogs::resolveStart_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("storedContext"); // directory remembered under the context
    QTest::addColumn<QString>("storedLast");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("fileName");

    // "@" stands for the test's temporary directory.
    QTest::newRow("a path as the name gives the directory") << "documents" << "@/out/report.txt" << "" << "" << "@/editor"
                                                            << "@/last" << "@/out" << "report.txt";
    QTest::newRow("a start directory is taken unchecked") << "documents" << "report.txt" << "/data" << "" << "@/editor"
                                                          << "" << "/data" << "report.txt";
    QTest::newRow("the start directory wins over the name's") << "" << "@/out/report.txt" << "@/last" << "" << "" << ""
                                                               << "@/last" << "report.txt";
    QTest::newRow("the context's directory") << "texteditor" << "" << "" << "@/fallback" << "@/editor" << "@/last"
                                             << "@/editor" << "";
    QTest::newRow("a deleted context directory: lastDir") << "texteditor" << "" << "" << "@/fallback" << "@/gone"
                                                          << "@/last" << "@/last" << "";
    QTest::newRow("nothing remembered: the fallback") << "texteditor" << "" << "" << "@/fallback" << "" << "@/gone"
                                                      << "@/fallback" << "";
}

void tst_FileDialogs::resolveStart()
{
    QFETCH(QString, context);
    QFETCH(QString, suggested);
    QFETCH(QString, startDir);
    QFETCH(QString, fallback);
    QFETCH(QString, storedContext);
    QFETCH(QString, storedLast);
    QFETCH(QString, directory);
    QFETCH(QString, fileName);
    auto at = [this](QString text) { return text.replace('@', m_dir->path()); };
    if (!storedContext.isEmpty())
        TESK::saveSettingsToIni(QStringLiteral("FileDialogs"), context, at(storedContext));
    if (!storedLast.isEmpty())
        TESK::saveSettingsToIni(QStringLiteral("FileDialogs"), QStringLiteral("lastDir"), at(storedLast));
    const FileDialogs::Start start = FileDialogs::resolveStart(context, at(suggested), at(startDir), at(fallback));
    QCOMPARE(start.directory, at(directory));
    QCOMPARE(start.fileName, fileName);
}

void tst_FileDialogs::rememberChoice_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("underContext");
    QTest::addColumn<QString>("last");
    QTest::newRow("a file: its directory") << "texteditor" << "@/out/file.txt" << "@/out" << "@/out";
    QTest::newRow("a directory: itself") << "4gl-opendir" << "@/editor" << "@/editor" << "@/editor";
    QTest::newRow("a corrupt context: only lastDir") << "0.000000" << "@/out/file.txt" << "" << "@/out";
    QTest::newRow("nothing chosen") << "texteditor" << "" << "" << "";
}

void tst_FileDialogs::rememberChoice()
{
    QFETCH(QString, context);
    QFETCH(QString, chosen);
    QFETCH(QString, underContext);
    QFETCH(QString, last);
    auto at = [this](QString text) { return text.replace('@', m_dir->path()); };
    FileDialogs::rememberChoice(context, at(chosen));
    QCOMPARE(remembered(context), at(underContext));
    QCOMPARE(remembered(QStringLiteral("lastDir")), at(last));
}

void tst_FileDialogs::topLevelParent()
{
    QApplication::setActiveWindow(nullptr);
    QCOMPARE(FileDialogs::topLevelParent(nullptr), nullptr);
    QWidget hidden;
    QWidget window;
    auto *child = new QWidget(&window);
    QCOMPARE(FileDialogs::topLevelParent(child), &window);
    // No widget and no active window: the first visible top-level window.
    window.show();
    QApplication::setActiveWindow(nullptr);
    QCOMPARE(FileDialogs::topLevelParent(nullptr), &window);
    QWidget active;
    active.show();
    QApplication::setActiveWindow(&active);
    QCOMPARE(FileDialogs::topLevelParent(nullptr), &active);
}

void tst_FileDialogs::saveDialogOpensWhereTheNameSays()
{
    QWidget owner;
    owner.show();
    auto *field = new QWidget(&owner);
    const QString out = m_dir->path() + QStringLiteral("/out");
    QString directory;
    QString typed;
    bool nonNative = false;
    bool ownParent = true;
    QWindow *transient = nullptr;
    QList<QUrl> sidebar;
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        directory = dialog->directory().absolutePath();
        typed = dialog->selectedFiles().value(0);
        nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
        ownParent = dialog->parent() != nullptr;
        transient = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
        sidebar = dialog->sidebarUrls();
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString chosen = FileDialogs::getSaveFileName(field, QStringLiteral("Save"), QStringLiteral("documents"),
                                                        out + QStringLiteral("/report.txt"), QString(), QString(),
                                                        QString());
    QCOMPARE(directory, out);
    QCOMPARE(QFileInfo(typed).fileName(), QStringLiteral("report.txt"));
    QCOMPARE(chosen, out + QStringLiteral("/report.txt"));
    QVERIFY(nonNative);
    // Over the caller's window, without belonging to it.
    QVERIFY(!ownParent);
    QCOMPARE(transient, owner.windowHandle());
    QVERIFY(sidebar.contains(QUrl::fromLocalFile(QDir::homePath())));
    QCOMPARE(remembered(QStringLiteral("documents")), out);
    QCOMPARE(remembered(QStringLiteral("lastDir")), out);
}

void tst_FileDialogs::cancelRemembersNothing()
{
    QString directory;
    TESK::saveSettingsToIni(QStringLiteral("FileDialogs"), QStringLiteral("lastDir"), m_dir->path() + "/last");
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        directory = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(FileDialogs::getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("texteditor"),
                                          QStringLiteral("Text (*.txt)"), QString(), QString()),
             QString());
    QCOMPARE(directory, m_dir->path() + "/last");
    QCOMPARE(remembered(QStringLiteral("texteditor")), QString());
}

void tst_FileDialogs::directoryDialogRemembersTheDirectory()
{
    const QString editor = m_dir->path() + QStringLiteral("/editor");
    bool dirsOnly = false;
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly) && dialog->fileMode() == QFileDialog::Directory;
        // Entering the folder, as a user does: a name typed while the parent's listing still
        // loads can be replaced by the listing's own selection.
        dialog->setDirectory(editor);
        static_cast<QDialog *>(dialog)->accept();
    });
    QCOMPARE(FileDialogs::getExistingDirectory(nullptr, QStringLiteral("Dir"), QStringLiteral("4gl-opendir"),
                                               m_dir->path()),
             editor);
    QVERIFY(dirsOnly);
    QCOMPARE(remembered(QStringLiteral("4gl-opendir")), editor);
}

void tst_FileDialogs::windowClosedWhileTheDialogRuns()
{
    // The server closes the window the dialog was opened for: the dialog lives on until the
    // user answers it, and the caller gets its answer.
    auto *owner = new QWidget;
    owner->show();
    QPointer<QFileDialog> seen;
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        seen = dialog;
        delete owner;
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    QCOMPARE(FileDialogs::getOpenFileName(owner, QStringLiteral("Open"), QStringLiteral("documents"), QString(),
                                          QString(), QString()),
             QString());
    QVERIFY(!seen);
}

// Qt 6.4's pixmap cache keeps the name of every pixmap it scaled for an icon, also after clear();
// the file list's header asked for a new spacer picture at each repaint, and 200 repaints of
// one dialog left about 100 KiB. Its columns are still there, under their names.
void tst_FileDialogs::repaintsLeaveNothing()
{
    if (heapInUseBytes() < 0)
        QSKIP("the C library does not count its heap");
    // A grab's image conversions run on Qt's global thread pool, and a pool thread started
    // between the two counts brings its own heap of about 20 KiB: every pool thread is up, and
    // stays up, before the count.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int expiry = pool->expiryTimeout();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    QSemaphore running;
    QSemaphore released;
    for (int i = 0; i < threads; ++i) {
        pool->start([&running, &released] {
            running.release();
            released.acquire();
        });
    }
    const bool poolUp = running.tryAcquire(threads, 10000);
    released.release(threads);
    if (!poolUp)
        pool->waitForDone(); // the tasks hold the semaphores on this stack
    QVERIFY2(poolUp, "the global thread pool did not start all its threads");
    qint64 grown = 0;
    QString firstColumn;
    bool listed = false;
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        dialog->setViewMode(QFileDialog::Detail);
        // The dialog's model lists the directory in a thread of its own: the listing and each
        // entry's details arriving between the two counts are no leak, so the count starts once
        // the four folders are in with their details.
        const auto *model = dialog->findChild<QFileSystemModel *>();
        listed = model && QTest::qWaitFor([&] {
            const QModelIndex root = model->index(m_dir->path());
            if (model->rowCount(root) != 4)
                return false;
            for (int row = 0; row < 4; ++row) {
                if (model->index(row, 2, root).data().toString().isEmpty())
                    return false;
            }
            return true;
        });
        auto repaint = [dialog](int count) {
            for (int i = 0; i < count; ++i) {
                dialog->grab();
                QCoreApplication::processEvents();
            }
            QPixmapCache::clear();
        };
        repaint(20);
        const qint64 before = heapInUseBytes();
        repaint(200);
        grown = heapInUseBytes() - before;
        if (auto *tree = dialog->findChild<QTreeView *>())
            firstColumn = tree->model()->headerData(0, Qt::Horizontal).toString();
        dialog->reject();
    });
    FileDialogs::getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("documents"), QString(),
                                 m_dir->path(), QString());
    pool->setExpiryTimeout(expiry);
    QVERIFY2(listed, "the dialog's listing of the four folders did not come");
    QVERIFY2(grown < 24 * 1024,
             qPrintable(QStringLiteral("%1 KiB more in use after 200 repaints").arg(grown / 1024)));
    QCOMPARE(firstColumn, QStringLiteral("Name"));
}

TESK_TEST_MAIN(tst_FileDialogs)
#include "tst_filedialogs.moc"
