#pragma once

#include "ProtocolHandler.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QString>
#include <QStringList>

#include <functional>

// One FRONTCALL being served by the session: its parameters by position, the values the
// selected function appends, and the expect count (set to 0 by a function whose answer the
// screen handler sends itself).
struct ProtocolHandler::FrontCall
{
    explicit FrontCall(const QDomElement &frontCallElement);

    QString module;
    QString name;
    int expect = 0;
    QDomElement parameterElement; // first child element of FRONTCALL, whatever its tag
    QStringList values;
    // Set by calls that held the protocol thread: the screen handler may be gone since.
    bool blocked = false;

    // Child nodes of the parameter element in document order; a node that is not an element
    // takes a position with the empty value.
    int count() const;
    QString text(int position) const;
    // Base 10, 0 when missing or not a number.
    int number(int position) const;
    // Missing parameters take the default; a present one is used as it is.
    QString text(int position, const QString &defaultValue) const;
    int number(int position, int defaultValue) const;
    // The text of the n-th child element, skipping nodes that are not elements.
    QString elementText(int n) const;

private:
    QDomNodeList m_nodes;
};

namespace FrontCalls {

// Base 10 with surrounding blanks allowed; 0 when the text is not a 32-bit number.
int toNumber(const QString &text, bool *ok = nullptr);

// Runs `work` on the GUI thread and waits for it; directly when called there. Stops waiting
// (false) as soon as `cancelled` says so, so a vanished connection never holds the protocol
// thread; work not started by then never runs (GuiThreadCall).
bool runAndWait(const std::function<void()> &work, const std::function<bool()> &cancelled);

} // namespace FrontCalls
