// The operation framework: a descriptor per operation kind, and the run that brings an input to
// the operation's working format, provides its output and finishes it.
#include <algorithm>

#include "base/Errors.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

// How a kind picks its working depth per input depth: AllTwentyFour works at 24 everywhere;
// EightStays keeps 8-bit and raises the rest to 24; Identity keeps each of 8, 15, 16, 24 and 32;
// EightAndSixteenStay keeps both 8 and 16.
enum Formats { AllTwentyFour, EightStays, Identity, EightAndSixteenStay };

// One descriptor shared by every kind number in `kinds`. `range` is stored into each of the first
// paramCount parameter slots.
struct KindRow {
  std::initializer_list<int32_t> kinds;
  Formats formats;
  bool inPlace;
  bool paletteOnly;
  int32_t paramCount;
  QimgOpRange range;
  bool convertTarget;
  bool raiseToTarget;
};

// The descriptor table; kinds not listed (and numbers outside 0..42) take the settings of 0.
const KindRow kKinds[] = {
    {{0, 6, 33, 34, 35}, AllTwentyFour, true, false, 0, {}, false, false},
    {{1, 3, 5}, EightStays, true, true, 3, {-100, 100, 0}, false, false},
    {{2, 8, 9, 11, 27, 28, 31, 38}, AllTwentyFour, false, false, 0, {}, false, false},
    {{4}, EightStays, false, false, 1, {1, 10, 1}, false, false},
    {{7}, AllTwentyFour, false, false, 1, {1, 254, 1}, false, false},
    {{10, 15, 42}, EightStays, true, true, 0, {}, false, false},
    {{12, 17, 39}, EightStays, true, false, 0, {}, false, false},
    {{13, 18}, Identity, true, false, 0, {}, false, false},
    {{14}, EightStays, true, true, 3, {0.01, 5, 1}, false, false},
    {{16}, EightStays, true, true, 1, {-180, 180, 0}, false, false},
    {{19}, EightAndSixteenStay, true, true, 0, {}, false, false},
    {{20, 21, 22}, AllTwentyFour, true, false, 3, {1, 100, 1}, false, false},
    {{23}, AllTwentyFour, false, false, 1, {1, 7, 1}, false, false},
    {{24}, AllTwentyFour, true, false, 2, {2, 64, 2}, false, false},
    {{25}, EightStays, true, true, 3, {1, 255, 1}, false, false},
    {{26}, EightStays, true, true, 1, {-100, 100, 0}, false, false},
    {{29}, EightStays, true, true, 3, {128, 255, 1}, false, false},
    {{30}, Identity, true, true, 0, {}, false, false},
    {{32}, EightStays, true, true, 3, {255, 255, 0}, false, false},
    {{36}, Identity, false, false, 0, {}, true, false},
    {{37, 40}, EightStays, false, false, 0, {}, false, false},
    {{41}, Identity, false, false, 0, {}, false, true},
};

// The slot in WorkFormats for a depth. Every other depth maps to slot 5, which every format
// setting leaves at 24.
int32_t FormatIndex(int32_t pixelBits) {
  switch (pixelBits) {
    case 8: return 0;
    case 15: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 5;
  }
}

// ParamCount grows to cover the highest index stored: storing at 0, 1 and 2 gives 3.
void StoreParam(QimgOpInfo& info, int32_t index, const QimgOpRange& range) {
  info.Params[static_cast<size_t>(index)] = range;
  info.ParamCount = std::max(info.ParamCount, index + 1);
  info.HasParams = true;
}

}  // namespace

// Example: under EightStays a 15-bit input maps to slot 1, which holds 24.
int32_t ImgOpWorkFormat(const QimgOpInfo& info, int32_t pixelBits) {
  return info.WorkFormats[static_cast<size_t>(FormatIndex(pixelBits))];
}

// Starts from the defaults (size limits 4..4096, every slot 24, in place, not palette-only), then
// applies the first row that lists the kind and stops. An unlisted kind keeps the defaults, which
// equal row 0's settings.
void ImgOpInit(QimgOpInfo& info, int32_t kind) {
  Monitored([&] {
    info = QimgOpInfo{};
    for (auto& limit : info.SizeLimits) limit = {4, 4096};
    info.WorkFormats.fill(24);
    info.InPlace = true;
    info.PaletteOnly = false;
    info.Kind = kind;
    for (const KindRow& row : kKinds) {
      if (std::find(row.kinds.begin(), row.kinds.end(), kind) == row.kinds.end()) continue;
      switch (row.formats) {
        case AllTwentyFour:
          break;
        case Identity:
          info.WorkFormats = {8, 15, 16, 24, 32, 24};
          break;
        // Sets slot 2 to 16, then falls through so that slot 0 stays 8 as well.
        case EightAndSixteenStay:
          info.WorkFormats[2] = 16;
          [[fallthrough]];
        case EightStays:
          info.WorkFormats[0] = 8;
          break;
      }
      info.InPlace = row.inPlace;
      info.PaletteOnly = row.paletteOnly;
      for (int32_t i = 0; i < row.paramCount; ++i) StoreParam(info, i, row.range);
      info.ConvertTarget = row.convertTarget;
      info.RaiseToTarget = row.raiseToTarget;
      break;
    }
  });
}

