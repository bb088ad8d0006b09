// Resampler benchmarks: ResampleImage with Lanczos3 of a 6000 x 4000 photo (ARGB32 and RGB24) to
// fit 1600 x 1600, with the vector unit off, at SSE4.1 and at AVX2, on one task and split across
// the workers; ResizeImage and ResizeImageInPlace bilinear of the same photo to 120 x 90.
// Counters: source and result megapixels per second, and the peak memory one call adds
// (resident-set peak after a reset, measured on an untimed call in a child process).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "imagelib/resampling.h"

namespace {

const LONG kWidth = 6000, kHeight = 4000, kBox = 1600;

enum Level { LEVEL_SCALAR = 0, LEVEL_SSE41 = 1, LEVEL_AVX2 = 2 };

// A photo-like test picture: smooth gradients with some detail; the content does not change the
// work, which is pure integer arithmetic.
struct Image *makePhoto(ULONG format)
{
    struct Image *image = NewImage(kWidth, kHeight, format, 0);
    if (!image)
        return nullptr;
    LONG bpp = (LONG)GetBytesPerPixel(image);
    UBYTE *p = image->data;
    unsigned noise = 12345;
    for (LONG y = 0; y < kHeight; y++)
        for (LONG x = 0; x < kWidth; x++, p += bpp) {
            noise = noise * 1103515245u + 12345u;
            UBYTE n = (UBYTE)(noise >> 27);
            UBYTE rgb[3] = {(UBYTE)(x * 255 / kWidth + n), (UBYTE)(y * 255 / kHeight + n),
                (UBYTE)(((x ^ y) & 0xFF) / 2 + n)};
            if (bpp == 4) {
                p[0] = 255;
                memcpy(p + 1, rgb, 3);
            } else {
                memcpy(p, rgb, 3);
            }
        }
    return image;
}

// The vector level the library may use, through the start-up's own detection.
bool setLevel(int level)
{
    unsetenv("KORVANEST_NO_VECTOR");
    unsetenv("KORVANEST_NO_AVX2");
    if (level == LEVEL_SCALAR)
        setenv("KORVANEST_NO_VECTOR", "1", 1);
    if (level == LEVEL_SSE41)
        setenv("KORVANEST_NO_AVX2", "1", 1);
    DetectAltiVec();
    if (level == LEVEL_SCALAR)
        return !HasAltiVec();
    if (level == LEVEL_SSE41)
        return HasAltiVec() && !HasVectorAVX2();
    return HasVectorAVX2() != 0;
}

long statusKiB(const char *field)
{
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    size_t n = strlen(field);
    while (fgets(line, sizeof(line), f))
        if (strncmp(line, field, n) == 0 && line[n] == ':') {
            value = atol(line + n + 1);
            break;
        }
    fclose(f);
    return value;
}

// Resets the resident-set peak to the current size (Linux 4.0 and later).
bool resetPeak()
{
    FILE *f = fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    bool ok = fputs("5", f) >= 0;
    return fclose(f) == 0 && ok;
}

// The peak memory one call adds, in MiB; -1 when the system cannot tell. Measured in a child
// process whose allocator gives large blocks back at once, so the resident-set peak shows what
// the call needs; the timing process keeps the allocator's usual reuse of freed memory.
double peakMiB(const std::function<void()> &call)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Free memory inherited from earlier calls is already resident; give it back first.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        double peak = -1;
        if (resetPeak()) {
            long before = statusKiB("VmRSS");
            call();
            long after = statusKiB("VmHWM");
            if (before >= 0 && after >= 0)
                peak = after > before ? (after - before) / 1024.0 : 0.0;
        }
        ssize_t written = write(channel[1], &peak, sizeof(peak));
        _exit(written == (ssize_t)sizeof(peak) ? 0 : 1);
    }
    close(channel[1]);
    double peak = -1;
    if (child < 0 || read(channel[0], &peak, sizeof(peak)) != (ssize_t)sizeof(peak))
        peak = -1;
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return peak;
}

// Megapixels per second of the source (what the caller hands in) and of the result.
void setCounters(benchmark::State &state, double dstPixels, double peak)
{
    state.counters["MP/s"] = benchmark::Counter(
        kWidth * (double)kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["outMP/s"]
        = benchmark::Counter(dstPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = peak;
}

// Args: format (0 ARGB32, 1 RGB24), level (0 scalar, 1 SSE4.1, 2 AVX2), workers (0 all).
void ResampleLanczos3(benchmark::State &state)
{
    ULONG format = state.range(0) ? PIXFMT_RGB24 : PIXFMT_ARGB32;
    if (!setLevel((int)state.range(1))) {
        state.SkipWithError("this processor lacks that vector level");
        return;
    }
    SetRowWorkers((LONG)state.range(2), 2.0e6);
    struct Image *photo = makePhoto(format);
    LONG nw = 0, nh = 0;
    FitIntoBox(kWidth, kHeight, kBox, kBox, &nw, &nh);
    double peak = peakMiB([&] { FreeImage(ResampleImage(photo, nw, nh, FILTER_LANCZOS3)); });
    for (auto _ : state) {
        struct Image *out = ResampleImage(photo, nw, nh, FILTER_LANCZOS3);
        if (!out) {
            state.SkipWithError("ResampleImage failed");
            break;
        }
        benchmark::DoNotOptimize(out->data);
        FreeImage(out);
    }
    setCounters(state, (double)nw * nh, peak);
    FreeImage(photo);
    setLevel(LEVEL_AVX2);
    SetRowWorkers(0, 2.0e6);
}

// Args: format (0 ARGB32, 1 RGB24).
void ResizeBilinear(benchmark::State &state)
{
    struct Image *photo = makePhoto(state.range(0) ? PIXFMT_RGB24 : PIXFMT_ARGB32);
    double peak = peakMiB([&] { FreeImage(ResizeImage(photo, 120, 90, 1)); });
    for (auto _ : state) {
        struct Image *out = ResizeImage(photo, 120, 90, 1);
        benchmark::DoNotOptimize(out->data);
        FreeImage(out);
    }
    setCounters(state, 120.0 * 90, peak);
    FreeImage(photo);
}

// Args: format (0 ARGB32, 1 RGB24). Each iteration starts from a fresh copy of the photo,
// made outside the timing.
void ResizeInPlaceBilinear(benchmark::State &state)
{
    struct Image *photo = makePhoto(state.range(0) ? PIXFMT_RGB24 : PIXFMT_ARGB32);
    struct Image *spare = chk_Duplicate(photo);
    double peak = peakMiB([&] { ResizeImageInPlace(spare, 120, 90, 1); });
    FreeImage(spare);
    for (auto _ : state) {
        state.PauseTiming();
        struct Image *copy = chk_Duplicate(photo);
        state.ResumeTiming();
        ResizeImageInPlace(copy, 120, 90, 1);
        benchmark::DoNotOptimize(copy->data);
        state.PauseTiming();
        FreeImage(copy);
        state.ResumeTiming();
    }
    setCounters(state, 120.0 * 90, peak);
    FreeImage(photo);
}

BENCHMARK(ResampleLanczos3)
    ->ArgNames({"rgb24", "level", "workers"})
    ->ArgsProduct({{0, 1}, {LEVEL_SCALAR, LEVEL_SSE41, LEVEL_AVX2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ResizeBilinear)->ArgName("rgb24")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeInPlaceBilinear)->ArgName("rgb24")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    InitImageLibrary(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
