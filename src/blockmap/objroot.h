// Base of the objects that save themselves to a file of their own: a fixed
// 36-byte header (32-character signature, 4-byte float version) around a body
// that each descendant writes and reads through its hooks.
#pragma once

#include <memory>
#include <string>

#include "raster/ubinstream.h"

class TObjRoot;

// Deleting through this runs the descendant's Clear and Done before the
// object goes, which a C++ destructor of the base could not dispatch.
struct TObjRootDeleter {
  void operator()(TObjRoot* Obj) const noexcept;
};
template <class T>
using TObjPtr = std::unique_ptr<T, TObjRootDeleter>;

class TObjRoot {
public:
  static constexpr int SignatureLength = 32;

  float FileVersion = 0.0f;
  bool HeaderValid = false;

  virtual ~TObjRoot() = default;
  TObjRoot(const TObjRoot&) = delete;
  TObjRoot& operator=(const TObjRoot&) = delete;

  // The two-phase constructor: builds T, then runs its own Init and Clear.
  template <class T, class... Args>
  static TObjPtr<T> Create(Args&&... A) {
    TObjPtr<T> Obj(new T(std::forward<Args>(A)...));
    Obj->Init();
    Obj->Clear();
    return Obj;
  }
  // Clear, then Done: what the destructor of an object made by Create runs.
  void Destroy();

  virtual void Init() {}
  virtual void Done() {}
  virtual void Clear() {}
  virtual float GetVersion() const { return 0.0f; }
  virtual std::string GetSignature() const { return std::string(SignatureLength, '_'); }
  virtual void WriteHeader(TBinaryWriter& F);
  virtual void ReadHeader(TBinaryReader& F);
  virtual void WriteData(TBinaryWriter&) {}
  virtual void ReadData(TBinaryReader&) {}
  // Saves safely (temporary file, then rename); raises EInOutError on failure.
  virtual void SaveToFile(const std::string& FileName);
  // A mismatching header only clears HeaderValid; the body is read all the same.
  virtual void LoadFromFile(const std::string& FileName);

protected:
  TObjRoot() = default;
};
