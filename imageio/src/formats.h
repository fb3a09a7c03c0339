// formats.h -- one reader and one writer per file format.
#pragma once

#include "common.h"

namespace imageio::detail {

// Each reader decodes a whole file held in memory into image. read_memory picks the reader from
// options.format or sniff_format, turns any std::exception it throws into an out-of-memory result,
// and releases image to the caller only on success.
Result read_png(std::span<const BYTE> data, const ReadOptions &options, ImageHolder &image);
Result read_tiff(std::span<const BYTE> data, const ReadOptions &options, ImageHolder &image);
Result read_jpeg(std::span<const BYTE> data, const ReadOptions &options, ImageHolder &image);
Result read_bmp(std::span<const BYTE> data, const ReadOptions &options, ImageHolder &image);
Result read_pnm(std::span<const BYTE> data, const ReadOptions &options, ImageHolder &image);

// Each writer encodes src into out. write_memory clears out before the call and again on failure,
// so no partial bytes reach the caller.
Result write_png(const Source &src, const WriteOptions &options, std::vector<BYTE> &out);
Result write_tiff(const Source &src, const WriteOptions &options, std::vector<BYTE> &out);
Result write_jpeg(const Source &src, const WriteOptions &options, std::vector<BYTE> &out);
Result write_bmp(const Source &src, const WriteOptions &options, std::vector<BYTE> &out);
Result write_pnm(const Source &src, const WriteOptions &options, std::vector<BYTE> &out);

} // namespace imageio::detail
