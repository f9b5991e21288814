// libjpeg decoding and encoding. libjpeg reports fatal errors through a
// callback that must not return; we leave with longjmp to a frame that holds
// no C++ objects of its own, so nothing is skipped.
#include "raster/ujpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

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

// Runs the whole decode; returns 0 on success, 1 on a libjpeg error, 2 for a
// refused picture size. Out.Pixels is sized by the caller-owned vector.
int DecodeInto(const uint8_t* Data, size_t Size, TJpegImage& Out, int Channels, size_t Spare, TJpegError& Err) {
  jpeg_decompress_struct Info;
  std::memset(&Info, 0, sizeof Info);
  Info.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  Err.Mgr.emit_message = JpegSilent;
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&Info);
    return 1;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
  jpeg_read_header(&Info, TRUE);
  if (Info.image_width < 1 || Info.image_height < 1 || Info.image_width > MaxJpegSide ||
      Info.image_height > MaxJpegSide) {
    jpeg_destroy_decompress(&Info);
    return 2;
  }
  Info.out_color_space = Channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
  Info.dct_method = JDCT_ISLOW;
  Info.do_fancy_upsampling = TRUE;
  Info.do_block_smoothing = TRUE;
  jpeg_start_decompress(&Info);
  const size_t W = Info.output_width, H = Info.output_height;
  const size_t Stride = W * static_cast<size_t>(Channels);
  Out.Width = static_cast<int>(W);
  Out.Height = static_cast<int>(H);
  Out.Channels = Channels;
  Out.Pixels.assign(Stride * H + Spare, 0);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Out.Pixels.data() + Stride * Info.output_scanline;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return 0;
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
  const int Result = DecodeInto(Data, Size, Out, Channels, SpareBytes, Err);
  if (Result == 0) {
    if (Channels == 4)  // libjpeg leaves the X byte unspecified
      for (size_t I = 3, N = static_cast<size_t>(Out.Width) * Out.Height * 4; I < N; I += 4) Out.Pixels[I] = 255;
    return true;
  }
  if (Why) *Why = Result == 2 ? "picture too large" : Err.Message;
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
