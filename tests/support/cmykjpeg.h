// Four-component JPEG files as other programs write them, made through
// libjpeg for tests of the readers.
#pragma once

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// Encodes W x H pixels of C, M, Y, K ink values (0 no ink, 255 full ink) as a
// four-component JPEG. Adobe's files hold the values inverted and say so in
// their marker; a plain CMYK file holds them as they are.
enum class TInk { AdobeCmyk, AdobeYcck, PlainCmyk };

inline std::vector<uint8_t> EncodeInks(const std::vector<uint8_t>& Inks, int W, int H, TInk Kind) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Len = 0;
  jpeg_mem_dest(&Info, &Buf, &Len);
  Info.image_width = static_cast<JDIMENSION>(W);
  Info.image_height = static_cast<JDIMENSION>(H);
  Info.input_components = 4;
  Info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 100, TRUE);
  jpeg_set_colorspace(&Info, Kind == TInk::AdobeYcck ? JCS_YCCK : JCS_CMYK);
  Info.write_Adobe_marker = Kind != TInk::PlainCmyk;
  jpeg_start_compress(&Info, TRUE);
  std::vector<uint8_t> Row(static_cast<size_t>(W) * 4);
  while (Info.next_scanline < Info.image_height) {
    const uint8_t* Src = &Inks[static_cast<size_t>(Info.next_scanline) * W * 4];
    for (size_t I = 0; I < Row.size(); ++I) Row[I] = Kind == TInk::PlainCmyk ? Src[I] : 255 - Src[I];
    JSAMPROW P = Row.data();
    jpeg_write_scanlines(&Info, &P, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<uint8_t> Out(Buf, Buf + Len);
  std::free(Buf);
  return Out;
}

