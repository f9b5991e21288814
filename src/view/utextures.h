// Texture sets (TTextureS: up to 256 entries of three image slots) and texture
// groups (TTextureWrapper: up to 16 groups mapping global texture ids to set
// entries), their image loading, GL upload and their file blocks.
// Only UploadImages / UploadTexture need a current GL context.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "raster/urevision.h"

class TBinaryWriter;
class TBinaryReader;

// A GL texture name; 0 means no texture.
using TGLTexName = uint32_t;

// GL names of replaced textures to the names that replace them.
using TTexNameMap = std::unordered_map<TGLTexName, TGLTexName>;

// RGBA pixel buffer: R, G, B, A per pixel, rows back to back, top row first.
// Buffers made here carry 1024 spare bytes after the last pixel.
using TPixelBuffer = std::vector<uint8_t>;

constexpr int MaxTextures = 256;       // entries of one set
constexpr int TextureSlotCount = 3;    // slots 0..2 of every entry
constexpr int MaxTextureGroups = 16;   // groups of one list
constexpr int TextureSlotNameCapacity = 32;
constexpr int TextureGroupDirCapacity = 128;
constexpr int TextureGroupNameCapacity = 32;
constexpr int TextureSlotRecordSize = 41;    // bytes of one slot in the names block
constexpr int TextureGroupRecordSize = 179;  // bytes of one group record
constexpr int TextureBufferSpare = 1024;     // spare bytes after every pixel buffer
constexpr int MaxTextureSide = 1024;         // loaded pictures are shrunk to this

// Alpha modes of a slot (how the file's colours become alpha).
constexpr int32_t AlphaOpaque = 128;
constexpr int32_t AlphaLumMask = 129;
constexpr int32_t AlphaLumInverse = 130;
constexpr int32_t AlphaLumInverse2 = 131;
constexpr int32_t AlphaMagentaKey = 136;
constexpr int32_t AlphaGradient = 144;

extern const char* const TexturesNamesMagic;     // "texts001"
extern const char* const TexturesImagesMagic;    // "texts0b1"
extern const char* const TexturesNoImagesMagic;  // "textsnob"
extern const char* const TextureGroupsMagic;     // "warps001"

struct TTextureSlot {
  std::string Name;  // file name relative to a folder, with or without extension; empty: no image
  int32_t Mode = AlphaOpaque;
  TGLTexName TexName = 0;
};

class TTextureS {
public:
  TTextureS();
  ~TTextureS();
  TTextureS(const TTextureS&) = delete;
  TTextureS& operator=(const TTextureS&) = delete;

  // Index 0 of the entry arrays is unused: entries are 1..256.
  std::array<std::array<TTextureSlot, TextureSlotCount>, MaxTextures + 1> Entries{};
  int32_t Count = 0;
  std::array<std::array<TPixelBuffer, TextureSlotCount>, MaxTextures + 1> Pixels{};
  std::array<std::array<int32_t, TextureSlotCount>, MaxTextures + 1> Size{};
  std::array<std::array<int32_t, TextureSlotCount>, MaxTextures + 1> Width{};
  std::array<std::array<int32_t, TextureSlotCount>, MaxTextures + 1> Height{};
  bool EmbedImages = true;

  // Moves on with every change made through the methods (a non-const Slot
  // counts as one); a freshly made set has a value no other set had.
  // Direct writes to the arrays above are followed by Touch.
  uint64_t Revision() const { return FRevision; }
  void Touch() { FRevision = NextChangeRevision(); }

  // Range-checked access (ERangeError for an entry outside 1..256 or a slot outside 0..2).
  TTextureSlot& Slot(int Entry, int SlotIndex);
  const TTextureSlot& Slot(int Entry, int SlotIndex) const;
  bool HasPixels(int Entry, int SlotIndex) const;

