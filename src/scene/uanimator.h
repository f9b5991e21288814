// The walk avatar's sprite: TFrame, an image list whose images are uploaded
// as GL textures, and TAnimator, up to 40 actions of eight animations each
// (one per direction) listing image keys frame by frame, both read from one
// ".animator" file (the image list first, then the actions).
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/ubinstream.h"
#include "scene/uitemskeeper.h"

// The image list of an animator; its images become GL textures of the
// current context. Not the platform's window frame.
class TFrame : public TItemsKeeper {
public:
  TFrame() : TItemsKeeper(DefaultCapacity) {}
  // As the inherited reader, then every image is uploaded afresh; after a
  // successful read the textures of the replaced images are deleted.
  void LoadFromStream(TBinaryReader& F);
  void UploadAll();
  // Nothing for a record that is not used or already has a texture.
  void Upload(int Index);
  // The texture of the image with Key; 0 when there is none.
  GLuint TextureOf(int32_t Key) const;
  // Deletes the textures of records 1..Count and forgets their names.
  void DeleteTextures();

private:
  friend class TAnimator;
  // Reads the list into this (fresh) frame without uploading.
  void ReadWithoutUpload(TBinaryReader& F) { ReadList(F); }
  void TakeFrom(TFrame& Other) noexcept { SwapContents(Other); }
};

struct TFrameEntry {
  int32_t Key = 0;    // the key of an image
  int32_t Spare = 0;  // read, not used
};
using TFrameAL = std::vector<TFrameEntry>;

struct TAnimation {
  int32_t FrameCount = 0;
  int32_t Capacity = 0;
  TFrameAL Frames;  // Capacity + 1 entries, frames 1..FrameCount
  int32_t Spare = 0;
};

struct TAction {
  std::string Name;  // at most 32 characters
  int32_t Key = 0;
  std::array<TAnimation, 9> Animations;  // directions 1..8; 0 unused
  int32_t Spare = 0;
};

class TAnimator {
public:
  static constexpr int MaxActions = 40;
  static constexpr int Directions = 8;
  static constexpr int32_t MaxFileCapacity = TItemsKeeper::MaxFileCapacity;
  static constexpr const char* DefaultTitle = "Animator v0.1";
  static constexpr size_t TitleLength = 64;
  // A file may hold this much behind its last field (as some writers pad).
  static constexpr size_t MaxTrailingBytes = 4096;
  // The window through which a file is read.
  static constexpr size_t AnimatorBufferBytes = size_t(1) << 20;

  using TActionList = std::array<TAction, MaxActions + 1>;  // 1..ActionCount; 0 unused

  TActionList Actions;
  int32_t ActionCount = 0;
  int32_t Spare = 0;
  std::unique_ptr<TFrame> Frames;
  std::string Title;
  std::string Title2;

  TAnimator();
  ~TAnimator();
  TAnimator(const TAnimator&) = delete;
  TAnimator& operator=(const TAnimator&) = delete;

  void Init();
  void Clear();
  // The first action 1..ActionCount with Key; 0 when none.
  int IndexOfKey(int32_t Key) const;
  // Empties animation Direction (1..8, else ERangeError) of the action with Key.
  void ClearAnimation(int32_t Key, int Direction);
  // Reads animation Direction of action A (1..40 and 1..8, else
  // ERangeError), checked like the whole file.
  void ReadAnimation(TBinaryReader& F, int A, int Direction);
  // Reads the actions part; a short or invalid part raises EInOutError
  // naming the stream and the field, and the actions stay as they were.
  void LoadFromStream(TBinaryReader& F);
  // Reads a whole ".animator" file into fresh lists and swaps them in only
  // when all of it has been read (a file longer than its contents need by
  // more than MaxTrailingBytes is refused); then the replaced textures are deleted and
  // the new images uploaded. Any failure leaves the animator as it was.
  void LoadFromFile(const std::string& FileName);
  // 0 when no action has ActionKey or Direction is outside 1..8.
  int FrameCount(int32_t ActionKey, int Direction) const;
  // The image key of frame N (1..FrameCount); 0 outside that or without the action.
  int32_t FrameKey(int32_t ActionKey, int Direction, int N) const;

private:
  struct TParsed {
    TActionList Actions;
    int32_t ActionCount = 0;
    int32_t Spare = 0;
    std::string Title, Title2;
  };
  static void ReadActions(TBinaryReader& F, TParsed& Into);
  static void ReadAnimationInto(TBinaryReader& F, TAnimation& A, const std::string& What);
  void TakeActions(TParsed& P);
};
