/* Writes the two CMYK JPEG fixtures with libjpeg's own encoder, from the two
 * flat blocks of blocks.ppm (200, 140, 90 | 110, 50, 0), 32 x 16 pixels:
 *   jpeg_cmyk_inverted.jpg  Adobe marker, transform 0, values 255 - ink
 *                           (the Photoshop convention);
 *   jpeg_cmyk_plain.jpg     no Adobe marker, values = ink.
 * Build and run in this folder: cc make_cmyk_jpegs.c -ljpeg && ./a.out */
#include <stdio.h>
#include <jpeglib.h>

static void Ink(int r, int g, int b, unsigned char ink[4]) {
  int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  int k = 255 - max;
  int c = max == 0 ? 0 : ((255 - r - k) * 255 + (255 - k) / 2) / (255 - k);
  int m = max == 0 ? 0 : ((255 - g - k) * 255 + (255 - k) / 2) / (255 - k);
  int y = max == 0 ? 0 : ((255 - b - k) * 255 + (255 - k) / 2) / (255 - k);
  ink[0] = (unsigned char)c;
  ink[1] = (unsigned char)m;
  ink[2] = (unsigned char)y;
  ink[3] = (unsigned char)k;
}

static void Write(const char* name, int inverted) {
  struct jpeg_compress_struct cinfo;
  struct jpeg_error_mgr jerr;
  unsigned char row[32 * 4];
  unsigned char left[4], right[4];
  JSAMPROW rows[1] = {row};
  FILE* out = fopen(name, "wb");
  int x, k;
  Ink(200, 140, 90, left);
  Ink(110, 50, 0, right);
  for (x = 0; x < 32; ++x) {
    for (k = 0; k < 4; ++k) {
      unsigned char v = x < 16 ? left[k] : right[k];
      row[4 * x + k] = (unsigned char)(inverted ? 255 - v : v);
    }
  }
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = 32;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_CMYK); /* stored as CMYK, not YCCK */
  jpeg_set_quality(&cinfo, 100, TRUE);
  cinfo.write_JFIF_header = FALSE;
  cinfo.write_Adobe_marker = inverted ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  fclose(out);
}

int main(void) {
  Write("jpeg_cmyk_inverted.jpg", 1);
  Write("jpeg_cmyk_plain.jpg", 0);
  return 0;
}
