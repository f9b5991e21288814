// Little-endian field writing and checked reading, and whole-file reads.
#include "raster/ubinstream.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {
template <typename T>
void PutLE(std::vector<uint8_t>& Data, T V) {
  const size_t At = Data.size();
  Data.resize(At + sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Data.data() + At, &V, sizeof(T));
  } else {
    for (size_t I = 0; I < sizeof(T); ++I) Data[At + I] = static_cast<uint8_t>(V >> (8 * I));
  }
}

template <typename T>
T GetLE(const uint8_t* P) {
  T V;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&V, P, sizeof(T));
  } else {
    V = 0;
    for (size_t I = 0; I < sizeof(T); ++I) V |= static_cast<T>(P[I]) << (8 * I);
  }
  return V;
}
}  // namespace

void TBinaryWriter::U16(uint16_t V) { PutLE(FData, V); }
void TBinaryWriter::U32(uint32_t V) { PutLE(FData, V); }
void TBinaryWriter::U64(uint64_t V) { PutLE(FData, V); }
void TBinaryWriter::F32(float V) { PutLE(FData, std::bit_cast<uint32_t>(V)); }
void TBinaryWriter::F64(double V) { PutLE(FData, std::bit_cast<uint64_t>(V)); }

void TBinaryWriter::Bytes(const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  FData.insert(FData.end(), P, P + Count);
}

void TBinaryWriter::ShortString(std::string_view S, size_t Capacity) {
  const size_t Len = S.size() < Capacity ? S.size() : Capacity;
  U8(static_cast<uint8_t>(Len > 255 ? 255 : Len));
  Bytes(S.data(), Len);
  Zeros(Capacity - Len);
}

void TBinaryWriter::PatchU32(size_t Offset, uint32_t V) {
  CheckRange(static_cast<long long>(Offset), 0, static_cast<long long>(FData.size()) - 4, "stream patch");
  for (int I = 0; I < 4; ++I) FData[Offset + I] = static_cast<uint8_t>(V >> (8 * I));
}

void TBinaryWriter::PatchU16(size_t Offset, uint16_t V) {
  CheckRange(static_cast<long long>(Offset), 0, static_cast<long long>(FData.size()) - 2, "stream patch");
  FData[Offset] = static_cast<uint8_t>(V);
  FData[Offset + 1] = static_cast<uint8_t>(V >> 8);
}

void TBinaryWriter::SaveToFile(const std::string& Path) const { SafeSaveFile(Path, FData.data(), FData.size()); }

TBinaryReader::TBinaryReader(const uint8_t* Data, size_t Size, std::string Name)
    : FData(Data), FSize(Size), FName(std::move(Name)) {}

void TBinaryReader::Fail(const std::string& Why) const {
  throw EInOutError(FName + ": " + Why + " (at byte " + std::to_string(FPos) + ")");
}

void TBinaryReader::Need(size_t Count) const {
  if (Count > FSize - FPos) Fail("unexpected end of file");
}

uint8_t TBinaryReader::U8() {
  Need(1);
  return FData[FPos++];
}

uint16_t TBinaryReader::U16() {
  Need(2);
  const uint16_t V = GetLE<uint16_t>(FData + FPos);
  FPos += 2;
  return V;
}

uint32_t TBinaryReader::U32() {
  Need(4);
  const uint32_t V = GetLE<uint32_t>(FData + FPos);
  FPos += 4;
  return V;
}

uint64_t TBinaryReader::U64() {
  Need(8);
  const uint64_t V = GetLE<uint64_t>(FData + FPos);
  FPos += 8;
  return V;
}

float TBinaryReader::F32() { return std::bit_cast<float>(U32()); }
double TBinaryReader::F64() { return std::bit_cast<double>(U64()); }

void TBinaryReader::Bytes(void* Out, size_t Count) {
  Need(Count);
  if (Count) std::memcpy(Out, FData + FPos, Count);
  FPos += Count;
}

std::string TBinaryReader::Chars(size_t Count) {
  Need(Count);
  std::string S(reinterpret_cast<const char*>(FData + FPos), Count);
  FPos += Count;
  return S;
}

std::string TBinaryReader::ShortString(size_t Capacity) {
  Need(1 + Capacity);
  size_t Len = U8();
  if (Len > Capacity) Len = Capacity;
  std::string S(reinterpret_cast<const char*>(FData + FPos), Len);
  FPos += Capacity;
  return S;
}

void TBinaryReader::Skip(size_t Count) {
  Need(Count);
  FPos += Count;
}

void TBinaryReader::Seek(size_t Pos) {
  if (Pos > FSize) Fail("seek past the end");
  FPos = Pos;
}

std::vector<uint8_t> ReadWholeFile(const std::string& Path) {
  FILE* F = std::fopen(Path.c_str(), "rb");
  if (!F) throw EInOutError("Cannot open file \"" + Path + "\"");
  std::vector<uint8_t> Data;
  bool Failed = false;
  if (std::fseek(F, 0, SEEK_END) == 0) {
    const long Len = std::ftell(F);
    std::fseek(F, 0, SEEK_SET);
    if (Len > 0) {
      Data.resize(static_cast<size_t>(Len));
      Failed = std::fread(Data.data(), 1, Data.size(), F) != Data.size();
    }
  } else {
    uint8_t Buf[1 << 16];
    size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, F)) > 0) Data.insert(Data.end(), Buf, Buf + N);
  }
  Failed = Failed || std::ferror(F) != 0;
  std::fclose(F);
  if (Failed) throw EInOutError("Cannot read file \"" + Path + "\"");
  return Data;
}
