// The buffer unit and the flag unit.
#include "raster/usmallunits.h"

namespace {
int BufferInitCount = 0;
int FlagsInitCount = 0;
}  // namespace

void InitSpareBufferUnit() {
  // Only the first call resets; later calls just count.
  if (BufferInitCount++ > 0) return;
  GfxSpareBuffer.reset();
  GfxSpareBufferBytes = 0;
}

void FinalizeSpareBufferUnit() {
  // An unmatched call leaves a zero count alone; only the call that brings the count to zero
  // releases the buffer.
  if (BufferInitCount == 0 || --BufferInitCount > 0) return;
  if (GfxSpareBuffer) {
    GfxSpareBuffer.reset();
    GfxSpareBufferBytes = 0;
  }
}

void InitFlagsUnit() {
  if (FlagsInitCount++ > 0) return;
  GfxFirstFlag = true;
  GfxSecondFlag = false;
}

void FinalizeFlagsUnit() {
  if (FlagsInitCount > 0) --FlagsInitCount;
}
