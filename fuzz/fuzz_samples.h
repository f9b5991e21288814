// Sample objects that the fuzz targets read into and the seed generator
// writes, full snapshots that tell whether a refused input changed an object,
// and the check that stops a fuzz run when a loader breaks its promise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blockmap/udatakeeper.h"
#include "view/utextures.h"

// A set of Entries entries; slot 0 named in every entry, slot 2 in every
// second one, distinct modes and GL names; small pixel buffers when asked.
void FillSampleSet(TTextureS& Set, int Entries, bool WithPixels);
// Groups groups, each owning a sample set of a few entries.
void FillSampleWrapper(TTextureWrapper& Wrapper, int Groups, bool WithPixels);
// A store with Items placed objects.
void FillSampleKeeper(TDataKeeper& Keeper, int Items);

// Every field of the object, pixels and GL names included, as bytes.
std::vector<uint8_t> SnapshotSet(const TTextureS& Set);
std::vector<uint8_t> SnapshotWrapper(const TTextureWrapper& Wrapper);
std::vector<uint8_t> SnapshotKeeper(const TBaseDataKeeper& Keeper);

// Prints What and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void FuzzFail(const std::string& What);
inline void FuzzCheck(bool Ok, const std::string& What) {
  if (!Ok) FuzzFail(What);
}
