// Seed corpus of the fuzz targets: small valid blocks and files written by
// the program's own writers, and pictures in every layout and depth the
// picture readers accept, into <folder>/<target>/, one file per seed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include "editor/umapsettings.h"
#include "fuzz_samples.h"
#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ujpeg.h"

namespace {
std::filesystem::path Root;

void Put(const std::string& Target, const std::string& Name, const TBinaryWriter& W) {
  const std::filesystem::path Dir = Root / Target;
  std::filesystem::create_directories(Dir);
  W.SaveToFile((Dir / Name).string());
}

void PutBytes(const std::string& Target, const std::string& Name, const std::vector<uint8_t>& Bytes) {
  TBinaryWriter W;
  W.Bytes(Bytes.data(), Bytes.size());
  Put(Target, Name, W);
}

// ---- BMP files of every layout the reader accepts

// One standard file: a W x H picture of Bpp bits behind an information header
// of InfoSize bytes (12 the core header), with a palette for 8 bits and less
// and three masks behind a 40-byte header for bit fields.
struct TBmpSeed {
  const char* Name;
  int InfoSize, Bpp;
  uint32_t Compression;
  bool TopDown;
  uint32_t Masks[3];
};

std::vector<uint8_t> StandardBmpSeed(const TBmpSeed& S, int W, int H) {
  const bool Core = S.InfoSize == 12;
  const size_t PalEntries = S.Bpp <= 8 ? size_t(1) << S.Bpp : 0;
  const size_t EntrySize = Core ? 3 : 4;
  const bool Fields = S.Compression == 3;
  const size_t MaskBytes = Fields && S.InfoSize == 40 ? 12 : 0;
  const size_t Stride = (static_cast<size_t>(W) * S.Bpp + 31) / 32 * 4;
  const uint32_t Offset = static_cast<uint32_t>(14 + S.InfoSize + MaskBytes + PalEntries * EntrySize);
  TBinaryWriter F;
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(Offset + Stride * H));
  F.U32(0);
  F.U32(Offset);
  F.U32(static_cast<uint32_t>(S.InfoSize));
  if (Core) {
    F.U16(static_cast<uint16_t>(W));
    F.U16(static_cast<uint16_t>(H));
    F.U16(1);
    F.U16(static_cast<uint16_t>(S.Bpp));
  } else {
    F.I32(W);
    F.I32(S.TopDown ? -H : H);
    F.U16(1);
    F.U16(static_cast<uint16_t>(S.Bpp));
    F.U32(S.Compression);
    F.U32(static_cast<uint32_t>(Stride * H));
    F.U32(2835);
    F.U32(2835);
    F.U32(static_cast<uint32_t>(PalEntries));
    F.U32(0);
    size_t Written = 40;
    if (S.InfoSize >= 52 && Fields) {
      for (uint32_t M : S.Masks) F.U32(M);
      Written += 12;
    }
    F.Zeros(static_cast<size_t>(S.InfoSize) - Written);
    if (MaskBytes)
      for (uint32_t M : S.Masks) F.U32(M);
  }
  for (size_t I = 0; I < PalEntries; ++I) {
    F.U8(static_cast<uint8_t>(I * 37));
    F.U8(static_cast<uint8_t>(I * 91));
    F.U8(static_cast<uint8_t>(255 - I * 13));
    if (!Core) F.U8(0);
  }
  for (int Y = 0; Y < H; ++Y)
    for (size_t X = 0; X < Stride; ++X) F.U8(static_cast<uint8_t>(X * 29 + Y * 71));
  return F.Data();
}

// The legacy layout: 51-byte header, rows padded or back to back, three
// trailing bytes.
std::vector<uint8_t> LegacyBmpSeed(int W, int H, bool Padded) {
  TBinaryWriter F;
  WriteBmpHeader51(F, MakeBmpHeader51(W, H));
  const size_t Row = static_cast<size_t>(W) * 3, Stride = Padded ? (Row + 3) / 4 * 4 : Row;
  for (int Y = 0; Y < H; ++Y)
    for (size_t X = 0; X < Stride; ++X) F.U8(static_cast<uint8_t>(X * 13 + Y * 5));
  F.Bytes(BmpTrailer, 3);
  return F.Data();
}

void BmpSeeds() {
  const TBmpSeed Seeds[] = {
      {"core1", 12, 1, 0, false, {}},
      {"core4", 12, 4, 0, false, {}},
      {"core8", 12, 8, 0, false, {}},
      {"core24", 12, 24, 0, false, {}},
      {"os2_24", 64, 24, 0, false, {}},
      {"info1", 40, 1, 0, false, {}},
      {"info4_topdown", 40, 4, 0, true, {}},
      {"info8", 40, 8, 0, false, {}},
      {"info16", 40, 16, 0, false, {}},
      {"info16_565", 40, 16, 3, false, {0xF800, 0x07E0, 0x001F}},
      {"info24_topdown", 40, 24, 0, true, {}},
      {"info32", 40, 32, 0, false, {}},
      {"info32_fields", 40, 32, 3, false, {0x3FF00000, 0x000FFC00, 0x000003FF}},
      {"v4_32_fields", 108, 32, 3, true, {0x0000FF00, 0x00FF0000, 0xFF000000}},
      {"v5_24", 124, 24, 0, false, {}},
  };
  for (const TBmpSeed& S : Seeds) PutBytes("bmp", S.Name, StandardBmpSeed(S, 5, 3));
  PutBytes("bmp", "legacy_padded", LegacyBmpSeed(5, 3, true));
  PutBytes("bmp", "legacy_packed", LegacyBmpSeed(5, 3, false));
}

