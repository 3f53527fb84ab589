#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>

// Random but well-formed sequences of the commands a 4GL runtime sends: windows, forms with
// random widgets, sizes and nesting (dashboard views among the arrays, now and then nested far
// beyond a screen), INPUT, arrays, menus, message boxes, file dialogs, front calls of the
// desktop (editors, browsers, help, field help, toasts, dashboards, charts, reports), answers
// to the client's background, AI and autocomplete requests, keys a user types (autocomplete
// fields, the window navigator), window closes and program ends. One seed gives one sequence,
// always the same.
class GuiFuzzer
{
public:
    // One step of a sequence: an envelope to send, the connection to drop, or keys to type
    // (xdotool's arguments, "key ctrl+w" or "type ab", or "focus" for a click that brings the
    // newest window of a program to the front; typed only on an X server).
    struct Step
    {
        QByteArray envelope;
        bool disconnect = false;
        QByteArray keys;
    };

    GuiFuzzer(quint64 seed, int programId);

    // The steps of one program's life, from its start to its end (stop, drop, or left open).
    QList<Step> sequence(int length);

private:
    int pick(int bound);
    bool chance(int percent);
    int extremeNumber();
    QByteArray number(int low, int high);
    QByteArray name(const char *prefix);
    QByteArray widget();
    QByteArray form(const QByteArray &formName);
    QByteArray deepForm(const QByteArray &formName);
    QByteArray frontCall(const QByteArray &name, const QList<QByteArray> &values, int expect = 1);
    QByteArray deepTemplate();
    QByteArray subsystemCall();
    QByteArray oddText();
    QByteArray json();
    QByteArray backgroundResponse();
    QByteArray chartWindow();
    QByteArray typedKeys();
    QByteArray suggestionInput();
    QByteArray command();
    QByteArray envelope(const QByteArray &commands);

    QRandomGenerator m_random;
    int m_programId;
    int m_envelopeId = 1;
    QList<QByteArray> m_windows;
    QList<QByteArray> m_fields;
};
