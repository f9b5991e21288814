// Generates the program's assets below a start folder: procedural textures as
// standard 24-bit BMP files with their list files. Usage: kav_assetgen <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Rgb {
  uint8_t R, G, B;
};

using Image = std::vector<Rgb>;  // Size x Size, row 0 at the top

void Put16(std::ofstream& F, uint16_t V) {
  F.put(static_cast<char>(V & 0xFF));
  F.put(static_cast<char>(V >> 8));
}
void Put32(std::ofstream& F, uint32_t V) {
  for (int I = 0; I < 4; ++I) F.put(static_cast<char>((V >> (8 * I)) & 0xFF));
}

// A standard bottom-up 24-bit BMP with the 54-byte header.
void WriteBmp(const fs::path& Path, const Image& Img, int W, int H) {
  const int Row = (W * 3 + 3) & ~3;
  std::ofstream F(Path, std::ios::binary);
  F.put('B');
  F.put('M');
  Put32(F, 54 + Row * H);
  Put32(F, 0);
  Put32(F, 54);
  Put32(F, 40);
  Put32(F, static_cast<uint32_t>(W));
  Put32(F, static_cast<uint32_t>(H));
  Put16(F, 1);
  Put16(F, 24);
  Put32(F, 0);
  Put32(F, Row * H);
  Put32(F, 2835);
  Put32(F, 2835);
  Put32(F, 0);
  Put32(F, 0);
  for (int Y = H - 1; Y >= 0; --Y) {
    for (int X = 0; X < W; ++X) {
      const Rgb& P = Img[Y * W + X];
      F.put(static_cast<char>(P.B));
      F.put(static_cast<char>(P.G));
      F.put(static_cast<char>(P.R));
    }
    for (int I = W * 3; I < Row; ++I) F.put(0);
  }
}

// Small deterministic value noise, so the textures look the same on every build.
uint32_t Hash(uint32_t X, uint32_t Y, uint32_t S) {
  uint32_t H = X * 374761393u + Y * 668265263u + S * 2246822519u;
  H = (H ^ (H >> 13)) * 1274126177u;
  return H ^ (H >> 16);
}
float Noise(int X, int Y, uint32_t S) { return static_cast<float>(Hash(X, Y, S) & 0xFFFF) / 65535.0f; }

uint8_t Clamp(float V) { return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V); }

Rgb Shade(Rgb Base, float F) { return Rgb{Clamp(Base.R * F), Clamp(Base.G * F), Clamp(Base.B * F)}; }

enum class Pattern { Noise, Bricks, Planks, Tiles, Stripes };

struct TextureDef {
  const char* Name;
  Pattern Kind;
  Rgb Base;
};

Image MakeTexture(const TextureDef& D, int Size, uint32_t Seed) {
  Image Img(Size * Size);
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      float F = 0.85f + 0.3f * Noise(X, Y, Seed);
      switch (D.Kind) {
        case Pattern::Bricks: {
          const int Bh = Size / 8, Bw = Size / 4;
          const int RowI = Y / Bh;
          const int Off = (RowI % 2) ? Bw / 2 : 0;
          if (Y % Bh == 0 || (X + Off) % Bw == 0) F = 0.55f;
          break;
        }
        case Pattern::Planks:
          if (X % (Size / 4) == 0) F = 0.5f;
          F *= 0.9f + 0.1f * std::sin(Y * 0.3f + (X / (Size / 4)) * 2.0f);
          break;
        case Pattern::Tiles:
          if (X % (Size / 4) == 0 || Y % (Size / 4) == 0) F = 0.6f;
          break;
        case Pattern::Stripes:
          F *= 0.8f + 0.2f * ((Y / 4) % 2);
          break;
        case Pattern::Noise:
          break;
      }
      Img[Y * Size + X] = Shade(D.Base, F);
    }
  return Img;
}

// The second-pass image of a texture: a normal map of its brightness, the
// normal packed into RGB as 0.5 + 0.5 n.
Image MakeNormalMap(const Image& Img, int Size) {
  auto Height = [&](int X, int Y) {
    const Rgb& P = Img[((Y + Size) % Size) * Size + (X + Size) % Size];
    return (P.R * 0.3f + P.G * 0.59f + P.B * 0.11f) / 255.0f;
  };
  Image Out(Size * Size);
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      const float DX = (Height(X + 1, Y) - Height(X - 1, Y)) * 2.0f;
      const float DY = (Height(X, Y + 1) - Height(X, Y - 1)) * 2.0f;
      float NX = -DX, NY = -DY, NZ = 1.0f;
      const float L = std::sqrt(NX * NX + NY * NY + NZ * NZ);
      NX /= L;
      NY /= L;
      NZ /= L;
      Out[Y * Size + X] = Rgb{Clamp((NX * 0.5f + 0.5f) * 255), Clamp((NY * 0.5f + 0.5f) * 255),
                              Clamp((NZ * 0.5f + 0.5f) * 255)};
    }
  return Out;
}

constexpr int TexSize = 64;

void WriteTexture(const fs::path& Folder, const std::string& Name, const Image& Img) {
  WriteBmp(Folder / (Name + ".bmp"), Img, TexSize, TexSize);
  WriteBmp(Folder / ("bump." + Name + ".bmp"), MakeNormalMap(Img, TexSize), TexSize, TexSize);
}

// A texture set folder: its images, their second-pass twins and the list file
// naming them (names without extension, in entry order).
void WriteGroup(const fs::path& Folder, const std::vector<TextureDef>& Defs, uint32_t Seed) {
  fs::create_directories(Folder);
  std::ofstream List(Folder / "textures.list.txt", std::ios::binary);
  List << "; generated texture set\n";
  for (const auto& D : Defs) {
    WriteTexture(Folder, D.Name, MakeTexture(D, TexSize, Seed++));
    List << D.Name << "\n";
  }
}

