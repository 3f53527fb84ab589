#pragma once

#include <QString>
#include <QtGlobal>

// A shared module of the client, loaded at the first use of what it holds, so that the Qt
// libraries behind it stay out of a client that never needs them. Installed next to the
// program; programs inside the build tree also find it where the build puts it.
class LateModule
{
public:
    // `what` names the module's features in the line that says they are missing; `prepare`
    // runs once, right before the module file is loaded.
    LateModule(const QString &fileName, const char *entry, const char *what, void (*prepare)() = nullptr);

    // The module's function `entry`, for the caller to cast to its own type, loaded on the first
    // call; null (and one diagnostic line, once) when the module cannot be loaded. Never
    // unloaded: its objects live until the process ends.
    QFunctionPointer entry();
    bool isLoaded() const { return m_entry; }
    // What the entry point returns, the module's table of functions; null when it cannot be loaded.
    template <typename Table>
    const Table *table()
    {
        const auto function = reinterpret_cast<const Table *(*)()>(entry());
        return function ? function() : nullptr;
    }

private:
    QFunctionPointer resolve(QString *error) const;

    QString m_fileName;
    const char *m_entryName;
    const char *m_what;
    void (*m_prepare)();
    bool m_tried = false;
    QFunctionPointer m_entry = nullptr;
};
