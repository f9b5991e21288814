// The sprite animator and its file: a file written here from the layout is
// read back with its images as textures; counts, sizes and truncations that
// the layout cannot hold are refused and leave the animator as it was.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "scene/uanimator.h"
#include "support/headless_gl.h"
#include "support/peakmemory.h"
#include "support/tempdir.h"

namespace {

// A plain write: the test files need no safe save.
void WriteFile(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

struct TImageSpec {
  uint8_t Used = 1;
  int32_t Width = 2, Height = 2;
  std::string Name = "img";
  int32_t Key = 0;
  int32_t Size = -1;  // -1: Width x Height x 4
  uint8_t Fill = 0x40;
};

struct TActionSpec {
  std::string Name = "walk";
  int32_t Key = 1;
  std::array<std::vector<int32_t>, 8> Frames;  // image keys per direction 1..8
  std::array<int32_t, 8> Capacity{-1, -1, -1, -1, -1, -1, -1, -1};  // -1: the frame count
};

struct TFileSpec {
  int32_t Capacity = 10;
  std::optional<int32_t> Count;  // else the images written
  std::vector<TImageSpec> Images;
  std::optional<int32_t> ActionCount;  // else the actions written
  std::vector<TActionSpec> Actions;
  std::string Title = "Penguin", Title2 = "by test";
};

std::vector<uint8_t> WriteAnimator(const TFileSpec& S) {
  TBinaryWriter W;
  W.Zeros(32);
  W.I32(S.Capacity);
  W.I32(S.Count.value_or(static_cast<int32_t>(S.Images.size())));
  W.I32(7);
  for (const TImageSpec& I : S.Images) {
    W.U8(I.Used);
    W.U8(0xa1);
    W.U8(0xa2);
    W.I32(I.Width);
    W.I32(I.Height);
    W.I32(12345);  // a texture name of another session
    W.I32(0);
    W.ShortString(I.Name, 32);
    W.I32(I.Key);
    const int32_t Size = I.Size >= 0 ? I.Size : I.Width * I.Height * 4;
    W.I32(I.Size == -1 ? Size : I.Size);
    if (Size > 0)
      for (int32_t B = 0; B < Size; ++B) W.U8(static_cast<uint8_t>(I.Fill + B));
  }
  W.Zeros(32);
  W.I32(3);
  W.I32(S.ActionCount.value_or(static_cast<int32_t>(S.Actions.size())));
  for (const TActionSpec& A : S.Actions) {
    W.I32(0);
    W.ShortString(A.Name, 32);
    W.I32(A.Key);
    for (int D = 0; D < 8; ++D) {
      const auto& F = A.Frames[static_cast<size_t>(D)];
      W.I32(static_cast<int32_t>(F.size()));
      W.I32(A.Capacity[static_cast<size_t>(D)] >= 0 ? A.Capacity[static_cast<size_t>(D)]
                                                      : static_cast<int32_t>(F.size()));
      for (int32_t K : F) {
        W.I32(K);
        W.I32(0);
      }
      W.I32(0);
    }
    W.I32(0);
  }
  W.ShortString(S.Title, 64);
  W.ShortString(S.Title2, 64);
  return W.Data();
}

TFileSpec PenguinSpec() {
  TFileSpec S;
  TImageSpec A;
  A.Name = "stand";
  A.Key = 5;
  TImageSpec B;
  B.Name = "step";
  B.Key = 9;
  B.Width = 3;
  B.Height = 1;
  B.Size = 0;  // used, but no pixels in the file
  S.Images = {A, B};
  TActionSpec Walk;
  Walk.Frames[0] = {5, 9, 5};
  Walk.Frames[7] = {9};
  Walk.Capacity[0] = 6;
  TActionSpec Shadowed = Walk;  // same key: never found
  Shadowed.Name = "other";
  Shadowed.Frames[0] = {9};
  TActionSpec Jump;
  Jump.Name = "jump";
  Jump.Key = 3;
  Jump.Frames[2] = {5};
  S.Actions = {Walk, Shadowed, Jump};
  return S;
}

class AnimatorFile : public HeadlessGLTest {
protected:
  std::string Save(const TFileSpec& S, const std::string& Name = "a.animator") {
    const std::string Path = Dir.File(Name);
    const auto Bytes = WriteAnimator(S);
    WriteFile(Path, Bytes.data(), Bytes.size());
    return Path;
  }
  TTempDir Dir;
};

// What a caller can see of an animator, to tell that a refused load changed nothing.
struct TSnapshot {
  int ActionCount, Frames, Count;
  std::string Title;
  GLuint Tex;
  bool operator==(const TSnapshot&) const = default;
};
TSnapshot SnapshotOf(const TAnimator& A) {
  return {A.ActionCount, A.FrameKey(1, 1, 2), A.Frames->Count, A.Title, A.Frames->TextureOf(5)};
}

}  // namespace

TEST_F(AnimatorFile, ReadsImagesActionsAndAnimations) {
  TAnimator A;
  EXPECT_EQ(A.Title, "Animator v0.1");
  A.LoadFromFile(Save(PenguinSpec()));
  EXPECT_EQ(A.Title, "Penguin");
  EXPECT_EQ(A.Title2, "by test");
  ASSERT_EQ(A.ActionCount, 3);
  EXPECT_EQ(A.Actions[3].Name, "jump");
  EXPECT_EQ(A.Frames->Capacity, 10);
  ASSERT_EQ(A.Frames->Count, 2);
  EXPECT_EQ(A.Frames->Items[1].Name, "stand");
  EXPECT_EQ(A.Frames->Items[2].Width, 3);

  // Lookups find the first of two actions with one key.
  EXPECT_EQ(A.IndexOfKey(1), 1);
  EXPECT_EQ(A.FrameCount(1, 1), 3);
  EXPECT_EQ(A.FrameCount(1, 8), 1);
  EXPECT_EQ(A.FrameCount(3, 3), 1);
  EXPECT_EQ(A.Actions[1].Animations[1].Capacity, 6);
  EXPECT_EQ(A.Actions[1].Animations[1].Frames.size(), 7u);
  const int32_t Keys[] = {5, 9, 5};
  for (int N = 1; N <= 3; ++N) EXPECT_EQ(A.FrameKey(1, 1, N), Keys[N - 1]);
  // No such action, direction or frame.
  EXPECT_EQ(A.FrameCount(7, 1), 0);
  EXPECT_EQ(A.FrameKey(7, 1, 1), 0);
  EXPECT_EQ(A.FrameCount(1, 9), 0);
  EXPECT_EQ(A.FrameKey(1, 1, 0), 0);
  EXPECT_EQ(A.FrameKey(1, 1, 4), 0);
  EXPECT_EQ(A.FrameKey(1, 0, 1), 0);

  // Both used images are textures, the one without pixels too.
  const GLuint Stand = A.Frames->TextureOf(5), Step = A.Frames->TextureOf(9);
  EXPECT_NE(Stand, 0u);
  EXPECT_NE(Step, 0u);
  EXPECT_NE(Stand, 12345u);
  EXPECT_EQ(A.Frames->TextureOf(42), 0u);
  EXPECT_TRUE(A.Frames->Items[2].Pixels.empty());
  uint8_t Px[16] = {};
  glBindTexture(GL_TEXTURE_2D, Stand);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Px);
  for (int B = 0; B < 16; ++B) EXPECT_EQ(Px[B], 0x40 + B);
  EXPECT_TRUE(glIsTexture(Step));
}

