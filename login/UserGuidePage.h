#pragma once

#include <QByteArray>
#include <QString>

// The user guide as one HTML page: the guide's Markdown (GitHub dialect) converted by the
// framework's reader, under a header whose style follows the light or the dark theme.
namespace UserGuidePage {

// The guide among the program's resources.
inline constexpr char resource[] = ":/docs/TESK5-USER-GUIDE.md";
inline constexpr char fileName[] = "tesk5-user-guide.html";

// The page header with the theme's six colours filled in.
QString header(bool dark);
QString page(const QString &markdown, bool dark);

} // namespace UserGuidePage
