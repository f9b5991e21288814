// Generates the program's assets below a start folder: procedural textures as
// standard 24-bit BMP files with their list files, the plant images, the
// billboard list with its images, the atlas picture, the sky and sea
// pictures, the walk avatar's animation and the empty folders for maps, marks
// and exports. Everything is deterministic. Usage: kav_assetgen <folder>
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
// --- Plants -----------------------------------------------------------------

// Bark: vertical fibres with darker rings.
Image MakeBark(Rgb Base, int Ring, uint32_t Seed) {
  Image Img(TexSize * TexSize);
  for (int Y = 0; Y < TexSize; ++Y)
    for (int X = 0; X < TexSize; ++X) {
      float F = 0.75f + 0.35f * Noise(X / 2, Y / 8, Seed);
      if (Y % Ring < 2) F *= 0.6f;
      Img[Y * TexSize + X] = Shade(Base, F);
    }
  return Img;
}

// A leaf seen flat: a midrib along the picture's width, leaflets branching
// off it. Coverage is 1 on the leaf, 0 beside it.
float LeafCoverage(int X, int Y, int Spacing) {
  const float U = (X + 0.5f) / TexSize, V = (Y + 0.5f) / TexSize - 0.5f;
  const float Half = 0.45f * std::sin(3.14159f * U);  // the leaf narrows at both ends
  if (std::fabs(V) > Half) return 0;
  if (std::fabs(V) < 0.03f) return 1;                 // midrib
  const int Slant = static_cast<int>(std::fabs(V) * TexSize * 0.6f);
  return ((X + Slant) % Spacing) < Spacing / 2 ? 1.0f : 0.0f;
}

void WriteLeaf(const fs::path& Folder, const std::string& Name, Rgb Base, int Spacing, uint32_t Seed) {
  Image Color(TexSize * TexSize), Alpha(TexSize * TexSize);
  for (int Y = 0; Y < TexSize; ++Y)
    for (int X = 0; X < TexSize; ++X) {
      const float C = LeafCoverage(X, Y, Spacing);
      Color[Y * TexSize + X] = Shade(Base, 0.8f + 0.3f * Noise(X, Y, Seed));
      const uint8_t A = C > 0 ? 255 : 0;
      Alpha[Y * TexSize + X] = Rgb{A, A, A};
    }
  WriteBmp(Folder / (Name + ".bmp"), Color, TexSize, TexSize);
  WriteBmp(Folder / (Name + "_a.bmp"), Alpha, TexSize, TexSize);
}

// Grass: blades rising from the bottom edge; the alpha image is white on the blades.
void WriteGrass(const fs::path& Folder) {
  Image Color(TexSize * TexSize), Alpha(TexSize * TexSize, Rgb{0, 0, 0});
  for (int Y = 0; Y < TexSize; ++Y)
    for (int X = 0; X < TexSize; ++X) Color[Y * TexSize + X] = Shade({70, 150, 50}, 0.7f + 0.4f * (Y / float(TexSize)));
  for (int B = 0; B < 24; ++B) {
    const int Base = static_cast<int>(Hash(B, 0, 41) % TexSize);
    const int Height = TexSize / 3 + static_cast<int>(Hash(B, 1, 41) % (TexSize * 2 / 3));
    const float Lean = (static_cast<int>(Hash(B, 2, 41) % 21) - 10) / 40.0f;
    for (int K = 0; K < Height; ++K) {
      const int X = Base + static_cast<int>(Lean * K);
      const int Y = TexSize - 1 - K;
      for (int W = 0; W < 2; ++W)
        if (X + W >= 0 && X + W < TexSize) Alpha[Y * TexSize + X + W] = Rgb{255, 255, 255};
    }
  }
  WriteBmp(Folder / "gls1c.bmp", Color, TexSize, TexSize);
  WriteBmp(Folder / "gls1a.bmp", Alpha, TexSize, TexSize);
}

// The eleven plant images: three trunks, three leaves and the grass, the
// leaves and the grass each with an alpha image.
void WritePlants(const fs::path& Folder) {
  fs::create_directories(Folder);
  WriteBmp(Folder / "coconut_tree.bmp", MakeBark({140, 110, 80}, 8, 51), TexSize, TexSize);
  WriteBmp(Folder / "palm_tree.bmp", MakeBark({120, 95, 60}, 6, 52), TexSize, TexSize);
  WriteBmp(Folder / "pine_tree.bmp", MakeBark({100, 70, 45}, 16, 53), TexSize, TexSize);
  WriteLeaf(Folder, "coconut_leaf", {80, 150, 60}, 6, 54);
  WriteLeaf(Folder, "palm_leaf", {60, 130, 50}, 4, 55);
  WriteLeaf(Folder, "pine_leaf", {30, 90, 40}, 3, 56);
  WriteGrass(Folder);
}

// --- Billboards ------------------------------------------------------------------

