#pragma once

#include <QString>

// The 4GL numbering of keys, carried as decimal text in the protocol.
namespace Fgl {

enum KeyCode {
    KEY_RETURN = 13,
    KEY_ESCAPE = 27,
    KEY_UP = 2000,
    KEY_DOWN = 2001,
    KEY_LEFT = 2002,
    KEY_RIGHT = 2003,
    KEY_PREVPAGE = 2006,
    KEY_HELP = 2008,
    KEY_ACCEPT = 2016,
    KEY_F1 = 3000 // F<n> is 2999 + n
};

// Key name ("F12", "up", "Escape") to the key code as decimal text; a name that names
// no key comes back unchanged.
QString stringToKey(QString name);

// Key code as decimal text to the key name ("3011" gives "f12", "65" gives "A"); a code
// without a name comes back unchanged.
QString keyToString(QString code);

} // namespace Fgl
