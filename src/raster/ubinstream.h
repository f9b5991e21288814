// One checked little-endian binary stream for every binary format of the
// program (maps, marks, texture blocks, object store, animator, BMP, 3DS).
// Fields are written and read one by one with explicit sizes; a read past the
// end raises EInOutError naming the stream, so a short file can never leave a
// reader out of step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBinaryWriter {
public:
  void U8(uint8_t V) { FData.push_back(V); }
  void I8(int8_t V) { U8(static_cast<uint8_t>(V)); }
  void Bool(bool V) { U8(V ? 1 : 0); }
  void U16(uint16_t V);
  void I16(int16_t V) { U16(static_cast<uint16_t>(V)); }
  void U32(uint32_t V);
  void I32(int32_t V) { U32(static_cast<uint32_t>(V)); }
  void U64(uint64_t V);
  void I64(int64_t V) { U64(static_cast<uint64_t>(V)); }
  void F32(float V);
  void F64(double V);
  void Bytes(const void* Data, size_t Count);
  void Zeros(size_t Count) { FData.insert(FData.end(), Count, 0); }
  // Raw characters without a length byte (block magics, padded signatures).
  void Chars(std::string_view S) { Bytes(S.data(), S.size()); }
  // A short string: a length byte, then Capacity characters (the text, then
  // zero bytes). A longer text is cut to Capacity.
  void ShortString(std::string_view S, size_t Capacity);

  // Overwrites 4 bytes at Offset (length fields patched after the fact).
  void PatchU32(size_t Offset, uint32_t V);
  void PatchU16(size_t Offset, uint16_t V);

  size_t Size() const { return FData.size(); }
  const std::vector<uint8_t>& Data() const { return FData; }
  std::vector<uint8_t>& Data() { return FData; }
  void Reserve(size_t N) { FData.reserve(N); }

  // Writes the whole stream to Path through the safe-save helper.
  void SaveToFile(const std::string& Path) const;

private:
  std::vector<uint8_t> FData;
};

class TBinaryReader {
public:
  // Reads over memory that the caller keeps alive. Name is used in messages.
  TBinaryReader(const uint8_t* Data, size_t Size, std::string Name = "stream");
  explicit TBinaryReader(const std::vector<uint8_t>& Data, std::string Name = "stream")
      : TBinaryReader(Data.data(), Data.size(), std::move(Name)) {}

  uint8_t U8();
  int8_t I8() { return static_cast<int8_t>(U8()); }
  bool Bool() { return U8() != 0; }
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  int64_t I64() { return static_cast<int64_t>(U64()); }
  float F32();
  double F64();
  void Bytes(void* Out, size_t Count);
  std::string Chars(size_t Count);
  // A short string of the given capacity; the length byte is clamped to it.
  std::string ShortString(size_t Capacity);
  void Skip(size_t Count);

  // Raises EInOutError unless Count more bytes can be read.
  void Need(size_t Count) const;
  // Raises EInOutError with Why (and the stream's name and offset).
  [[noreturn]] void Fail(const std::string& Why) const;

  size_t Pos() const { return FPos; }
  size_t Size() const { return FSize; }
  size_t Remaining() const { return FSize - FPos; }
  bool AtEnd() const { return FPos == FSize; }
  void Seek(size_t Pos);
  const std::string& Name() const { return FName; }
  const uint8_t* Cursor() const { return FData + FPos; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  std::string FName;
};

// Reads a whole file; raises EInOutError when it cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(const std::string& Path);
