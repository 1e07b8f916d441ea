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
  bool (*abandon)(void* context) noexcept = nullptr;
  void* abandonContext = nullptr;
  Failure failure = Failure::None;
  // The first Exif block (an APP1 segment holds at most 65,533 bytes): kept by the decoder's
  // own segment reader, so that neither many nor large segments cost more than this.
  uint8_t exif[65533];
  size_t exifSize = 0;
  bool exifSeen = false;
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
// is deaf to input: such files are refused as soon as the scan beyond the limit begins. And a
// decode nobody waits for any more (the user is back) is abandoned between two row groups.
void Progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* state = static_cast<Decoder::State*>(cinfo->client_data);
  if (d->is_decompressor && d->inputctl != nullptr && d->input_scan_number > state->maxScans) {
    state->failure = Failure::TooManyScans;
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    ErrorExit(cinfo);
  }
  if (state->abandon != nullptr && state->abandon(state->abandonContext)) {
    state->failure = Failure::Abandoned;
    ErrorExit(cinfo);
  }
}

// One byte through libjpeg's source. The file and memory sources used here never suspend
// (at the end of the data they hand out an end marker), so false does not happen with them.
bool NextByte(j_decompress_ptr cinfo, uint8_t& byte) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return false;
  byte = *src->next_input_byte++;
  src->bytes_in_buffer--;
  return true;
}

// APP1 segments: the first one that is an Exif block is kept for its orientation; every other
// one is skipped as libjpeg skips segments it does not read.
boolean ReadApp1(j_decompress_ptr cinfo) {
  auto* s = static_cast<Decoder::State*>(cinfo->client_data);
  uint8_t high = 0;
  uint8_t low = 0;
  if (!NextByte(cinfo, high) || !NextByte(cinfo, low)) return FALSE;
  long length = static_cast<long>(high << 8 | low) - 2;
  if (!s->exifSeen && length >= 6) {
    size_t kept = 0;
    while (kept < static_cast<size_t>(length) && kept < sizeof s->exif) {
      if (!NextByte(cinfo, s->exif[kept])) return FALSE;
      ++kept;
    }
    length -= static_cast<long>(kept);
    if (s->exif[0] == 'E' && s->exif[1] == 'x' && s->exif[2] == 'i' && s->exif[3] == 'f' && s->exif[4] == 0 &&
        s->exif[5] == 0) {
      s->exifSeen = true;
      s->exifSize = kept;
    }
  }
  if (length > 0) (*cinfo->src->skip_input_data)(cinfo, length);
  return TRUE;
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
  header->orientation = s->exifSeen ? ExifOrientation(s->exif, s->exifSize) : Orientation::Upright;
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

bool DecodeC(Decoder::State* s, RowTarget* target) {
  if (setjmp(s->jump) != 0) return false;
  JSAMPROW pointers[kRowsPerCall];
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    int32_t room = 0;
    size_t stride = 0;
    uint8_t* rows = target->Room(room, stride);
    JDIMENSION count = s->cinfo.output_height - s->cinfo.output_scanline;
    if (count > static_cast<JDIMENSION>(room)) count = static_cast<JDIMENSION>(room);
    if (count > kRowsPerCall) count = kRowsPerCall;
    for (JDIMENSION i = 0; i < count; ++i) pointers[i] = rows + static_cast<size_t>(i) * stride;
    const JDIMENSION got = rows == nullptr || count == 0 ? 0 : jpeg_read_scanlines(&s->cinfo, pointers, count);
    if (got == 0) {
      s->failure = Failure::Fatal;
      return false;
    }
    target->Filled(static_cast<int32_t>(got));
  }
  jpeg_finish_decompress(&s->cinfo);
  return true;
}

// The whole picture into one block.
class WholeRows final : public RowTarget {
 public:
  WholeRows(uint8_t* rows, size_t stride) : next_(rows), stride_(stride) {}
  uint8_t* Room(int32_t& rows, size_t& stride) noexcept override {
    rows = kRowsPerCall;
    stride = stride_;
    return next_;
  }
  void Filled(int32_t rows) noexcept override { next_ += static_cast<size_t>(rows) * stride_; }

 private:
  uint8_t* next_;
  size_t stride_;
};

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
  jpeg_set_marker_processor(&s->cinfo, JPEG_APP0 + 1, ReadApp1);
  s->created = true;
}

Decoder::~Decoder() {
  if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

bool Decoder::ReadHeader(const uint8_t* data, size_t size, const Limits& limits, Header& header) {
  state_->maxScans = limits.maxScans;
  state_->abandon = limits.abandon;
  state_->abandonContext = limits.abandonContext;
  state_->failure = Failure::None;
  state_->exifSeen = false;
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
  state_->abandon = limits.abandon;
  state_->abandonContext = limits.abandonContext;
  state_->failure = Failure::None;
  state_->exifSeen = false;
  return FileSourceC(state_.get(), file) && ReadHeaderC(state_.get(), fileBytes, &limits, &header);
}

bool Decoder::Start() {
  if (state_->started) return true;
  if (state_->failure != Failure::None || !StartC(state_.get())) return false;
  state_->started = true;
  return true;
}

bool Decoder::Decode(uint8_t* rows, size_t stride) {
  WholeRows whole(rows, stride);
  return Decode(whole);
}

bool Decoder::Decode(RowTarget& target) { return Start() && DecodeC(state_.get(), &target); }

int32_t Decoder::Warnings() const { return static_cast<int32_t>(state_->errors.num_warnings); }

Failure Decoder::LastFailure() const { return state_->failure; }

int32_t Decoder::LastMessageCode() const { return state_->errors.msg_code; }

}  // namespace velmora::jpeg
