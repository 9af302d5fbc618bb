// What a new camera frame costs the capture screen's preview before the
// scene graph draws it: reducing the camera image in C++ to about the size
// it is shown at. Reports milliseconds per frame for the camera formats of
// the simulated camera shown in a 1280 × 860 window (picture 1147 × 860) and
// in a small one (picture 400 × 300).
#include "platform/image/Image.h"
#include "SorvaneKit/Capture/qt/CameraPreview.h"

#include <benchmark/benchmark.h>

namespace {

void Reduce(benchmark::State& state) {
    platform::Image image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixel(x, y)[0] = static_cast<std::uint8_t>(x ^ y);
    const QSize shown(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
    for (auto _ : state) {
        QImage out = sorvane::CameraPreview::reduced(image, shown);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(Reduce)
    ->Args({1280, 960, 1147, 860})
    ->Args({1920, 1440, 1147, 860})
    ->Args({1280, 960, 400, 300})
    ->Args({1920, 1440, 400, 300})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
