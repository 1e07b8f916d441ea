// The Win32 graphics adapter on a real GDI (under Wine in the suite): the image library draws
// through it onto a window and into bitmaps, and what GDI holds afterwards is read back with
// GetPixel. Run on screens of 24, 16 and 8 bits per pixel; the last exercises the palette path
// (reduction to 8 bits, a realized logical palette, DIB_PAL_COLORS).
//   velmora_gditest EXPECTED_BITS [HOLD_MS]
// Prints one line per check and "N passed, N failed"; with HOLD_MS the window stays up that long
// after the line "drawn" so that a screenshot can be taken.
#include "platform/win32/Win32Api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Basic.h"
#include "image/ImgBasic.h"
#include "platform/win32/Win32Platform.h"

using namespace velmora;

namespace {

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  (ok ? g_passed : g_failed)++;
}

struct Quad {
  Colour tl = Rgb(255, 0, 0), tr = Rgb(0, 255, 0), bl = Rgb(0, 0, 255), br = Rgb(255, 255, 0);
};

// A 24-bit picture of four flat quarters.
void MakeQuad(Qimage& img, int32_t w, int32_t h) {
  const Quad q;
  ImgAlloc(img, w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const Colour c = y < h / 2 ? (x < w / 2 ? q.tl : q.tr) : (x < w / 2 ? q.bl : q.br);
      uint8_t* p = img.Pixels + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = BlueOf(c);
      p[1] = GreenOf(c);
      p[2] = RedOf(c);
    }
  }
}

bool Near(COLORREF got, Colour want, int tolerance) {
  return std::abs(GetRValue(got) - RedOf(want)) <= tolerance && std::abs(GetGValue(got) - GreenOf(want)) <= tolerance &&
         std::abs(GetBValue(got) - BlueOf(want)) <= tolerance;
}

