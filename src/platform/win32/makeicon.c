/* Writes the icon of velmora.scr: a photograph in a frame (sky, sun, two hills), at 32 x 32 and
 * 16 x 16, 32 bits per pixel with an AND mask. Run on the build machine; the .ico is never
 * committed. Usage: makeicon OUTPUT.ico */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static void put16(FILE* f, unsigned v) {
  fputc((int)(v & 0xFF), f);
  fputc((int)((v >> 8) & 0xFF), f);
}

static void put32(FILE* f, uint32_t v) {
  put16(f, v & 0xFFFF);
  put16(f, v >> 16);
}

/* The picture's colour at (x, y) of an n x n icon, top row first, as 0xAARRGGBB. */
static uint32_t pixel(int n, int x, int y) {
  const int frame = n / 16 + 1;
  const double u = (x + 0.5) / n, v = (y + 0.5) / n;
  if (x < frame || y < frame || x >= n - frame || y >= n - frame) return 0xFF5A3A1Eu; /* wooden frame */
  {
    const double sx = u - 0.70, sy = v - 0.30;
    if (sx * sx + sy * sy < 0.012) return 0xFFFFD23Cu; /* sun */
  }
  {
    const double h1 = 0.62 + 0.18 * (u - 0.30) * (u - 0.30) * 4.0; /* far hill */
    const double h2 = 0.80 - 0.10 * u;                            /* near hill */
    if (v > h2) return 0xFF2E7D32u;
    if (v > h1) return 0xFF66A84Au;
  }
  {
    const unsigned blue = (unsigned)(255 - 80 * v), green = (unsigned)(200 - 60 * v);
    return 0xFF000000u | (90u << 16) | (green << 8) | blue; /* sky, darker towards the hills */
  }
}

static uint32_t imageBytes(int n) {
  const uint32_t maskRow = (uint32_t)(((n + 31) / 32) * 4);
  return 40u + (uint32_t)(n * n * 4) + maskRow * (uint32_t)n;
}

static void writeImage(FILE* f, int n) {
  const int maskRow = ((n + 31) / 32) * 4;
  int x, y;
  put32(f, 40);
  put32(f, (uint32_t)n);
  put32(f, (uint32_t)(2 * n)); /* colour rows and mask rows */
  put16(f, 1);
  put16(f, 32);
  put32(f, 0);
  put32(f, (uint32_t)(n * n * 4));
  put32(f, 0);
  put32(f, 0);
  put32(f, 0);
  put32(f, 0);
  for (y = n - 1; y >= 0; --y) { /* bottom-up */
    for (x = 0; x < n; ++x) put32(f, pixel(n, x, y));
  }
  for (y = 0; y < n; ++y) { /* every pixel opaque */
    for (x = 0; x < maskRow; ++x) fputc(0, f);
  }
}

int main(int argc, char** argv) {
  static const int sizes[2] = {32, 16};
  uint32_t offset = 6 + 16 * 2;
  FILE* f;
  int i;
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
    return 2;
  }
  f = fopen(argv[1], "wb");
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  put16(f, 0);
  put16(f, 1); /* icon */
  put16(f, 2);
  for (i = 0; i < 2; ++i) {
    fputc(sizes[i], f);
    fputc(sizes[i], f);
    fputc(0, f);
    fputc(0, f);
    put16(f, 1);
    put16(f, 32);
    put32(f, imageBytes(sizes[i]));
    put32(f, offset);
    offset += imageBytes(sizes[i]);
  }
  for (i = 0; i < 2; ++i) writeImage(f, sizes[i]);
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
