// The program block's unit initialisations: every unit of the raster
// library is set up once, before the application, and released at exit.
#include <gtest/gtest.h>

#include "editor/uprogram.h"
#include "raster/Z3D.h"
#include "raster/Z3DGEN.h"
#include "raster/Z3DQVM.h"
#include "raster/font5x5.h"
#include "raster/usmallunits.h"

TEST(ProgramBlock, UnitsInitialiseOnceAndFinaliseAtExit) {
  InitializeUnits();
  EXPECT_EQ(Z3DTrigTable[450].Sin, 1024);
  EXPECT_EQ(Z3DPolyEntries.size(), 30720u);
  EXPECT_EQ(Z3DFaceSubmitHook, &Z3DFaceHook);
  EXPECT_EQ(Font5x5Table, &Font5x5BuiltIn);
  EXPECT_TRUE(GfxFirstFlag);
  // A second run of the initialisations changes nothing.
  Z3DBandSize = 7;
  Font5x5Mode = 3;
  InitializeUnits();
  EXPECT_EQ(Z3DBandSize, 7);
  EXPECT_EQ(Font5x5Mode, 3);
  FinalizeUnits();
  EXPECT_FALSE(Z3DSortBuffer.empty());
  FinalizeUnits();
  EXPECT_TRUE(Z3DSortBuffer.empty());
  EXPECT_EQ(GfxSpareBuffer, nullptr);
  InitializeUnits();
  EXPECT_EQ(Z3DBandSize, 32);
  FinalizeUnits();
}
