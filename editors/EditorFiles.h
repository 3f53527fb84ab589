#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;
class QWidget;

// The files the editors work on: the server names them inside the transfer directory, and
// they are written back in the session's encoding.
namespace EditorFiles {

// The path a server file name stands for: an existing regular file inside the transfer
// directory, or a file not there yet directly in a folder of it. Empty for a name that means
// nothing there (empty, ".", "..", "/", a folder) or leads out of it (through ".." or a
// symlink); `why` then says so.
QString transferPath(const QString &name, QString *why = nullptr);

// HTML text for a Latin-1 file: the character set it declares becomes ISO-8859-1 (added to the
// head when it declares none) and characters Latin-1 lacks become character references, so
// nothing of the text is lost.
QByteArray latin1Html(const QString &html);

// The text in the file's encoding: Latin-1 or UTF-8.
QByteArray encode(const QString &text, bool latin1);
QString decode(const QByteArray &bytes, bool latin1);

// Tells the user, without blocking, that a file could not be written and the work is kept.
void showWriteFailure(QWidget *parent, const QString &path, const QString &error);

// The question an editor asks when a modified text is closed, not modal, so the user can go
// on editing: the accepting button (F12), "Discard" (Escape) and "Cancel" (only closes the
// question). The handlers run in the context of `owner`.
struct SaveQuestion
{
    QString title;
    QString text;
    QString image;
    QString acceptText;
    QString acceptOption;
    int cancelId = 2;
};
void askToSave(QWidget *parent, QObject *owner, const SaveQuestion &question, const std::function<void()> &accept,
               const std::function<void()> &discard);

} // namespace EditorFiles