// A round bush, bright on black: the grey-level alpha makes the black clear.
Image MakeBush() {
  Image Img(TexSize * TexSize, Rgb{0, 0, 0});
  for (int Y = 0; Y < TexSize; ++Y)
    for (int X = 0; X < TexSize; ++X) {
      const float DX = (X - 32) / 30.0f, DY = (Y - 36) / 28.0f;
      if (DX * DX + DY * DY <= 1.0f) Img[Y * TexSize + X] = Shade({90, 200, 70}, 0.8f + 0.4f * Noise(X / 3, Y / 3, 61));
    }
  return Img;
}

// A sign board on a post against the magenta key colour.
Image MakeSign() {
  Image Img(TexSize * TexSize, Rgb{255, 0, 255});
  for (int Y = 0; Y < TexSize; ++Y)
    for (int X = 0; X < TexSize; ++X) {
      if (Y >= 8 && Y < 32 && X >= 6 && X < 58) Img[Y * TexSize + X] = (Y % 8 < 2) ? Rgb{90, 60, 30} : Rgb{200, 160, 90};
      if (Y >= 32 && X >= 29 && X < 35) Img[Y * TexSize + X] = Rgb{110, 80, 50};
    }
  return Img;
}

// A standing figure: colour image and its alpha image (white on the figure).
void WriteWalker(const fs::path& Folder) {
  Image Color(TexSize * TexSize, Rgb{0, 0, 0}), Alpha(TexSize * TexSize, Rgb{0, 0, 0});
  auto Fill = [&](int X0, int Y0, int X1, int Y1, Rgb C) {
    for (int Y = Y0; Y < Y1; ++Y)
      for (int X = X0; X < X1; ++X) {
        Color[Y * TexSize + X] = C;
        Alpha[Y * TexSize + X] = Rgb{255, 255, 255};
      }
  };
  Fill(27, 4, 37, 14, {230, 190, 150});   // head
  Fill(23, 14, 41, 38, {60, 90, 170});    // coat
  Fill(25, 38, 31, 62, {50, 50, 60});     // legs
  Fill(33, 38, 39, 62, {50, 50, 60});
  WriteBmp(Folder / "walker.bmp", Color, TexSize, TexSize);
  WriteBmp(Folder / "walker_a.bmp", Alpha, TexSize, TexSize);
}

// The billboard list: one object of each image kind (plain, colour key, with
// an alpha image), the last one in a subfolder named by a dir= line.
void WriteBillboards(const fs::path& Folder) {
  fs::create_directories(Folder / "people");
  WriteBmp(Folder / "bush.bmp", MakeBush(), TexSize, TexSize);
  WriteBmp(Folder / "sign.bmp", MakeSign(), TexSize, TexSize);
  WriteWalker(Folder / "people");
  std::ofstream(Folder / "obj2dlist.txt", std::ios::binary)
      << "; billboard objects: <kind,image[,alpha image],name,scale x,scale y,scale>\n"
      << "<0,bush,Bush,1,1,1>\n"
      << "<7,sign.bmp,Sign,1,0.8,1>\n"
      << "dir=\"people/\"\n"
      << "<1,walker,walker_a.bmp,Walker,0.5,1,1>\n";
}

// --- Walk avatar --------------------------------------------------------------------

// Little-endian field writer of the animation file.
struct Out {
  std::ofstream& F;
  void U8(uint8_t V) { F.put(static_cast<char>(V)); }
  void I32(int32_t V) { Put32(F, static_cast<uint32_t>(V)); }
  void Raw(const std::string& S, size_t N) {
    for (size_t I = 0; I < N; ++I) F.put(I < S.size() ? S[I] : '\0');
  }
  // A short string: a length byte, then Capacity character bytes.
  void Short(const std::string& S, size_t Capacity) {
    U8(static_cast<uint8_t>(S.size()));
    Raw(S, Capacity);
  }
};

constexpr int SpriteSize = 32;
constexpr int AvatarDirections = 8;
constexpr int AvatarFrames = 2;