TEST_F(AnimatorFile, AnEmptyFileGivesAnEmptyAnimatorWithItsTitle) {
  TFileSpec S;
  S.Capacity = 0;
  S.Title = "Nothing here";
  TAnimator A;
  A.LoadFromFile(Save(PenguinSpec(), "full.animator"));
  A.LoadFromFile(Save(S));
  EXPECT_EQ(A.ActionCount, 0);
  EXPECT_EQ(A.Frames->Count, 0);
  EXPECT_EQ(A.Title, "Nothing here");
  EXPECT_EQ(A.FrameCount(1, 1), 0);
  A.Clear();
  EXPECT_EQ(A.Title, "Animator v0.1");
  EXPECT_TRUE(A.Title2.empty());
}

TEST_F(AnimatorFile, AReloadDeletesTheTexturesItReplaces) {
  TAnimator A;
  A.LoadFromFile(Save(PenguinSpec()));
  const GLuint Old[] = {A.Frames->TextureOf(5), A.Frames->TextureOf(9)};
  TFileSpec S = PenguinSpec();
  S.Images[0].Fill = 0x10;
  A.LoadFromFile(Save(S, "b.animator"));
  for (GLuint T : Old) {
    // The name may be given again to a new image, but then it holds that image.
    if (T != A.Frames->TextureOf(5) && T != A.Frames->TextureOf(9)) {
      EXPECT_FALSE(glIsTexture(T));
    }
  }
  uint8_t Px[16] = {};
  glBindTexture(GL_TEXTURE_2D, A.Frames->TextureOf(5));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Px);
  EXPECT_EQ(Px[0], 0x10);
}

