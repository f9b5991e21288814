// libjpeg decoding and encoding. libjpeg reports fatal errors through a
// callback that must not return; we leave with longjmp to a frame that holds
// no C++ objects of its own, so nothing is skipped.
#include "raster/ujpeg.h"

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
};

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

enum TDecodeResult { DecodeOk, DecodeLibError, DecodeTooLarge, DecodeNoMemory };

// Runs the whole decode. Out.Pixels and the buffers are sized here but owned
// by the caller.
TDecodeResult DecodeInto(const uint8_t* Data, size_t Size, TJpegImage& Out, int Channels, size_t Spare,
                         TJpegError& Err, TDecodeBuffers& Buf) {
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
  jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
  jpeg_read_header(&Info, TRUE);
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

}  // namespace

bool DecodeJpegMemory(const uint8_t* Data, size_t Size, TJpegImage& Out, int Channels, std::string* Why,
                      size_t SpareBytes) {
  Reset(Out);
  if (Channels != 3 && Channels != 4) throw ERangeError("JPEG decoding: channels must be 3 or 4");
  if (Data == nullptr || Size < 4) {
    if (Why) *Why = "not a JPEG file";
    return false;
  }
  TJpegError Err;
  Err.Message[0] = 0;
  TDecodeBuffers Buf;
  const TDecodeResult Result = DecodeInto(Data, Size, Out, Channels, SpareBytes, Err, Buf);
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

bool DecodeJpegFile(const std::string& Path, TJpegImage& Out, int Channels, std::string* Why, size_t SpareBytes) {
  std::vector<uint8_t> Data;
  try {
    Data = ReadWholeFile(Path);
  } catch (const EInOutError& E) {
    Reset(Out);
    if (Why) *Why = E.what();
    return false;
  }
  return DecodeJpegMemory(Data.data(), Data.size(), Out, Channels, Why, SpareBytes);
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
