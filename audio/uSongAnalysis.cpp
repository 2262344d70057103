/*
 * Runs a song's whole analysis, decoding then onset detection then waveform, and offers a QObject
 * that runs it on a worker thread. TSongAnalyser keeps one run at a time: start first stops any
 * earlier worker, then the worker posts progress and the result or failure back to the object's
 * thread, where a run counter drops whatever an older run still sends.
 */
#include "uSongAnalysis.h"

#include "AppError.h"

#include <QThread>

std::shared_ptr<const TSongAnalysis> AnalyseSong(const QString &file, const TAudioProgress &progress,
                                                 const std::atomic<bool> *cancel)
{
    // Decoding is most of the work: 0..80, onsets 80..99.
    const auto part = [&progress](int from, int to) -> TAudioProgress {
        if (!progress)
            return {};
        return [&progress, from, to](int percent) { progress(from + (to - from) * percent / 100); };
    };
    // Both stages share the one cancel flag.
    const TDecodedAudio audio = DecodeAudioFile(file, kAnalysisRate, part(0, 80), cancel);
    auto analysis = std::make_shared<TSongAnalysis>();
    analysis->file = file;
    analysis->duration = audio.duration();
    analysis->onsets = DetectOnsets(audio, part(80, 99), cancel);
    analysis->waveform = TWaveform(audio.samples, audio.sampleRate);
    if (progress)
        progress(100);
    return analysis;
}

TSongAnalyser::TSongAnalyser(QObject *parent) : QObject(parent) {}

TSongAnalyser::~TSongAnalyser()
{
    stopWorker();
}

// Blocks until the worker ends; the flag makes decoding and onset detection throw EAudioCancelled
// at their next check, which the worker swallows.
void TSongAnalyser::stopWorker()
{
    ++fRun;  // whatever the old run still posts is dropped
    fRunning = false;
    if (fCancel)
        fCancel->store(true);
    if (fThread) {
        fThread->wait();
        delete fThread;
        fThread = nullptr;
    }
    fCancel.reset();
}

void TSongAnalyser::cancel()
{
    stopWorker();
}

void TSongAnalyser::start(const QString &file)
{
    stopWorker();
    // A fresh flag per run, shared with the worker so it stays alive after fCancel is reset.
    fCancel = std::make_shared<std::atomic<bool>>(false);
    fRunning = true;
    const quint64 run = fRun;
    const std::shared_ptr<std::atomic<bool>> cancelled = fCancel;
    // Results travel to this object's thread as queued calls; the run number drops stale ones.
    const auto post = [this, run](auto &&deliver) {
        QMetaObject::invokeMethod(
            this,
            [this, run, deliver = std::move(deliver)] {
                // Runs on this object's thread, so comparing with fRun needs no lock.
                if (run == fRun)
                    deliver();
            },
            Qt::QueuedConnection);
    };
    fThread = QThread::create([this, file, cancelled, post] {
        try {
            int reported = -1;
            auto analysis = AnalyseSong(
                file,
                [&](int percent) {
                    // Repeats are skipped so the queue gets one call per new percentage.
                    if (percent != reported)
                        post([this, percent] { emit progress(percent); });
                    reported = percent;
                },
                cancelled.get());
            post([this, analysis] {
                fRunning = false;
                fResult = analysis;
                emit finished(analysis);
            });
        } catch (const EAudioCancelled &) {
        } catch (const EAppError &e) {
            const QString message = e.message();
            post([this, message] {
                fRunning = false;
                emit failed(message);
            });
        } catch (const std::exception &e) {
            const QString message = QString::fromLocal8Bit(e.what());
            post([this, message] {
                fRunning = false;
                emit failed(message);
            });
        }
    });
    fThread->start();
}
