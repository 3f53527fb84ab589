#pragma once

#include <QByteArray>
#include <QString>

// Points HOME, TMPDIR and the XDG directories at a fresh temporary directory for the
// lifetime of the object, so that a test never touches the real home directory.
// Constructed before the application object, since Qt reads some of them only once.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString home() const { return m_home; }
    QString tmp() const { return m_tmp; }

private:
    QString m_root;
    QString m_home;
    QString m_tmp;
};

// Sets the organisation and application names the client uses, so that settings stores
// and data directories land where the program would put them.
void setClientApplicationNames();