  void Init();
  // Frees all pixel buffers, Count := 0; names, modes and GL names stay.
  void Clear();
  // Appends an entry and returns its index; a full set shows "Textures:MaxTextures",
  // changes nothing and returns 256.
  int Add(const std::string& Name0, const std::string& Name1 = "", const std::string& Name2 = "");
  // Copies Count and every slot's Name, Mode and TexName; pixels are not touched.
  void AssignNames(const TTextureS& Source);
  // 0 for an entry outside 1..256 or a slot outside 0..2; Count is not consulted.
  TGLTexName GetTexName(int Entry, int SlotIndex) const;
  // First entry 1..Count one of whose slots holds TexName; -1 when none.
  int IndexOfTexName(TGLTexName TexName) const;
  // Appends the GL name of every slot that holds one, entries past Count
  // included (a copy or a load may have left names there).
  void CollectTexNames(std::vector<TGLTexName>& Out) const;
  // Every slot whose GL name is a key of Map takes the name it maps to.
  void RenameTextures(const TTexNameMap& Map);

  // Loads the images of entries 1..Count from Dir (a folder; with or without a closing separator).
  void LoadImages(const std::string& Dir);
  void LoadEntryImages(int Entry, const std::string& Dir);
  void FreeEntryImages(int Entry);
  void FreeImages();
  // Needs a current GL context: every slot with pixels gets a new GL texture.
  // The names it replaces stay alive: copies of the set may still draw them.
  void UploadImages();

  // Writes the slot's pixels (its power-of-two picture, alpha dropped, buffer
  // row 0 as the file's first row) as the BMP Dir + Name + ".bmp". An empty
  // name writes nothing; a name that is absolute or climbs out with ".." is
  // refused with a message and writes nothing. True when a file was written.
  // Writer errors raise EInOutError; the file is saved safely.
  bool SaveEntryBmp(int Entry, int SlotIndex, const std::string& Dir) const;
  // The same picture as the JPEG Dir + Name + ".jpg", encoded straight from
  // the pixels (no BMP is written).
  bool SaveEntryJpg(int Entry, int SlotIndex, const std::string& Dir) const;
  // The slot's picture to FileName itself, as BMP or JPEG; false (nothing
  // written) for a slot without pixels. No name checks: the caller built it.
  bool SaveEntryBmpAs(int Entry, int SlotIndex, const std::string& FileName) const;
  bool SaveEntryJpgAs(int Entry, int SlotIndex, const std::string& FileName) const;

  // The names block, then the images block.
  void LoadFromStream(TBinaryReader& F);
  void SaveToStream(TBinaryWriter& F) const;
  void ReadNames(TBinaryReader& F);
  void WriteNames(TBinaryWriter& F) const;
  void ReadImages(TBinaryReader& F);
  void WriteImages(TBinaryWriter& F) const;

private:
  friend class TTextureWrapper;
  uint64_t FRevision = NextChangeRevision();
  // One slot's image read from an images block, its pixels in a buffer of its own.
  struct TPendingImage {
    int Entry, Slot;
    int32_t Size, W, H;
    TPixelBuffer Pixels;
  };
  // Checks an images block and reads its images without changing the set;
  // a slot whose record holds no picture (Size 0) is not among them.
  std::vector<TPendingImage> ScanImages(TBinaryReader& F) const;
  // Stores what ScanImages read, moving its buffers; cannot fail.
  void ApplyImages(std::vector<TPendingImage>& Found) noexcept;
  void StoreImage(int Entry, int SlotIndex, TPixelBuffer&& Buffer, int W, int H);
};

struct TTextureGroup {
  bool Active = false;
  int32_t FirstId = 0;
  int32_t LastId = 0;
  int32_t BaseId = 0;
  std::string Dir;   // up to 128 characters
  std::string Name;  // up to 32 characters
};

class TTextureWrapper {
public:
  TTextureWrapper();
  ~TTextureWrapper();
  TTextureWrapper(const TTextureWrapper&) = delete;
  TTextureWrapper& operator=(const TTextureWrapper&) = delete;

  // Index 0 unused: groups are 1..16. A group never added has no set.
  std::array<std::unique_ptr<TTextureS>, MaxTextureGroups + 1> Sets{};
  std::array<TTextureGroup, MaxTextureGroups + 1> Groups{};
  int32_t Count = 0;

