// One checked little-endian binary stream for every binary format of the
// program (maps, marks, texture blocks, object store, animator, BMP, 3DS).
// Fields are written and read one by one with explicit sizes; a read past the
// end raises EInOutError naming the stream, so a short file can never leave a
// reader out of step. A stream works over memory or, through a small buffer
// that is reused, straight over a file: a big map never needs a whole-file copy.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where a writer sends its bytes once its buffer is full.
class TByteSink {
public:
  virtual ~TByteSink() = default;
  // Writes all Count bytes or raises EInOutError.
  virtual void Write(const void* Data, size_t Count) = 0;
};

// Where a reader takes its bytes from: a length known up front and reads at
// any offset below it.
class TByteSource {
public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to Count bytes at Offset into Out. Returns the number read, 0 at
  // the end of the data, or -errno on a read error.
  virtual ssize_t ReadAt(uint64_t Offset, void* Out, size_t Count) = 0;
};

// An open regular file as a byte source, its length taken from the open file.
// Opening refuses with EInOutError a name that does not exist or is not a
// regular file (a folder, FIFO, device or socket), before anything is sized.
class TFileSource : public TByteSource {
public:
  explicit TFileSource(const std::string& Path);
  ~TFileSource() override;
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;
  uint64_t Size() const override { return FSize; }
  ssize_t ReadAt(uint64_t Offset, void* Out, size_t Count) override;
  const std::string& Path() const { return FPath; }
  // Raises EInOutError naming the file and its size when it holds more than
  // MaxBytes: the bound of its kind, checked before anything is sized from it.
  // Bound says what the bound is, after "more than the <MaxBytes> ...".
  void CheckSize(uint64_t MaxBytes, const std::string& Bound = "a file of its kind may hold") const;
  // Reads exactly Count bytes at Offset or raises EInOutError naming the file.
  void ReadExact(uint64_t Offset, void* Out, size_t Count);

private:
  std::string FPath;
  int FFd = -1;
  uint64_t FSize = 0;
};

// The buffer of file streams: big enough that a record never straddles more
// than one refill, small beside any map worth streaming.
constexpr size_t StreamBufferBytes = size_t(4) << 20;

class TBinaryWriter {
public:
  // Collects the whole stream in memory (Data()).
  TBinaryWriter() = default;
  // Sends the stream to Sink through a buffer of BufferBytes; call Flush at
  // the end. Data() then holds only what has not been sent yet.
  explicit TBinaryWriter(TByteSink& Sink, size_t BufferBytes = StreamBufferBytes);
  ~TBinaryWriter();
  TBinaryWriter(const TBinaryWriter&) = default;
  TBinaryWriter& operator=(const TBinaryWriter&) = default;

  void U8(uint8_t V) {
    FData.push_back(V);
    Spill();
  }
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
  void Zeros(size_t Count);
  // Raw characters without a length byte (block magics, padded signatures).
  void Chars(std::string_view S) { Bytes(S.data(), S.size()); }
  // A short string: a length byte, then Capacity characters (the text, then
  // zero bytes). A longer text is cut to Capacity.
  void ShortString(std::string_view S, size_t Capacity);

  // Overwrites 4 bytes at Offset (length fields patched after the fact);
  // in a streaming writer only bytes not sent yet can be patched.
  void PatchU32(size_t Offset, uint32_t V);
  void PatchU16(size_t Offset, uint16_t V);

  // Bytes written so far, sent or not.
  size_t Size() const { return FSent + FData.size(); }
  const std::vector<uint8_t>& Data() const { return FData; }
  std::vector<uint8_t>& Data() { return FData; }
  void Reserve(size_t N) {
    if (!FSink) FData.reserve(N);
  }
  // Sends what is buffered to the sink (nothing to do in memory).
  void Flush();

