// Sizing of the chunks read from an entry and of the buffer they inflate into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip {

// Stored bytes read per step, at most.
constexpr std::size_t kChunkLimit = 1u << 20;
// Chunks shrink below this only when memory is very short.
constexpr std::size_t kSmallestChunk = 512;
// Decoded data held at any time, at most, whatever the compression ratio;
// also the largest piece written at once (larger writes cost the system
// more than they save).
constexpr std::size_t kMaxOutputBuffer = 256u << 10;

// Expected inflate output of `chunk` stored bytes, from the directory's
// 32-bit sizes: a power of two.
std::uint64_t OutputEstimate(std::uint32_t uncompressedSize32, std::uint32_t compressedSize32,
                             std::uint64_t chunk);

// The next chunk: at most kChunkLimit and `remaining`, halved while its
// estimated output would reach a twentieth of the available memory.
std::size_t NextChunkSize(std::uint64_t remaining, std::uint32_t uncompressedSize32,
                          std::uint32_t compressedSize32, std::uint64_t availableMemory);

// The output buffer for a chunk: its estimate, capped at kMaxOutputBuffer.
std::size_t OutputBufferSize(std::uint32_t uncompressedSize32, std::uint32_t compressedSize32,
                             std::uint64_t chunk);

}  // namespace zip
