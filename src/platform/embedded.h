/*
 * Defines a macro that gives linked-in bytes an accessor returning a span over them.
 */
#pragma once
// Bytes linked into the executable by orvendal_embed() (cmake/EmbedFiles.cmake).
#include <cstddef>
#include <span>

// For the symbol logo it declares logo and logo_size and defines logo_bytes(); extern "C" requires
// namespace scope.
#define ORVENDAL_EMBEDDED(symbol)                            \
    extern "C" const unsigned char symbol[];                 \
    extern "C" const std::size_t symbol##_size;              \
    inline std::span<const unsigned char> symbol##_bytes()   \
    {                                                        \
        return {symbol, symbol##_size};                      \
    }
