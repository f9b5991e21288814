/*
 * Checks TObjRoot through a probe subclass that logs its lifecycle hooks into the shared Calls
 * list and stores one 32-bit integer as its body. Create must run Init before Clear, and
 * destruction must run Clear before Done. A saved file starts with the signature padded with
 * spaces to 32 bytes, then four version bytes, then the body. Loading a file whose version bytes
 * differ clears HeaderValid but still reads the body. A file shorter than the header, or a missing
 * file, throws EInOutError.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "blockmap/objroot.h"
#include "blockmap/ublock3d.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"

namespace {
// Every test in this file shares this list, so each test that inspects it clears it first.
std::vector<std::string> Calls;

class TProbe : public TObjRoot {
public:
  void Init() override { Calls.push_back("Init"); }
  void Clear() override { Calls.push_back("Clear"); }
  void Done() override { Calls.push_back("Done"); }
  std::string GetSignature() const override { return "PROBE"; }
  float GetVersion() const override { return 2.5f; }
  void WriteData(TBinaryWriter& F) override { F.I32(Body); }
  void ReadData(TBinaryReader& F) override {
    Calls.push_back("ReadData");
    Body = F.I32();
  }
  int Body = 0;
};
}  // namespace

TEST(ObjRoot, CreateRunsDerivedInitThenClearAndDeleteRunsClearThenDone) {
  Calls.clear();
  {
    // P lives only inside this block, so the block's closing brace destroys it, and that
    // destruction is what the second expectation checks.
    auto P = TObjRoot::Create<TProbe>();
    EXPECT_EQ(Calls, (std::vector<std::string>{"Init", "Clear"}));
    Calls.clear();
  }
  EXPECT_EQ(Calls, (std::vector<std::string>{"Clear", "Done"}));
}

TEST(ObjRoot, HeaderIsSignaturePaddedToThirtyTwoThenFloatVersion) {
  TTempDir Dir;
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SaveToFile(Dir.File("m.vog"));
  std::vector<uint8_t> Bytes = ReadWholeFile(Dir.File("m.vog"));
  ASSERT_GE(Bytes.size(), 36u);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 32), "BLOCK3D" + std::string(25, ' '));
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 32, Bytes.begin() + 36),
            (std::vector<uint8_t>{0xCD, 0xCC, 0x8C, 0x3F}));
}

TEST(ObjRoot, MismatchingHeaderClearsHeaderValidButBodyIsStillRead) {
  TTempDir Dir;
  auto P = TObjRoot::Create<TProbe>();
  P->Body = 77;
  P->SaveToFile(Dir.File("p.bin"));
  P->Body = 0;
  P->LoadFromFile(Dir.File("p.bin"));
  EXPECT_TRUE(P->HeaderValid);
  EXPECT_EQ(P->FileVersion, -1.0f);
  EXPECT_EQ(P->Body, 77);

  // The same bytes under another version: flagged, body read all the same.
  std::vector<uint8_t> Bytes = ReadWholeFile(Dir.File("p.bin"));
  // Byte 35 is the last of the version bytes at offsets 32 to 35, so the signature and the body
  // stay exactly as saved.
  Bytes[35] ^= 0x01;
  SafeSaveFile(Dir.File("q.bin"), Bytes.data(), Bytes.size());
  P->Body = 0;
  P->LoadFromFile(Dir.File("q.bin"));
  EXPECT_FALSE(P->HeaderValid);
  EXPECT_EQ(P->Body, 77);

  // A file shorter than its header, or none at all, is an I/O error.
  SafeSaveFile(Dir.File("short.bin"), Bytes.data(), 20);
  EXPECT_THROW(P->LoadFromFile(Dir.File("short.bin")), EInOutError);
  EXPECT_THROW(P->LoadFromFile(Dir.File("missing.bin")), EInOutError);
}
