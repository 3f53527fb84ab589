#pragma once

#include <QString>

// Repairs the legacy forms in which text files of programs without a UTF-8 locale arrive, read
// byte for byte as Latin-1: code page 850 letters, UTF-8 letters taken for Latin-1 or
// Windows-1252, and characters Latin-1 cannot hold.
class Umlauts
{
public:
    Umlauts() = delete;

    // All three repairs, in order: code page 850 letters, UTF-8 letters read as single bytes,
    // then the characters Latin-1 lacks (euro sign, low and left double quotes, tab).
    static QString replaceUmlauts(QString text);

    // Only the last repair. Text the user typed needs no code page repair: a typed á must stay
    // an á on the way back, where the full repair would turn it into ß.
    static QString replaceUnencodable(QString text);
};
