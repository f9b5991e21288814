// Per-pixel bump mapping with the GL_NV_register_combiners extension: its
// entry points, the combiner programs and the switches of the bump pass.
// Without the extension on the current context every routine does nothing.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

struct TCombinerProcs {
  PFNGLCOMBINERPARAMETERFVNVPROC CombinerParameterfvNV = nullptr;
  PFNGLCOMBINERPARAMETERFNVPROC CombinerParameterfNV = nullptr;
  PFNGLCOMBINERPARAMETERINVPROC CombinerParameteriNV = nullptr;
  PFNGLCOMBINERINPUTNVPROC CombinerInputNV = nullptr;
  PFNGLCOMBINEROUTPUTNVPROC CombinerOutputNV = nullptr;
  PFNGLFINALCOMBINERINPUTNVPROC FinalCombinerInputNV = nullptr;
};

// The entry points as last looked up, and the combiner program to load.
extern TCombinerProcs CombinerProcs;
extern int32_t CombinerMode;

// Looks the six entry points up for the current context; all stay null when
// its extension string does not name GL_NV_register_combiners.
void LoadRegisterCombinerProcs();
// True when glCombinerParameteriNV and glActiveTextureARB are there. The
// entry points are looked up again only after another context was made
// current, not on every call (the bump pass calls it for every face).
bool CombinersAvailable();

void EnableBumpCombiners();
void DisableBumpCombiners();
// The light direction (x, y, z) is passed as ((x + 1) / 2, (y + 1) / 2, (z + 1) / 2).
void SetBumpLightColor(float R, float G, float B);
// Colour texture on unit 0, bump texture on unit 1; unit 0 stays active.
void BindBumpTextures(GLuint Tex0, GLuint Tex1);
// Stores Mode when the combiners are available; returns the availability.
bool SetCombinerMode(int Mode);
// Loads the program of CombinerMode: 0 gives (N . L) x colour texture; 1, 2,
// 3 and 11 are variants; any other mode loads nothing.
void SetupCombiners();