// Chooses the run's Input and Output records and fills in their byte counts. The work on
// run.InputData / run.OutputData happens between this call and ImgOpEnd, which finishes the
// output.
void ImgOpBegin(const QimgOpInfo& info, QimgOpRun& run, Qimage* src, Qimage* dst, int32_t width,
                int32_t height) {
  Monitored([&] {
    // The run is set to all zero; its temporary is released only by ImgOpEnd.
    ImgFree(run.Temporary);
    run.FreeTemporary = run.CopyPixelsAtEnd = run.CopyPaletteAtEnd = run.SwapBack = false;
    run.InputRowBytes = run.OutputRowBytes = run.InputBytes = run.OutputBytes = 0;
    run.InputCount = run.OutputCount = run.InputPixels = run.OutputPixels = 0;
    run.InputDataBytes = run.OutputDataBytes = run.NewWidth = run.NewHeight = 0;
    run.Input = run.Output = nullptr;
    run.InputData = run.OutputData = nullptr;

    // A kind that cannot work in place must be given a destination.
    if (!info.InPlace && dst == nullptr) MonError(kErrClassImage, kImgInitFault);
    // Without a source, Input and Output stay nil, and ImgOpEnd then does nothing.
    if (src == nullptr) return;
    // Only a kind that may work in place gets this far without a destination: it works on src.
    if (dst == nullptr) dst = src;

    // f is the working depth; the input is brought to it below.
    int32_t f = ImgOpWorkFormat(info, src->PixelBits);
    // With RaiseToTarget, a shallower destination is raised to f, and a deeper one makes its own
    // depth the working one. Example: f 24 with a 32-bit destination makes f 32, so the source is
    // converted to 32.
    if (info.RaiseToTarget && dst != nullptr && dst->PixelBits != f) {
      if (dst->PixelBits < f) {
        ImgConvert(*dst, *dst, f);
      } else {
        f = dst->PixelBits;
      }
    } else if (info.ConvertTarget && dst != nullptr && dst->PixelBits != f) {
      ImgConvert(*dst, *dst, f);
    }

    // Three cases. A source at another depth gets a converted copy in the temporary as input. A
    // kind that cannot work in place, given one record, writes into the temporary, which is
    // swapped back at the end. Otherwise source and destination are used as they are.
    if (src->PixelBits != f) {
      ImgConvert(*src, run.Temporary, f);
      run.Input = &run.Temporary;
      run.Output = dst;
      run.FreeTemporary = true;
    } else if (!info.InPlace && src == dst) {
      ImgAlloc(run.Temporary, width, height, f);
      run.FreeTemporary = true;
      run.SwapBack = true;
      run.Input = src;
      run.Output = &run.Temporary;
    } else {
      run.Input = src;
      run.Output = dst;
    }
    Qimage& in = *run.Input;
    Qimage& out = *run.Output;
    // The output is sized to the requested width and height unless it is the input itself.
    if (run.Input != run.Output) {
      ImgAlloc(out, width, height, f);
      ImgSetFormat(out, width, height, f);
    }

    // Input counts come from the input's own size and output counts from the requested size.
    // Example: 100 x 50 at 24 bits gives OutputRowBytes 300 and OutputBytes 15000.
    run.InputRowBytes = in.Width * in.PixelBytes;
    run.InputBytes = run.InputRowBytes * in.Height;
    run.OutputRowBytes = out.PixelBytes * width;
    run.OutputBytes = run.OutputRowBytes * height;
    run.InputPixels = in.Width * in.Height;
    run.OutputPixels = width * height;
    run.NewWidth = width;
    run.NewHeight = height;

    // A palette-only kind on an 8-bit input works on 256 entries of 3 bytes (768 bytes) rather
    // than on pixels. The untouched pixels are copied to the output at the end.
    if (info.PaletteOnly && in.PixelBits == 8) {
      run.InputCount = run.OutputCount = 256;
      run.InputDataBytes = run.OutputDataBytes = 768;
      run.InputData = reinterpret_cast<uint8_t*>(in.Palette.data());
      run.OutputData = reinterpret_cast<uint8_t*>(out.Palette.data());
      run.CopyPixelsAtEnd = true;
    } else {
      run.InputCount = run.InputPixels;
      run.OutputCount = run.OutputPixels;
      run.InputData = in.Pixels;
      run.OutputData = out.Pixels;
      run.InputDataBytes = run.InputBytes;
      run.OutputDataBytes = run.OutputBytes;
      run.CopyPixelsAtEnd = false;
    }
    // ImgOpEnd uses this only when pixels are not copied, so the palette that a palette-only kind
    // produced is not overwritten.
    run.CopyPaletteAtEnd = in.PixelBits == 8;
  });
}

// Keeps the source's size; with no source the size is 0 x 0.
void ImgOpBegin(const QimgOpInfo& info, QimgOpRun& run, Qimage* src, Qimage* dst) {
  const int32_t width = src != nullptr ? src->Width : 0;
  const int32_t height = src != nullptr ? src->Height : 0;
  ImgOpBegin(info, run, src, dst, width, height);
}

// Copy first, then swap, then free, then set the size. With SwapBack the caller's record receives
// the temporary's result and its old pixels move into the temporary, which is then freed.
void ImgOpEnd(QimgOpRun& run) {
  Monitored([&] {
    if (run.Input == nullptr || run.Output == nullptr) return;
    if (run.CopyPixelsAtEnd) {
      ImgCopyPixels(*run.Input, *run.Output);
    } else if (run.CopyPaletteAtEnd) {
      ImgCopyPalette(*run.Input, *run.Output);
    }
    Qimage* output = run.Output;
    if (run.SwapBack) {
      ImgSwap(*run.Input, run.Temporary);
      output = run.Input;  // the caller's record now holds the result
    }
    if (run.FreeTemporary) ImgFree(run.Temporary);
    // The size is written onto whichever record now holds the result.
    output->Width = run.NewWidth;
    output->Height = run.NewHeight;
  });
}

}  // namespace velmora
