#include "Umlauts.h"

#include <QChar>

namespace {

struct Single
{
    char16_t in;
    char16_t out;
};

// Code page 850 bytes read as Latin-1. Two entries are the suite's own: U+00E1 always means ß,
// and U+00F5 means ä.
constexpr Single codePage850[] = {
    {0x0081, 0x00FC}, {0x0082, 0x00E9}, {0x0083, 0x00E2}, {0x0084, 0x00E4}, {0x0085, 0x00E0},
    {0x0086, 0x00E5}, {0x0087, 0x00E7}, {0x0088, 0x00EA}, {0x0089, 0x00EB}, {0x008A, 0x00E8},
    {0x008B, 0x00EF}, {0x008C, 0x00EE}, {0x008D, 0x00EC}, {0x008E, 0x00C4}, {0x0091, 0x00E6},
    {0x0092, 0x00C6}, {0x0093, 0x00F4}, {0x0094, 0x00F6}, {0x0095, 0x00F2}, {0x0096, 0x00FB},
    {0x0099, 0x00D6}, {0x009A, 0x00DC}, {0x00E1, 0x00DF}, {0x00F5, 0x00E4},
};

struct Pair
{
    char16_t first;
    char16_t second;
    char16_t out;
};

// UTF-8 letters whose two bytes were read as Latin-1 or Windows-1252.
constexpr Pair utf8AsSingleBytes[] = {
    {0x00C3, 0x00A4, 0x00E4}, {0x00C3, 0x2013, 0x00D6}, {0x00C3, 0x00B6, 0x00F6},
    {0x00C3, 0x0153, 0x00DC}, {0x00C3, 0x00BC, 0x00FC}, {0x00C3, 0x0178, 0x00DF},
};

} // namespace

QString Umlauts::replaceUmlauts(QString text)
{
    // Each entry is its own pass over the text, in table order; a replacement never produces
    // a character an earlier entry looks for, so one walk per character gives the same result.
    for (QChar &c : text) {
        for (const Single &entry : codePage850) {
            if (c.unicode() == entry.in) {
                c = QChar(entry.out);
                break;
            }
        }
    }
    for (const Pair &entry : utf8AsSingleBytes) {
        const QChar pair[2] = {QChar(entry.first), QChar(entry.second)};
        text.replace(QString(pair, 2), QString(QChar(entry.out)));
    }
    return replaceUnencodable(std::move(text));
}

QString Umlauts::replaceUnencodable(QString text)
{
    text.replace(QChar(0x20AC), QLatin1String("EUR"));
    text.replace(QChar(0x201E), QLatin1Char('"'));
    text.replace(QChar(0x201C), QLatin1Char('"'));
    text.replace(QLatin1Char('\t'), QLatin1String("   "));
    return text;
}
