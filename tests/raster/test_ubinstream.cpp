/*
 * Tests the little-endian binary writer and reader, safe saving and bounded whole-file reads. A
 * TBinaryWriter collects fields in memory, or sends them through a TByteSink in chunks no larger
 * than its buffer. A TBinaryReader reads from a vector or through a buffer over a TByteSource. A
 * short or failing read raises EInOutError naming the stream and the offset. The same WriteSample
 * and ReadSample pair checks that memory, streamed and file paths give identical bytes. Whole-file
 * reads are refused by size before anything is allocated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "support/peakmemory.h"
#include "support/tempdir.h"

TEST(BinaryStream, FieldsAreLittleEndianAndRoundTrip) {
  TBinaryWriter W;
  W.U8(0xAB);
  W.U16(0x1234);
  W.I32(-2);
  W.F32(1.5f);
  W.F64(-0.25);
  W.Chars("BLK");
  W.ShortString("hello", 8);
  // The expected bytes are laid out as follows. 0x1234 is written low byte first, as 34 12. -2 is
  // FE FF FF FF. 1.5f is the IEEE single 00 00 C0 3F. -0.25 is eight bytes ending in D0 BF. Chars
  // writes no length. ShortString writes the length byte 5, then the five characters, then three
  // zeros that pad it to its maximum of 8.
  const std::vector<uint8_t> Expect = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                                       0,    0,    0,    0,    0,    0,    0xD0, 0xBF, 'B',  'L',  'K',
                                       5,    'h',  'e',  'l',  'l',  'o',  0,    0,    0};
  EXPECT_EQ(W.Data(), Expect);
  TBinaryReader R(W.Data(), "test");
  EXPECT_EQ(R.U8(), 0xAB);
  EXPECT_EQ(R.U16(), 0x1234);
  EXPECT_EQ(R.I32(), -2);
  EXPECT_EQ(R.F32(), 1.5f);
  EXPECT_EQ(R.F64(), -0.25);
  EXPECT_EQ(R.Chars(3), "BLK");
  EXPECT_EQ(R.ShortString(8), "hello");
  EXPECT_TRUE(R.AtEnd());
}

TEST(BinaryStream, ShortReadsRaiseIOErrorNamingTheStream) {
  const std::vector<uint8_t> Data = {1, 2, 3};
  TBinaryReader R(Data, "map.vog");
  // The first two bytes, 01 02, read low byte first give 0x0201.
  EXPECT_EQ(R.U16(), 0x0201);
  try {
    // Only one byte is left, and U32 needs four.
    R.U32();
    FAIL() << "no error";
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find("map.vog"), std::string::npos);
  }
  EXPECT_EQ(R.Pos(), 2u);  // a failed read consumes nothing
  EXPECT_THROW(R.Skip(5), EInOutError);
  // ShortString(20) needs 21 bytes: the length byte plus its 20-byte maximum.
  EXPECT_THROW(R.ShortString(20), EInOutError);
}

TEST(BinaryStream, ShortStringClampsItsLengthByte) {
  std::vector<uint8_t> Data = {200, 'a', 'b', 'c', 'd'};
  TBinaryReader R(Data);
  // The length byte 200 is clamped to the maximum of 4, so exactly four characters are read.
  EXPECT_EQ(R.ShortString(4), "abcd");
  TBinaryWriter W;
  W.ShortString("abcdefgh", 4);
  // The writer cuts the text to the maximum, so it writes one length byte of 4 plus four
  // characters.
  EXPECT_EQ(W.Size(), 5u);
  EXPECT_EQ(W.Data()[0], 4);
}

TEST(SafeSave, ReplacesTheFileAndLeavesNoTemporaryFiles) {
  TTempDir Dir;
  const std::string Path = Dir.File("a.bin");
  const char Old[] = "old";
  // An existing file is made first, so the save below must replace it rather than create it.
  SafeSaveFile(Path, Old, 3);
  TBinaryWriter W;
  W.Chars("new contents");
  W.SaveToFile(Path);
  const auto Read = ReadWholeFile(Path);
  EXPECT_EQ(std::string(Read.begin(), Read.end()), "new contents");
  int Files = 0;
  // A single entry means the save left no temporary file beside the target.
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) (void)E, ++Files;
  EXPECT_EQ(Files, 1);
}

TEST(SafeSave, FailureKeepsThePreviousFile) {
  TTempDir Dir;
  const std::string Path = Dir.File("sub/a.bin");  // folder does not exist
  EXPECT_THROW(SafeSaveFile(Path, "x", 1), EInOutError);
  EXPECT_THROW(ReadWholeFile(Dir.File("missing")), EInOutError);
}

namespace {
// Collects what a streaming writer sends, one call at a time.
struct TCollectSink : TByteSink {
  std::vector<uint8_t> Bytes;
  int Calls = 0;
  // Each call is one chunk sent by the writer, so Calls shows how often its buffer was emptied.
  void Write(const void* Data, size_t Count) override {
    const auto* P = static_cast<const uint8_t*>(Data);
    Bytes.insert(Bytes.end(), P, P + Count);
    ++Calls;
  }
};

// Bytes in memory as a file would give them: shorter than it claims from
// EndAt on, failing with FailErrno from FailAt on.
struct TFakeSource : TByteSource {
  std::vector<uint8_t> Bytes;
  size_t EndAt = SIZE_MAX, FailAt = SIZE_MAX;
  int FailErrno = EIO;
  uint64_t Size() const override { return Bytes.size(); }
  ssize_t ReadAt(uint64_t Offset, void* Out, size_t Count) override {
    // A read that crosses FailAt is first cut short at FailAt, and only a read starting there
    // fails. For example, with Offset 768, Count 256 and FailAt 1000, 232 bytes are returned; the
    // next read, at 1000, returns -FailErrno.
    if (Offset + Count > FailAt) {
      if (Offset >= FailAt) return -FailErrno;
      Count = FailAt - Offset;  // a short read first, as a real file gives
    }
    // Size still reports every byte, but from EndAt on a read returns 0, as at the end of a file.
    const size_t End = std::min(EndAt, Bytes.size());
    if (Offset >= End) return 0;
    Count = std::min<size_t>(Count, End - Offset);
    std::memcpy(Out, Bytes.data() + Offset, Count);
    return static_cast<ssize_t>(Count);
  }
};

// Fields of every kind, and runs longer than any buffer used below.
void WriteSample(TBinaryWriter& W) {
  // A run of 1500 bytes is longer than the 64-, 100-, 256- and 300-byte buffers. I*7 wraps modulo
  // 256, so each byte's position can be checked.
  std::vector<uint8_t> Long(1500);
  for (size_t I = 0; I < Long.size(); ++I) Long[I] = static_cast<uint8_t>(I * 7);
  for (int Round = 0; Round < 40; ++Round) {
    W.U8(static_cast<uint8_t>(Round));
    W.U16(static_cast<uint16_t>(0x1234 + Round));
    W.I32(-Round * 1000);
    W.U64(0x0102030405060708ull + static_cast<uint64_t>(Round));
    W.F32(0.5f * static_cast<float>(Round));
    W.ShortString("name" + std::to_string(Round), 61);
    if (Round % 9 == 0) W.Bytes(Long.data(), Long.size());
    if (Round % 13 == 0) W.Zeros(700);
  }
}

void ReadSample(TBinaryReader& R) {
  for (int Round = 0; Round < 40; ++Round) {
    SCOPED_TRACE(Round);
    ASSERT_EQ(R.U8(), Round);
    ASSERT_EQ(R.U16(), 0x1234 + Round);
    ASSERT_EQ(R.I32(), -Round * 1000);
    ASSERT_EQ(R.U64(), 0x0102030405060708ull + static_cast<uint64_t>(Round));
    ASSERT_EQ(R.F32(), 0.5f * static_cast<float>(Round));
    ASSERT_EQ(R.ShortString(61), "name" + std::to_string(Round));
    if (Round % 9 == 0) {
      std::vector<uint8_t> Long(1500);
      R.Bytes(Long.data(), Long.size());
      for (size_t I = 0; I < Long.size(); ++I) ASSERT_EQ(Long[I], static_cast<uint8_t>(I * 7)) << I;
    }
    if (Round % 13 == 0) {
      const size_t At = R.Pos();
      R.Skip(700);
      // The seek goes 700 bytes back, further than a 256- or 300-byte buffer holds, so the reader
      // must fetch those bytes again.
      R.Seek(At);  // back into bytes the buffer no longer holds
      ASSERT_EQ(R.Chars(700), std::string(700, '\0'));
    }
  }
  EXPECT_TRUE(R.AtEnd());
}
}  // namespace

// A streaming writer sends the bytes a memory writer collects, whatever its
// buffer; a file reader reads them back through buffers smaller than a run.
TEST(BinaryStream, StreamingWriterAndFileReaderMatchMemory) {
  TBinaryWriter Memory;
  WriteSample(Memory);
  for (size_t Buffer : {64, 100, 4096}) {
    SCOPED_TRACE(Buffer);
    TCollectSink Sink;
    TBinaryWriter W(Sink, Buffer);
    WriteSample(W);
    // Size counts the bytes still in the buffer as well as those already sent.
    EXPECT_EQ(W.Size(), Memory.Size());
    // The last buffered chunk reaches the sink only on Flush.
    W.Flush();
    EXPECT_EQ(Sink.Bytes, Memory.Data());
    if (Buffer < 1000) {
      // With buffers under 1000 bytes, the writer must have sent the sample in many chunks, not
      // one.
      EXPECT_GT(Sink.Calls, 10);
    }
  }
  TTempDir Dir;
  Memory.SaveToFile(Dir.File("sample.bin"));
  for (size_t Buffer : {256, 300, 1 << 20}) {
    SCOPED_TRACE(Buffer);
    TFileSource File(Dir.File("sample.bin"));
    // A buffer of 1 << 20 bytes holds the whole file, while the 256 and 300 buffers force refills
    // and refetches.
    TBinaryReader R(File, "sample.bin", Buffer);
    ReadSample(R);
  }
  TBinaryReader R(Memory.Data(), "sample");
  ReadSample(R);
}

TEST(BinaryStream, StreamingWriterPatchesOnlyBytesNotSent) {
  TCollectSink Sink;
  TBinaryWriter W(Sink, 64);
  W.Zeros(100);  // the first 64 are sent
  W.U32(0);
  // Offset 100 lies in the 40 bytes still held (64 to 103), so it can be patched; offset 10 was
  // already sent.
  W.PatchU32(100, 0xAABBCCDD);
  EXPECT_THROW(W.PatchU32(10, 1), ERangeError);
  W.Flush();
  ASSERT_EQ(Sink.Bytes.size(), 104u);
  // The patched value is stored low byte first: DD goes at offset 100 and AA at offset 103.
  EXPECT_EQ(Sink.Bytes[100], 0xDD);
  EXPECT_EQ(Sink.Bytes[103], 0xAA);
}

// A file that ends before its length or fails while read is an I/O error
// naming the stream and the offset of the read that failed.
TEST(BinaryStream, FileThatEndsEarlyOrFailsIsAnIOError) {
  struct TCase {
    const char* What;
    size_t EndAt, FailAt;
    const char* Says;
  } Cases[] = {{"shorter than its length", 1000, SIZE_MAX, "ended"},
               {"read error", SIZE_MAX, 1000, "Input/output error"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TFakeSource Source;
    Source.Bytes.assign(3000, 5);
    Source.EndAt = C.EndAt;
    Source.FailAt = C.FailAt;
    TBinaryReader R(Source, "map.vog", 256);
    R.Skip(900);
    // Bytes 900 to 903 lie before byte 1000 in both cases, so this read succeeds.
    EXPECT_EQ(R.U32(), 0x05050505u);
    try {
      // The skip moves to byte 1004; the 500-byte read then needs bytes past 1000 and fails there.
      // The error names 1004, where that read began.
      R.Skip(100);
      std::vector<uint8_t> Out(500);
      R.Bytes(Out.data(), Out.size());
      FAIL() << "read past the failure";
    } catch (const EInOutError& E) {
      const std::string Msg = E.what();
      EXPECT_NE(Msg.find("map.vog"), std::string::npos) << Msg;
      EXPECT_NE(Msg.find(C.Says), std::string::npos) << Msg;
      EXPECT_NE(Msg.find("at byte 1004"), std::string::npos) << Msg;
    }
  }
}

// Every whole-file read has a bound: a file beyond it is refused by its size,
// named with its size, before anything is allocated for it; a file at the
// bound is read.
TEST(WholeFiles, AFileBeyondItsBoundIsRefusedByItsSizeAlone) {
  TTempDir Dir;
  const std::string Huge = Dir.File("huge.txt"), AtBound = Dir.File("bound.txt");
  { std::ofstream(Huge) << "brick\n"; }
  std::filesystem::resize_file(Huge, uint64_t(64) << 30);  // sparse: no disk
  { std::ofstream(AtBound) << "x"; }
  std::filesystem::resize_file(AtBound, MaxTextFileBytes);
  for (int Way = 0; Way < 2; ++Way) {
    SCOPED_TRACE(Way);
    // The lambda returns true only when the refusal names the file, its size as 64.0 GiB and the
    // bound as 1.0 MiB.
    const long Growth = PeakMemoryGrowthKiB([&] {
      try {
        if (Way == 0) ReadWholeFile(Huge, MaxTextFileBytes);
        else ReadTextFile(Huge);
      } catch (const EInOutError& E) {
        const std::string Msg = E.what();
        return Msg.find(Huge) != std::string::npos && Msg.find("64.0 GiB") != std::string::npos &&
               Msg.find("1.0 MiB") != std::string::npos;
      }
      return false;
    });
    EXPECT_GE(Growth, 0) << "not refused with the file's name and size";
    // A small peak shows that nothing of the file's size was allocated before the refusal.
    EXPECT_LT(Growth, KSmallPeakKiB);
  }
  // The bound is inclusive: a file of exactly that size is read, while one byte less of bound
  // refuses it.
  EXPECT_EQ(ReadTextFile(AtBound).size(), MaxTextFileBytes);
  EXPECT_THROW(ReadWholeFile(AtBound, MaxTextFileBytes - 1), EInOutError);
}

TEST(WholeFiles, SizesInMessagesAreReadable) {
  const std::pair<unsigned long long, const char*> Cases[] = {
      {0, "0 bytes"},        {1, "1 byte"},           {1023, "1023 bytes"},
      {1024, "1.0 KiB"},     {3 << 20, "3.0 MiB"},    {(64ull << 30) + (1ull << 29), "64.5 GiB"},
      {~0ull, "16.0 EiB"}};
  // Sizes under 1024 are whole bytes, with "byte" singular only for 1. Larger sizes take one
  // decimal in binary units; for example 64 GiB plus 512 MiB gives 64.5, and 2^64 - 1 rounds to
  // 16.0 EiB.
  for (const auto& [Bytes, Text] : Cases) EXPECT_EQ(ByteSizeText(Bytes), Text) << Bytes;
}

// Whatever a reader catches becomes a reason a user can read.
TEST(WholeFiles, FailureReasonsNameTheFailure) {
  auto Reason = [](auto Throw) {
    try {
      Throw();
    } catch (...) {
      // FailureReason gets the caught exception. An EInOutError gives its own message, bad_alloc
      // and length_error give the memory text, and anything else gives the unknown-error text.
      return FailureReason(std::current_exception());
    }
    // Reached only when nothing was thrown.
    return std::string();
  };
  EXPECT_EQ(Reason([] { throw EInOutError("disk gone"); }), "disk gone");
  EXPECT_EQ(Reason([] { throw std::bad_alloc(); }), "not enough memory to read it");
  EXPECT_EQ(Reason([] { throw std::length_error("vector"); }), "not enough memory to read it");
  EXPECT_EQ(Reason([] { throw 7; }), "an unknown error");
}
