// Helpers of the resampling, resizing and blur tests: images made at test time, their bytes, and
// the vector level switched for the length of a scope.
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "imagelib/resampling.h"

typedef std::vector<UBYTE> Bytes;

inline size_t imageBytes(const struct Image *image)
{
    return (size_t)image->width * image->height * GetBytesPerPixel(image);
}

inline Bytes bytesOf(const struct Image *image)
{
    return Bytes(image->data, image->data + imageBytes(image));
}

// An image of the given bytes (repeated or cut to fit); NULL only on short memory.
inline struct Image *imageOf(LONG width, LONG height, ULONG format, const Bytes &bytes)
{
    struct Image *image = NewImage(width, height, format, 0);
    if (image)
        for (size_t i = 0; i < imageBytes(image); i++)
            image->data[i] = bytes[i % bytes.size()];
    return image;
}

inline struct Image *randomImage(LONG width, LONG height, ULONG format, unsigned seed)
{
    struct Image *image = NewImage(width, height, format, 0);
    std::mt19937 random(seed);
    if (image)
        for (size_t i = 0; i < imageBytes(image); i++)
            image->data[i] = (UBYTE)random();
    return image;
}

inline struct Image *flatImage(LONG width, LONG height, ULONG format, const Bytes &pixel)
{
    return imageOf(width, height, format, pixel);
}

// Which vector paths the library may take while this lives: none, SSE4.1 only, or whatever the
// processor has. The start-up's detection is run again on the way in and out.
enum class Vector { Off, Sse41, Best };

class VectorLevel {
public:
    explicit VectorLevel(Vector level)
    {
        unsetenv("KORVANEST_NO_VECTOR");
        unsetenv("KORVANEST_NO_AVX2");
        if (level == Vector::Off)
            setenv("KORVANEST_NO_VECTOR", "1", 1);
        if (level == Vector::Sse41)
            setenv("KORVANEST_NO_AVX2", "1", 1);
        DetectAltiVec();
    }
    ~VectorLevel()
    {
        unsetenv("KORVANEST_NO_VECTOR");
        unsetenv("KORVANEST_NO_AVX2");
        DetectAltiVec();
    }
    VectorLevel(const VectorLevel &) = delete;
    VectorLevel &operator=(const VectorLevel &) = delete;
};

// A pixel's bytes formatted for failure messages.
inline std::string describe(const Bytes &bytes)
{
    std::string text;
    for (UBYTE b : bytes)
        text += std::to_string(b) + " ";
    return text;
}
