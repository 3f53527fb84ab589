#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throw-away installation for the update code: the client's application directory "app"
// inside a private directory whose path holds "tmp", so that directory is the template
// directory (markers, tesk.xml, update.log, update.lock). Tests point the code at it with
// TESK::setApplicationDir(appDir()) or by placing a program copy in appDir().
class UpdateFixture
{
public:
    UpdateFixture();

    bool isValid() const { return m_dir && m_dir->isValid(); }
    QString root() const { return m_dir->path(); }
    QString appDir() const { return root() + QStringLiteral("/app"); }
    QString templateDir() const { return root(); }
    QString templatePath(const QString &name) const { return templateDir() + QLatin1Char('/') + name; }
    QString appPath(const QString &name) const { return appDir() + QLatin1Char('/') + name; }

    // A manifest in the flat form, or the platform-section form with `platformSection`.
    static QByteArray manifest(const QString &version, const QString &checksum,
                               const QMap<QString, QString> &more = {}, bool platformSection = false);
    void writeInstalled(const QByteArray &xml) const; // app/versions.xml
    void writeOffered(const QByteArray &xml) const;   // tesk.xml in the template directory
    // A shell script that records its arguments, its standard input and LD_LIBRARY_PATH into
    // <record>.args, <record>.stdin and <record>.env (.args last), then exits with `status`.
    static bool writeRecordingProgram(const QString &path, const QString &record, int status = 0);

    static bool writeFile(const QString &path, const QByteArray &bytes);
    static QByteArray readFile(const QString &path); // "<missing>" when it cannot be read
    // Files under `dir` whose content holds `needle`, as paths relative to it.
    static QStringList filesContaining(const QString &dir, const QByteArray &needle);
    // A password made for this run: no program file (the updater copied into the fixture, with
    // or without debug information) can hold it, so finding it anywhere means it was written.
    static QByteArray randomPassword();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
