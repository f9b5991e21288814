/*
 * Checks the three texture loaders against a headless GL context: each reads a BMP or JPEG under
 * the mode word's rules, uploads it and must leave the right size, filters, wrap, texels and
 * binding, or on failure create no name and change no given one. The fixture writes the pictures
 * afresh for each test. StateOf and TexelsOf read a texture back through GL queries, and
 * TMessageRecorder counts the messages a failed JPEG read shows.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "raster/umessages.h"
#include "support/headless_gl.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/glmutil.h"

using namespace fixtures;

namespace {

// Level-0 size plus the filter and wrap parameters, as GL reports them.
struct TTexState {
  GLint W = 0, H = 0, Mag = 0, Min = 0, WrapS = 0, WrapT = 0;
};

TTexState StateOf(TGLTexName Name) {
  TTexState S;
  // Reading the state needs the texture bound, so this leaves Name bound; tests that check the
  // binding call Bound() before it.
  glBindTexture(GL_TEXTURE_2D, Name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &S.W);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &S.H);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &S.Mag);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &S.Min);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &S.WrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &S.WrapT);
  return S;
}

// Level 0 of a texture as RGBA bytes.
TBytes TexelsOf(TGLTexName Name) {
  const TTexState S = StateOf(Name);
  TBytes Out(static_cast<size_t>(S.W) * S.H * 4);
  // Pack alignment 1 makes GL write rows without padding, matching the W * H * 4 bytes of Out.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Out.data());
  return Out;
}

TBytes AlphasOf(const TBytes& Rgba) {
  TBytes A;
  for (size_t I = 3; I < Rgba.size(); I += 4) A.push_back(Rgba[I]);
  return A;
}

GLint Bound() {
  GLint B = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &B);
  return B;
}

// True when none of the names 1..200 is a texture.
bool NoTexturesExist() {
  // Only names 1 to 200 are probed; a failed load must leave none of them in use.
  for (GLuint N = 1; N <= 200; ++N)
    if (glIsTexture(N)) return false;
  return true;
}

class GlmutilUpload : public HeadlessGLTest {
protected:
  TTempDir Dir;
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // 3 x 2 (not a power of two): white, grey 100, black / red, green, blue.
    WriteBmp24(Dir.File("pic.bmp"), 3, 2, {255, 255, 255, 100, 100, 100, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    // The grey levels of alpha.bmp are 0, 3, 2, 50, 100 and 255, the alphas it gives when it
    // replaces a rule's.
    WriteBmp24(Dir.File("alpha.bmp"), 3, 2, {0, 0, 0, 10, 0, 0, 0, 0, 10, 50, 50, 50, 100, 100, 100, 255, 255, 255});
    // 2 x 2, so it does not fit the 3 x 2 picture.
    WriteBmp24(Dir.File("alpha_small.bmp"), 2, 2, Solid(2, 2, 0, 0, 0));
  }
};

}  // namespace

TEST_F(GlmutilUpload, EachLoaderSetsItsFiltersAndSize) {
  struct {
    const char* What;
    // Each lambda passes 0 as the name so a new texture is made, leaving only file and mode to
    // vary.
    TGLTexName (*Load)(const std::string&, int32_t);
    GLint W, H, Mag, Min;
  } const Cases[] = {
      {"plain", [](const std::string& F, int32_t M) { return LoadTexture(F, 0, M); }, 3, 2, GL_LINEAR, GL_LINEAR},
      // GLU scales to powers of two: 3 -> 4 and 2 stays.
      {"mipmapped", [](const std::string& F, int32_t M) { return LoadTextureMipmapped(F, 0, M); }, 4, 2, GL_LINEAR,
       GL_NEAREST_MIPMAP_NEAREST},
      {"alpha", [](const std::string& F, int32_t M) { return LoadTextureWithAlpha(F, "", 0, M); }, 3, 2, GL_LINEAR,
       GL_NEAREST},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // Mode 2 stores each pixel's grey level in alpha.
    const TGLTexName Name = C.Load(Dir.File("pic.bmp"), 2);
    ASSERT_NE(Name, 0u);
    EXPECT_TRUE(glIsTexture(Name));
    // A loader leaves the texture it made bound.
    EXPECT_EQ(Bound(), static_cast<GLint>(Name));
    const TTexState S = StateOf(Name);
    EXPECT_EQ(S.W, C.W);
    EXPECT_EQ(S.H, C.H);
    EXPECT_EQ(S.Mag, C.Mag);
    EXPECT_EQ(S.Min, C.Min);
    EXPECT_EQ(S.WrapS, GL_REPEAT);
    EXPECT_EQ(S.WrapT, GL_REPEAT);
    // Only the unscaled 3 x 2 uploads are compared texel by texel: white with alpha 255, then grey
    // 100 with alpha 100.
    if (C.W == 3) {
      const TBytes T = TexelsOf(Name);
      EXPECT_EQ(TBytes(T.begin(), T.begin() + 8), (TBytes{255, 255, 255, 255, 100, 100, 100, 100}));
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlmutilUpload, AGivenNameIsReusedAndTheModesTransformApplies) {
  GLuint Mine = 0;
  glGenTextures(1, &Mine);
  // Mode 0x5000 + 102: grey alpha, rows bottom-up, then a quarter turn.
  EXPECT_EQ(LoadTexture(Dir.File("pic.bmp"), Mine, 0x5000 + 102), Mine);
  const TTexState S = StateOf(Mine);
  EXPECT_EQ(S.W, 2);
  EXPECT_EQ(S.H, 3);
  // Bottom-up rows: red green blue / white grey black; turned: blue black /
  // green grey / red white.
  const TBytes T = TexelsOf(Mine);
  // Under rule 2 these are the grey levels of blue 51, black 0, green 127, grey 100, red 76 and
  // white 255.
  EXPECT_EQ(AlphasOf(T), (TBytes{51, 0, 127, 100, 76, 255}));
}

TEST_F(GlmutilUpload, AFailedLoadLeavesNoNewTextureAndAGivenNameUnchanged) {
  WriteText(Dir.File("broken.bmp"), "BM broken");
  WriteText(Dir.File("broken.jpg"), "not a JPEG");
  // Modes 3, 9 and 0x1000 + 106 (BMP rule 6) have no BMP meaning, so even pic.bmp fails; only the
  // JPEG failures show a message.
  struct {
    const char* File;
    int32_t Mode;
    size_t Messages;
  } const Cases[] = {
      {"missing.bmp", 0, 0}, {"broken.bmp", 0, 0}, {"pic.bmp", 3, 0}, {"pic.bmp", 9, 0},
      {"pic.bmp", 0x1000 + 106, 0}, {"broken.jpg", 7, 1}, {"missing.jpg", 7, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.File) + " mode " + std::to_string(C.Mode));
    TMessageRecorder Rec;
    EXPECT_EQ(LoadTexture(Dir.File(C.File), 0, C.Mode), 0u);
    EXPECT_EQ(LoadTextureMipmapped(Dir.File(C.File), 0, C.Mode), 0u);
    EXPECT_EQ(LoadTextureWithAlpha(Dir.File(C.File), "", 0, C.Mode), 0u);
    // No name from 1 to 200 may be left behind, and nothing may stay bound.
    EXPECT_TRUE(NoTexturesExist());
    EXPECT_EQ(Bound(), 0);
    // The alpha loader tests for the file first, so a missing JPEG shows nothing there.
    const size_t Expected = C.Messages * (std::string(C.File) == "missing.jpg" ? 2 : 3);
    EXPECT_EQ(Rec.Messages().size(), Expected);
  }
  // A name passed in keeps its contents and stays bound.
  const TGLTexName Mine = LoadTexture(Dir.File("pic.bmp"), 0, 0);
  ASSERT_NE(Mine, 0u);
  const TBytes Before = TexelsOf(Mine);
  // Binding 0 first shows that a failed load with a given name still leaves that name bound.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(LoadTexture(Dir.File("broken.bmp"), Mine, 0), 0u);
  EXPECT_EQ(Bound(), static_cast<GLint>(Mine));
  // Rule 4 has no BMP meaning, so a good file fails too and the given texture keeps its texels.
  EXPECT_EQ(LoadTextureMipmapped(Dir.File("pic.bmp"), Mine, 4), 0u);
  EXPECT_EQ(LoadTextureWithAlpha(Dir.File("broken.bmp"), "", Mine, 2), 0u);
  EXPECT_TRUE(glIsTexture(Mine));
  EXPECT_EQ(TexelsOf(Mine), Before);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlmutilUpload, ABadJpegShowsExactlyOneMessage) {
  WriteText(Dir.File("bad.jpg"), "\xFF\xD8 not a JPEG");
  TMessageRecorder Rec;
  // The failing JPEG read accounts for the only message.
  EXPECT_EQ(LoadTexture(Dir.File("bad.jpg"), 0, 2), 0u);
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, "Couldn't load JPG - \"" + Dir.File("bad.jpg") + "\"");
  EXPECT_EQ(Rec.Messages()[0].Caption, "BMP Unit");
}

TEST_F(GlmutilUpload, TheAlphaImageReplacesTheRulesAlphaOnlyWhenItFits) {
  // alpha.bmp and its upper-case spelling replace the rule's alphas; mode 102 reads both pictures
  // bottom-up, so the rows swap; alpha_small.bmp does not fit, leaving rule 2's grey alphas; a
  // missing file leaves rule 8's 128; an empty name leaves rule 1, which clears black and blue
  // (grey 0 and 51).
  struct {
    const char* Alpha;
    int32_t Mode;
    TBytes Expected;
  } const Cases[] = {
      {"alpha.bmp", 2, {0, 3, 2, 50, 100, 255}},
      {"ALPHA.BMP", 8, {0, 3, 2, 50, 100, 255}},
      {"alpha.bmp", 102, {50, 100, 255, 0, 3, 2}},  // both images bottom-up
      {"alpha_small.bmp", 2, {255, 100, 0, 76, 127, 51}},
      {"missing.bmp", 8, {128, 128, 128, 128, 128, 128}},
      {"", 1, {255, 255, 0, 255, 255, 0}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Alpha) + " mode " + std::to_string(C.Mode));
    // An empty alpha name is passed as empty, not joined to the folder.
    const std::string Alpha = *C.Alpha ? Dir.File(C.Alpha) : std::string();
    const TGLTexName Name = LoadTextureWithAlpha(Dir.File("pic.bmp"), Alpha, 0, C.Mode);
    ASSERT_NE(Name, 0u);
    const TTexState S = StateOf(Name);
    EXPECT_EQ(S.W, 3);
    EXPECT_EQ(S.H, 2);
    EXPECT_EQ(AlphasOf(TexelsOf(Name)), C.Expected);
  }
}

TEST_F(GlmutilUpload, TheFilesOwnNameChoosesTheReader) {
  std::filesystem::create_directory(Dir.File("pics.jpg"));
  std::filesystem::create_directory(Dir.File("art.bmp"));
  const TBytes Grey = Solid(2, 2, 100, 100, 100);
  // The cases show that .jpg anywhere in the file's own name, in any case, selects the JPEG
  // reader, while a folder such as pics.jpg or art.bmp does not count; the alpha loader refuses
  // e.jpeg, f.png and i.tga but takes names with no extension.
  struct {
    std::string Name;
    bool Jpeg;       // the content written, and the reader that must read it
    bool WithAlpha;  // the alpha loader's name test lets it through
  } const Cases[] = {
      {"a.jpg", true, true},           {"b.JPG", true, true},           {"c.jpg.bak", true, true},
      {"d.bmp", false, true},          {"e.jpeg", false, false},        {"f.png", false, false},
      {"noext", false, true},          {"pics.jpg/g.bmp", false, true}, {"art.bmp/h", false, true},
      {"art.bmp/i.tga", false, false}, {"pics.jpg/j.jpg", true, true},  {"pics.jpg\\k.Bmp", false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string OnDisk = C.Name;
    // Only the path on disk uses slashes; the loaders get the name with its backslash, which must
    // read as a separator.
    std::replace(OnDisk.begin(), OnDisk.end(), '\\', '/');
    if (C.Jpeg)
      WriteJpg(Dir.File(OnDisk), 2, 2, Grey);
    else
      WriteBmp24(Dir.File(OnDisk), 2, 2, Grey);
    TMessageRecorder Rec;
    // Mode 0: opaque from the BMP reader, transparent from the JPEG reader.
    const TGLTexName Name = LoadTexture(Dir.File(C.Name), 0, 0);
    ASSERT_NE(Name, 0u);
    EXPECT_EQ(AlphasOf(TexelsOf(Name))[0], C.Jpeg ? 0 : 255);
    const TGLTexName Bound0 = Name;
    // Binding it again sets a known binding, so a refused name can be shown to leave it alone.
    glBindTexture(GL_TEXTURE_2D, Bound0);
    const TGLTexName WithAlpha = LoadTextureWithAlpha(Dir.File(C.Name), "", 0, 0);
    EXPECT_EQ(WithAlpha != 0, C.WithAlpha);
    // A refused name touches no GL state.
    if (!C.WithAlpha) {
      EXPECT_EQ(Bound(), static_cast<GLint>(Bound0));
    }
    EXPECT_TRUE(Rec.Messages().empty());
  }
}
