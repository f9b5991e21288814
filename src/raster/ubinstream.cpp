// Little-endian field writing and checked reading over memory or a file, the
// regular-file source every file reader opens through, and whole-file reads.
#include "raster/ubinstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {
// Appends V to the end of Data, lowest byte first, so U16(0x1234) adds 0x34 then 0x12; a
// little-endian host copies the bytes as they are, any other host shifts them out one at a time.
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

// Reads sizeof(T) bytes at P as a little-endian value, so bytes 0x34 0x12 give 0x1234; the caller
// must already have checked that P has that many bytes.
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

// One stream buffer is kept for the next stream: a fresh one costs its page
// faults on every load and save, which on a big map is more than the copying.
std::mutex SpareMutex;
// The one parked buffer, shared by every writer and reader and only touched under SpareMutex.
std::vector<uint8_t> Spare;

// Takes the parked buffer only when its capacity covers Capacity, which leaves the spare empty;
// otherwise it starts from a new vector. Either way the result is empty with at least Capacity
// reserved.
std::vector<uint8_t> AcquireBuffer(size_t Capacity) {
  std::vector<uint8_t> B;
  {
    std::lock_guard Lock(SpareMutex);
    if (Spare.capacity() >= Capacity) B.swap(Spare);
  }
  B.clear();
  B.reserve(Capacity);
  return B;
}

// Parks whichever of B and the spare is larger; the smaller one is left in B and freed with it.
// Empty buffers and ones over twice StreamBufferBytes are never parked.
void ReleaseBuffer(std::vector<uint8_t>& B) noexcept {
  if (B.capacity() == 0 || B.capacity() > 2 * StreamBufferBytes) return;
  std::lock_guard Lock(SpareMutex);
  if (B.capacity() > Spare.capacity()) Spare.swap(B);
}

// Always throws, naming the kind of object found at Path.
[[noreturn]] void RefuseKind(const std::string& Path, mode_t Mode) {
  throw EInOutError("Cannot open file \"" + PrintableName(Path) + "\": it is " + FileKindText(Mode) + ", not a file");
}
}  // namespace

// ---------------------------------------------------------------- file source

TFileSource::TFileSource(const std::string& Path) : FPath(Path) {
  // The kind is checked before the name is opened (opening a FIFO would wait
  // for a writer) and again on the open file, which is what is read.
  struct stat St;
  // stat on the name does not open it, so a FIFO or device is refused here without blocking.
  if (::stat(Path.c_str(), &St) != 0)
    throw EInOutError("Cannot open file \"" + PrintableName(Path) + "\": " + std::strerror(errno));
  if (!S_ISREG(St.st_mode)) RefuseKind(Path, St.st_mode);
  // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal from
  // becoming the controlling one.
  FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (FFd < 0) throw EInOutError("Cannot open file \"" + PrintableName(Path) + "\": " + std::strerror(errno));
  // The name can change between stat and open, so the kind is checked again on the descriptor
  // itself. errno is saved before close can overwrite it. If fstat failed, St still holds the
  // earlier regular mode, so the error text is reported instead of a kind.
  if (::fstat(FFd, &St) != 0 || !S_ISREG(St.st_mode)) {
    const int Err = errno;
    ::close(FFd);
    if (S_ISREG(St.st_mode))
      throw EInOutError("Cannot open file \"" + PrintableName(Path) + "\": " + std::strerror(Err));
    RefuseKind(Path, St.st_mode);
  }
  // O_NONBLOCK only keeps the open from waiting; the file is read as usual.
  if (const int Flags = ::fcntl(FFd, F_GETFL); Flags >= 0) (void)::fcntl(FFd, F_SETFL, Flags & ~O_NONBLOCK);
  // The size is taken when the file is opened; readers later treat it as the length and fail if
  // the file turns out shorter.
  FSize = static_cast<uint64_t>(St.st_size);
}

TFileSource::~TFileSource() {
  if (FFd >= 0) ::close(FFd);
}

// Returns the byte count read (0 at end of file) or minus errno, retrying only on EINTR; each call
// asks for at most 1 GiB, so a short count is normal and callers loop.
ssize_t TFileSource::ReadAt(uint64_t Offset, void* Out, size_t Count) {
  for (;;) {
    const ssize_t N = ::pread(FFd, Out, std::min<size_t>(Count, size_t(1) << 30), static_cast<off_t>(Offset));
    if (N >= 0) return N;
    if (errno != EINTR) return -errno;
  }
}

