/*
 * Reduces decoded samples to a min/max pair per block of sampleRate/1000 samples (at least one)
 * and answers column queries from those blocks. The constructor builds the block list once.
 * columns() maps each column's time span onto block indices and merges the extremes of the blocks
 * in that span.
 */
#include "uWaveform.h"

#include <algorithm>
#include <cmath>

TWaveform::TWaveform(const std::vector<float> &samples, int sampleRate)
    : fSampleRate(sampleRate), fBlockSize(std::max(1, sampleRate / 1000)), fSampleCount(qint64(samples.size()))
{
    // A rate of zero or less keeps no blocks and no samples, so duration() is 0 and every column
    // comes back {0, 0}.
    if (sampleRate <= 0) {
        fSampleCount = 0;
        return;
    }
    // Rounded up so a partial tail block is kept: at 22050 Hz a block is 22 samples, and 100
    // samples make 5 blocks, the last one holding 12.
    const size_t blocks = (samples.size() + size_t(fBlockSize) - 1) / size_t(fBlockSize);
    fBlocks.resize(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        const auto first = samples.begin() + qsizetype(b * size_t(fBlockSize));
        const auto last = samples.begin() + qsizetype(std::min(samples.size(), (b + 1) * size_t(fBlockSize)));
        // Each block holds at least one sample, so both iterators can be dereferenced.
        const auto [lo, hi] = std::minmax_element(first, last);
        fBlocks[b] = {*lo, *hi};
    }
}

void TWaveform::columns(double fromSeconds, double secondsPerColumn, TWavePeak *out, int count) const
{
    // This is not exactly 1000: at 22050 Hz it is 22050/22, about 1002.3 blocks per second.
    const double blocksPerSecond = fSampleRate > 0 ? double(fSampleRate) / fBlockSize : 0.0;
    const qint64 blockCount = qint64(fBlocks.size());
    for (int i = 0; i < count; ++i) {
        out[i] = {};
        if (blockCount == 0 || !(secondsPerColumn > 0))
            continue;
        // A block belongs to the column in which it starts, so no block is drawn twice.
        const double start = (fromSeconds + i * secondsPerColumn) * blocksPerSecond;
        const double end = (fromSeconds + (i + 1) * secondsPerColumn) * blocksPerSecond;
        // Example: a column from 0.010 s to 0.020 s at 1002.3 blocks/s spans 10.02 to 20.05, so
        // ceil selects blocks 11 to 20.
        qint64 first = qint64(std::ceil(start));
        qint64 last = qint64(std::ceil(end));  // exclusive
        if (last <= first) {
            // Narrower than a block: the block under the column's start.
            first = qint64(std::floor(start));
            last = first + 1;
        }
        // The clamp leaves nothing for columns wholly before 0 s or past the end, and they stay
        // {0, 0}.
        first = std::max<qint64>(first, 0);
        last = std::min(last, blockCount);
        if (first >= last)
            continue;
        TWavePeak peak = fBlocks[size_t(first)];
        for (qint64 b = first + 1; b < last; ++b) {
            peak.min = std::min(peak.min, fBlocks[size_t(b)].min);
            peak.max = std::max(peak.max, fBlocks[size_t(b)].max);
        }
        out[i] = peak;
    }
}

std::vector<TWavePeak> TWaveform::columns(double fromSeconds, double secondsPerColumn, int count) const
{
    // A negative count gives an empty result.
    std::vector<TWavePeak> result(size_t(std::max(0, count)));
    columns(fromSeconds, secondsPerColumn, result.data(), int(result.size()));
    return result;
}
