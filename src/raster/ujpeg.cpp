// libjpeg decoding and encoding. libjpeg reports fatal errors through a
// callback that must not return; we leave with longjmp to a frame that holds
// no C++ objects of its own, so nothing is skipped.
#include "raster/ujpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {

struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr Info) {
  auto* Err = reinterpret_cast<TJpegError*>(Info->err);
  (*Info->err->format_message)(Info, Err->Message);
  std::longjmp(Err->Jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// Stops a progressive file with more scans than any real picture has, before
// it costs minutes of decoding.
void JpegProgress(j_common_ptr Info) {
  if (!Info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number <= MaxJpegScans) return;
  auto* Err = reinterpret_cast<TJpegError*>(Info->err);
  std::snprintf(Err->Message, sizeof Err->Message, "JPEG file has more than %d scans", MaxJpegScans);
  std::longjmp(Err->Jump, 2);
}

// Caller-owned buffers of one decode, so that a longjmp out of libjpeg skips
// no destructor.
struct TDecodeBuffers {
  std::vector<uint8_t> Cmyk;  // one row of C, M, Y, K
  std::vector<uint8_t> Input;  // the window of a file read as a stream
};

// A file as libjpeg's input, read through a small window: the file is never
// held whole, and bytes behind the picture are never read.
struct TFileInput {
  jpeg_source_mgr Pub;
  TFileSource* File;
  uint64_t Pos;
  std::vector<uint8_t>* Window;
};

constexpr size_t JpegInputWindow = 64 << 10;

void InputInit(j_decompress_ptr) {}
void InputTerm(j_decompress_ptr) {}

boolean InputFill(j_decompress_ptr Info) {
  auto* In = reinterpret_cast<TFileInput*>(Info->src);
  uint8_t* Buf = In->Window->data();
  const ssize_t N = In->File->ReadAt(In->Pos, Buf, In->Window->size());
  if (N < 0) ERREXIT(Info, JERR_FILE_READ);
  if (N == 0) {
    // As libjpeg's own readers do: a file that ends early ends its picture.
    WARNMS(Info, JWRN_JPEG_EOF);
    Buf[0] = 0xFF;
    Buf[1] = JPEG_EOI;
    In->Pub.next_input_byte = Buf;
    In->Pub.bytes_in_buffer = 2;
    return TRUE;
  }
  In->Pos += static_cast<uint64_t>(N);
  In->Pub.next_input_byte = Buf;
  In->Pub.bytes_in_buffer = static_cast<size_t>(N);
  return TRUE;
}

void InputSkip(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  auto* In = reinterpret_cast<TFileInput*>(Info->src);
  const size_t Skip = static_cast<size_t>(Count);
  if (Skip <= In->Pub.bytes_in_buffer) {
    In->Pub.next_input_byte += Skip;
    In->Pub.bytes_in_buffer -= Skip;
    return;
  }
  In->Pos += Skip - In->Pub.bytes_in_buffer;
  In->Pub.bytes_in_buffer = 0;
}

// A JPEG file may hold four bytes for every sample of its picture (far more
// than the entropy-coded data of any real picture needs) and a slack for its
// metadata.
constexpr uint64_t JpegFileSlackBytes = 1 << 20;
uint64_t JpegBytesAllowed(const jpeg_decompress_struct& Info) {
  return uint64_t(Info.image_width) * Info.image_height * std::max(Info.num_components, 1) * 4 + JpegFileSlackBytes;
}

// C, M, Y, K to R, G, B (or R, G, B, X). Adobe's files hold the values
// inverted (0 is full ink); others hold them as they are.
void CmykToRgb(const uint8_t* Src, uint8_t* Dst, size_t Width, int Channels, bool Inverted) {
  for (size_t X = 0; X < Width; ++X, Src += 4, Dst += Channels) {
    const unsigned K = Inverted ? Src[3] : 255u - Src[3];
    for (int C = 0; C < 3; ++C) {
      const unsigned Ink = Inverted ? Src[C] : 255u - Src[C];
      Dst[C] = static_cast<uint8_t>((Ink * K + 127) / 255);
    }
  }
}

void TooLargeFileMessage(TJpegError& Err, uint64_t Size, const jpeg_decompress_struct& Info) {
  const std::string Text = "the file is " + ByteSizeText(Size) + " (" + std::to_string(Size) +
                           " bytes), more than the " + ByteSizeText(JpegBytesAllowed(Info)) + " that its " +
                           std::to_string(Info.image_width) + " x " + std::to_string(Info.image_height) +
                           " picture needs";
  std::snprintf(Err.Message, sizeof Err.Message, "%s", Text.c_str());
}

enum TDecodeResult { DecodeOk, DecodeLibError, DecodeTooLarge, DecodeNoMemory };

// Runs the whole decode of Size bytes at Data, or of File when it is given.
// Out.Pixels and the buffers are sized here but owned by the caller.
TDecodeResult DecodeInto(const uint8_t* Data, size_t Size, TFileSource* File, TJpegImage& Out, int Channels,
                         size_t Spare, TJpegError& Err, TDecodeBuffers& Buf) {
  TFileInput Input;
  std::memset(&Input, 0, sizeof Input);
  jpeg_decompress_struct Info;
  std::memset(&Info, 0, sizeof Info);
  jpeg_progress_mgr Progress;
  std::memset(&Progress, 0, sizeof Progress);
  Progress.progress_monitor = JpegProgress;
  Info.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  Err.Mgr.emit_message = JpegSilent;
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&Info);
    return DecodeLibError;
  }
  jpeg_create_decompress(&Info);
  Info.mem->max_memory_to_use = JpegMemoryLimit;
  Info.progress = &Progress;
  if (File) {
    Input.Pub.init_source = InputInit;
    Input.Pub.fill_input_buffer = InputFill;
    Input.Pub.skip_input_data = InputSkip;
    Input.Pub.resync_to_restart = jpeg_resync_to_restart;
    Input.Pub.term_source = InputTerm;
    Input.File = File;
    Input.Window = &Buf.Input;
    Info.src = &Input.Pub;
  } else {
    jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
  }
  jpeg_read_header(&Info, TRUE);
  if (File && File->Size() > JpegBytesAllowed(Info)) {
    TooLargeFileMessage(Err, File->Size(), Info);
    jpeg_destroy_decompress(&Info);
    return DecodeTooLarge;
  }
  if (Info.image_width < 1 || Info.image_height < 1 || Info.image_width > MaxJpegSide ||
      Info.image_height > MaxJpegSide) {
    std::snprintf(Err.Message, sizeof Err.Message, "JPEG picture %u x %u is too large (more than %d on a side)",
                  Info.image_width, Info.image_height, MaxJpegSide);
    jpeg_destroy_decompress(&Info);
    return DecodeTooLarge;
  }
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  Info.out_color_space = Cmyk ? JCS_CMYK : Channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
  Info.scale_num = 1;
  Info.scale_denom = 1;
  while ((Info.image_width + Info.scale_denom - 1) / Info.scale_denom > MaxJpegOutputSide ||
         (Info.image_height + Info.scale_denom - 1) / Info.scale_denom > MaxJpegOutputSide)
    Info.scale_denom *= 2;
  Info.dct_method = JDCT_ISLOW;
  Info.do_fancy_upsampling = TRUE;
  Info.do_block_smoothing = TRUE;
  jpeg_start_decompress(&Info);
  const size_t W = Info.output_width, H = Info.output_height;
  const size_t Stride = W * static_cast<size_t>(Channels);
  try {
    Out.Pixels.assign(Stride * H + Spare, 0);
    if (Cmyk) Buf.Cmyk.assign(W * 4, 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&Info);
    return DecodeNoMemory;
  }
  Out.Width = static_cast<int>(W);
  Out.Height = static_cast<int>(H);
  Out.Channels = Channels;
  const bool Inverted = Info.saw_Adobe_marker;
  while (Info.output_scanline < Info.output_height) {
    uint8_t* Dst = Out.Pixels.data() + Stride * Info.output_scanline;
    JSAMPROW Row = Cmyk ? Buf.Cmyk.data() : Dst;
    if (jpeg_read_scanlines(&Info, &Row, 1) == 1 && Cmyk) CmykToRgb(Row, Dst, W, Channels, Inverted);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return DecodeOk;
}

void Reset(TJpegImage& Out) {
  Out.Width = Out.Height = Out.Channels = 0;
  std::vector<uint8_t>().swap(Out.Pixels);
}

// Decodes the bytes at Data, or File when it is given.
bool Decode(const uint8_t* Data, size_t Size, TFileSource* File, TJpegImage& Out, int Channels, std::string* Why,
            size_t SpareBytes) {
  Reset(Out);
  if (Channels != 3 && Channels != 4) throw ERangeError("JPEG decoding: channels must be 3 or 4");
  if (File ? File->Size() < 4 : Data == nullptr || Size < 4) {
    if (Why) *Why = "not a JPEG file";
    return false;
  }
  TJpegError Err;
  Err.Message[0] = 0;
  TDecodeBuffers Buf;
  if (File) Buf.Input.resize(JpegInputWindow);
  const TDecodeResult Result = DecodeInto(Data, Size, File, Out, Channels, SpareBytes, Err, Buf);
  if (Result == DecodeOk) {
    if (Channels == 4)  // libjpeg leaves the X byte unspecified
      for (size_t I = 3, N = static_cast<size_t>(Out.Width) * Out.Height * 4; I < N; I += 4) Out.Pixels[I] = 255;
    return true;
  }
  if (Why) {
    const bool OverLimit =
        Result == DecodeNoMemory || Err.Mgr.msg_code == JERR_OUT_OF_MEMORY || Err.Mgr.msg_code == JERR_NO_BACKING_STORE;
    *Why = OverLimit ? "JPEG picture needs more memory than a picture may use (" +
                           std::to_string(JpegMemoryLimit >> 20) + " MiB besides its pixels)"
                     : std::string(Err.Message);
  }
  Reset(Out);
  return false;
}

}  // namespace

