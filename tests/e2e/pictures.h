// What the whole-program tests check in a stored photo: its pixels against a reference, and its
// Exif tags as exiftool reads them.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool ok() const { return width > 0 && height > 0; }
};

// A binary PPM (P6, maxval 255).
RgbPicture readPpm(const std::string &path);
// Any JPEG decoded by djpeg (the reference decoder).
RgbPicture decodeJpeg(const std::string &path);
// The image library's own Lanczos3 fit of a file into maxSide x maxSide (korvanest-e2e-fit).
RgbPicture referenceFit(const std::string &path, int maxSide);
// The upload's own preparation of a file (korvanest-e2e-prepare): the bytes the program sends;
// empty when it fails.
std::string preparedBytes(const std::string &path, int maxSide, int quality);
// The picture encoded by cjpeg at the quality and decoded again: what a JPEG of that quality
// loses of it, as a yardstick.
RgbPicture jpegRoundTrip(const RgbPicture &picture, int quality);
// Peak signal-to-noise ratio in dB of two pictures of one size (99 when equal, 0 when the
// sizes differ).
double psnr(const RgbPicture &a, const RgbPicture &b);
// exiftool -s's tags of a file (name -> value, as printed), -n for numbers.
std::map<std::string, std::string> exifTags(const std::string &path);
// The JPEG quality estimated from its quantisation tables by exiftool's -JPEGQualityEstimate,
// or 0 when exiftool gives none.
int jpegQuality(const std::string &path);
