/*
 * Compares text case-insensitively by folding ASCII letters byte by byte. Position, prefix and
 * delimiter functions are built on that comparison: TextPos finds 1-based matches, and ExtractPart
 * collects every non-overlapping delimiter match and slices between them. TextPart,
 * CountOccurrences and SplitText build on those two. Random GUIDs come from four
 * std::random_device words with the version and variant bits set, printed as braced or bare
 * upper-case hexadecimal.
 */
#include "formula/text_utils.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace quor {

namespace {

// Only A to Z are lowered. The bytes of multi-byte UTF-8 sequences are at or above 128 and pass
// unchanged.
inline unsigned char fold(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Cuts a view at its first NUL, so SameTextN treats an embedded NUL as the end of the text.
std::string_view toNul(std::string_view s) {
    size_t p = s.find('\0');
    return p == std::string_view::npos ? s : s.substr(0, p);
}

}  // namespace

bool IsDigits(std::string_view S) {
    // An empty text is not digits, and a sign is not accepted.
    return !S.empty() && std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int CompareTextBuffers(const char* A, int LenA, const char* B, int LenB) {
    // Compares the common prefix first; if it matches, the shorter buffer orders first, so "ab" is
    // below "ABC".
    int n = std::min(LenA, LenB);
    for (int i = 0; i < n; ++i) {
        unsigned char x = fold(A[i]), y = fold(B[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (LenA == LenB) return 0;
    return LenA < LenB ? -1 : 1;
}

bool SameTextN(std::string_view A, std::string_view B, int N) {
    A = toNul(A);
    B = toNul(B);
    // Example: "abc" and "ABD" with N 2 compare "ab" with "AB" and match. "ab" and "abc" with N 3
    // compare lengths 2 and 3 and fail.
    if (N < 1) N = static_cast<int>(std::min(A.size(), B.size()));
    // Two empty texts, or an empty text with N below 1, count as the same.
    if (N == 0) return true;
    int la = std::min(N, static_cast<int>(A.size()));
    int lb = std::min(N, static_cast<int>(B.size()));
    return CompareTextBuffers(A.data(), la, B.data(), lb) == 0;
}

bool TextEquals(std::string_view A, std::string_view B) {
    // Full sizes are compared before the NUL cut, so texts of different lengths never match, while
    // equal-length texts that agree up to their first NUL do.
    if (A.size() != B.size()) return false;
    return SameTextN(A, B, 0);
}

bool TextContains(std::string_view Text, std::string_view Sub) {
    // Case-sensitive, and an empty Sub is never contained.
    return !Sub.empty() && Text.find(Sub) != std::string_view::npos;
}

bool CutText(std::string& S, int N, bool FromEnd, bool Trim) {
    if (N < 0 || static_cast<int>(S.size()) < N) return false;
    // Bytes up to 32 are control characters and space. Trimming removes them only on the side that
    // was cut.
    auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    if (FromEnd) {
        S.erase(S.size() - static_cast<size_t>(N));
        if (Trim)
            while (!S.empty() && low(S.back())) S.pop_back();
    } else {
        S.erase(0, static_cast<size_t>(N));
        if (Trim) {
            size_t i = 0;
            while (i < S.size() && low(S[i])) ++i;
            S.erase(0, i);
        }
    }
    return true;
}

bool RemovePrefix(std::string& S, std::string_view Prefix, bool Trim) {
    if (S.size() < Prefix.size()) return false;
    // An empty Prefix always matches, so the call then only trims when Trim is set.
    if (!Prefix.empty() && !SameTextN(std::string_view(S).substr(0, Prefix.size()), Prefix,
                                      static_cast<int>(Prefix.size())))
        return false;
    return CutText(S, static_cast<int>(Prefix.size()), false, Trim);
}

int TextPos(std::string_view S, std::string_view Sub, bool IgnoreCase, int Start) {
    // Start is 1-based. Start 0 or a start past the last character gives 0, the not-found result.
    if (Sub.empty() || Start < 1 || Start > static_cast<int>(S.size())) return 0;
    if (!IgnoreCase) {
        size_t p = S.find(Sub, static_cast<size_t>(Start - 1));
        return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
    }
    const int ls = static_cast<int>(S.size()), lsub = static_cast<int>(Sub.size());
    // Tries every start whose match would end inside S. Example: "xAbx" with "ab" from 1 compares
    // "Ab" at p 2 and returns 2.
    for (int p = Start; p + lsub - 1 <= ls; ++p)
        if (CompareTextBuffers(S.data() + p - 1, lsub, Sub.data(), lsub) == 0) return p;
    return 0;
}

std::string ExtractPart(std::string_view S, std::string_view Delim, int Index, bool IgnoreCase) {
    if (Index < 0 || Delim.empty()) return {};
    std::vector<int> at;  // 1-based positions of the occurrences
    int p = TextPos(S, Delim, IgnoreCase, 1);
    while (p > 0) {
        at.push_back(p);
        // Each search resumes after the previous match, so matches never overlap: "aaa" with "aa"
        // finds position 1 only.
        p = TextPos(S, Delim, IgnoreCase, p + static_cast<int>(Delim.size()));
    }
    // With no match at all every index gives empty; TextPart handles that for index 0.
    if (at.empty() || Index > static_cast<int>(at.size())) return {};
    // Example: "a;b;c" with ";" gives at {2,4}. Index 1 takes 2 to 3, "b"; Index 2 takes 4 to the
    // end, "c"; Index 3 is past both matches and gives empty.
    size_t from = Index == 0 ? 0 : static_cast<size_t>(at[static_cast<size_t>(Index) - 1] - 1) + Delim.size();
    size_t to = Index < static_cast<int>(at.size()) ? static_cast<size_t>(at[static_cast<size_t>(Index)] - 1) : S.size();
    return std::string(S.substr(from, to - from));
}

std::string TextPart(std::string_view S, std::string_view Delim, int Index, bool IgnoreCase) {
    std::string r = ExtractPart(S, Delim, Index, IgnoreCase);
    // An empty part 0 means either no match, where the whole text is returned, or a text that
    // begins with the delimiter, where the empty part stands. This prefix test ignores case
    // whatever IgnoreCase says.
    if (Index == 0 && r.empty()) {
        bool startsWith = S.size() >= Delim.size() && !Delim.empty() &&
                          CompareTextBuffers(S.data(), static_cast<int>(Delim.size()), Delim.data(),
                                             static_cast<int>(Delim.size())) == 0;
        if (!startsWith) return std::string(S);
    }
    return r;
}

int CountOccurrences(std::string_view S, std::string_view Sub, bool IgnoreCase) {
    if (Sub.empty()) return 0;
    int n = 0;
    int p = TextPos(S, Sub, IgnoreCase, 1);
    while (p > 0) {
        ++n;
        p = TextPos(S, Sub, IgnoreCase, p + static_cast<int>(Sub.size()));
    }
    return n;
}

bool SplitText(std::string_view S, std::string_view Delim, TStringDynArray& Parts, int MaxCount, bool IgnoreCase) {
    // Parts is appended to, not cleared, and MaxCount counts the entries already in it.
    if (MaxCount > 0 && static_cast<int>(Parts.size()) >= MaxCount) return false;
    int n = CountOccurrences(S, Delim, IgnoreCase);
    if (n == 0) {
        Parts.emplace_back(S);
        return true;
    }
    // n matches give n + 1 parts. With MaxCount the loop stops once Parts reaches it, and the last
    // part taken ends at the next delimiter rather than holding the rest.
    for (int i = 0; i <= n; ++i) {
        Parts.push_back(ExtractPart(S, Delim, i, IgnoreCase));
        if (MaxCount > 0 && static_cast<int>(Parts.size()) >= MaxCount) break;
    }
    return true;
}

namespace {

bool newGUID(TGUID& g) {
    // std::random_device may throw when no entropy source is available; the callers then return an
    // empty text.
    try {
        std::random_device rd;
        uint32_t w[4];
        for (uint32_t& x : w) x = rd();
        g.D1 = w[0];
        // D2 takes the low half of w[1]; D3 takes 12 bits of its high half under the version
        // nibble.
        g.D2 = static_cast<uint16_t>(w[1]);
        g.D3 = static_cast<uint16_t>((w[1] >> 16 & 0x0FFF) | 0x4000);  // version 4: random
        for (int i = 0; i < 4; ++i) {
            g.D4[i] = static_cast<uint8_t>(w[2] >> (8 * i));
            g.D4[4 + i] = static_cast<uint8_t>(w[3] >> (8 * i));
        }
        g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);  // the standard variant
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string GUIDText(TGUID* Guid) {
    TGUID g;
    if (!newGUID(g)) return {};
    // Guid is written only when a GUID was made.
    if (Guid) *Guid = g;
    // The 38 formatted characters and the terminator fit in 40 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

std::string NewGUIDHex() {
    TGUID g;
    if (!newGUID(g)) return {};
    char buf[40];
    // 32 digits and the terminator.
    std::snprintf(buf, sizeof buf, "%.8X%.4X%.4X%.2X%.2X%.2X%.2X%.2X%.2X%.2X%.2X", g.D1, g.D2, g.D3, g.D4[0], g.D4[1],
                  g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

}  // namespace quor
