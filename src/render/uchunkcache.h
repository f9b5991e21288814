// The chunks a pass of the renderer keeps: one per (layer, chunk x, chunk y)
// of the map, made when a pass first asks for it, kept while passes use it,
// and dropped, with the GL objects it holds, once KRenderKeepPasses passes
// have gone by without using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

// The passes a chunk stays kept without being drawn.
constexpr uint64_t KRenderKeepPasses = 120;

template <class TChunk>
class TChunkCache {
public:
  // The key of chunk (L, CX, CY).
  static uint64_t Key(int L, int CX, int CY) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(L)) << 40) ^
           (static_cast<uint64_t>(static_cast<uint32_t>(CX)) << 20) ^ static_cast<uint32_t>(CY);
  }

  // Counts one more pass; the chunks it uses are kept from this one on.
  void BeginPass() { ++FPass; }
  uint64_t Pass() const { return FPass; }

  // Chunk (L, CX, CY), made empty where it is not kept, and used by this pass.
  TChunk& Use(int L, int CX, int CY) {
    TEntry& E = FChunks[Key(L, CX, CY)];
    if (!E.Chunk) E.Chunk = std::make_unique<TChunk>();
    E.LastPass = FPass;
    return *E.Chunk;
  }
  // Chunk (L, CX, CY) where it is kept, else null; its use is not counted.
  TChunk* Find(int L, int CX, int CY) const {
    const auto It = FChunks.find(Key(L, CX, CY));
    return It == FChunks.end() ? nullptr : It->second.Chunk.get();
  }

  // Ends a pass: every 64th pass drops the chunks no pass has used for
  // KRenderKeepPasses passes, handing each to Drop (for its GL objects) first.
  template <class FDrop>
  void EndPass(FDrop&& Drop) {
    if (FPass % 64 != 0) return;
    for (auto It = FChunks.begin(); It != FChunks.end();) {
      if (It->second.LastPass + KRenderKeepPasses < FPass) {
        Drop(*It->second.Chunk);
        It = FChunks.erase(It);
      } else {
        ++It;
      }
    }
  }
  // Drops every chunk, each handed to Drop first.
  template <class FDrop>
  void Clear(FDrop&& Drop) {
    for (auto& [Key, E] : FChunks) Drop(*E.Chunk);
    FChunks.clear();
  }
  // Fn(chunk) for every kept chunk, in no particular order.
  template <class Fn>
  void ForEach(Fn&& F) const {
    for (const auto& [Key, E] : FChunks) F(static_cast<const TChunk&>(*E.Chunk));
  }
  size_t Size() const { return FChunks.size(); }

private:
  struct TEntry {
    std::unique_ptr<TChunk> Chunk;
    uint64_t LastPass = 0;
  };
  std::unordered_map<uint64_t, TEntry> FChunks;
  uint64_t FPass = 0;
};