// Throws when the opened size is above MaxBytes; Bound is appended to the message to say what that
// limit is.
void TFileSource::CheckSize(uint64_t MaxBytes, const std::string& Bound) const {
  if (FSize > MaxBytes)
    throw EInOutError("Cannot read file \"" + PrintableName(FPath) + "\": it is " + ByteSizeText(FSize) + " (" +
                      std::to_string(FSize) + " bytes), more than the " + ByteSizeText(MaxBytes) + " " + Bound);
}

// Loops over short reads until Count bytes are in; a read of 0 means the file is shorter than
// Offset + Count, and it throws.
void TFileSource::ReadExact(uint64_t Offset, void* Out, size_t Count) {
  auto* P = static_cast<uint8_t*>(Out);
  size_t Got = 0;
  while (Got < Count) {
    const ssize_t N = ReadAt(Offset + Got, P + Got, Count - Got);
    if (N < 0) throw EInOutError("Cannot read file \"" + PrintableName(FPath) + "\": " + std::strerror(int(-N)));
    if (N == 0) throw EInOutError("Cannot read file \"" + PrintableName(FPath) + "\": it ended early");
    Got += static_cast<size_t>(N);
  }
}

// ---------------------------------------------------------------- writer

TBinaryWriter::TBinaryWriter(TByteSink& Sink, size_t BufferBytes)
    : FData(AcquireBuffer((BufferBytes < 64 ? 64 : BufferBytes) + 16)),
      FSink(&Sink),
      FLimit(BufferBytes < 64 ? 64 : BufferBytes) {}

// Only a writer with a sink parks its buffer for reuse.
TBinaryWriter::~TBinaryWriter() {
  if (FSink) ReleaseBuffer(FData);
}

void TBinaryWriter::U16(uint16_t V) {
  PutLE(FData, V);
  Spill();
}
void TBinaryWriter::U32(uint32_t V) {
  PutLE(FData, V);
  Spill();
}
void TBinaryWriter::U64(uint64_t V) {
  PutLE(FData, V);
  Spill();
}
// Floats go out as their raw bit patterns through the integer writers.
void TBinaryWriter::F32(float V) { U32(std::bit_cast<uint32_t>(V)); }
void TBinaryWriter::F64(double V) { U64(std::bit_cast<uint64_t>(V)); }

// With a sink, a write that would reach FLimit first tops the buffer up to FLimit and flushes it;
// a remainder of at least FLimit then goes straight to the sink. Example with FLimit 64 and 60
// bytes held: 100 bytes become 4 buffered, a 64-byte flush, and 96 sent directly; 10 bytes become
// 4, a flush, and 6 buffered.
void TBinaryWriter::Bytes(const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  if (FSink && FData.size() + Count >= FLimit) {
    // Fill the buffer up, then send whole buffers' worth straight from the caller.
    const size_t Room = FLimit - FData.size();
    FData.insert(FData.end(), P, P + Room);
    Flush();
    P += Room;
    Count -= Room;
    if (Count >= FLimit) {
      FSink->Write(P, Count);
      FSent += Count;
      return;
    }
  }
  FData.insert(FData.end(), P, P + Count);
  Spill();
}

// Each pass fills the buffer to FLimit and flushes it. With FLimit 64, 10 held and 200 zeros, that
// is 54, 64 and 64 zeros flushed, and 18 kept; without a sink every zero is appended.
void TBinaryWriter::Zeros(size_t Count) {
  while (FSink && FData.size() + Count >= FLimit) {
    const size_t Room = FLimit - FData.size();
    FData.insert(FData.end(), Room, 0);
    Flush();
    Count -= Room;
  }
  FData.insert(FData.end(), Count, 0);
}

// Always writes 1 + Capacity bytes, with the text cut to Capacity and the rest zeroed; "abc" with
// Capacity 5 gives 03 'a' 'b' 'c' 00 00. The length byte stops at 255 even when Capacity is
// larger.
void TBinaryWriter::ShortString(std::string_view S, size_t Capacity) {
  const size_t Len = S.size() < Capacity ? S.size() : Capacity;
  U8(static_cast<uint8_t>(Len > 255 ? 255 : Len));
  Bytes(S.data(), Len);
  Zeros(Capacity - Len);
}

