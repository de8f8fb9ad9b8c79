/* The baseline of `zatool t`: raw inflate of one entry's deflate data with
 * zlib and nothing else, 1 MiB of input and 4 MiB of output at a time, the
 * output thrown away.
 *
 * usage: zlib_inflate ARCHIVE OFFSET LENGTH    (prints the decoded length) */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  FILE* in = fopen(argv[1], "rb");
  if (!in || fseeko(in, atoll(argv[2]), SEEK_SET) != 0) return 1;
  long long left = atoll(argv[3]);
  static unsigned char input[1 << 20], output[4 << 20];
  z_stream stream = {0};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return 1;
  unsigned long long total = 0;
  int status = Z_OK;
  while (left > 0 && status != Z_STREAM_END) {
    size_t n = fread(input, 1, left < (long long)sizeof input ? (size_t)left : sizeof input, in);
    if (n == 0) return 1;
    left -= (long long)n;
    stream.next_in = input;
    stream.avail_in = (uInt)n;
    do {
      stream.next_out = output;
      stream.avail_out = sizeof output;
      status = inflate(&stream, Z_NO_FLUSH);
      if (status < 0 && status != Z_BUF_ERROR) return 1;
      total += sizeof output - stream.avail_out;
    } while (stream.avail_out == 0 && status != Z_STREAM_END);
  }
  inflateEnd(&stream);
  printf("%llu\n", total);
  return 0;
}
