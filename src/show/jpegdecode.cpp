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
  bool started = false;
  int32_t maxScans = 100;
  Failure failure = Failure::None;
};

namespace {

// Rows handed to libjpeg per call: its own output groups are at most a few rows high.
constexpr int kRowsPerCall = 16;

// Fatal errors return control to the function that set the jump.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* state = static_cast<Decoder::State*>(cinfo->client_data);
  if (state->failure == Failure::None) state->failure = Failure::Fatal;
  std::longjmp(state->jump, 1);
}

// Warnings (corrupt data the decoder can go on with) are counted, never printed.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

// A progressive file with a great many scans can take many seconds to decode while the show
// is deaf to input: such files are refused as soon as the scan beyond the limit begins.
void Progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* state = static_cast<Decoder::State*>(cinfo->client_data);
  if (d->is_decompressor && d->inputctl != nullptr && d->input_scan_number > state->maxScans) {
    state->failure = Failure::TooManyScans;
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    ErrorExit(cinfo);
  }
}

// Between setjmp and the end of these functions only libjpeg runs, and no object with a
// destructor lives in their frames.
bool ReadHeaderC(Decoder::State* s, uint64_t fileBytes, const Limits* limits, Header* header) {
  if (setjmp(s->jump) != 0) return false;
  if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) {
    s->failure = Failure::Fatal;
    return false;
  }
  const uint64_t pixels = static_cast<uint64_t>(s->cinfo.image_width) * s->cinfo.image_height;
  if (pixels == 0 || pixels > limits->maxPixels) {
    s->failure = Failure::TooLarge;
    return false;
  }
  // Huffman coding spends at least one bit on every 8 x 8 block of every scan that covers
  // it, so a file far smaller than that is mostly missing, and decoding it would spend the
  // time and memory of the whole claimed size on a grey nothing. Arithmetic coding has no
  // such floor (a flat picture takes a few hundred bytes at any size) and is not weighed.
  if (limits->maxPixelsPerByte != 0 && !s->cinfo.arith_code && pixels > limits->plausibleFloor &&
      pixels / limits->maxPixelsPerByte > fileBytes) {
    s->failure = Failure::Implausible;
    return false;
  }
  // Beyond this libjpeg would need a backing store, which this build has not: the start of
  // the decompression then fails instead of taking gigabytes for coefficient buffers.
  s->cinfo.mem->max_memory_to_use = static_cast<long>(limits->maxMemory);
  // Best quality, the whole picture at once, as 24-bit colour.
  s->cinfo.dct_method = JDCT_ISLOW;
  s->cinfo.quantize_colors = FALSE;
  s->cinfo.buffered_image = FALSE;
  s->cinfo.scale_num = 1;
  s->cinfo.scale_denom = 1;
  s->cinfo.do_block_smoothing = TRUE;
  s->cinfo.out_color_space = JCS_EXT_BGR;
  header->width = s->cinfo.image_width;
  header->height = s->cinfo.image_height;
  header->components = s->cinfo.num_components;
  header->progressive = s->cinfo.progressive_mode != 0;
  header->arithmetic = s->cinfo.arith_code != 0;
  return true;
}

bool StartC(Decoder::State* s) {
  if (setjmp(s->jump) != 0) return false;
  if (!jpeg_start_decompress(&s->cinfo)) {
    s->failure = Failure::Fatal;
    return false;
  }
  if (s->cinfo.output_components != 3) {
    s->failure = Failure::NotBgr;
    return false;
  }
  return true;
}

bool DecodeC(Decoder::State* s, uint8_t* rows, size_t stride) {
  if (setjmp(s->jump) != 0) return false;
  JSAMPROW pointers[kRowsPerCall];
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    const JDIMENSION first = s->cinfo.output_scanline;
    JDIMENSION count = s->cinfo.output_height - first;
    if (count > kRowsPerCall) count = kRowsPerCall;
    for (JDIMENSION i = 0; i < count; ++i) pointers[i] = rows + static_cast<size_t>(first + i) * stride;
    if (jpeg_read_scanlines(&s->cinfo, pointers, count) == 0) {
      s->failure = Failure::Fatal;
      return false;
    }
  }
  jpeg_finish_decompress(&s->cinfo);
  return true;
}

bool MemorySourceC(Decoder::State* s, const uint8_t* data, size_t size) {
  if (setjmp(s->jump) != 0) return false;
  jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
  return true;
}

bool FileSourceC(Decoder::State* s, std::FILE* file) {
  if (setjmp(s->jump) != 0) return false;
  jpeg_stdio_src(&s->cinfo, file);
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
  state_->failure = Failure::None;
  if (data == nullptr || size == 0) {
    // libjpeg treats an empty memory source as a fatal error too; saying so here keeps the
    // null pointer away from it.
    state_->failure = Failure::Fatal;
    return false;
  }
  return MemorySourceC(state_.get(), data, size) && ReadHeaderC(state_.get(), size, &limits, &header);
}

bool Decoder::ReadHeader(std::FILE* file, uint64_t fileBytes, const Limits& limits, Header& header) {
  state_->maxScans = limits.maxScans;
  state_->failure = Failure::None;
  return FileSourceC(state_.get(), file) && ReadHeaderC(state_.get(), fileBytes, &limits, &header);
}

bool Decoder::Start() {
  if (state_->started) return true;
  if (state_->failure != Failure::None || !StartC(state_.get())) return false;
  state_->started = true;
  return true;
}

bool Decoder::Decode(uint8_t* rows, size_t stride) { return Start() && DecodeC(state_.get(), rows, stride); }

int32_t Decoder::Warnings() const { return static_cast<int32_t>(state_->errors.num_warnings); }

Failure Decoder::LastFailure() const { return state_->failure; }

int32_t Decoder::LastMessageCode() const { return state_->errors.msg_code; }

}  // namespace velmora::jpeg