// Offset counts from the start of the whole stream, so only bytes not yet flushed (at or after
// FSent) can be patched. Values go in low byte first.
void TBinaryWriter::Patch(size_t Offset, uint32_t V, size_t Count) {
  CheckRange(static_cast<long long>(Offset), static_cast<long long>(FSent),
             static_cast<long long>(Size()) - static_cast<long long>(Count), "stream patch");
  for (size_t I = 0; I < Count; ++I) FData[Offset - FSent + I] = static_cast<uint8_t>(V >> (8 * I));
}

void TBinaryWriter::PatchU32(size_t Offset, uint32_t V) { Patch(Offset, V, 4); }
void TBinaryWriter::PatchU16(size_t Offset, uint16_t V) { Patch(Offset, V, 2); }

// FSent keeps the total handed to the sink, so stream offsets stay absolute after the buffer is
// cleared.
void TBinaryWriter::Flush() {
  if (!FSink || FData.empty()) return;
  FSink->Write(FData.data(), FData.size());
  FSent += FData.size();
  FData.clear();
}

// Only a writer without a sink still holds the whole stream.
void TBinaryWriter::SaveToFile(const std::string& Path) const {
  if (FSink) throw std::logic_error("a streaming writer has no whole stream to save");
  SafeSaveFile(Path, FData.data(), FData.size());
}

// ---------------------------------------------------------------- reader

TBinaryReader::TBinaryReader(const uint8_t* Data, size_t Size, std::string Name)
    : FData(Data), FWinEnd(Size), FSize(Size), FName(std::move(Name)) {}

// A file reader starts with no window and reads on demand; its buffer is at least 256 bytes, and
// FSize is the source size at this moment.
TBinaryReader::TBinaryReader(TByteSource& Source, std::string Name, size_t BufferBytes)
    : FData(nullptr),
      FSize(static_cast<size_t>(Source.Size())),
      FName(std::move(Name)),
      FSource(&Source),
      FBufferBytes(BufferBytes < 256 ? 256 : BufferBytes) {}

// Parks the read buffer for the next stream.
TBinaryReader::~TBinaryReader() { ReleaseBuffer(FBuffer); }

// A copy of a file reader cannot use Other's buffer, so it drops the window and fills its own on
// its next read; a memory reader's copy points at the same bytes.
TBinaryReader::TBinaryReader(const TBinaryReader& Other)
    : FData(Other.FData),
      FWinStart(Other.FWinStart),
      FWinEnd(Other.FWinEnd),
      FSize(Other.FSize),
      FPos(Other.FPos),
      FName(Other.FName),
      FSource(Other.FSource),
      FBufferBytes(Other.FBufferBytes) {
  if (FSource) FData = nullptr, FWinStart = FWinEnd = 0;
}

// Builds a copy first and then moves it in.
TBinaryReader& TBinaryReader::operator=(const TBinaryReader& Other) {
  if (this != &Other) {
    TBinaryReader Copy(Other);
    *this = std::move(Copy);
  }
  return *this;
}

// Always throws, with the stream name and the current position.
void TBinaryReader::Fail(const std::string& Why) const {
  throw EInOutError(PrintableName(FName) + ": " + Why + " (at byte " + std::to_string(FPos) + ")");
}

// Reads directly from the source; running out before Count means the file is shorter than the size
// recorded at construction.
void TBinaryReader::ReadExact(size_t Offset, uint8_t* Out, size_t Count) {
  size_t Got = 0;
  while (Got < Count) {
    const ssize_t N = FSource->ReadAt(Offset + Got, Out + Got, Count - Got);
    if (N < 0) Fail(std::string("read error: ") + std::strerror(static_cast<int>(-N)));
    if (N == 0)
      Fail("the file ended at byte " + std::to_string(Offset + Got) + ", before its length of " +
           std::to_string(FSize) + " bytes (it changed while it was read)");
    Got += static_cast<size_t>(N);
  }
}