TEST_F(AnimatorFile, RefusesCountsAndSizesTheLayoutCannotHold) {
  struct TCase {
    const char* Field;  // named by the message
    std::function<void(TFileSpec&)> Break;
  } Cases[] = {
      {"Capacity", [](TFileSpec& S) { S.Capacity = -1; }},
      {"Capacity", [](TFileSpec& S) { S.Capacity = 65537; }},
      {"Capacity", [](TFileSpec& S) { S.Capacity = 5000; }},  // far beyond what the small file could fill
      {"Count", [](TFileSpec& S) { S.Count = 11; }},
      {"Count", [](TFileSpec& S) { S.Count = -2; }},
      {"Width", [](TFileSpec& S) { S.Images[0].Width = 4097; }},
      {"Width", [](TFileSpec& S) { S.Images[0].Width = -2; }},
      {"Height", [](TFileSpec& S) { S.Images[1].Height = 5000; }},
      {"Size", [](TFileSpec& S) { S.Images[0].Size = 15; }},
      {"Size", [](TFileSpec& S) { S.Images[0].Size = -8; }},
      {"ActionCount", [](TFileSpec& S) { S.ActionCount = 41; }},
      {"ActionCount", [](TFileSpec& S) { S.ActionCount = -5; }},
      {"FrameCount", [](TFileSpec& S) { S.Actions[0].Capacity[0] = 2; }},
      {"Capacity", [](TFileSpec& S) { S.Actions[2].Capacity[4] = 70000; }},
  };
  TAnimator A;
  A.LoadFromFile(Save(PenguinSpec(), "good.animator"));
  const TSnapshot Good = SnapshotOf(A);
  int N = 0;
  for (const TCase& C : Cases) {
    TFileSpec S = PenguinSpec();
    C.Break(S);
    const std::string Path = Save(S, "bad" + std::to_string(++N) + ".animator");
    try {
      A.LoadFromFile(Path);
      ADD_FAILURE() << "case " << N << " loaded";
    } catch (const EInOutError& E) {
      const std::string What = E.what();
      EXPECT_NE(What.find(Path), std::string::npos) << What;
      EXPECT_NE(What.find(C.Field), std::string::npos) << What;
    }
    EXPECT_EQ(SnapshotOf(A), Good) << "case " << N;
    EXPECT_TRUE(glIsTexture(Good.Tex));
  }
}

TEST_F(AnimatorFile, RefusesAFileCutShortAnywhere) {
  const std::vector<uint8_t> Whole = WriteAnimator(PenguinSpec());
  TAnimator A;
  A.LoadFromFile(Save(PenguinSpec(), "good.animator"));
  const TSnapshot Good = SnapshotOf(A);
  for (size_t Len = 0; Len < Whole.size(); ++Len) {
    const std::string Path = Dir.File("cut.animator");
    WriteFile(Path, Whole.data(), Len);
    EXPECT_THROW(A.LoadFromFile(Path), EInOutError) << Len;
    EXPECT_EQ(SnapshotOf(A), Good) << Len;
  }
  EXPECT_THROW(A.LoadFromFile(Dir.File("missing.animator")), EInOutError);
  EXPECT_THROW(A.LoadFromFile(Dir.Path()), EInOutError);
  EXPECT_EQ(SnapshotOf(A), Good);
}

TEST(ItemsKeeper, ClearFreesEveryPixelBlock) {
  TFileSpec S;
  TImageSpec Unused;
  Unused.Used = 0;  // pixels in the file all the same
  Unused.Key = 4;
  TImageSpec Used;
  Used.Key = 4;
  S.Images = {Unused, Used};
  const std::vector<uint8_t> Bytes = WriteAnimator(S);
  TBinaryReader F(Bytes, "keeper");
  TItemsKeeper K(3);
  K.LoadFromStream(F);
  EXPECT_EQ(K.IndexOfKey(4), 2);  // the first used record with the key
  EXPECT_EQ(K.Items[1].Pixels.size(), 16u);
  K.Clear();
  EXPECT_EQ(K.Count, 0);
  EXPECT_EQ(K.Spare2, 1);
  for (const auto& It : K.Items) {
    EXPECT_TRUE(It.Pixels.empty());
    EXPECT_EQ(It.Size, 0);
  }
  EXPECT_EQ(K.IndexOfKey(4), 0);
}

// The file is read as a stream: a few padding bytes behind its last field are
// taken, a file far longer than its contents need is refused naming it and
// its size, and what is held meanwhile is what the contents need.
TEST_F(AnimatorFile, AFileFarLongerThanItsContentsIsRefusedByItsSize) {
  TAnimator A;
  const std::string Padded = Save(PenguinSpec(), "padded.animator");
  std::filesystem::resize_file(Padded, std::filesystem::file_size(Padded) + TAnimator::MaxTrailingBytes);
  EXPECT_NO_THROW(A.LoadFromFile(Padded));
  const TSnapshot Good = SnapshotOf(A);
  const std::string Huge = Save(PenguinSpec(), "huge.animator");
  std::filesystem::resize_file(Huge, uint64_t(64) << 30);  // sparse: no disk
  const long Growth = PeakMemoryGrowthKiB([&] {
    TAnimator B;
    try {
      B.LoadFromFile(Huge);
    } catch (const EInOutError& E) {
      const std::string What = E.what();
      return What.find(Huge) != std::string::npos && What.find("64.0 GiB") != std::string::npos;
    }
    return false;
  });
  EXPECT_GE(Growth, 0);
  EXPECT_LT(Growth, 8 * 1024);
  EXPECT_THROW(A.LoadFromFile(Huge), EInOutError);
  EXPECT_EQ(SnapshotOf(A), Good);
}