// One penguin picture (RGBA, top row first) looking in direction D (0..7,
// a turn of 45 degrees each), frame Step with the feet apart or together.
std::vector<uint8_t> MakePenguin(int D, int Step) {
  std::vector<uint8_t> Px(SpriteSize * SpriteSize * 4, 0);
  const float A = D * 3.14159265f / 4.0f;
  const float FaceX = std::sin(A), FaceZ = std::cos(A);  // FaceZ > 0: facing the viewer
  auto Set = [&](int X, int Y, Rgb C) {
    if (X < 0 || Y < 0 || X >= SpriteSize || Y >= SpriteSize) return;
    uint8_t* P = &Px[(Y * SpriteSize + X) * 4];
    P[0] = C.R;
    P[1] = C.G;
    P[2] = C.B;
    P[3] = 255;
  };
  for (int Y = 0; Y < SpriteSize; ++Y)
    for (int X = 0; X < SpriteSize; ++X) {
      const float BX = (X - 15.5f) / 9.0f, BY = (Y - 17.0f) / 12.0f;
      if (BX * BX + BY * BY > 1.0f) continue;
      // The white belly shows where the body faces the viewer.
      const float Belly = BX - FaceX * 0.6f;
      const bool White = FaceZ > -0.3f && Belly * Belly + BY * BY * 0.8f < 0.35f * (FaceZ + 0.7f);
      Set(X, Y, White ? Rgb{240, 240, 240} : Rgb{25, 25, 35});
    }
  // Beak and feet in orange; the feet take turns.
  const int Bx = 15 + static_cast<int>(FaceX * 8);
  if (FaceZ > -0.7f)
    for (int K = 0; K < 3; ++K) Set(Bx + K - 1, 10, {250, 150, 30});
  const int Spread = Step == 0 ? 3 : 1;
  for (int K = 0; K < 3; ++K) {
    Set(15 - Spread - K, 29, {250, 150, 30});
    Set(16 + Spread + K, 29, {250, 150, 30});
  }
  return Px;
}

// "animator/mypenguin.animator": the image list (one picture per direction
// and frame, keys from 1), then action 1 with its eight directions of
// AvatarFrames frames each.
void WriteAnimator(const fs::path& Folder) {
  fs::create_directories(Folder);
  std::ofstream F(Folder / "mypenguin.animator", std::ios::binary);
  Out O{F};
  const int Images = AvatarDirections * AvatarFrames;
  O.Raw("Kavrosmith image list", 32);
  O.I32(1000);  // capacity of the list
  O.I32(Images);
  O.I32(1);
  for (int D = 0; D < AvatarDirections; ++D)
    for (int S = 0; S < AvatarFrames; ++S) {
      const std::vector<uint8_t> Px = MakePenguin(D, S);
      O.U8(1);  // used
      O.U8(0);
      O.U8(0);
      O.I32(SpriteSize);
      O.I32(SpriteSize);
      O.I32(0);  // texture name, made at load
      O.I32(0);
      O.Short("penguin" + std::to_string(D + 1) + "_" + std::to_string(S + 1), 32);
      O.I32(D * AvatarFrames + S + 1);  // key
      O.I32(static_cast<int32_t>(Px.size()));
      F.write(reinterpret_cast<const char*>(Px.data()), static_cast<std::streamsize>(Px.size()));
    }
  O.Raw("Kavrosmith animator", 32);
  O.I32(1);
  O.I32(1);  // one action
  O.I32(0);
  O.Short("walk", 32);
  O.I32(1);  // the walk avatar's action key
  for (int D = 0; D < AvatarDirections; ++D) {
    O.I32(AvatarFrames);
    O.I32(AvatarFrames);
    for (int S = 0; S < AvatarFrames; ++S) {
      O.I32(D * AvatarFrames + S + 1);
      O.I32(0);
    }
    O.I32(0);
  }
  O.I32(0);
  O.Short("Animator v0.1", 64);
  O.Short("", 64);
}
}  // namespace

// The atlas picture of "textures/all": 8 x 8 cells of 64 pixels, each its
// own colour (red across, green down) with a dark frame and a light stripe,
// so every cell differs from every other.
Image MakeAtlas() {
  constexpr int Side = 512, Cell = 64;
  Image Img(Side * Side);
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X) {
      const int Col = X / Cell, Row = Y / Cell, U = X % Cell, V = Y % Cell;
      const Rgb Base{static_cast<uint8_t>(40 + Col * 30), static_cast<uint8_t>(40 + Row * 30),
                     static_cast<uint8_t>(200 - (Col + Row) * 10)};
      float F = 0.9f + 0.1f * Noise(X, Y, 77);
      if (U < 2 || V < 2 || U >= Cell - 2 || V >= Cell - 2) {
        F = 0.45f;
      } else if ((U + V) % 16 < 3) {
        F = 1.2f;
      }
      Img[Y * Side + X] = Shade(Base, F);
    }
  return Img;
}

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

  // The picture the texture atlas tool cuts into the tiles of "map01".
  fs::create_directories(Textures / "all");
  WriteBmp(Textures / "all" / "t1.bmp", MakeAtlas(), 512, 512);

  const fs::path Sky = Textures / "cftextures";
  fs::create_directories(Sky);
  WriteBmp(Sky / "background02.bmp", MakeSky(256, 256, false), 256, 256);
  WriteBmp(Sky / "background02env.bmp", MakeSky(256, 256, true), 256, 256);

  WritePlants(Textures / "iplants");
  WriteBillboards(Textures / "obj2d");
  WriteAnimator(Root / "animator");
  // Maps, marks and exports start in these folders.
  for (const char* Dir : {"data", "blockdata", "userdata"}) fs::create_directories(Root / Dir);
  return 0;
}
