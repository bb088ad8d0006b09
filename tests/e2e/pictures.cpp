/*
 * Turns photos into plain RGB pixels, scores how close two pictures are, and reads Exif values,
 * mostly by running outside tools. The decoding functions have their tool write a PPM into a
 * temporary folder and load it with readPpm before that folder goes away. A failed tool gives an
 * empty picture, string or map, or a quality of 0, so callers check the result before comparing.
 */
#include "tests/e2e/pictures.h"

#include "tests/support/process.h"
#include "tests/support/tempdir.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

RgbPicture readPpm(const std::string &path)
{
    RgbPicture out;
    std::string bytes = readHostFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0)
        return RgbPicture();
    // The stream stops right behind the 255, and one whitespace byte separates it from the
    // samples. Only that one is skipped, since a sample may look like whitespace too. For "P6\n4
    // 2\n255\n" the samples start at byte 11 and take 24 bytes.
    size_t start = (size_t)in.tellg() + 1;
    size_t size = (size_t)out.width * (size_t)out.height * 3;
    if (bytes.size() < start + size)
        return RgbPicture();
    out.rgb.assign(bytes.begin() + (long)start, bytes.begin() + (long)(start + size));
    return out;
}

RgbPicture decodeJpeg(const std::string &path)
{
    TempDir work;
    std::string ppm = work.file("decoded.ppm");
    std::string out;
    if (runProcess({"djpeg", "-ppm", "-outfile", ppm, path}, &out) != 0)
        return RgbPicture();
    return readPpm(ppm);
}

RgbPicture referenceFit(const std::string &path, int maxSide)
{
    TempDir work;
    std::string ppm = work.file("fitted.ppm");
    std::string out;
    if (runProcess({KORVANEST_FIT_PATH, path, std::to_string(maxSide), ppm}, &out) != 0)
        return RgbPicture();
    return readPpm(ppm);
}

std::string preparedBytes(const std::string &path, int maxSide, int quality)
{
    TempDir work;
    std::string file = work.file("prepared.jpg");
    std::string out;
    if (runProcess(
            {KORVANEST_PREPARE_PATH, path, file, std::to_string(maxSide), std::to_string(quality)},
            &out)
        != 0)
        return std::string();
    return readHostFile(file);
}

RgbPicture jpegRoundTrip(const RgbPicture &picture, int quality)
{
    TempDir work;
    std::string ppm
        = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    ppm.append(picture.rgb.begin(), picture.rgb.end());
    std::string in = work.write("in.ppm", ppm), out = work.file("out.jpg");
    std::string text;
    if (runProcess({"cjpeg", "-quality", std::to_string(quality), "-outfile", out, in}, &text) != 0)
        return RgbPicture();
    return decodeJpeg(out);
}

double psnr(const RgbPicture &a, const RgbPicture &b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) {
        double d = (double)a.rgb[i] - (double)b.rgb[i];
        sum += d * d;
    }
    // Equal pictures would divide by zero below. Two empty pictures also end up here with 99, so
    // check ok() on both first.
    if (sum == 0)
        return 99;
    double mse = sum / (double)a.rgb.size();
    // If every sample is off by 1, the mean square error is 1 and the result about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 / mse);
}

std::map<std::string, std::string> exifTags(const std::string &path)
{
    std::map<std::string, std::string> tags;
    std::string out;
    if (runProcess({"exiftool", "-s", "-G0", "-n", "-charset", "filename=utf8", path}, &out) != 0)
        return tags;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // "[EXIF]          Make                            : Canon"
        size_t close = line.find(']');
        size_t colon = line.find(" : ");
        if (close == std::string::npos || colon == std::string::npos)
            continue;
        // The sample line above becomes the key "EXIF:Make" with the value "Canon". The split is
        // at the first " : ", so a value may contain another one.
        std::string group = line.substr(1, close - 1);
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        tags[group + ":" + name] = line.substr(colon + 3);
    }
    return tags;
}

int jpegQuality(const std::string &path)
{
    std::string out;
    if (runProcess({"exiftool", "-s3", "-JPEGQualityEstimate", path}, &out) != 0)
        return 0;
    // atoi gives 0 for text that doesn't start with a number.
    return atoi(out.c_str());
}
