// Names as the almanac compares them: case, blanks, punctuation and the
// diacritics of Latin letters do not count, so that "Alnaʼir", "alnair"
// and "Al Nair" are one name, as are "Barnard's Star" and "barnards star".
#include "named_stars.h"

#include <cstring>
#include <string>

#include "almanac_context.h"

namespace velkar::almanac {

namespace {

// The ASCII letters of U+00C0 ... U+017F (Latin-1 Supplement and Latin
// Extended-A) without their marks; "" for the signs x and ÷.
const char *const LATIN_FOLDS[192] = {
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // U+00C0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",  // U+00D0
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // U+00E0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // U+00F0
    "a", "a", "a",  "a",  "a", "a", "c",  "c", "c", "c", "c", "c", "c", "c", "d",  "d",   // U+0100
    "d", "d", "e",  "e",  "e", "e", "e",  "e", "e", "e", "e", "e", "g", "g", "g",  "g",   // U+0110
    "g", "g", "g",  "g",  "h", "h", "h",  "h", "i", "i", "i", "i", "i", "i", "i",  "i",   // U+0120
    "i", "i", "ij", "ij", "j", "j", "k",  "k", "k", "l", "l", "l", "l", "l", "l",  "l",   // U+0130
    "l", "l", "l",  "n",  "n", "n", "n",  "n", "n", "n", "n", "n", "o", "o", "o",  "o",   // U+0140
    "o", "o", "oe", "oe", "r", "r", "r",  "r", "r", "r", "s", "s", "s", "s", "s",  "s",   // U+0150
    "s", "s", "t",  "t",  "t", "t", "t",  "t", "u", "u", "u", "u", "u", "u", "u",  "u",   // U+0160
    "u", "u", "u",  "u",  "w", "w", "y",  "y", "y", "z", "z", "z", "z", "z", "z",  "s",   // U+0170
};

// The code point of the UTF-8 sequence at s[i] (i moved past it), or -1
// for a byte that begins no valid sequence (i moved by one).
long next_code_point(const std::string &s, size_t &i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return -1;
    }
    long cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 0x2) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

}  // namespace

std::string fold_name(const char *name) {
    std::string out;
    if (!name) return out;
    const std::string s(name);
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const long cp = next_code_point(s, i);
        if (cp >= '0' && cp <= '9') {
            out += static_cast<char>(cp);
        } else if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
            out += static_cast<char>(cp | 0x20);
        } else if (cp >= 0xC0 && cp < 0x180) {
            out += LATIN_FOLDS[cp - 0xC0];
        } else if (cp >= 0x80 && !(cp >= 0x2B0 && cp < 0x370) && !(cp >= 0x2000 && cp < 0x2070)) {
            // Other scripts stay as written, so that they match only
            // themselves; modifier letters (the ʼ of Alnaʼir), combining
            // marks and general punctuation (’ “ ”) are dropped with the
            // ASCII punctuation and blanks.
            out.append(s, start, i - start);
        }
    }
    return out;
}

}  // namespace velkar::almanac

extern "C" int velkar_almanac_fold_name(const char *name, char *out, size_t out_size) {
    if (!name || !out || out_size == 0) return VELKAR_ALMANAC_E_ARGUMENT;
    const std::string f = velkar::almanac::fold_name(name);
    if (f.size() >= out_size) {
        out[0] = '\0';
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::memcpy(out, f.c_str(), f.size() + 1);
    return 0;
}