std::string Hex(COLORREF c) {
  char b[16];
  std::snprintf(b, sizeof b, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return b;
}

// The four quarters of a drawn quad at (x, y) of size w x h, read back from dc.
void CheckQuad(HDC dc, int x, int y, int w, int h, int tolerance, const std::string& what) {
  const Quad q;
  const COLORREF got[4] = {GetPixel(dc, x + w / 4, y + h / 4), GetPixel(dc, x + 3 * w / 4, y + h / 4),
                           GetPixel(dc, x + w / 4, y + 3 * h / 4), GetPixel(dc, x + 3 * w / 4, y + 3 * h / 4)};
  const bool ok = Near(got[0], q.tl, tolerance) && Near(got[1], q.tr, tolerance) && Near(got[2], q.bl, tolerance) &&
                  Near(got[3], q.br, tolerance);
  Check(ok, what + " (" + Hex(got[0]) + " " + Hex(got[1]) + " " + Hex(got[2]) + " " + Hex(got[3]) + ")");
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ERASEBKGND) return 1;  // what the test drew stays
  if (m == WM_PAINT) {
    ValidateRect(h, nullptr);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount() - start < ms);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return 2;
  const int expectedBits = std::atoi(argv[1]);
  const DWORD holdMs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  win32::Win32Platform platform;
  const bool palette = expectedBits == 8;
  const int tolerance = expectedBits >= 24 ? 0 : 8;  // 16 bits keep 5 or 6 bits of a channel

  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VelmoraGdiTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "Velmora GDI test", WS_POPUP | WS_VISIBLE, 0, 0, 320,
                                240, nullptr, nullptr, wc.hInstance, nullptr);
  Pump(100);
  HDC dc = GetDC(window);
  {
    win32::Win32Canvas canvas(dc);
    Check(canvas.BitsPerPixel() == expectedBits, "the window's device has " + std::to_string(canvas.BitsPerPixel()) +
                                                     " bits per pixel, " + std::to_string(expectedBits) + " expected");
    Check(canvas.HasPalette() == palette, palette ? "it is a palette device" : "it is no palette device");
    canvas.FillRect(Rect{0, 0, 320, 240}, Rgb(0, 0, 0));

    // The image library's draw: the picture's rows handed over directly (a width whose rows
    // are 4-byte aligned) and through an aligned bottom-up copy (an odd width).
    for (int32_t w : {64, 61}) {
      Qimage img;
      ImgInit(img);
      MakeQuad(img, w, 48);
      const int x = w == 64 ? 0 : 80;
      ImgDraw(img, canvas, x, 0);
      CheckQuad(dc, x, 0, w, 48, tolerance, "ImgDraw of a 24-bit picture " + std::to_string(w) + " pixels wide");
      ImgFree(img);
    }
    if (palette) {
      Check(DisplayPalette != 0, "drawing on the palette device made the display palette");
      PALETTEENTRY system[256] = {};
      const UINT n = GetSystemPaletteEntries(dc, 0, 256, system);
      int found = 0;
      const Quad q;
      for (Colour c : {q.tl, q.tr, q.bl, q.br}) {
        for (UINT i = 0; i < n; ++i) {
          if (system[i].peRed == RedOf(c) && system[i].peGreen == GreenOf(c) && system[i].peBlue == BlueOf(c)) {
            found++;
            break;
          }
        }
      }
      Check(found == 4, "the system palette holds the picture's four colours (" + std::to_string(found) + " found)");
    }

    // The second way of drawing a DIB: through a DIB section and BitBlt.
    {
      Qimage img;
      ImgInit(img);
      MakeQuad(img, 64, 48);
      DibInfo info{};
      info.header.width = 64;
      info.header.height = 48;  // bottom-up
      info.header.bitCount = 24;
      info.header.compression = kBiRgb;
      std::string rows(static_cast<size_t>(DibRowBytes(64, 24, 4)) * 48, '\0');
      ImgToDibRows(img.Pixels, rows.data(), 64, 48, 24);
      Check(canvas.DrawDibIndirect(160, 0, 64, 48, 0, 0, rows.data(), info, DibColourUse::Rgb),
            "DrawDibIndirect makes its DIB section");
      CheckQuad(dc, 160, 0, 64, 48, palette ? 16 : tolerance, "DrawDibIndirect of a 24-bit bottom-up DIB");
      ImgFree(img);
    }

    // A bitmap of the screen's format: drawn into, read back by the image library.
    {
      std::unique_ptr<Bitmap> bitmap = Gfx().CreateBitmap();
      Check(bitmap->Empty(), "a new bitmap is empty");
      bitmap->SetWidth(61);
      bitmap->SetHeight(47);
      Check(!bitmap->Empty() && bitmap->Width() == 61 && bitmap->Height() == 47, "the bitmap takes its size");
      Qimage img;
      ImgInit(img);
      MakeQuad(img, 61, 47);
      ImgDraw(img, bitmap->GetCanvas(), 0, 0);
      BitmapShape shape;
      Check(bitmap->Describe(shape) && shape.width == 61 && shape.height == 47 && shape.bits == nullptr,
            "the bitmap describes itself as a device-dependent bitmap of its size");
      Check(shape.bitsPixel == GetDeviceCaps(dc, BITSPIXEL),
            "the bitmap has the screen's depth (" + std::to_string(shape.bitsPixel) + " bits)");
      canvas.Draw(0, 60, *bitmap);
      CheckQuad(dc, 0, 60, 61, 47, palette ? 16 : tolerance, "the bitmap drawn onto the window");
      if (!palette) {
        Qimage back;
        ImgInit(back);
        Check(ImgFromBitmap(*bitmap, back) != 0, "ImgFromBitmap reads the bitmap");
        if (shape.bitsPixel == 16) {
          // The system says where the channels lie (Wine keeps 5-5-5 in a 16-bit bitmap, most
          // Windows displays 5-6-5); the library takes the bitmap's own words in that layout.
          const ChannelMasks& m = shape.channelMasks;
          char masks[40];
          std::snprintf(masks, sizeof masks, "%04x %04x %04x", m[0], m[1], m[2]);
          Check(m == kMasks555 || m == kMasks565, std::string("the bitmap reports its channel masks (") + masks + ")");
          // The words are in that layout: a colour whose words differ in the two, filled by GDI.
          auto probe = Gfx().CreateBitmap();
          probe->SetWidth(2);
          probe->SetHeight(1);
          probe->GetCanvas().FillRect(Rect{0, 0, 2, 1}, Rgb(128, 64, 200));
          uint16_t held[2] = {0, 0};
          probe->ReadBits(sizeof held, held);
          Check(held[0] == (m == kMasks555 ? 0x4119 : 0x8219),
                "a colour filled in is held in that layout (" + std::to_string(held[0]) + ")");
          Check(back.PixelBits == (m == kMasks555 ? 15 : 16),
                "the picture read back has the library's format of that layout (" + std::to_string(back.PixelBits) +
                    " bits)");
          std::string raw(static_cast<size_t>(shape.widthBytes) * 47, '\0');
          bitmap->ReadBits(static_cast<int32_t>(raw.size()), raw.data());
          const size_t x = 61 * 3 / 4, y = 47 * 3 / 4;
          Check(std::memcmp(raw.data() + y * shape.widthBytes + 2 * x, back.Pixels + (y * 61 + x) * 2, 2) == 0,
                "the picture read back holds the bitmap's own 16-bit words");
          // Rows asked as 5-6-5 come in the layout the answer's masks name (Wine answers in the
          // bitmap's own).
          DibInfo info{};
          info.header.width = 61;
          info.header.height = 47;
          info.header.bitCount = 16;
          info.header.compression = kBiBitfields;
          std::memcpy(info.colours, kMasks565.data(), sizeof kMasks565);
          std::string rows(static_cast<size_t>(DibRowBytes(61, 16, 4)) * 47, '\0');
          const int32_t lines = bitmap->ReadDibRows(47, rows.data(), info);
          uint16_t word = 0;
          std::memcpy(&word, rows.data() + (47 - 1 - y) * DibRowBytes(61, 16, 4) + 2 * x, 2);
          ChannelMasks after{};
          std::memcpy(after.data(), info.colours, sizeof after);
          std::snprintf(masks, sizeof masks, "%04x %04x %04x", after[0], after[1], after[2]);
          Check(lines == 47 && (after == kMasks565 || after == kMasks555) &&
                    word == (after == kMasks555 ? 0x7FE0 : 0xFFE0),
                std::string("its rows asked as 5-6-5 come as ") + masks + " and hold yellow in that layout (" +
                    std::to_string(word) + ")");
        }
        ImgConvert(back, back, 24);
        const uint8_t* p = back.Pixels + (static_cast<size_t>(47 * 3 / 4) * 61 + 61 * 3 / 4) * 3;
        Check(back.Width == 61 && back.Height == 47 && std::abs(p[0] - 0) <= tolerance &&
                  std::abs(p[1] - 255) <= tolerance && std::abs(p[2] - 255) <= tolerance,
              "the bottom-right quarter read back is yellow (" + std::to_string(p[2]) + " " + std::to_string(p[1]) + " " +
                  std::to_string(p[0]) + ")");
        ImgFree(back);
      }
      // Resizing keeps what still fits.
      bitmap->SetWidth(80);
      canvas.Draw(80, 60, *bitmap);
      CheckQuad(dc, 80, 60, 61, 47, palette ? 16 : tolerance, "a widened bitmap keeps its picture");

      // Text of the caption's kind: Arial bold with a cell height, drawn without a box.
      Canvas& c = bitmap->GetCanvas();
      c.FillRect(Rect{0, 0, 80, 47}, Rgb(0, 0, 0));
      c.SetFont("Arial", 16, true);
      const TextSize size = c.TextExtent("Velmora");
      Check(size.cx > 20 && size.cy == 16, "the text measures " + std::to_string(size.cx) + " x " +
                                               std::to_string(size.cy) + " with a cell height of 16");
      c.TextOut(2, 2, "Velmora", Rgb(192, 224, 255));
      canvas.Draw(160, 60, *bitmap);
      int lit = 0;
      for (int y = 62; y < 62 + size.cy; ++y) {
        for (int x = 162; x < 162 + size.cx; ++x) lit += GetPixel(dc, x, y) != RGB(0, 0, 0) ? 1 : 0;
      }
      Check(lit > 20, "the text is drawn (" + std::to_string(lit) + " pixels lit)");
      ImgFree(img);
    }
  }
  std::printf("drawn\n");
  if (holdMs > 0) Pump(holdMs);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
