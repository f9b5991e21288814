// Header writing and reading and the streaming file wrappers of TObjRoot.
#include "blockmap/objroot.h"

#include <cstring>

#include "raster/ufileutil.h"

void TObjRootDeleter::operator()(TObjRoot* Obj) const noexcept {
  if (!Obj) return;
  try {
    Obj->Destroy();
  } catch (...) {
    // A destructor must not throw; the memory goes in any case.
  }
  delete Obj;
}

void TObjRoot::Destroy() {
  Clear();
  Done();
}

void TObjRoot::WriteHeader(TBinaryWriter& F) {
  std::string Sig = GetSignature();
  Sig.resize(SignatureLength, ' ');
  F.Chars(Sig);
  F.F32(GetVersion());
}

void TObjRoot::ReadHeader(TBinaryReader& F) {
  FileVersion = -1.0f;
  HeaderValid = true;
  std::string Sig = F.Chars(SignatureLength);
  float Version = F.F32();
  std::string Own = GetSignature();
  Own.resize(SignatureLength, ' ');
  if (Version != GetVersion() || Sig != Own) HeaderValid = false;
}

// The body is encoded straight into the safe save's temporary file through
// the stream's buffer, so no copy of the whole file is held.
void TObjRoot::SaveToFile(const std::string& FileName) {
  TSafeSaveFile File(FileName);
  TBinaryWriter F(File);
  WriteHeader(F);
  WriteData(F);
  F.Flush();
  File.Commit();
}

void TObjRoot::LoadFromFile(const std::string& FileName) {
  TFileSource Source(FileName);
  TBinaryReader F(Source, FileName);
  ReadHeader(F);
  ReadData(F);
}
