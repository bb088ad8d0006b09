// korvanest-e2e-jobbench: the whole upload job through the real program, timed from outside.
// 50 camera-like 24-megapixel JPEGs are uploaded at 1600 px and quality 85 (the window's
// defaults) to albumd; the wall time runs from the click on Start to the buttons coming back.
// Beside it, the upload's own preparation of the same 50 photos, each as one process of
// korvanest-e2e-prepare (bench/prepare_tool.cpp). The goal: the job's overhead over its photo
// preparations under 10 %. Run by bench/job.sh, which builds the optimised preset first.
//
//   korvanest-e2e-jobbench [PHOTOS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/journey.h"
#include "tests/e2e/photofolder.h"
#include "tests/e2e/pictures.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The benchmark reuses the journeys' fixture for its screen and home.
class JobBench : public JourneyTest {
public:
    void TestBody() override { }
    int run(int photos);
};

int JobBench::run(int photos)
{
    std::string folder = home_.path() + "/Pictures/Camera";
    fs::create_directories(folder);
    fprintf(stderr, "making %d photos of 6000 x 4000...\n", photos);
    if (!makeNumberedPhotos(folder, photos, 6000, 4000, 5))
        return 1;
    LocalAlbumd albumd(home_);
    if (!albumd.ok()) {
        fprintf(stderr, "%s\n", albumd.error().c_str());
        return 1;
    }
    const AlbumService &service = albumd.service();
    ProgramRun program(home_, screen_.name(), &service);
    if (!openAlbumOnFolder(program, service, folder, 0))
        return 1;
    desk_->selectAll();
    desk_->shortcut("e");
    uint64_t begin = nowMs();
    desk_->start();
    if (!desk_->waitJobStart(10000) || !desk_->waitJobEnd(30 * 60 * 1000)) {
        fprintf(stderr, "the job did not run to its end\n");
        return 1;
    }
    uint64_t jobMs = nowMs() - begin;
    long peakKb = program.peakKb();
    size_t sent = titles(service, albumId_).size();
    desk_->closeBrowser();
    program.wait(30000);

    // The same preparations, one process each, in this run.
    uint64_t prepareMs = 0;
    TempDir work;
    for (int i = 1; i <= photos; i++) {
        uint64_t t = nowMs();
        std::string out;
        runProcess({KORVANEST_PREPARE_PATH, folder + "/" + numberedName(i), work.file("p.jpg"),
                       "1600", "85"},
            &out);
        prepareMs += nowMs() - t;
    }
    double overhead
        = prepareMs ? 100.0 * ((double)jobMs - (double)prepareMs) / (double)prepareMs : 0;
    printf("\nUpload job through the program: %d JPEGs of 6000 x 4000 at 1600 px, quality 85\n",
        photos);
    printf("%-44s %12s\n", "", "value");
    printf("%-44s %12zu\n", "photos stored by albumd", sent);
    printf("%-44s %12.0f\n", "job wall time, Start to buttons back (ms)", (double)jobMs);
    printf("%-44s %12.2f\n", "photos per second", photos * 1000.0 / (double)jobMs);
    printf("%-44s %12ld\n", "program's peak resident memory (kB)", peakKb);
    std::string prepareRow = std::to_string(photos) + " x korvanest-prepare, one photo each (ms)";
    printf("%-44s %12.0f\n", prepareRow.c_str(), (double)prepareMs);
    printf("%-44s %11.1f%%\n", "job's overhead over its preparations", overhead);
    printf("%-44s %12s\n", "goal", "< 10 %");
    return sent == (size_t)photos ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    int photos = argc > 1 ? atoi(argv[1]) : 50;
    JobBench bench;
    bench.SetUpForBench();
    if (::testing::Test::HasFailure())
        return 1;
    return bench.run(photos);
}
