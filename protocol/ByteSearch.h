#pragma once

#include <QByteArrayView>

#include <string_view>

// Whether a frame's bytes hold a short needle. Qt's search for a needle this short costs about
// eight instructions a byte; the standard one, which jumps between the needle's first bytes with
// memchr, under two, and the session looks for several such needles in every frame.
namespace ByteSearch {

inline bool contains(QByteArrayView haystack, std::string_view needle)
{
    return std::string_view(haystack.data(), size_t(haystack.size())).find(needle) != std::string_view::npos;
}

} // namespace ByteSearch
