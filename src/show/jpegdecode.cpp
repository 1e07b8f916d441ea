#include "show/jpegdecode.h"

#include <csetjmp>
#include <cstdio>

// libjpeg's headers need size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace velmora::jpeg {

struct Decoder::State {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  int32_t maxScans = 100;
};

namespace {

// Fatal errors return control to the function that set the jump.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* state = static_cast<Decoder::State*>(cinfo->client_data);
  std::longjmp(state->jump, 1);
}

// Warnings (corrupt data the decoder can go on with) are counted, never printed.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

// A progressive file with a great many scans can take many seconds to decode while the show
// is deaf to input: such files are refused.
void Progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* state = static_cast<Decoder::State*>(cinfo->client_data);
  if (d->is_decompressor && d->inputctl != nullptr && d->input_scan_number > state->maxScans) {
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    ErrorExit(cinfo);
  }
}

// Kept apart from the C++ member functions: between setjmp and the end of these functions
// only libjpeg runs, and no object with a destructor lives in their frames.
bool ReadHeaderC(Decoder::State* s, const uint8_t* data, size_t size, uint64_t maxPixels,
                 uint64_t maxMemory, uint32_t* width, uint32_t* height) {
  if (setjmp(s->jump) != 0) return false;
  jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  const uint64_t pixels = static_cast<uint64_t>(s->cinfo.image_width) * s->cinfo.image_height;
  if (pixels == 0 || pixels > maxPixels) return false;
  s->cinfo.mem->max_memory_to_use = static_cast<long>(maxMemory);
  // Best quality, the whole picture at once, as 24-bit colour.
  s->cinfo.dct_method = JDCT_ISLOW;
  s->cinfo.quantize_colors = FALSE;
  s->cinfo.buffered_image = FALSE;
  s->cinfo.scale_num = 1;
  s->cinfo.scale_denom = 1;
  s->cinfo.do_block_smoothing = TRUE;
  s->cinfo.out_color_space = JCS_EXT_BGR;
  *width = s->cinfo.image_width;
  *height = s->cinfo.image_height;
  return true;
}

bool DecodeC(Decoder::State* s, uint8_t* rows, size_t stride) {
  if (setjmp(s->jump) != 0) return false;
  if (!jpeg_start_decompress(&s->cinfo)) return false;
  if (s->cinfo.output_components != 3) return false;
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    JSAMPROW row = rows + static_cast<size_t>(s->cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&s->cinfo);
  return true;
}

}  // namespace

Decoder::Decoder() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->cinfo.err = jpeg_std_error(&s->errors);
  s->errors.error_exit = ErrorExit;
  s->errors.emit_message = EmitMessage;
  s->errors.output_message = OutputMessage;
  s->cinfo.client_data = s;
  jpeg_create_decompress(&s->cinfo);
  s->progress.progress_monitor = Progress;
  s->cinfo.progress = &s->progress;
  s->created = true;
}

Decoder::~Decoder() {
  if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

bool Decoder::ReadHeader(const uint8_t* data, size_t size, const Limits& limits, Header& header) {
  state_->maxScans = limits.maxScans;
  return ReadHeaderC(state_.get(), data, size, limits.maxPixels, limits.maxMemory, &header.width,
                     &header.height);
}

bool Decoder::Decode(uint8_t* rows, size_t stride) { return DecodeC(state_.get(), rows, stride); }

int32_t Decoder::Warnings() const { return static_cast<int32_t>(state_->errors.num_warnings); }

}  // namespace velmora::jpeg
