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

void WriteGroup(const fs::path& Folder, const std::vector<TextureDef>& Defs, uint32_t Seed) {
  fs::create_directories(Folder);
  std::ofstream List(Folder / "textures.list.txt");
  const int Size = 64;
  for (const auto& D : Defs) {
    const Image Img = MakeTexture(D, Size, Seed++);
    WriteBmp(Folder / (std::string(D.Name) + ".bmp"), Img, Size, Size);
    List << D.Name << ".bmp\n";
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_assetgen <start folder>\n");
    return 2;
  }
  const fs::path Root = argv[1];
  const std::vector<TextureDef> Main = {
      {"grass", Pattern::Noise, {70, 140, 60}},     {"stone", Pattern::Noise, {130, 130, 125}},
      {"brick", Pattern::Bricks, {170, 80, 60}},    {"wood", Pattern::Planks, {150, 105, 60}},
      {"tiles", Pattern::Tiles, {200, 195, 180}},   {"sand", Pattern::Noise, {210, 190, 130}},
      {"roof", Pattern::Stripes, {140, 50, 40}},    {"water", Pattern::Noise, {50, 90, 170}},
      {"plaster", Pattern::Noise, {225, 220, 205}}, {"dirt", Pattern::Noise, {110, 80, 50}},
  };
  WriteGroup(Root / "textures", Main, 1);
  return 0;
}
