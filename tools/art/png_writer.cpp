/*
 * Turns a cairo picture into a complete PNG in memory and, on request, stores it on disk.
 * encodePng passes the pixels through straightRows, filteredImage and deflateAll, each working on
 * the whole output of the one before, and then wraps the result in chunks. writePng opens the
 * target file only after encoding has succeeded, so a failed encoding leaves an existing file as
 * it was.
 */
#include "png_writer.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvendal::art {
namespace {

using Bytes = std::vector<unsigned char>;

// Shifting gives the same byte order on any host: 448 becomes 00 00 01 C0.
void appendBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// The array reference admits only four-letter literals, whose terminating zero is left out. The
// length counts the data alone, while the CRC covers type and data, so `start` is taken after the
// length has been written.
void appendChunk(Bytes& out, const char (&type)[5], const Bytes& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Straight (not premultiplied) RGBA rows, as PNG stores them.
std::vector<Bytes> straightRows(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s);
    const int height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<Bytes> rows(height, Bytes(static_cast<std::size_t>(width) * 4));
    for (int y = 0; y < height; ++y) {
        // Cairo may pad its rows, so they are found by stride and not by width * 4.
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        unsigned char* out = rows[y].data();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            const std::uint32_t a = p >> 24;
            // Undoes the premultiplication with rounding: colour 64 at alpha 128 gives (16320 +
            // 64) / 128 = 128. A premultiplied channel never exceeds its alpha, so the result
            // stays within 255. Alpha 0 has no colour to recover and must not reach the division.
            const auto straight = [a](std::uint32_t c) {
                return a == 0 ? 0u : (c * 255 + a / 2) / a;
            };
            out[4 * x] = static_cast<unsigned char>(straight((p >> 16) & 255));
            out[4 * x + 1] = static_cast<unsigned char>(straight((p >> 8) & 255));
            out[4 * x + 2] = static_cast<unsigned char>(straight(p & 255));
            out[4 * x + 3] = static_cast<unsigned char>(a);
        }
    }
    return rows;
}

// Picks the neighbour closest to left + up - upLeft: for 10, 20 and 12 the estimate is 18, so up
// wins. Ties go to left, then up; decoders repeat the same choice, so this order must not change.
unsigned char paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return static_cast<unsigned char>(left);
    }
    return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// Each row gets the filter whose output has the smallest sum of absolute
// (signed) bytes, the usual heuristic for compressing well.
Bytes filteredImage(const std::vector<Bytes>& rows) {
    constexpr int pixelBytes = 4;
    Bytes out;
    // PNG treats the row above the first one as all zeros.
    const Bytes zeros(rows.empty() ? 0 : rows[0].size(), 0);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Bytes& row = rows[y];
        const Bytes& prior = y == 0 ? zeros : rows[y - 1];
        std::array<Bytes, 5> candidates;
        for (int filter = 0; filter < 5; ++filter) {
            Bytes& f = candidates[filter];
            f.resize(row.size());
            for (std::size_t i = 0; i < row.size(); ++i) {
                // The left neighbour is a whole pixel back, so red is predicted from red. The
                // first pixel has none and uses 0.
                const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
                const int up = prior[i];
                const int upLeft = i >= pixelBytes ? prior[i - pixelBytes] : 0;
                int predicted = 0;
                switch (filter) {
                case 1: predicted = left; break;
                case 2: predicted = up; break;
                case 3: predicted = (left + up) / 2; break;
                case 4: predicted = paeth(left, up, upLeft); break;
                default: break;
                }
                // The difference wraps modulo 256, and the decoder's addition wraps back: 5 - 10
                // is stored as 251.
                f[i] = static_cast<unsigned char>(row[i] - predicted);
            }
        }
        int best = 0;
        long bestCost = -1;
        for (int filter = 0; filter < 5; ++filter) {
            long cost = 0;
            for (const unsigned char b : candidates[filter]) {
                // Bytes from 128 up count as negative, so 251 costs 5.
                cost += b < 128 ? b : 256 - b;
            }
            // The negative start value lets the first filter in; the strict comparison keeps the
            // lowest number on a tie.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = filter;
            }
        }
        // The decoder needs the filter number in front of each row, so a row takes width * 4 + 1
        // bytes.
        out.push_back(static_cast<unsigned char>(best));
        out.insert(out.end(), candidates[best].begin(), candidates[best].end());
    }
    return out;
}

bool deflateAll(const Bytes& in, Bytes& out) {
    // `size` goes in as the room available, enough for the worst case, and comes back as the bytes
    // used, hence the second resize.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out.resize(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    out.resize(size);
    return true;
}

}  // namespace

bool encodePng(const Surface& surface, std::vector<unsigned char>& png, std::string& error) {
    cairo_surface_t* s = surface.get();
    // straightRows reads 32-bit pixels with alpha in the top byte, which other formats do not
    // have.
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        error = "not an ARGB32 picture";
        return false;
    }
    Bytes compressed;
    if (!deflateAll(filteredImage(straightRows(s)), compressed)) {
        error = "compression failed";
        return false;
    }

    // The assignment drops whatever the caller's buffer held; on the failures above, that buffer
    // is left alone.
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBigEndian(header, static_cast<std::uint32_t>(cairo_image_surface_get_width(s)));
    appendBigEndian(header, static_cast<std::uint32_t>(cairo_image_surface_get_height(s)));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return true;
}

bool writeFileBytes(const std::vector<unsigned char>& bytes, const std::string& path, std::string& error) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot create the file";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Closing comes even after a short write, to release the handle. Its result counts too,
    // because buffered bytes may reach the disk only here.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

bool writePng(const Surface& surface, const std::string& path, std::string& error) {
    Bytes png;
    return encodePng(surface, png, error) && writeFileBytes(png, path, error);
}

}  // namespace orvendal::art
