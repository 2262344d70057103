#pragma once
// The picture of a song's sound: the lowest and highest sample of each pixel column.
// Built once per song from its decoded samples; a query per painted frame then only
// walks a few thousand small blocks.
#include <QtGlobal>

#include <vector>

struct TWavePeak {
    float min = 0;
    float max = 0;
};

class TWaveform {
public:
    TWaveform() = default;
    // Keeps the extremes of every block of about one millisecond of samples.
    TWaveform(const std::vector<float> &samples, int sampleRate);

    bool isEmpty() const { return fBlocks.empty(); }
    double duration() const { return fSampleRate > 0 ? double(fSampleCount) / fSampleRate : 0.0; }

    // Column i covers [fromSeconds + i * secondsPerColumn, fromSeconds + (i + 1) * secondsPerColumn)
    // and gets the extremes of the samples there; columns outside the song get {0, 0}.
    // Columns narrower than a block show the block they fall in.
    void columns(double fromSeconds, double secondsPerColumn, TWavePeak *out, int count) const;
    std::vector<TWavePeak> columns(double fromSeconds, double secondsPerColumn, int count) const;

private:
    int fSampleRate = 0;
    int fBlockSize = 1;
    qint64 fSampleCount = 0;
    std::vector<TWavePeak> fBlocks;
};
