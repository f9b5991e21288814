// Header writing and reading and the file wrappers of TObjRoot.
#include "blockmap/objroot.h"

#include <cstring>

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

void TObjRoot::SaveToFile(const std::string& FileName) {
  TBinaryWriter F;
  WriteHeader(F);
  WriteData(F);
  F.SaveToFile(FileName);
}

void TObjRoot::LoadFromFile(const std::string& FileName) {
  std::vector<uint8_t> Data = ReadWholeFile(FileName);
  TBinaryReader F(Data, FileName);
  ReadHeader(F);
  ReadData(F);
}
