// The animator's image textures, its actions and animations, and the checked
// reader of the ".animator" file that swaps in only a complete file.
#include "scene/uanimator.h"

#include <utility>

#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {

int32_t ReadInt(TBinaryReader& F, const std::string& What) {
  // Checking the 4 bytes first lets the failure name the field in What. A bare I32 could not do
  // that.
  if (F.Remaining() < 4) F.Fail("the file ends inside " + What);
  return F.I32();
}

void CheckField(TBinaryReader& F, const std::string& What, long long Value, long long Lo, long long Hi) {
  if (Value < Lo || Value > Hi)
    F.Fail(What + " " + std::to_string(Value) + " outside " + std::to_string(Lo) + ".." + std::to_string(Hi));
}

std::string ReadShortString(TBinaryReader& F, size_t Capacity, const std::string& What) {
  // A short string needs Capacity + 1 bytes left, whatever its length.
  if (F.Remaining() < Capacity + 1) F.Fail("the file ends inside " + What);
  return F.ShortString(Capacity);
}

}  // namespace

// ---- TFrame --------------------------------------------------------------------

void TFrame::LoadFromStream(TBinaryReader& F) {
  TFrame Fresh;
  // Reading into a fresh frame means a failed read leaves this frame and its textures as they
  // were. The old textures are deleted only after the read succeeds.
  Fresh.ReadWithoutUpload(F);
  DeleteTextures();
  TakeFrom(Fresh);
  UploadAll();
}

void TFrame::UploadAll() {
  for (int I = 1; I <= Count; ++I)
    if (Items[static_cast<size_t>(I)].Used != 0) Upload(I);
}

