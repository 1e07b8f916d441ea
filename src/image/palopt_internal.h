// The steps of the palette optimiser, visible to its tests. Not part of the library's
// interface: callers use PalOptimize from PalOpt.h.
#pragma once

#include <array>
#include <cstdint>

#include "image/ImgBasic.h"

namespace velmora {

constexpr int32_t kPalCubeCells = 262144;  // 64 x 64 x 64 cells, 6 bits per channel
constexpr int32_t kPalMaxBoxes = 256;
// Channel weights of every colour distance: the squares of 30, 59 and 11.
constexpr int32_t kPalWeightRed = 900;
constexpr int32_t kPalWeightGreen = 3481;
constexpr int32_t kPalWeightBlue = 121;

// One box of the cut; all bounds are inclusive 6-bit levels.
struct PalBox {
  int32_t R0, R1;
  int32_t G0, G1;
  int32_t B0, B1;
  int32_t DR, DG, DB;  // R1 - R0, G1 - G0, B1 - B0
  int32_t Extent;      // 121 x (DR^2 + DG^2 + DB^2); the box can be cut while it is positive
  double VarR, VarG, VarB;  // weighted squared spreads of the box's pixels
  int32_t MidR, MidG, MidB;  // where a cut along each axis falls
};

// The work area of one PalOptimize call. Cube cells hold, by stage: pixel count - 1 (-1 for
// none), then palette indices (-1 outside every box), then indices with cached nearest-colour
// results.
struct PalWork {
  int32_t Cube[kPalCubeCells];
  int32_t UsedCells;
  QpalEntry WorkPalette[256];
  int32_t LevelMap[256];
  int32_t BoxCount;
  PalBox Boxes[kPalMaxBoxes];
  int32_t MaxColours;
};

// The work area while a call runs; nil between calls.
extern PalWork* PalData;

// The cell of a colour with 8-bit components: red level fastest.
inline int32_t PalCell(int32_t red, int32_t green, int32_t blue) {
  return (red >> 2) + 64 * (green >> 2) + 4096 * (blue >> 2);
}
// The cell of 6-bit levels.
inline int32_t PalLevelCell(int32_t r, int32_t g, int32_t b) { return r + 64 * g + 4096 * b; }

// Adds `pixels` to a cell holding count - 1, stopping at 2,147,483,647.
void PalCountAdd(int32_t& cell, int64_t pixels);

void PalInit();                        // allocates the work area if needed and clears the cube
void PalHistogram(const Qimage& src);  // monitored
void PalHistogram8(const Qimage& src);  // monitored: the count of an 8-bit picture
void PalBuild(int32_t colours);

int32_t PalCountUsed();
void PalSplit();
struct PalCut {
  int32_t Box;   // QUndefined when no box can be cut
  int32_t Axis;  // 0 red, 1 green, 2 blue
};
PalCut PalFindSplit();
void PalShrink(PalBox& box);
void PalBoxStats(PalBox& box);

enum class PalMeanForm { Plain, Palette };
struct PalColour {
  int32_t Red, Green, Blue;
};
// Plain form: the mean in 6-bit levels, halves to even. Palette form: 8-bit components
// through LevelMap.
PalColour PalBoxMean(const PalBox& box, PalMeanForm form);
void PalBoxFill(const PalBox& box, int32_t index);
void PalBoxPalette();
void PalDirectPalette();
void PalBlackFirst();
int32_t PalNearest(int32_t red, int32_t green, int32_t blue, int32_t count, const QpalEntry* palette);

void PalConvert(Qimage& src, Qimage& dst, int32_t mode);  // monitored
// The mapping routines read pixels of `step` bytes (blue, green, red first), packed in rows of
// width x step bytes, and write one index per pixel into dst. All monitored.
void PalMapPlain(const uint8_t* pixels, int32_t step, Qimage& dst);
void PalMapMatrix(const uint8_t* pixels, int32_t step, Qimage& dst);
void PalMapDiffuse(uint8_t* pixels, int32_t step, Qimage& dst);  // changes the pixels
void PalMap8(const Qimage& src, Qimage& dst);

using PalErrors = std::array<int32_t, 513>;
// Entry e + 256: the share a / 16 of an error e that a neighbour receives.
void PalErrorTable(PalErrors& table, int32_t a);

void PalFree();

}  // namespace velmora
