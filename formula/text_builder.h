#pragma once
// The engine's growable character buffer. It grows geometrically (by
// IncreaseFactor times what is needed, never less than needed), never holds
// fewer than 1024 characters once allocated, and keeps DecreaseFactor of its
// buffer on Clear so a builder reused for similar texts does not reallocate.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class ETextBuilderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TCharDynArray = std::vector<char>;

class TTextBuilder {
public:
    TTextBuilder() : TTextBuilder(1024) {}
    explicit TTextBuilder(int32_t ACapacity);
    explicit TTextBuilder(std::string_view AText);
    virtual ~TTextBuilder() = default;

    void Append(const char* Data, int32_t Count);
    void Append(std::string_view Text);
    void Append(std::string_view Text, std::string_view Delimiter);
    bool Insert(const char* Data, int32_t Count, int32_t Index);
    bool Insert(std::string_view Text, int32_t Index);
    bool Delete(int32_t Index, int32_t Count);
    void Clear();
    void IncreaseCapacity(int32_t Count);

    const char* Data() const { return FCharArray.empty() ? nullptr : FCharArray.data(); }
    std::string Text();
    int32_t Capacity() const { return static_cast<int32_t>(FCharArray.size()); }
    void SetCapacity(int32_t Value);
    int32_t Size();
    long double IncreaseFactor() const { return FIncreaseFactor; }
    void SetIncreaseFactor(long double V) { FIncreaseFactor = V; }
    long double DecreaseFactor() const { return FDecreaseFactor; }
    void SetDecreaseFactor(long double V) { FDecreaseFactor = V; }

protected:
    [[noreturn]] virtual void Error(const std::string& Msg);
    virtual void UpdateSize();
    virtual void MoveEnd(int32_t Delta);
    virtual void Reallocate(int32_t NewLength);

private:
    long double FIncreaseFactor = 2.0L;
    long double FDecreaseFactor = 0.75L;
    int32_t FIndex = -1;
    TCharDynArray FCharArray;
};

}  // namespace quor