// ---- JPEG files as cameras, image editors and our own encoder write them

struct TJpegSeed {
  const char* Name;
  J_COLOR_SPACE In, Stored;
  bool Progressive, Arithmetic, FullChroma;
  int Restart;
};

std::vector<uint8_t> EncodeJpegSeed(const TJpegSeed& S, int W, int H) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Len = 0;
  jpeg_mem_dest(&Info, &Buf, &Len);
  const int Components = S.In == JCS_GRAYSCALE ? 1 : S.In == JCS_CMYK ? 4 : 3;
  Info.image_width = static_cast<JDIMENSION>(W);
  Info.image_height = static_cast<JDIMENSION>(H);
  Info.input_components = Components;
  Info.in_color_space = S.In;
  jpeg_set_defaults(&Info);
  jpeg_set_colorspace(&Info, S.Stored);
  jpeg_set_quality(&Info, 75, TRUE);
  if (S.Progressive) jpeg_simple_progression(&Info);
  Info.arith_code = S.Arithmetic ? TRUE : FALSE;
  Info.restart_interval = static_cast<unsigned>(S.Restart);
  if (S.FullChroma)
    for (int C = 0; C < Info.num_components; ++C) Info.comp_info[C].h_samp_factor = Info.comp_info[C].v_samp_factor = 1;
  jpeg_start_compress(&Info, TRUE);
  std::vector<uint8_t> Row(static_cast<size_t>(W) * Components);
  while (Info.next_scanline < Info.image_height) {
    for (size_t I = 0; I < Row.size(); ++I) Row[I] = static_cast<uint8_t>(I * 11 + Info.next_scanline * 23);
    JSAMPROW P = Row.data();
    jpeg_write_scanlines(&Info, &P, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<uint8_t> Out(Buf, Buf + Len);
  std::free(Buf);
  return Out;
}

// The same bytes with a frame header that claims W x H.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> Data, int W, int H) {
  for (size_t I = 2; I + 9 < Data.size(); ++I)
    if (Data[I] == 0xFF && Data[I + 1] >= 0xC0 && Data[I + 1] <= 0xC2) {
      Data[I + 5] = static_cast<uint8_t>(H >> 8), Data[I + 6] = static_cast<uint8_t>(H);
      Data[I + 7] = static_cast<uint8_t>(W >> 8), Data[I + 8] = static_cast<uint8_t>(W);
      break;
    }
  return Data;
}

void JpegSeeds() {
  const TJpegSeed Seeds[] = {
      {"rgb_420", JCS_RGB, JCS_YCbCr, false, false, false, 0},
      {"rgb_444_restart", JCS_RGB, JCS_YCbCr, false, false, true, 2},
      {"rgb_progressive", JCS_RGB, JCS_YCbCr, true, false, false, 0},
      {"rgb_arithmetic", JCS_RGB, JCS_YCbCr, false, true, false, 0},
      {"rgb_stored_rgb", JCS_RGB, JCS_RGB, false, false, true, 0},
      {"gray", JCS_GRAYSCALE, JCS_GRAYSCALE, false, false, false, 0},
      {"gray_progressive", JCS_GRAYSCALE, JCS_GRAYSCALE, true, false, false, 0},
      {"cmyk_adobe", JCS_CMYK, JCS_CMYK, false, false, false, 0},
      {"ycck_adobe", JCS_CMYK, JCS_YCCK, false, false, false, 0},
      {"cmyk_progressive", JCS_CMYK, JCS_CMYK, true, false, false, 0},
  };
  for (const TJpegSeed& S : Seeds) {
    const std::vector<uint8_t> Data = EncodeJpegSeed(S, 19, 11);
    PutBytes("jpeg", S.Name, Data);
    // An odd length takes the three-channel path.
    std::vector<uint8_t> Odd = Data;
    Odd.push_back(0);
    PutBytes("jpeg", std::string(S.Name) + "_rgb", Odd);
  }
  // A picture past the output side, decoded at half its size.
  const TJpegSeed Plain = Seeds[0];
  PutBytes("jpeg", "claims_4200x16", ClaimingSize(EncodeJpegSeed(Plain, 16, 16), 4200, 16));
  const std::vector<uint8_t> Own = [] {
    std::vector<uint8_t> Rgb(24 * 8 * 3);
    for (size_t I = 0; I < Rgb.size(); ++I) Rgb[I] = static_cast<uint8_t>(I * 7);
    return EncodeJpeg(Rgb.data(), 24, 8);
  }();
  PutBytes("jpeg", "own_encoder", Own);
}