// A lattice with magenta holes: the key colour marks the see-through texels.
Image MakeKeyed(Rgb Bar, int Step) {
  Image Img(TexSize * TexSize);
  for (int Y = 0; Y < TexSize; ++Y)
    for (int X = 0; X < TexSize; ++X) {
      const bool IsBar = X % Step < 3 || Y % Step < 3;
      Img[Y * TexSize + X] = IsBar ? Shade(Bar, 0.8f + 0.2f * Noise(X, Y, 99)) : Rgb{255, 0, 255};
    }
  return Img;
}

// Sky picture: a vertical gradient from deep blue to a pale horizon with a few
// soft clouds; the environment picture is a darker, bluer version for the sea.
Image MakeSky(int W, int H, bool Env) {
  Image Img(W * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const float T = static_cast<float>(Y) / (H - 1);
      float R = 60 + 150 * T, G = 110 + 110 * T, B = 200 + 45 * T;
      float C = 0;
      for (int O = 0; O < 3; ++O) C += Noise(X >> (3 + O), Y >> (3 + O), 7 + O) / 3.0f;
      C = C > 0.6f ? (C - 0.6f) * 2.5f : 0;
      R += (255 - R) * C;
      G += (255 - G) * C;
      B += (255 - B) * C;
      if (Env) {
        R *= 0.6f;
        G *= 0.75f;
        B *= 0.9f;
      }
      Img[Y * W + X] = Rgb{Clamp(R), Clamp(G), Clamp(B)};
    }
  return Img;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_assetgen <start folder>\n");
    return 2;
  }
  const fs::path Root = argv[1];
  const fs::path Textures = Root / "textures";
  fs::create_directories(Textures);

  // The system entries of the first group: plain, grid and neutral.
  WriteTexture(Textures, "001_SYSTEM", MakeTexture({"", Pattern::Noise, {200, 200, 200}}, TexSize, 1));
  WriteTexture(Textures, "002_SYSTEM", MakeTexture({"", Pattern::Tiles, {180, 190, 200}}, TexSize, 2));
  WriteTexture(Textures, "003_SYSTEM", MakeTexture({"", Pattern::Noise, {150, 150, 150}}, TexSize, 3));

  const std::vector<std::vector<TextureDef>> Groups = {
      {{"grass", Pattern::Noise, {70, 140, 60}},
       {"dirt", Pattern::Noise, {110, 80, 50}},
       {"sand", Pattern::Noise, {210, 190, 130}},
       {"gravel", Pattern::Noise, {140, 135, 125}},
       {"water", Pattern::Stripes, {50, 90, 170}},
       {"snow", Pattern::Noise, {235, 240, 245}}},
      {{"brick", Pattern::Bricks, {170, 80, 60}},
       {"plaster", Pattern::Noise, {225, 220, 205}},
       {"stonewall", Pattern::Bricks, {140, 140, 130}},
       {"planks", Pattern::Planks, {150, 105, 60}},
       {"yellowbrick", Pattern::Bricks, {200, 170, 90}}},
      {{"rooftiles", Pattern::Stripes, {150, 55, 40}},
       {"slate", Pattern::Stripes, {80, 85, 95}},
       {"thatch", Pattern::Stripes, {180, 150, 80}},
       {"greenroof", Pattern::Stripes, {60, 110, 70}}},
      {{"floortiles", Pattern::Tiles, {200, 195, 180}},
       {"woodfloor", Pattern::Planks, {170, 120, 70}},
       {"marble", Pattern::Noise, {230, 228, 220}},
       {"darktiles", Pattern::Tiles, {70, 70, 80}}},
      {{"leaves", Pattern::Noise, {50, 110, 40}},
       {"bark", Pattern::Planks, {90, 65, 40}},
       {"rock", Pattern::Noise, {120, 115, 110}},
       {"moss", Pattern::Noise, {80, 120, 50}}},
      {{"steel", Pattern::Noise, {160, 165, 175}},
       {"rust", Pattern::Noise, {150, 80, 40}},
       {"plate", Pattern::Tiles, {130, 135, 140}}},
      {{"red", Pattern::Noise, {190, 40, 40}},
       {"green", Pattern::Noise, {40, 160, 60}},
       {"blue", Pattern::Noise, {40, 70, 180}},
       {"white", Pattern::Noise, {240, 240, 240}},
       {"black", Pattern::Noise, {30, 30, 30}}},
  };
  uint32_t Seed = 10;
  for (size_t G = 0; G < Groups.size(); ++G) {
    WriteGroup(Textures / ("map0" + std::to_string(G + 1)), Groups[G], Seed);
    Seed += 100;
  }
  // The last group holds the see-through lattices (fences, windows).
  const fs::path Keyed = Textures / "map08";
  fs::create_directories(Keyed);
  WriteTexture(Keyed, "fence", MakeKeyed({150, 110, 70}, 16));
  WriteTexture(Keyed, "window", MakeKeyed({230, 230, 230}, 32));
  WriteTexture(Keyed, "grille", MakeKeyed({60, 60, 60}, 8));
  std::ofstream(Keyed / "textures.list.txt", std::ios::binary) << "; see-through textures\nfence\nwindow\ngrille\n";

  const fs::path Sky = Textures / "cftextures";
  fs::create_directories(Sky);
  WriteBmp(Sky / "background02.bmp", MakeSky(256, 256, false), 256, 256);
  WriteBmp(Sky / "background02env.bmp", MakeSky(256, 256, true), 256, 256);
  return 0;
}
