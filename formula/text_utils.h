#pragma once
// The engine's text functions with their exact case and delimiter rules,
// GUID texts for generated names, and the lock wrappers. Texts are UTF-8;
// positions are 1-based character positions, part indexes 0-based. Case is
// folded for ASCII letters only (the engine's names and keys are ASCII).
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

using TStringDynArray = std::vector<std::string>;

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
};

bool IsDigits(std::string_view S);
// -1, 0 or 1, ignoring ASCII case.
int CompareTextBuffers(const char* A, int LenA, const char* B, int LenB);
// N < 1 means the length of the shorter text (each measured to its first NUL).
bool SameTextN(std::string_view A, std::string_view B, int N);
bool TextEquals(std::string_view A, std::string_view B);
bool TextContains(std::string_view Text, std::string_view Sub);
bool CutText(std::string& S, int N, bool FromEnd, bool Trim);
bool RemovePrefix(std::string& S, std::string_view Prefix, bool Trim);
int TextPos(std::string_view S, std::string_view Sub, bool IgnoreCase, int Start = 1);
std::string ExtractPart(std::string_view S, std::string_view Delim, int Index, bool IgnoreCase = true);
std::string TextPart(std::string_view S, std::string_view Delim, int Index, bool IgnoreCase = true);
int CountOccurrences(std::string_view S, std::string_view Sub, bool IgnoreCase = true);
bool SplitText(std::string_view S, std::string_view Delim, TStringDynArray& Parts, int MaxCount = 0,
               bool IgnoreCase = true);

// A new random GUID from the operating system's entropy (never from the
// model's generator). "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GUIDText(TGUID* Guid = nullptr);
// The same 32 hexadecimal digits without braces and hyphens.
std::string NewGUIDHex();

inline void EnterLock(std::recursive_mutex& Lock) { Lock.lock(); }
inline void LeaveLock(std::recursive_mutex& Lock) { Lock.unlock(); }

}  // namespace quor