  // Writes the whole stream to Path through the safe-save helper.
  void SaveToFile(const std::string& Path) const;

private:
  void Spill() {
    if (FSink && FData.size() >= FLimit) Flush();
  }
  void Patch(size_t Offset, uint32_t V, size_t Count);

  std::vector<uint8_t> FData;
  TByteSink* FSink = nullptr;
  size_t FLimit = 0;
  size_t FSent = 0;
};

class TBinaryReader {
public:
  // Reads over memory that the caller keeps alive. Name is used in messages.
  TBinaryReader(const uint8_t* Data, size_t Size, std::string Name = "stream");
  explicit TBinaryReader(const std::vector<uint8_t>& Data, std::string Name = "stream")
      : TBinaryReader(Data.data(), Data.size(), std::move(Name)) {}
  // Reads from Source through a buffer of at most BufferBytes. A source that
  // ends early or fails raises EInOutError like a short stream.
  TBinaryReader(TByteSource& Source, std::string Name, size_t BufferBytes = StreamBufferBytes);
  ~TBinaryReader();
  // A copy reads on from the same place; a copy of a file reader refills its own buffer.
  TBinaryReader(const TBinaryReader& Other);
  TBinaryReader& operator=(const TBinaryReader& Other);
  TBinaryReader(TBinaryReader&&) noexcept = default;
  TBinaryReader& operator=(TBinaryReader&&) noexcept = default;

  uint8_t U8() { return *Take(1); }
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

  // The next Count bytes, valid until the next read; Count must not pass
  // MaxTake(). Raises EInOutError unless Count more bytes can be read.
  const uint8_t* Take(size_t Count) {
    Need(Count);
    if (FPos < FWinStart || FPos > FWinEnd || Count > FWinEnd - FPos) Fill(Count);
    const uint8_t* P = FData + (FPos - FWinStart);
    FPos += Count;
    return P;
  }
  // The most that one Take may ask for.
  size_t MaxTake() const { return FSource ? FBufferBytes : FSize; }

  // Raises EInOutError unless Count more bytes can be read.
  void Need(size_t Count) const {
    if (Count > FSize - FPos) Fail("unexpected end of file");
  }
  // Raises EInOutError with Why (and the stream's name and offset).
  [[noreturn]] void Fail(const std::string& Why) const;

  size_t Pos() const { return FPos; }
  size_t Size() const { return FSize; }
  size_t Remaining() const { return FSize - FPos; }
  bool AtEnd() const { return FPos == FSize; }
  void Seek(size_t Pos);
  const std::string& Name() const { return FName; }
  // The current byte of a reader over memory (a file reader has no such pointer).
  const uint8_t* Cursor() const;

private:
  void Fill(size_t Count);
  void ReadExact(size_t Offset, uint8_t* Out, size_t Count);

  const uint8_t* FData;  // the bytes of the window, stream offsets FWinStart..FWinEnd
  size_t FWinStart = 0;
  size_t FWinEnd = 0;
  size_t FSize;
  size_t FPos = 0;
  std::string FName;
  TByteSource* FSource = nullptr;
  size_t FBufferBytes = 0;
  std::vector<uint8_t> FBuffer;
};

// Bounds of whole-file reads. No file is read whole without one: each reader
// passes the bound of its kind, and a larger file is refused by its size
// before anything is allocated for it.
// List and settings files (texture lists, the billboard list, "<map>.ini").
constexpr uint64_t MaxTextFileBytes = uint64_t(1) << 20;
// What a caller that names no bound of its own may read.
constexpr uint64_t MaxWholeFileBytes = uint64_t(256) << 20;

// Reads a whole regular file of at most MaxBytes; raises EInOutError when it
// cannot be opened or read, is not a regular file, or is larger.
std::vector<uint8_t> ReadWholeFile(const std::string& Path, uint64_t MaxBytes = MaxWholeFileBytes);
// The same for a text file, as its bytes.
std::string ReadTextFile(const std::string& Path, uint64_t MaxBytes = MaxTextFileBytes);