  // Moves on with every change through the methods and with every change of
  // a set it holds (the latest of its own revision and its sets'); a freshly
  // made list has a value no other list had.
  uint64_t Revision() const;
  void Touch() { FRevision = NextChangeRevision(); }

  // Range-checked access to group g's set (nullptr when it owns none).
  TTextureS* Set(int Group) const;

  void Clear();
  // 0 when the list is full; otherwise the new group's number.
  int AddGroup(const std::string& Name, const std::string& Dir, int FirstId, int LastId, int BaseId);
  // The first active group covering Id, or 0; Entry gets Id - BaseId.
  int GroupOfId(int Id, int& Entry) const;
  TGLTexName GetTexName(int Id, int SlotIndex) const;
  // Entry of the first set slot holding TexName (Group gets its group); -1 and -1 when none.
  int FindTexName(TGLTexName TexName, int& Group) const;
  // Copies the groups; each active group gets a new set with the source's names (no pixels).
  void Assign(const TTextureWrapper& Source);
  // CollectTexNames and RenameTextures over every set the list holds.
  void CollectTexNames(std::vector<TGLTexName>& Out) const;
  void RenameTextures(const TTexNameMap& Map);
  void SetEmbedImages(bool Value);

  void SaveToStream(TBinaryWriter& F) const;
  void LoadFromStream(TBinaryReader& F);

private:
  uint64_t FRevision = NextChangeRevision();
};

// The GL names of a list's slots by their place (group, entry, slot), every
// set of the list included: what a rebuilt list is matched against.
struct TTexNamePlaces {
  std::vector<TGLTexName> Names;
};
TTexNamePlaces TexNamePlaces(const TTextureWrapper& List);
// Adds to Map each GL name of Old mapped to New's name at the same place
// (0 where New holds none there).
void MapTexNamesByPlace(const TTexNamePlaces& Old, const TTexNamePlaces& New, TTexNameMap& Map);

// The box for a texture name that is absolute or climbs out of its folder.
void ShowUnsafeTextureName(const std::string& Name);
// Shows "Textures:" + Msg through the message sink.
void TextureMessage(const std::string& Msg);
// (3A + 5B + 2C) div 10, limited to 0..255.
int TextureLuminance(int A, int B, int C);
// Smallest of 1, 2, 4 .. 512 not below N; 1024 above 512.
int NextPowerOfTwo(int N);
// Alpha of one pixel (R, G, B at P) under Mode. BMP pixels also need their column X
// (0 at the left) and buffer row Row (0 at the top) of a W x H picture for the gradient.
uint8_t TextureAlphaBmp(int Mode, const uint8_t* P, int X, int Row, int W, int H);
uint8_t TextureAlphaJpg(int Mode, const uint8_t* P);
// Resamples Pixels (Width x Height) to power-of-two sides (at most 1024).
void ResizeToPowerOfTwo(TPixelBuffer& Pixels, int& Width, int& Height);

// Image file to RGBA buffer with the mode's alpha. False (Pixels empty, sizes 0)
// when the file yields no image; a file that fails to decode also shows
// "Couldn't load JPG - \"<file>\": <reason>" (or "Couldn't load BMP - ...")
// under the caption "BMP Unit".
bool LoadJpgRgba(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height);
bool LoadBmpTexture(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height);
bool LoadBmpRgba(const std::string& FileName, TPixelBuffer& Pixels, int& Width, int& Height);
bool LoadBmpRgbaLum(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height);
bool LoadBmpRgbaKey(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height);

// Needs a current GL context: one mipmapped RGBA texture (repeat, linear /
// nearest-mipmap-nearest). Returns its name.
TGLTexName UploadTexture(const uint8_t* Pixels, int Width, int Height);
// Needs a current context of the share group: deletes those of Names that
// UploadTexture made and that are not deleted yet; other names (textures
// other parts of the program own, 0) are left alone.
void DeleteTextures(const std::vector<TGLTexName>& Names);
// How many textures UploadTexture made that are not deleted. The names are
// those of the program's one share group; a context outside it (a test's
// own) hands out the same numbers again.
size_t LiveTextureCount();
