// Writing the pixels a texture slot holds back to an image file (BMP or
// JPEG), straight to the name asked for.
#include <algorithm>

#include "raster/bmp24.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "view/utextures.h"

namespace {

// Dir + Name + Ext, names from files using "\" or "/" alike; empty when the
// slot has no name or its name is refused (with a message).
std::string EntryFileName(const TTextureS& Set, int Entry, int SlotIndex, const std::string& Dir, const char* Ext) {
  const std::string& Name = Set.Slot(Entry, SlotIndex).Name;
  if (Name.empty()) return "";
  if (!IsSafeChildName(Name)) {
    ShowUnsafeTextureName(Name);
    return "";
  }
  std::string D = Dir, N = Name + Ext;
  std::replace(D.begin(), D.end(), '\\', '/');
  std::replace(N.begin(), N.end(), '\\', '/');
  return PathJoin(D, N);
}

}  // namespace

bool TTextureS::SaveEntryBmpAs(int Entry, int SlotIndex, const std::string& FileName) const {
  if (!HasPixels(Entry, SlotIndex)) return false;
  const int W = Width[Entry][SlotIndex], H = Height[Entry][SlotIndex];
  if (W < 1 || H < 1 || Pixels[Entry][SlotIndex].size() < static_cast<size_t>(W) * H * 4) return false;
  SaveRgbaBmp(W, H, FileName, Pixels[Entry][SlotIndex].data());
  return true;
}

bool TTextureS::SaveEntryJpgAs(int Entry, int SlotIndex, const std::string& FileName) const {
  if (!HasPixels(Entry, SlotIndex)) return false;
  const int W = Width[Entry][SlotIndex], H = Height[Entry][SlotIndex];
  const TPixelBuffer& P = Pixels[Entry][SlotIndex];
  if (W < 1 || H < 1 || P.size() < static_cast<size_t>(W) * H * 4) return false;
  // The same picture as the BMP form shows: buffer row 0 at the bottom.
  std::vector<uint8_t> Rgb(static_cast<size_t>(W) * H * 3);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Src = P.data() + static_cast<size_t>(Y) * W * 4;
    uint8_t* Dst = Rgb.data() + static_cast<size_t>(H - 1 - Y) * W * 3;
    for (int X = 0; X < W; ++X, Src += 4, Dst += 3) std::copy_n(Src, 3, Dst);
  }
  SaveJpegFile(FileName, Rgb.data(), W, H);
  return true;
}

bool TTextureS::SaveEntryBmp(int Entry, int SlotIndex, const std::string& Dir) const {
  const std::string File = EntryFileName(*this, Entry, SlotIndex, Dir, ".bmp");
  return !File.empty() && SaveEntryBmpAs(Entry, SlotIndex, File);
}

bool TTextureS::SaveEntryJpg(int Entry, int SlotIndex, const std::string& Dir) const {
  const std::string File = EntryFileName(*this, Entry, SlotIndex, Dir, ".jpg");
  return !File.empty() && SaveEntryJpgAs(Entry, SlotIndex, File);
}