void TextureGroupSeeds() {
  for (int Groups : {0, 1, 3})
    for (bool Pixels : {false, true}) {
      if (Groups == 0 && Pixels) continue;
      TTextureWrapper Wrapper;
      FillSampleWrapper(Wrapper, Groups, Pixels);
      Wrapper.SetEmbedImages(Pixels);
      TBinaryWriter W;
      Wrapper.SaveToStream(W);
      Put("texture_groups", "groups" + std::to_string(Groups) + (Pixels ? "_images" : "_noimages"), W);
    }
}

void TextureSetSeeds() {
  for (int Entries : {0, 1, 5})
    for (bool Pixels : {false, true}) {
      TTextureS Set;
      FillSampleSet(Set, Entries, Pixels);
      Set.EmbedImages = Pixels || Entries == 0;
      TBinaryWriter W;
      Set.SaveToStream(W);
      Put("texture_set", "set" + std::to_string(Entries) + (Pixels ? "_images" : "_noimages"), W);
    }
}

void DataKeeperSeeds() {
  for (int Items : {0, 3, 20}) {
    TDataKeeper Keeper;
    FillSampleKeeper(Keeper, Items);
    TBinaryWriter W;
    Keeper.SaveToStream(W);
    Put("datakeeper", "store" + std::to_string(Items), W);
  }
  // A refused chunk kept in the corpus: its used count sits at the integer limit.
  TDataKeeper Keeper;
  FillSampleKeeper(Keeper, 1);
  TBinaryWriter W;
  Keeper.SaveToStream(W);
  W.PatchU32(40, 0x7fffffffu);
  Put("datakeeper", "store_used_at_limit", W);
}
// Maps and marks as the editor saves them: empty, with textures, with
// embedded images, with placed objects, and a mark cropped out of a map.
void MapSeeds() {
  struct {
    const char* Name;
    int L, W, H;
    bool Pixels;
    int Objects;
  } const Maps[] = {
      {"map_empty", 0, 0, 0, false, 0},       {"map_textures", 2, 3, 2, false, 0},
      {"map_images", 1, 2, 2, true, 0},       {"map_objects", 2, 2, 3, false, 6},
      {"map_flat_plan", 1, 5, 0, false, 0},   {"map_all", 2, 2, 2, true, 3},
  };
  for (const auto& M : Maps) {
    auto Map = TObjRoot::Create<Tblock3d>();
    FillSampleMap(*Map, M.L, M.W, M.H, M.Pixels, M.Objects, false);
    const std::vector<uint8_t> Bytes = SaveMapToBytes(*Map);
    TBinaryWriter W;
    W.Bytes(Bytes.data(), Bytes.size());
    Put("map", M.Name, W);
  }
  auto Map = TObjRoot::Create<Tblock3d>();
  FillSampleMap(*Map, 3, 4, 4, false, 5, false);
  Map->CropToBox(2, 2, 2, 3, 3, 4);
  const std::vector<uint8_t> Bytes = SaveMapToBytes(*Map);
  TBinaryWriter W;
  W.Bytes(Bytes.data(), Bytes.size());
  Put("map", "mark_cropped", W);
}

void PutText(const std::string& Target, const std::string& Name, const std::string& Text) {
  PutBytes(Target, Name, std::vector<uint8_t>(Text.begin(), Text.end()));
}

// Settings files as Save writes them, and one with comments, other sections
// and CR LF line ends.
void SettingsSeeds() {
  PutText("settings", "defaults", FormatMapSettings(TMapSettings()));
  TMapSettings S;
  S.X = 12.5f, S.Y = 3.25f, S.Z = -4, S.ViewScale = 0.7f, S.Gx = 88, S.Gy = -270, S.Fov = 90, S.Layer = 5;
  PutText("settings", "camera", FormatMapSettings(S));
  PutText("settings", "sections", "; a comment\r\n[Other]\r\nx=1\r\n[ camera ]\r\n  fov = 30 \r\nLayer=+3\r\n");
}

// Billboard lists of every line kind: comments, a folder prefix, the four
// object kinds, an unknown kind, a broken line and a refused name.
void BillboardListSeeds() {
  PutText("billboard_list", "generated",
          "; billboard objects: <kind,image[,alpha image],name,scale x,scale y,scale>\n"
          "<0,bush,Bush,1,1,1>\n<7,sign.bmp,Sign,1,0.8,1>\ndir=\"people/\"\n"
          "<1,walker,walker_a.bmp,Walker,0.5,1,1>\n");
  PutText("billboard_list", "kinds",
          "dir=\"Sub\\\"\r\n<0,tree,Tree,1,1,0>\r\n<2,man,man_a,Man,1,+1,1e0>\r\n<5,unknown>\r\n"
          "<0,broken>\r\n<0,../outside,Out,1,1,1>\r\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  try {
    Root = argv[1];
    TextureGroupSeeds();
    TextureSetSeeds();
    DataKeeperSeeds();
    MapSeeds();
    BmpSeeds();
    JpegSeeds();
    SettingsSeeds();
    BillboardListSeeds();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "seed generation failed: %s\n", E.what());
    return 1;
  }
  return 0;
}
