// Two small units of the raster library that only hold start-up data: one
// owning a buffer reference (null at start-up, released at exit if set) and
// one owning two flags (true and false at start-up). Each runs its
// initialisation once, from the program block, and its finalisation once at
// exit; a counter guards against running either twice.
#pragma once

#include <cstddef>
#include <memory>

// The buffer unit. Nothing in the program sets the buffer.
inline std::unique_ptr<unsigned char[]> GfxSpareBuffer;
inline size_t GfxSpareBufferBytes = 0;
void InitSpareBufferUnit();
void FinalizeSpareBufferUnit();

// The flag unit.
inline bool GfxFirstFlag = false;
inline bool GfxSecondFlag = false;
void InitFlagsUnit();
void FinalizeFlagsUnit();