bool DecodeJpegMemory(const uint8_t* Data, size_t Size, TJpegImage& Out, int Channels, std::string* Why,
                      size_t SpareBytes) {
  return Decode(Data, Size, nullptr, Out, Channels, Why, SpareBytes);
}

bool DecodeJpegFile(const std::string& Path, TJpegImage& Out, int Channels, std::string* Why, size_t SpareBytes) {
  try {
    TFileSource File(Path);
    return Decode(nullptr, 0, &File, Out, Channels, Why, SpareBytes);
  } catch (...) {
    Reset(Out);
    if (Why) *Why = FailureReason(std::current_exception());
    return false;
  }
}

namespace {
int EncodeInto(const uint8_t* Rgb, int Width, int Height, int Quality, unsigned char*& Buf, unsigned long& Len,
               TJpegError& Err) {
  jpeg_compress_struct Info;
  std::memset(&Info, 0, sizeof Info);
  Info.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  Err.Mgr.emit_message = JpegSilent;
  if (setjmp(Err.Jump)) {
    jpeg_destroy_compress(&Info);
    return 1;
  }
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, &Buf, &Len);
  Info.image_width = static_cast<JDIMENSION>(Width);
  Info.image_height = static_cast<JDIMENSION>(Height);
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Quality, TRUE);
  jpeg_start_compress(&Info, TRUE);
  const size_t Stride = static_cast<size_t>(Width) * 3;
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<uint8_t*>(Rgb) + Stride * Info.next_scanline;
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  return 0;
}
}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* Rgb, int Width, int Height, int Quality) {
  if (Width < 1 || Height < 1 || Width > MaxJpegSide || Height > MaxJpegSide || Rgb == nullptr)
    throw EInOutError("JPEG encoding: picture size " + std::to_string(Width) + " x " + std::to_string(Height) +
                      " not possible");
  if (Quality < 1) Quality = 1;
  if (Quality > 100) Quality = 100;
  unsigned char* Buf = nullptr;
  unsigned long Len = 0;
  TJpegError Err;
  Err.Message[0] = 0;
  const int Result = EncodeInto(Rgb, Width, Height, Quality, Buf, Len, Err);
  std::vector<uint8_t> Out;
  if (Result == 0 && Buf) Out.assign(Buf, Buf + Len);
  std::free(Buf);
  if (Result != 0) throw EInOutError(std::string("JPEG encoding failed: ") + Err.Message);
  return Out;
}

void SaveJpegFile(const std::string& Path, const uint8_t* Rgb, int Width, int Height, int Quality) {
  const std::vector<uint8_t> Data = EncodeJpeg(Rgb, Width, Height, Quality);
  SafeSaveFile(Path, Data.data(), Data.size());
}
