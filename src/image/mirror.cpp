// Mirroring left to right: in place by exchanging the two halves of each row, or into another
// record as reversed rows. Rows are worked on in groups of whole pixels read as wide words.
#include <bit>
#include <cstddef>
#include <cstring>

#include "base/Errors.h"
#include "image/ImgBasic.h"
#include "image/mirror_internal.h"
#include "image/pixelio.h"

namespace velmora {
namespace {

using pixelio::Load;
using pixelio::Store;

inline uint64_t Reverse8(uint64_t x) {
  x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
  x = ((x & 0x0000FFFF0000FFFFull) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFull);
  return (x << 32) | (x >> 32);
}

// Eight 1-byte pixels in reverse order.
struct Group8 {
  static constexpr size_t kPixels = 8;
  static constexpr size_t kBytes = 8;
  uint64_t v;
  static Group8 Read(const uint8_t* p) { return {Reverse8(Load<uint64_t>(p))}; }
  void Write(uint8_t* p) const { Store<uint64_t>(p, v); }
};

// Eight 3-byte pixels (24 bytes, three words) in reverse order. Every piece of an output word
// is read with one load placed so that its bytes already sit where the output wants them; a
// mask then keeps them. All loads stay inside the 24 bytes of the group.
struct Group24 {
  static constexpr size_t kPixels = 8;
  static constexpr size_t kBytes = 24;
  uint64_t a, b, c;
  static Group24 Read(const uint8_t* p) {
    const uint64_t x = Load<uint64_t>(p);
    const uint64_t z = Load<uint64_t>(p + 16);
    // Output pixel k is input pixel 7 - k: output byte j (of pixel k = j / 3) is input byte
    // 21 - 3k + j % 3.
    return {(z >> 40) | (Load<uint64_t>(p + 15) & 0x0000FFFFFF000000ull) |
                (Load<uint64_t>(p + 9) & 0xFFFF000000000000ull),
            ((z >> 8) & 0xFF) | (Load<uint64_t>(p + 11) & 0x00000000FFFFFF00ull) |
                (Load<uint64_t>(p + 5) & 0x00FFFFFF00000000ull) | ((x << 8) & 0xFF00000000000000ull),
            (Load<uint64_t>(p + 7) & 0xFFFFull) | (Load<uint64_t>(p + 1) & 0x000000FFFFFF0000ull) | (x << 40)};
  }
  void Write(uint8_t* p) const {
    Store<uint64_t>(p, a);
    Store<uint64_t>(p + 8, b);
    Store<uint64_t>(p + 16, c);
  }
};

inline void SwapPixel(uint8_t* x, uint8_t* y, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

// Exchanges pixel k with pixel width - 1 - k; the middle pixel of an odd width stays.
template <typename Group>
void MirrorRowInPlace(uint8_t* row, size_t width) {
  constexpr size_t g = Group::kPixels;
  constexpr size_t gb = Group::kBytes;
  constexpr size_t bytes = gb / g;
  uint8_t* left = row;
  uint8_t* right = row + width * bytes;  // one past the last pixel not yet exchanged
  size_t remaining = width;
  for (; remaining >= 2 * g; remaining -= 2 * g) {
    right -= gb;
    const Group l = Group::Read(left);
    const Group r = Group::Read(right);
    r.Write(left);
    l.Write(right);
    left += gb;
  }
  for (; remaining >= 2; remaining -= 2) {
    right -= bytes;
    SwapPixel(left, right, bytes);
    left += bytes;
  }
}

// Row of `in` with its pixels in reverse order into `out`.
template <typename Group>
void MirrorRowInto(const uint8_t* in, uint8_t* out, size_t width) {
  constexpr size_t g = Group::kPixels;
  constexpr size_t gb = Group::kBytes;
  constexpr size_t bytes = gb / g;
  const uint8_t* source = in + width * bytes;
  size_t k = 0;
  for (; k + g <= width; k += g, out += gb) {
    source -= gb;
    Group::Read(source).Write(out);
  }
  for (; k < width; ++k, out += bytes) {
    source -= bytes;
    std::memcpy(out, source, bytes);
  }
}

// Any other pixel size, one pixel at a time.
void MirrorRowsGeneric(const Qimage& in, Qimage& out) {
  const auto bytes = static_cast<size_t>(in.PixelBytes);
  const auto width = static_cast<size_t>(in.Width);
  const size_t rowBytes = width * bytes;
  for (int32_t r = 0; r < in.Height; ++r) {
    uint8_t* s = in.Pixels + static_cast<size_t>(r) * rowBytes;
    uint8_t* t = out.Pixels + static_cast<size_t>(r) * rowBytes;
    if (&in == &out) {
      for (size_t k = 0; k < width / 2; ++k) SwapPixel(s + k * bytes, s + (width - 1 - k) * bytes, bytes);
    } else {
      for (size_t k = 0; k < width; ++k) std::memcpy(t + k * bytes, s + (width - 1 - k) * bytes, bytes);
    }
  }
}

template <typename Group>
void MirrorRows(const Qimage& in, Qimage& out) {
  const auto width = static_cast<size_t>(in.Width);
  const size_t rowBytes = width * Group::kBytes / Group::kPixels;
  for (int32_t r = 0; r < in.Height; ++r) {
    const size_t offset = static_cast<size_t>(r) * rowBytes;
    if (&in == &out) {
      MirrorRowInPlace<Group>(out.Pixels + offset, width);
    } else {
      MirrorRowInto<Group>(in.Pixels + offset, out.Pixels + offset, width);
    }
  }
}

}  // namespace

void MirrorRow24(uint8_t* row, size_t width) { MirrorRowInPlace<Group24>(row, width); }

void MirrorPixelRows(const Qimage& in, Qimage& out) {
  switch (in.PixelBytes) {
    case 1:
      MirrorRows<Group8>(in, out);
      break;
    case 3:
      MirrorRows<Group24>(in, out);
      break;
    default:
      MirrorRowsGeneric(in, out);
      break;
  }
}

void ImgMirror(Qimage& src, Qimage& dst) {
  Monitored([&] {
    QimgOpInfo info;
    ImgOpInit(info, kOpMirror);
    QimgOpRun run;
    ImgOpBegin(info, run, &src, &dst);
    MirrorPixelRows(*run.Input, *run.Output);
    ImgOpEnd(run);
  });
}

}  // namespace velmora
