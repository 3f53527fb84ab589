#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The build installed into a throw-away root, as `cmake --install <build> --prefix ROOT` lays it
// out, and what a download server offers for such an installation (cmake/install/Package.cmake).
// Each fixture has a temporary folder of its own, so test programs install side by side.
//
//     InstallationFixture installation(QStringLiteral("installed root"));
//     QVERIFY2(installation.install(), qPrintable(installation.output()));
//     ... installation.bin("tesk5") ...
class InstallationFixture
{
public:
    // `rootName`: the root's folder inside the fixture's temporary folder.
    explicit InstallationFixture(const QString &rootName = QStringLiteral("root"));

    bool isValid() const { return m_dir->isValid(); }
    QString root() const { return m_root; }
    QString bin(const QString &name = QString()) const;
    // A path inside the fixture's temporary folder, beside the root.
    QString scratch(const QString &name) const { return m_dir->filePath(name); }

    bool install();
    // Writes versions.xml and manifest.sha256 of the installation again, with this version.
    bool writeRecords(const QString &version, const QString &qtVersion);
    // The update package, the full bundle and their manifests of this installation into `outdir`.
    bool package(const QString &outdir);

    // The output of the last step that failed (or of the last one).
    QString output() const { return m_output; }

    // Runs a program to its end; false when it did not start or end in time. `output` takes its
    // standard output, and its standard error too unless `errors` takes that.
    static bool run(const QString &program, const QStringList &arguments, QString *output, int *exitCode,
                    QString *errors = nullptr, int timeoutMs = 120000);
    // The build's version with its last part raised by one: a newer build to the update roads.
    static QString nextVersion();

    // The processes running this program file; a file replaced while it runs shows as deleted.
    static QList<qint64> processesOf(const QString &program);
    // A variable of that process's environment as it was started; "<unset>" without it.
    static QString environmentValue(qint64 pid, const QByteArray &name);

private:
    bool cmake(const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_output;
};