void TFrame::Upload(int Index) {
  CheckRange(Index, 0, Capacity, "image");
  TItemsKeeperItem& It = Items[static_cast<size_t>(Index)];
  if (It.Used == 0 || It.TexName != 0) return;
  glEnable(GL_TEXTURE_2D);
  GLuint Name = 0;
  glGenTextures(1, &Name);
  if (Name == 0) return;  // no context to hold it
  glBindTexture(GL_TEXTURE_2D, Name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // The reader keeps Size at 0 or exactly Width x Height x 4.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, It.Width, It.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               It.Size > 0 ? It.Pixels.data() : nullptr);
  It.TexName = static_cast<int32_t>(Name);
}

GLuint TFrame::TextureOf(int32_t Key) const {
  const int I = IndexOfKey(Key);
  return I == 0 ? 0 : static_cast<GLuint>(Items[static_cast<size_t>(I)].TexName);
}

void TFrame::DeleteTextures() {
  // The bound on Items.size() keeps the loop inside the vector even if Count is larger.
  for (int I = 1; I <= Count && I < static_cast<int>(Items.size()); ++I) {
    TItemsKeeperItem& It = Items[static_cast<size_t>(I)];
    if (It.TexName != 0) {
      const GLuint Name = static_cast<GLuint>(It.TexName);
      glDeleteTextures(1, &Name);
      It.TexName = 0;
    }
  }
}

// ---- TAnimator -------------------------------------------------------------------

TAnimator::TAnimator() : Frames(std::make_unique<TFrame>()) { Init(); }

TAnimator::~TAnimator() { Clear(); }

void TAnimator::Init() {
  ActionCount = 0;
  Spare = 1;
  Title = DefaultTitle;
  Title2.clear();
}

void TAnimator::Clear() {
  for (int A = 1; A <= ActionCount; ++A)
    for (int D = 1; D <= Directions; ++D) ClearAnimation(Actions[static_cast<size_t>(A)].Key, D);
  ActionCount = 0;
  Title = DefaultTitle;
  Title2.clear();
}

int TAnimator::IndexOfKey(int32_t Key) const {
  for (int A = 1; A <= ActionCount; ++A)
    if (Actions[static_cast<size_t>(A)].Key == Key) return A;
  return 0;
}

void TAnimator::ClearAnimation(int32_t Key, int Direction) {
  CheckRange(Direction, 1, Directions, "animation direction");
  const int A = IndexOfKey(Key);
  if (A == 0) return;
  TAnimation& Anim = Actions[static_cast<size_t>(A)].Animations[static_cast<size_t>(Direction)];
  Anim.FrameCount = 0;
  Anim.Capacity = 0;
  // Swapping with an empty vector frees the frames' memory, which clear() would keep.
  TFrameAL().swap(Anim.Frames);
  Anim.Spare = 0;
}

void TAnimator::ReadAnimationInto(TBinaryReader& F, TAnimation& Out, const std::string& What) {
  // The animation is built in a local and moved into Out only at the end, so a failed read leaves
  // Out unchanged.
  TAnimation A;
  A.FrameCount = ReadInt(F, What + " FrameCount");
  A.Capacity = ReadInt(F, What + " Capacity");
  // As for the image list: a capacity costs memory but no file bytes.
  const long long Limit = std::min<long long>(MaxFileCapacity, static_cast<long long>(F.Size()));
  CheckField(F, What + " Capacity", A.Capacity, 0, Limit);
  CheckField(F, What + " FrameCount", A.FrameCount, 0, A.Capacity);
  // Each frame takes 8 bytes, and dividing avoids any overflow. For example, 20 bytes left allow 2
  // frames, and a FrameCount of 3 is refused.
  if (F.Remaining() / 8 < static_cast<size_t>(A.FrameCount)) F.Fail("the file ends inside " + What + " frames");
  // Index 0 is unused, so there are Capacity + 1 entries and frames fill 1..FrameCount.
  A.Frames.resize(static_cast<size_t>(A.Capacity) + 1);
  for (int32_t I = 1; I <= A.FrameCount; ++I) {
    // Plain I32 reads are enough here because the remaining-bytes check above covered all
    // FrameCount frames.
    A.Frames[static_cast<size_t>(I)].Key = F.I32();
    A.Frames[static_cast<size_t>(I)].Spare = F.I32();
  }
  A.Spare = ReadInt(F, What + " spare field");
  Out = std::move(A);
}

void TAnimator::ReadAnimation(TBinaryReader& F, int A, int Direction) {
  CheckRange(A, 1, MaxActions, "action");
  CheckRange(Direction, 1, Directions, "animation direction");
  ReadAnimationInto(F, Actions[static_cast<size_t>(A)].Animations[static_cast<size_t>(Direction)],
                    "action " + std::to_string(A) + " direction " + std::to_string(Direction));
}

void TAnimator::ReadActions(TBinaryReader& F, TParsed& P) {
  if (F.Remaining() < 32) F.Fail("the file ends inside the action list header");
  F.Skip(32);
  P.Spare = ReadInt(F, "the action list header");
  P.ActionCount = ReadInt(F, "the ActionCount");
  // Bounding ActionCount to 0..MaxActions keeps every index below inside the 41-entry action
  // array.
  CheckField(F, "ActionCount", P.ActionCount, 0, MaxActions);
  for (int A = 1; A <= P.ActionCount; ++A) {
    const std::string Rec = "action " + std::to_string(A);
    // Actions are read into P rather than into this animator, so this animator stays as it was
    // until TakeActions.
    TAction& Act = P.Actions[static_cast<size_t>(A)];
    // The action's header int is read and discarded.
    ReadInt(F, Rec + " header");
    Act.Name = ReadShortString(F, TItemsKeeper::NameLength, Rec + " Name");
    Act.Key = ReadInt(F, Rec + " Key");
    for (int D = 1; D <= Directions; ++D)
      ReadAnimationInto(F, Act.Animations[static_cast<size_t>(D)], Rec + " direction " + std::to_string(D));
    Act.Spare = ReadInt(F, Rec + " spare field");
  }
  P.Title = ReadShortString(F, TitleLength, "the Title");
  P.Title2 = ReadShortString(F, TitleLength, "the second title");
}

void TAnimator::TakeActions(TParsed& P) {
  Clear();
  // Clear empties the old animations before the swap, so P is left holding emptied actions.
  Actions.swap(P.Actions);
  ActionCount = P.ActionCount;
  Spare = P.Spare;
  Title = std::move(P.Title);
  Title2 = std::move(P.Title2);
}

void TAnimator::LoadFromStream(TBinaryReader& F) {
  // TParsed holds a whole action list of 41 actions with 9 animations each, and it is kept on the
  // heap.
  auto P = std::make_unique<TParsed>();
  ReadActions(F, *P);
  TakeActions(*P);
}

void TAnimator::LoadFromFile(const std::string& FileName) {
  // Read as a stream: what is held is what the checked counts need, never
  // the whole file, and a file with more behind its last field is refused.
  TFileSource Source(FileName);
  TBinaryReader F(Source, FileName, AnimatorBufferBytes);
  auto Fresh = std::make_unique<TFrame>();
  // The image list is read first and then the actions, in the file's order. Nothing of this
  // animator changes until both are read and the length is checked.
  Fresh->ReadWithoutUpload(F);
  auto P = std::make_unique<TParsed>();
  ReadActions(F, *P);
  // Up to MaxTrailingBytes (4096) may follow the last field. For example, 5000 bytes left over
  // make the file be refused before anything is swapped in.
  if (F.Remaining() > MaxTrailingBytes)
    throw EInOutError("Cannot read file \"" + PrintableName(FileName) + "\": it is " + ByteSizeText(F.Size()) +
                      " (" + std::to_string(F.Size()) + " bytes), more than the " + std::to_string(F.Pos()) +
                      " bytes its contents need");

  // Everything is read: the old textures go, the new images come in.
  Frames->DeleteTextures();
  // The swaps are done only after every read has succeeded. The images are uploaded last, into the
  // current context.
  TakeActions(*P);
  Frames->TakeFrom(*Fresh);
  Frames->UploadAll();
}

int TAnimator::FrameCount(int32_t ActionKey, int Direction) const {
  // Out-of-range input gives 0 here instead of the ERangeError that ClearAnimation raises.
  if (Direction < 1 || Direction > Directions) return 0;
  const int A = IndexOfKey(ActionKey);
  if (A == 0) return 0;
  return Actions[static_cast<size_t>(A)].Animations[static_cast<size_t>(Direction)].FrameCount;
}

int32_t TAnimator::FrameKey(int32_t ActionKey, int Direction, int N) const {
  if (Direction < 1 || Direction > Directions) return 0;
  const int A = IndexOfKey(ActionKey);
  if (A == 0) return 0;
  const TAnimation& Anim = Actions[static_cast<size_t>(A)].Animations[static_cast<size_t>(Direction)];
  // N is checked against FrameCount, not Capacity, so the unused entries beyond FrameCount are
  // never returned.
  if (N < 1 || N > Anim.FrameCount) return 0;
  return Anim.Frames[static_cast<size_t>(N)].Key;
}
