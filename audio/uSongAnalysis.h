#pragma once
// Everything the editor needs from a song's sound, worked out once per song: its length,
// its waveform and its onsets. TSongAnalyser does it on a thread of its own so a window
// stays responsive and can show progress.
#include "uAutoRhythm.h"
#include "uWaveform.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

struct TSongAnalysis {
    QString file;
    double duration = 0;  // seconds
    TWaveform waveform;
    std::vector<TOnset> onsets;
};

// On the calling thread, with progress 0..100. Throws EAppError naming the file when it
// cannot be decoded, EAudioCancelled when *cancel became true.
std::shared_ptr<const TSongAnalysis> AnalyseSong(const QString &file, const TAudioProgress &progress = {},
                                                 const std::atomic<bool> *cancel = nullptr);

// Analyses one song at a time on a worker thread. Signals arrive on the thread that owns
// the analyser, and only for the latest start(): a cancelled or replaced run stays silent.
class TSongAnalyser : public QObject {
    Q_OBJECT
public:
    explicit TSongAnalyser(QObject *parent = nullptr);
    ~TSongAnalyser() override;  // cancels a running analysis and waits for its thread

    // Starts analysing file; a running analysis is cancelled first.
    void start(const QString &file);
    // Stops the running analysis; no signal of it follows.
    void cancel();
    bool isRunning() const { return fRunning; }
    // The last finished analysis, or null.
    std::shared_ptr<const TSongAnalysis> result() const { return fResult; }

signals:
    void progress(int percent);
    void finished(std::shared_ptr<const TSongAnalysis> analysis);
    void failed(const QString &message);

private:
    void stopWorker();

    QThread *fThread = nullptr;
    std::shared_ptr<std::atomic<bool>> fCancel;
    quint64 fRun = 0;
    bool fRunning = false;
    std::shared_ptr<const TSongAnalysis> fResult;
};