// Loads a window at FPos of up to FBufferBytes, cut to the bytes left, with Count the part the
// caller needs at once. Example: FBufferBytes 4096, FSize 1000, FPos 900: Want is 100 and the
// buffer holds 1000.
void TBinaryReader::Fill(size_t Count) {
  if (!FSource || Count > FBufferBytes) throw std::logic_error("stream take larger than its buffer");
  const size_t Want = std::min(FBufferBytes, FSize - FPos);
  if (FBuffer.size() < Want) {
    // The buffer is as big as the stream at most, so a small file costs a
    // small buffer.
    const size_t Capacity = std::min(FBufferBytes, FSize);
    if (FBuffer.capacity() < Capacity) {
      ReleaseBuffer(FBuffer);
      FBuffer = AcquireBuffer(Capacity);
    }
    FBuffer.resize(Capacity);
  }
  FWinStart = FWinEnd = FPos;  // nothing valid if the read fails
  FData = FBuffer.data();
  // A read that ends or fails after Count bytes leaves the failure to the read
  // that needs the missing bytes, so the error tells where they are.
  size_t Got = 0;
  while (Got < Want) {
    const ssize_t N = FSource->ReadAt(FPos + Got, FBuffer.data() + Got, Want - Got);
    if (N > 0) {
      Got += static_cast<size_t>(N);
      continue;
    }
    // If the file ends before Count bytes, ReadExact throws; past Count the window is just
    // shorter.
    if (Got < Count) {
      ReadExact(FPos + Got, FBuffer.data() + Got, Count - Got);  // raises the error unless it has gone
      Got = Count;
    }
    break;
  }
  FWinEnd = FPos + Got;
}

uint16_t TBinaryReader::U16() { return GetLE<uint16_t>(Take(2)); }
uint32_t TBinaryReader::U32() { return GetLE<uint32_t>(Take(4)); }
uint64_t TBinaryReader::U64() { return GetLE<uint64_t>(Take(8)); }
float TBinaryReader::F32() { return std::bit_cast<float>(U32()); }
double TBinaryReader::F64() { return std::bit_cast<double>(U64()); }

// Copies from the window while FPos lies in it; outside it, a run of at least FBufferBytes
// bypasses the buffer, and a shorter one refills the window first.
void TBinaryReader::Bytes(void* Out, size_t Count) {
  Need(Count);
  auto* O = static_cast<uint8_t*>(Out);
  while (Count > 0) {
    if (FPos >= FWinStart && FPos < FWinEnd) {
      const size_t N = std::min(Count, FWinEnd - FPos);
      std::memcpy(O, FData + (FPos - FWinStart), N);
      O += N;
      FPos += N;
      Count -= N;
    } else if (Count >= FBufferBytes) {
      // Big runs go straight into the caller's memory.
      ReadExact(FPos, O, Count);
      FPos += Count;
      return;
    } else {
      Fill(Count);
    }
  }
}

std::string TBinaryReader::Chars(size_t Count) {
  Need(Count);
  std::string S(Count, '\0');
  Bytes(S.data(), Count);
  return S;
}

// Always consumes 1 + Capacity bytes; a length byte of 9 with Capacity 5 yields 5 characters.
std::string TBinaryReader::ShortString(size_t Capacity) {
  const uint8_t* P = Take(1 + Capacity);
  const size_t Len = std::min<size_t>(P[0], Capacity);
  return std::string(reinterpret_cast<const char*>(P + 1), Len);
}

// Moves past the bytes without reading them.
void TBinaryReader::Skip(size_t Count) {
  Need(Count);
  FPos += Count;
}

// Pos equal to FSize is allowed and leaves the reader at the end.
void TBinaryReader::Seek(size_t Pos) {
  if (Pos > FSize) Fail("seek past the end");
  FPos = Pos;
}

// Only a memory reader has all its bytes in memory to point into.
const uint8_t* TBinaryReader::Cursor() const {
  if (FSource) throw std::logic_error("a file stream has no cursor into memory");
  return FData + FPos;
}

// ---------------------------------------------------------------- whole files

std::vector<uint8_t> ReadWholeFile(const std::string& Path, uint64_t MaxBytes) {
  // The size is checked before anything is allocated, and exactly the size seen at open is read.
  TFileSource Source(Path);
  Source.CheckSize(MaxBytes);
  std::vector<uint8_t> Data(static_cast<size_t>(Source.Size()));
  Source.ReadExact(0, Data.data(), Data.size());
  return Data;
}

// Same as ReadWholeFile, but reads straight into the string's storage.
std::string ReadTextFile(const std::string& Path, uint64_t MaxBytes) {
  TFileSource Source(Path);
  Source.CheckSize(MaxBytes);
  std::string Text(static_cast<size_t>(Source.Size()), '\0');
  Source.ReadExact(0, Text.data(), Text.size());
  return Text;
}
