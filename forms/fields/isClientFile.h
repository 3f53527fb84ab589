#pragma once

#include <QString>

// Files the server names (pictures, PDF documents, pages) are read only from the client's own
// per-user directories: the temporary directory and the home directory. True when `path`
// exists and lies inside one of them, symbolic links and ".." resolved; an existing file
// elsewhere is refused with a diagnostic line.
bool isClientFile(const QString &path);
